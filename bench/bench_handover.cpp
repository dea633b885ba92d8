// A hand-over to a running copy that is busy: the first copy is opening a 300,000-record datafile when
// `quarl-desk Two.qmx` starts, so the new process's call waits on the busy copy's connection past its
// limit, and the new process runs alone. Goal: Two.qmx opens in exactly one program, the one the
// caller's outcome names, also 10 s after the busy copy has finished opening (when it reaches the call).
//
// The first copy is held to one processor, as on a slow machine; where its opening still ends within
// the caller's wait, the race is run again with twice as many records (up to four times). The figures
// say how long each opening took and whether it outlasted the wait. The benchmark runs itself under
// Xvfb with openbox (tests/wm/run-under-wm.sh) and on a session bus of its own; without them it skips.

#include "common/LargeDatafile.h"

#include "PrivateSessionBus.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

#include <unistd.h>

#include "ProgramWindows.h"

using namespace Qt::StringLiterals;
using namespace ProgramWindows;

namespace {

// The records of the big datafile.
constexpr int bigRecords = 300000;
// The caller's wait, with the bus library's margin (ApplicationInterface::AnswerTimeoutMs and a 16th).
constexpr qint64 callerWaitMs = 5000 + 5000 / 16;

enum class Outcome { Failed, Missed, NotReached, Met };

// One race: the first copy, held to one processor when taskset is there, opens a datafile of `records`
// records handed to it, and Two.qmx is handed over meanwhile.
Outcome race(int records)
{
    QTemporaryDir dir;
    const QString big = dir.filePath(u"Big.qmx"_s);
    std::printf("writing a %d-record datafile…\n", records);
    std::fflush(stdout);
    if (!BenchFixtures::generateInChild(big, records) || !BenchFixtures::generateInChild(dir.filePath(u"One.qmx"_s), 10)
        || !BenchFixtures::generateInChild(dir.filePath(u"Two.qmx"_s), 10)) {
        std::fprintf(stderr, "generating the datafiles failed\n");
        return Outcome::Failed;
    }
    const QProcessEnvironment environment = homeEnvironment(dir.filePath(u"home"_s));

    Program first(environment, { dir.filePath(u"One.qmx"_s) });
    if (!first.started() || !QTest::qWaitFor([&] { return windowsNamed(u"One"_s, first.pid()).size() == 1; }, 30000)) {
        std::fprintf(stderr, "the first copy did not show One.qmx\n");
        return Outcome::Failed;
    }
    bool oneProcessor = false;
    if (!QStandardPaths::findExecutable(u"taskset"_s).isEmpty()) {
        QProcess taskset;
        taskset.start(u"taskset"_s, { u"-a"_s, u"-p"_s, u"-c"_s, u"0"_s, QString::number(first.pid()) });
        oneProcessor = taskset.waitForFinished(10000) && taskset.exitCode() == 0;
    }

    // It is asked to open the big datafile (a hand-over of its own), and while it opens, Two.qmx comes.
    QElapsedTimer clock;
    clock.start();
    Program bigLauncher(environment, { big });
    if (!bigLauncher.started() || !bigLauncher.ended(30000) || bigLauncher.exitCode() != 0) {
        std::fprintf(stderr, "the big datafile was not handed to the first copy\n");
        return Outcome::Failed;
    }
    Program second(environment, { dir.filePath(u"Two.qmx"_s) });
    if (!second.started())
        return Outcome::Failed;
    const qint64 secondStarted = clock.elapsed();
    if (!QTest::qWaitFor([&] { return windowsNamed(u"Big"_s, first.pid()).size() == 1; }, 300000)) {
        std::fprintf(stderr, "the first copy did not show the big datafile\n");
        return Outcome::Failed;
    }
    const qint64 bigShown = clock.elapsed();
    // The caller decides within its wait and the time it takes to start alone: ended, or showing the file.
    (void)QTest::qWaitFor([&] { return !second.running() || windowsNamed(u"Two"_s, second.pid()).size() == 1; }, 20000);
    const bool handedOver = !second.running() && second.exitCode() == 0;
    // The busy copy reaches the call once it has opened the big datafile; it must not open Two.qmx then.
    QTest::qWait(10000);
    const QList<Client> shown = windowsNamed(u"Two"_s);
    const qint64 opener = handedOver ? first.pid() : second.pid();
    const bool met = shown.size() == 1 && shown.first().pid == opener;
    // The late call is reached only where the caller's wait ran out while the first copy was busy.
    const bool raced = !handedOver && second.running();
    shoot(u"busy-handover-%1"_s.arg(records));

    std::printf("opening the %d-record datafile took %.1f s in the first copy%s; the caller waited from %.1f s on\n",
        records, double(bigShown) / 1000, oneProcessor ? " on one processor" : "", double(secondStarted) / 1000);
    std::printf("the caller %s; windows on Two.qmx 10 s later: %lld (first copy %lld, caller %lld)\n",
        handedOver ? "handed over" : (second.running() ? "ran alone" : "failed"), qlonglong(shown.size()),
        qlonglong(windowsNamed(u"Two"_s, first.pid()).size()), qlonglong(windowsNamed(u"Two"_s, second.pid()).size()));
    if (!raced)
        std::printf("(the first copy answered within the caller's wait of %.1f s)\n", double(callerWaitMs) / 1000);
    std::printf(
        "Two.qmx opened exactly once, in the program the caller's outcome names: %s (goal: yes)\n", met ? "yes" : "NO");
    if (!met)
        return Outcome::Missed;
    return raced ? Outcome::Met : Outcome::NotReached;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--generate") == 0) {
        QCoreApplication app(argc, argv);
        return BenchFixtures::generateAsTheProgramWrites(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    }
    // Runs itself again on a display of its own with a window manager.
    if (!qEnvironmentVariableIsSet("QUARL_BENCH_DISPLAY")) {
        qputenv("QUARL_BENCH_DISPLAY", "1");
        const QByteArray script = QUARL_SOURCE_DIR "/tests/wm/run-under-wm.sh";
        const QByteArray runTest = QUARL_SOURCE_DIR "/scripts/run-test";
        char *arguments[]
            = { const_cast<char *>(script.constData()), const_cast<char *>(runTest.constData()), argv[0], nullptr };
        ::execv(script.constData(), arguments);
        std::printf("SKIPPED: %s could not be started\n", script.constData());
        return 0;
    }
    if (!TestSupport::runOnPrivateSessionBus(argc, argv)) {
        std::printf("SKIPPED: dbus-run-session could not be started\n");
        return 0;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    if (!qEnvironmentVariableIsSet("QUARL_BUNDLE_DIR"))
        qputenv("QUARL_BUNDLE_DIR", QDir(app.applicationDirPath()).absoluteFilePath(u"../QuarlDesk"_s).toLocal8Bit());
    if (!QFileInfo(programPath()).isExecutable()) {
        std::fprintf(stderr, "the program is not built at %s\n", qPrintable(programPath()));
        return 1;
    }
    // The size first; where this machine opens it within the caller's wait, twice as many.
    bool allMet = true, reached = false;
    for (int records = bigRecords; records <= 4 * bigRecords && !reached; records *= 2) {
        const Outcome outcome = race(records);
        if (outcome == Outcome::Failed)
            return 1;
        allMet = allMet && outcome != Outcome::Missed;
        reached = outcome != Outcome::NotReached;
    }
    if (!reached)
        std::printf("(no opening outlasted the caller's wait: the late call was never reached)\n");
    std::printf("%s\n", allMet ? "all goals met" : "SOME GOALS MISSED");
    return allMet ? 0 : 1;
}
