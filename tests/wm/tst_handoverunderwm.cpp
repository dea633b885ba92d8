// The program itself, started twice on one display: the second hands its datafiles to the first over
// the session bus and ends, unless it has no session bus or another defaults file, when it runs beside
// the first. Both programs are real processes; what they show is read from the X server.

#include "platform/HXPropertyList.h"

#include "PrivateSessionBus.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include "ProgramWindows.h"

#include <csignal>

using namespace Qt::StringLiterals;
using namespace ProgramWindows;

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
    QProcessEnvironment environment = homeEnvironment(home);
    // An address where no bus listens: the program finds no session bus.
    if (!bus)
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path="_s + m_dir->filePath(u"no-bus"_s));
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

QUARL_TEST_MAIN_ON_PRIVATE_BUS(TestHandOverUnderWindowManager, QApplication)

#include "tst_handoverunderwm.moc"
