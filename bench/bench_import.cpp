// Times the delimited-text imports on real windows (offscreen): 100,000 lines of ten values into a new
// datafile, the same lines merged into their own 100,000 records, 100,000 custom-delimited pieces, and
// the time per line at 20,000 against 100,000 lines. Exits non-zero when a goal is missed.
#include "controllers/HXActionRouter.h"
#include "controllers/HXDocumentController.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "import/ImportCustomDelimitedController.h"
#include "import/ImportTabDelimitedSheetController.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <cstdio>

namespace {
// Gives the path, or an empty string when the file cannot be opened. The text is built in memory
// and written in one go; the QFile closes on return, which flushes it, so the importer can read
// the whole file.
QString writeLines(const QTemporaryDir &dir, const QString &name, int lines, bool tabs)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QByteArray text;
    for (int i = 0; i < lines; ++i) {
        if (tabs) {
            for (int v = 0; v < 10; ++v) {
                text += "value " + QByteArray::number(i) + '.' + QByteArray::number(v);
                text += v < 9 ? '\t' : '\n';
            }
        } else {
            // Each piece has two lines of text and then a line "---", the delimiter that main
            // types into the sheet.
            text += "A note number " + QByteArray::number(i) + "\nwith a second line\n---\n";
        }
    }
    file.write(text);
    return path;
}

EditorWindowController *newestEditor()
{
    const QList<EditorWindowController *> all = EditorWindowController::allControllers();
    return all.isEmpty() ? nullptr : all.last();
}

/// Milliseconds from OK to the first record shown.
qint64 importTabs(const QString &path, bool merge)
{
    // The sheet gets the file and the merge choice before the clock starts, so only the work of
    // okay is counted.
    auto *sheet = HXSheetController::controller<ImportTabDelimitedSheetController>();
    sheet->importTabDelimitedFileAtPath(nullptr, path);
    if (merge) {
        // When merging is not offered, the sheet is cancelled and -1 returned, which main treats
        // as a failure.
        if (!sheet->mergeIntoCurrentButton()->isEnabled()) {
            std::printf("** merge is not offered\n");
            sheet->cancel();
            return -1;
        }
        sheet->mergeIntoCurrentButton()->setChecked(true);
    }
    QElapsedTimer timer;
    timer.start();
    sheet->okay();
    return timer.elapsed();
}
} // namespace

int main(int argc, char **argv)
{
    // Must come before the QApplication, which picks its platform plugin while it is being
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; });
    HXDocumentController::setSavePanelHook([](const HXSavePanelRequest &) { return QString(); });
    // As the menus do at launch: the router then follows which window is main.
    QAction routed;
    HXActionRouter::sharedRouter().route(&routed);
    QTemporaryDir dir;
    bool ok = true;
    // A time must be below its goal, not equal to it. A goal of zero or less prints the time
    // without a verdict and counts as met.
    const auto report = [&ok](const char *what, qint64 ms, qint64 goal) {
        const bool met = goal <= 0 || ms < goal;
        std::printf("%-52s %6lld ms%s\n", what, static_cast<long long>(ms),
            goal > 0 ? (met ? "  (goal met)" : "  ** over the goal") : "");
        ok = ok && met;
    };

    const QString small = writeLines(dir, QStringLiteral("20000.txt"), 20000, true);
    const QString large = writeLines(dir, QStringLiteral("100000.txt"), 100000, true);
    const qint64 smallMs = importTabs(small, false);
    // Closing everything lets the larger import start without the smaller datafile's window. The
    // larger one then stays open, as the merge needs it.
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    const qint64 newMs = importTabs(large, false);
    report("100,000 lines of ten values into a new datafile", newMs, 1500);
    EditorWindowController *window = newestEditor();
    if (window && window->mainWindow()) {
        // The merge goes into the current datafile, so its window has to be active first.
        // Activation arrives as an event, hence the loop, which gives up after two seconds.
        window->mainWindow()->activateWindow();
        QElapsedTimer wait;
        wait.start();
        while (!window->mainWindow()->isActiveWindow() && wait.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const qint64 mergeMs = importTabs(large, true);
    report("the same lines merged into their 100,000 records", mergeMs, 3000);
    // Needed besides report, which would take the -1 of a merge that was not offered for a very
    // fast time.
    ok = ok && mergeMs >= 0;
    // The same lines must find their own records again: 200,000 here would mean that they had been
    // added instead of merged.
    if (!window || window->catalog()->count() != 100000) {
        std::printf("** the merge left %d records\n", window ? window->catalog()->count() : -1);
        ok = false;
    }
    HXDocumentController::sharedDocumentController().closeAllDocuments();

    // With 200 ms for 20,000 lines and 1,200 ms for 100,000, a line takes 0.010 against 0.012 ms,
    // a ratio of 1.2, which passes. Five times the lines may thus take up to 6.5 times as long,
    // which catches work that grows faster than the file.
    const double perLineSmall = double(smallMs) / 20000.0;
    const double perLineLarge = double(newMs) / 100000.0;
    std::printf("%-52s %6.2f\n", "time per line, 100,000 against 20,000 lines", perLineLarge / perLineSmall);
    if (perLineLarge > 1.3 * perLineSmall) {
        std::printf("  ** over 1.3 times\n");
        ok = false;
    }

    const QString notes = writeLines(dir, QStringLiteral("notes.txt"), 100000, false);
    auto *custom = HXSheetController::controller<ImportCustomDelimitedController>();
    custom->importCustomDelimitedFileAtPath(nullptr, notes);
    // The newline belongs to the delimiter; without it, each piece after the first would begin
    // with an empty line.
    custom->delimiterTextView()->setPlainText(QStringLiteral("---\n"));
    QElapsedTimer timer;
    timer.start();
    custom->okay();
    report("100,000 custom-delimited pieces into a new datafile", timer.elapsed(), 1000);
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    return ok ? 0 : 1;
}
