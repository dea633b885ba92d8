// The hand-over between two copies of the program when the running one is late: stopped, or quitting
// while the new one starts. Whatever the timing, a datafile handed over opens in exactly one program,
// the one the caller's outcome names, and a copy that ran alone takes the session's bus names once the
// running one has gone. The programs are real processes on one display and one private session bus;
// what they show is read from the X server, who owns a name from the bus.

#include "platform/HXPropertyList.h"

#include "PrivateSessionBus.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <memory>

#include <sys/stat.h>

#include "ProgramWindows.h"

using namespace Qt::StringLiterals;
using namespace ProgramWindows;

namespace {

const QString servicesName = u"com.quarl.QuarlDesk"_s;
const QString sessionPrefix = u"com.quarl.QuarlDesk.Session."_s;

/// The process that owns `name` on the session bus; 0 when nobody does.
qint64 ownerPid(const QString &name)
{
    const QDBusReply<uint> pid = QDBusConnection::sessionBus().interface()->servicePid(name);
    return pid.isValid() ? qint64(pid.value()) : 0;
}

/// The session names owned on the bus (one per defaults file and display).
QStringList sessionNames()
{
    QStringList names = QDBusConnection::sessionBus().interface()->registeredServiceNames().value();
    names.removeIf([](const QString &name) { return !name.startsWith(sessionPrefix); });
    return names;
}

/// True when `pid` owns the one session name and the Services' name.
bool ownsBothNames(qint64 pid)
{
    const QStringList sessions = sessionNames();
    return sessions.size() == 1 && ownerPid(sessions.first()) == pid && ownerPid(servicesName) == pid;
}

/// What tells one writing of a file from another: a whole write (a new file put in place) gives it a
/// new inode and time.
QPair<qint64, qint64> fileStamp(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return { qint64(status.st_ino), qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec };
}

} // namespace

class TestHandOverRaceUnderWindowManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void stoppedProgram_data();
    void stoppedProgram();
    void loneProgramTakesNames();
    void quitDuringHandOver_data();
    void quitDuringHandOver();

private:
    /// A home and the datafiles One, Two and Three in a new folder under the test's; the program's
    /// environment for that home.
    QProcessEnvironment prepare(const QString &folder, const QVariantMap &defaults = {});
    /// The first copy, started on One.qmx; null (with the test failed) when its window does not show.
    std::unique_ptr<Program> startFirst(const QProcessEnvironment &environment);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
};

void TestHandOverRaceUnderWindowManager::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server with a window manager (run through tests/wm/run-under-wm.sh)");
}

void TestHandOverRaceUnderWindowManager::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

