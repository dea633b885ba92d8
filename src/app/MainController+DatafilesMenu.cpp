// The Datafiles menu: the datafiles folder mirrored as items and submenus, their hot keys, the
// dialog that places a missing folder, and the datafiles opened at launch.

#include "DatafileFolderController.h"
#include "MainController.h"

#include "categories/HXFilePathStringCategories.h"
#include "categories/HXMenuCategories.h"
#include "controllers/HXAlert.h"
#include "controllers/HXDocumentController.h"
#include "platform/HXUserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QRadioButton>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace {

const QString datafilesFolderKey = QStringLiteral("DatafilesFolderPath");
// quarl2FolderPath finds the older folder by replacing this same name in the datafiles path, so
// the text has to agree in both places.
const QString datafilesFolderName = QStringLiteral("Quarl 3 Datafiles");

// Replaces a lone "~" or a leading "~/" by the home folder: with the home /home/me, "~/Work"
// becomes "/home/me/Work", as mid(1) keeps the slash. A form such as "~other/Work" comes back
// unchanged.
QString expandTilde(const QString &path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// "~" expanded and links resolved; a path that does not exist stays as written.
QString resolvedPath(const QString &path)
{
    const QString expanded = expandTilde(path);
    const QString canonical = QFileInfo(expanded).canonicalFilePath();
    return canonical.isEmpty() ? expanded : canonical;
}

// Entries by name, case-insensitively, ties by the exact name: the file system's own order is a hash.
QFileInfoList listFolder(const QString &folder)
{
    QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    // std::sort keeps no order among equals, so "a.qmx" and "A.qmx", alike when case is ignored,
    // need the second comparison; it puts "A.qmx" first each time.
    std::sort(entries.begin(), entries.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const int folded = QString::compare(a.fileName(), b.fileName(), Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.fileName() < b.fileName();
    });
    return entries;
}

// Keeps the first two items across rebuilds; a fresh submenu has none, so nothing happens to it.
// The loop runs over a copy of the action list, since removing from the menu would otherwise shift
// the positions.
void removeItemsAfterFirstTwo(QMenu *menu)
{
    const QList<QAction *> items = menu->actions();
    for (qsizetype i = 2; i < items.size(); ++i) {
        QAction *item = items.at(i);
        menu->removeAction(item);
        // A submenu owns the action that stands for it, so deleting the submenu deletes the item
        // as well; deleting both would free it twice. Items with another parent leave the menu but
        // stay alive.
        if (QMenu *submenu = item->menu(); submenu && submenu->parent() == menu)
            delete submenu; // takes its own items along
        else if (item->parent() == menu)
            delete item;
    }
}

} // namespace

// Compares the end of the path, case included: "Tool.app" is a package and "Tool.APP" is not.
// scanDirectory uses it to keep such folders from turning into submenus.
bool MainController::isPackagePath(const QString &path)
{
    static const QStringList packages
        = { QStringLiteral(".app"), QStringLiteral(".bundle"), QStringLiteral(".framework"), QStringLiteral(".plugin"),
              QStringLiteral(".prefPane"), QStringLiteral(".rtfd"), QStringLiteral(".pkg") };
    for (const QString &extension : packages)
        if (path.endsWith(extension))
            return true;
    return false;
}

// scanDirectory may run a modal dialog, whose event loop can bring another call here, for instance
// through applicationDidBecomeActive; the flag turns that call away. It also makes
// findHotKeysEquivalentForPath answer from m_hotKeysOfBuild, so it must be set before the scan and
// cleared after it.
void MainController::setupDatafilesMenu()
{
    QMenu *menu = datafilesMenu();
    if (!menu || m_buildingDatafilesMenu)
        return; // a rebuild asked for while the folder dialog of this one is up
    m_buildingDatafilesMenu = true;
    m_hotKeysOfBuild.clear();
    for (const QVariant &entry : HXUserDefaults::standardUserDefaults().arrayForKey(QStringLiteral("HotKeySettings"))) {
        const QVariantMap setting = entry.toMap();
        m_hotKeysOfBuild.append({ resolvedPath(setting.value(QStringLiteral("Path")).toString()),
            setting.value(QStringLiteral("KeyEquivalent")).toString() });
    }
    const QString folder = resolvedPath(HXUserDefaults::standardUserDefaults().stringForKey(datafilesFolderKey));
    QVariantList array;
    scanDirectory(folder, menu, array);
    m_hotKeysOfBuild.clear();
    m_buildingDatafilesMenu = false;
}

