// Service discovery over a real avahi-daemon. The program runs itself again inside a network of its
// own (tests/sync/avahi-network.sh: a network namespace, a private system bus, the daemon, two phones
// published at 127.0.0.1 and 127.0.0.2, port 8088), and skips where no such network can be made.
#include "controllers/HXDocumentController.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"
#include "sync/AvahiServiceDiscovery.h"
#include "sync/PortNumberSheetController.h"
#include "wifi_helpers.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

using namespace WiFiTesting;

namespace {

const QString PhoneOne = QStringLiteral("Phone One");
const QString PhoneTwo = QStringLiteral("Phone Two");
// The sync identifier on both sides of synchronizeFindsThePhone(): the desktop's datafile and both
// phones' copies are built with it.
const QString Pairing = QStringLiteral("C0000000-0000-4000-8000-00000000000C");

// Only the presence of the variables counts, not their values. The skip mark wins over the inside
// mark, so a child that inherits the inside mark can still be told to leave the network alone.
bool onOwnNetwork()
{
    return qEnvironmentVariableIsSet("QUARL_AVAHI_INSIDE") && !qEnvironmentVariableIsSet("QUARL_AVAHI_SKIP");
}

// A macro and not a function, because QSKIP returns from the function it stands in; from a helper
// it would leave the helper only and the test would go on. The reason in the skip message is the
// value of QUARL_AVAHI_SKIP.
#define REQUIRE_NETWORK()                                                                                              \
    do {                                                                                                               \
        if (!onOwnNetwork())                                                                                           \
            QSKIP(qPrintable(QStringLiteral("no private network with avahi-daemon: ")                                  \
                + qEnvironmentVariable("QUARL_AVAHI_SKIP", QStringLiteral("not started"))));                           \
    } while (false)

/// Every find of a browse, in order, with its more-coming flag.
struct Finds
{
    // names and more grow together: the flag at an index belongs to the name at that index.
    QStringList names;
    QList<bool> more;
    QStringList removed;
    // The lambdas hold this object's address, and the connections last as long as the discovery,
    // not as long as this object. So it must not be copied or moved, and no events may run for the
    // discovery once it is gone.
    explicit Finds(ServiceDiscovery *discovery)
    {
        QObject::connect(discovery, &ServiceDiscovery::serviceFound, discovery, [this](const QString &name, bool m) {
            names << name;
            more << m;
        });
        QObject::connect(discovery, &ServiceDiscovery::serviceRemoved, discovery,
            [this](const QString &name, bool) { removed << name; });
    }
    // Looks at the last flag only: {true} is still open, {true, false} is complete. With no finds
    // it stays false, so a browse of an empty network never completes and callers need a time
    // limit.
    bool batchComplete() const { return !more.isEmpty() && !more.last(); }
};

} // namespace

// Each network test makes a discovery of its own, collects its finds in a Finds, browses, and
// waits for the first batch before it resolves or compares. QtTest calls cleanup() after every
// test function and every data row, which brings the network back to the two phones and closes
// windows and documents for the next one.
class TestAvahiDiscovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void unreachableDaemonIsAnEmptyNetwork();
    void firstBatchHoldsEachPhoneOnce();
    void resolvesToAddressAndPort_data();
    void resolvesToAddressAndPort();
    void unresolvableServiceFails_data();
    void unresolvableServiceFails();
    void laterFindsAndRemovalsComeOneByOne();
    void synchronizeFindsThePhone_data();
    void synchronizeFindsThePhone();

private:
    QProcess *publish(const QStringList &arguments);
    // A member, so that the folder outlives the test's body: cleanup() closes the documents opened
    // from it while it still exists.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Owned here from publish() until cleanup() deletes them.
    QList<QProcess *> m_publishers;
};

void TestAvahiDiscovery::initTestCase()
{
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; });
    EditorWindowController::setWiFiTimeouts(5000, 5000);
}

