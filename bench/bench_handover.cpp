// A hand-over to a running copy that is busy: the first copy is opening a 300,000-record datafile when
// `quarl-desk Two.qmx` starts, so the new process's call waits on the busy copy's connection past its
// limit, and the new process runs alone. Goal: Two.qmx opens in exactly one program, the one the
// caller's outcome names, also 10 s after the busy copy has finished opening (when it reaches the call).
//
// The first copy is held to one processor, as on a slow machine, so that its opening outlasts the wait
// on any machine; the figures say how long it took and whether it did. The benchmark runs itself under
// Xvfb with openbox (tests/wm/run-under-wm.sh) and on a session bus of its own; without them it skips.
#include "datafile/DatafileFile.h"
#include "platform/HXPropertyList.h"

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

int generate(const QString &path, int count)
{
    const QVariantMap root = BenchFixtures::tenFieldDatafileRoot(count);
    QString error;
    DatafileFile::Contents contents;
    if (!HXPropertyList::writeFile(path, root, &error) || !DatafileFile::read(path, &contents, &error)
        || !DatafileFile::write(path, *contents.settings, *contents.records, *contents.catalog, &error)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--generate") == 0) {
        QCoreApplication app(argc, argv);
        return generate(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    }
    // Runs itself again on a display of its own with a window manager.
    if (!qEnvironmentVariableIsSet("QUARL_BENCH_DISPLAY")) {
        qputenv("QUARL_BENCH_DISPLAY", "1");
        const QByteArray script = QUARL_SOURCE_DIR "/tests/wm/run-under-wm.sh";
        const QByteArray runTest = QUARL_SOURCE_DIR "/scripts/run-test";
        char *arguments[] = { const_cast<char *>(script.constData()), const_cast<char *>(runTest.constData()), argv[0],
            nullptr };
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
    const bool oneProcessor = !QStandardPaths::findExecutable(u"taskset"_s).isEmpty();

    QTemporaryDir dir;
    const QString big = dir.filePath(u"Big.qmx"_s);
    std::printf("writing a %d-record datafile…\n", bigRecords);
    std::fflush(stdout);
    if (!BenchFixtures::generateInChild(big, bigRecords) || !BenchFixtures::generateInChild(dir.filePath(u"One.qmx"_s), 10)
        || !BenchFixtures::generateInChild(dir.filePath(u"Two.qmx"_s), 10)) {
        std::fprintf(stderr, "generating the datafiles failed\n");
        return 1;
    }
    const QString home = dir.filePath(u"home"_s);
    QDir().mkpath(home + u"/Documents/Quarl/Quarl 3 Datafiles"_s);
    QDir().mkpath(home + u"/.config"_s);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, home);
    environment.insert(u"XDG_CONFIG_HOME"_s, home + u"/.config"_s);
    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);

    // The first copy, then held to one processor when taskset is there.
    Program first(environment, { dir.filePath(u"One.qmx"_s) });
    if (!first.started() || !QTest::qWaitFor([&] { return windowsNamed(u"One"_s, first.pid()).size() == 1; }, 30000)) {
        std::fprintf(stderr, "the first copy did not show One.qmx\n");
        return 1;
    }
    if (oneProcessor) {
        QProcess::execute(u"taskset"_s, { u"-a"_s, u"-p"_s, u"-c"_s, u"0"_s, QString::number(first.pid()) });
        std::printf("the first copy runs on one processor\n");
    }

    // It is asked to open the big datafile (a hand-over of its own), and while it opens, Two.qmx comes.
    QElapsedTimer clock;
    clock.start();
    Program bigLauncher(environment, { big });
    if (!bigLauncher.started() || !bigLauncher.ended(30000) || bigLauncher.exitCode() != 0) {
        std::fprintf(stderr, "the big datafile was not handed to the first copy\n");
        return 1;
    }
    Program second(environment, { dir.filePath(u"Two.qmx"_s) });
    if (!second.started())
        return 1;
    const qint64 secondStarted = clock.elapsed();
    if (!QTest::qWaitFor([&] { return windowsNamed(u"Big"_s, first.pid()).size() == 1; }, 300000)) {
        std::fprintf(stderr, "the first copy did not show the big datafile\n");
        return 1;
    }
    const qint64 bigShown = clock.elapsed();
    // The caller has decided by now (its wait is over or it was answered): ended, or showing the file.
    (void)QTest::qWaitFor([&] { return !second.running() || windowsNamed(u"Two"_s, second.pid()).size() == 1; }, 20000);
    const bool handedOver = !second.running() && second.exitCode() == 0;
    QTest::qWait(10000);
    const QList<Client> shown = windowsNamed(u"Two"_s);
    const qint64 opener = handedOver ? first.pid() : second.pid();
    const bool met = shown.size() == 1 && shown.first().pid == opener;
    const bool raced = bigShown - secondStarted > callerWaitMs;
    shoot(u"busy-handover"_s);

    std::printf("opening the %d-record datafile took %.1f s in the first copy; the caller waited from %.1f s on\n",
        bigRecords, double(bigShown) / 1000, double(secondStarted) / 1000);
    std::printf("the caller %s; windows on Two.qmx 10 s later: %lld (first copy %lld, caller %lld)\n",
        handedOver ? "handed over" : (second.running() ? "ran alone" : "failed"), qlonglong(shown.size()),
        qlonglong(windowsNamed(u"Two"_s, first.pid()).size()), qlonglong(windowsNamed(u"Two"_s, second.pid()).size()));
    if (!raced)
        std::printf("(the opening did not outlast the caller's wait of %.1f s: the late call was not reached)\n",
            double(callerWaitMs) / 1000);
    std::printf("Two.qmx opened exactly once, in the program the caller's outcome names: %s (goal: yes)\n",
        met ? "yes" : "NO");
    std::printf("%s\n", met ? "all goals met" : "SOME GOALS MISSED");
    return met ? 0 : 1;
}
