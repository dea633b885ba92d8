// The exchange with the phone through the online disk: the account, the download of the sync file,
// the merge's upload, and pairing by uploading the datafile as a new sync file. Member functions of the
// editor window controller; the state they work on is the window's DatafileExchange.

#include "DatafileExchange.h"
#include "MobileMeInfoSheetController.h"
#include "OnlineDisk.h"
#include "SecretStore.h"
#include "UnconfirmedExchange.h"

#include "controllers/HXAlert.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "platform/HXUserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QPointer>
#include <QSaveFile>
#include <QUuid>

namespace {

// Looks `english` up in the "Localizable" context; where no translation is loaded, Qt hands the
// English text back.
QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}

// Reads the kept account into the exchange, then runs `then`. A password still kept in the clear
// (from an older version) counts when the secret store holds none, moves into the store when keeping
// is allowed, and leaves the defaults for good.
void takeKeptAccount(EditorWindowController *controller, QString *userName, QString *password, QString *host,
    std::function<void()> then)
{
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    *userName = defaults.stringForKey(OnlineDisk::UserNameKey);
    *host = defaults.stringForKey(OnlineDisk::HostKey);
    const bool keep = defaults.boolForKey(OnlineDisk::SavePasswordKey);
    const QString clear = defaults.stringForKey(OnlineDisk::PasswordKey);
    if (!clear.isEmpty())
        defaults.setString(QString(), OnlineDisk::PasswordKey);
    *password = clear;
    // With no leave to keep a password, or without both parts of the store's key, the store is not
    // asked and `then` runs before this function returns. Otherwise `then` runs from the store's
    // answer, so callers put everything that follows into it.
    if (!keep || userName->isEmpty() || host->isEmpty()) {
        then();
        return;
    }
    const QString key = OnlineDisk::secretKey(*host, *userName);
    // `password` is written from the callback, so what it points to must outlive the read; the
    // callers pass fields of the window's exchange, which is a child of `controller`. A non-empty
    // stored secret wins over the clear one. Any status other than Ok or NotFound leaves the clear
    // password in use for this exchange and writes nothing to the store.
    SecretStore::shared().read(key, controller, [password, clear, key, then](SecretStore::Status status, const QString &secret) {
        if (status == SecretStore::Status::Ok && !secret.isEmpty())
            *password = secret;
        else if (!clear.isEmpty() && status == SecretStore::Status::NotFound)
            SecretStore::shared().write(key, clear, nullptr, [](SecretStore::Status) { });
        then();
    });
}

// A connection whose callbacks come to `controller`'s delegate methods.
OnlineDiskConnection *connectTo(EditorWindowController *controller, const QUrl &url)
{
    // The constructor fills this list; what it finds is shown as status text and does not stop the
    // connection from being returned.
    QStringList problems;
    auto *connection = new OnlineDiskConnection(url, &problems, controller);
    for (const QString &problem : std::as_const(problems))
        EditorWindowController::updateMinorStatus(problem);
    // `controller` is the context object of these connections, which is what lets
    // `cancelOnlineDiskConnection` cut them all with one `disconnect(this)`.
    QObject::connect(connection, &OnlineDiskConnection::challenge, controller, [controller](QAuthenticator *challenge, int failures) {
        controller->connectionDidReceiveAuthenticationChallenge(challenge, failures);
    });
    QObject::connect(connection, &OnlineDiskConnection::response, controller,
        [controller](int status, qint64 length) { controller->connectionDidReceiveResponse(status, length); });
    QObject::connect(connection, &OnlineDiskConnection::data, controller,
        [controller](const QByteArray &data) { controller->connectionDidReceiveData(data); });
    QObject::connect(connection, &OnlineDiskConnection::failed, controller,
        [controller](const QString &description, bool refused) { controller->connectionDidFailWithError(description, refused); });
    QObject::connect(connection, &OnlineDiskConnection::finished, controller, [controller] { controller->connectionDidFinishLoading(); });
    return connection;
}

} // namespace

// Fills the hooks through which the rest of the synchronisation reaches the online disk. A hook is
// set only while empty, so a second call changes nothing and a handler put in earlier stays. The
// functions capture nothing and get their window as an argument.
void EditorWindowController::installOnlineDiskExchange()
{
    auto &exchange = syncExchange();
    if (!exchange.syncOnMobileMe)
        exchange.syncOnMobileMe = [](EditorWindowController *c) { c->syncDatafileOnMobileMeAccount(); };
    if (!exchange.createMobileMeSyncFile)
        exchange.createMobileMeSyncFile = [](EditorWindowController *c) { c->createMobileMeSyncFileWithAccount(); };
    if (!exchange.readyForUpload)
        exchange.readyForUpload = [](EditorWindowController *c, bool saved) { c->readyForUpload(saved); };
}

