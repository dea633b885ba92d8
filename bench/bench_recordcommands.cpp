// Record and datafile commands on a 100,000-record datafile of ten fields and a paragraph of text, in
// both views: add, make first and last, move after, duplicate, delete; 1,000 adds in a row; removing
// duplicates (10% of the records); merging another 100,000-record datafile in each mode; saving half
// of the records to a new datafile, deleting them, and the omit of a split in half. Each figure is
// printed with its goal; the program fails when one is missed.
#include "categories/HXStringCategories.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "editor/MoveRecordSheetController.h"
#include "platform/HXPropertyList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int RecordCount = 100000;

// Filled by the first call of generate and reused by the later ones, so all three datafiles share
// field identifiers and a merge meets the same fields on both sides.
QStringList g_fieldIds;

// Writes a datafile of count records and returns whether the write succeeded. A duplicateEvery of
// 0 makes no duplicates; with 10, index 9 takes the content of index 8, so record 10 repeats
// record 9 and 100,000 records hold 10,000 repeats. A repeat still gets its own identifier. The
// tag goes into the field values, which sets one datafile's records apart from another's.
bool generate(const QString &path, int count, int duplicateEvery, const QString &tag)
{
    if (g_fieldIds.isEmpty())
        for (int f = 0; f < 10; ++f)
            g_fieldIds.append(HXStringCategories::universallyUniqueIdentifier());
    QVariantList definitions;
    for (int f = 0; f < g_fieldIds.size(); ++f)
        definitions.append(QVariantMap {
            { u"Identifier"_s, g_fieldIds.at(f) }, { u"Name"_s, u"Field %1"_s.arg(f + 1) }, { u"Width"_s, 120.0 } });
    // One fixed time for every record, so a repeat does not differ from its original in its dates
    // either.
    const QDateTime stamp(QDate(2009, 3, 7), QTime(12, 30, 5), Qt::UTC);
    QVariantMap records;
    QVariantList catalog;
    for (int i = 0; i < count; ++i) {
        const QString identifier = HXStringCategories::universallyUniqueIdentifier();
        // Every duplicateEvery-th record repeats the one before it.
        const int content = duplicateEvery > 0 && i % duplicateEvery == duplicateEvery - 1 ? i - 1 : i;
        QVariantMap fields;
        for (int f = 0; f < g_fieldIds.size(); ++f)
            fields.insert(g_fieldIds.at(f), u"%1 value %2 of record %3"_s.arg(tag).arg(f + 1).arg(content + 1));
        records.insert(identifier,
            QVariantMap { { u"RecordIdentifier"_s, identifier }, { u"RecordCreatedDate"_s, stamp },
                { u"RecordModifiedDate"_s, stamp }, { u"RecordViewedDate"_s, stamp }, { u"Fields"_s, fields },
                { u"TextString"_s,
                    u"Record %1: a paragraph of notes about this record, long enough to be a real one, with a "
                    "few words more on a second line.\nAnd a second line."_s.arg(content + 1) } });
        // The records map sorts by identifier, so this list is what keeps the order in which the
        // records were made.
        catalog.append(QVariantMap {
            { u"Identifier"_s, identifier }, { u"CurrentlySelected"_s, true }, { u"PreviouslySelected"_s, true } });
    }
    const QVariantMap root { { u"Settings"_s, QVariantMap { { u"Fields"_s, definitions }, { u"Mode"_s, u"Basic"_s } } },
        { u"Records"_s, records }, { u"Catalog"_s, catalog } };
    return HXPropertyList::writeFile(path, root);
}

// Returns the milliseconds until the step returns. Work the step leaves to the event loop is not
// counted.
template <class F> double timed(F step)
{
    QElapsedTimer timer;
    timer.start();
    step();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Goes false at the first missed goal or wrong count and stays false; main turns it into the exit
// code.
bool g_ok = true;

void report(const char *name, double ms, double goal)
{
    const bool ok = ms <= goal;
    g_ok = g_ok && ok;
    std::printf("  %-52s %9.1f ms (goal %6.0f ms) %s\n", name, ms, goal, ok ? "ok" : "MISSED");
}

// Returns null when the file cannot be opened or the document is of another class.
DatafileDocument *openDatafile(const QString &path)
{
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error));
    if (!document)
        std::fprintf(stderr, "cannot open: %s\n", qPrintable(error));
    // Lets events queued by the opening run now, so that they do not fall into the first timed
    // command.
    QCoreApplication::processEvents();
    return document;
}

// The document must not be null. The result is null when it has no window controller or the first
// one is of another class.
EditorWindowController *editor(DatafileDocument *document)
{
    return dynamic_cast<EditorWindowController *>(document->windowControllers().value(0));
}

