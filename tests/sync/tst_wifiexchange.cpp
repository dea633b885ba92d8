// The Wi-Fi exchange on a real datafile window: a fake discovery announces phones, a fake phone (a
// QTcpServer on a loopback address, port 8088) answers the fetch and the upload.
#include "controllers/HXActionRouter.h"
#include "controllers/HXAlert.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "import/ImportTabDelimitedSheetController.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"
#include "sync/PortNumberSheetController.h"
#include "sync/ServiceDiscovery.h"
#include "sync/UnconfirmedExchange.h"
#include "wifi_helpers.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QMainWindow>
#include <QMessageBox>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

#include <unistd.h>

using namespace WiFiTesting;

namespace {

// The letters tell where a record starts out in the merge tests: A is on both sides with different
// text, B only in the computer's file, N only on the phone. A merge that loses nothing therefore
// ends with three records.
const QString IdA = QStringLiteral("A0000000-0000-4000-8000-000000000001");
const QString IdB = QStringLiteral("A0000000-0000-4000-8000-000000000002");
const QString IdN = QStringLiteral("N0000000-0000-4000-8000-000000000001");
// Both copies carry this same pairing, and the mark of an unconfirmed exchange is stored under a
// key made from it. All tests share it, which is why init() has to forget old marks.
const QString Pairing = QStringLiteral("C0000000-0000-4000-8000-00000000000C");

} // namespace

// Runs whole exchanges between an open datafile window and fake phones on loopback addresses. A
// test fills m_network with the services to announce, lets a FakePhone listen, opens a datafile
// with open(), begins with startExchange() and waits in waitUntilIdle(). It then compares three
// things: the alert shown, the requests the phone received, and the contents of the phone's copy
// and the saved file. init() and cleanup() keep settings, sheets and documents of one test out of
// the next.
class TestWiFiExchange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void roundTrip();
    void noCopyOnThePhoneSendsTheWholeFile();
    void failuresLoseNothing_data();
    void failuresLoseNothing();
    void unwritableMarkIsReported_data();
    void unwritableMarkIsReported();
    void severalPhones_data();
    void severalPhones();
    void otherPortIsDropped();
    void timeOutWithNoPhone();
    void importWhileTheExchangeWaits();

private:
    EditorWindowController *open(const QVariantMap &root);
    void startExchange(EditorWindowController *window, int operation = 1);
    bool waitUntilIdle(EditorWindowController *window, int ms = 8000);
    // With m_octet at 235, address(2) gives 127.0.235.2. Different last numbers let several phones
    // listen at once although they share port 8088.
    QString address(int last) const { return QStringLiteral("127.0.%1.%2").arg(m_octet).arg(last); }

    // Replaced in init() for each test and data row. The old folder is deleted at that moment,
    // after cleanup() has closed the documents that lived in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // What the fake discovery announces: name, address, port and, optionally, whether the service
    // can be resolved. Fill it before the exchange starts; empty means that no phone is on the
    // network.
    QList<Phone> m_network;
    int m_octet = 1;
};

void TestWiFiExchange::initTestCase()
{
    // Document type and window class are registered before the first open(), which relies on the
    // document controller making an EditorWindowController for the file.
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    // Nobody sits at the screen during a test, so the hook answers the document controller's
    // alerts with 1. The alerts of the exchange itself are message boxes, which the tests look up
    // with shownAlert().
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; });
    ServiceDiscovery::setFactory([this](QObject *parent) { return new FakeDiscovery(parent, m_network); });
    // A loopback address of this process's own, so that parallel runs never share port 8088.
    m_octet = 1 + int(getpid() % 250);
    // Short limits keep the rows that run into a time-out quick. importWhileTheExchangeWaits()
    // raises the second one for a while and then sets it back to this value.
    EditorWindowController::setWiFiTimeouts(1500, 1500);
    HXActionRouter::sharedRouter().route(new QAction(this)); // the router follows which window is main
    HXDocumentController::setSavePanelHook([](const HXSavePanelRequest &) { return QString(); });
}

