// A screen reader's presses of the program's menu commands, under a real X server: the program's
// accessibility bridge registers it on the accessibility bus (AT-SPI, started through a session bus of
// the test's own), the test finds the commands there by walking the tree as a screen reader does, and
// another process (dbus-send) presses them while the program runs a long import. The phone of the
// Wi-Fi exchange is a local server on a loopback address.

#include "AccessibilityBus.h"
#include "app/MainController.h"
#include "controllers/HXApplication.h"
#include "controllers/HXDocumentController.h"
#include "controllers/HXSheetController.h"
#include "datafile/SubsetSortedData.h"
#include "editor/EditorWindowController.h"
#include "editor_helpers.h"
#include "import/ImportTabDelimitedSheetController.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"
#include "sync/ServiceDiscovery.h"
#include "wifi_helpers.h"
#include "ShowWatcher.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace WiFiTesting;
using namespace TestSupport;

namespace {

/// A press of an accessible object's first action ("Press") by another process, `delayMs` after its
/// start, as a screen reader sends it.
class Press : public QProcess
{
public:
    Press(const QString &bus, const Node &node, int delayMs, std::function<void()> answered)
    {
        QObject::connect(this, &QProcess::finished, this, [answered](int, QProcess::ExitStatus) { answered(); });
        start(u"sh"_s,
            { u"-c"_s,
                u"sleep %1; exec dbus-send --bus=\"$0\" --print-reply --dest=\"$1\" \"$2\" org.a11y.atspi.Action.DoAction int32:0"_s
                    .arg(delayMs / 1000.0),
                bus, node.service, node.path });
    }
    ~Press() override { waitForFinished(30000); }
    bool pressed() const { return state() == NotRunning && exitStatus() == NormalExit && exitCode() == 0; }
};

} // namespace

class TestScreenReaderUnderWindowManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void synchronizePressedDuringAnImport();

private:
    std::unique_ptr<MainController> m_controller;
    AccessibilityBus m_reader;
    QTemporaryDir m_dir;
    QList<Phone> m_network;
};

void TestScreenReaderUnderWindowManager::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server with a window manager (run through tests/wm/run-under-wm.sh)");
    QVERIFY2(m_reader.connect(), "no accessibility bus could be started (at-spi2-core)");
    EditorTestSupport::setUpEditorTests();
    m_controller = EditorTestSupport::launchApplication(m_dir.filePath(u"Datafiles"_s));
    ServiceDiscovery::setFactory([this](QObject *parent) { return new FakeDiscovery(parent, m_network); });
    EditorWindowController::setWiFiTimeouts(1500, 30000);
    HXUserDefaults::standardUserDefaults().setInteger(2, u"DefaultSynchMethod"_s); // Wi-Fi
}

void TestScreenReaderUnderWindowManager::cleanupTestCase()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        for (QMessageBox *box : w->findChildren<QMessageBox *>())
            box->done(0);
    EditorTestSupport::closeAllDocuments();
    m_controller.reset();
}