// An empty ancestor list marks the top folder, the one level at which a missing folder leads to a
// question to the user.
int MainController::scanDirectory(const QString &path, QMenu *menu, QVariantList &array)
{
    return scanDirectory(path, menu, array, {});
}

// Calls itself for subfolders and returns the number of items added at this level, so that the
// caller can drop a submenu that came out empty. The array mirrors the menu, with nested Items for
// a folder and a Path for a datafile.
int MainController::scanDirectory(const QString &path, QMenu *menu, QVariantList &array, const QStringList &ancestors)
{
    QString folder = expandTilde(path);
    if (!QFileInfo::exists(folder)) {
        if (!ancestors.isEmpty())
            return 0;
        folder = askForDatafilesFolder();
        if (folder.isEmpty())
            return 0; // the menu stays as it was
    }
    QFileInfoList entries = listFolder(folder);
    if (entries.isEmpty()) {
        const QFileInfo self(folder);
        if (self.isSymLink()) {
            const QString target = self.canonicalFilePath();
            if (!target.isEmpty()) {
                folder = target;
                entries = listFolder(folder);
            }
        }
    }
    // The old items go only now that a folder has been found; clearing earlier would leave an
    // empty menu after a cancelled question.
    removeItemsAfterFirstTwo(menu);

    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    // Canonical paths from the top folder down to this one. A link in /d/a/b that leads back to
    // /d/a resolves to a path in this list and is skipped below, which keeps the recursion finite.
    // A folder linked from two separate branches still appears in both.
    QStringList above = ancestors;
    above.append(canonicalFolder.isEmpty() ? folder : canonicalFolder);
    const QString base = above.last();

    int added = 0;
    for (const QFileInfo &entry : std::as_const(entries)) {
        const QString name = entry.fileName();
        const QString title = HXFilePathStringCategories::lastPathComponentWithoutExtension(name);
        QString usedPath = base + QLatin1Char('/') + name;
        bool isFolder = entry.isDir();
        if (entry.isSymLink()) {
            usedPath = entry.canonicalFilePath(); // the whole chain; "" when it is broken
            if (usedPath.isEmpty())
                continue;
            isFolder = QFileInfo(usedPath).isDir();
        }
        if (isFolder) {
            if (isPackagePath(usedPath) || title.startsWith(QLatin1Char('.')) || above.contains(usedPath))
                continue;
            auto *submenu = new QMenu(title, menu);
            QVariantList items;
            if (scanDirectory(usedPath, submenu, items, above) == 0) {
                delete submenu;
                continue;
            }
            menu->addMenu(submenu);
            array.append(QVariantMap { { QStringLiteral("Name"), title }, { QStringLiteral("Items"), items },
                { QStringLiteral("IsGroup"), QStringLiteral("YES") } });
            ++added;
        } else if (QFileInfo(usedPath).suffix() == QLatin1String("qmx")) {
            // The resolved path serves twice: the hot key is looked up by it, and
            // openFromDatafileMenu reads it back from the item's data.
            const QString key = findHotKeysEquivalentForPath(usedPath);
            QAction *item = HXMenuCategories::addItemWithTitle(
                menu, title, this, &MainController::openFromDatafileMenu, key, QIcon(), usedPath);
            // With application scope the hot key works from whichever window of the program is
            // active, not just one that carries this menu.
            item->setShortcutContext(Qt::ApplicationShortcut);
            array.append(QVariantMap { { QStringLiteral("Name"), title }, { QStringLiteral("Path"), usedPath } });
            ++added;
        }
    }
    return added;
}