void TestWiFiExchange::init()
{
    // unwritableMarkIsReported() can leave a mark in the settings on purpose. Since every datafile
    // here has the same pairing, that mark would make a later test's exchange check against it.
    OnlineDiskTest::forgetUnconfirmedExchanges();
    m_dir = std::make_unique<QTemporaryDir>();
    QDir(m_dir->path()).mkdir(QStringLiteral("folder"));
    // Set anew each time because failuresLoseNothing() points this setting at a path that cannot
    // exist, and may stop at a failed check before putting it back.
    HXUserDefaults::standardUserDefaults().setObject(m_dir->filePath(QStringLiteral("folder")), QStringLiteral("DatafilesFolderPath"));
    // severalPhones() and otherPortIsDropped() store a name here. Left over, it would decide which
    // phone is taken, or whether the sheet asks, in the next test.
    HXUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("DefaultiPhoneName"));
    m_network.clear();
}

void TestWiFiExchange::cleanup()
{
    // A failed check returns from the test at once and can leave boxes open. Boxes and sheets go
    // first, so that the documents are closed with nothing waiting on top of their windows.
    for (QWidget *w : QApplication::topLevelWidgets())
        for (QMessageBox *box : w->findChildren<QMessageBox *>())
            box->done(0);
    // Sheets come from a shared pool and outlive the test, so one left visible would be found by
    // the next test's shownChoice().
    for (HXSheetController *sheet : HXSheetController::pool())
        if (sheet->isVisible())
            sheet->cancel();
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    // Closing may leave objects waiting in deleteLater(). Sending those events here destroys them
    // now, not in the middle of the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Writes root as a property list into the test's folder and opens it like a user's file. The
// result is null if writing or opening fails, or if the first window controller is of another
// class, so callers check it before use. The fixed name has a space in it, which lets roundTrip()
// see how the name is escaped in the request.
EditorWindowController *TestWiFiExchange::open(const QVariantMap &root)
{
    const QString path = m_dir->filePath(QStringLiteral("My Data.qmx"));
    QString error;
    if (!HXPropertyList::writeFile(path, root, &error))
        return nullptr;
    auto *document = HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error);
    if (!document || document->windowControllers().isEmpty())
        return nullptr;
    auto *controller = qobject_cast<EditorWindowController *>(document->windowControllers().first());
    if (controller)
        (void)QTest::qWaitForWindowExposed(controller->mainWindow());
    return controller;
}

// Clears the service and path of an earlier exchange, so that a second run on the same window has
// to find its phone again. The operation must be set before browsing starts and must not be 0,
// because waitUntilIdle() takes 0 as the end.
void TestWiFiExchange::startExchange(EditorWindowController *window, int operation)
{
    window->setServiceChosen(false);
    window->setIPhonePath(QString());
    window->setWiFiOperation(operation);
    EditorWindowController::syncExchange().startBrowsing(window);
}

bool TestWiFiExchange::waitUntilIdle(EditorWindowController *window, int ms)
{
    // Idle means that the exchange ended, not that it succeeded: failed exchanges return to 0 too.
    // Callers therefore look at the alert and the files afterwards. The result is false if ms
    // milliseconds pass first.
    return QTest::qWaitFor([window] { return window->wiFiOperation() == 0; }, ms);
}

