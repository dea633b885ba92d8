#include "ImportEmailSheetController.h"

#include "ImportWindow.h"

#include "ImportFrame.h"
#include "ImportStopKeys.h"
#include "categories/HXFileManagerCategories.h"
#include "controllers/HXProgressPump.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/DatafileWriter.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "formats/MailMessage.h"
#include "formats/RecordImports.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include <cerrno>
#include <new>

#include <sys/stat.h>

namespace {

QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}

/// The folder the last mail panel ended in, for the next one.
QString &lastPanelFolder()
{
    static QString folder;
    return folder;
}

/// The mailbox panel takes a file or a folder: Open on a selected folder chooses it (a double click
/// still goes into it), for mailboxes kept as folders.
class MailboxPanel : public QFileDialog
{
public:
    using QFileDialog::QFileDialog;
    QString chosen;

    void accept() override
    {
        const QStringList selected = selectedFiles();
        if (selected.size() == 1 && QFileInfo(selected.first()).isDir()) {
            chosen = selected.first();
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
        if (result() == QDialog::Accepted && !selectedFiles().isEmpty())
            chosen = selectedFiles().first();
    }
};

void preparePanel(QFileDialog &panel, int client)
{
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setOption(QFileDialog::DontResolveSymlinks);
    panel.setAcceptMode(QFileDialog::AcceptOpen);
    panel.setWindowModality(Qt::ApplicationModal);
    panel.setDirectory(ImportEmailSheetController::panelStartFolder(client));
}

} // namespace

QStringList ImportEmailSheetController::fieldNames()
{
    // Not localised: they name the header lines.
    return { QStringLiteral("Subject"), QStringLiteral("Date"), QStringLiteral("From"), QStringLiteral("Reply to"),
        QStringLiteral("To"), QStringLiteral("cc"), QStringLiteral("File Name"), QStringLiteral("References") };
}

QString ImportEmailSheetController::panelStartFolder(int client)
{
    QString own;
    if (client == MailMessage::OldAppleMail)
        own = QDir::homePath() + QStringLiteral("/Library/Mail/Mailboxes/");
    else if (client == MailMessage::NewAppleMail)
        own = QDir::homePath() + QStringLiteral("/Library/Mail/V2/Mailboxes"); // the newest system's
    if (!own.isEmpty() && QFileInfo(own).isDir())
        return own;
    if (!lastPanelFolder().isEmpty() && QFileInfo(lastPanelFolder()).isDir())
        return lastPanelFolder();
    return QDir::homePath();
}

void ImportEmailSheetController::importEmailFile(int client, QObject *sender)
{
    m_sender = sender;
    MailboxPanel panel(nullptr,
        client == MailMessage::OldAppleMail ? text("Select an mbox File to Import")
                                            : text("Select a message File to Import"));
    panel.setObjectName(QStringLiteral("SelectMailboxPanel"));
    panel.setFileMode(QFileDialog::ExistingFile);
    preparePanel(panel, client);
    const int answer = panel.exec();
    lastPanelFolder() = panel.directory().absolutePath();
    if (answer != QDialog::Accepted || panel.chosen.isEmpty())
        return;
    importEmailFileAtPath(client, sender, panel.chosen);
}

void ImportEmailSheetController::importEmailFolder(int client, QObject *sender)
{
    m_sender = sender;
    QFileDialog panel(nullptr, text("Select a Messages Folder to Import"));
    panel.setObjectName(QStringLiteral("SelectMessagesFolderPanel"));
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly);
    preparePanel(panel, client);
    const int answer = panel.exec();
    lastPanelFolder() = panel.directory().absolutePath();
    if (answer != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return;
    importEmailFolderAtPath(client, sender, panel.selectedFiles().first());
}

void ImportEmailSheetController::importEmailFileAtPath(int client, QObject *sender, const QString &path)
{
    setEmailClient(client);
    m_emailFilePath = path;
    beginDialog(sender, false);
}

void ImportEmailSheetController::importEmailFolderAtPath(int client, QObject *sender, const QString &path)
{
    setEmailClient(client);
    m_emailFolderPath = path;
    beginDialog(sender, true);
}

void ImportEmailSheetController::beginDialog(QObject *sender, bool folder)
{
    const auto fits
        = [](ImportWindow *front) { return front->currentRecordNumberOfFields() == MailMessage::FieldCount; };
    if (folder) {
        beginImportDialog(sender, fits, [](HXSheetController *sheet, int returnCode, const QVariant &) {
            static_cast<ImportEmailSheetController *>(sheet)->importEmailFolderDidEnd(returnCode);
        });
    } else {
        beginImportDialog(sender, fits, [](HXSheetController *sheet, int returnCode, const QVariant &) {
            static_cast<ImportEmailSheetController *>(sheet)->importEmailFileDidEnd(returnCode);
        });
    }
}

