#include "handlers/HXPopupSingleHandler.h"

#include "controllers/HXSheetController.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QStandardItemModel>

HXPopupSingleHandler::~HXPopupSingleHandler()
{
    // The popup dies with the view: its last events must not reach a handler that is going.
    if (QObject *popup = m_modePopup.data())
        popup->removeEventFilter(this);
    delete m_containerView.data();
}

void HXPopupSingleHandler::initForViewsListView(
    HXViewsListView *list, const QVariant &settings, const QVariant &userInfo)
{
    HXPopupHandler::initForViewsListView(list, settings, userInfo);
    completeInitializationWithSettings(settings);
    // A missing file leaves the row without a view, which the list refuses.
    m_containerView = HXSheetController::loadInterface(
        nibName(), nullptr, [this](const QString &className, QWidget *parent, const QString &name) {
            return createCustomWidget(className, parent, name);
        });
    if (!m_containerView)
        return;
    m_containerView->setObjectName(QStringLiteral("containerView"));
    m_containerView->hide();
    m_modePopup = m_containerView->findChild<QComboBox *>(QStringLiteral("modePopup"));
    m_addButton = m_containerView->findChild<QAbstractButton *>(QStringLiteral("addButton"));
    m_removeButton = m_containerView->findChild<QAbstractButton *>(QStringLiteral("removeButton"));
    if (m_addButton)
        connect(m_addButton, &QAbstractButton::clicked, this, [this] { add(); });
    if (m_removeButton)
        connect(m_removeButton, &QAbstractButton::clicked, this, [this] { remove(); });
    buildModePopup();
    if (m_modePopup) {
        m_modePopup->installEventFilter(this);
        m_modePopup->setCurrentIndex(m_modePopup->findData(mode()));
        connect(m_modePopup, &QComboBox::activated, this,
            [this](int index) { changeMode(m_modePopup->itemData(index).toInt()); });
    }
}

QWidget *HXPopupSingleHandler::createCustomWidget(const QString &, QWidget *, const QString &)
{
    return nullptr;
}

QList<int> HXPopupSingleHandler::unusedModes() const
{
    QList<int> unused;
    if (!m_modePopup)
        return unused;
    const QMap<int, int> used = usedModesIncludingSelf(true);
    for (int i = 0; i < m_modePopup->count(); ++i) {
        const int tag = m_modePopup->itemData(i).toInt();
        if (tag != 0 && !used.contains(tag))
            unused.append(tag);
    }
    return unused;
}

int HXPopupSingleHandler::firstUnusedMode() const
{
    const QList<int> unused = unusedModes();
    return unused.isEmpty() ? 0 : unused.first();
}

void HXPopupSingleHandler::enableRemoveButtons(bool enable)
{
    if (m_removeButton)
        m_removeButton->setEnabled(enable);
    validateModePopup();
}

void HXPopupSingleHandler::validateModePopup()
{
    auto *model = m_modePopup ? qobject_cast<QStandardItemModel *>(m_modePopup->model()) : nullptr;
    if (!model)
        return;
    for (int i = 0; i < model->rowCount(); ++i)
        if (QStandardItem *item = model->item(i))
            item->setEnabled(validateMenuItem(m_modePopup->itemData(i).toInt()));
}

bool HXPopupSingleHandler::eventFilter(QObject *watched, QEvent *event)
{
    // Before the popup opens: other rows may have taken or freed slots since it last opened. Only input
    // events are looked at, which a popup never gets while it is destroyed (it is then no combo box).
    const bool opening = event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress
        || event->type() == QEvent::Wheel;
    if (opening && qobject_cast<QComboBox *>(watched) && watched == m_modePopup)
        validateModePopup();
    return HXPopupHandler::eventFilter(watched, event);
}
