// The program itself, started twice on one display: the second hands its datafiles to the first over
// the session bus and ends, unless it has no session bus or another defaults file, when it runs beside
// the first. Both programs are real processes; what they show is read from the X server.

#include "platform/HXPropertyList.h"

#include "PrivateSessionBus.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

Display *xDisplay()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

QList<unsigned long> windowListProperty(Window window, const char *name, Atom type)
{
    QList<unsigned long> values;
    Display *display = xDisplay();
    if (!display)
        return values;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 4096, False, type, &actual, &format,
            &count, &after, &data)
            == Success
        && data && format == 32) {
        const auto *items = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < count; ++i)
            values.append(items[i]);
    }
    if (data)
        XFree(data);
    return values;
}

QString windowName(Window window)
{
    Display *display = xDisplay();
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    QString name;
    if (XGetWindowProperty(display, window, XInternAtom(display, "_NET_WM_NAME", False), 0, 1024, False,
            XInternAtom(display, "UTF8_STRING", False), &actual, &format, &count, &after, &data)
            == Success
        && data)
        name = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(count));
    if (data)
        XFree(data);
    return name;
}

/// A client window as the window manager lists it.
struct Client
{
    Window id = 0;
    qint64 pid = 0;
    QString name;
    Window transientFor = 0;
    bool hidden = false;
};

/// The client windows in the window manager's stacking order, bottom first.
QList<Client> clients()
{
    QList<Client> result;
    Display *display = xDisplay();
    if (!display)
        return result;
    XSync(display, False);
    const Atom hidden = XInternAtom(display, "_NET_WM_STATE_HIDDEN", False);
    for (unsigned long id : windowListProperty(DefaultRootWindow(display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW)) {
        Client client;
        client.id = Window(id);
        client.pid = qint64(windowListProperty(client.id, "_NET_WM_PID", XA_CARDINAL).value(0));
        client.name = windowName(client.id);
        Window owner = 0;
        if (XGetTransientForHint(display, client.id, &owner))
            client.transientFor = owner;
        client.hidden = windowListProperty(client.id, "_NET_WM_STATE", XA_ATOM).contains(hidden);
        result.append(client);
    }
    return result;
}

/// True when `client` is the window of the datafile `name` (Name for Name.qmx; the title may go on
/// with the program's name).
bool titled(const Client &client, const QString &name)
{
    const QString file = name + u".qmx"_s;
    return client.name == file || client.name.startsWith(file + u' ');
}

/// The datafile windows of `pid` on the datafile `name`.
QList<Client> windowsNamed(const QString &name, qint64 pid)
{
    QList<Client> found;
    for (const Client &client : clients())
        if (client.pid == pid && titled(client, name))
            found.append(client);
    return found;
}

/// True when the top client window (the sheets of a window aside) is the datafile window `name`.
bool onTop(const QString &name, qint64 pid)
{
    const QList<Client> all = clients();
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        if (all[i].transientFor)
            continue;
        return all[i].pid == pid && titled(all[i], name);
    }
    return false;
}

void shoot(const QString &name)
{
    const QString prefix = qEnvironmentVariable("QUARL_TEST_SHOTS");
    if (!prefix.isEmpty())
        QGuiApplication::primaryScreen()->grabWindow(0).save(prefix + name + u".png"_s);
}

QString programPath()
{
    return qEnvironmentVariable("QUARL_BUNDLE_DIR") + u"/Contents/bin/quarl-desk"_s;
}

/// A copy of the program with its own environment; ended (SIGTERM, then SIGKILL) when it goes.
class Program
{
public:
    Program(const QProcessEnvironment &environment, const QStringList &arguments, const QString &folder = QString())
    {
        m_process.setProcessEnvironment(environment);
        if (!folder.isEmpty())
            m_process.setWorkingDirectory(folder);
        m_process.setProcessChannelMode(QProcess::ForwardedChannels);
        m_process.start(programPath(), arguments);
    }
    ~Program()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    qint64 pid() const { return m_pid; }
    bool started()
    {
        if (!m_process.waitForStarted(10000))
            return false;
        m_pid = m_process.processId();
        return true;
    }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    /// Waits for the end; false when it is still running after `ms`.
    bool ended(int ms) { return QTest::qWaitFor([this] { return !running(); }, ms); }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }

private:
    QProcess m_process;
    qint64 m_pid = 0;
};

} // namespace

class TestHandOverUnderWindowManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void secondProgramHandsOver_data();
    void secondProgramHandsOver();
    void secondProgramRunsAlone_data();
    void secondProgramRunsAlone();

private:
    /// The environment of a program whose HOME is `home`, on the test's session bus or, when `bus` is
    /// false, on none.
    QProcessEnvironment environmentFor(const QString &home, bool bus = true) const;
    /// Writes a datafile of the fixture's records at `path`, network-shared when `shared`.
    void writeDatafile(const QString &path, bool shared);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestHandOverUnderWindowManager::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server with a window manager (run through tests/wm/run-under-wm.sh)");
}

void TestHandOverUnderWindowManager::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QProcessEnvironment TestHandOverUnderWindowManager::environmentFor(const QString &home, bool bus) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QDir().mkpath(home + u"/Documents/Quarl/Quarl 3 Datafiles"_s);
    QDir().mkpath(home + u"/.config"_s);
    environment.insert(u"HOME"_s, home);
    environment.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
    // An address where no bus listens: the program finds no session bus.
    if (!bus)
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + m_dir->filePath(u"no-bus"_s));
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    return environment;
}

void TestHandOverUnderWindowManager::writeDatafile(const QString &path, bool shared)
{
    QVariantMap root = HXPropertyList::readFile(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx")).toMap();
    QVERIFY(!root.isEmpty());
    QVariantMap settings = root.value(u"Settings"_s).toMap();
    settings.insert(u"NetworkShared"_s, shared);
    root.insert(u"Settings"_s, settings);
    QVERIFY(HXPropertyList::writeFile(path, root));
}

void TestHandOverUnderWindowManager::secondProgramHandsOver_data()
{
    // The second program's datafile ("" for none), the window expected on top afterwards, and whether
    // the first program's windows are minimised before the second starts.
    QTest::addColumn<QString>("handed");
    QTest::addColumn<QString>("front");
    QTest::addColumn<bool>("minimised");
    QTest::newRow("a datafile not open yet") << u"Three"_s << u"Three"_s << false;
    QTest::newRow("a datafile already open, behind another") << u"One"_s << u"One"_s << false;
    QTest::newRow("no datafile, every window minimised") << QString() << u"One"_s << true;
}

void TestHandOverUnderWindowManager::secondProgramHandsOver()
{
    QFETCH(QString, handed);
    QFETCH(QString, front);
    QFETCH(bool, minimised);
    for (const QString &name : { u"One"_s, u"Two"_s, u"Three"_s })
        writeDatafile(m_dir->filePath(name + u".qmx"_s), false);
    const QProcessEnvironment environment = environmentFor(m_dir->filePath(u"home"_s));

    Program first(environment, { m_dir->filePath(u"One.qmx"_s), m_dir->filePath(u"Two.qmx"_s) });
    QVERIFY(first.started());
    QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(u"One"_s, first.pid()).size() == 1 && windowsNamed(u"Two"_s, first.pid()).size() == 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(onTop(u"Two"_s, first.pid()), 10000);
    if (minimised) {
        for (const QString &name : { u"One"_s, u"Two"_s })
            XIconifyWindow(xDisplay(), windowsNamed(name, first.pid()).first().id, DefaultScreen(xDisplay()));
        QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(u"One"_s, first.pid()).first().hidden
                && windowsNamed(u"Two"_s, first.pid()).first().hidden,
            10000);
    }
    const QList<Client> before = clients();

    // Started in the datafiles' folder with a path relative to it, where the first runs elsewhere.
    Program second(environment, handed.isEmpty() ? QStringList() : QStringList { handed + u".qmx"_s }, m_dir->path());
    QVERIFY(second.started());
    QVERIFY(second.ended(15000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(first.running());

    QTRY_VERIFY_WITH_TIMEOUT(onTop(front, first.pid()), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!windowsNamed(front, first.pid()).first().hidden, 10000);
    // Coming to the front restores the first minimised window only, as becoming active does.
    if (minimised) {
        QTest::qWait(500);
        QVERIFY(windowsNamed(u"Two"_s, first.pid()).first().hidden);
    }
    shoot(u"handover-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    // One process shows every window; each datafile has one window.
    for (const Client &client : clients())
        QCOMPARE(client.pid, first.pid());
    for (const QString &name : { u"One"_s, u"Two"_s })
        QCOMPARE(windowsNamed(name, first.pid()).size(), 1);
    QCOMPARE(windowsNamed(u"Three"_s, first.pid()).size(), handed == u"Three"_s ? 1 : 0);
    if (handed != u"Three"_s)
        QCOMPARE(clients().size(), before.size());
}

void TestHandOverUnderWindowManager::secondProgramRunsAlone_data()
{
    // Where the second program runs on its own, and what the first one is doing meanwhile.
    QTest::addColumn<bool>("withBus");
    QTest::addColumn<bool>("otherHome");
    QTest::addColumn<QString>("first");
    QTest::newRow("no session bus") << false << false << u"running"_s;
    QTest::newRow("another HOME on the same bus and display") << true << true << u"running"_s;
    QTest::newRow("the running program is quitting") << true << false << u"quitting"_s;
    QTest::newRow("the running program does not answer") << true << false << u"stopped"_s;
}

void TestHandOverUnderWindowManager::secondProgramRunsAlone()
{
    QFETCH(bool, withBus);
    QFETCH(bool, otherHome);
    QFETCH(QString, first);
    const QString shared = m_dir->filePath(u"Shared.qmx"_s);
    writeDatafile(shared, true);
    const QString lock = m_dir->filePath(u"Shared.lock"_s);
    const QString home = m_dir->filePath(u"home"_s);
    const QProcessEnvironment environment = environmentFor(home);
    // Quitting asks first: the program stays in its quit until the question is answered.
    const QString defaults = home + u"/.config/com.quarl.QuarlDesk.plist"_s;
    if (first == u"quitting"_s)
        QVERIFY(HXPropertyList::writeFile(defaults, QVariantMap { { u"SharedConfirmQuit"_s, true } }));

    Program running(environment, { shared });
    QVERIFY(running.started());
    QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(u"Shared"_s, running.pid()).size() == 1, 20000);
    QVERIFY(QFileInfo::exists(lock));
    const auto stopped = qScopeGuard([&] { ::kill(pid_t(running.pid()), SIGCONT); });
    if (first == u"quitting"_s) {
        const qsizetype windows = clients().size();
        ::kill(pid_t(running.pid()), SIGTERM);
        QTRY_VERIFY_WITH_TIMEOUT(clients().size() > windows, 10000); // the quit question
        QVERIFY(running.running());
        // The second program then quits without asking.
        QVariantMap settings = HXPropertyList::readFile(defaults).toMap();
        settings.remove(u"SharedConfirmQuit"_s);
        QVERIFY(HXPropertyList::writeFile(defaults, settings));
    } else if (first == u"stopped"_s) {
        ::kill(pid_t(running.pid()), SIGSTOP);
    }

    QElapsedTimer clock;
    clock.start();
    Program second(environmentFor(otherHome ? m_dir->filePath(u"other-home"_s) : home, withBus),
        { shared });
    QVERIFY(second.started());
    // It runs on its own: its own window on the datafile, read-only under the lock's warning.
    QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(u"Shared"_s, second.pid()).size() == 1, 20000);
    // A program that does not answer is waited for five seconds.
    if (first == u"stopped"_s)
        QVERIFY2(clock.elapsed() >= 5000, qPrintable(QString::number(clock.elapsed())));
    const Window window = windowsNamed(u"Shared"_s, second.pid()).first().id;
    const auto sheets = [&] {
        QList<Client> found;
        for (const Client &client : clients())
            if (client.pid == second.pid() && client.transientFor == window)
                found.append(client);
        return found;
    };
    QTRY_VERIFY_WITH_TIMEOUT(sheets().size() == 1, 10000);
    QVERIFY2(sheets().first().name.startsWith(u"This datafile is l"_s), qPrintable(sheets().first().name));
    shoot(u"runs-alone-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    QVERIFY(second.running());
    QVERIFY(running.running());
    QCOMPARE(windowsNamed(u"Shared"_s, running.pid()).size(), 1);

    // The lock stays the first program's: the second one leaves it when it quits.
    ::kill(pid_t(second.pid()), SIGTERM);
    QVERIFY(second.ended(10000));
    QVERIFY(QFileInfo::exists(lock));
}

int main(int argc, char *argv[])
{
    if (!TestSupport::runOnPrivateSessionBus(argc, argv)) {
        qWarning("dbus-run-session could not be started");
        return 1;
    }
    QApplication app(argc, argv);
    TestHandOverUnderWindowManager test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_handoverunderwm.moc"
