/*
 * Turns the text files lying directly in a folder into records, one per file, with the file's text
 * as free-form text and, for the second command, its path in the first field. The folder is listed
 * twice: once before the options dialog, only to find out whether it can be read, and again once
 * the dialog is accepted, when the files are read. The folder path is held in a member between
 * these two points and emptied when the dialog ends. Reading goes through the names' native bytes,
 * while the decoded names serve for the extension test, sorting and the field value.
 */
#include "ImportTextFilesController.h"

#include "ImportWindow.h"

#include "ImportFrame.h"
#include "categories/HXTextReading.h"
#include "controllers/HXActionRouter.h"
#include "controllers/HXAlert.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/DatafileWriter.h"
#include "datafile/RecordData.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}
} // namespace

// The extension is what follows the last dot, compared case-sensitively: "a.b.txt" passes, while
// "a.TXT", "txt" and "notes." do not.
bool ImportTextFilesController::isTextFileName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QStringView extension = QStringView(name).mid(dot + 1);
    return extension == QLatin1String("txt") || extension == QLatin1String("text");
}

std::optional<QList<ImportTextFilesController::TextFile>> ImportTextFilesController::textFiles(
    const QString &folderPath, int *error)
{
    // Listed by the file system's own bytes: a name that is not UTF-8 is still read through them.
    DIR *folder = ::opendir(QFile::encodeName(folderPath).constData());
    if (!folder) {
        if (error)
            *error = errno;
        return std::nullopt;
    }
    QList<TextFile> files;
    // readdir returns null both at the end of the folder and on failure; only errno tells them
    // apart, so it must be zero before each call.
    errno = 0;
    while (const dirent *entry = ::readdir(folder)) {
        const QByteArray nativeName(entry->d_name);
        if (nativeName == "." || nativeName == "..")
            continue;
        struct stat info;
        // With no flags fstatat follows symbolic links, so a link to a folder counts as a folder
        // and is left out. An entry whose status cannot be had is kept if its name fits; reading
        // it later decides.
        const bool isFolder = ::fstatat(::dirfd(folder), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
        const QString name = QString::fromUtf8(nativeName);
        if (!isFolder && isTextFileName(name))
            files.append({ name, nativeName });
        // A failed fstatat leaves its error in errno, which would look like a listing failure when
        // readdir then reaches the end.
        errno = 0;
    }
    // Saved before closedir, which may change errno itself.
    const int listingError = errno;
    ::closedir(folder);
    if (listingError != 0) {
        if (error)
            *error = listingError;
        return std::nullopt;
    }
    // ext4's hash order would scramble the records: by name, as the original's users saw a folder.
    std::sort(files.begin(), files.end(), [](const TextFile &a, const TextFile &b) {
        // Names equal apart from case, such as "A.txt" and "a.txt", fall back to comparing their
        // bytes, which keeps the order the same from run to run.
        const int folded = a.name.compare(b.name, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.nativeName < b.nativeName;
    });
    return files;
}

QString ImportTextFilesController::fileNameValue(const QString &folderPath, const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return folderPath + QLatin1Char('/') + (dot < 0 ? name : name.left(dot));
}

QString ImportTextFilesController::chooseFolder()
{
    QFileDialog panel(nullptr, text("Select a Folder of Text Files to Import"));
    panel.setObjectName(QStringLiteral("SelectTextFilesFolderPanel"));
    panel.setFileMode(QFileDialog::Directory);
    panel.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setWindowModality(Qt::ApplicationModal);
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return QString();
    return panel.selectedFiles().first();
}

void ImportTextFilesController::importFolderOfTextFiles(QObject *sender, bool iPodNotes)
{
    Q_UNUSED(iPodNotes);
    m_sender = sender;
    // Cleared before the panel opens, so after a cancel no folder from an earlier import is left
    // behind.
    m_folderPath.clear();
    const QString chosen = chooseFolder();
    if (chosen.isEmpty())
        return;
    importFolderOfTextFilesAtPath(sender, chosen, false);
}

void ImportTextFilesController::importFolderOfTextFilesWithFileNames(QObject *sender)
{
    m_sender = sender;
    m_folderPath.clear();
    const QString chosen = chooseFolder();
    if (chosen.isEmpty())
        return;
    importFolderOfTextFilesAtPath(sender, chosen, true);
}

void ImportTextFilesController::importFolderOfTextFilesAtPath(
    QObject *sender, const QString &folderPath, bool withFileNames)
{
    // As a file that cannot be read: refused before any dialog, nothing made.
    int error = 0;
    // Only success matters here and the list is dropped. A readable folder without text files
    // passes, and its emptiness is reported after the dialog.
    if (!textFiles(folderPath, &error)) {
        const QString reason = QString::fromLocal8Bit(std::strerror(error));
        HXAlert::beginSheet(HXActionRouter::sharedRouter().mainWindow(), HXAlert::Warning,
            text("The folder \"%1\" cannot be read.").arg(QFileInfo(folderPath).fileName()),
            text("%1: %2.").arg(folderPath, reason), text("OK"), QString(), QString(), nullptr);
        return;
    }
    m_folderPath = folderPath;
    beginDialog(sender, withFileNames);
}

void ImportTextFilesController::beginDialog(QObject *sender, bool withFileNames)
{
    if (withFileNames) {
        // File names need a field to go into, so the front datafile must have at least one; the
        // plain command passes no such test.
        beginImportDialog(
            sender, [](ImportWindow *front) { return front->currentRecordNumberOfFields() >= 1; },
            [](HXSheetController *sheet, int returnCode, const QVariant &) {
                static_cast<ImportTextFilesController *>(sheet)->importFolderOfTextFilesWithFileNamesDidEnd(returnCode);
            });
    } else {
        beginImportDialog(sender, nullptr, [](HXSheetController *sheet, int returnCode, const QVariant &) {
            static_cast<ImportTextFilesController *>(sheet)->importFolderOfTextFilesDidEnd(returnCode);
        });
    }
}

void ImportTextFilesController::importFolderOfTextFilesDidEnd(int returnCode)
{
    // importTexts reads the folder member, so it is cleared only afterwards, and on cancel as
    // well.
    if (returnCode == OkayReturn)
        importTexts(false);
    m_folderPath.clear();
}

void ImportTextFilesController::importFolderOfTextFilesWithFileNamesDidEnd(int returnCode)
{
    if (returnCode == OkayReturn)
        importTexts(true);
    m_folderPath.clear();
}

void ImportTextFilesController::importTexts(bool withFileNames)
{
    const QString folderPath = m_folderPath;
    const bool createNew = createNewIsOn();
    // A new datafile gets the single field "File Name" for the second command; for the first, the
    // empty list leaves its fields as they come.
    const QStringList fieldNames = withFileNames ? QStringList { text("File Name") } : QStringList();
    ImportWindow *target
        = createNew ? ImportFrame::createNewImportedDatafile(fieldNames, QString()) : frontDatafile();
    if (!target)
        return;

    // The first field is taken before any file is read; it is where every file-name value goes.
    QString firstFieldIdentifier;
    if (withFileNames) {
        const QVariantList fields = target->settings()->fields();
        if (fields.isEmpty())
            return;
        // Values are stored by the field's identifier rather than its name, so the first field
        // serves whatever it is called.
        firstFieldIdentifier = fields.first().toMap().value(QStringLiteral("Identifier")).toString();
    }

    // The import holds the writer: no exchange starts while it runs.

    const DatafileWriter::Hold importing(target->writer(), DatafileWriter::Writing::Import);

    target->startIndeterminateProgressPanel(text("Importing..."));
    ImportFrame::resetFreeformTextView(target);
    int made = 0;
    const QByteArray nativeFolder = QFile::encodeName(folderPath) + '/';
    // Listed afresh, so files added or removed while the dialog was up are taken into account. If
    // the folder can no longer be listed, it counts as empty and ends in the report below.
    for (const TextFile &file : textFiles(folderPath).value_or(QList<TextFile>())) {
        const std::optional<QString> content = HXTextReading::readNativeFile(nativeFolder + file.nativeName);
        if (!content)
            continue; // unreadable: skipped in silence
        std::shared_ptr<RecordData> record = ImportFrame::addImportedRecord(target);
        record->setTextString(*content);
        if (withFileNames)
            record->setFieldText(firstFieldIdentifier, fileNameValue(folderPath, file.name));
        // Called once the text and the file name are both in place, so one call covers both
        // changes.
        record->modified();
        ++made;
    }
    if (made == 0) {
        // The progress panel is closed before the report appears; this branch returns early and so
        // has to end it itself.
        target->endIndeterminateProgressPanel();
        ImportFrame::showEmptyImportReport();
        target->addRecord();
        return;
    }
    ImportFrame::finishImport(target, mergeIntoCurrentIsOn());
    // The tables are reloaded while the progress panel is still up, and a new datafile is saved
    // only after it has closed.
    target->reloadImportedRecords();
    target->endIndeterminateProgressPanel();
    if (createNew)
        ImportFrame::bringToFrontAndSave(target);
}