// Gives the key of the first setting whose path matches, or an empty string for none. Outside a
// build both sides are resolved here, so "~/x.qmx" and its full path match.
QString MainController::findHotKeysEquivalentForPath(const QString &path) const
{
    if (m_buildingDatafilesMenu) {
        // The build's paths are resolved already (its folders and links are), and so are the settings.
        for (const auto &[settingPath, key] : m_hotKeysOfBuild)
            if (settingPath == path)
                return key;
        return QString();
    }
    const QString wanted = resolvedPath(path);
    for (const QVariant &entry : HXUserDefaults::standardUserDefaults().arrayForKey(QStringLiteral("HotKeySettings"))) {
        const QVariantMap setting = entry.toMap();
        if (resolvedPath(setting.value(QStringLiteral("Path")).toString()) == wanted)
            return setting.value(QStringLiteral("KeyEquivalent")).toString();
    }
    return QString();
}

void MainController::openFromDatafileMenu(QAction *item)
{
    if (!item)
        return;
    // Passed over without a message of its own, as the menu always did.
    HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(
        expandTilde(item->data().toString()), true);
}

void MainController::autoOpenDatafiles()
{
    auto &documents = HXDocumentController::sharedDocumentController();
    if (!documents.documents().isEmpty())
        return;
    for (const QVariant &path :
        HXUserDefaults::standardUserDefaults().arrayForKey(QStringLiteral("AutoOpenDatafilePaths")))
        documents.openDocumentWithContentsOfFile(resolvedPath(path.toString()), true);
}

// Returns the folder after creating it and storing it as the default. The result is empty when no
// dialog can be shown, the user backs out or creation fails; nothing is stored then, and a later
// rebuild can ask again.
QString MainController::askForDatafilesFolder()
{
    std::unique_ptr<DatafileFolderController> dialog = DatafileFolderController::controller();
    if (!dialog)
        return QString(); // a window is up: ask at a later rebuild
    dialog->selectDatafileFolderLocation();
    const int choice = dialog->folderChoiceResult();
    dialog.reset();

    QString baseFolder;
    QString datafilesFolder;
    if (choice == DatafileFolderController::UseDefaultChoice) {
        baseFolder = QDir::homePath() + QStringLiteral("/Documents/Quarl");
    } else if (choice == DatafileFolderController::LetMeSelectChoice) {
        QFileDialog panel(nullptr, QCoreApplication::translate("Localizable", "Select the Quarl Folder"));
        panel.setObjectName(QStringLiteral("SelectQuarlFolderPanel"));
        panel.setFileMode(QFileDialog::Directory);
        panel.setOption(QFileDialog::ShowDirsOnly);
        panel.setAcceptMode(QFileDialog::AcceptOpen);
        panel.setLabelText(QFileDialog::Accept, QCoreApplication::translate("Localizable", "Select"));
        panel.setWindowModality(Qt::ApplicationModal);
        if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
            return QString();
        // cleanPath drops a trailing slash, after which fileName would be empty. Picking the
        // datafiles folder itself uses it as it is; picking /home/me/Work leads to
        // "/home/me/Work/Quarl 3 Datafiles".
        baseFolder = QDir::cleanPath(panel.selectedFiles().first());
        if (QFileInfo(baseFolder).fileName() == datafilesFolderName)
            datafilesFolder = baseFolder;
    } else {
        return QString();
    }
    if (datafilesFolder.isEmpty())
        datafilesFolder = baseFolder + QLatin1Char('/') + datafilesFolderName;
    datafilesFolder = QDir(datafilesFolder).absolutePath();

    // Every missing folder along the way, so that a home without Documents still gets its menu.
    std::error_code error;
    // The overload with an error code reports a failure instead of throwing, and folders already
    // there are no error.
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(datafilesFolder).toStdString()), error);
    if (error || !QFileInfo(datafilesFolder).isDir()) {
        const QString reason = error ? QString::fromStdString(error.message())
                                     : QCoreApplication::translate("Localizable", "A file of that name is in the way.");
        HXAlert::runModal(HXAlert::Warning,
            QCoreApplication::translate("Localizable", "The datafiles folder could not be created."),
            QCoreApplication::translate("Localizable", "“%1”: %2").arg(datafilesFolder, reason),
            QCoreApplication::translate("Localizable", "OK"));
        return QString();
    }
    HXUserDefaults::standardUserDefaults().setString(datafilesFolder, datafilesFolderKey);
    // finishLaunchingStuff clears this flag before the menu is built and reads it afterwards, so a
    // folder placed during launch leads to the offer to import older datafiles.
    setNeedToConvertOldDatafiles(true);
    return datafilesFolder;
}
