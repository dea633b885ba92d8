// Printing a 100,000-record datafile: composing the continuous Basic text (bold names, tab stops),
// computing the list pages of 100,000 records × 10 fields, and printing 2,500 and 5,000 records
// continuously to PDF (the time must grow about linearly). Goals: 3 s, 50 ms, 15 s.
#include "datafile/DatafileRecordsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "print/BasicPrintComposer.h"
#include "print/BasicPrintView.h"
#include "print/PrintDevice.h"
#include "print/PrintJob.h"
#include "print/TablePrintView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPrinter>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
// One generated datafile held in the forms the printing code takes: records keeps creation order
// for the text composer, collection finds a record by identifier, and catalog gives the order and
// selection for the list pages. The vector and the collection are given the same shared records.
struct Model
{
    QVariantList fields;
    std::vector<std::shared_ptr<RecordData>> records;
    std::shared_ptr<DatafileRecordsData> collection = DatafileRecordsData::makeCollection();
    std::shared_ptr<SubsetSortedData> catalog;
};

// Field identifiers count from 0 and visible names from 1, so F0 is "Field 1". Each record's
// values are stored under those same identifiers, which is what ties a value to its field
// definition.
Model makeModel(int count, int fieldCount)
{
    Model model;
    for (int f = 0; f < fieldCount; ++f)
        model.fields.append(QVariantMap { { u"Identifier"_s, u"F%1"_s.arg(f) }, { u"Name"_s, u"Field %1"_s.arg(f + 1) } });
    QVariantList entries;
    for (int i = 0; i < count; ++i) {
        auto record = RecordData::record();
        for (int f = 0; f < fieldCount; ++f)
            record->fields().insert(u"F%1"_s.arg(f), u"Value %1 of record %2"_s.arg(f + 1).arg(i + 1));
        // The newline and the tab give every record a second line and a tab stop to lay out.
        record->setTextString(u"Record %1: the first line of its notes.\n\tA second line after a tab."_s.arg(i + 1));
        model.collection->setRecord(record, record->identifier());
        model.records.push_back(record);
        entries.append(QVariantMap { { u"Identifier"_s, record->identifier() }, { u"CurrentlySelected"_s, true },
            { u"PreviouslySelected"_s, true } });
    }
    model.catalog = SubsetSortedData::catalogWithSortedArray(entries, model.collection, nullptr, nullptr);
    return model;
}

// Both the timed composition in main and printToPdf go through here, so the two measure text made
// with the same options.
BasicPrintComposer composer(const Model &model)
{
    BasicPrintComposer::Options options;
    options.printBoldFieldNames = true;
    options.printRecordNumbers = true;
    options.textName = u"Notes"_s;
    return BasicPrintComposer(model.fields, options);
}

// Returns the seconds taken to compose, lay out and write the PDF, or -1 when there is no print
// device or the job fails. The count must not exceed the number of records in the model, because
// the range copied below is not checked.
double printToPdf(const Model &model, int count, const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    std::vector<std::shared_ptr<RecordData>> some(model.records.begin(), model.records.begin() + count);
    const ComposedText text = composer(model).continuousText(some);
    const std::unique_ptr<PrintDevice> device = PrintDevice::make();
    if (!device)
        return -1;
    QPrinter &printer = *device->printer();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    const QPageLayout letter(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
    const PrintPreparation prepared = PrintPreparation::prepare(
        PrintJob::paperOnPrinter(*device, letter), QMarginsF(72, 72, 72, 72), true);
    BasicPrintView view(prepared.viewSize, text, QFont(), BasicPrintView::fieldNameTabSetting(model.fields));
    view.setPrintHeader(true);
    view.setHeaderRect(prepared.headerRect);
    view.setPrintJobTitle(u"Bench"_s);
    // The callbacks hold the view by reference, so the view has to stay alive until the job has
    // run.
    PrintJob::Pages pages;
    pages.range = [&view](int, int, int *first, int *last) {
        *first = 1;
        *last = view.pageCount();
        return true;
    };
    // The job numbers pages from 1, as the range above reports them, while the view counts from 0:
    // page 1 draws index 0.
    pages.drawView = [&view](QPainter &painter, int page) { view.drawPage(&painter, page - 1); };
    pages.drawBorder = [&view](QPainter &painter, int page) { view.drawPageBorder(&painter, page - 1); };
    if (!PrintJob::run(*device, letter, prepared, pages))
        return -1;
    std::printf("  %d records: %d pages\n", count, view.pageCount());
    return timer.elapsed() / 1000.0;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    bool ok = true;
    {
        // The block releases this model before the ten-field one is built.
        const Model model = makeModel(100000, 3);
        QElapsedTimer timer;
        timer.start();
        const ComposedText text = composer(model).continuousText(model.records);
        std::printf("  the text alone: %.2f s\n", timer.elapsed() / 1000.0);
        // Letter paper of 612 × 792 points less 72 on each side leaves 468 × 648. The timer is
        // still running, so the figure below covers both the text and its layout.
        BasicPrintView view(QSizeF(468, 648), text, QFont(), BasicPrintView::fieldNameTabSetting(model.fields));
        const double seconds = timer.elapsed() / 1000.0;
        std::printf("continuous text of 100,000 records composed: %.2f s (goal 3 s), %lld characters, %lld bold ranges\n",
            seconds, qlonglong(text.text.size()), qlonglong(text.boldRanges.size()));
        ok = ok && seconds < 3.0;

        QTemporaryDir dir;
        const double half = printToPdf(model, 2500, dir.filePath(u"half.pdf"_s));
        const double full = printToPdf(model, 5000, dir.filePath(u"full.pdf"_s));
        // A linear cost gives a ratio near 2. It is printed for the reader and does not affect the
        // exit code.
        std::printf("printed continuously to PDF: 2,500 records %.2f s, 5,000 records %.2f s (goal 15 s, ratio %.2f)\n",
            half, full, half > 0 ? full / half : 0.0);
        // The tests above zero catch the -1 of a failed print.
        ok = ok && half > 0 && full > 0 && full < 15.0;
    }
    {
        const Model model = makeModel(100000, 10);
        TablePrintColumns columns;
        // Ten columns of 120 make 1,200, far wider than the view's 468.
        for (int f = 0; f < 10; ++f)
            columns.widths.append(120);
        columns.rowHeight = 17;
        QElapsedTimer timer;
        timer.start();
        TablePrintView view(QSizeF(468, 720));
        view.setTableView(columns, model.catalog, model.collection, model.fields, true, QString());
        // Taken in nanoseconds, since whole milliseconds would be coarse against a goal of 50.
        const double ms = timer.nsecsElapsed() / 1.0e6;
        std::printf("list pages of 100,000 records × 10 fields: %.2f ms (goal 50 ms), %d pages\n", ms, view.pageCount());
        ok = ok && ms < 50.0;
    }
    return ok ? 0 : 1;
}