// Runs after failed and skipped tests too, so it takes whatever state it finds: publishers end
// first, then boxes and sheets are dismissed, and only then are the documents under them closed.
void TestAvahiDiscovery::cleanup()
{
    for (QProcess *process : std::as_const(m_publishers)) {
        process->kill();
        process->waitForFinished();
        delete process;
    }
    if (!m_publishers.isEmpty()) {
        // The next browse must see the two phones only, so the services published here must be gone.
        QTRY_VERIFY_WITH_TIMEOUT(
            [] {
                // Each try is a new browse, whose first batch tells what is on the network now.
                // While a killed publisher's service is still announced the batch has three names,
                // and the macro calls the lambda again until there are two.
                AvahiServiceDiscovery discovery;
                Finds finds(&discovery);
                discovery.browse(QStringLiteral("_http._tcp"));
                if (!QTest::qWaitFor([&finds] { return finds.batchComplete(); }, 5000))
                    return false;
                return finds.names.size() == 2;
            }(),
            10000);
    }
    m_publishers.clear();
    for (QWidget *w : QApplication::topLevelWidgets())
        for (QMessageBox *box : w->findChildren<QMessageBox *>())
            box->done(0);
    for (HXSheetController *sheet : HXSheetController::pool())
        if (sheet->isVisible())
            sheet->cancel();
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    // Objects given to deleteLater() would otherwise wait for a later event loop and could still
    // be found among the widgets by the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the publishing program named by QUARL_AVAHI_PUBLISH and returns once it reports its service
// as established, or null after five seconds without that. The caller must not delete the result.
QProcess *TestAvahiDiscovery::publish(const QStringList &arguments)
{
    auto *process = new QProcess;
    // Listed before the outcome is known, so that cleanup() also ends a publisher that never got
    // established.
    m_publishers << process;
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(qEnvironmentVariable("QUARL_AVAHI_PUBLISH"), arguments);
    // Gathered over all the polls, since the awaited word may arrive split between two reads.
    QByteArray output;
    const bool established
        = QTest::qWaitFor([process, &output] { return (output += process->readAll()).contains("Established"); }, 5000);
    return established ? process : nullptr;
}

// Runs in two processes: the first pass starts this program again for this one function, and the
// child, told apart by QUARL_AVAHI_NO_BUS, does the actual checks below.
void TestAvahiDiscovery::unreachableDaemonIsAnEmptyNetwork()
{
    // The bus's address is read once per process, so a bus that is not there is tried in a child.
    if (!qEnvironmentVariableIsSet("QUARL_AVAHI_NO_BUS")) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUARL_AVAHI_NO_BUS"), QStringLiteral("1"));
        // Keeps main() in the child from going to the network script when the parent itself runs
        // outside the network.
        environment.insert(QStringLiteral("QUARL_AVAHI_SKIP"), QStringLiteral("a child without a bus"));
        environment.insert(
            QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/quarl-no-bus"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("unreachableDaemonIsAnEmptyNetwork") });
        QVERIFY(child.waitForFinished(20000));
        const QByteArray output = child.readAll();
        // QtTest exits with the number of failed tests, so 0 means the child's checks held;
        // otherwise its output becomes the failure message.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
        return;
    }
    AvahiServiceDiscovery discovery;
    QVERIFY(!discovery.isConnected());
    Finds finds(&discovery);
    QSignalSpy failed(&discovery, &ServiceDiscovery::resolveFailed);
    discovery.browse(QStringLiteral("_http._tcp"));
    discovery.resolve(PhoneOne, 5000);
    // wait() counts only signals that arrive while it waits, so the failure has to come from the
    // event loop and not from inside resolve(). The limit of 1000 ms is under the 5000 ms given to
    // resolve(), so it must not come by time-out either.
    QVERIFY(failed.wait(1000));
    QCOMPARE(failed.first().first().toString(), PhoneOne);
    QVERIFY(finds.names.isEmpty());
}

void TestAvahiDiscovery::firstBatchHoldsEachPhoneOnce()
{
    REQUIRE_NETWORK();
    AvahiServiceDiscovery discovery;
    QVERIFY(discovery.isConnected());
    Finds finds(&discovery);
    discovery.browse(QStringLiteral("_http._tcp"));
    QTRY_VERIFY_WITH_TIMEOUT(finds.batchComplete(), 5000);
    // Each phone is seen on every interface of the network, and still found once.
    QStringList names = finds.names;
    // Sorted because either phone may be found first.
    names.sort();
    QCOMPARE(names, (QStringList { PhoneOne, PhoneTwo }));
    // Two finds make one batch: the first announces another, the second closes it.
    QCOMPARE(finds.more, (QList<bool> { true, false }));
}

void TestAvahiDiscovery::resolvesToAddressAndPort_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address");
    QTest::newRow("first phone") << PhoneOne << QStringLiteral("127.0.0.1");
    QTest::newRow("second phone") << PhoneTwo << QStringLiteral("127.0.0.2");
}

void TestAvahiDiscovery::resolvesToAddressAndPort()
{
    REQUIRE_NETWORK();
    QFETCH(QString, name);
    QFETCH(QString, address);
    AvahiServiceDiscovery discovery;
    Finds finds(&discovery);
    QSignalSpy resolved(&discovery, &ServiceDiscovery::serviceResolved);
    discovery.browse(QStringLiteral("_http._tcp"));
    QTRY_VERIFY_WITH_TIMEOUT(finds.batchComplete(), 5000);
    discovery.resolve(name, 5000);
    QVERIFY(resolved.wait(5000));
    QCOMPARE(resolved.first().at(0).toString(), name);
    // The whole list is compared, so a second address for the phone would fail the test too.
    QCOMPARE(resolved.first().at(1).toStringList(), QStringList { QHostAddress(address).toString() });
    QCOMPARE(resolved.first().at(2).value<quint16>(), quint16(8088));
}

