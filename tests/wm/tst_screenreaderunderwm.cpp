// A screen reader's presses of the program's menu commands, under a real X server: the program's
// accessibility bridge registers it on the accessibility bus (AT-SPI, started through a session bus of
// the test's own), the test finds the commands there by walking the tree as a screen reader does, and
// another process (dbus-send) presses them while the program runs a long import. The phone of the
// Wi-Fi exchange is a local server on a loopback address.

#include "PrivateSessionBus.h"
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

namespace {

// The roles of AT-SPI's Accessible interface that lead from a window to its menu commands.
constexpr uint RoleFrame = 23;
constexpr uint RoleMenuBar = 34;
constexpr uint RoleMenuItem = 35;
constexpr uint RolePopupMenu = 41;

/// An object on the accessibility bus: the connection that holds it and its path there.
struct Node
{
    QString service;
    QString path;
    bool isValid() const { return !service.isEmpty(); }
};

/// What a screen reader sees of the accessibility bus, from a connection of its own. The program
/// answers on this thread, so each call waits with the event loop running.
class AccessibilityBus
{
public:
    bool connect()
    {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(u"org.a11y.Bus"_s, u"/org/a11y/bus"_s, u"org.a11y.Bus"_s, u"GetAddress"_s),
            QDBus::Block, 10000);
        if (reply.type() != QDBusMessage::ReplyMessage)
            return false;
        m_address = reply.arguments().value(0).toString();
        m_bus = QDBusConnection::connectToBus(m_address, u"screen reader"_s);
        return m_bus.isConnected();
    }
    QString address() const { return m_address; }

    /// The application that the process `pid` registered, once the registry lists it.
    Node application(qint64 pid, int ms)
    {
        QElapsedTimer waited;
        waited.start();
        do {
            for (const Node &node : children({ u"org.a11y.atspi.Registry"_s, u"/org/a11y/atspi/accessible/root"_s })) {
                const QDBusReply<uint> owner = m_bus.interface()->servicePid(node.service);
                if (owner.isValid() && owner.value() == pid)
                    return node;
            }
            QTest::qWait(50);
        } while (waited.elapsed() < ms);
        return {};
    }

    QList<Node> children(const Node &node)
    {
        const QDBusMessage reply = call(node, u"org.a11y.atspi.Accessible"_s, u"GetChildren"_s);
        QList<Node> children;
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return children;
        const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            Node child;
            QDBusObjectPath path;
            list.beginStructure();
            list >> child.service >> path;
            list.endStructure();
            child.path = path.path();
            children.append(child);
        }
        list.endArray();
        return children;
    }

    QString name(const Node &node)
    {
        const QDBusMessage reply
            = call(node, u"org.freedesktop.DBus.Properties"_s, u"Get"_s, { u"org.a11y.atspi.Accessible"_s, u"Name"_s });
        return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
    }

    uint role(const Node &node)
    {
        return call(node, u"org.a11y.atspi.Accessible"_s, u"GetRole"_s).arguments().value(0).toUInt();
    }

    /// The first child of `node` with `role`, and with `name` unless that is empty.
    Node child(const Node &node, uint role, const QString &name = {})
    {
        for (const Node &child : children(node))
            if (this->role(child) == role && (name.isEmpty() || this->name(child) == name))
                return child;
        return {};
    }

    /// A menu command of a window, found as a screen reader reads it: the window's frame, its menu bar,
    /// the menu's item, the menu, the command's item.
    Node menuCommand(const Node &application, const QString &window, const QString &menu, const QString &command)
    {
        Node node = child(application, RoleFrame, window);
        for (const auto &[role, name] : { std::pair { RoleMenuBar, QString() }, std::pair { RoleMenuItem, menu },
                 std::pair { RolePopupMenu, QString() }, std::pair { RoleMenuItem, command } })
            if (node.isValid())
                node = child(node, role, name);
        return node;
    }

private:
    QDBusMessage call(
        const Node &node, const QString &interface, const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
        message.setArguments(arguments);
        return m_bus.call(message, QDBus::BlockWithGui, 10000);
    }

    QString m_address;
    QDBusConnection m_bus { QString() };
};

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
    QVERIFY(QDir().mkpath(m_dir.filePath(u"Datafiles"_s)));
    HXUserDefaults::standardUserDefaults().setString(m_dir.filePath(u"Datafiles"_s), u"DatafilesFolderPath"_s);
    m_controller = std::make_unique<MainController>();
    m_controller->init();
    HXApplication::sharedApplication()->setDelegate(m_controller.get());
    HXApplication::sharedApplication()->finishLaunching({});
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
    // The accessibility bus is started through the session bus: one of the test's own, and the
    // program's bridge to it on from the start, as a screen reader's session has it.
    if (!TestSupport::runOnPrivateSessionBus(argc, argv)) {
        qWarning("dbus-run-session could not be started");
        return 1;
    }
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    HXApplication application(argc, argv);
    TestScreenReaderUnderWindowManager test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenreaderunderwm.moc"
