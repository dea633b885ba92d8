// The program itself, under an address-space limit, asked to open a 2 GB datafile it cannot read while
// another datafile holds an unsaved edit: a file of zeros under 6 GB, and a file that begins as XML
// under a limit that leaves less than its size. Each time the program answers with its alert, and the
// edit is then saved at the quit; the process never aborts. Driven from outside, as a user would, on
// the X server the test runs under (Xvfb with openbox).

#include "PrivateSessionBus.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Xlib's macros (None, Bool, Status…) clash with Qt's names: its headers come last.
#include "ProgramDriving.h"

extern char **environ;

using namespace Qt::StringLiterals;

namespace {

using namespace ProgramDriving;

constexpr qint64 GB = 1024LL * 1024 * 1024;

/// The virtual memory the process holds, in bytes.
qint64 virtualSize(pid_t pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmSize:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

bool run(const QStringList &command)
{
    return QProcess::execute(command.first(), command.mid(1)) == 0;
}

} // namespace

class TestBadFileUnderLimit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void openingAnUnreadableLargeFileKeepsTheEdit_data();
    void openingAnUnreadableLargeFileKeepsTheEdit();

private:
    Display *m_x = nullptr;
    QString m_folder;
};

void TestBadFileUnderLimit::initTestCase()
{
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb"))
        QSKIP("runs under an X server with a window manager (tests/wm/run-under-wm.sh)");
    m_x = XOpenDisplay(nullptr);
    QVERIFY(m_x);
    XSetErrorHandler(ignoreErrors);
    // A folder whose path types without surprises on a US keyboard.
    m_folder = u"/tmp/quarl-limit-%1"_s.arg(QCoreApplication::applicationPid());
    QDir(m_folder).removeRecursively();
    QVERIFY(QDir().mkpath(m_folder));
}

void TestBadFileUnderLimit::cleanupTestCase()
{
    if (!m_folder.isEmpty())
        QDir(m_folder).removeRecursively();
    if (m_x)
        XCloseDisplay(m_x);
}

void TestBadFileUnderLimit::openingAnUnreadableLargeFileKeepsTheEdit_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("belowItsSize"); // the limit leaves the program less than the file's size
    QTest::newRow("a file of zeros, under 6 GB") << QByteArray() << false;
    QTest::newRow("a file that begins as XML, under less than its size")
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<string>") << true;
}

void TestBadFileUnderLimit::openingAnUnreadableLargeFileKeepsTheEdit()
{
    QFETCH(QByteArray, head);
    QFETCH(bool, belowItsSize);
    const QString notes = m_folder + u"/notes.qmx"_s;
    QFile::remove(notes);
    QVERIFY(QFile::copy(QStringLiteral(QUARL_FIXTURES_DIR "/editor/contacts.qmx"), notes));
    QFile::setPermissions(notes, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString large = m_folder + u"/large.qmx"_s;
    {
        QFile file(large);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(head), head.size());
        QVERIFY(file.resize(2 * GB)); // sparse: no disk for the zeros
    }

    const std::string program = (qEnvironmentVariable("QUARL_BUNDLE_DIR") + u"/Contents/bin/quarl-desk"_s).toStdString();
    const std::string notesPath = notes.toStdString();
    std::vector<char *> argv { const_cast<char *>("prlimit"), const_cast<char *>("--as=6442450944"),
        const_cast<char *>("--"), const_cast<char *>(program.c_str()), const_cast<char *>(notesPath.c_str()),
        nullptr };
    qputenv("MALLOC_ARENA_MAX", "2");
    pid_t pid = -1;
    QCOMPARE(posix_spawnp(&pid, "prlimit", nullptr, nullptr, argv.data(), environ), 0);
    qunsetenv("MALLOC_ARENA_MAX");
    const auto cleanup = qScopeGuard([&] {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    });
    int status = 0;
    const Window window = waitForWindow(m_x, pid, "notes", 60, &status);
    QVERIFY2(window, "the datafile window did not show");
    if (belowItsSize) {
        // The file's size would not fit in what is left to the program now.
        const qint64 held = virtualSize(pid);
        QVERIFY(held > 0);
        QVERIFY(run({ u"prlimit"_s, u"--pid"_s, QString::number(pid), u"--as=%1"_s.arg(held + GB) }));
    }

    // The unsaved edit: the find box has the keyboard at first; Ctrl+Tab twice goes to the free-form text.
    QVERIFY(activate(m_x, window));
    pressKey(m_x, { XK_Control_L }, XK_Tab);
    pressKey(m_x, { XK_Control_L }, XK_Tab);
    typeText(m_x, "zqedit");

    // Open the large file through the Open panel.
    pressKey(m_x, { XK_Control_L }, XK_o);
    const Window panel = waitForWindow(m_x, pid, "Open", 30, &status);
    QVERIFY2(panel, "the Open panel did not show");
    QVERIFY(activate(m_x, panel));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    typeText(m_x, large.toStdString());
    pressKey(m_x, {}, XK_Return);

    const Window alert = waitForWindow(m_x, pid, "could not be opened", 60, &status);
    QVERIFY2(alert, qPrintable(u"no alert; the program %1"_s.arg(waitpid(pid, &status, WNOHANG) == pid || WIFSIGNALED(status)
                                                                   ? u"ended (signal %1)"_s.arg(WTERMSIG(status))
                                                                   : u"runs on"_s)));
    QVERIFY(activate(m_x, alert));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    keepShot(m_x, alert, QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-').remove(u','));
    pressKey(m_x, {}, XK_Return);

    // The edit is still there: the quit asks to save it, and it is saved.
    QVERIFY(activate(m_x, window));
    pressKey(m_x, { XK_Control_L }, XK_q);
    const Window question = waitForWindow(m_x, pid, "Do you want to save", 30, &status);
    QVERIFY2(question, "the quit did not ask to save the edit");
    QVERIFY(activate(m_x, question));
    pressKey(m_x, {}, XK_Return);
    QVERIFY2(waitForExit(pid, 60, &status), "the program did not quit");
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    pid = -1;
    QFile saved(notes);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().contains("zqedit"));
    QFile::remove(large);
}

int main(int argc, char **argv)
{
    if (!TestSupport::runOnPrivateSessionBus(argc, argv))
        qWarning("dbus-run-session could not be started: the program starts a session bus of its own");
    QCoreApplication app(argc, argv);
    TestBadFileUnderLimit test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_badfileunderlimitunderwm.moc"
