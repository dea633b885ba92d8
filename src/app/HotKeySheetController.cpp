/*
 * Edits the stored hot keys as a list of rows. Each showing discards the old rows and builds new
 * ones from the user defaults, and okay() writes the rows back; until then the edits live only in
 * the row controls. The window's height is pinned after the rows are built and again whenever one
 * of them reports a change. setup() has to find the list first, since the other methods do little
 * or nothing without it.
 */
#include "HotKeySheetController.h"

#include "HotKeyHandler.h"
#include "MainController.h"
#include "categories/HXWindowCategories.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXUserDefaults.h"
#include "platform/HXWorkspace.h"
#include "views/FilePathField.h"
#include "views/HXViewsListView.h"

#include <QLayout>

QWidget *HotKeySheetController::createCustomWidget(const QString &className, QWidget *parent, const QString &name)
{
    if (className == QLatin1String("HXViewsListView")) {
        auto *list = new HXViewsListView(parent);
        list->setObjectName(name);
        return list;
    }
    return HXSheetController::createCustomWidget(className, parent, name);
}

void HotKeySheetController::setup()
{
    m_datafileView = outlet<HXViewsListView>("datafileView");
    HXNotificationCenter::defaultCenter().addObserver(
        this, HXPopupHandler::ValueDidChangeNotification, nullptr, [this](const HXNotification &notification) {
            if (!m_datafileView)
                return;
            // The observer is registered for no particular sender, so it also hears rows of other
            // lists; only a sender found among this sheet's rows may pin the height.
            for (QObject *row : m_datafileView->handlers())
                if (row == notification.object) {
                    adjustWindowMinMaxHeight();
                    return;
                }
        });
}

QList<HotKeyHandler *> HotKeySheetController::rows() const
{
    QList<HotKeyHandler *> result;
    if (m_datafileView)
        for (QObject *row : m_datafileView->handlers())
            if (auto *handler = qobject_cast<HotKeyHandler *>(row))
                result.append(handler);
    return result;
}

void HotKeySheetController::show()
{
    HXViewsListView *list = m_datafileView;
    if (!list)
        return;
    list->setDrawsBackground(true);
    list->setDrawsBorder(true);
    list->setAddToBottom(true);
    list->removeAllHandlers();
    // Without rows the window is as tall as the rest of its contents.
    setMinimumHeight(0);
    // Works only because the minimum pinned by an earlier showing was cleared just before: a
    // widget cannot be resized below its minimum height.
    if (layout())
        resize(width(), layout()->totalMinimumSize().height());
    list->addHandlersWithClass(HXPopupHandler::factory<HotKeyHandler>(),
        HXUserDefaults::standardUserDefaults().arrayForKey(QStringLiteral("HotKeySettings")),
        QVariantMap { { QStringLiteral("Mode"), qint64(1) } }, QVariant());
    adjustWindowMinMaxHeight();
    beginSheetModalForWindow(nullptr, nullptr, {});
    if (const QList<HotKeyHandler *> all = rows(); !all.isEmpty() && all.first()->pathField())
        all.first()->pathField()->setFocus(Qt::OtherFocusReason);
}

void HotKeySheetController::adjustWindowMinMaxHeight()
{
    // Equal minimum and maximum leave the height no room to move, while the width stays free. The
    // present height is taken as it is, so the list must have settled its size before this call.
    const int height = this->height();
    setMinimumHeight(height);
    setMaximumHeight(height);
}

// A failed validation leaves the sheet open and the defaults untouched. After that the order
// counts: pending edits are ended before the rows are read, and the rows are stored before the
// menu is set up again, so that the new values are already in the defaults by then.
void HotKeySheetController::okay()
{
    if (!validate())
        return;
    HXWindowCategories::forceEndEditingForView(this, nullptr);
    if (m_datafileView)
        HXUserDefaults::standardUserDefaults().setObject(
            m_datafileView->handlerSettings(), QStringLiteral("HotKeySettings"));
    if (MainController *controller = MainController::mainController())
        controller->setupDatafilesMenu();
    endWithReturnCode(OkayReturn);
}

void HotKeySheetController::help()
{
    HXWorkspace::openHelpPage(QStringLiteral("DatafilesHotKeys.html"));
}
