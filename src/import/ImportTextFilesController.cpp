#include "ImportTextFilesController.h"

#include "ImportFrame.h"
#include "app/MainController.h"
#include "categories/HXTextReading.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "editor/EditorTableController.h"
#include "editor/EditorWindowController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {
QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}
} // namespace

bool ImportTextFilesController::isTextFileName(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return false;
    const QStringView extension = QStringView(name).mid(dot + 1);
    return extension == QLatin1String("txt") || extension == QLatin1String("text");
}

QStringList ImportTextFilesController::textFileNames(const QString &folderPath)
{
    // The folder's own entries only; ext4's hash order would scramble the records, so by name.
    const QDir folder(folderPath);
    QStringList names;
    const QStringList entries = folder.entryList(QDir::Files | QDir::Hidden | QDir::System,
        QDir::Name | QDir::IgnoreCase);
    for (const QString &name : entries)
        if (isTextFileName(name))
            names.append(name);
    return names;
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
    m_folderPath = folderPath;
    beginDialog(sender, withFileNames);
}

void ImportTextFilesController::beginDialog(QObject *sender, bool withFileNames)
{
    if (withFileNames) {
        beginImportDialog(
            sender, [](EditorWindowController *front) { return front->currentRecordNumberOfFields() >= 1; },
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
    const QStringList fieldNames = withFileNames ? QStringList { text("File Name") } : QStringList();
    EditorWindowController *target
        = createNew ? MainController::createNewImportedDatafile(fieldNames, QString()) : frontDatafile();
    if (!target)
        return;

    // The first field is taken before any file is read; it is where every file-name value goes.
    QString firstFieldIdentifier;
    if (withFileNames) {
        const QVariantList fields = target->settings()->fields();
        if (fields.isEmpty())
            return;
        firstFieldIdentifier = fields.first().toMap().value(QStringLiteral("Identifier")).toString();
    }

    target->startIndeterminateProgressPanel(text("Importing..."));
    ImportFrame::resetFreeformTextView(target);
    int made = 0;
    for (const QString &name : textFileNames(folderPath)) {
        const std::optional<QString> content = HXTextReading::readFile(QDir(folderPath).filePath(name));
        if (!content)
            continue; // unreadable: skipped in silence
        std::shared_ptr<RecordData> record = ImportFrame::addImportedRecord(target);
        record->setTextString(*content);
        if (withFileNames)
            record->fields().insert(firstFieldIdentifier, fileNameValue(folderPath, name));
        record->modified();
        ++made;
    }
    if (made == 0) {
        target->endIndeterminateProgressPanel();
        ImportFrame::showEmptyImportReport();
        target->addRecord();
        return;
    }
    ImportFrame::finishImport(target, mergeIntoCurrentIsOn());
    if (EditorTableController *tables = target->editorTableController())
        tables->reload();
    target->endIndeterminateProgressPanel();
    if (createNew)
        ImportFrame::bringToFrontAndSave(target);
}