// The account.

void EditorWindowController::syncDatafileOnMobileMeAccount()
{
    // The download starts at once only when name, password and host are all known. A kept name and
    // host without a password, for example, still opens the account sheet.
    takeKeptAccount(this, &exchange()->m_MMuserName, &exchange()->m_MMpassword, &exchange()->m_MMhost, [this] {
        if (!exchange()->m_MMuserName.isEmpty() && !exchange()->m_MMpassword.isEmpty()
            && !exchange()->m_MMhost.isEmpty()) {
            startDownload();
            return;
        }
        auto *sheet = HXSheetController::controller<MobileMeInfoSheetController>();
        sheet->beginMobileMeInfoForWindow(m_mainWindow, exchange()->m_MMpassword, this,
            [this](HXSheetController *ended, int code, const QVariant &) { getMobileMeSyncInfoDidEnd(ended, code); });
    });
}

// Goes on with `then` once the user has read that the password could not be kept (it is used this once).
static void afterKeepingReport(EditorWindowController *controller, QWidget *window, MobileMeInfoSheetController *sheet,
    std::function<void()> then)
{
    // A kept password lets `then` run at once. Otherwise it runs from the alert's end handler,
    // whatever the answer, so the transfer does not start behind the alert.
    if (!sheet->passwordNotKept()) {
        then();
        return;
    }
    HXAlert::beginSheet(window, HXAlert::Warning,
        text("The password could not be kept: no secure store is available. It will be asked for next time."), QString(),
        text("OK"), QString(), QString(), [then](int) { then(); }, controller);
}

void EditorWindowController::getMobileMeSyncInfoDidEnd(HXSheetController *sheet, int returnCode)
{
    // The cast is unchecked: this handler fits only the account sheet opened by
    // `syncDatafileOnMobileMeAccount`.
    auto *account = static_cast<MobileMeInfoSheetController *>(sheet);
    // Any code but 1 counts as cancelled. Name and password are forgotten, the host is left, and
    // the exchange ends here since no connection has been made yet.
    if (returnCode != 1) {
        exchange()->m_MMuserName.clear();
        exchange()->m_MMpassword.clear();
        finishSync();
        return;
    }
    exchange()->m_MMuserName = account->userName();
    exchange()->m_MMpassword = account->password();
    exchange()->m_MMhost = account->serverName();
    afterKeepingReport(this, m_mainWindow, account, [this] { startDownload(); });
}

void EditorWindowController::createMobileMeSyncFileWithAccount()
{
    // Marks the coming upload as a pairing, not the return of a merged file; `stopConnection`
    // reads the flag when it decides whether to delete a downloaded copy.
    exchange()->m_creatingSyncFile = true;
    takeKeptAccount(this, &exchange()->m_MMuserName, &exchange()->m_MMpassword, &exchange()->m_MMhost, [this] {
        if (!exchange()->m_MMuserName.isEmpty() && !exchange()->m_MMpassword.isEmpty()
            && !exchange()->m_MMhost.isEmpty()) {
            createMobileMeSyncFile2();
            return;
        }
        getMobileMeInfoFor(exchange()->m_MMuserName, exchange()->m_MMpassword, false);
    });
}

void EditorWindowController::getMobileMeInfoFor(const QString &, const QString &, bool)
{
    // The same sheet as for a download, but its end goes to `getMobileMeCreateInfoDidEnd`, which
    // continues with pairing.
    auto *sheet = HXSheetController::controller<MobileMeInfoSheetController>();
    sheet->beginMobileMeInfoForWindow(m_mainWindow, exchange()->m_MMpassword, this,
        [this](HXSheetController *ended, int code, const QVariant &) { getMobileMeCreateInfoDidEnd(ended, code); });
}

void EditorWindowController::getMobileMeCreateInfoDidEnd(HXSheetController *sheet, int returnCode)
{
    auto *account = static_cast<MobileMeInfoSheetController *>(sheet);
    // Cancelling must also take back the pairing flag, which was set before the sheet opened.
    if (returnCode != 1) {
        exchange()->m_MMuserName.clear();
        exchange()->m_MMpassword.clear();
        exchange()->m_creatingSyncFile = false;
        finishSync();
        return;
    }
    exchange()->m_MMuserName = account->userName();
    exchange()->m_MMpassword = account->password();
    exchange()->m_MMhost = account->serverName();
    afterKeepingReport(this, m_mainWindow, account, [this] { createMobileMeSyncFile2(); });
}

