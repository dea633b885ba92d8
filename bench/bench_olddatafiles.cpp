// Times the older-datafile imports on real windows (offscreen): a Plus-format file of 100,000 records
// into a new datafile, a card deck of 100,000 cards, and the Plus folder conversion of 1,000 small
// files (with the Datafiles-menu rebuilds counted), against 200 files for linear growth. Exits
// non-zero when a goal is missed.
#include "app/MainController.h"
#include "controllers/HXApplication.h"
#include "controllers/HXDocumentController.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "import/ImportDataFileController.h"
#include "import/ImportQuarlDatafilesFolder.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXUserDefaults.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

// Generates old-format input in a temporary folder and runs three conversions in turn, closing the
// documents of the first two before the next begins. The controller becomes the application's
// delegate and counts menu rebuilds on their way to the base class. The datafiles folder is set
// before the controller is initialised and launching finishes, and the folder conversion is
// checked by the files that arrive there. All parts share one flag for the exit status, so a miss
// in one does not keep the others from running.
class CountingController : public MainController
{
public:
    int rebuilds = 0;
    void setupDatafilesMenu() override
    {
        ++rebuilds;
        MainController::setupDatafilesMenu();
    }
};

// Creates the parent folders first, which lets the folder conversion write straight into a tree
// just removed. True only when all bytes were accepted.
bool write(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Inside a record \r separates the lines, and the byte 0x06 ends it. Record 0 is "Name 0",
// "555-0", "A note" and "of two lines".
QByteArray plusRecords(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "Name " + QByteArray::number(i) + "\r555-" + QByteArray::number(i) + "\rA note\rof two lines\x06";
    return text;
}

// Processor time used by all threads of the process, in whole milliseconds: 2 s and 345,678,901 ns
// give 2345. Only the difference between two readings is of use.
qint64 processCpuMs()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

EditorWindowController *newestEditor()
{
    const QList<EditorWindowController *> all = EditorWindowController::allControllers();
    return all.isEmpty() ? nullptr : all.last();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    HXApplication app(argc, argv);
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; });
    HXDocumentController::setSavePanelHook([](const HXSavePanelRequest &) { return QString(); });
    QTemporaryDir dir;
    const QString datafiles = dir.filePath(QStringLiteral("Quarl 3 Datafiles"));
    QDir().mkpath(datafiles);
    // Directs the application to the temporary folder; it has to come before init() and
    // finishLaunching().
    HXUserDefaults::standardUserDefaults().setObject(datafiles, QStringLiteral("DatafilesFolderPath"));
    CountingController controller;
    controller.init();
    app.setDelegate(&controller);
    app.finishLaunching({});

    bool ok = true;
    // A goal of 0 or less means the figure is only printed and cannot fail the benchmark.
    const auto report = [&ok](const char *what, qint64 ms, qint64 goal) {
        const bool met = goal <= 0 || ms < goal;
        std::printf("%-56s %6lld ms%s\n", what, static_cast<long long>(ms),
            goal > 0 ? (met ? "  (goal met)" : "  ** over the goal") : "");
        ok = ok && met;
    };

    // The Plus file: its loop, to the "ImportFinished" it posts (the handler's half-second wait follows).
    const QString plus = dir.filePath(QStringLiteral("Big.zQ"));
    write(plus, plusRecords(100000));
    QElapsedTimer timer;
    qint64 loopMs = -1;
    // The timer's address serves as the observer's identity, which removeObserver() gets again
    // below. The handler holds references to locals of main, so it must not outlive them.
    HXNotificationCenter::defaultCenter().addObserver(&timer, QStringLiteral("ImportFinished"), nullptr,
        [&](const HXNotification &) { loopMs = timer.elapsed(); });
    timer.start();
    ImportDataFileController::convertQuarlPlusFile(plus);
    report("a Plus file of 100,000 records into a new datafile", loopMs, 2000);
    // The time alone would not show an incomplete import, so the record count is checked too; -1
    // is printed when no window is open.
    if (EditorWindowController *window = newestEditor(); !window || window->catalog()->count() != 100000) {
        std::printf("** the import left %d records\n", window ? window->catalog()->count() : -1);
        ok = false;
    }
    HXNotificationCenter::defaultCenter().removeObserver(&timer);
    HXDocumentController::sharedDocumentController().closeAllDocuments();

    // One header, then cards of two lines, each closed by an asterisk, a \r and an N.
    QByteArray deck = "HEADER";
    for (int i = 0; i < 100000; ++i)
        deck += "Card " + QByteArray::number(i) + "\rsecond line*\rN";
    const QString deckPath = dir.filePath(QStringLiteral("Big.YV"));
    write(deckPath, deck);
    // Restarts the same timer. Here the whole call is measured, not the time to a notification.
    timer.start();
    ImportDataFileController::convertTandrix2File(deckPath);
    report("a card deck of 100,000 cards into a new datafile", timer.elapsed(), 1500);
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    // main never enters an event loop with exec(), so objects given to deleteLater() are freed by
    // sending their events by hand. Otherwise they would stay alive through the folder
    // conversions.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    const QString plusFolder = dir.filePath(QStringLiteral("Quarl Datafiles"));
    qint64 cpuMs = 0;
    // Converts a fresh folder of the given number of files and returns the elapsed time; the
    // processor time goes into cpuMs, which the next call overwrites. Both trees are removed
    // first, so neither run meets files of the other.
    const auto convert = [&](int files, const QString &sub) {
        QDir(plusFolder).removeRecursively();
        QDir(datafiles).removeRecursively();
        QDir().mkpath(datafiles);
        for (int i = 0; i < files; ++i)
            write(plusFolder + QLatin1Char('/') + sub + QStringLiteral("/File %1.zQ").arg(i), plusRecords(5));
        // Starting again from 0 leaves just the last conversion's rebuilds in the count checked at
        // the end.
        controller.rebuilds = 0;
        QElapsedTimer walk;
        const qint64 cpuBefore = processCpuMs();
        walk.start();
        ImportQuarlDatafilesFolder::controller()->importQuarlDatafilesFolder();
        const qint64 ms = walk.elapsed();
        cpuMs = processCpuMs() - cpuBefore;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Expects one output per input, in a subfolder of the same name as the source's.
        const int written = int(QDir(datafiles + QLatin1Char('/') + sub).entryList(QDir::Files).size());
        if (written != files) {
            std::printf("** %d of %d files converted\n", written, files);
            ok = false;
        }
        return ms;
    };
    // Figures on a shared machine mean little without its load.
    QFile loadAverage(QStringLiteral("/proc/loadavg"));
    // The first three fields are the load averages over 1, 5 and 15 minutes. Where the file cannot
    // be opened, the line is left out.
    if (loadAverage.open(QIODevice::ReadOnly))
        std::printf("%-56s %s\n", "load average before the folder conversions",
            loadAverage.readLine().split(' ').mid(0, 3).join(' ').constData());
    const qint64 smallMs = convert(200, QStringLiteral("small"));
    const qint64 largeMs = convert(1000, QStringLiteral("large"));
    // Timers queued during the walk (none should rebuild the menu) run now.
    QElapsedTimer settle;
    settle.start();
    // A single pass would run only the timers already due; 300 ms gives short delays time to
    // expire as well.
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const qint64 largeCpuMs = cpuMs;
    report("1,000 small Plus files converted", largeMs, 10000);
    // What the conversion itself costs, less what the rest of a busy machine takes from it.
    report("  of which processor time", largeCpuMs, 0);
    std::printf("%-56s %6d\n", "Datafiles-menu rebuilds for them", controller.rebuilds);
    // Exactly one rebuild is required: none at all fails just as a rebuild per file would.
    if (controller.rebuilds != 1)
        ok = false;
    // With 800 ms for 200 files and 5,000 ms for 1,000 this is 5 / 4 = 1.25, just inside the limit
    // of 1.3.
    const double ratio = (double(largeMs) / 1000.0) / (double(smallMs) / 200.0);
    std::printf("%-56s %6.2f\n", "time per file, 1,000 against 200 files", ratio);
    if (ratio > 1.3) {
        std::printf("  ** over 1.3 times\n");
        ok = false;
    }
    // The controller was declared after app and so is destroyed before it; without this, app would
    // be left with a pointer to a dead delegate.
    app.setDelegate(nullptr);
    return ok ? 0 : 1;
}