void TestAvahiDiscovery::unresolvableServiceFails_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("published");
    // The column tells whether the test has to publish the service itself. The first name is never
    // announced; the second is announced on a host name for which the test publishes no address,
    // so it is found but cannot be resolved.
    QTest::newRow("a name not on the network") << QStringLiteral("Nobody") << false;
    QTest::newRow("a host without an address") << QStringLiteral("Mute Phone") << true;
}

void TestAvahiDiscovery::unresolvableServiceFails()
{
    REQUIRE_NETWORK();
    QFETCH(QString, name);
    QFETCH(bool, published);
    // Published before the browse starts, so that the service belongs to the first batch, which is
    // checked below.
    if (published)
        QVERIFY(publish({ QStringLiteral("-s"), QStringLiteral("-H"), QStringLiteral("quarl-mute.local"), name,
            QStringLiteral("_http._tcp"), QStringLiteral("8088") }));
    AvahiServiceDiscovery discovery;
    Finds finds(&discovery);
    QSignalSpy resolved(&discovery, &ServiceDiscovery::serviceResolved);
    QSignalSpy failed(&discovery, &ServiceDiscovery::resolveFailed);
    discovery.browse(QStringLiteral("_http._tcp"));
    QTRY_VERIFY_WITH_TIMEOUT(finds.batchComplete(), 5000);
    QCOMPARE(finds.names.contains(name), published);
    QElapsedTimer clock;
    clock.start();
    // The three limits are staggered: the resolve gives up at 1500 ms, the clock check allows up
    // to 3000, and the spy waits 4000, so a late failure is still received and then reported as
    // late.
    discovery.resolve(name, 1500);
    QVERIFY(failed.wait(4000));
    QCOMPARE(failed.first().first().toString(), name);
    // The caller's time-out ends a resolve the daemon would keep trying.
    QVERIFY(clock.elapsed() < 3000);
    QVERIFY(resolved.isEmpty());
}

void TestAvahiDiscovery::laterFindsAndRemovalsComeOneByOne()
{
    REQUIRE_NETWORK();
    AvahiServiceDiscovery discovery;
    Finds finds(&discovery);
    discovery.browse(QStringLiteral("_http._tcp"));
    QTRY_VERIFY_WITH_TIMEOUT(finds.batchComplete(), 5000);
    // Later counts are taken relative to this one, so the test does not depend on how many
    // services the batch held.
    const qsizetype batch = finds.names.size();
    QProcess *late = publish({ QStringLiteral("-s"), QStringLiteral("-H"), QStringLiteral("quarl-phone-1.local"),
        QStringLiteral("Late Phone"), QStringLiteral("_http._tcp"), QStringLiteral("8088") });
    QVERIFY(late);
    QTRY_COMPARE_WITH_TIMEOUT(finds.names.size(), batch + 1, 5000);
    QCOMPARE(finds.names.last(), QStringLiteral("Late Phone"));
    // A find that comes alone is a batch of its own, with nothing more to come.
    QCOMPARE(finds.more.last(), false);
    late->terminate();
    QTRY_COMPARE_WITH_TIMEOUT(finds.removed, QStringList { QStringLiteral("Late Phone") }, 5000);
    // It is gone from every interface at once: no second removal, no find again.
    QCOMPARE(finds.names.size(), batch + 1);
}

// Exactly one column is filled in each row: a remembered name is to be used without asking, and
// with none the test picks one in the sheet.
void TestAvahiDiscovery::synchronizeFindsThePhone_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<QString>("picked");
    QTest::newRow("the remembered phone") << PhoneTwo << QString();
    QTest::newRow("the phone picked in the sheet") << QString() << PhoneOne;
}

