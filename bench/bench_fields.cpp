// The selection, sort, field-list and text-element commands on a 100,000-record datafile with ten
// fields, driven through their sheets on a real (hidden) datafile window. Prints each time and fails
// when one misses its goal.
#include "categories/HXPopUpButtonCategories.h"
#include "categories/HXStringCategories.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorWindowController.h"
#include "editor/ModifyFieldsSheetController.h"
#include "editor/SelectRecordsSheetController.h"
#include "editor/SortRecordsSheetController.h"
#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"
#include "views/HXDragDeleteTableView.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {
// Set by timed once a goal is missed and never cleared, so a later fast step cannot hide an
// earlier miss. main turns it into the exit status.
bool failed = false;

// The elapsed time is in whole milliseconds and only a time above the goal is a miss: 300 ms
// against a goal of 300 passes, 301 fails. The work runs exactly once, on the calling thread, so
// steps may rely on what earlier steps left behind.
qint64 timed(const char *what, qint64 goalMs, const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    const qint64 ms = timer.elapsed();
    const bool missed = ms > goalMs;
    failed = failed || missed;
    std::printf("%-48s %6lld ms (goal %lld ms)%s\n", what, static_cast<long long>(ms), static_cast<long long>(goalMs),
        missed ? "  MISSED" : "");
    return ms;
}

// Picks an item as a user would. Setting the index from code does not make a QComboBox emit
// activated, which Qt keeps for user choices, so the signal is emitted by hand for handlers
// connected to it. The index is set first so that they already see the new item.
void choose(QComboBox *popup, int tag)
{
    const int index = HXPopUpButtonCategories::itemWithTag(popup, tag);
    popup->setCurrentIndex(index);
    emit popup->activated(index);
}

QString makeDatafile(const QString &path, int count)
{
    QVariantList fields;
    QStringList ids;
    // The identifiers are kept in field order, so that ids.at(f) below stores each value under the
    // same field that is named "Field f" here.
    for (int f = 0; f < 10; ++f) {
        ids.append(HXStringCategories::universallyUniqueIdentifier());
        fields.append(QVariantMap { { QStringLiteral("Identifier"), ids.last() },
            { QStringLiteral("Name"), QStringLiteral("Field %1").arg(f) }, { QStringLiteral("Width"), 150.0 } });
    }
    const QDateTime date(QDate(2010, 5, 6), QTime(7, 8, 9), Qt::UTC);
    QVariantMap records;
    QVariantList catalog;
    for (int i = 0; i < count; ++i) {
        const QString id = HXStringCategories::universallyUniqueIdentifier();
        QVariantMap values;
        // Field 2 holds numbers, the others text. Record 1 gets 7919 % 1000 = 919 and record 2
        // gets 838. As 7919 and 1000 share no factor, each run of 1,000 records holds every number
        // from 0 to 999 once, so exactly half the records are below 500. The largest product,
        // about 792 million, still fits an int.
        for (int f = 0; f < 10; ++f)
            values.insert(
                ids.at(f), f == 2 ? QString::number((i * 7919) % 1000) : QStringLiteral("value %1 %2").arg(i).arg(f));
        // Every note has a phone number, two mail addresses and a web link, so the copy and move
        // commands at the end find something in each record. The phone number ends in the record
        // number modulo 10,000, padded to four digits: record 12 gives 0012 and record 12345 gives
        // 2345.
        records.insert(id,
            QVariantMap { { QStringLiteral("RecordIdentifier"), id }, { QStringLiteral("RecordName"), QString() },
                { QStringLiteral("NeedsSync"), false }, { QStringLiteral("IsSum"), false },
                { QStringLiteral("RecordCreatedDate"), date }, { QStringLiteral("RecordModifiedDate"), date },
                { QStringLiteral("RecordViewedDate"), date },
                { QStringLiteral("RecordCreatedBy"), QStringLiteral("Ann") },
                { QStringLiteral("RecordModifiedBy"), QStringLiteral("Ann") },
                { QStringLiteral("RecordViewedBy"), QStringLiteral("Ann") }, { QStringLiteral("Fields"), values },
                { QStringLiteral("TextString"),
                    QStringLiteral("Call (212) 555-%1 about it; mail ann%2@example.com or bob%2@example.org,\n"
                                   "see www.example.com/page%2.")
                        .arg(i % 10000, 4, 10, QLatin1Char('0'))
                        .arg(i) },
                { QStringLiteral("TextRTFD"), QByteArray() } });
        // The records map is sorted by its random identifiers, so this list is what keeps the
        // order in which the records were made. Each record starts out selected, now and
        // previously.
        catalog.append(QVariantMap { { QStringLiteral("Identifier"), id },
            { QStringLiteral("CurrentlySelected"), true }, { QStringLiteral("PreviouslySelected"), true } });
    }
    const QVariantMap settings { { QStringLiteral("DataFormat"), qint64(1) }, { QStringLiteral("Fields"), fields },
        { QStringLiteral("Mode"), QStringLiteral("List") }, { QStringLiteral("TextName"), QStringLiteral("Notes") } };
    HXPropertyList::writeFile(path,
        QVariantMap { { QStringLiteral("Settings"), settings }, { QStringLiteral("Records"), records },
            { QStringLiteral("Catalog"), catalog } });
    return path;
}