void TestWiFiExchange::roundTrip()
{
    FakePhone phone;
    QVERIFY(phone.listen(address(1)));
    m_network = { { QStringLiteral("Phone"), address(1), 8088 } };
    // Record A differs on the two sides: "uno" with true here, "one" with false in the datafile.
    // The merge is expected to take the phone's text, add N from the phone and keep B from the
    // file.
    phone.stored = HXPropertyList::writeXml(datafileRoot(Pairing, { { IdA, QStringLiteral("uno"), true }, { IdN, QStringLiteral("new"), true } }));
    QVERIFY(!phone.stored.isEmpty());
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), false }, { IdB, QStringLiteral("two"), true } }));
    QVERIFY(window);
    startExchange(window);
    QVERIFY(waitUntilIdle(window));
    QVERIFY2(!shownAlert(), shownAlert() ? qPrintable(shownAlert()->informativeText()) : "");
    // One fetch and one upload, in that order. A third request would mean that something was sent
    // twice.
    QCOMPARE(phone.requests.size(), 2);
    QVERIFY(phone.requests.at(0).startsWith("GET //My%20Data HTTP/1.1\r\n"));
    QVERIFY(phone.requests.at(1).startsWith("POST / HTTP/1.1\r\n"));
    const QString path = window->document()->fileName();
    // Every record of both sides once, and the phone now holds the file as saved.
    QCOMPARE(savedValues(path), (QStringList { QStringLiteral("new"), QStringLiteral("two"), QStringLiteral("uno") }));
    QCOMPARE(window->recordForIdentifier(IdA)->fieldValue(Field1), QStringLiteral("uno"));
    // Compared byte for byte: the upload has replaced the copy the phone started with, so this
    // also shows that the file was saved before it was sent.
    QCOMPARE(phone.stored, fileContents(path));
    // The datafiles folder must hold no files once the exchange is over, so a fetched copy may not
    // stay behind.
    QVERIFY(QDir(m_dir->filePath(QStringLiteral("folder"))).entryList(QDir::Files).isEmpty());
    QVERIFY(!window->syncInProgress());
}

// phone.stored stays empty, so the fetch finds no copy. That is no failure: no alert may appear,
// and the upload still follows as the second request.
void TestWiFiExchange::noCopyOnThePhoneSendsTheWholeFile()
{
    FakePhone phone;
    QVERIFY(phone.listen(address(1)));
    m_network = { { QStringLiteral("Phone"), address(1), 8088 } };
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), true } }));
    QVERIFY(window);
    startExchange(window);
    QVERIFY(waitUntilIdle(window));
    QVERIFY(!shownAlert());
    QCOMPARE(phone.requests.size(), 2);
    QVERIFY(phone.requests.at(1).startsWith("POST / HTTP/1.1\r\n"));
    QCOMPARE(phone.stored, fileContents(window->document()->fileName()));
}

void TestWiFiExchange::unwritableMarkIsReported_data()
{
    // When the defaults file cannot be written (its lock cannot be taken): before the merge, or once
    // the phone has the datafile.
    QTest::addColumn<bool>("afterTheAnswer");
    QTest::addColumn<QString>("alert");
    QTest::newRow("the mark cannot be written")
        << false << QStringLiteral("The synchronization could not be recorded in the settings; nothing was changed.");
    QTest::newRow("the mark cannot be removed")
        << true << QStringLiteral("The synchronization went through, but its end could not be recorded in the settings.");
}

// Blocks the settings at one of two moments. Blocked from the start, the exchange must stop before
// either side changes; blocked once the phone has stored the upload, both sides are already merged
// and only the end of the exchange goes unrecorded.
void TestWiFiExchange::unwritableMarkIsReported()
{
    QFETCH(bool, afterTheAnswer);
    QFETCH(QString, alert);
    FakePhone phone;
    QVERIFY(phone.listen(address(1)));
    m_network = { { QStringLiteral("Phone"), address(1), 8088 } };
    phone.stored = HXPropertyList::writeXml(datafileRoot(Pairing, { { IdA, QStringLiteral("uno"), true }, { IdN, QStringLiteral("new"), true } }));
    const QByteArray phoneCopy = phone.stored;
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), false }, { IdB, QStringLiteral("two"), true } }));
    QVERIFY(window);
    const QString path = window->document()->fileName();
    const QByteArray before = fileContents(path);
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    // Writes out pending settings while the lock can still be taken, so that the mark is what
    // meets the obstacle and not something set earlier.
    QVERIFY(defaults.synchronize());
    // A directory at the lock file's path keeps the lock file from being created. Unlike file
    // permissions, this also stops root.
    const QString obstacle = defaults.storePath() + QStringLiteral(".lock");
    const auto block = [obstacle] { QDir().mkpath(obstacle); };
    // Runs on every way out, including a failed check; otherwise later tests could not write their
    // settings. After the removal further down it finds nothing to remove and does no harm.
    const auto unblock = qScopeGuard([obstacle] { QDir().rmdir(obstacle); });
    if (afterTheAnswer)
        phone.postStored = block;
    else
        block();

    startExchange(window);
    QVERIFY(waitUntilIdle(window, 20000));
    // The alert may appear slightly after the operation has gone back to 0, so this check is
    // repeated for a while.
    QTRY_VERIFY(shownAlert());
    QCOMPARE(shownAlert()->text(), alert);
    QDir().rmdir(obstacle);
    const QString mark = UnconfirmedExchange::defaultsKey(Pairing);
    // Reads the settings again after the obstacle is gone, so that the checks below concern what
    // was stored and not what this process still holds in memory.
    defaults.reload();
    if (afterTheAnswer) {
        // The exchange went through; the mark stays for the next exchange to check against.
        QCOMPARE(shownAlert()->informativeText(), QStringLiteral("The next synchronization of this datafile will check its records again."));
        QCOMPARE(phone.stored, fileContents(path));
        QCOMPARE(savedValues(path), (QStringList { QStringLiteral("new"), QStringLiteral("two"), QStringLiteral("uno") }));
        QVERIFY(defaults.hasPersistentValue(mark));
    } else {
        QCOMPARE(phone.stored, phoneCopy);
        QCOMPARE(fileContents(path), before);
        QVERIFY(!defaults.hasPersistentValue(mark));
    }
}

