// An exchange cut off after the merge was saved and before the peer had the datafile back: this test
// executable runs the real exchange in a child process of its own ("--exchange"), and the peer on
// 127.0.0.1 (the phone's server, or the online disk over TLS) SIGKILLs that child the moment the upload's
// headers are in. A second child then opens the datafile from disk and exchanges with the same peer, which
// must end with each of the phone's records once and nothing lost on either side.
#include "controllers/HXDocumentController.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"
#include "sync/OnlineDisk.h"
#include "sync/SecretStore.h"
#include "sync/UnconfirmedExchange.h"
#include "wifi_helpers.h"
#include "PrivateSessionBus.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace WiFiTesting;
using OnlineDiskTest::FakeDisk;
using OnlineDiskTest::IdA;
using OnlineDiskTest::IdB;

namespace {

const QString IdC = QStringLiteral("A0000000-0000-4000-8000-000000000003");
const QString IdD = QStringLiteral("A0000000-0000-4000-8000-000000000004");
const QString NewOnPhone[] = { QStringLiteral("N0000000-0000-4000-8000-000000000001"),
    QStringLiteral("N0000000-0000-4000-8000-000000000002"), QStringLiteral("N0000000-0000-4000-8000-000000000003") };
const QString PasswordVariable = QStringLiteral("QUARL_TEST_DISK_PASSWORD");

QVariantMap withDeletions(QVariantMap root, const QStringList &deleted)
{
    QVariantMap settings = root.value(QStringLiteral("Settings")).toMap();
    QVariantList list;
    for (const QString &identifier : deleted)
        list << identifier;
    settings.insert(QStringLiteral("DeletedRecords"), list);
    root.insert(QStringLiteral("Settings"), settings);
    return root;
}

// Here: A as last exchanged, B changed here, C and D as last exchanged. On the phone: A changed, three
// records added, D deleted.
QVariantMap desktop(const QString &syncID)
{
    return datafileRoot(syncID,
        { { IdA, QStringLiteral("one"), false }, { IdB, QStringLiteral("deux"), true },
            { IdC, QStringLiteral("three"), false }, { IdD, QStringLiteral("four"), false } });
}

QVariantMap phone(const QString &syncID)
{
    return withDeletions(
        datafileRoot(syncID,
            { { IdA, QStringLiteral("uno"), true }, { IdB, QStringLiteral("two"), false },
                { NewOnPhone[0], QStringLiteral("new 1"), true }, { IdC, QStringLiteral("three"), false },
                { NewOnPhone[1], QStringLiteral("new 2"), true }, { NewOnPhone[2], QStringLiteral("new 3"), true } }),
        { IdD });
}

const QStringList Merged { QStringLiteral("deux"), QStringLiteral("new 1"), QStringLiteral("new 2"),
    QStringLiteral("new 3"), QStringLiteral("three"), QStringLiteral("uno") };

// The child: one exchange of the datafile with the peer the arguments name, through the Synchronize
// command of its window. Exits 0 when the exchange ends without an alert.
int runExchange(const QStringList &arguments)
{
    // --exchange wifi|disk <datafile> <datafiles folder> <phone address | disk host> [<authority file> <user>]
    if (arguments.size() < 6)
        return 2;
    const bool overWiFi = arguments.at(2) == QLatin1String("wifi");
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; });
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    defaults.setObject(arguments.at(4), QStringLiteral("DatafilesFolderPath"));
    defaults.setInteger(overWiFi ? 2 : 3, QStringLiteral("DefaultSynchMethod"));
    const QString peer = arguments.at(5);
    if (overWiFi) {
        ServiceDiscovery::setFactory([peer](QObject *parent) {
            return new FakeDiscovery(parent, { { QStringLiteral("Phone"), peer, 8088 } });
        });
        EditorWindowController::setWiFiTimeouts(5000, 10000);
    } else {
        if (arguments.size() < 8)
            return 2;
        defaults.setString(peer, OnlineDisk::HostKey);
        defaults.setObject(QVariantList { arguments.at(6) }, OnlineDisk::CAFilesKey);
        defaults.setString(arguments.at(7), OnlineDisk::UserNameKey);
        defaults.setBool(true, OnlineDisk::SavePasswordKey);
        auto store = std::make_unique<MemorySecretStore>();
        store->items().insert(
            OnlineDisk::secretKey(peer, arguments.at(7)), qEnvironmentVariable(qPrintable(PasswordVariable)));
        SecretStore::setShared(std::move(store));
    }

    QString error;
    HXDocument *document = HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(
        arguments.at(3), true, &error);
    auto *window = document && !document->windowControllers().isEmpty()
        ? qobject_cast<EditorWindowController *>(document->windowControllers().first())
        : nullptr;
    if (!window) {
        std::fprintf(stderr, "cannot open the datafile: %s\n", qPrintable(error));
        return 2;
    }
    window->synchronizeDatafiles();
    if (!QTest::qWaitFor([window] { return !window->syncInProgress(); }, 30000)) {
        std::fprintf(stderr, "the exchange did not end\n");
        return 3;
    }
    if (QMessageBox *alert = OnlineDiskTest::shownAlert()) {
        std::fprintf(stderr, "alert: %s %s\n", qPrintable(alert->text()), qPrintable(alert->informativeText()));
        return 4;
    }
    return 0;
}

} // namespace