void ImportEmailSheetController::importEmailFileDidEnd(int returnCode)
{
    if (returnCode == OkayReturn)
        runImport(false);
    m_emailFilePath.clear();
}

void ImportEmailSheetController::importEmailFolderDidEnd(int returnCode)
{
    if (returnCode == OkayReturn)
        runImport(true);
    m_emailFolderPath.clear();
}

void ImportEmailSheetController::runImport(bool folder)
{
    const bool createNew = createNewIsOn();
    const bool append = appendToCurrentIsOn();
    ImportWindow *target
        = createNew ? ImportFrame::createNewImportedDatafile(fieldNames(), text("Message")) : frontDatafile();
    if (!target)
        return;
    if (!createNew)
        target->goToLastRecord();

    // The import holds the writer: no exchange starts while it runs.

    const DatafileWriter::Hold importing(target->writer(), DatafileWriter::Writing::Import);

    target->startIndeterminateProgressPanel(text("Importing..."));
    const QVariantList arguments { m_emailClient, folder ? m_emailFolderPath : m_emailFilePath };
    const int read = folder ? convertLionEmailFolder(arguments, target) : convertEmailFile(arguments, target);
    target->reloadImportedRecords();
    target->endIndeterminateProgressPanel();

    // A mailbox the memory left cannot hold says so, as an unreadable file does; a datafile made for it
    // stays unsaved.
    if (!folder && HXFileManagerCategories::isOutOfMemoryError(m_readError)) {
        ImportFrame::showCannotReadAlert(
            arguments.value(1).toString(), HXFileManagerCategories::readErrorText(m_readError));
        if (target->catalog()->count() == 0)
            target->addRecord();
        return;
    }
    // A mailbox that gave no message says so, and a datafile made for it stays unsaved.
    if (!folder && read <= 0) {
        ImportFrame::showEmptyImportReport();
        if (target->catalog()->count() == 0)
            target->addRecord();
        return;
    }
    if (target->catalog()->count() == 0) {
        ImportFrame::showEmptyImportReport();
        target->addRecord();
        return;
    }
    if (append) {
        target->goToNextRecord();
        target->goToFirstRecord();
    } else {
        // Newest first by the second field, "Date" in a datafile made for mail.
        target->setSortColumn(1);
        target->sortAsStandardDatesReverse();
    }
    if (createNew)
        ImportFrame::bringToFrontAndSave(target);
}

int ImportEmailSheetController::convertEmailFile(const QVariantList &arguments, ImportWindow *controller)
{
    const int client = arguments.value(0).toInt();
    QString path = arguments.value(1).toString();
    // A mailbox kept as a folder (copied from the original platform) holds its messages in "mbox".
    if (QFileInfo(path).isDir())
        path = QDir(path).filePath(QStringLiteral("mbox"));
    // Only a regular file is read, and opening it never waits: a FIFO chosen as a mailbox would hold
    // the program until some writer came.
    m_readError = 0;
    QFile file;
    if (!HXFileManagerCategories::openRegularFile(file, path, &m_readError) || file.size() == 0)
        return -1;
    // Mapped, not copied: a mailbox can be hundreds of megabytes, and each byte is one character.
    const uchar *mapped = file.map(0, file.size());
    QByteArray readBytes;
    if (!mapped) {
        // Read instead; a mailbox the memory left cannot hold fails the read, never ends the program.
        try {
            readBytes = file.readAll();
        } catch (const std::bad_alloc &) {
            m_readError = ENOMEM;
            return -1;
        }
        if (readBytes.isEmpty())
            return -1;
    }
    const QByteArrayView bytes
        = mapped ? QByteArrayView(reinterpret_cast<const char *>(mapped), file.size()) : QByteArrayView(readBytes);

    const bool merge = mergeIntoCurrentIsOn();
    ImportStopKeys::reset();
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    HXProgressPump pump; // the window and its sheet stay painted
    int count = 0;
    RecordImports::Steps steps;
    steps.poll = [&pump] { pump.poll(); };
    steps.recordAdded = [&](int made) {
        count = made;
        controller->setDatafileChanged();
        controller->setLastHitField(-1);
        if (sinceProgress.elapsed() >= 50 || count == 1) {
            controller->incrementProgressPanel(text("Importing...  %1").arg(count));
            sinceProgress.restart();
        }
    };
    steps.stop = ImportStopKeys::stopRequested;
    try {
        RecordImports::importMailbox(*controller->writer(), bytes, client, steps);
    } catch (const std::bad_alloc &) {
        // A message the memory left cannot hold ends the import; the messages before it stay imported.
        m_readError = ENOMEM;
    }
    ImportFrame::finishImport(controller, merge && count > 0);
    return count;
}

