// The exchange through the online disk against a real WebDAV server (lighttpd with its WebDAV,
// authentication and TLS modules, unpacked from the Debian packages by fetch-lighttpd.sh) and the
// password in a real secret service (gnome-keyring-daemon on a private session bus).
#include "controllers/HXDocumentController.h"
#include "datafile/RecordData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"
#include "sync/MobileMeInfoSheetController.h"
#include "sync/OnlineDisk.h"
#include "sync/SecretStore.h"

#include "PrivateSessionBus.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include "onlinedisk_helpers.h"

#include <unistd.h>

using namespace OnlineDiskTest;

// The two test slots share one server and one temporary directory, and Qt Test runs them in the
// order declared here. withoutSecretService overwrites the bus address of the process, so
// withKeyring must put it back before it can reach a keyring. Both go through the same steps: open
// a datafile, start an exchange, answer the sheet, wait until the window is idle, then compare the
// files on both sides.
class TestOnlineDiskServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void withoutSecretService();
    void withKeyring();

private:
    // Gives null when the file cannot be written or opened, or when its first window is not an
    // editor window, so callers check the result before using it.
    EditorWindowController *open(const QVariantMap &root);
    /// Answers the account sheet when it shows, and any "could not be kept" notice after it.
    void answerSheet(const QString &password, bool keep);
    bool waitUntilIdle(EditorWindowController *window);
    // The disk's copy as a plain file under the server's document root. Tests plant or read it
    // here without going through HTTP.
    QString served() const { return m_dir.filePath(QStringLiteral("www/jo/Documents/My Data")); }
    QStringList secretItems() const;

    // Holds the server's files as well as the datafiles. It is declared before m_server and so
    // destroyed after it: the directory is still there when the process object goes.
    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_host;
    // The bus address found at the start, kept because withoutSecretService replaces the
    // environment variable. It is empty when the test has no session bus.
    QByteArray m_bus;
};

void TestOnlineDiskServer::initTestCase()
{
    const QString unpacked = QCoreApplication::applicationDirPath() + QStringLiteral("/lighttpd");
    // The script unpacks the server beside the test binary. If that fails, skipping here in
    // initTestCase skips both tests rather than failing them.
    if (!run(QStringLiteral("bash"), { QStringLiteral(QUARL_SOURCE_DIR "/tests/sync/fetch-lighttpd.sh"), unpacked },
            QDir::tempPath()))
        QSKIP("lighttpd could not be fetched (apt-get download lighttpd lighttpd-mod-webdav lighttpd-mod-openssl)");
    const QString dir = m_dir.path();
    QVERIFY(makeCertificates(dir, true));
    // The user's folder has to exist beforehand: a WebDAV PUT does not create missing parent
    // collections. "uploads" is named in the server's configuration and "folder" becomes the
    // datafiles folder further down.
    QDir(dir).mkpath(QStringLiteral("www/jo/Documents"));
    QDir(dir).mkpath(QStringLiteral("uploads"));
    QDir(dir).mkpath(QStringLiteral("folder"));
    QFile users(dir + QStringLiteral("/users"));
    QVERIFY(users.open(QIODevice::WriteOnly));
    // The plain authentication backend reads one "name:password" pair per line.
    users.write((User + QLatin1Char(':') + Password + QLatin1Char('\n')).toUtf8());
    users.close();
    // A free port of the loopback address for the server.
    QTcpServer probe;
    // Listening without a port number lets the system pick a free one. The probe must be closed
    // before lighttpd starts, or the server could not bind the same port.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    QFile config(dir + QStringLiteral("/lighttpd.conf"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // The first arg() fills each %1 with the directory and the second fills %2 with the port. The
    // rule for "/" covers every path, so no request gets through without a valid login.
    config.write(QStringLiteral(R"(server.modules = ("mod_auth", "mod_authn_file", "mod_webdav", "mod_openssl")
server.document-root = "%1/www"
server.bind = "127.0.0.1"
server.port = %2
server.errorlog = "%1/error.log"
server.upload-dirs = ("%1/uploads")
ssl.engine = "enable"
ssl.pemfile = "%1/server.pem"
ssl.privkey = "%1/server.key"
webdav.activate = "enable"
webdav.is-readonly = "disable"
auth.backend = "plain"
auth.backend.plain.userfile = "%1/users"
auth.require = ("/" => ("method" => "basic", "realm" => "online disk", "require" => "valid-user"))
)")
                     .arg(dir)
                     .arg(port)
                     .toUtf8());
    // Closing writes the buffered text out; the server reads this file as soon as it starts.
    config.close();
    m_server.setProcessChannelMode(QProcess::ForwardedChannels);
    // -D keeps lighttpd in the foreground, so m_server is the server itself and terminate()
    // reaches it. -m points to the unpacked modules, which are not in the system's module
    // directory.
    m_server.start(unpacked + QStringLiteral("/root/usr/sbin/lighttpd"),
        { QStringLiteral("-D"), QStringLiteral("-f"), config.fileName(), QStringLiteral("-m"),
            unpacked + QStringLiteral("/root/usr/lib/lighttpd") });
    QVERIFY(m_server.waitForStarted());
    m_host = QStringLiteral("127.0.0.1:%1").arg(port);
    // A started process is not yet a listening one. Connections are tried for up to 10 seconds,
    // each given 200 ms, so that the first exchange does not meet a closed port.
    QVERIFY(QTest::qWaitFor([port] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(200);
    }, 10000));

    // open() depends on both calls: the document type has to be known, and its windows have to be
    // editor windows for the cast there to succeed.
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    // Questions from the document layer are answered with 1 at once, so none of them waits for a
    // user.
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; });
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    defaults.setObject(m_dir.filePath(QStringLiteral("folder")), QStringLiteral("DatafilesFolderPath"));
    defaults.setString(m_host, OnlineDisk::HostKey);
    // The certificate made for this run is not known to any public authority, so it is handed to
    // the client as a CA file for the TLS connection.
    defaults.setObject(QVariantList { dir + QStringLiteral("/server.pem") }, OnlineDisk::CAFilesKey);
    defaults.setString(User, OnlineDisk::UserNameKey);
    m_bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
}