class TestCutOffExchange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cutOffThenHealthy_data();
    void cutOffThenHealthy();
    void cutOffBesideAnotherProgram();

private:
    /// Runs the child's exchange; answers how it ended, with its output in `output`.
    QProcess::ExitStatus runChild(
        const QStringList &arguments, const std::function<void(qint64)> &started, int *exitCode, QByteArray *output);

    QTemporaryDir m_certificates;
};

void TestCutOffExchange::initTestCase()
{
    QVERIFY(OnlineDiskTest::makeCertificates(m_certificates.path()));
}

QProcess::ExitStatus TestCutOffExchange::runChild(
    const QStringList &arguments, const std::function<void(qint64)> &started, int *exitCode, QByteArray *output)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(PasswordVariable, OnlineDiskTest::Password);
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), QStringList { QStringLiteral("--exchange") } + arguments);
    if (!child.waitForStarted(10000)) {
        *exitCode = -1;
        return QProcess::CrashExit;
    }
    if (started)
        started(child.processId());
    // The peer lives in this process: its events must run while the child talks to it.
    if (!QTest::qWaitFor([&child] { return child.state() == QProcess::NotRunning; }, 60000)) {
        child.kill();
        child.waitForFinished(3000);
    }
    *output = child.readAll();
    *exitCode = child.exitCode();
    return child.exitStatus();
}

void TestCutOffExchange::cutOffThenHealthy_data()
{
    QTest::addColumn<bool>("overWiFi");
    QTest::newRow("phone, killed at the POST's headers") << true;
    QTest::newRow("online disk, killed at the PUT's headers") << false;
}