void TestWiFiExchange::failuresLoseNothing_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("network");
    QTest::addColumn<QString>("alert");
    // Tells whether the merge was already saved when the fault struck: false for faults up to and
    // including the fetch, true for those of the upload. The checks on the datafile differ
    // accordingly.
    QTest::addColumn<bool>("merged");
    const QString phone = QStringLiteral("phone");
    const QString timedOut = QStringLiteral("Timed Out Connecting to Server");
    const QString download = QStringLiteral("Download Failed");
    const QString connection = QStringLiteral("Connection Failed");
    QTest::newRow("no service") << int(FakePhone::None) << QStringLiteral("none") << timedOut << false;
    QTest::newRow("no resolve") << int(FakePhone::None) << QStringLiteral("no resolve") << timedOut << false;
    QTest::newRow("GET html") << int(FakePhone::GetHtml) << phone << download << false;
    QTest::newRow("GET 500") << int(FakePhone::Get500) << phone << download << false;
    QTest::newRow("GET dropped mid-body") << int(FakePhone::GetDropped) << phone << download << false;
    QTest::newRow("GET stalled") << int(FakePhone::GetStalled) << phone << download << false;
    QTest::newRow("a broken copy") << int(FakePhone::GetBroken) << phone
                                   << QStringLiteral("The phone's copy could not be read.") << false;
    QTest::newRow("the copy not writable") << int(FakePhone::None) << QStringLiteral("unwritable folder") << download
                                           << false;
    QTest::newRow("POST refused") << int(FakePhone::PostRefused) << phone << connection << true;
    QTest::newRow("POST 500") << int(FakePhone::Post500) << phone << connection << true;
    QTest::newRow("POST dropped") << int(FakePhone::PostDropped) << phone << connection << true;
    QTest::newRow("POST stalled") << int(FakePhone::PostStalled) << phone << connection << true;
}