void TestOnlineDiskServer::cleanupTestCase()
{
    // The server is asked to stop first and killed only if it is still running after 3 seconds.
    m_server.terminate();
    if (!m_server.waitForFinished(3000))
        m_server.kill();
}

void TestOnlineDiskServer::cleanup()
{
    // A failed check leaves its slot early and may leave alerts or sheets open. They are closed
    // before the documents, whose windows they belong to.
    for (QWidget *w : QApplication::topLevelWidgets())
        for (QMessageBox *box : w->findChildren<QMessageBox *>())
            box->done(0);
    for (HXSheetController *sheet : HXSheetController::pool())
        if (sheet->isVisible())
            sheet->cancel();
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    // Objects released with deleteLater() would otherwise wait for an event loop. Deleting them
    // now keeps old windows out of topLevelWidgets(), which the next search for an alert walks
    // through.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The directory lives for the whole run, so the disk's copy has to be removed by hand for the
    // next test to start with an empty disk.
    QFile::remove(served());
}

EditorWindowController *TestOnlineDiskServer::open(const QVariantMap &root)
{
    // The same path is used on every call, so a later call writes over the earlier file. cleanup()
    // has closed the earlier document by then.
    const QString path = m_dir.filePath(QStringLiteral("My Data.qmx"));
    QString error;
    if (!HXPropertyList::writeFile(path, root, &error))
        return nullptr;
    auto *document = HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error);
    return document && !document->windowControllers().isEmpty()
        ? qobject_cast<EditorWindowController *>(document->windowControllers().first())
        : nullptr;
}

void TestOnlineDiskServer::answerSheet(const QString &password, bool keep)
{
    // Waits up to 5 seconds, since the sheet may appear some time after the command. This handles
    // the sheet alone; an alert that follows it is left to the caller.
    QVERIFY(QTest::qWaitFor([] { return shownSheet() != nullptr; }, 5000));
    MobileMeInfoSheetController *sheet = shownSheet();
    // The name comes filled in from the defaults while the password field is empty, also after an
    // earlier exchange in which a password was typed.
    QCOMPARE(sheet->userNameText()->text(), User);
    QCOMPARE(sheet->passwordText()->text(), QString());
    QTest::keyClicks(sheet->passwordText(), password);
    sheet->savePasswordCheckbox()->setChecked(keep);
    sheet->okay();
}

bool TestOnlineDiskServer::waitUntilIdle(EditorWindowController *window)
{
    // qWaitFor keeps the event loop running, which the network replies need. It returns at once if
    // no exchange is running, so start the exchange first; after 15 seconds it gives false.
    return QTest::qWaitFor([window] { return !window->syncInProgress(); }, 15000);
}

QStringList TestOnlineDiskServer::secretItems() const
{
    QProcess search;
    // Asks the keyring through a separate program, so the answer does not depend on the store
    // under test.
    search.start(QStringLiteral("secret-tool"),
        { QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("server"), SecretStore::serviceName() });
    // A timeout gives a list with one entry, so it cannot be mistaken for an empty keyring by the
    // check that the password was forgotten.
    if (!search.waitForFinished(10000))
        return { QStringLiteral("secret-tool did not answer") };
    QStringList keys;
    // Both output streams are searched, so it does not matter on which one the attributes are
    // printed. The prefix is 17 characters long, and mid(17) leaves just the key.
    for (const QByteArray &line : (search.readAllStandardOutput() + search.readAllStandardError()).split('\n'))
        if (line.startsWith("attribute.user = "))
            keys << QString::fromUtf8(line.mid(17));
    return keys;
}

