// Synchronisation with the phone: the Synchronize command and its chain of sheets, the datafile's
// sync identity, the merge of the phone's downloaded copy and the Wi-Fi exchange. Member functions of
// the editor window controller, kept with the rest of the synchronisation; the state they work on is
// the window's DatafileExchange.

#include "DatafileExchange.h"
#include "PortNumberSheetController.h"
#include "RecordMerger.h"
#include "ServiceDiscovery.h"
#include "SyncChoiceSheetController.h"
#include "SyncHttpClient.h"
#include "SynchronizationController.h"
#include "SyncWindowPlacement.h"
#include "UnconfirmedExchange.h"
#include "WiFiExchange.h"

#include "categories/HXStringCategories.h"
#include "controllers/HXAlert.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "platform/HXUserDefaults.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QSaveFile>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <cstdio>

namespace {

/// The window manager's title bar and borders around `window`, as the frame and the inside differ.
QMargins decorationOf(const QWidget *window)
{
    // Each margin is a difference of matching edges, so the off-by-one that QRect's right() and
    // bottom() carry cancels out. With the frame's left edge at 100 and the inside's at 108, the
    // left margin is 8.
    const QRect frame = window->frameGeometry();
    const QRect inside = window->geometry();
    return QMargins(inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
        frame.bottom() - inside.bottom());
}

// `conflictSize` is an inside size and may be invalid, which means that no room has to be kept for
// a conflict window.
void placeCopyWindowBeside(QWidget *copy, QWidget *datafileWindow, const QSize &conflictSize)
{
    // Beside the datafile window, at its height, leaving the conflict window room: the record is made
    // right where both versions and the list can be read. The datafile window is not moved.
    const QMargins decoration = decorationOf(datafileWindow);
    const QScreen *screen = datafileWindow->screen();
    // copyFrame is handed outer frames, so the conflict window's inside size is first grown by the
    // same decoration. Without a screen an empty rectangle goes in.
    const QRect frame = SyncWindowPlacement::copyFrame(datafileWindow->frameGeometry(),
        conflictSize.isValid() ? conflictSize.grownBy(decoration) : QSize(), screen ? screen->availableGeometry() : QRect());
    if (frame.isValid()) {
        // setGeometry takes the inside of a window, while `frame` includes the title bar and
        // borders. Without taking the decoration off, the copy would come out too large by exactly
        // that much.
        copy->setGeometry(frame.marginsRemoved(decoration));
        return;
    }
    // No screen to measure: the copy opens where the datafile's window is, 48 right and 48 down.
    copy->resize(datafileWindow->size());
    // Both pos() and move() refer to the outer corner of a top-level window, so the shift is the
    // same whatever the decoration measures.
    copy->move(datafileWindow->pos() + QPoint(48, 48));
}

// The English text is itself the key in the "Localizable" context, and Qt returns it unchanged
// when there is no translation. Changing a wording here therefore also detaches it from its
// translations.
QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}

// Values handled by the switches below: 1 asks with a sheet each time, 2 goes over Wi-Fi, 3 uses
// the online disk. With any other value the command ends without starting anything.
const QString DefaultSynchMethodKey = QStringLiteral("DefaultSynchMethod");
const QString DatafileTypeName = QStringLiteral("Quarl Mobile Datafile");

// A datafile of this size still goes to the phone without a warning; one byte more asks first.
constexpr qint64 WiFiSizeLimit = 5283920;

// Holds the name of the service last picked in the service sheet. It is consulted only when a
// browse finds more than one service.
const QString DefaultiPhoneNameKey = QStringLiteral("DefaultiPhoneName");
// These two are variables, not constants, because setWiFiTimeouts changes them. They are shared by
// all windows, and a new value counts from the next browse or request on.
int wiFiBrowseTimeoutMs = 5000;
int wiFiRequestTimeoutMs = SyncHttpClient::DefaultTimeoutMs;
constexpr int WiFiResolveTimeoutMs = 5000;

// Whether `address` is a dotted IPv4 address ("192.168.1.20"): the phone is asked over IPv4 only.
bool isIPv4Address(const QString &address)
{
    // split keeps empty parts, so "1..2.3" still yields four parts and is refused below because
    // one of them is empty.
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok);
        // toInt alone would accept "+5" or "-1"; the test of the first character refuses both,
        // which also makes a check for negative values unnecessary. "0001" fails on its length and
        // "256" on its value.
        if (!ok || part.isEmpty() || part.size() > 3 || !part.front().isDigit() || value > 255)
            return false;
    }
    return true;
}

} // namespace

// One table of replaceable functions serves all windows, which is why each entry takes the
// controller it has to work for. It is returned by reference so that entries can be set from
// outside, and callers test an entry before calling it.
EditorWindowController::SyncExchange &EditorWindowController::syncExchange()
{
    static SyncExchange exchange;
    return exchange;
}

// Only empty entries are filled here, so a function put in place earlier is kept and a repeated
// call does not replace it.
void EditorWindowController::installSyncExchange()
{
    auto &exchange = syncExchange();
    if (!exchange.startBrowsing)
        exchange.startBrowsing = [](EditorWindowController *controller) { controller->beginWiFiConnection(); };
    if (!exchange.performPost)
        exchange.performPost = [](EditorWindowController *controller) { controller->performPost(); };
    installOnlineDiskExchange();
}

// The window's synchronisation state: made on first use, read as "no exchange" before.

DatafileExchange *EditorWindowController::exchange()
{
    // The getters below test m_exchange themselves instead of calling this method, so merely
    // asking about the state never creates it. The setters go through here and do create it.
    if (!m_exchange)
        m_exchange = new DatafileExchange(this);
    return m_exchange;
}

bool EditorWindowController::nowSyncing() const
{
    return m_exchange && m_exchange->m_nowSyncing;
}

// performMerge turns this on for the window of the phone's copy, so that the copy can be read but
// not edited while conflicts are being decided.
void EditorWindowController::setNowSyncing(bool syncing)
{
    exchange()->m_nowSyncing = syncing;
    // A window that refuses every edit shows its find box as any read-only field, placeholder and all.
    m_searchField->setReadOnly(syncing);
    updateFreeformTextEditable();
    validateToolbarItems();
}

bool EditorWindowController::remoteSyncFileClosing() const
{
    return m_exchange && m_exchange->m_remoteSyncFileClosing;
}

void EditorWindowController::setRemoteSyncFileClosing(bool closing)
{
    exchange()->m_remoteSyncFileClosing = closing;
}

EditorWindowController *EditorWindowController::remoteWindowController() const
{
    return m_exchange ? m_exchange->m_remoteWindowController.data() : nullptr;
}