// Each row runs two exchanges on the same window: one with the fault, which must end in the
// expected alert and leave the phone's copy as it was, and one with a healthy phone, which must
// bring both sides together with no record lost or doubled.
void TestWiFiExchange::failuresLoseNothing()
{
    QFETCH(int, fault);
    QFETCH(QString, network);
    QFETCH(QString, alert);
    QFETCH(bool, merged);
    FakePhone phone;
    QVERIFY(phone.listen(address(1)));
    phone.fault = FakePhone::Fault(fault);
    // For "none" the network stays empty. For "no resolve" the phone is announced, but the fourth
    // value is false, so its address is never found; both rows end in the same time-out.
    if (network != QStringLiteral("none"))
        m_network = { { QStringLiteral("Phone"), address(1), 8088, network != QStringLiteral("no resolve") } };
    const QString folder = HXUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("DatafilesFolderPath"));
    if (network == QStringLiteral("unwritable folder")) {
        // Root writes anywhere, so the folder is put where no folder can be: under a regular file.
        QFile blocker(m_dir->filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        HXUserDefaults::standardUserDefaults().setObject(blocker.fileName() + QStringLiteral("/folder"),
            QStringLiteral("DatafilesFolderPath"));
    }
    phone.stored = HXPropertyList::writeXml(datafileRoot(Pairing, { { IdA, QStringLiteral("uno"), true }, { IdN, QStringLiteral("new"), true } }));
    const QByteArray phoneBefore = phone.stored;
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), false }, { IdB, QStringLiteral("two"), true } }));
    QVERIFY(window);
    const QString path = window->document()->fileName();
    const QByteArray before = fileContents(path);
    // Held in an optional so that the capture can end before the function does. The text is read
    // first because reset() destroys the capture.
    std::optional<StandardErrorCapture> progress(std::in_place);
    startExchange(window);
    QVERIFY(waitUntilIdle(window, 10000));
    const QByteArray lines = progress->text();
    progress.reset();
    // The progress lines must not report a successful upload in any row, including those where the
    // merge itself went well.
    QVERIFY2(!lines.contains("POST succeeded"), lines.constData());
    QMessageBox *box = shownAlert();
    QVERIFY(box);
    QCOMPARE(box->text(), alert);
    QCOMPARE(phone.stored, phoneBefore);
    QVERIFY(QDir(m_dir->filePath(QStringLiteral("folder"))).entryList(QDir::Files).isEmpty());
    if (!merged) {
        QCOMPARE(fileContents(path), before);
        // A failure before the merge leaves the pairing alone, so the next exchange can merge as
        // usual.
        QVERIFY(window->hasSyncID());
    } else {
        // The merge is saved, then the datafile is unpaired (changed, not saved again).
        QCOMPARE(savedValues(path), (QStringList { QStringLiteral("new"), QStringLiteral("two"), QStringLiteral("uno") }));
        QVERIFY(!window->hasSyncID());
        QVERIFY(window->document()->isDocumentEdited());
    }
    // Closes this alert so that the check after the second exchange can see only a new one.
    box->done(0);

    // Then a healthy phone: everything of both sides once, and the phone's copy equals the file.
    HXUserDefaults::standardUserDefaults().setObject(folder, QStringLiteral("DatafilesFolderPath"));
    phone.fault = FakePhone::None;
    QVERIFY(phone.listen(address(1)));
    // Needed for the rows whose network was empty or did not resolve; the others get the same
    // entry again.
    m_network = { { QStringLiteral("Phone"), address(1), 8088 } };
    // After a failed upload the file already holds new, two and uno, but is unpaired and has
    // unsaved changes. It is saved, and the phone starts without a copy, so the second exchange
    // sends the whole file. In the other rows the phone's old copy is merged now. Both ways lead
    // to the same three values.
    if (merged) {
        QVERIFY(window->datafileDocument()->saveDocument());
        phone.stored.clear();
    }
    startExchange(window);
    QVERIFY(waitUntilIdle(window, 10000));
    QVERIFY(!shownAlert());
    QCOMPARE(savedValues(path), (QStringList { QStringLiteral("new"), QStringLiteral("two"), QStringLiteral("uno") }));
    QCOMPARE(phone.stored, fileContents(path));
}

void TestWiFiExchange::severalPhones_data()
{
    QTest::addColumn<QString>("remembered");
    QTest::addColumn<bool>("sheet");
    QTest::newRow("remembered name") << QStringLiteral("Second") << false;
    QTest::newRow("no name") << QString() << true;
    QTest::newRow("a name not on the network") << QStringLiteral("Gone") << true;
}