void EditorWindowController::createMobileMeSyncFile2()
{
    if (exchange()->m_MMuserName.isEmpty() || exchange()->m_MMpassword.isEmpty()) {
        finishSync();
        return;
    }
    startIndeterminateProgressPanel(text("Synchronizing..."));
    // `startUpload` reads the file from disk, so a new identity has to be made, marked as a change
    // and saved before it, or the uploaded copy would lack the identity. A datafile that already
    // has one goes straight to the upload.
    if (!hasSyncID()) {
        createSyncIdentity(false);
        setDatafileChanged();
        // The disk must never get a file whose pairing is not saved here.
        if (!datafileDocument()->saveDocument()) {
            // Undoes the steps above in turn: the panel closes before the alert opens, and the
            // identity just made is removed, so a datafile that was never sent does not stay
            // paired.
            endIndeterminateProgressPanel();
            removeSyncIDDidEnd(1);
            exchange()->m_creatingSyncFile = false;
            HXAlert::beginSheet(m_mainWindow, HXAlert::Warning, text("The datafile could not be saved; nothing was sent."),
                QString(), text("OK"), QString(), QString(), {}, this);
            finishSync();
            return;
        }
    }
    // Drops the phone's address from a Wi-Fi exchange, as this one goes through the disk.
    exchange()->m_iPhonePath.clear();
    exchange()->m_creatingSyncFile = true;
    startUpload();
}

// The transfers.

QUrl EditorWindowController::documentURL() const
{
    // Reads the member directly, because `exchange()` would make the state on first use and this
    // method is const. Without an exchange the host and user name are passed as empty.
    if (!m_exchange)
        return OnlineDisk::documentURL(QString(), QString(), syncDisplayName());
    return OnlineDisk::documentURL(m_exchange->m_MMhost, m_exchange->m_MMuserName, syncDisplayName());
}

void EditorWindowController::startDownload()
{
    startIndeterminateProgressPanel(text("Downloading..."));
    // The connection's callbacks serve both directions and tell them apart by `m_uploading` alone,
    // so the flags must be right before a connection exists.
    exchange()->m_uploading = false;
    exchange()->m_creatingSyncFile = false;
    const QUrl url = documentURL();
    if (!url.isValid()) {
        updateMinorStatus(QStringLiteral("Bad File Name"));
        endIndeterminateProgressPanel();
        HXAlert::beginSheet(m_mainWindow, HXAlert::Warning, text("Bad File Name"),
            text("The online disk's address cannot be formed from the server, the user name and the datafile's name."),
            text("OK"), QString(), QString(), {}, this);
        finishSync();
        return;
    }
    updateMinorStatus(QStringLiteral("Starting Download"));
    // An earlier connection is cut off before its pointer is overwritten; otherwise its late
    // signals would be taken for the new transfer's.
    cancelOnlineDiskConnection();
    exchange()->m_connection = connectTo(this, url);
    // Started only after `connectTo` has wired the signals and the pointer is stored, since
    // answering a challenge needs `m_connection`.
    exchange()->m_connection->get();
    updateMinorStatus(QStringLiteral("Connecting"));
}

void EditorWindowController::startUpload()
{
    incrementProgressPanel(text("Uploading..."));
    exchange()->m_uploading = true;
    // What is sent is the file as last saved, not the window's state in memory. Without a document
    // the name is empty, opening fails and the upload ends as a read error.
    QFile file(document() ? document()->fileName() : QString());
    QByteArray contents;
    bool read = file.open(QIODevice::ReadOnly);
    if (read) {
        contents = file.readAll();
        // `readAll` returns what it got even when reading breaks off, so the error state is
        // checked too; a cut-off file must not replace the disk's copy.
        read = file.error() == QFileDevice::NoError;
    }
    const QUrl url = documentURL();
    if (!read || !url.isValid()) {
        const QString reason = read ? text("The online disk's address cannot be formed from the server, the user name "
                                           "and the datafile's name.")
                                    : file.errorString();
        // A local failure takes the same way out as a network one: `m_uploading` is already set,
        // so the alert says "Upload Failed" and the pairing is removed. Passing false keeps the
        // password, which was not at fault.
        connectionDidFailWithError(reason, false);
        return;
    }
    cancelOnlineDiskConnection();
    exchange()->m_connection = connectTo(this, url);
    exchange()->m_connection->put(contents);
    updateMinorStatus(QStringLiteral("Starting Upload"));
    updateMinorStatus(QStringLiteral("Connecting"));
}