void EditorWindowController::setRemoteWindowController(EditorWindowController *controller)
{
    // A null controller is allowed and means that the copy's window is gone.
    exchange()->m_remoteWindowController = controller;
    // If the window is destroyed without anyone setting this back to null, the signal still has
    // the writer's hold looked at again. The unique connection keeps a repeated call with the same
    // controller from connecting twice.
    if (controller)
        connect(controller, &QObject::destroyed, this, &EditorWindowController::updateExchangeWriting,
            Qt::UniqueConnection);
    updateExchangeWriting();
}

QObject *EditorWindowController::synchronizationController() const
{
    return m_exchange ? m_exchange->m_synchronizationController.data() : nullptr;
}

// Works like setRemoteWindowController, for the conflict window. performMerge calls it twice with
// the same window on the built-in path, which the unique connection makes harmless.
void EditorWindowController::setSynchronizationController(QObject *controller)
{
    exchange()->m_synchronizationController = controller;
    if (controller)
        connect(controller, &QObject::destroyed, this, &EditorWindowController::updateExchangeWriting,
            Qt::UniqueConnection);
    updateExchangeWriting();
}

// 0 stands for no Wi-Fi exchange, 1 for fetching the phone's copy and merging it, 2 for sending
// the datafile as a new copy. netServiceDidResolveAddress chooses the next step by it.
int EditorWindowController::wiFiOperation() const
{
    return m_exchange ? m_exchange->m_WiFiOperation : 0;
}

void EditorWindowController::setWiFiOperation(int operation)
{
    exchange()->m_WiFiOperation = operation;
}

// While this is true, netServiceBrowserDidFindService ignores further services, so it has to be
// false again before each new browse.
bool EditorWindowController::serviceChosen() const
{
    return m_exchange && m_exchange->m_serviceChosen;
}

void EditorWindowController::setServiceChosen(bool chosen)
{
    exchange()->m_serviceChosen = chosen;
}

bool EditorWindowController::creatingSyncFile() const
{
    return m_exchange && m_exchange->m_creatingSyncFile;
}

void EditorWindowController::setCreatingSyncFile(bool creating)
{
    exchange()->m_creatingSyncFile = creating;
}

QString EditorWindowController::iPhonePath() const
{
    return m_exchange ? m_exchange->m_iPhonePath : QString();
}

void EditorWindowController::setIPhonePath(const QString &path)
{
    exchange()->m_iPhonePath = path;
}

QString EditorWindowController::fullDatafileName() const
{
    return m_exchange ? m_exchange->m_fullDatafileName : QString();
}

void EditorWindowController::setFullDatafileName(const QString &path)
{
    exchange()->m_fullDatafileName = path;
}

QStringList EditorWindowController::wiFiServices() const
{
    return m_exchange ? m_exchange->m_services : QStringList();
}

bool EditorWindowController::uploading() const
{
    return m_exchange && m_exchange->m_uploading;
}

bool EditorWindowController::onlineDiskConnectionRunning() const
{
    return m_exchange && m_exchange->m_connection != nullptr;
}

// An exchange lasts as long as one of three things holds: the active flag, a conflict window or
// the window of the phone's copy. Clearing the flag in finishSync is therefore not enough while
// either window is still set.
bool EditorWindowController::syncInProgress() const
{
    return m_exchange
        && (m_exchange->m_syncActive || m_exchange->m_synchronizationController
            || m_exchange->m_remoteWindowController);
}

// The name under which the phone knows the datafile: performGet asks for it and performPost sends
// it, so both must take it from here. "Contacts.qmx" becomes "Contacts"; the comparison respects
// case, so "Contacts.QMX" stays as it is.
QString EditorWindowController::syncDisplayName() const
{
    if (!document())
        return QString();
    QString name = document()->displayName();
    if (name.endsWith(QLatin1String(".qmx")))
        name.chop(4);
    return name;
}

// Status lines go to standard error, indented by two spaces and flushed at once, so they appear
// even if the program ends abruptly afterwards.
void EditorWindowController::updateMinorStatus(const QString &status)
{
    const QByteArray line = QByteArrayLiteral("  ") + status.toUtf8() + '\n';
    std::fputs(line.constData(), stderr);
    std::fflush(stderr);
}

// Common end of an exchange, whether it succeeded, failed or was cancelled. The flag is cleared
// before updateExchangeWriting runs, because that method decides by syncInProgress whether to
// release the writer.
void EditorWindowController::finishSync()
{
    exchange()->m_syncActive = false;
    exchange()->m_WiFiOperation = 0;
    // No credential outlives its exchange.
    exchange()->m_MMpassword.clear();
    updateExchangeWriting();
}

// Brings the writer in line with syncInProgress and may be called at any time: when the two
// already agree, it does nothing. Each change to the active flag or to either window has to be
// followed by a call.
void EditorWindowController::updateExchangeWriting()
{
    using Writing = DatafileWriter::Writing;
    DatafileWriter *writer = this->writer();
    if (!writer)
        return;
    // Another kind of writing that is under way is left alone: the exchange begins only when the
    // writer is idle and ends only a hold of its own two kinds.
    const Writing held = writer->writing();
    const bool exchangeHolds = held == Writing::WiFiExchange || held == Writing::OnlineDiskExchange;
    // The kind is taken from the Wi-Fi operation, so that has to be set before the exchange is
    // marked active. The end uses `held` instead, since finishSync has already put the operation
    // back to 0 by then.
    if (syncInProgress() && held == Writing::None)
        writer->begin(wiFiOperation() != 0 ? Writing::WiFiExchange : Writing::OnlineDiskExchange);
    else if (!syncInProgress() && exchangeHolds)
        writer->end(held);
}

void EditorWindowController::registerSyncActions()
{
    addActionHandler(QStringLiteral("synchronizeDatafiles:"), [this](QAction *) { synchronizeDatafiles(); });
    addActionHandler(QStringLiteral("removeSyncID:"), [this](QAction *) { removeSyncID(); });
}

// The command and its chain.

void EditorWindowController::synchronizeDatafiles()
{
    // The check is repeated here because the method can be called without going through a menu
    // item that was validated first.
    if (!validateAction(QStringLiteral("synchronizeDatafiles:"))) {
        QApplication::beep();
        return;
    }
    // Leftovers of an earlier exchange are cleared. An operation still at 1 or 2 would make an
    // online disk exchange take the writer as a Wi-Fi one.
    exchange()->m_WiFiOperation = 0;
    exchange()->m_iPhonePath.clear();
    // Without a Sync ID there is no counterpart to merge with, so the command turns into pairing.
    // With one, the chain is entered with code 1, as if a first question had been confirmed.
    if (!hasSyncID()) {
        createSynchronizationFile();
        return;
    }
    sychronizeDatafilesDidEnd1(1);
}