// A remembered name that is on the network is taken without asking; an empty or absent one brings
// up the sheet. The test picks the second entry, so that merely taking the first phone found would
// fail.
void TestWiFiExchange::severalPhones()
{
    QFETCH(QString, remembered);
    QFETCH(bool, sheet);
    FakePhone first, second;
    QVERIFY(first.listen(address(1)));
    QVERIFY(second.listen(address(2)));
    m_network = { { QStringLiteral("First"), address(1), 8088 }, { QStringLiteral("Second"), address(2), 8088 } };
    if (!remembered.isEmpty())
        HXUserDefaults::standardUserDefaults().setObject(remembered, QStringLiteral("DefaultiPhoneName"));
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), true } }));
    QVERIFY(window);
    startExchange(window);
    if (sheet) {
        QVERIFY(QTest::qWaitFor([] { return shownChoice() != nullptr; }, 3000));
        PortNumberSheetController *choice = shownChoice();
        QCOMPARE(choice->serviceNamesPopup()->count(), 2);
        QCOMPARE(choice->serviceNamesPopup()->itemText(0), QStringLiteral("First"));
        choice->serviceNamesPopup()->setCurrentIndex(1);
        choice->okay();
    }
    QVERIFY(waitUntilIdle(window));
    // The phone that was not chosen must not receive even a fetch.
    QVERIFY(first.requests.isEmpty());
    QCOMPARE(second.requests.size(), 2);
    // The choice made in the sheet becomes the remembered name: "Gone" is replaced by "Second".
    // Where no sheet appeared, the name stays as it was.
    QCOMPARE(HXUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("DefaultiPhoneName")),
        sheet ? QStringLiteral("Second") : remembered);
}

void TestWiFiExchange::otherPortIsDropped()
{
    FakePhone phone;
    QVERIFY(phone.listen(address(1)));
    m_network = { { QStringLiteral("Printer"), address(3), 9000 }, { QStringLiteral("Phone"), address(1), 8088 } };
    // The remembered name is that of the service on port 9000. If it were not dropped for its
    // port, it would be taken at once and the sheet would not appear.
    HXUserDefaults::standardUserDefaults().setObject(QStringLiteral("Printer"), QStringLiteral("DefaultiPhoneName"));
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), true } }));
    QVERIFY(window);
    startExchange(window);
    // The printer is dropped; the one service left is offered once.
    QVERIFY(QTest::qWaitFor([] { return shownChoice() != nullptr; }, 3000));
    PortNumberSheetController *choice = shownChoice();
    QCOMPARE(choice->serviceNamesPopup()->count(), 1);
    QCOMPARE(choice->serviceNamesPopup()->itemText(0), QStringLiteral("Phone"));
    // No phone may be settled on while the sheet is still waiting for an answer.
    QVERIFY(window->iPhonePath().isEmpty());
    choice->okay();
    QVERIFY(waitUntilIdle(window));
    QCOMPARE(phone.requests.size(), 2);
}

// Two phones and no remembered name bring up the sheet, and nobody answers it. The time-out has to
// arrive while the sheet is open, end the exchange and leave the datafile untouched. No FakePhone
// listens, as none should be contacted.
void TestWiFiExchange::timeOutWithNoPhone()
{
    m_network = { { QStringLiteral("First"), address(1), 8088 }, { QStringLiteral("Second"), address(2), 8088 } };
    EditorWindowController *window = open(datafileRoot(Pairing, { { IdA, QStringLiteral("one"), true } }));
    QVERIFY(window);
    const QByteArray before = fileContents(window->document()->fileName());
    startExchange(window);
    QVERIFY(QTest::qWaitFor([] { return shownChoice() != nullptr; }, 3000));
    QVERIFY(QTest::qWaitFor([] { return shownAlert() != nullptr; }, 4000));
    QCOMPARE(shownAlert()->text(), QStringLiteral("Timed Out Connecting to Server"));
    QCOMPARE(shownAlert()->informativeText(),
        QStringLiteral("Perhaps the Quarl Mobil WiFi Server is not active.\nOr, the WiFi network may not be operational."));
    QVERIFY(!window->syncInProgress());
    // A choice made after the time-out finds no services and changes nothing.
    shownChoice()->okay();
    // Gives the event loop time to carry out anything the late choice might have started; checking
    // at once could pass too early.
    QTest::qWait(200);
    QVERIFY(window->iPhonePath().isEmpty());
    QCOMPARE(fileContents(window->document()->fileName()), before);
}

