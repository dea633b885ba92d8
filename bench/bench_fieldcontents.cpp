// Fill, replace, totals, transfer and add-with-content on a 100,000-record datafile with four fields,
// driven through their sheets on a real (hidden) datafile window. Prints each time and fails when one
// misses its goal.
#include "categories/HXStringCategories.h"
#include "controllers/HXDocumentController.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/AddFieldWithContentSheetController.h"
#include "editor/EditorWindowController.h"
#include "editor/FillEmptyFieldsSheetController.h"
#include "editor/ReplaceFieldContentSheetController.h"
#include "editor/TotalFieldContentsSheetController.h"
#include "editor/TransferFieldContentsSheetController.h"
#include "platform/HXPropertyList.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {
// Generates a datafile and opens it, then works through five field commands. For each one the
// window's method brings up a sheet, the topmost controller of the expected type is fetched and
// filled in from code, and its okay() is timed, so preparing the sheet costs nothing in the
// figures. The first four commands share one window and build on each other's results; the last
// starts after the document is closed and the path opened again. A missed goal is remembered in
// this flag, which decides the exit code at the end.
bool failed = false;

// Compares whole milliseconds and lets the goal itself pass: 100 ms meets a goal of 100, 101
// misses it. The flag is never cleared, so one miss fails the run while the remaining jobs are
// still timed.
void timed(const char *what, qint64 goalMs, const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    const qint64 ms = timer.elapsed();
    const bool missed = ms > goalMs;
    failed = failed || missed;
    std::printf("%-48s %6lld ms (goal %lld ms)%s\n", what, static_cast<long long>(ms), static_cast<long long>(goalMs),
        missed ? "  MISSED" : "");
}