void EditorWindowController::sychronizeDatafilesDidEnd1(int returnCode)
{
    if (returnCode != 1)
        return;
    if (!document()->isDocumentEdited()) {
        dispatchSyncByMethod();
        return;
    }
    // The buttons report 1 for the first, 0 for the second and -1 for the third, here Save
    // Changes, Cancel and Revert. sychronizeDatafilesDidEnd2 relies on this order.
    HXAlert::beginSheet(m_mainWindow, HXAlert::Warning,
        text("Save changes or Revert to previously saved state before proceeding?"),
        text("Once synchronization has begun, it may not be possible to halt the process before the datafiles have "
             "been modified."),
        text("Save Changes"), text("Cancel"), text("Revert"),
        [this](int code) { sychronizeDatafilesDidEnd2(code); }, this);
}

// Cancel leaves before anything is marked active, so there is nothing to undo. Both other answers
// end in dispatchSyncByMethod.
void EditorWindowController::sychronizeDatafilesDidEnd2(int returnCode)
{
    if (returnCode == 0)
        return;
    DatafileDocument *datafile = datafileDocument();
    if (returnCode == -1) {
        goToNextRecord();
        QString error;
        if (datafile->revertToContentsOfFile(datafile->fileName(), DatafileTypeName, &error))
            updateMinorStatus(QStringLiteral("Reverted to the saved datafile"));
        else
            updateMinorStatus(QStringLiteral("The datafile could not be reverted: ") + error);
    } else {
        datafile->saveDocument();
    }
    // A failed save or revert does not stop the exchange: the merge's own checked save does.
    dispatchSyncByMethod();
}

// Chooses the way to the phone from the stored preference. No exchange is active yet at this
// point, so a value outside 1 to 3, or a cancelled sheet, needs no finishSync.
void EditorWindowController::dispatchSyncByMethod()
{
    switch (HXUserDefaults::standardUserDefaults().integerForKey(DefaultSynchMethodKey)) {
    case 2:
        startWiFiMerge();
        break;
    case 3:
        syncDatafileOnMobileMe();
        break;
    case 1: {
        auto *sheet = HXSheetController::controller<SyncChoiceSheetController>();
        sheet->beginSyncChoiceForWindow(m_mainWindow, this,
            [this](HXSheetController *ended, int code, const QVariant &) { sychronizeDatafilesDidEnd3(ended, code); });
        break;
    }
    default:
        break;
    }
}

void EditorWindowController::sychronizeDatafilesDidEnd3(HXSheetController *sheet, int returnCode)
{
    if (returnCode != 1)
        return;
    // The cast holds because this handler is only passed to the sheet made in
    // dispatchSyncByMethod, which is a SyncChoiceSheetController.
    const int method = static_cast<SyncChoiceSheetController *>(sheet)->creationMethod();
    if (method == SyncChoiceSheetController::OnlineDisk)
        syncDatafileOnMobileMe();
    else if (method == SyncChoiceSheetController::WiFi)
        startWiFiMerge();
}

// All three values are set before browsing starts: the flag lets a service be picked, the empty
// path lets the time-out notice a failure, and operation 1 leads to performGet once the address is
// known.
void EditorWindowController::startWiFiMerge()
{
    exchange()->m_serviceChosen = false;
    exchange()->m_iPhonePath.clear();
    exchange()->m_WiFiOperation = 1;
    startBrowsingForPhone();
}

void EditorWindowController::startBrowsingForPhone()
{
    // The exchange counts as active from the browse on, not from the first transfer, so the writer
    // is held while the phone is being looked for. Each way out after this has to reach
    // finishSync.
    exchange()->m_syncActive = true;
    updateExchangeWriting();
    if (const auto &browse = syncExchange().startBrowsing) {
        browse(this);
        return;
    }
    updateMinorStatus(QStringLiteral("No exchange with the phone is available"));
    QApplication::beep();
    finishSync();
}

// The function in the table takes over the whole online exchange. If there is none, the active
// flag set just before is taken back by finishSync, so the writer is not held for an exchange that
// never starts.
void EditorWindowController::syncDatafileOnMobileMe()
{
    exchange()->m_syncActive = true;
    updateExchangeWriting();
    if (const auto &online = syncExchange().syncOnMobileMe) {
        online(this);
        return;
    }
    updateMinorStatus(QStringLiteral("No exchange through the online disk is available"));
    QApplication::beep();
    finishSync();
}

// Pairing.

void EditorWindowController::createSynchronizationFile()
{
    // Only the message depends on unsaved changes. Saving itself happens later, when
    // createSyncIdentity stores the new ID together with those changes.
    exchange()->m_iPhonePath.clear();
    QString message = text("Once this is done, you will no longer be able to modify the field structure of either "
                           "datafile.");
    if (document()->isDocumentEdited()) {
        message = text("Once this is done, you will no longer be able to modify the field structure of either "
                       "datafile.\n\nAlso, any changes to the datafile will be saved. If you do not wish to save "
                       "changes, click Cancel, revert the datafile, and try again.");
    }
    HXAlert::beginSheet(m_mainWindow, HXAlert::Informational,
        text("Create a new datafile that can be synchronized with this one."), message, text("OK"), text("Cancel"),
        QString(), [this](int code) { createSychronizationFileDidEnd(code); }, this);
}

// Follows the same preference values as dispatchSyncByMethod, but each branch creates a copy on
// the other side instead of merging with one.
void EditorWindowController::createSychronizationFileDidEnd(int returnCode)
{
    if (returnCode != 1)
        return;
    switch (HXUserDefaults::standardUserDefaults().integerForKey(DefaultSynchMethodKey)) {
    case 2:
        // A flag left true by an earlier browse would make the new one ignore every service it
        // finds.
        exchange()->m_serviceChosen = false;
        createWiFiSyncFile();
        break;
    case 3:
        createMobileMeSyncFile();
        break;
    case 1: {
        auto *sheet = HXSheetController::controller<SyncChoiceSheetController>();
        sheet->beginSyncChoiceForWindow(m_mainWindow, this,
            [this](HXSheetController *ended, int code, const QVariant &) { createSyncChoiceDidEnd(ended, code); });
        break;
    }
    default:
        break;
    }
}

void EditorWindowController::createSyncChoiceDidEnd(HXSheetController *sheet, int returnCode)
{
    if (returnCode != 1)
        return;
    const int method = static_cast<SyncChoiceSheetController *>(sheet)->creationMethod();
    if (method == SyncChoiceSheetController::OnlineDisk) {
        createMobileMeSyncFile();
    } else if (method == SyncChoiceSheetController::WiFi) {
        exchange()->m_serviceChosen = false;
        createWiFiSyncFile();
    }
}

// For 6,280,000 bytes the quotient is about 5.989, printed as "5.989…" and cut to "5.9", where
// rounding would have given "6.0".
QString EditorWindowController::wiFiSizeText(qint64 size)
{
    // As the phone's users have always read it: megabytes of 1024 × 1024 bytes in single precision,
    // cut (not rounded) one digit after the point.
    const float megabytes = float(quint32(size)) / 1024.0f / 1024.0f;
    // asprintf writes a point in every locale, so the search below finds it even where the user's
    // decimal sign is a comma.
    QString formatted = QString::asprintf("%f", double(megabytes));
    const qsizetype point = formatted.indexOf(QLatin1Char('.'));
    // `point + 2` keeps the digits before the point, the point and one digit after it: for "5.989"
    // the point is at 1 and three characters remain.
    if (point >= 0 && point + 2 <= formatted.size())
        formatted.truncate(point + 2);
    return formatted;
}