void EditorWindowController::connectionDidReceiveAuthenticationChallenge(QAuthenticator *challenge, int previousFailureCount)
{
    updateMinorStatus(QStringLiteral("Authenticating"));
    // Held only for the length of this call, for `authenticateConnection` to read. With a failure
    // count of 0 the account is sent; from 1 on the challenge goes back unanswered.
    exchange()->m_pendingChallenge = challenge;
    // A repeated challenge means the account was turned down: it is not answered again.
    if (previousFailureCount == 0)
        authenticateConnection();
    exchange()->m_pendingChallenge = nullptr;
}

void EditorWindowController::authenticateConnection()
{
    // Only this exchange's own access manager sees the credential; it goes with the connection.
    if (exchange()->m_pendingChallenge && exchange()->m_connection && !exchange()->m_MMpassword.isEmpty())
        exchange()->m_connection->answerChallenge(
            exchange()->m_pendingChallenge, exchange()->m_MMuserName, exchange()->m_MMpassword);
}

void EditorWindowController::connectionDidReceiveResponse(int status, qint64 expectedLength)
{
    // Tested before the general 2xx range so that it shows its own text and prepares no buffer.
    if (status == 201) {
        updateMinorStatus(OnlineDisk::statusText(201));
        return;
    }
    if (status >= 200 && status <= 299) {
        updateMinorStatus(QStringLiteral("Got response"));
        // A length of zero or less says nothing useful about the body; the buffer is then begun by
        // the first chunk in `connectionDidReceiveData`.
        if (expectedLength > 0) {
            updateMinorStatus(QString::asprintf("Expected content size %lld", static_cast<long long>(expectedLength)));
            // The whole body at once, within reason: the length is the server's word.
            exchange()->m_incomingData = QByteArray();
            // The cap is 64 << 20, or 67,108,864 bytes. A server that claims 1 GB gets just that
            // much reserved, while a body that really is larger still fits, because appending
            // grows the array.
            exchange()->m_incomingData.reserve(qsizetype(std::min<qint64>(expectedLength, qint64(64) << 20)));
            exchange()->m_hasIncomingData = true;
        }
        return;
    }
    // Everything outside 200 to 299 ends the exchange here, a 304 as much as a 404.
    const QString statusLine = OnlineDisk::statusText(status);
    updateMinorStatus(statusLine);
    const QString failure = QStringLiteral("Failure response %1 - %2").arg(status).arg(statusLine);
    updateMinorStatus(failure);
    const bool wasUploading = exchange()->m_uploading;
    // Cutting the connection now keeps later signals of the same reply from ending the exchange a
    // second time. `m_uploading` must still be set at this point, as `stopConnection` reads it.
    stopConnection(QStringLiteral("Connection Failed"));
    endIndeterminateProgressPanel();
    HXAlert::beginSheet(m_mainWindow, HXAlert::Warning, text("Connection Failed"), failure, text("OK"), QString(),
        QString(), {}, this);
    // The merge is saved with its flags cleared, but the disk still has the old copy: unpaired, the
    // datafile is sent whole next time instead of being merged against a copy that lacks its changes.
    if (wasUploading)
        removeSyncIDDidEnd(1);
    exchange()->m_uploading = false;
    exchange()->m_creatingSyncFile = false;
    finishSync();
}

void EditorWindowController::connectionDidReceiveData(const QByteArray &data)
{
    // Reached with the flag unset when the response gave no usable length.
    if (!exchange()->m_hasIncomingData) {
        exchange()->m_incomingData = QByteArray();
        exchange()->m_hasIncomingData = true;
    }
    exchange()->m_incomingData.append(data);
    updateMinorStatus(QString::asprintf("%zu bytes downloaded", size_t(exchange()->m_incomingData.size())));
}

void EditorWindowController::connectionDidFailWithError(const QString &description, bool refused)
{
    updateMinorStatus(description);
    const bool wasUploading = exchange()->m_uploading;
    stopConnection(QStringLiteral("Upload Failed"));
    endIndeterminateProgressPanel();
    if (refused) {
        // The kept password is wrong: the next exchange asks again, with the name filled in.
        HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
        defaults.setString(QString(), OnlineDisk::PasswordKey);
        // The store's key is built from host and user name, so those two stay in the exchange and
        // only the password is cleared.
        SecretStore::shared().remove(
            OnlineDisk::secretKey(exchange()->m_MMhost, exchange()->m_MMuserName), nullptr, [](SecretStore::Status) {});
        exchange()->m_MMpassword.clear();
        HXAlert::beginSheet(m_mainWindow, HXAlert::Warning, text("The online disk refused the user name or password."),
            QString(), text("OK"), QString(), QString(), {}, this);
    } else {
        HXAlert::beginSheet(m_mainWindow, HXAlert::Warning, wasUploading ? text("Upload Failed") : text("Download Failed"),
            description, text("OK"), QString(), QString(), {}, this);
    }
    // Only a failed upload unpairs the datafile; after a failed download the pairing stays as it
    // was.
    if (wasUploading)
        removeSyncIDDidEnd(1);
    exchange()->m_uploading = false;
    exchange()->m_creatingSyncFile = false;
    finishSync();
}

