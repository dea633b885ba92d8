/*
 * Walks a folder tree and rewrites each old datafile as a new file in the same folder, changing
 * one setting on the way. The import method puts a progress panel around the walk, whose callbacks
 * count the files, convert them and refresh the menu. Without a shared application object the
 * conversion still runs, only without panel or menu. A file that fails a check is skipped, and the
 * walk goes on to the next.
 */
#include "ImportFolderOfQuarl3Datafiles.h"

#include "ImportWindow.h"

#include "datafile/DatafileFile.h"
#include "import/formats/FolderWalk.h"
#include "platform/HXPropertyList.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>

namespace {
QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}
} // namespace

std::unique_ptr<ImportFolderOfQuarl3Datafiles> ImportFolderOfQuarl3Datafiles::controller()
{
    return std::make_unique<ImportFolderOfQuarl3Datafiles>();
}

QString ImportFolderOfQuarl3Datafiles::chooseFolder()
{
    // The prompt and the title stand as written, untranslated.
    QFileDialog panel(nullptr, QStringLiteral("Select Folder of Quarl 3 Datafiles to Import"));
    panel.setObjectName(QStringLiteral("Quarl3FolderPanel"));
    panel.setOption(QFileDialog::DontUseNativeDialog);
    // The new flags are added to the options already set, so the choice of Qt's own dialog above
    // is kept.
    panel.setOptions(panel.options() | QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    panel.setFileMode(QFileDialog::Directory);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
    panel.setWindowModality(Qt::ApplicationModal);
    panel.setAccessibleName(panel.windowTitle());
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return QString();
    return panel.selectedFiles().first();
}

void ImportFolderOfQuarl3Datafiles::importFolderOfQuarl3Datafiles(const QString &folder)
{
    ImportApplication *application = ImportApplication::shared();
    if (application)
        application->startIndeterminateProgressPanel(text("Importing..."));
    convertData3Directory(folder);
    if (application) {
        application->endIndeterminateProgressPanel();
        application->setupDatafilesMenu();
    }
}

void ImportFolderOfQuarl3Datafiles::convertData3Directory(const QString &folder)
{
    ImportApplication *application = ImportApplication::shared();
    FolderWalk walk(FolderWalk::Kind::Quarl3Folder);
    // The callbacks capture locals by reference, which holds because the walk runs to its end
    // inside this method.
    walk.onFile = [&](const FolderWalk::File &file) {
        if (application)
            application->incrementProgressPanel(text("Importing Datafiles...  %1").arg(file.count));
        // A large datafile takes a while to read and write: on a thread of its own, the panel painted.
        if (application)
            application->runKeepingProgressPanelPainted([&] { convertSingleQuarl3File(file.path); });
        else
            convertSingleQuarl3File(file.path);
    };
    // Converted files inside the datafiles folder show in its menu as each folder is done.
    walk.onFolderWalked = [&](const QString &) {
        if (application)
            application->setupDatafilesMenu();
    };
    walk.walk(folder);
}

QString ImportFolderOfQuarl3Datafiles::targetPath(const QString &path)
{
    const QFileInfo file(path);
    // Only the file name is changed: "old.qu3/Cards.QU3" becomes "old.qu3/Cards.qmx", the folder
    // keeping its name.
    return file.path() + QLatin1Char('/')
        + FolderWalk::replacedIgnoringCase(file.fileName(), QStringLiteral(".qu3"), QStringLiteral(".qmx"));
}

void ImportFolderOfQuarl3Datafiles::convertSingleQuarl3File(const QString &path)
{
    if (FolderWalk::extension(QFileInfo(path).fileName()) != QLatin1String("qu3"))
        return;
    const QString target = targetPath(path);
    // exists() follows links and answers false for a link whose target is missing, so links are
    // tested separately. Without that test the write could go through such a link.
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        return;
    const QVariant contents = HXPropertyList::readFile(path);
    if (contents.typeId() != QMetaType::QVariantMap)
        return;
    QVariantMap root = contents.toMap();
    const QString settingsKey = DatafileFile::SettingsKey;
    if (root.value(settingsKey).typeId() == QMetaType::QVariantMap) {
        // toMap() gives a copy, so the emptied "SyncID" reaches the file only because the settings
        // are put back into the root.
        QVariantMap settings = root.value(settingsKey).toMap();
        settings.insert(QStringLiteral("SyncID"), QString());
        root.insert(settingsKey, settings);
    }
    DatafileFile::makeStorable(root);
    HXPropertyList::writeFile(target, root);
}