// Reached both from pairing and from performGet when the phone has no copy. The size is that of
// the file on disk, so unsaved edits do not count, and a datafile without a file counts as 0 and
// passes.
void EditorWindowController::createWiFiSyncFile()
{
    const QFileInfo info(document()->fileName());
    const qint64 size = (!document()->fileName().isEmpty() && info.exists()) ? info.size() : 0;
    if (size > WiFiSizeLimit) {
        reportWiFiFileTooLarge(wiFiSizeText(size));
        return;
    }
    createWiFiSyncFile2();
}

// Cancel is the first button here, so it reports 1 and "Create It" reports 0, the reverse of the
// other questions. reportWiFiFileTooLargeDidEnd reads the codes accordingly.
void EditorWindowController::reportWiFiFileTooLarge(const QString &sizeText)
{
    HXAlert::beginSheet(m_mainWindow, HXAlert::Warning,
        text("This Quarl Mobile datafile is %@ MB.").replace(QStringLiteral("%@"), sizeText),
        text("Datafiles larger than %@ may be sluggish or unstable on the iPhone. You can remove data from the "
             "datafile, or use Split Datafile... (under the File menu) to split it into two or more smaller "
             "datafiles.")
            .replace(QStringLiteral("%@"), QStringLiteral("5 MB (5,283,920)")),
        text("Cancel"), text("Create It"), QString(), [this](int code) { reportWiFiFileTooLargeDidEnd(code); }, this);
}

void EditorWindowController::reportWiFiFileTooLargeDidEnd(int returnCode)
{
    // Here 1 means Cancel. When no exchange is under way, finishSync merely clears values that are
    // already clear.
    if (returnCode == 1) {
        // A retry after the phone asked for a new copy is an exchange under way: Cancel ends it.
        finishSync();
        return;
    }
    createWiFiSyncFile2();
}

void EditorWindowController::createWiFiSyncFile2()
{
    // The ID must be in the saved file before the exchange, because performPost sends the file
    // from disk and the phone's copy gets its identity from there. An existing ID is kept, so a
    // retry does not break the pairing.
    if (!hasSyncID())
        createSyncIdentity(true);
    exchange()->m_iPhonePath.clear();
    // Operation 2 makes netServiceDidResolveAddress upload as soon as the phone's address is
    // known, with no download or merge before it.
    exchange()->m_WiFiOperation = 2;
    startBrowsingForPhone();
}

void EditorWindowController::createMobileMeSyncFile()
{
    exchange()->m_syncActive = true;
    updateExchangeWriting();
    if (const auto &create = syncExchange().createMobileMeSyncFile) {
        create(this);
        return;
    }
    updateMinorStatus(QStringLiteral("No exchange through the online disk is available"));
    QApplication::beep();
    finishSync();
}

// Gives the datafile a fresh ID and clears each record's sync mark, since a copy made right
// afterwards holds the same records. With `save` false the caller has to save later, as
// createLocalSyncFile does once the copy is written.
void EditorWindowController::createSyncIdentity(bool save)
{
    settings()->setSyncID(HXStringCategories::universallyUniqueIdentifier());
    for (int i = 0; i < m_catalog->count(); ++i)
        if (const auto record = recordAtCatalogIndex(i))
            record->setNeedsSync(false);
    if (save) {
        setDatafileChanged();
        datafileDocument()->saveDocument();
    }
}

void EditorWindowController::removeSyncID()
{
    if (!validateAction(QStringLiteral("removeSyncID:"))) {
        QApplication::beep();
        return;
    }
    HXAlert::beginSheet(m_mainWindow, HXAlert::Warning, text("Are you sure that you want to remove the Synchronization ID?"),
        text("Once the Sync ID has been removed, this datafile will no longer synchronize with its current Sync "
             "File.\n\nThis change will become permanent the next time you save changes to the datafile."),
        text("Remove It"), text("Cancel"), QString(), [this](int code) { removeSyncIDDidEnd(code); }, this);
}

// Also called directly with 1 by performPost after a failed upload, without the question. The
// datafile is only marked as changed, so the ID remains in the file until the next save.
void EditorWindowController::removeSyncIDDidEnd(int returnCode)
{
    if (returnCode != 1)
        return;
    settings()->setSyncID(QString());
    setDatafileChanged();
    // The key is the datafile's path with "-sync" added, "/Data/Notes.qmx-sync" for example.
    // createLocalSyncFile stores the path of the sync file under the same key.
    HXUserDefaults::standardUserDefaults().removeObjectForKey(document()->fileName() + QStringLiteral("-sync"));
}

void EditorWindowController::createLocalSyncFile()
{
    HXSavePanelRequest request;
    request.window = nullptr;
    request.title = text("Create New Sync File");
    request.requiredExtension = QStringLiteral("qmx");
    request.canCreateDirectories = true;
    // "[*]" is Qt's placeholder for the modified mark in a window title and must not end up in the
    // proposed file name. windowTitle() returns a copy, so the title itself keeps it.
    request.proposedFileName = m_mainWindow->windowTitle().remove(QStringLiteral("[*]"));
    const QString path = HXDocumentController::runSavePanel(request);
    if (path.isEmpty())
        return;
    // The identity has to exist before the copy is written, or the two files would not share an
    // ID. It is remembered whether it was made here, because only then does this datafile itself
    // need saving.
    const bool wasNew = !hasSyncID();
    if (wasNew)
        createSyncIdentity(false);
    QString error;
    if (!document()->saveToFile(path, DatafileTypeName, HXDocument::SaveToOperation, &error)) {
        HXAlert::beginSheet(m_mainWindow, HXAlert::Warning, text("The sync file could not be written."), error,
            text("OK"), QString(), QString(), {}, this);
    } else {
        // Recorded only after the copy was written, so the setting is not pointed at a file that
        // this call failed to create.
        HXUserDefaults::standardUserDefaults().setString(path, document()->fileName() + QStringLiteral("-sync"));
    }
    if (wasNew) {
        setDatafileChanged();
        datafileDocument()->saveDocument();
    }
}

// The merge.

void EditorWindowController::resetSyncFlags()
{
    RecordMerger::resetSyncFlags(*m_catalog, *datafileDocument()->records());
}

void EditorWindowController::syncDatafileOnWiFi()
{
    performMerge(true);
}

void EditorWindowController::performMMsync()
{
    performMerge(false);
}