void TestCutOffExchange::cutOffThenHealthy()
{
    QFETCH(bool, overWiFi);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString syncID = overWiFi ? QStringLiteral("C0000000-0000-4000-8000-0000000000A1")
                                    : QStringLiteral("C0000000-0000-4000-8000-0000000000B2");
    const QString path = dir.filePath(QStringLiteral("My Data.qmx"));
    QVERIFY(HXPropertyList::writeFile(path, desktop(syncID)));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkpath(folder));

    FakePhone phoneServer;
    FakeDisk disk;
    QStringList arguments { overWiFi ? QStringLiteral("wifi") : QStringLiteral("disk"), path, folder };
    const QByteArray phoneCopy = HXPropertyList::writeXml(phone(syncID));
    if (overWiFi) {
        // A loopback address of this process's own, so that parallel runs never share port 8088.
        const QString address = QStringLiteral("127.0.%1.9").arg(1 + getpid() % 250);
        QVERIFY(phoneServer.listen(address));
        phoneServer.stored = phoneCopy;
        arguments << address;
    } else {
        QVERIFY(disk.start(dir.filePath(QStringLiteral("disk")), m_certificates.path()));
        QVERIFY(disk.store(phoneCopy));
        arguments << disk.host() << m_certificates.filePath(QStringLiteral("ca.pem")) << OnlineDiskTest::User;
    }
    const auto peerCopy = [&] { return overWiFi ? phoneServer.stored : disk.stored(); };

    // The cut-off exchange: merged and saved here, killed as the upload starts.
    int exitCode = 0;
    QByteArray output;
    bool killed = false;
    const QProcess::ExitStatus first = runChild(
        arguments,
        [&](qint64 pid) {
            if (overWiFi)
                phoneServer.postHeadersArrived = [pid, &killed] { killed = ::kill(pid_t(pid), SIGKILL) == 0; };
            else
                disk.script({ QJsonObject {
                    { QStringLiteral("method"), QStringLiteral("PUT") }, { QStringLiteral("kill"), pid } } });
        },
        &exitCode, &output);
    QVERIFY2(first == QProcess::CrashExit, output.constData());
    if (!overWiFi)
        killed = disk.requestLines().contains(QStringLiteral("PUT "));
    QVERIFY2(killed, output.constData());
    QCOMPARE(peerCopy(), phoneCopy);
    // What the killed exchange saved: the merge, the phone's records in once, every flag cleared.
    QCOMPARE(savedValues(path), Merged);
    const QVariantMap savedRecords = HXPropertyList::readFile(path).toMap().value(QStringLiteral("Records")).toMap();
    for (const QVariant &record : savedRecords)
        QVERIFY(!record.toMap().value(QStringLiteral("NeedsSync")).toBool());

    // A fresh process opens the datafile from disk and exchanges with the same peer.
    phoneServer.postHeadersArrived = nullptr;
    const QProcess::ExitStatus second = runChild(arguments, {}, &exitCode, &output);
    QVERIFY2(second == QProcess::NormalExit && exitCode == 0, output.constData());
    QCOMPARE(savedValues(path), Merged);
    QCOMPARE(peerCopy(), fileContents(path));
    // The phone's new records are here once each, under the identifiers they got in the first exchange.
    const QVariantMap records = HXPropertyList::readFile(path).toMap().value(QStringLiteral("Records")).toMap();
    QCOMPARE(records.size(), 6);
    QCOMPARE(QSet<QString>(records.keyBegin(), records.keyEnd()),
        QSet<QString>(savedRecords.keyBegin(), savedRecords.keyEnd()));
    QVERIFY(!records.contains(IdD));
    QVERIFY2(output.contains("Matched 3 records"), output.constData());
    // The peer has the datafile: the mark is gone from the defaults the children wrote.
    HXUserDefaults::standardUserDefaults().reload();
    QVERIFY(!HXUserDefaults::standardUserDefaults().hasPersistentValue(UnconfirmedExchange::defaultsKey(syncID)));
}

