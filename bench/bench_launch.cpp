// The program's launch on a big datafile, measured from outside as a user sees it: the real program is
// started with the file named on its command line, on a display of its own (Xvfb with openbox), and
// the clock stops when its datafile window is mapped and has been drawn. The window is shown only
// after the window has loaded its first record (the document makes and prepares its window, which
// loads the record, before it shows it), so a drawn window is one that shows the record.
//
// Then launch-edit-save-quit of the big file: start, wait for the window, type into the first record's
// free-form text, Ctrl+S, Ctrl+Q, and wait for the process to end; the saved file must hold the edit.
//
// Without Xvfb or a display the benchmark says so and skips. `--fixed-cost [runs]` measures only the
// 10-record launch beside the bare window (medians of `runs`, 5 unless given), for quick comparisons.
#include "datafile/DatafileFile.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/SubsetSortedData.h"

#include "categories/HXStringCategories.h"

#include "common/LargeDatafile.h"
#include "MappedLibraries.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Xlib's macros (None, Bool, Status…) clash with Qt's names: its headers come last.
#include "XlibDriving.h"

#include <X11/extensions/Xdamage.h>

extern char **environ;

using namespace Qt::StringLiterals;

namespace {

using namespace XlibDriving;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

pid_t spawn(const std::vector<std::string> &arguments, const std::vector<std::string> &environment,
    const posix_spawn_file_actions_t *actions = nullptr)
{
    std::vector<char *> argv;
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (const std::string &variable : environment)
        envp.push_back(const_cast<char *>(variable.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return pid;
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 500; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// The environment with `changes` ("NAME=value") put in place of the same names.
std::vector<std::string> environmentWith(const std::vector<std::string> &changes)
{
    std::vector<std::string> result;
    for (char **variable = environ; *variable; ++variable) {
        const std::string entry(*variable);
        const std::string name = entry.substr(0, entry.find('='));
        const bool replaced = std::any_of(changes.begin(), changes.end(),
            [&](const std::string &change) { return change.substr(0, change.find('=')) == name; });
        if (!replaced)
            result.push_back(entry);
    }
    result.insert(result.end(), changes.begin(), changes.end());
    return result;
}

// An Xvfb on a display it picks itself (-displayfd), and openbox on it.
struct Display_
{
    pid_t server = -1;
    pid_t windowManager = -1;
    std::string name;
    Display *x = nullptr;
    bool hasWindowManager = false;

    bool start()
    {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 3);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        const int devNull = open("/dev/null", O_WRONLY);
        posix_spawn_file_actions_adddup2(&actions, devNull, 2);
        server = spawn({ "Xvfb", "-displayfd", "3", "-screen", "0", "1280x900x24", "-nolisten", "tcp" },
            environmentWith({}), &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        close(devNull);
        if (server < 0) {
            close(pipeEnds[0]);
            return false;
        }
        std::string number;
        pollfd wait { pipeEnds[0], POLLIN, 0 };
        const Clock::time_point begun = Clock::now();
        while (secondsSince(begun) < 20 && poll(&wait, 1, 200) >= 0) {
            char c;
            if ((wait.revents & (POLLIN | POLLHUP)) == 0)
                continue;
            if (read(pipeEnds[0], &c, 1) != 1 || c == '\n')
                break;
            number.push_back(c);
        }
        close(pipeEnds[0]);
        if (number.empty())
            return false;
        name = ":" + number;
        x = XOpenDisplay(name.c_str());
        if (!x)
            return false;
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        windowManager = spawn({ "openbox" }, environmentWith({ "DISPLAY=" + name }), &quiet);
        posix_spawn_file_actions_destroy(&quiet);
        const Atom check = XInternAtom(x, "_NET_SUPPORTING_WM_CHECK", False);
        for (int i = 0; windowManager > 0 && i < 500 && !hasWindowManager; ++i) {
            Atom type;
            int format;
            unsigned long items, after;
            unsigned char *data = nullptr;
            if (XGetWindowProperty(
                    x, DefaultRootWindow(x), check, 0, 1, False, XA_WINDOW, &type, &format, &items, &after, &data)
                    == Success
                && data) {
                hasWindowManager = items == 1;
                XFree(data);
            }
            if (!hasWindowManager)
                usleep(10000);
        }
        return true;
    }

    ~Display_()
    {
        if (x)
            XCloseDisplay(x);
        stop(windowManager);
        stop(server);
    }
};

// One start of the program, watched from the X server.
struct Launch
{
    pid_t pid = -1;
    Window window = 0;
    double mappedSeconds = -1;
    double drawnSeconds = -1;
    Clock::time_point started;
};

// Starts the program on `file` and waits until its window, whose title holds `title`, is mapped and
// drawn. False when the program ends first or nothing shows within a minute.
bool launch(Display_ &display, const std::vector<std::string> &command, const std::vector<std::string> &environment,
    const std::string &title, Launch *result)
{
    Display *x = display.x;
    int damageEvent = 0, damageError = 0;
    const bool damage = XDamageQueryExtension(x, &damageEvent, &damageError);
    XSelectInput(x, DefaultRootWindow(x), SubstructureNotifyMask);
    XSync(x, False);
    while (XPending(x)) {
        XEvent stale;
        XNextEvent(x, &stale);
    }
    std::vector<Window> watched;
    std::vector<Window> damaged; // drawn on since they were mapped
    std::vector<Damage> damages;
    auto watch = [&](Window window) {
        XSelectInput(x, window, StructureNotifyMask | PropertyChangeMask);
        if (damage)
            damages.push_back(XDamageCreate(x, window, XDamageReportNonEmpty));
        watched.push_back(window);
    };
    auto matches = [&](Window window) {
        XWindowAttributes attributes;
        return XGetWindowAttributes(x, window, &attributes) && attributes.map_state == IsViewable
            && windowName(x, window).find(title) != std::string::npos;
    };

    result->started = Clock::now();
    result->pid = spawn(command, environment);
    if (result->pid < 0)
        return false;
    const int connection = ConnectionNumber(x);
    bool drawn = false;
    while (!drawn && secondsSince(result->started) < 60) {
        if (waitpid(result->pid, nullptr, WNOHANG) == result->pid) {
            result->pid = -1;
            break;
        }
        if (!XPending(x)) {
            pollfd wait { connection, POLLIN, 0 };
            poll(&wait, 1, 5);
        }
        while (XPending(x) && !drawn) {
            XEvent event;
            XNextEvent(x, &event);
            if (event.type == CreateNotify && event.xcreatewindow.parent == DefaultRootWindow(x)) {
                const Window window = event.xcreatewindow.window;
                watch(window);
                // It may have been mapped before this program asked to hear of it.
                if (!result->window && matches(window)) {
                    result->window = window;
                    result->mappedSeconds = secondsSince(result->started);
                }
            } else if ((event.type == MapNotify || event.type == PropertyNotify) && !result->window) {
                const Window window = event.type == MapNotify ? event.xmap.window : event.xproperty.window;
                if (std::find(watched.begin(), watched.end(), window) != watched.end() && matches(window)) {
                    result->window = window;
                    result->mappedSeconds = secondsSince(result->started);
                    // Its title may have come after its first drawing.
                    drawn = !damage || std::find(damaged.begin(), damaged.end(), window) != damaged.end();
                }
            } else if (damage && event.type == damageEvent + XDamageNotify) {
                const auto &notify = reinterpret_cast<const XDamageNotifyEvent &>(event);
                if (result->window && notify.drawable == result->window)
                    drawn = true;
                damaged.push_back(notify.drawable);
            }
        }
    }
    for (Damage each : damages)
        XDamageDestroy(x, each);
    XSelectInput(x, DefaultRootWindow(x), NoEventMask);
    XSync(x, False);
    if (!drawn)
        return false;
    result->drawnSeconds = secondsSince(result->started);
    return true;
}

bool waitForExit(pid_t pid, double seconds, int *status)
{
    const Clock::time_point begun = Clock::now();
    while (secondsSince(begun) < seconds) {
        if (waitpid(pid, status, WNOHANG) == pid)
            return true;
        usleep(2000);
    }
    return false;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The peak resident memory of a running process, in bytes (-1 when it cannot be read).
long long peakResidentBytes(pid_t pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

// Runs `command` and gives what it printed on its standard output.
bool output(const QString &command, const QStringList &arguments, QByteArray *printed)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(command, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return false;
    *printed = process.readAllStandardOutput();
    return true;
}

bool runPlistParse(const std::string &parser, const std::string &file, double *seconds, long long *peak)
{
    QByteArray printed;
    if (!output(QString::fromStdString(parser), { QString::fromStdString(file) }, &printed))
        return false;
    const QList<QByteArray> words = printed.trimmed().split(' ');
    *seconds = words.value(0).toDouble();
    *peak = words.value(1).toLongLong();
    return *seconds > 0;
}

bool runPlistlib(const std::string &file, double *seconds)
{
    QByteArray printed;
    if (!output(u"python3"_s,
            { u"-c"_s,
                u"import plistlib, sys, time\n"
                "data = open(sys.argv[1], 'rb').read()\n"
                "start = time.monotonic()\n"
                "plistlib.loads(data)\n"
                "print(time.monotonic() - start)\n"_s,
                QString::fromStdString(file) },
            &printed))
        return false;
    *seconds = printed.trimmed().toDouble();
    return *seconds > 0;
}

const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--generate") == 0)
        return BenchFixtures::generateAsTheProgramWrites(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());

    const QString program
        = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(u"../QuarlDesk/Contents/bin/quarl-desk"_s);
    if (!QFileInfo(program).isExecutable()) {
        std::fprintf(stderr, "the program is not built at %s\n", qPrintable(program));
        return 1;
    }

    const bool fixedCostOnly = argc >= 2 && qstrcmp(argv[1], "--fixed-cost") == 0;
    const int runs = fixedCostOnly && argc >= 3 ? std::max(1, QByteArray(argv[2]).toInt()) : 5;

    Display_ display;
    XSetErrorHandler(ignoreErrors);
    if (!display.start()) {
        std::printf("SKIPPED: no Xvfb display could be started, so the launch cannot be watched\n");
        return 0;
    }
    if (!display.hasWindowManager)
        std::printf("(openbox did not start: measuring without a window manager)\n");

    QTemporaryDir dir;
    const QString tiny = dir.filePath(u"launch10.qmx"_s);
    const QString small = dir.filePath(u"launch20000.qmx"_s);
    const QString big = dir.filePath(u"launch100000.qmx"_s);
    if (!BenchFixtures::generateInChild(tiny, 10)
        || (!fixedCostOnly
            && (!BenchFixtures::generateInChild(small, 20000) || !BenchFixtures::generateInChild(big, 100000)))) {
        std::fprintf(stderr, "generating the datafiles failed\n");
        return 1;
    }

    // A home as a user's is after the first launch: the datafiles folder exists, so no first-launch
    // question stands in the way. It is kept from one launch to the next, as a user's is.
    const QString home = dir.filePath(u"home"_s);
    for (const QString &folder :
        { u"home/Documents/Quarl/Quarl 3 Datafiles"_s, u"config"_s, u"data"_s, u"cache"_s, u"runtime"_s })
        QDir().mkpath(dir.filePath(folder));
    QFile::setPermissions(
        dir.filePath(u"runtime"_s), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A desktop session has its bus running: without one, the program's first D-Bus call would start a
    // bus of its own (dbus-launch), which no user's launch pays.
    QProcess sessionBus;
    sessionBus.start(u"dbus-daemon"_s, { u"--session"_s, u"--nofork"_s, u"--print-address=1"_s });
    std::string busAddress;
    if (sessionBus.waitForStarted(5000) && sessionBus.waitForReadyRead(5000))
        busAddress = sessionBus.readLine().trimmed().toStdString();
    if (busAddress.empty())
        std::printf("(no session bus could be started: measuring without one)\n");
    const std::vector<std::string> environment = environmentWith({ "DBUS_SESSION_BUS_ADDRESS=" + busAddress,
        "HOME=" + home.toStdString(), "XDG_CONFIG_HOME=" + dir.filePath(u"config"_s).toStdString(),
        "XDG_DATA_HOME=" + dir.filePath(u"data"_s).toStdString(),
        "XDG_CACHE_HOME=" + dir.filePath(u"cache"_s).toStdString(),
        "XDG_RUNTIME_DIR=" + dir.filePath(u"runtime"_s).toStdString(), "DISPLAY=" + display.name,
        "QT_QPA_PLATFORM=xcb" });

    const std::string bareWindow
        = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(u"anchor_bare_qt_window"_s).toStdString();
    const std::string plistParse
        = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(u"anchor_plist_parse"_s).toStdString();

    // One start of `command` up to its window titled `title` drawn; the process is then asked to quit
    // as a user would, so no lock file stays behind for the next start. `peak` gets the process's
    // peak resident memory a second after the window was drawn (what opening left behind included).
    auto timedLaunch = [&](const std::vector<std::string> &command, const std::string &title, double *seconds,
                           long long *peak = nullptr, const std::function<void(pid_t)> &whileShown = {}) {
        Launch started;
        const bool shown = launch(display, command, environment, title, &started);
        if (shown && whileShown)
            whileShown(started.pid);
        if (shown && peak) {
            usleep(1000000);
            *peak = peakResidentBytes(started.pid);
        }
        *seconds = started.drawnSeconds;
        if (started.pid > 0) {
            int status = 0;
            kill(started.pid, SIGTERM);
            if (!waitForExit(started.pid, 60, &status))
                stop(started.pid);
        }
        return shown;
    };

    bool allMet = true;

    // The fixed cost of every launch, beside a bare Qt program showing one empty main window; the two
    // are started in turn so that both see the same load.
    {
        std::vector<double> bare, program10;
        QStringList atWindow, later;
        // The libraries of the first start, read as its window shows and again 5 s later.
        const auto readLibraries = [&](pid_t pid) {
            atWindow = MappedLibraries::of(pid);
            usleep(5000000);
            later = MappedLibraries::of(pid);
        };
        for (int run = 0; run < runs; ++run) {
            double seconds = 0;
            if (!timedLaunch({ bareWindow, "barewindow" }, "barewindow", &seconds)) {
                std::printf("the bare Qt window did not show\n");
                return 1;
            }
            bare.push_back(seconds);
            if (!timedLaunch({ program.toStdString(), tiny.toStdString() }, "launch10", &seconds, nullptr,
                    run == 0 ? std::function<void(pid_t)>(readLibraries) : std::function<void(pid_t)>())) {
                std::printf("10 records: the window did not show\n");
                return 1;
            }
            program10.push_back(seconds);
        }
        if (fixedCostOnly) {
            // Every start, for a look at the spread.
            for (const auto &[name, values] : { std::pair { "bare", bare }, std::pair { "program", program10 } }) {
                std::vector<double> sorted = values;
                std::sort(sorted.begin(), sorted.end());
                std::fprintf(stderr, "%s:", name);
                for (double value : sorted)
                    std::fprintf(stderr, " %.3f", value);
                std::fprintf(stderr, "\n");
            }
        }
        const double ratio = median(program10) / median(bare);
        const bool met = ratio <= 1.25;
        allMet = allMet && met;
        std::printf("10 records: launch to the window showing record 1 %.3f s, a bare Qt window %.3f s: %.2fx "
                    "(goal at most 1.25x, %s)\n",
            median(program10), median(bare), ratio, verdict(met));
        const QStringList early = MappedLibraries::loadedTooEarly(atWindow + later);
        const bool librariesMet = !atWindow.isEmpty() && early.isEmpty();
        allMet = allMet && librariesMet;
        std::printf("10 records: %lld shared libraries mapped when the window shows, %lld 5 s later; none of "
                    "those loaded on first use (%s) among them (%s%s%s)\n",
            qint64(atWindow.size()), qint64(later.size()), qPrintable(MappedLibraries::loadedOnFirstUse().join(u", ")),
            verdict(librariesMet), early.isEmpty() ? "" : ": ", qPrintable(early.join(u' ')));
        std::printf("  at the window: %s\n", qPrintable(atWindow.join(u' ')));
        QStringList added = later;
        for (const QString &library : std::as_const(atWindow))
            added.removeAll(library);
        std::printf("  added in the 5 s after: %s\n", added.isEmpty() ? "none" : qPrintable(added.join(u' ')));
    }
    if (fixedCostOnly) {
        sessionBus.kill();
        sessionBus.waitForFinished();
        return allMet ? 0 : 1;
    }

    // The reading figures: the launch beside libplist's bare parse of the same bytes (and, for the
    // smaller file, Python's plistlib), medians of five, taken in turn.
    struct Goal
    {
        QString path;
        const char *title;
        int records;
        double seconds; // the earlier absolute goal, kept
        double overLibplist; // at least this many times libplist's parse
        double overPlistlib; // at least this many times plistlib's load (0: not measured)
    };
    for (const Goal &goal :
        { Goal { small, "launch20000", 20000, 0.5, 3.0, 10.0 }, Goal { big, "launch100000", 100000, 1.5, 7.5, 0.0 } }) {
        std::vector<double> launches, libplist, plistlib;
        std::vector<long long> peaks, libplistPeaks;
        const double fileSize = double(QFileInfo(goal.path).size());
        for (int run = 0; run < runs; ++run) {
            double seconds = 0;
            long long peak = 0;
            if (!timedLaunch({ program.toStdString(), goal.path.toStdString() }, goal.title, &seconds, &peak)) {
                std::printf("%d records: the window did not show\n", goal.records);
                return 1;
            }
            launches.push_back(seconds);
            peaks.push_back(peak);
            double parsed = 0;
            long long parsedPeak = 0;
            if (!runPlistParse(plistParse, goal.path.toStdString(), &parsed, &parsedPeak)) {
                std::printf("libplist's parse of %s failed\n", goal.title);
                return 1;
            }
            libplist.push_back(parsed);
            libplistPeaks.push_back(parsedPeak);
            if (goal.overPlistlib > 0) {
                if (!runPlistlib(goal.path.toStdString(), &parsed)) {
                    std::printf("plistlib's load of %s failed (is python3 there?)\n", goal.title);
                    return 1;
                }
                plistlib.push_back(parsed);
            }
        }
        const double launch = median(launches);
        const double overLibplist = median(libplist) / launch;
        bool met = launch < goal.seconds && overLibplist >= goal.overLibplist;
        std::printf("%d records, %.1f MB: launch to the window showing record 1 %.3f s (goal %.1f s); "
                    "libplist's bare parse %.3f s: %.2fx as fast (goal at least %.1fx)",
            goal.records, fileSize / 1e6, launch, goal.seconds, median(libplist), overLibplist, goal.overLibplist);
        if (goal.overPlistlib > 0) {
            const double overPlistlib = median(plistlib) / launch;
            met = met && overPlistlib >= goal.overPlistlib;
            std::printf("; plistlib's load %.3f s: %.2fx as fast (goal at least %.0fx)", median(plistlib), overPlistlib,
                goal.overPlistlib);
        }
        std::printf(", medians of %d (%s)\n", runs, verdict(met));
        allMet = allMet && met;
        if (goal.records == 100000) {
            std::vector<double> peakRatios, libplistRatios;
            for (long long peak : peaks)
                peakRatios.push_back(double(peak) / fileSize);
            for (long long peak : libplistPeaks)
                libplistRatios.push_back(double(peak) / fileSize);
            const bool memoryMet = median(peakRatios) <= 2.0;
            allMet = allMet && memoryMet;
            std::printf("peak memory with 100000 records open: %.0f MB, %.2fx the file; libplist's parse alone "
                        "%.2fx (goal at most 2x, %s)\n",
                median(peakRatios) * fileSize / 1e6, median(peakRatios), median(libplistRatios), verdict(memoryMet));
        }
    }

    // Launch, edit, save, quit, best of 3; each run types its own mark. Quitting on the record that was
    // shown at the start leaves the settings as saved, so the close has nothing new to write; moving
    // to the next record first makes it write the settings anew (the record to open next time).
    Display *x = display.x;
    int marks = 0;
    for (const bool moveOn : { false, true }) {
        const char *what = moveOn ? "launch-edit-save-next record-quit" : "launch-edit-save-quit";
        double bestTotal = 1e9, bestShown = 0;
        bool allSaved = true;
        for (int run = 0; run < 3; ++run) {
            const QByteArray marker = QByteArray("zq") + char('a' + marks++);
            Launch started;
            if (!launch(display, { program.toStdString(), big.toStdString() }, environment, "launch100000", &started)) {
                std::printf("%s: the window did not show\n", what);
                stop(started.pid);
                return 1;
            }
            if (!activate(x, started.window)) {
                std::printf("%s: the window did not get the keyboard\n", what);
                stop(started.pid);
                return 1;
            }
            // The find box has the keyboard at first; Ctrl+Tab twice goes to the free-form text.
            pressKeys(x, { XK_Control_L }, XK_Tab);
            pressKeys(x, { XK_Control_L }, XK_Tab);
            for (char c : marker)
                pressKeys(x, {}, XStringToKeysym(std::string(1, c).c_str()));
            pressKeys(x, { XK_Control_L }, XK_s);
            if (moveOn) { // back to the find box, then Next Record
                pressKeys(x, { XK_Control_L }, XK_Tab);
                pressKeys(x, { XK_Control_L }, XK_Down);
            }
            pressKeys(x, { XK_Control_L }, XK_q);
            int status = 0;
            const bool exited = waitForExit(started.pid, 60, &status);
            const double total = secondsSince(started.started);
            if (!exited) {
                std::printf("%s: the program did not quit\n", what);
                stop(started.pid);
                return 1;
            }
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                std::printf("%s: the program did not exit cleanly\n", what);
                return 1;
            }
            // The file must still be a whole datafile, with the mark in the first record's text and
            // the record shown last as the one to open next.
            DatafileFile::Contents contents;
            QString error;
            const bool read = DatafileFile::read(big, &contents, &error);
            const bool saved = read && contents.records->count() == 100000
                && contents.catalog->countSelected() == 100000
                && contents.records->recordForIdentifier(contents.catalog->identifierAtIndex(0))
                       ->textString()
                       .contains(QLatin1String(marker))
                && contents.settings->mostRecentRecord() == contents.catalog->identifierAtIndex(moveOn ? 1 : 0);
            if (!saved)
                std::printf("%s: the file does not hold the edit and the last record shown%s%s\n", what,
                    read ? "" : ", it does not read: ", qPrintable(error));
            allSaved = allSaved && saved;
            if (total < bestTotal) {
                bestTotal = total;
                bestShown = started.drawnSeconds;
            }
            // The next run starts on record 1 again.
            if (moveOn && saved) {
                contents.settings->setMostRecentRecord(contents.catalog->identifierAtIndex(0));
                DatafileFile::write(big, *contents.settings, *contents.records, *contents.catalog, &error);
            }
        }
        const bool met = allSaved && bestTotal < 3.0;
        allMet = allMet && met;
        std::printf("%s, 100000 records: %.3f s, of which the window showed at %.3f s, best of 3 "
                    "(goal under 3 s in all, %s)\n",
            what, bestTotal, bestShown, verdict(met));
    }
    std::printf("%s\n", allMet ? "all goals met" : "SOME GOALS MISSED");
    sessionBus.kill();
    sessionBus.waitForFinished();
    return allMet ? 0 : 1;
}