// The way out of a merge that cannot go on: it takes down the progress panel, deletes the
// downloaded copy and ends the exchange. It returns false in every case so that performMerge can
// return its result directly. A copy that was opened has to be closed by the caller first.
bool EditorWindowController::stopSyncWithAlert(const QString &message, const QString &information)
{
    endIndeterminateProgressPanel();
    QFile::remove(exchange()->m_fullDatafileName);
    HXAlert::beginSheet(m_mainWindow, HXAlert::Warning, message, information, text("OK"), QString(), QString(), {},
        this);
    finishSync();
    return false;
}

// Called by performPost only after the phone has accepted the datafile. The mark is filed under
// the Sync ID, so the ID must still be set when this runs.
void EditorWindowController::clearUnconfirmedExchange()
{
    if (UnconfirmedExchange::clear(settings()->syncID()))
        return;
    // The mark stays on disk until a later write of the defaults: the next merge matches only records the
    // datafile already holds and flags its changes here again, so nothing is brought in twice.
    updateMinorStatus(QStringLiteral("The exchange's mark could not be removed from the settings"));
    HXAlert::beginSheet(m_mainWindow, HXAlert::Warning,
        text("The synchronization went through, but its end could not be recorded in the settings."),
        text("The next synchronization of this datafile will check its records again."), text("OK"), QString(),
        QString(), {}, this);
}

// Merges the downloaded copy into this datafile. False means that the merge was given up and the
// exchange ended; true means that it was passed on, either to the sending step or to the conflict
// window, where the user still has to decide.
bool EditorWindowController::performMerge(bool overWiFi)
{
    incrementProgressPanel(text("Synchronizing..."));
    // Text still in a field has to reach its record, and the record the datafile, before the merge
    // compares anything. An edit left in the view would be missing from the comparison and could
    // later overwrite a merged value.
    endEditing();
    updateCurrentRecord();
    saveIfDifferentRecord(m_currentRecord);
    selectAllRecords();

    DatafileDocument *datafile = datafileDocument();
    // A copy that is not a datafile would read as one without records: every flag would be cleared
    // and the phone's changes sent over. It is refused before anything changes.
    QString error;
    auto *copyDocument = dynamic_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(
            exchange()->m_fullDatafileName, false, &error));
    // Getting this very datafile back is refused as well: merging it with itself and then closing
    // the "copy" would close the user's own document.
    if (!copyDocument || copyDocument == datafile) {
        updateMinorStatus(QStringLiteral("The phone's copy could not be read: ") + error);
        return stopSyncWithAlert(text("The phone's copy could not be read."), text("Nothing was changed."));
    }
    const QString copySyncID = copyDocument->settings()->syncID();
    // A copy without an ID is let through; only one that carries a different ID is refused. This
    // comes before the merger is made, so there is nothing to revert here.
    if (!copySyncID.isEmpty() && copySyncID != settings()->syncID()) {
        copyDocument->close();
        return stopSyncWithAlert(text("The phone's copy belongs to another datafile."),
            text("Its Sync ID differs from this datafile's. Nothing was changed."));
    }
    // The copy may have no window, or one of another kind. The pointer is then null, which is why
    // each later use of it is guarded.
    auto *copyController = copyDocument->windowControllers().isEmpty()
        ? nullptr
        : dynamic_cast<EditorWindowController *>(copyDocument->windowControllers().first());
    if (copyController)
        copyController->setRemoteSyncFileClosing(true);

    // `here` is the datafile in this window and `phone` the downloaded copy. This order is the
    // same for applyTo and for the merger and must not be swapped.
    const RecordMerger::Side here { datafile->settings(), datafile->records(), m_catalog.get() };
    const RecordMerger::Side phone { copyDocument->settings(), copyDocument->records(), copyDocument->catalog() };
    // An earlier exchange that never reached the peer left its mark: the records it brought in are
    // matched to the phone's copy of them, not added again, and its changes here are flagged again.
    const QString syncID = settings()->syncID();
    UnconfirmedExchange unconfirmed = UnconfirmedExchange::load(syncID);
    if (const int matched = unconfirmed.applyTo(here, phone))
        updateMinorStatus(QStringLiteral("Matched %1 records of an exchange the phone never received").arg(matched));
    // Shared because the merger can outlive this method: with conflicts it is kept in
    // m_pendingMerge, so that the whole merge can still be taken back later.
    auto merger = std::make_shared<RecordMerger>(here, phone);
    // The merged records are taken under the exchange's hold of the writer.
    const std::optional<RecordMerger::Result> merged
        = datafile->writer()->takeExchangeRecords([&merger] { return merger->merge(); });
    if (!merged) {
        copyDocument->close();
        return stopSyncWithAlert(text("The phone's copy could not be read."), text("Nothing was changed."));
    }
    const RecordMerger::Result &result = *merged;
    // The mark is on disk before anything of this merge can be saved, and stays until the peer has the
    // datafile; without it a cut-off exchange would bring the phone's new records in twice.
    unconfirmed.add(result);
    if (!unconfirmed.store(syncID)) {
        // Nothing has been saved yet, so taking the merged records back restores the earlier
        // state. The empty list passed to showMergedRecords means that no record is to be dropped
        // from the view.
        merger->revert();
        copyDocument->close();
        showMergedRecords(QStringList());
        return stopSyncWithAlert(
            text("The synchronization could not be recorded in the settings; nothing was changed."), QString());
    }
    updateMinorStatus(QStringLiteral("Merged %1 records, %2 deleted, %3 in conflict")
                          .arg(result.changed.size())
                          .arg(result.deleted.size())
                          .arg(result.conflicts.size()));
    if (result.refusedDeletions)
        QApplication::beep();
    showMergedRecords(result.deleted);

    // Without conflicts everything is finished here. The sync flags are reset before the save, so
    // the file that is saved and then sent already carries them cleared.
    if (result.conflicts.isEmpty()) {
        copyDocument->close();
        resetSyncFlags();
        setDatafileChanged();
        // One checked save for the whole merge: an old file must never go to the phone.
        if (!datafile->saveDocument()) {
            // The merge is undone in memory, the view is filled again from the restored records,
            // and the datafile stays marked as changed. The copy on disk is removed by
            // stopSyncWithAlert.
            merger->revert();
            showMergedRecords(QStringList());
            setDatafileChanged();
            return stopSyncWithAlert(text("The datafile could not be saved; nothing was sent."), QString());
        }
        // The downloaded copy has served its purpose once its contents are saved in the datafile.
        // It was closed above, before its file is deleted.
        QFile::remove(exchange()->m_fullDatafileName);
        if (overWiFi) {
            // The step that sends the datafile also ends the exchange. Where no function is
            // installed, finishSync has to do so here, or the writer would stay held.
            if (const auto &post = syncExchange().performPost)
                post(this);
            else
                finishSync();
        } else {
            if (const auto &upload = syncExchange().readyForUpload)
                upload(this, true);
            else
                finishSync();
        }
        return true;
    }

    // Records changed on both sides: the copy's window shows them beside the datafile's, and the
    // conflict window decides.
    endIndeterminateProgressPanel();
    if (copyController) {
        copyController->setNowSyncing(true);
        // A copy fetched over Wi-Fi is stored under a random name, so its own title would tell the
        // user nothing. It borrows the datafile's title instead: "Contacts" gives
        // "Contacts-REMOTE".
        const QString base = overWiFi ? m_mainWindow->windowTitle().remove(QStringLiteral("[*]"))
                                      : copyController->mainWindow()->windowTitle().remove(QStringLiteral("[*]"));
        copyController->mainWindow()->setWindowTitle(base + text("-REMOTE"));
    }
    // The conflict window is made first, so that the copy's window leaves room for it.
    const auto &make = syncExchange().makeConflictWindow;
    // With a function installed to make the conflict window, the built-in one is not created. Its
    // size is then unknown and an invalid QSize tells the placement to keep no room.
    SynchronizationController *window = make ? nullptr : SynchronizationController::controller();
    if (copyController)
        placeCopyWindowBeside(copyController->mainWindow(), m_mainWindow, window ? window->sizeHint() : QSize());
    copyDocument->setOpenedReadOnly(true);
    // From here on the copy's window also counts as part of the exchange in syncInProgress, and it
    // keeps the writer held while it remains set.
    setRemoteWindowController(copyController);
    // Kept until the conflicts are decided: dropPendingMerge lets the merger go and leaves the
    // merged records, revertPendingMerge takes them back.
    exchange()->m_pendingMerge = merger;
    if (copyController)
        copyController->showWindow();
    QObject *conflicts = nullptr;
    if (make) {
        // The last argument tells the kinds of exchange apart: 2 for Wi-Fi, 1 for the online disk.
        // The built-in window gets the same values.
        conflicts = make(this, copyController, result.conflicts, overWiFi ? 2 : 1);
    } else {
        conflicts = window;
        // Both windows know the conflict window before it is initialised, so it can already be
        // found through them during that call. The same calls after the branch cover a window made
        // by the installed function.
        setSynchronizationController(conflicts);
        if (copyController)
            copyController->setSynchronizationController(conflicts);
        window->initSyncController(this, copyController, result.conflicts, overWiFi ? 2 : 1, this);
    }
    setSynchronizationController(conflicts);
    if (copyController)
        copyController->setSynchronizationController(conflicts);
    return true;
}

