// The conflict window over a 100,000-record datafile and its copy with 5,000 records in conflict:
// Next (and Previous) with the repaint of the list and of both windows. Every step must stay under 20 ms.
#include "controllers/HXDocumentController.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorTableController.h"
#include "editor/EditorWindowController.h"
#include "sync/SynchronizationController.h"

#include "categories/HXStringCategories.h"
#include "platform/HXPropertyList.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QMainWindow>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Writes a generated datafile, copies the file so that both hold the same record identifiers, and
// opens each in its own editor window. The two windows and the list of conflicting identifiers
// then go to the conflict controller, whose buttons are clicked from code, each step timed
// together with the painting it causes. The setup time is printed but not judged: once the windows
// are open, the exit code depends on the slowest step alone.
constexpr int RecordCount = 100000;
constexpr int ConflictEvery = 20; // 5,000 conflicts
constexpr double Limit = 20.0;

// Records are stored in a map, which sorts them by identifier, so the catalog list is what keeps
// the order they were made in. Identifiers are appended to conflicts in that same order, and the
// caller passes an empty list.
bool generate(const QString &path, QStringList *conflicts)
{
    QStringList identifiers;
    QVariantList definitions;
    for (int f = 0; f < 6; ++f) {
        identifiers.append(HXStringCategories::universallyUniqueIdentifier());
        definitions.append(QVariantMap {
            { u"Identifier"_s, identifiers.last() }, { u"Name"_s, u"Field %1"_s.arg(f + 1) }, { u"Width"_s, 120.0 } });
    }
    const QDateTime stamp(QDate(2009, 3, 7), QTime(12, 30, 5), Qt::UTC);
    QVariantMap records;
    QVariantList catalog;
    for (int i = 0; i < RecordCount; ++i) {
        const QString identifier = HXStringCategories::universallyUniqueIdentifier();
        QVariantMap fields;
        for (int f = 0; f < identifiers.size(); ++f)
            fields.insert(identifiers.at(f), u"Value %1 of record %2"_s.arg(f + 1).arg(i + 1));
        records.insert(identifier,
            QVariantMap { { u"RecordIdentifier"_s, identifier }, { u"RecordCreatedDate"_s, stamp },
                { u"RecordModifiedDate"_s, stamp }, { u"RecordViewedDate"_s, stamp }, { u"Fields"_s, fields },
                { u"TextString"_s, u"Record %1: the first line of its notes.\nA second line."_s.arg(i + 1) } });
        catalog.append(QVariantMap { { u"Identifier"_s, identifier }, { u"CurrentlySelected"_s, true },
            { u"PreviouslySelected"_s, true } });
        // Takes i = 7, 27, 47 and so on up to 99,987. The chosen records are the same in both
        // files: they stand as conflicts because their identifiers are handed to the controller,
        // not because their contents differ.
        if (i % ConflictEvery == 7)
            conflicts->append(identifier);
    }
    const QVariantMap root { { u"Settings"_s,
                                 QVariantMap { { u"Fields"_s, definitions }, { u"Mode"_s, u"List"_s },
                                     { u"SyncID"_s, HXStringCategories::universallyUniqueIdentifier() } } },
        { u"Records"_s, records }, { u"Catalog"_s, catalog } };
    return HXPropertyList::writeFile(path, root);
}

// Returns milliseconds with their fraction, so 3,500,000 ns gives 3.5. Work still queued when step
// returns is not counted, so a step has to force its own painting.
template <class F> double timed(F step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Returns null when the open fails, and also when the first window controller is absent or of
// another type: value(0) of an empty list is null, and the cast passes null on.
EditorWindowController *openWindow(const QString &path)
{
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error));
    if (!document) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(path), qPrintable(error));
        return nullptr;
    }
    return dynamic_cast<EditorWindowController *>(document->windowControllers().value(0));
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; });

    QTemporaryDir dir;
    const QString path = dir.filePath(u"big.qmx"_s);
    const QString copyPath = dir.filePath(u"copy.qmx"_s);
    QStringList conflicts;
    if (!generate(path, &conflicts) || !QFile::copy(path, copyPath)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    EditorWindowController *local = openWindow(path);
    EditorWindowController *remote = openWindow(copyPath);
    if (!local || !remote)
        return 1;
    local->mainWindow()->resize(900, 700);
    remote->mainWindow()->resize(900, 700);
    // Handles the events left by opening and resizing, so that they are not charged to the setup
    // timed next.
    QCoreApplication::processEvents();

    SynchronizationController *window = SynchronizationController::controller();
    const double openMs = timed([&] {
        window->initSyncController(local, remote, conflicts, 1, local);
        QCoreApplication::processEvents();
    });
    // repaint() draws a visible widget before it returns, where update() would merely queue the
    // drawing and leave it out of the step's time.
    auto repaint = [&] {
        window->recordListTable()->viewport()->repaint();
        local->editorTableController()->currentTableView()->viewport()->repaint();
        remote->editorTableController()->currentTableView()->viewport()->repaint();
    };

    std::vector<double> steps;
    for (int i = 0; i < 500; ++i)
        steps.push_back(timed([&] {
            window->clickedNextButton();
            repaint();
        }));
    for (int i = 0; i < 500; ++i)
        steps.push_back(timed([&] {
            window->clickedPreviousButton();
            repaint();
        }));
    // From the last entry Next wraps to the first.
    steps.push_back(timed([&] {
        window->clickedPreviousButton();
        window->clickedNextButton();
        repaint();
    }));
    std::sort(steps.begin(), steps.end());
    const double worst = steps.back();
    // There are 1,001 steps, 500 forward, 500 back and the wrap, so index 500 is the exact middle
    // of the sorted times.
    const double median = steps.at(steps.size() / 2);
    std::printf("Conflict window: %lld conflicts over %d records (window set up in %.0f ms)\n",
        static_cast<long long>(conflicts.size()), RecordCount, openMs);
    std::printf("  Next/Previous + repaint: %zu steps, median %.2f ms, worst %.2f ms (limit %.0f ms): %s\n",
        steps.size(), median, worst, Limit, worst <= Limit ? "ok" : "TOO SLOW");
    // The controller was given both editor windows, so it is dismissed before their documents
    // close.
    window->abandon();
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    return worst <= Limit ? 0 : 1;
}