/// Closes every window and its alert; the next step starts on a fresh datafile.
void closeAll()
{
    HXDocumentController::sharedDocumentController().closeAllDocuments();
    // main never enters the event loop, so objects marked for later deletion would pile up without
    // this. Pointers to the document and its window must be fetched again after a close.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // openDatafile and editor cast to these two classes, so both are set up before the first
    // datafile is opened.
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    // Answers every alert at once, so no step waits for a user.
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; });

    QTemporaryDir dir;
    const QString path = dir.filePath(u"big.qmx"_s);
    const QString duplicates = dir.filePath(u"duplicates.qmx"_s);
    const QString other = dir.filePath(u"other.qmx"_s);
    if (!generate(path, RecordCount, 0, u"A"_s) || !generate(duplicates, RecordCount, 10, u"A"_s)
        || !generate(other, RecordCount, 0, u"B"_s)) {
        std::fprintf(stderr, "cannot write the datafiles\n");
        return 1;
    }
    std::printf("Record commands on %d records of ten fields and a paragraph\n", RecordCount);

    DatafileDocument *document = openDatafile(path);
    if (!document)
        return 1;
    // This one document serves both views and the 1,000 adds, so each step works on what the
    // earlier ones left.
    EditorWindowController *window = editor(document);
    for (const char *mode : { "Basic", "List" }) {
        // The switch of view happens outside the timings.
        if (window->currentMode() != QLatin1String(mode))
            window->switchView();
        std::printf(" %s view\n", mode);
        window->loadRecordAtIndex(RecordCount / 2);
        double worst = 0;
        for (int i = 0; i < 5; ++i) {
            worst = std::max(worst, timed([&] { window->addRecord(); }));
            window->currentRecord()->setTextString(u"filled %1"_s.arg(i));
        }
        report("Add Record (worst of 5)", worst, 30);
        // Index 33,333 is away from both ends, so the record has a real distance to move.
        window->loadRecordAtIndex(RecordCount / 3);
        report("Make This the First Record", timed([&] { window->makeThisTheFirstRecord(); }), 30);
        report("Make This the Last Record", timed([&] { window->makeThisTheLastRecord(); }), 30);
        // The sheet must be open before it can be looked up on the next line. Opening it and
        // filling in 25,000 are not timed, only the press of its button.
        window->moveAfterRecordNumber();
        auto *sheet = HXSheetController::topmostController<MoveRecordSheetController>();
        sheet->recordToMoveAfterField()->setText(QString::number(RecordCount / 4));
        // The button is found by its object name, so renaming it in the sheet would make this
        // lookup return null.
        report("Move After Record Number (OK pressed)",
            timed([&] { sheet->findChild<QPushButton *>(u"okayButton"_s)->click(); }), 30);
        window->loadRecordAtIndex(RecordCount / 2);
        report("Duplicate Record", timed([&] { window->duplicateCurrentRecord(); }), 30);
        report("Delete Record Without Warning", timed([&] { window->deleteRecordWithoutWarning(); }), 30);
    }
    {
        // 1,000 adds in a row: the second half takes about as long as the first.
        double first = 0, second = 0;
        for (int i = 0; i < 1000; ++i) {
            const double ms = timed([&] { window->addRecord(); });
            window->currentRecord()->setTextString(u"row %1"_s.arg(i));
            (i < 500 ? first : second) += ms;
            // The closed cell editors go, as the event loop deletes them between two commands.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        std::printf("  1,000 adds: first 500 %.0f ms, second 500 %.0f ms\n", first, second);
        // 30,000 ms for 1,000 adds is 30 ms each, the same goal as for a single add.
        report("1,000 adds in a row", first + second, 30000);
        // Guards against adds that slow down as records accumulate: a first half of 2,000 ms
        // allows a second of 3,050. The fixed 50 ms keeps small timings from failing on noise.
        g_ok = g_ok && second <= first * 1.5 + 50;
    }
    closeAll();

    document = openDatafile(duplicates);
    window = editor(document);
    int removed = 0;
    report("Remove duplicates (10% duplicates)", timed([&] { removed = window->stripDuplicateRecords(); }), 1500);
    std::printf("  removed %d\n", removed);
    // Exactly 10,000 must go, so a fast run that removes the wrong number still fails.
    g_ok = g_ok && removed == RecordCount / 10;
    closeAll();

    // Each mode opens the datafile again in a new document. Mode 0 is allowed 6,000 ms, the other
    // two 4,000.
    for (int mode : { 1, 2, 0 }) {
        document = openDatafile(path);
        window = editor(document);
        int added = 0;
        const double ms = timed([&] { added = window->combineDatafileAtPath(mode, other); });
        // Composed after the merge because it carries the number added, and kept in a variable
        // because report takes a bare pointer into it.
        const QByteArray name = u"Merge 100,000 records, mode %1 (added %2)"_s.arg(mode).arg(added).toUtf8();
        report(name.constData(), ms, mode == 0 ? 6000 : 4000);
        closeAll();
    }

    document = openDatafile(path);
    window = editor(document);
    {
        QStringList half;
        // Takes every second record, at indexes 0, 2 and on to 99,998. The identifiers are
        // gathered before anything is omitted, since omitting inside the loop would shift the
        // later indexes.
        for (int i = 0; i < RecordCount / 2; ++i)
            half.append(window->catalog()->selectedIdentifierAtIndex(2 * i));
        window->catalog()->omitIdentifiers(half, true);
        const QString target = dir.filePath(u"half.qmx"_s);
        HXDocumentController::setSavePanelHook([&](const HXSavePanelRequest &) { return target; });
        report("Save 50,000 selected records to a new file, with its write",
            timed([&] { window->performSaveSelectedAs(); }), 10000);
        // The hook refers to a local variable, so it is cleared before that goes out of scope.
        HXDocumentController::setSavePanelHook({});
        // The deletion without its closing write: read-only, the save goes to a Save As that is cancelled.
        document->setOpenedReadOnly(true);
        HXDocumentController::setSavePanelHook([](const HXSavePanelRequest &) { return QString(); });
        report("Delete the 50,000 selected records (without the save)", timed([&] { window->deleteSelectedRecords(); }),
            500);
        std::printf("  records left: %d\n", document->records()->count());
        // The selected records have just been deleted, so the remaining ones are selected to give
        // the split something to divide.
        window->selectAllRecords();
        report("Split in half: the omit of the first half", timed([&] {
            const int h = window->catalog()->count() / 2;
            window->catalog()->omitIdentifiers(window->catalog()->selectedIdentifiers().mid(0, h), true);
        }),
            200);
    }
    closeAll();
    std::printf("%s\n", g_ok ? "all goals met" : "SOME GOALS MISSED");
    return g_ok ? 0 : 1;
}