bool EditorWindowController::hasPendingMerge() const
{
    return m_exchange && m_exchange->m_pendingMerge != nullptr;
}

// Only the means of undoing is given up; the records stay as they are merged. After this,
// revertPendingMerge returns false and changes nothing.
void EditorWindowController::dropPendingMerge()
{
    exchange()->m_pendingMerge.reset();
}

// False has two causes: there was no pending merge, or the restored datafile could not be saved. A
// caller that has to tell them apart can ask hasPendingMerge first.
bool EditorWindowController::revertPendingMerge()
{
    if (!exchange()->m_pendingMerge)
        return false;
    // Open edits are closed before the records are put back. Done afterwards, a field still
    // holding a merged value could write it over the restored one.
    endEditing();
    updateCurrentRecord();
    exchange()->m_pendingMerge->revert();
    exchange()->m_pendingMerge.reset();
    showMergedRecords(QStringList());
    setDatafileChanged();
    return datafileDocument()->saveDocument();
}

// Fills the window again after records changed underneath it, both after a merge and after one was
// reverted. `deleted` names the records to drop from the viewed list and is empty after a revert.
void EditorWindowController::showMergedRecords(const QStringList &deleted)
{
    for (const QString &identifier : deleted)
        m_viewedRecordList.removeAll(identifier);
    // The shown record was stored before the merge; what the view still holds must not be written
    // over what the merge brought, so the record is let go before everything is selected again.
    const QString shown = m_currentRecord ? m_currentRecord->identifier() : QString();
    // Dropping the record without storing it is deliberate, so its identifier is noted first to
    // find it again among the new records.
    m_currentRecord.reset();
    selectAllRecords();
    const auto current = recordForIdentifier(shown);
    // If the record shown before was deleted or is no longer valid, whatever selectAllRecords left
    // as the current record stays. Otherwise the current record is let go once more before
    // loadRecord, so it is not taken for one that needs storing.
    if (current && isValidRecord(current)) {
        m_currentRecord.reset();
        loadRecord(current);
    }
    reloadTables();
    reloadStatusBar();
    datafileDocument()->updateAllWindows();
}

// The Wi-Fi exchange.

void EditorWindowController::setWiFiTimeouts(int browseMs, int requestMs)
{
    wiFiBrowseTimeoutMs = browseMs;
    wiFiRequestTimeoutMs = requestMs;
}

// Starts looking for the phone. The answers arrive later as signals, and the chain runs on through
// picking a service and resolving it to performGet or performPost, with the timer ending it if no
// address turns up.
void EditorWindowController::beginWiFiConnection()
{
    // A browser left from an earlier attempt is taken down first; otherwise both would report
    // services into the same list.
    shutDownNetServices();
    exchange()->m_services.clear();
    exchange()->m_browser = ServiceDiscovery::create(this);
    connect(exchange()->m_browser, &ServiceDiscovery::serviceFound, this,
        [this](const QString &service, bool more) { netServiceBrowserDidFindService(service, more); });
    connect(exchange()->m_browser, &ServiceDiscovery::serviceRemoved, this,
        [this](const QString &service, bool more) { netServiceBrowserDidRemoveService(service, more); });
    connect(exchange()->m_browser, &ServiceDiscovery::serviceResolved, this,
        [this](const QString &service, const QStringList &addresses, quint16 port) {
            netServiceDidResolveAddress(service, addresses, port);
        });
    // A failed resolve does not end the exchange by itself. With the path still empty,
    // checkForWiFiNetworkSuccess reports it when the timer runs out.
    connect(exchange()->m_browser, &ServiceDiscovery::resolveFailed, this, [this](const QString &service) {
        if (service == exchange()->m_serviceBeingResolved)
            exchange()->m_serviceBeingResolved.clear();
    });
    // This type covers web servers of any kind, printers included, so a service found here need
    // not be the phone. The port is compared after resolving for that reason.
    exchange()->m_browser->browse(QStringLiteral("_http._tcp"));
    // One timer per window, restarted by each browse: a retry's browse gets its own 5 seconds and a
    // closed window's check never fires.
    if (!exchange()->m_wiFiTimer) {
        exchange()->m_wiFiTimer = new QTimer(this);
        exchange()->m_wiFiTimer->setSingleShot(true);
        connect(exchange()->m_wiFiTimer, &QTimer::timeout, this, [this] { checkForWiFiNetworkSuccess(); });
    }
    exchange()->m_wiFiTimer->start(wiFiBrowseTimeoutMs);
}