int ImportEmailSheetController::convertLionEmailFolder(
    const QVariantList &arguments, ImportWindow *controller)
{
    const int client = arguments.value(0).toInt();
    m_emlxFileArray.clear();
    buildLionEmailFileArray(arguments.value(1).toString());

    const QVariantList fields = controller->settings()->fields();
    const bool merge = mergeIntoCurrentIsOn();
    // Input goes to the pump while the loop runs: Escape or Ctrl+period pressed meanwhile stops it.
    HXProgressPump stopKeys(HXProgressPump::Input::StopKeys);
    ImportStopKeys::reset();
    QElapsedTimer sincePoll;
    sincePoll.start();
    bool stopped = false;
    int count = 0;
    for (const QString &path : std::as_const(m_emlxFileArray)) {
        // Only a regular file is read: a FIFO among the messages is passed over, never waited on.
        const std::optional<QByteArray> content = HXFileManagerCategories::readRegularFile(path);
        if (!content)
            continue;
        const bool emlx = path.endsWith(QLatin1String(".emlx"));
        // A maildir file is the message itself; an .emlx file says how long its message is.
        const std::optional<qsizetype> limit
            = emlx ? MailMessage::messageFileLimit(*content) : std::optional<qsizetype>(content->size());
        if (!limit)
            continue;
        std::shared_ptr<RecordData> record = ImportFrame::addImportedRecord(controller);
        controller->setDatafileChanged();
        controller->setLastHitField(-1);
        record->modified();
        ++count;
        const QString name = QFileInfo(path).fileName();
        createRecordFromMessage(*content, *limit, *record, client, fields, name, count);
        if (sincePoll.elapsed() >= 50 || count == 1) {
            controller->incrementProgressPanel(text("Importing...  %1").arg(name));
            sincePoll.restart();
            if (stopKeys.pumpAndCheck()) {
                stopped = true;
                break;
            }
        }
        if (ImportStopKeys::stopRequested()) {
            stopped = true;
            break;
        }
    }
    ImportFrame::finishImport(controller, merge && count > 0);
    if (stopped) {
        // A second, and the stop key's presses and repeats meanwhile go to the filter, not to the window.
        HXProgressPump::waitTicks(60);
        stopKeys.pumpNow();
    }
    return count;
}

void ImportEmailSheetController::buildLionEmailFileArray(const QString &folderPath)
{
    QSet<QPair<quint64, quint64>> visited;
    walkFolder(folderPath, visited);
}

void ImportEmailSheetController::walkFolder(const QString &folderPath, QSet<QPair<quint64, quint64>> &visited)
{
    struct stat info;
    if (::stat(QFile::encodeName(folderPath).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return;
    const QPair<quint64, quint64> identity(quint64(info.st_dev), quint64(info.st_ino));
    if (visited.contains(identity))
        return;
    visited.insert(identity);

    const QDir folder(folderPath);
    // ext4 lists in hash order; by name, as the original's users saw it.
    const QDir::SortFlags byName = QDir::Name | QDir::IgnoreCase;
    if (QFileInfo(folder.filePath(QStringLiteral("cur"))).isDir()) {
        for (const char *sub : { "cur", "new" }) {
            const QDir messages(folder.filePath(QLatin1String(sub)));
            for (const QFileInfo &entry : messages.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, byName))
                m_emlxFileArray.append(entry.filePath());
        }
        return;
    }
    const QFileInfoList entries
        = folder.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, byName);
    for (const QFileInfo &entry : entries) {
        if (entry.suffix() == QLatin1String("emlx") && !entry.isDir())
            m_emlxFileArray.append(entry.filePath());
        else if (entry.isDir())
            walkFolder(entry.filePath(), visited);
    }
}

void ImportEmailSheetController::createRecordFromMessage(QByteArrayView message, qsizetype size, RecordData &record,
    int client, const QVariantList &fieldInfoArray, const QString &fileName, int msgIndex)
{
    MailMessage::createRecordFromMessage(message, size, record, client, fieldInfoArray, fileName, msgIndex);
}