QProcessEnvironment TestHandOverRaceUnderWindowManager::prepare(const QString &folder, const QVariantMap &defaults)
{
    m_folder = m_dir->filePath(folder);
    const QString home = m_folder + u"/home"_s;
    const QProcessEnvironment environment = homeEnvironment(home);
    const QVariant contacts = HXPropertyList::readFile(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx"));
    for (const QString &name : { u"One"_s, u"Two"_s, u"Three"_s })
        HXPropertyList::writeFile(m_folder + u'/' + name + u".qmx"_s, contacts);
    if (!defaults.isEmpty())
        HXPropertyList::writeFile(home + u"/.config/com.quarl.QuarlDesk.plist"_s, defaults);
    return environment;
}

std::unique_ptr<Program> TestHandOverRaceUnderWindowManager::startFirst(const QProcessEnvironment &environment)
{
    auto first = std::make_unique<Program>(environment, QStringList { m_folder + u"/One.qmx"_s });
    if (!first->started()) {
        QTest::qFail("the first copy did not start", __FILE__, __LINE__);
        return nullptr;
    }
    // Its window shows, and it owns both names: its launch has finished.
    if (!QTest::qWaitFor(
            [&] { return windowsNamed(u"One"_s, first->pid()).size() == 1 && ownsBothNames(first->pid()); }, 20000)) {
        QTest::qFail("the first copy did not show One.qmx and take its names", __FILE__, __LINE__);
        return nullptr;
    }
    return first;
}

void TestHandOverRaceUnderWindowManager::stoppedProgram_data()
{
    // How long the first copy is stopped (-1: never continued), and whether the caller's wait outlasts it.
    QTest::addColumn<int>("stoppedMs");
    QTest::addColumn<bool>("handedOver");
    QTest::newRow("continued within the wait") << 2000 << true;
    QTest::newRow("continued after the wait") << 8000 << false;
    QTest::newRow("never continued") << -1 << false;
}

void TestHandOverRaceUnderWindowManager::stoppedProgram()
{
    QFETCH(int, stoppedMs);
    QFETCH(bool, handedOver);
    const QProcessEnvironment environment = prepare(u"run"_s);
    std::unique_ptr<Program> first = startFirst(environment);
    QVERIFY(first);

    first->signal(SIGSTOP);
    QElapsedTimer clock;
    clock.start();
    Program second(environment, { m_folder + u"/Two.qmx"_s });
    QVERIFY(second.started());
    if (handedOver) {
        QTest::qWait(stoppedMs);
        first->signal(SIGCONT);
        // The late answer still comes within the caller's wait: it ends, and the first copy shows the file.
        QVERIFY(second.ended(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(windowsNamed(u"Two"_s, first->pid()).size(), 1, 10000);
    } else {
        // The caller runs alone after its wait, and shows the file by itself.
        QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(u"Two"_s, second.pid()).size() == 1, 7000);
        QVERIFY2(clock.elapsed() <= 7000, qPrintable(QString::number(clock.elapsed())));
        if (stoppedMs > 0) {
            QTest::qWait(qMax(0, stoppedMs - int(clock.elapsed())));
            // The first copy comes back with the call still on its connection, and drops it.
            first->signal(SIGCONT);
        } else {
            first->signal(SIGKILL);
            QVERIFY(first->ended(10000));
        }
        QVERIFY(second.running());
    }
    const qint64 opener = handedOver ? first->pid() : second.pid();
    QTest::qWait(10000);
    shoot(u"stopped-"_s + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    const QList<Client> shown = windowsNamed(u"Two"_s);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first().pid, opener);
    if (stoppedMs > 0)
        QCOMPARE(windowsNamed(u"One"_s, first->pid()).size(), 1);
}

void TestHandOverRaceUnderWindowManager::loneProgramTakesNames()
{
    const QProcessEnvironment environment
        = prepare(u"run"_s, { { u"PreferredServicesDatafilePath"_s, m_dir->filePath(u"run/Two.qmx"_s) } });
    std::unique_ptr<Program> first = startFirst(environment);
    QVERIFY(first);
    first->signal(SIGSTOP);
    Program second(environment, { m_folder + u"/Two.qmx"_s });
    QVERIFY(second.started());
    QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(u"Two"_s, second.pid()).size() == 1, 10000);
    first->signal(SIGCONT);
    QTRY_VERIFY_WITH_TIMEOUT(ownsBothNames(first->pid()), 10000);

    // The first copy quits: the lone one owns both names at once.
    first->signal(SIGTERM);
    QVERIFY(first->ended(10000));
    QElapsedTimer clock;
    clock.start();
    QTRY_VERIFY_WITH_TIMEOUT(ownsBothNames(second.pid()), 2000);
    qInfo("the lone copy owned both names %lld ms after the first ended", clock.elapsed());

    // The next launch hands over to it.
    Program third(environment, { m_folder + u"/Three.qmx"_s });
    QVERIFY(third.started());
    QVERIFY(third.ended(10000));
    QCOMPARE(third.exitStatus(), QProcess::NormalExit);
    QCOMPARE(third.exitCode(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(windowsNamed(u"Three"_s, second.pid()).size() == 1, 10000);
    QCOMPARE(windowsNamed(u"Three"_s).size(), 1);

    // Another program's Services request reaches it too.
    QProcess gdbus;
    gdbus.start(u"gdbus"_s,
        { u"call"_s, u"--session"_s, u"--dest"_s, servicesName, u"--object-path"_s, u"/Services"_s, u"--method"_s,
            u"com.quarl.QuarlDesk.Services.AddToPreferred"_s, u"A note from another program"_s });
    QVERIFY(gdbus.waitForFinished(20000));
    QVERIFY2(gdbus.exitCode() == 0, gdbus.readAllStandardError().constData());
    QCOMPARE(ownerPid(servicesName), second.pid());
    // The record went into the lone copy's window on the preferred datafile, now edited.
    const auto edited = [&] {
        const QList<Client> all = clients();
        return std::any_of(all.cbegin(), all.cend(),
            [&](const Client &client) { return client.pid == second.pid() && client.name.startsWith(u"Two.qmx*"_s); });
    };
    QTRY_VERIFY_WITH_TIMEOUT(edited(), 10000);
    shoot(u"lone-copy-takes-names"_s);
    QVERIFY(second.running());
}

void TestHandOverRaceUnderWindowManager::quitDuringHandOver_data()
{
    // How long after the second copy starts the first one is asked to quit; four runs each.
    QTest::addColumn<int>("delayMs");
    for (int delay : { 0, 20, 40, 80, 150 })
        QTest::addRow("%d ms", delay) << delay;
}

void TestHandOverRaceUnderWindowManager::quitDuringHandOver()
{
    QFETCH(int, delayMs);
    int ranAlone = 0, handedOver = 0;
    for (int run = 0; run < 4; ++run) {
        const QProcessEnvironment environment = prepare(u"run"_s + QString::number(run));
        std::unique_ptr<Program> first = startFirst(environment);
        QVERIFY(first);

        // A copy that opened the datafile writes its settings back when its quit closes the window,
        // however briefly it showed.
        const QString two = m_folder + u"/Two.qmx"_s;
        const auto unopened = fileStamp(two);
        Program second(environment, { two });
        QElapsedTimer clock;
        clock.start();
        QVERIFY(second.started());
        QThread::msleep(ulong(qMax<qint64>(0, delayMs - clock.elapsed())));
        first->signal(SIGTERM);

        // Watched until the first copy has gone and the second has either ended or settled.
        bool firstShowedTwo = false;
        const bool settled = QTest::qWaitFor(
            [&] {
                firstShowedTwo = firstShowedTwo || !windowsNamed(u"Two"_s, first->pid()).isEmpty();
                return !first->running()
                    && (!second.running()
                        || (windowsNamed(u"Two"_s, second.pid()).size() == 1 && ownsBothNames(second.pid())));
            },
            15000);
        const QString where = u"run %1: first %2, second %3"_s.arg(QString::number(run),
            first->running() ? u"running"_s : u"ended"_s, second.running() ? u"running"_s : u"ended"_s);
        QVERIFY2(settled, qPrintable(where));
        if (second.running()) {
            // It ran alone: it shows the file once, owns both names, and the first copy never opened it.
            ++ranAlone;
            QVERIFY2(!firstShowedTwo, qPrintable(where));
            QVERIFY2(fileStamp(two) == unopened, qPrintable(where));
            QTest::qWait(500);
            QCOMPARE(windowsNamed(u"Two"_s).size(), 1);
            QVERIFY(ownsBothNames(second.pid()));
        } else {
            // It handed over: the first copy had taken the file before its quit began, and opened it.
            ++handedOver;
            QCOMPARE(second.exitStatus(), QProcess::NormalExit);
            QCOMPARE(second.exitCode(), 0);
            QVERIFY2(firstShowedTwo || fileStamp(two) != unopened, qPrintable(where));
        }
    }
    qInfo("%d ms: %d runs alone, %d handed over before the quit", delayMs, ranAlone, handedOver);
}

QUARL_TEST_MAIN_ON_PRIVATE_BUS(TestHandOverRaceUnderWindowManager, QApplication)

#include "tst_handoverraceunderwm.moc"