void EditorWindowController::netServiceBrowserDidFindService(const QString &service, bool moreComing)
{
    // Services that turn up after the choice are ignored; they would otherwise start a second
    // resolve or a second sheet.
    if (exchange()->m_serviceChosen)
        return;
    if (!exchange()->m_services.contains(service))
        exchange()->m_services.append(service);
    // Services are reported in batches. Choosing only at the end of a batch avoids taking the
    // first one as the sole service while others are about to follow.
    if (moreComing)
        return;
    // Set before any of the three ways on, so that a service found while the sheet is up does not
    // open another.
    exchange()->m_serviceChosen = true;
    if (exchange()->m_services.size() == 1) {
        pickWiFiService(0);
        return;
    }
    // With "Anna" and "Ben" found and "Ben" remembered, index 1 is picked and no sheet appears. If
    // the remembered name is not among those found, the user is asked.
    const QString remembered = HXUserDefaults::standardUserDefaults().stringForKey(DefaultiPhoneNameKey);
    if (!remembered.isEmpty()) {
        const int index = exchange()->m_services.indexOf(remembered);
        if (index >= 0) {
            pickWiFiService(index);
            return;
        }
    }
    beginServiceChoice();
}

void EditorWindowController::beginServiceChoice()
{
    auto *sheet = HXSheetController::controller<PortNumberSheetController>();
    sheet->beginPortNumberSheetForWindow(m_mainWindow, exchange()->m_services, this,
        [this](HXSheetController *ended, int code, const QVariant &) { didFindServiceDidEnd(ended, code); });
}

// The removed service may be the one being resolved. Clearing its name makes
// netServiceDidResolveAddress discard an answer that still arrives for it.
void EditorWindowController::netServiceBrowserDidRemoveService(const QString &service, bool)
{
    exchange()->m_services.removeOne(service);
    if (service == exchange()->m_serviceBeingResolved) {
        if (exchange()->m_browser)
            exchange()->m_browser->stopResolving();
        exchange()->m_serviceBeingResolved.clear();
    }
}

void EditorWindowController::didFindServiceDidEnd(HXSheetController *sheet, int returnCode)
{
    const int index = static_cast<PortNumberSheetController *>(sheet)->theServiceIndex();
    // The list may have changed (or been dropped by the time-out) while the sheet was up.
    if (returnCode != 1 || index < 0 || index >= exchange()->m_services.size() || !exchange()->m_browser)
        return;
    // The name is stored rather than the index, since the order in which services are found can
    // differ from one browse to the next.
    HXUserDefaults::standardUserDefaults().setObject(exchange()->m_services.at(index), DefaultiPhoneNameKey);
    pickWiFiService(index);
}

void EditorWindowController::pickWiFiService(int index)
{
    if (!exchange()->m_browser || index < 0 || index >= exchange()->m_services.size())
        return;
    // The name is noted before resolving starts, because answers are accepted only for the service
    // noted here.
    exchange()->m_serviceBeingResolved = exchange()->m_services.at(index);
    exchange()->m_browser->resolve(exchange()->m_serviceBeingResolved, WiFiResolveTimeoutMs);
}

void EditorWindowController::netServiceDidResolveAddress(
    const QString &service, const QStringList &addresses, quint16 port)
{
    // An answer for a service that was removed, given up or replaced in the meantime is dropped
    // here.
    if (service != exchange()->m_serviceBeingResolved)
        return;
    QString address;
    for (const QString &candidate : addresses)
        if (isIPv4Address(candidate)) {
            address = candidate;
            break;
        }
    if (address.isEmpty())
        return;
    if (exchange()->m_browser)
        exchange()->m_browser->stopResolving();
    exchange()->m_serviceBeingResolved.clear();
    if (port != WiFiExchange::PhonePort) {
        // Not the phone's server: it is dropped, so the sheet cannot offer it again and again.
        exchange()->m_services.removeOne(service);
        // With other services left the user chooses again. With none left nothing is started; the
        // path is still empty, so the time-out ends the exchange.
        if (!exchange()->m_services.isEmpty())
            beginServiceChoice();
        return;
    }
    // From here on the path is filled, which checkForWiFiNetworkSuccess takes as proof that the
    // phone was found. A transfer that lasts longer than the browse time-out is therefore not cut
    // off by it.
    exchange()->m_iPhonePath = QStringLiteral("http://%1:%2/").arg(address).arg(port);
    if (exchange()->m_WiFiOperation == 1) {
        performGet();
    } else if (exchange()->m_WiFiOperation == 2) {
        // The panel is started here for a direct upload. After a merge it is already up from the
        // download, so performPost itself only moves it on.
        startIndeterminateProgressPanel(text("Uploading..."));
        performPost();
    }
}

// Runs once when the browse time is over. It can rely on the path because startWiFiMerge and
// createWiFiSyncFile2 clear it before each browse, so an address from an earlier exchange cannot
// hide a failure.
void EditorWindowController::checkForWiFiNetworkSuccess()
{
    if (!exchange()->m_iPhonePath.isEmpty())
        return;
    shutDownNetServices();
    HXAlert::beginSheet(m_mainWindow, HXAlert::Warning, text("Timed Out Connecting to Server"),
        text("Perhaps the Quarl Mobil WiFi Server is not active.\nOr, the WiFi network may not be operational."),
        text("OK"), QString(), QString(), {}, this);
    finishSync();
}

// Ends the search but leaves the phone's address and the operation alone: performPost calls this
// first and still needs the address afterwards. It may be called when nothing is running.
void EditorWindowController::shutDownNetServices()
{
    cancelOnlineDiskConnection();
    if (exchange()->m_wiFiTimer)
        exchange()->m_wiFiTimer->stop();
    if (exchange()->m_browser) {
        exchange()->m_browser->stopResolving();
        exchange()->m_browser->stopBrowsing();
        // This can run inside one of the browser's own signals, by way of
        // netServiceDidResolveAddress and performPost, so the browser must not be deleted on the
        // spot. Disconnecting keeps it from reporting to this window until it is gone, and the
        // null pointer stops further use at once.
        exchange()->m_browser->disconnect(this);
        exchange()->m_browser->deleteLater();
        exchange()->m_browser = nullptr;
    }
    exchange()->m_serviceBeingResolved.clear();
    exchange()->m_services.clear();
}

QUrl EditorWindowController::wifiDocumentURL() const
{
    const QString path = iPhonePath();
    if (path.isEmpty())
        return QUrl();
    // The colon and slash are left unencoded, or the scheme, port and path could no longer be told
    // apart.
    return QUrl::fromEncoded(QUrl::toPercentEncoding(path, ":/"));
}

void EditorWindowController::wiFiAlert(const QString &message, const QString &information)
{
    HXAlert::beginSheet(m_mainWindow, HXAlert::Warning, message, information, text("OK"), QString(), QString(), {},
        this);
}

