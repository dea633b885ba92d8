// The List view of a 100,000-record datafile: showing it, scrolling from the top to the bottom and
// back a page at a time, and switching between the Basic and List views. Each step is timed with its
// repaint; every step must stay under 100 ms.
#include "controllers/HXDocumentController.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorTableController.h"
#include "editor/EditorWindowController.h"

#include "categories/HXStringCategories.h"
#include "platform/HXPropertyList.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Generates a datafile in a temporary folder, opens it through the document controller and drives
// its window from code. Each action is timed once and added to one of four tallies, and the
// slowest single step among them decides the exit status; means and the opening time are only
// printed. The List view has to be shown first, because the scroll steps take their range and page
// size from its scroll bar.
constexpr int RecordCount = 100000;
constexpr double Limit = 100.0;

// Builds the whole property list in memory before writing it. The field identifiers are made
// first, since they are both the column definitions' identifiers and the keys of each record's
// values. Returns what the write reports.
bool generate(const QString &path, int count)
{
    QStringList identifiers;
    QVariantList definitions;
    for (int f = 0; f < 6; ++f) {
        identifiers.append(HXStringCategories::universallyUniqueIdentifier());
        definitions.append(QVariantMap {
            { u"Identifier"_s, identifiers.last() }, { u"Name"_s, u"Field %1"_s.arg(f + 1) }, { u"Width"_s, 120.0 } });
    }
    // One fixed time serves for all three dates of each record, so no date depends on when the
    // benchmark runs.
    const QDateTime stamp(QDate(2009, 3, 7), QTime(12, 30, 5), Qt::UTC);
    // A QVariantMap is ordered by key, so the records stand in the order of their identifiers and
    // not in that of i.
    QVariantMap records;
    for (int i = 0; i < count; ++i) {
        const QString identifier = HXStringCategories::universallyUniqueIdentifier();
        QVariantMap fields;
        for (int f = 0; f < identifiers.size(); ++f)
            fields.insert(identifiers.at(f), u"Value %1 of record %2"_s.arg(f + 1).arg(i + 1));
        records.insert(identifier,
            QVariantMap { { u"RecordIdentifier"_s, identifier }, { u"RecordCreatedDate"_s, stamp },
                { u"RecordModifiedDate"_s, stamp }, { u"RecordViewedDate"_s, stamp }, { u"Fields"_s, fields },
                { u"TextString"_s, u"Record %1: the first line of its notes.\nA second line."_s.arg(i + 1) } });
    }
    const QVariantMap root { { u"Settings"_s, QVariantMap { { u"Fields"_s, definitions }, { u"Mode"_s, u"Basic"_s } } },
        { u"Records"_s, records } };
    return HXPropertyList::writeFile(path, root);
}

// Running tally of one kind of step. It keeps the sum and not the single times, so the mean is
// worked out when printing, where a count of 0 gives 0.
struct Steps
{
    const char *name;
    int count = 0;
    double worst = 0;
    double total = 0;

    void add(double ms)
    {
        ++count;
        worst = std::max(worst, ms);
        total += ms;
    }
};

// Runs the step once, with no best-of: a single slow repaint is what the benchmark looks for.
template <class F> double timed(F step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Both registrations come before the open, as the casts below expect a DatafileDocument with
    // an EditorWindowController.
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; });

    QTemporaryDir dir;
    const QString path = dir.filePath(u"big.qmx"_s);
    if (!generate(path, RecordCount)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }

    QString error;
    QElapsedTimer openTimer;
    openTimer.start();
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error));
    if (!document) {
        std::fprintf(stderr, "cannot open: %s\n", qPrintable(error));
        return 1;
    }
    // Runs the work queued by the open, so that it counts in the opening time and not in the first
    // step.
    QCoreApplication::processEvents();
    const double openMs = double(openTimer.nsecsElapsed()) / 1e6;
    auto *window = dynamic_cast<EditorWindowController *>(document->windowControllers().value(0));
    window->mainWindow()->resize(900, 700);
    QCoreApplication::processEvents();
    ZPTableView *list = window->editorTableController()->listTableView();

    Steps show { "show the List view" };
    Steps scroll { "scroll one page" };
    Steps jump { "jump to an end" };
    Steps switching { "switch Basic <-> List" };

    show.add(timed([&] {
        // The generated settings name the Basic mode, so this first switch brings up the List
        // view.
        window->switchView();
        list->viewport()->repaint();
    }));

    QScrollBar *bar = list->verticalScrollBar();
    // A page step of 0 would keep the loops below from ever advancing.
    const int page = std::max(1, bar->pageStep());
    // The scroll bar clamps values beyond its range, so the last step may be shorter. With a
    // maximum of 1000 and a page of 300 it stops at 300, 600, 900 and 1000.
    for (int value = 0; value < bar->maximum(); value += page)
        scroll.add(timed([&] {
            bar->setValue(value + page);
            list->viewport()->repaint();
        }));
    // Starts at the maximum, where the loop above ended, and is clamped at 0 in the same way.
    for (int value = bar->maximum(); value > 0; value -= page)
        scroll.add(timed([&] {
            bar->setValue(value - page);
            list->viewport()->repaint();
        }));
    // The bar is back at 0 here, so this jump crosses the whole list.
    jump.add(timed([&] {
        bar->setValue(bar->maximum());
        list->viewport()->repaint();
    }));
    jump.add(timed([&] {
        bar->setValue(0);
        list->viewport()->repaint();
    }));
    for (int i = 0; i < 10; ++i)
        switching.add(timed([&] {
            window->switchView();
            // The current view is asked for after the switch, so the repaint goes to the one now
            // shown.
            window->editorTableController()->currentTableView()->viewport()->repaint();
        }));

    std::printf("List view of %d records (open and read the file: %.0f ms)\n", RecordCount, openMs);
    double worst = 0;
    for (const Steps &steps : { show, scroll, jump, switching }) {
        std::printf("  %-24s %6d steps, worst %7.2f ms, mean %7.3f ms\n", steps.name, steps.count, steps.worst,
            steps.count ? steps.total / steps.count : 0.0);
        worst = std::max(worst, steps.worst);
    }
    std::printf("worst step: %.2f ms (limit %.0f ms): %s\n", worst, Limit, worst <= Limit ? "ok" : "TOO SLOW");
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    return worst <= Limit ? 0 : 1;
}