namespace {

QVariantMap storedDefaults()
{
    return HXPropertyList::readFile(HXUserDefaults::standardUserDefaults().storePath()).toMap();
}

/// A copy of the program's bundle whose software-update address is `address`: its Info.plist, with
/// everything else linked to the built bundle.
bool makeBundle(const QString &folder, const QString &address)
{
    const QDir built(QStringLiteral(QUARL_BUNDLE_DIR "/Contents"));
    const QString contents = folder + QStringLiteral("/Contents");
    if (!QDir().mkpath(contents))
        return false;
    for (const QString &entry : built.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (entry != QLatin1String("Info.plist") && !QFile::link(built.filePath(entry), contents + QLatin1Char('/') + entry))
            return false;
    QVariantMap info = HXPropertyList::readFile(built.filePath(QStringLiteral("Info.plist"))).toMap();
    info.insert(QStringLiteral("HXProductWebAddress"), address);
    return HXPropertyList::writeFile(contents + QStringLiteral("/Info.plist"), info);
}

} // namespace

// The exchange is cut off while another copy of the program runs on the same defaults file, as one
// started by opening a datafile from the file manager would (here on the test's own session bus). That
// copy writes the defaults at its automatic update check and when it quits; the exchange's mark must
// outlive both, and the next exchange must bring each of the phone's records once.
void TestCutOffExchange::cutOffBesideAnotherProgram()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString syncID = QStringLiteral("C0000000-0000-4000-8000-0000000000C3");
    const QString markKey = UnconfirmedExchange::defaultsKey(syncID);
    const QString path = dir.filePath(QStringLiteral("My Data.qmx"));
    QVERIFY(HXPropertyList::writeFile(path, desktop(syncID)));
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkpath(folder));
    FakePhone phoneServer;
    const QString address = QStringLiteral("127.0.%1.10").arg(1 + getpid() % 250);
    QVERIFY(phoneServer.listen(address));
    const QByteArray phoneCopy = HXPropertyList::writeXml(phone(syncID));
    phoneServer.stored = phoneCopy;
    const QStringList arguments { QStringLiteral("wifi"), path, folder, address };

    // The update server the other program asks: it knows of no update.
    QTcpServer updates;
    QVERIFY(updates.listen(QHostAddress::LocalHost));
    int updateRequests = 0;
    connect(&updates, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *socket = updates.nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, socket, [socket, &updateRequests] {
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                ++updateRequests;
                socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    const QString bundle = dir.filePath(QStringLiteral("bundle"));
    QVERIFY(makeBundle(bundle, QStringLiteral("http://127.0.0.1:%1/").arg(updates.serverPort())));

    // The other program: the same HOME and defaults file, started before the exchange, with the datafiles
    // folder the exchanges use (an earlier test's folder is gone, which would have it ask for one).
    HXUserDefaults::standardUserDefaults().setObject(folder, QStringLiteral("DatafilesFolderPath"));
    QVERIFY(HXUserDefaults::standardUserDefaults().synchronize());
    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QUARL_BUNDLE_DIR"), bundle);
    other.setProcessEnvironment(environment);
    other.start(QStringLiteral(QUARL_BUNDLE_DIR "/Contents/bin/quarl-desk"), {});
    QVERIFY(other.waitForStarted(10000));
    const auto stopOther = qScopeGuard([&other] {
        if (other.state() != QProcess::NotRunning) {
            other.kill();
            other.waitForFinished(5000);
        }
    });
    // It has read the defaults and finished its launch once its Services are on its bus.
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(bus.isConnected());
    QTRY_VERIFY_WITH_TIMEOUT(bus.interface()->isServiceRegistered(QStringLiteral("com.quarl.QuarlDesk")), 30000);
    QVERIFY(!storedDefaults().contains(markKey));

    // The cut-off exchange: merged and saved, killed as the upload starts; its mark is on disk.
    int exitCode = 0;
    QByteArray output;
    bool killed = false;
    const QProcess::ExitStatus first = runChild(
        arguments,
        [&](qint64 pid) { phoneServer.postHeadersArrived = [pid, &killed] { killed = ::kill(pid_t(pid), SIGKILL) == 0; }; },
        &exitCode, &output);
    QVERIFY2(first == QProcess::CrashExit && killed, output.constData());
    QCOMPARE(savedValues(path), Merged);
    QVERIFY(storedDefaults().contains(markKey));

    // The other program's first automatic update check (a minute after its launch) ends with a write of
    // its defaults; then it is asked to quit and writes them again.
    QTRY_VERIFY_WITH_TIMEOUT(storedDefaults().value(QStringLiteral("SoftwareUpdateStatus")).toLongLong() == 3, 120000);
    QVERIFY(updateRequests > 0);
    QVERIFY(storedDefaults().contains(markKey));
    ::kill(pid_t(other.processId()), SIGTERM);
    QTRY_VERIFY_WITH_TIMEOUT(other.state() == QProcess::NotRunning, 20000);
    QCOMPARE(other.exitStatus(), QProcess::NormalExit);
    QVERIFY(storedDefaults().contains(QStringLiteral("SharedQuitDate")));
    QVERIFY(storedDefaults().contains(markKey));

    // The next exchange finds each of the phone's new records once.
    phoneServer.postHeadersArrived = nullptr;
    const QProcess::ExitStatus second = runChild(arguments, {}, &exitCode, &output);
    QVERIFY2(second == QProcess::NormalExit && exitCode == 0, output.constData());
    QCOMPARE(savedValues(path), Merged);
    QCOMPARE(HXPropertyList::readFile(path).toMap().value(QStringLiteral("Records")).toMap().size(), 6);
    QCOMPARE(phoneServer.stored, fileContents(path));
    QVERIFY2(output.contains("Matched 3 records"), output.constData());
    QVERIFY(!storedDefaults().contains(markKey));
}

int main(int argc, char **argv)
{
    if (!TestSupport::runOnPrivateSessionBus(argc, argv)) {
        qWarning("dbus-run-session could not be started");
        return 1;
    }
    QApplication app(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], "--exchange") == 0)
        return runExchange(app.arguments());
    TestCutOffExchange test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_cutoffexchange.moc"