void TestAvahiDiscovery::synchronizeFindsThePhone()
{
    REQUIRE_NETWORK();
    QFETCH(QString, remembered);
    QFETCH(QString, picked);
    m_dir = std::make_unique<QTemporaryDir>();
    QDir(m_dir->path()).mkdir(QStringLiteral("folder"));
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    defaults.setObject(m_dir->filePath(QStringLiteral("folder")), QStringLiteral("DatafilesFolderPath"));
    if (remembered.isEmpty())
        defaults.removeObjectForKey(QStringLiteral("DefaultiPhoneName"));
    else
        defaults.setObject(remembered, QStringLiteral("DefaultiPhoneName"));
    // Both phones listen in both rows, so a request sent to the wrong one is recorded and caught
    // below.
    FakePhone one, two;
    QVERIFY(one.listen(QStringLiteral("127.0.0.1")));
    QVERIFY(two.listen(QStringLiteral("127.0.0.2")));
    const QString id = QStringLiteral("A0000000-0000-4000-8000-000000000001");
    // The phones hold "phone" marked as changed, the desktop holds "desk" unmarked under the same
    // identifier. The phone's value must therefore win, which tells a real merge from a file left
    // as it was.
    for (FakePhone *phone : { &one, &two })
        phone->stored = HXPropertyList::writeXml(datafileRoot(Pairing, { { id, QStringLiteral("phone"), true } }));

    const QString path = m_dir->filePath(QStringLiteral("My Data.qmx"));
    QString error;
    QVERIFY(HXPropertyList::writeFile(path, datafileRoot(Pairing, { { id, QStringLiteral("desk"), false } }), &error));
    auto *document
        = HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error);
    QVERIFY2(document, qPrintable(error));
    auto *window = qobject_cast<EditorWindowController *>(document->windowControllers().first());
    QVERIFY(window);
    // The program's own discovery: nothing is installed in its place.
    window->setServiceChosen(false);
    window->setIPhonePath(QString());
    window->setWiFiOperation(1);
    EditorWindowController::syncExchange().startBrowsing(window);
    if (!picked.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(shownChoice() != nullptr, 5000);
        QComboBox *popup = shownChoice()->serviceNamesPopup();
        QCOMPARE(popup->count(), 2);
        popup->setCurrentIndex(popup->findText(picked));
        shownChoice()->okay();
    }
    // The operation was set to 1 above; its return to 0 marks the end of the exchange, whether it
    // went well or not, hence the look for an alert next.
    QTRY_COMPARE_WITH_TIMEOUT(window->wiFiOperation(), 0, 8000);
    QVERIFY2(!shownAlert(), shownAlert() ? qPrintable(shownAlert()->informativeText()) : "");
    const QString chosen = picked.isEmpty() ? remembered : picked;
    FakePhone &used = chosen == PhoneOne ? one : two;
    FakePhone &other = chosen == PhoneOne ? two : one;
    QCOMPARE(window->iPhonePath(),
        QStringLiteral("http://%1:8088/")
            .arg(chosen == PhoneOne ? QStringLiteral("127.0.0.1") : QStringLiteral("127.0.0.2")));
    QCOMPARE(used.requests.size(), 2);
    // The datafile goes by its name without .qmx, its space written as %20. The double slash is
    // part of the expected request.
    QVERIFY(used.requests.at(0).startsWith("GET //My%20Data HTTP/1.1\r\n"));
    QVERIFY(other.requests.isEmpty());
    // The phone must end with the very bytes of the saved file, so the merged datafile was sent
    // back after the save.
    QCOMPARE(used.stored, fileContents(path));
    QCOMPARE(savedValues(path), QStringList { QStringLiteral("phone") });
    // In the second row the key was removed beforehand, so this shows that the pick in the sheet
    // is remembered.
    QCOMPARE(defaults.stringForKey(QStringLiteral("DefaultiPhoneName")), chosen);
}

int main(int argc, char **argv)
{
    // The network is made by a script that runs this program again inside it.
    if (!qEnvironmentVariableIsSet("QUARL_AVAHI_INSIDE") && !qEnvironmentVariableIsSet("QUARL_AVAHI_SKIP")) {
        // Resolved before the exec, because /proc/self/exe would afterwards name bash.
        const QByteArray self = QFile::encodeName(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
        const QByteArray script = QUARL_SOURCE_DIR "/tests/sync/avahi-network.sh";
        const QByteArray cache = QFileInfo(QFile::decodeName(self)).absolutePath().toUtf8() + "/avahi-daemon";
        // Owns the bytes that the pointer list below refers to, so nothing may be added once those
        // pointers are taken. The program's own arguments follow its path, so a choice of single
        // tests survives the restart.
        std::vector<QByteArray> words { "bash", script, cache, "--phone", "Phone One=127.0.0.1:8088", "--phone",
            "Phone Two=127.0.0.2:8088", "--", self };
        for (int i = 1; i < argc; ++i)
            words.emplace_back(argv[i]);
        std::vector<char *> arguments;
        for (QByteArray &word : words)
            arguments.push_back(word.data());
        // execvp() finds the end of the list by this null pointer.
        arguments.push_back(nullptr);
        // On success this process is replaced and the call does not return; the lines after it run
        // only when bash could not be started.
        execvp("bash", arguments.data());
        std::perror("bash");
        return 1;
    }
    QApplication app(argc, argv);
    TestAvahiDiscovery test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_avahidiscovery.moc"