void EditorWindowController::connectionDidFinishLoading()
{
    // Taken before `stopConnection`, which empties the buffer.
    const QByteArray data = exchange()->m_incomingData;
    const bool uploaded = exchange()->m_uploading;
    stopConnection(QStringLiteral("Loading completed"));
    // A download without a body is no datafile: the copy's check refuses it with an alert, as any
    // other reply that is not one.
    saveDownloadedFile(data);
    // `m_uploading` is cleared only now because `saveDownloadedFile` branches on it. After a
    // download the exchange is not finished here: it goes on in `performMMsync`, or was already
    // ended if the copy could not be saved.
    if (uploaded) {
        exchange()->m_uploading = false;
        exchange()->m_creatingSyncFile = false;
        finishSync();
    }
}

void EditorWindowController::stopConnection(const QString &status)
{
    if (exchange()->m_uploading)
        endIndeterminateProgressPanel();
    if (!status.isEmpty())
        updateMinorStatus(status);
    exchange()->m_pendingChallenge = nullptr;
    exchange()->m_incomingData = QByteArray();
    exchange()->m_hasIncomingData = false;
    cancelOnlineDiskConnection();
    // The downloaded copy is deleted once the merge's upload is over, whether it worked or not.
    // During a download `m_uploading` is false, and while pairing `m_creatingSyncFile` is true, so
    // in both cases the file named here is left alone.
    if (exchange()->m_uploading && !exchange()->m_creatingSyncFile && !exchange()->m_fullDatafileName.isEmpty())
        QFile::remove(exchange()->m_fullDatafileName);
}

void EditorWindowController::cancelOnlineDiskConnection()
{
    if (!exchange()->m_connection)
        return;
    // The order matters. The field is cleared and the signals are cut before `cancel()`, so
    // nothing it emits can come back into this controller. Deletion is deferred because this often
    // runs inside one of the connection's own signals, whose sender must live until the handler
    // returns.
    OnlineDiskConnection *connection = exchange()->m_connection;
    exchange()->m_connection = nullptr;
    connection->disconnect(this);
    connection->cancel();
    connection->deleteLater();
}

void EditorWindowController::saveDownloadedFile(const QByteArray &data)
{
    // After an upload the reply's body is ignored. A failure status has already cut the
    // connection, so arriving here means that the disk took the file.
    if (exchange()->m_uploading) {
        updateMinorStatus(QStringLiteral("Upload successful"));
        clearUnconfirmedExchange();
        return;
    }
    const QString folder = DatafileDocument::datafilesFolderPath();
    // A fresh UUID names the copy, so it does not overwrite another datafile in the folder. All
    // three parts go into one `arg` call, which keeps a "%1" in the folder's path from being
    // replaced.
    exchange()->m_fullDatafileName = QStringLiteral("%1/%2%3").arg(
        folder, QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), QStringLiteral(".qmx"));
    QSaveFile file(exchange()->m_fullDatafileName);
    // The folder must exist first, as QSaveFile writes a temporary file beside the target. The
    // target appears only on `commit()`, so a short write leaves no partial datafile. Empty data
    // passes this test, since 0 bytes written equals its size.
    const bool saved = QDir().mkpath(folder) && file.open(QIODevice::WriteOnly) && file.write(data) == data.size()
        && file.commit();
    if (!saved) {
        updateMinorStatus(QStringLiteral("Download failed"));
        endIndeterminateProgressPanel();
        HXAlert::beginSheet(m_mainWindow, HXAlert::Warning, text("Download Failed"),
            text("The copy from the online disk could not be saved in the datafiles folder: ") + file.errorString(),
            text("OK"), QString(), QString(), {}, this);
        finishSync();
        return;
    }
    updateMinorStatus(QStringLiteral("Download successful"));
    performMMsync();
}

void EditorWindowController::readyForUpload(bool didSave)
{
    // An unsaved merge is not sent: `startUpload` would read the file's previous contents from
    // disk.
    if (!didSave) {
        endIndeterminateProgressPanel();
        finishSync();
        return;
    }
    startUpload();
}
