/*
 * Runs one row of the hot-key list: a slot popup, a path field and the buttons beside them. The
 * base class loads the row, after which initForViewsListView finds the controls by object name and
 * connects them. Typing and browsing both end in notifyOfChange(), and mutableSettings() reads the
 * controls afresh each time, so the row keeps no second copy of its values. Each control may be
 * absent, so its pointer is tested before use.
 */
#include "HotKeyHandler.h"

#include "platform/HXUserDefaults.h"
#include "platform/HXWorkspace.h"
#include "views/FilePathField.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>

namespace {
// Expands only the user's own home: "~" and "~/a.qmx" change, while "~name/a.qmx" comes back as it
// is.
QString expandTilde(const QString &path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

QString abbreviateTilde(const QString &path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    // The slash belongs to the test: with the home folder "/home/me", "/home/me/a.qmx" becomes
    // "~/a.qmx", but "/home/metoo/a.qmx" must stay whole.
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}
} // namespace

QWidget *HotKeyHandler::createCustomWidget(const QString &className, QWidget *parent, const QString &name)
{
    if (className == QLatin1String("FilePathField")) {
        auto *field = new FilePathField(parent);
        // initForViewsListView finds the field by its object name, so the name has to be set here.
        field->setObjectName(name);
        return field;
    }
    return HXPopupSingleHandler::createCustomWidget(className, parent, name);
}

void HotKeyHandler::initForViewsListView(HXViewsListView *list, const QVariant &settings, const QVariant &userInfo)
{
    // The base class goes first, since the container view searched below is expected to exist once
    // it returns.
    HXPopupSingleHandler::initForViewsListView(list, settings, userInfo);
    QWidget *row = containerView();
    if (!row)
        return;
    m_pathField = row->findChild<FilePathField *>(QStringLiteral("pathField"));
    m_browseButton = row->findChild<QAbstractButton *>(QStringLiteral("browseButton"));
    m_helpButton = row->findChild<QAbstractButton *>(QStringLiteral("helpButton"));
    if (m_pathField) {
        m_pathField->setAcceptsDirectories(false);
        m_pathField->setText(settings.toMap().value(QStringLiteral("Path")).toString());
        m_pathField->setAccessibleName(QCoreApplication::translate("Localizable", "Datafile path"));
        connect(m_pathField, &QLineEdit::editingFinished, this, [this] { path(); });
    }
    if (m_browseButton)
        connect(m_browseButton, &QAbstractButton::clicked, this, [this] { browse(); });
    if (m_helpButton)
        connect(m_helpButton, &QAbstractButton::clicked, this, [this] { help(); });
    // Across the row: slot, path, Browse, add, remove, help.
    const QList<QWidget *> order
        = { modePopup(), m_pathField, m_browseButton, addButton(), removeButton(), m_helpButton };
    // Links each neighbouring pair; a pair with a missing control is skipped, so the order has a
    // gap there rather than a null widget.
    for (qsizetype i = 1; i < order.size(); ++i)
        if (order.at(i - 1) && order.at(i))
            QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

void HotKeyHandler::buildModePopup()
{
    QComboBox *popup = modePopup();
    if (!popup)
        return;
    popup->clear();
    for (int slot = 1; slot <= 10; ++slot)
        popup->addItem(QString::number(slot), slot);
    popup->setAccessibleName(QCoreApplication::translate("Localizable", "Hot key"));
}

QString HotKeyHandler::keyEquivalentForMode(int mode)
{
    // Slot 9 gives "9" and slot 10 gives "0", so each of the ten slots has a single digit of its
    // own.
    return mode <= 9 ? QString::number(mode) : QStringLiteral("0");
}

QVariantMap HotKeyHandler::mutableSettings()
{
    QVariantMap settings = HXPopupSingleHandler::mutableSettings();
    settings.insert(QStringLiteral("Path"), m_pathField ? m_pathField->text() : QString());
    settings.insert(QStringLiteral("KeyEquivalent"), keyEquivalentForMode(mode()));
    return settings;
}

// Sets the add button as well, whatever `enable` says: with nine rows a tenth can still be added,
// with ten the button is disabled, as it is without a list.
void HotKeyHandler::enableRemoveButtons(bool enable)
{
    HXPopupSingleHandler::enableRemoveButtons(enable);
    // Ten slots, so at most ten rows.
    if (addButton())
        addButton()->setEnabled(viewsListView() && viewsListView()->count() <= 9);
}

void HotKeyHandler::path()
{
    notifyOfChange();
}

void HotKeyHandler::browse()
{
    // One dialog at a time: the guarded pointer turns null by itself when the closed dialog is
    // deleted, and Browse then works again.
    if (m_openPanel)
        return;
    const QString folder
        = expandTilde(HXUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("DatafilesFolderPath")));
    auto *panel = new QFileDialog(window(), QCoreApplication::translate("Localizable", "Choose a Datafile"), folder);
    m_openPanel = panel;
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setFileMode(QFileDialog::ExistingFile);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setNameFilter(QCoreApplication::translate("Localizable", "Datafiles (*.qmx)"));
    panel->setOption(QFileDialog::DontUseNativeDialog);
    if (m_pathField && !m_pathField->text().isEmpty())
        panel->selectFile(expandTilde(m_pathField->text()));
    connect(panel, &QDialog::finished, this, [this, panel](int result) {
        // The selection is read here, while the dialog still exists; it is deleted after closing.
        // A cancelled dialog may still report a file, so the result code is passed along and
        // decides.
        const QStringList chosen = panel->selectedFiles();
        openPanelDidEnd(chosen.isEmpty() ? QString() : chosen.first(), result == QDialog::Accepted ? 1 : 0);
    });
    panel->open();
}

void HotKeyHandler::openPanelDidEnd(const QString &chosenPath, int returnCode)
{
    if (returnCode != 1 || chosenPath.isEmpty() || !m_pathField)
        return;
    m_pathField->setText(abbreviateTilde(chosenPath));
    // setText() does not emit editingFinished, so the change has to be announced here.
    notifyOfChange();
}

void HotKeyHandler::help()
{
    HXWorkspace::openHelpPage(QStringLiteral("DatafilesHotKeys.html"));
}