QString makeDatafile(const QString &path, int count)
{
    QVariantList fields;
    QStringList ids;
    for (int f = 0; f < 4; ++f) {
        ids.append(HXStringCategories::universallyUniqueIdentifier());
        fields.append(QVariantMap { { QStringLiteral("Identifier"), ids.last() },
            { QStringLiteral("Name"), QStringLiteral("Field %1").arg(f) }, { QStringLiteral("Width"), 150.0 } });
    }
    const QDateTime date(QDate(2010, 5, 6), QTime(7, 8, 9), Qt::UTC);
    QVariantMap records;
    QVariantList catalog;
    for (int i = 0; i < count; ++i) {
        const QString id = HXStringCategories::universallyUniqueIdentifier();
        // For i = 1234 the values are "Name 1234", "237.34" (1234 % 997, then 1234 % 100) and
        // "$2,234.5" (1234 % 7, then 1234 % 1000). The zero padding keeps the digits in place: i =
        // 5 gives "5.05" and "$5,005.5".
        QVariantMap values { { ids.at(0), QStringLiteral("Name %1").arg(i) },
            { ids.at(1), QStringLiteral("%1.%2").arg(i % 997).arg(i % 100, 2, 10, QLatin1Char('0')) },
            { ids.at(2), QStringLiteral("$%1,%2.5").arg(i % 7).arg(i % 1000, 3, 10, QLatin1Char('0')) } };
        // Records whose number divides by 3 have no entry at all for the last field, rather than
        // an empty text. That is 33,334 of the 100,000, the gaps the fill command works on.
        if (i % 3)
            values.insert(ids.at(3), QStringLiteral("x"));
        records.insert(id,
            QVariantMap { { QStringLiteral("RecordIdentifier"), id }, { QStringLiteral("RecordName"), QString() },
                { QStringLiteral("NeedsSync"), false }, { QStringLiteral("IsSum"), false },
                { QStringLiteral("RecordCreatedDate"), date }, { QStringLiteral("RecordModifiedDate"), date },
                { QStringLiteral("RecordViewedDate"), date },
                { QStringLiteral("RecordCreatedBy"), QStringLiteral("Ann") },
                { QStringLiteral("RecordModifiedBy"), QStringLiteral("Ann") },
                { QStringLiteral("RecordViewedBy"), QStringLiteral("Ann") }, { QStringLiteral("Fields"), values },
                { QStringLiteral("TextString"), QStringLiteral("Notes of record %1\nsecond line").arg(i) },
                { QStringLiteral("TextRTFD"), QByteArray() } });
        // The records map is ordered by identifier, so this list is what holds the order of
        // creation. Every record is marked selected, which puts all of them within reach of
        // commands that work on the selection.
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

// Returns null if the open fails, if the document is of another type, or if its first window
// controller is not an editor window.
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
    DatafileDocument::registerDocumentType();
    EditorWindowController::installAsDatafileWindow();
    // Answers each alert with 1, since nobody is present to press a button during the run.
    HXDocumentController::setAlertHook([](const HXAlertRequest &) { return 1; });
    QTemporaryDir dir;
    const QString path = makeDatafile(dir.filePath(QStringLiteral("big.qmx")), 100000);
    EditorWindowController *window = open(path);
    if (!window)
        return 1;

    // The sheet has to be up before its controller can be looked up, so this call comes first; the
    // same order holds for each command below.
    window->fillEmptyFields();
    auto *fill = HXSheetController::topmostController<FillEmptyFieldsSheetController>();
    fill->fieldNamesPopup()->setCurrentIndex(3);
    fill->replacementTextField()->setText(QStringLiteral("filled"));
    timed("fill the empty third of a field (did-end)", 100, [&] { fill->okay(); });

    window->replaceFieldContents();
    auto *replace = HXSheetController::topmostController<ReplaceFieldContentSheetController>();
    // The same field as in the fill, index 3 counted from zero. Its gaps have just been filled, so
    // the replacement now meets a value in every record.
    replace->fieldNamesPopup()->setCurrentIndex(3);
    replace->replacementTextField()->setText(QStringLiteral("replaced"));
    timed("replace a field in every record (did-end)", 100, [&] { replace->okay(); });

    window->totalFieldContents();
    auto *total = HXSheetController::topmostController<TotalFieldContentsSheetController>();
    total->setFieldToTotal(1, true);
    total->setFieldToTotal(2, true);
    // The second field to total holds texts such as "$2,234.5", with a currency sign and a
    // thousands comma, where the first holds plain decimals.
    total->treatAsMoneyCheck()->setChecked(true);
    timed("total two fields (did-end)", 300, [&] { total->okay(); });
    const auto identifier = [&](int f) { return total->fields().at(f).toMap().value(QStringLiteral("Identifier")).toString(); };
    // The sums are read from the record that is current after the command. They are printed for
    // the reader and do not affect the exit code. The generated values add up to 49,744,950 for
    // field 1 and 349,995,000 for field 2.
    std::printf("  sums %s and %s\n", qPrintable(window->currentRecord()->fieldValue(identifier(1))),
        qPrintable(window->currentRecord()->fieldValue(identifier(2))));

    window->transferFieldContents();
    auto *transfer = HXSheetController::topmostController<TransferFieldContentsSheetController>();
    // button() looks up an id in the button group and returns null for an unknown one, so these
    // numbers must stay in step with the ids the sheet assigns.
    transfer->placementMatrix()->button(4)->setChecked(true);
    transfer->transferMatrix()->button(1)->setChecked(true);
    timed("move a field into the free-form text (did-end)", 1000, [&] { transfer->okay(); });
    window->document()->close();

    window = open(path);
    const int before = window->catalog()->count();
    window->addFieldWithContent2();
    auto *add = HXSheetController::topmostController<AddFieldWithContentSheetController>();
    add->fieldNameField()->setText(QStringLiteral("Number"));
    // click() emits clicked() as a user's click would, while setChecked() emits just toggled(). It
    // also flips the box, so this counts on the box being off at first.
    add->sequentialNumbersCheck()->click();
    add->startingNumberField()->setText(QStringLiteral("1"));
    add->addRecordsCheck()->click();
    // Numbering from 1 to 110,000 needs 10,000 more records than the 100,000 generated; the counts
    // printed afterwards show how many were really added.
    add->endingNumberField()->setText(QStringLiteral("110000"));
    timed("add 10,000 records and number 110,000 (did-end)", 500, [&] { add->okay(); });
    std::printf("  %d records before, %d after\n", before, window->catalog()->count());
    window->document()->close();
    return failed ? 1 : 0;
}