// Gives null when the document cannot be opened, is of another type, or has no editor window:
// value(0) yields null for an empty list, and both casts pass null on.
EditorWindowController *open(const QString &path)
{
    QString error;
    auto *document = qobject_cast<DatafileDocument *>(
        HXDocumentController::sharedDocumentController().openDocumentWithContentsOfFile(path, true, &error));
    return document ? dynamic_cast<EditorWindowController *>(document->windowControllers().value(0)) : nullptr;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // The document type and its window class are set up before the first open, which expects a
    // DatafileDocument with an EditorWindowController.
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    // Answers each alert with 1 at once, so that no timed step waits for a click.
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; });
    // The template has the same shape as the phone numbers that makeDatafile puts into the notes.
    HXUserDefaults::standardUserDefaults().setString(
        QStringLiteral("(555) 555-1212"), QStringLiteral("PhoneNumberTemplates"));
    QTemporaryDir dir;
    const QString path = makeDatafile(dir.filePath(QStringLiteral("big.qmx")), 100000);
    EditorWindowController *window = open(path);
    if (!window)
        return 1;

    // Two criteria through the sheet's did-end: field 0 contains "1" and field 2 is less than 500.
    window->selectRecords();
    auto *select = HXSheetController::topmostController<SelectRecordsSheetController>();
    choose(select->basedOnPopup(1), 0);
    select->whereField(1)->setText(QStringLiteral("1"));
    select->andSelect()->click();
    choose(select->basedOnPopup(2), 2);
    choose(select->treatAsPopup(2), 1003);
    choose(select->wherePopup(2), 1012);
    select->whereField(2)->setText(QStringLiteral("500"));
    // Only the OK is timed; opening the sheet and filling in its criteria happen before the clock
    // starts.
    timed("select by two criteria (did-end)", 300, [&] { select->okay(); });
    std::printf("  %d of %d selected\n", window->selectedRecordCount(), window->catalog()->count());
    timed("omit the shown record", 20, [&] { window->deselectCurrentRecord(); });
    timed("revert to the previous selection", 20, [&] { window->revertToPreviousSelection(); });
    timed("switch to the omitted records", 20, [&] { window->switchToOmitted(); });
    // The steps above leave only part of the records selected. All are selected again, outside the
    // timing, so that the sort goal is measured on the full 100,000.
    window->selectAllRecords();

    window->sortDatafile();
    auto *sort = HXSheetController::topmostController<SortRecordsSheetController>();
    // Order as numbers differs from order as text in field 2: 99 comes before 100 as a number but
    // after it as text.
    sort->asNumbers()->click();
    choose(sort->primaryPopup(), 2);
    timed("sort by a number field (did-end)", 400, [&] { sort->okay(); });

    window->modifyFields();
    auto *fields = HXSheetController::topmostController<ModifyFieldsSheetController>();
    fields->fieldTableView()->selectRow(5);
    // Calls the did-end handler directly with 1, the same answer the alert hook gives.
    fields->deleteFieldDidEnd(1);
    timed("OK after deleting one of ten fields", 300, [&] { fields->okay(); });

    timed("copy all phones, addresses and links", 1000, [&] { window->copyAll(true, true, true); });
    window->document()->close();
    // Moving is timed on a newly opened window rather than on the one that copyAll has just worked
    // on. The old pointer is replaced here, as its document has been closed, and the reopening is
    // not timed.
    window = open(path);
    timed("move all phones, addresses and links", 2000, [&] { window->moveAll(true, true, true); });
    window->document()->close();
    return failed ? 1 : 0;
}