// Asks the phone for its copy of this datafile. The method returns once the request is sent; the
// exchange continues in the reply handler, where each outcome takes down the progress panel,
// starts a new browse or goes on to the merge.
void EditorWindowController::performGet()
{
    if (exchange()->m_iPhonePath.isEmpty()) {
        wiFiAlert(text("No Quarl Mobile Server Detected"), text("Make sure the WiFi Server page is open in Quarl Mobile."));
        finishSync();
        return;
    }
    startIndeterminateProgressPanel(text("Downloading..."));
    // The client is made once per window and used again by performPost. The time-out is set before
    // each request so that a change through setWiFiTimeouts takes effect.
    if (!exchange()->m_http)
        exchange()->m_http = new SyncHttpClient(this);
    exchange()->m_http->setTimeoutMs(wiFiRequestTimeoutMs);
    const QUrl base = wifiDocumentURL();
    exchange()->m_http->get(base.host(), quint16(base.port(WiFiExchange::PhonePort)),
        WiFiExchange::fetchPath(syncDisplayName()), [this](const SyncHttpClient::Reply &reply) {
            QString why;
            switch (WiFiExchange::classifyGetReply(reply, &why)) {
            case WiFiExchange::GetOutcome::NoCopy:
                endIndeterminateProgressPanel();
                // The phone has no copy of this name, so the exchange turns from a merge into an
                // upload. The search starts afresh and a service may be picked again; the active
                // flag stays set throughout, so the writer is not released in between.
                exchange()->m_serviceChosen = false;
                shutDownNetServices();
                createWiFiSyncFile();
                break;
            case WiFiExchange::GetOutcome::Datafile:
                saveGottenFile(reply.body);
                break;
            case WiFiExchange::GetOutcome::Failed:
                endIndeterminateProgressPanel();
                shutDownNetServices();
                wiFiAlert(text("Download Failed"), why);
                finishSync();
                break;
            }
        });
}

void EditorWindowController::saveGottenFile(const QByteArray &data)
{
    const QString folder = DatafileDocument::datafilesFolderPath();
    // The random name keeps a download from overwriting a datafile in the same folder. All three
    // parts are filled in by one arg call, so a "%2" within the folder's name is not mistaken for
    // a placeholder.
    exchange()->m_fullDatafileName = QStringLiteral("%1/%2%3").arg(
        folder, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), QStringLiteral(".qmx"));
    // QSaveFile writes to a temporary file and puts it under its final name only in commit, so a
    // download that breaks off while being written leaves no half copy there.
    QSaveFile file(exchange()->m_fullDatafileName);
    // The order matters: the folder must exist before the file is opened, and a short write skips
    // the commit. The first step that fails stops the rest.
    const bool saved = QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) && file.write(data) == data.size()
        && file.commit();
    if (!saved) {
        const QString reason = file.errorString();
        updateMinorStatus(QStringLiteral("Download failed"));
        endIndeterminateProgressPanel();
        shutDownNetServices();
        // The copy is not merged, so nothing changed; the user still has to learn the exchange stopped.
        wiFiAlert(text("Download Failed"),
            QStringLiteral("Description = %1\n\nReason = %2\n\nCode = %3")
                .arg(text("The phone's copy could not be saved."), reason)
                .arg(-3000));
        finishSync();
        return;
    }
    updateMinorStatus(QStringLiteral("Download successful"));
    syncDatafileOnWiFi();
}

// Sends the datafile as it stands on disk, not as it is in memory, so the callers have to save
// first. It ends both exchanges over Wi-Fi: the one that merged and the one that creates a new
// copy.
void EditorWindowController::performPost()
{
    shutDownNetServices();
    if (exchange()->m_iPhonePath.isEmpty()) {
        endIndeterminateProgressPanel();
        wiFiAlert(text("No Quarl Mobile Server Detected"), text("Make sure the WiFi Server page is open in Quarl Mobile."));
        finishSync();
        return;
    }
    QFile file(document() ? document()->fileName() : QString());
    QByteArray contents;
    bool read = file.open(QIODevice::ReadOnly);
    if (read) {
        // readAll cannot report a failure through its result, since an empty or shortened array
        // looks like valid contents. The file's error state decides instead.
        contents = file.readAll();
        read = file.error() == QFileDevice::NoError;
    }
    QString refusal;
    // An empty body stands for "do not send", whether the file could not be read or postBody
    // refused it. `read` then tells which of the two reasons is shown.
    const QByteArray body = read ? WiFiExchange::postBody(syncDisplayName(), contents, &refusal) : QByteArray();
    if (body.isEmpty()) {
        // Nothing is sent: the phone keeps its copy and the datafile stays paired.
        endIndeterminateProgressPanel();
        updateMinorStatus(QStringLiteral("POST failed"));
        wiFiAlert(text("Connection Failed"), read ? refusal : file.errorString());
        finishSync();
        return;
    }
    incrementProgressPanel(text("Uploading..."));
    if (!exchange()->m_http)
        exchange()->m_http = new SyncHttpClient(this);
    exchange()->m_http->setTimeoutMs(wiFiRequestTimeoutMs);
    const QUrl base = wifiDocumentURL();
    exchange()->m_http->post(base.host(), quint16(base.port(WiFiExchange::PhonePort)), "/",
        WiFiExchange::postContentType(), body, [this](const SyncHttpClient::Reply &reply) {
            endIndeterminateProgressPanel();
            if (WiFiExchange::postSucceeded(reply)) {
                updateMinorStatus(QStringLiteral("POST succeeded"));
                // Only now does the phone have the merged records, so the mark stored by
                // performMerge is no longer needed. Removing it earlier would lose track of the
                // merge if the upload broke off.
                clearUnconfirmedExchange();
                finishSync();
                return;
            }
            SyncHttpClient::Reply described = reply;
            // A complete reply that is not a success means that the phone was reached and answered
            // with an error, so the HTTP status is shown. For an incomplete reply the client's own
            // description of the failure stays.
            if (reply.complete) {
                described.errorDescription = text("The phone refused the datafile.");
                described.errorReason = QStringLiteral("HTTP %1").arg(reply.status);
                described.errorCode = SyncHttpClient::ErrorBadServerResponse;
            }
            const QString information = QStringLiteral("Description = %1\n\nReason = %2")
                                            .arg(described.errorDescription, described.errorReason);
            updateMinorStatus(QStringLiteral("POST failed"));
            wiFiAlert(text("Connection Failed"), QStringLiteral("%1\n\nCode = %2").arg(information).arg(described.errorCode));
            if (auto *datafile = datafileDocument())
                datafile->saveDocument();
            // Unlike the refusal before sending, a failed upload unpairs the datafile, as if the
            // removal had been confirmed. The save comes first, so the file on disk still has the
            // ID until the datafile is saved again.
            removeSyncIDDidEnd(1);
            finishSync();
        });
}