void TestScreenReaderUnderWindowManager::synchronizePressedDuringAnImport()
{
    // A paired datafile, and its phone on a loopback address of this process's own (the Wi-Fi
    // exchange's tests use 127.0.x.y).
    const QString phoneAddress = u"127.3.%1.%2"_s.arg(getpid() / 250 % 250).arg(1 + getpid() % 250);
    FakePhone phone;
    QVERIFY(phone.listen(phoneAddress));
    m_network = { { u"Phone"_s, phoneAddress, 8088 } };
    const QVariantMap root = OnlineDiskTest::datafileRoot(OnlineDiskTest::Pairing,
        { { OnlineDiskTest::IdA, u"one"_s, false }, { OnlineDiskTest::IdB, u"two"_s, false } });
    phone.stored = HXPropertyList::writeXml(root);
    const QString path = m_dir.filePath(u"Datafiles/Paired.qmx"_s);
    QVERIFY(HXPropertyList::writeFile(path, root));
    HXDocument *document = HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true);
    auto *window = document ? qobject_cast<EditorWindowController *>(document->windowControllers().value(0)) : nullptr;
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowActive(window->window()));
    // The program joins the accessibility bus with its first window.
    const Node application = m_reader.application(getpid(), 20000);
    QVERIFY2(application.isValid(), "the program never registered on the accessibility bus");
    const Node synchronize = m_reader.menuCommand(
        application, window->window()->windowTitle().remove(u"[*]"_s), u"File"_s, u"Synchronize..."_s);
    QVERIFY2(synchronize.isValid(), "File ▸ Synchronize... is not on the accessibility bus");

    const QString lines = m_dir.filePath(u"lines.txt"_s);
    {
        QFile file(lines);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray text;
        text.reserve(1000000 * 15);
        for (int i = 1; i <= 1000000; ++i)
            text += "Line " + QByteArray::number(i) + '\n';
        file.write(text);
    }
    auto *sheet = HXSheetController::controller<ImportTabDelimitedSheetController>();
    sheet->importTabDelimitedFileAtPath(window, lines);
    QVERIFY(sheet->isVisible());
    QVERIFY(sheet->appendToCurrentButton()->isEnabled());
    sheet->appendToCurrentButton()->click();

    // Synchronize pressed 0.3 s after the import's progress sheet shows: the press is answered while
    // the import runs, and no request reaches the phone.
    std::unique_ptr<Press> press;
    bool answeredWhileImporting = false;
    ShowWatcher shown(u"progressPanel"_s, [&](QWidget *) {
        press = std::make_unique<Press>(
            m_reader.address(), synchronize, 300, [&] { answeredWhileImporting = window->progressPanelShown(); });
    });
    sheet->okay();
    QCOMPARE(window->catalog()->count(), 1000002);
    QVERIFY2(press, "the import showed no progress sheet");
    QVERIFY2(phone.requests.isEmpty(), phone.requests.value(0).left(200).constData());
    QTRY_VERIFY(press->pressed());
    QVERIFY2(answeredWhileImporting, "the press was answered only after the import");
    QTest::qWait(2000);
    QVERIFY2(phone.requests.isEmpty(), phone.requests.value(0).left(200).constData());
    QVERIFY(!window->syncInProgress());

    // Pressed now, Synchronize asks to save the imported records and then runs the exchange: the phone
    // gets every record.
    press = std::make_unique<Press>(m_reader.address(), synchronize, 0, [] {});
    QTRY_VERIFY(press->pressed());
    QMessageBox *question = nullptr;
    QTRY_VERIFY((question = shownAlert()));
    QVERIFY2(question->text().startsWith(u"Save changes"_s), qPrintable(question->text()));
    QPushButton *save = nullptr;
    for (QAbstractButton *button : question->buttons())
        if (button->text() == u"Save Changes"_s)
            save = qobject_cast<QPushButton *>(button);
    QVERIFY(save);
    save->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->wiFiOperation() == 0, 120000);
    QVERIFY2(!shownAlert(), shownAlert() ? qPrintable(shownAlert()->informativeText()) : "");
    QCOMPARE(phone.requests.size(), 2);
    QVERIFY(phone.requests.at(0).startsWith("GET "));
    QVERIFY(phone.requests.at(1).startsWith("POST / HTTP/1.1\r\n"));
    QCOMPARE(phone.stored, WiFiTesting::fileContents(path));
    QVERIFY(phone.stored.contains("Line 1000000"));
}

int main(int argc, char *argv[])
{
    if (!TestSupport::runInScreenReaderSession(argc, argv)) {
        qWarning("dbus-run-session could not be started");
        return 1;
    }
    HXApplication application(argc, argv);
    TestScreenReaderUnderWindowManager test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenreaderunderwm.moc"