void TestOnlineDiskServer::withoutSecretService()
{
    // No session bus: nothing can keep the password, so the sheet asks at every exchange. (A bus
    // address that leads nowhere, and no display: an unset address would start a bus through X11.)
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(m_dir.filePath(QStringLiteral("no-bus"))));
    qunsetenv("DISPLAY");
    // The store is replaced after the environment has changed, so nothing from an earlier bus
    // carries over.
    SecretStore::setShared(std::make_unique<KeychainSecretStore>());
    HXUserDefaults::standardUserDefaults().setBool(true, OnlineDisk::SavePasswordKey);
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), true } }));
    QVERIFY(window);
    StandardErrorCapture errors(m_dir.filePath(QStringLiteral("stderr.txt")));

    // Paired, but the disk has no sync file: the server's 404.
    window->syncDatafileOnMobileMe();
    // Asking to keep the password is what brings up the notice checked next, since there is no
    // store to take it.
    answerSheet(Password, true);
    QVERIFY(QTest::qWaitFor([] { return shownAlert() != nullptr; }, 10000));
    QCOMPARE(shownAlert()->text(),
        QStringLiteral("The password could not be kept: no secure store is available. It will be asked for next time."));
    // The notice has to go before the exchange's own result can be looked at: shownAlert() returns
    // one visible box at a time.
    shownAlert()->done(0);
    QVERIFY(waitUntilIdle(window));
    QVERIFY(shownAlert());
    QCOMPARE(shownAlert()->text(), QStringLiteral("Connection Failed"));
    QCOMPARE(shownAlert()->informativeText(), QStringLiteral("Failure response 404 - not found"));
    shownAlert()->done(0);

    // Pairing through the disk: the sheet again, then the server creates the sync file.
    window->createMobileMeSyncFile();
    answerSheet(Password, true);
    QVERIFY(QTest::qWaitFor([] { return shownAlert() != nullptr; }, 10000));
    shownAlert()->done(0);
    QVERIFY(waitUntilIdle(window));
    QVERIFY2(!shownAlert(), shownAlert() ? qPrintable(shownAlert()->text() + shownAlert()->informativeText()) : "");
    // The upload is compared byte for byte with the local file, so the new pairing must have been
    // saved here in the same form as it was sent.
    QCOMPARE(contents(served()), contents(window->document()->fileName()));
    const QByteArray said = errors.text();
    QVERIFY(said.contains("  created\n"));
    QVERIFY(!said.contains(Password.toUtf8()));
    // Writes the defaults to disk first. Otherwise a password held in memory alone would escape
    // the file searches below.
    QVERIFY(HXUserDefaults::standardUserDefaults().synchronize());
    QCOMPARE(filesHolding(QString::fromLocal8Bit(qgetenv("HOME")), Password.toUtf8()), QStringList());
    QCOMPARE(filesHolding(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")), Password.toUtf8()), QStringList());
    QCOMPARE(filesHolding(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")), Password.toUtf8()), QStringList());
    QCOMPARE(filesHolding(m_dir.filePath(QStringLiteral("folder")), Password.toUtf8()), QStringList());
}

void TestOnlineDiskServer::withKeyring()
{
    if (m_bus.isEmpty())
        QSKIP("no session bus: run under dbus-run-session");
    if (QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("secret-tool")).isEmpty())
        QSKIP("gnome-keyring-daemon and secret-tool are needed");
    // Undoes the dead address set by withoutSecretService; the daemon started below inherits this
    // variable.
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus);
    // A login keyring of its own, unlocked by the password given on standard input.
    QProcess daemon;
    daemon.start(QStringLiteral("gnome-keyring-daemon"),
        { QStringLiteral("--unlock"), QStringLiteral("--components=secrets"), QStringLiteral("--daemonize") });
    QVERIFY(daemon.waitForStarted());
    // The daemon reads its unlocking password up to the end of input, so the channel has to be
    // closed. With --daemonize the started process ends while the keyring goes on in the
    // background, which is why waiting for it to finish works.
    daemon.write("keyring-of-the-test");
    daemon.closeWriteChannel();
    QVERIFY(daemon.waitForFinished(10000));
    SecretStore::setShared(std::make_unique<KeychainSecretStore>());
    HXUserDefaults::standardUserDefaults().setBool(false, OnlineDisk::SavePasswordKey);

    // The phone changed a record on the disk's copy; nothing is kept yet, so the sheet asks.
    QVERIFY(HXPropertyList::writeFile(served(),
        datafileRoot(Pairing, { { IdA, QStringLiteral("uno"), true }, { IdN, QStringLiteral("new"), true } })));
    // A is unchanged here and changed on the disk, so "uno" wins. B is missing from the disk's
    // copy but not listed there as deleted, so "two" stays. N is new and comes in. The expected
    // values stand in alphabetical order, not in catalog order.
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), false }, { IdB, QStringLiteral("two"), true } }));
    QVERIFY(window);
    const QString path = window->document()->fileName();
    StandardErrorCapture errors(m_dir.filePath(QStringLiteral("stderr-keyring.txt")));
    window->syncDatafileOnMobileMe();
    answerSheet(Password, true);
    QVERIFY(waitUntilIdle(window));
    QVERIFY2(!shownAlert(), shownAlert() ? qPrintable(shownAlert()->text() + shownAlert()->informativeText()) : "");
    QCOMPARE(savedValues(path), (QStringList { QStringLiteral("new"), QStringLiteral("two"), QStringLiteral("uno") }));
    QCOMPARE(contents(served()), contents(path));
    // Exactly one item is expected, under a key made from host and user name. The host includes
    // the port, as m_host does.
    QCOMPARE(secretItems(), QStringList { OnlineDisk::secretKey(m_host, User) });

    // The kept password serves the next exchange without the sheet.
    window->recordForIdentifier(IdB)->setFields(QVariantMap { { Field1, QStringLiteral("deux") } });
    // The fields are set on the record directly, so its flag and the window's changed mark are set
    // by hand. Saving puts the edit into the file before the exchange starts.
    window->recordForIdentifier(IdB)->setNeedsSync(true);
    window->setDatafileChanged();
    QVERIFY(window->datafileDocument()->saveDocument());
    window->syncDatafileOnMobileMe();
    QVERIFY(waitUntilIdle(window));
    QVERIFY(!shownSheet());
    QVERIFY(!shownAlert());
    QCOMPARE(savedValues(served()), (QStringList { QStringLiteral("deux"), QStringLiteral("new"), QStringLiteral("uno") }));

    // A wrong kept password: refused, forgotten, and the sheet asks again with the name kept.
    bool written = false;
    // The write reports back later through the callback, which sets a local variable. The wait
    // below must come before the exchange, or the old password could still be read.
    SecretStore::shared().write(OnlineDisk::secretKey(m_host, User), QStringLiteral("wrong"), this,
        [&written](SecretStore::Status status) { written = status == SecretStore::Status::Ok; });
    QVERIFY(QTest::qWaitFor([&written] { return written; }, 10000));
    const QByteArray before = contents(path);
    window->syncDatafileOnMobileMe();
    // The refusal ends this exchange with an alert. The sheet comes up in the next exchange, once
    // the stored password is gone.
    QVERIFY(waitUntilIdle(window));
    QVERIFY(shownAlert());
    QCOMPARE(shownAlert()->text(), QStringLiteral("The online disk refused the user name or password."));
    shownAlert()->done(0);
    // A refused login must leave the local datafile byte for byte as it was.
    QCOMPARE(contents(path), before);
    // Removal from the keyring is not tied to the end of the exchange, so it is polled for up to 5
    // seconds.
    QVERIFY(QTest::qWaitFor([this] { return secretItems().isEmpty(); }, 5000));
    window->syncDatafileOnMobileMe();
    answerSheet(Password, true);
    QVERIFY(waitUntilIdle(window));
    QVERIFY(!shownAlert());
    QCOMPARE(contents(served()), contents(path));

    // The capture has been running since before the first exchange, so it covers the typed, the
    // stored and the refused password alike.
    const QByteArray said = errors.text();
    QVERIFY(!said.contains(Password.toUtf8()));
    QVERIFY(HXUserDefaults::standardUserDefaults().synchronize());
    QCOMPARE(filesHolding(QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")), Password.toUtf8()), QStringList());
    QCOMPARE(filesHolding(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")), Password.toUtf8()), QStringList());
    QCOMPARE(filesHolding(m_dir.filePath(QStringLiteral("folder")), Password.toUtf8()), QStringList());
}

int main(int argc, char **argv)
{
    // The keyring needs a session bus of the test's own.
    TestSupport::runOnPrivateSessionBus(argc, argv);
    // Written out instead of using QTEST_MAIN because the bus has to be in place before the
    // application object exists.
    QApplication app(argc, argv);
    TestOnlineDiskServer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_onlinediskserver.moc"