void TestWiFiExchange::importWhileTheExchangeWaits()
{
    FakePhone phone;
    QVERIFY(phone.listen(address(1)));
    m_network = { { QStringLiteral("Phone"), address(1), 8088 } };
    const QVariantMap root
        = datafileRoot(Pairing, { { IdA, QStringLiteral("one"), false }, { IdB, QStringLiteral("two"), false } });
    // Both sides begin with the same records, so the exchange itself changes no values. Any
    // difference at the end could come only from the imported lines.
    phone.stored = HXPropertyList::writeXml(root);
    phone.fault = FakePhone::GetHeldBack;
    EditorWindowController *window = open(root);
    QVERIFY(window);
    // The router follows the active window, so the datafile's window has to be the main one before
    // the import sheet and the synchronize command are used.
    window->mainWindow()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window->mainWindow()));
    QCOMPARE(HXActionRouter::sharedRouter().mainWindow(), window->mainWindow());
    const QString path = window->document()->fileName();
    const QStringList before = savedValues(path);
    const QString lines = m_dir->filePath(QStringLiteral("lines.txt"));
    {
        QFile file(lines);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("three\nfour\nfive\n");
    }

    // Before the exchange the datafile takes the lines.
    auto *sheet = HXSheetController::controller<ImportTabDelimitedSheetController>();
    sheet->importTabDelimitedFileAtPath(window, lines);
    QVERIFY(sheet->isVisible());
    // The counterpart to the later check: the button is enabled without an exchange, so finding it
    // disabled afterwards is due to the exchange.
    QVERIFY(sheet->appendToCurrentButton()->isEnabled());
    sheet->cancel();

    // While the phone holds back its copy, the exchange's datafile is no destination: the lines go
    // into a new datafile, and the phone gets the datafile as it was.
    EditorWindowController::setWiFiTimeouts(1500, 10000);
    HXUserDefaults::standardUserDefaults().setInteger(2, QStringLiteral("DefaultSynchMethod")); // Wi-Fi
    window->synchronizeDatafiles();
    // Waits until the fetch has reached the phone, so that the import surely falls within the
    // exchange.
    QTRY_COMPARE(phone.requests.size(), 1);
    QVERIFY(phone.requests.first().startsWith("GET "));
    sheet->importTabDelimitedFileAtPath(window, lines);
    QVERIFY(sheet->isVisible());
    QVERIFY(!sheet->appendToCurrentButton()->isEnabled());
    QVERIFY(!sheet->mergeIntoCurrentButton()->isEnabled());
    QVERIFY(sheet->createNewIsOn());
    sheet->okay();
    // Kept in a variable so that the short time-outs are restored before a failed check can leave
    // the function.
    const bool idle = waitUntilIdle(window, 12000);
    EditorWindowController::setWiFiTimeouts(1500, 1500);
    QVERIFY(idle);
    QVERIFY2(!shownAlert(), shownAlert() ? qPrintable(shownAlert()->informativeText()) : "");
    QCOMPARE(phone.requests.size(), 2);
    QVERIFY(phone.requests.at(1).startsWith("POST / HTTP/1.1\r\n"));
    // savedValues() takes a path, so the bytes the phone received are first written to a file of
    // their own.
    const QString received = m_dir->filePath(QStringLiteral("received.qmx"));
    {
        QFile file(received);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(phone.stored);
    }
    QCOMPARE(savedValues(received), before);
    QCOMPARE(savedValues(path), before);
    // The import must have opened a second window. Its three records are the lines three, four and
    // five.
    EditorWindowController *imported = nullptr;
    for (EditorWindowController *other : EditorWindowController::allControllers())
        if (other != window)
            imported = other;
    QVERIFY(imported);
    QCOMPARE(imported->catalog()->count(), 3);
}

QTEST_MAIN(TestWiFiExchange)
#include "tst_wifiexchange.moc"
