/*
 * Takes a datafile document through a print: margins sheet, print panel, composing, then the print
 * job. Each stage ends in a callback that starts the next, so the state of a run (layout mode,
 * record position and count, page setup) is kept in members or captured by the callbacks. Sheet
 * values go into the datafile settings first and are read back from there, so a hidden sheet and a
 * filled-in one follow the same path. Basic text prints as one job or as one job per record, list
 * columns through a table view, and printFinished reports the outcome.
 */
#include "DatafilePrintController.h"

#include "BasicPrintComposer.h"
#include "BasicPrintView.h"
#include "DatafilePrintWindow.h"
#include "PageSetupPanel.h"
#include "PrintDevice.h"
#include "PrintJob.h"
#include "PrintMarginsSheetController.h"
#include "TablePrintView.h"

#include "controllers/HXAlert.h"
#include "controllers/HXProgressPump.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "platform/HXClock.h"
#include "platform/HXUserDefaults.h"
#include "views/HXTableView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QPagedPaintDevice>

namespace {
QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}

// One count for the whole process, shared by the controllers of all documents; the reference lets
// runPrintPanel() raise it.
int &panelCount()
{
    static int count = 0;
    return count;
}

// Mode "List" alone is not enough: without field definitions the datafile counts as Basic.
bool isListView(const DatafileSettingsData &settings)
{
    return !settings.fields().isEmpty() && settings.mode() == QLatin1String("List");
}

/// The file of job `number` of a run printed to a PDF file: the chosen name, then "name-2.pdf"...
QString numberedOutputFile(const QString &first, int number)
{
    if (number <= 1 || first.isEmpty())
        return first;
    QString base = first;
    // The suffix is cut whatever its case and put back in lower case, so "Report.PDF" becomes
    // "Report-3.pdf" for job 3. A name without the suffix gains one from job 2 on, while job 1
    // keeps the name exactly as chosen.
    if (base.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        base.chop(4);
    return base + QLatin1Char('-') + QString::number(number) + QStringLiteral(".pdf");
}
} // namespace

void DatafilePrintController::install()
{
    // The controller is looked up when the command runs, not here, so a document gets one only
    // when it first prints or opens its page setup.
    DatafileDocument::setDocumentCommand(QStringLiteral("printDocument:"),
        [](DatafileDocument *document, QAction *) { forDocument(document)->printDocument(); });
    DatafileDocument::setDocumentCommand(QStringLiteral("runPageLayout:"),
        [](DatafileDocument *document, QAction *) { forDocument(document)->runPageLayout(); });
}

// Keeps one controller per document. It is the document's direct child, which is how later calls
// find it and what deletes it along with the document.
DatafilePrintController *DatafilePrintController::forDocument(DatafileDocument *document)
{
    if (!document)
        return nullptr;
    if (auto *existing = document->findChild<DatafilePrintController *>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new DatafilePrintController(document);
}

DatafilePrintController::DatafilePrintController(DatafileDocument *document)
    : QObject(document)
    , m_document(document)
{
}

DatafilePrintController::~DatafilePrintController() = default;

PrintMarginsSheetController *DatafilePrintController::pmController() const
{
    return m_pmController;
}

int DatafilePrintController::printPanelCount()
{
    return panelCount();
}

std::shared_ptr<DatafileSettingsData> DatafilePrintController::settings() const
{
    return m_document->datafileSettings();
}

// Makes the printer on first use and keeps it for later prints. The result can be null, in which
// case the next call tries again. A page setup already in m_printInfo is left alone when the
// printer is made.
PrintDevice *DatafilePrintController::printDevice()
{
    if (!m_printer) {
        m_printer = PrintDevice::make();
        // The document's page setup is the new printer's default paper, taken before any print job
        // sets the printer's paper from its own layout's page setup.
        if (m_printer && !m_printInfo) {
            QPageLayout layout = m_printer->paintDevice()->pageLayout();
            layout.setUnits(QPageLayout::Point);
            m_printInfo = layout;
        }
    }
    return m_printer.get();
}

QPrinter *DatafilePrintController::printer()
{
    PrintDevice *device = printDevice();
    return device ? device->printer() : nullptr;
}

// Once the Letter fallback is stored it stays, since printDevice() takes a printer's own layout
// only while m_printInfo is unset.
QPageLayout DatafilePrintController::printInfo()
{
    printDevice(); // makes the document's page setup unless one was set
    if (!m_printInfo) // no printing module: a Letter page, as a printer without a default paper has
        m_printInfo = QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(), QPageLayout::Point);
    return *m_printInfo;
}

// A page setup stored in the datafile for the current print mode wins over the document's. The
// methods that start a print set m_printMode before anything here is read.
QPageLayout DatafilePrintController::printInfoForView()
{
    const std::optional<QPageLayout> stored = m_printMode == QLatin1String("List")
        ? settings()->listViewPrintInfo()
        : settings()->basicViewPrintInfo();
    return stored ? *stored : printInfo();
}

void DatafilePrintController::setPrintInfoForView(const std::optional<QPageLayout> &layout)
{
    const QPageLayout chosen = layout ? *layout : printInfo();
    DatafileSettingsData &s = *settings();
    if (isListView(s))
        s.setListViewPrintInfo(chosen);
    else
        s.setBasicViewPrintInfo(chosen);
    s.setDatafileSettingsDidChange(true);
}

void DatafilePrintController::setHeaderAndFooterDefaults(bool flag)
{
    HXUserDefaults::standardUserDefaults().setBool(flag, QStringLiteral("NSPrintHeaderAndFooter"));
}

// Starting a print

void DatafilePrintController::beginMargins(DatafilePrintWindow *window, bool list, std::function<void(int)> didEnd)
{
    // With the sheet hidden, didEnd runs at once, before this method returns, and takeValues()
    // then finds the settings as they were stored. The continuations in this class do not look at
    // the return code.
    DatafileSettingsData &s = *settings();
    if (s.hideMargins()) {
        didEnd(0);
        return;
    }
    if (!m_pmController)
        m_pmController = HXSheetController::controller<PrintMarginsSheetController>();
    // The window can be destroyed while the sheet is up, and didEnd holds it as a plain pointer.
    // In that case the continuation is skipped and the sheet controller dropped, so its values
    // cannot pass into the next print.
    QPointer<DatafilePrintWindow> guard(window);
    const auto ended = [this, guard, didEnd](HXSheetController *, int returnCode, const QVariant &) {
        if (guard)
            didEnd(returnCode);
        else
            m_pmController = nullptr;
    };
    // Margins, unit and header are kept separately for the two layouts. The three text options
    // exist once, under the Basic settings, so both branches pass the same ones and takeValues()
    // writes them back in either case.
    if (list)
        m_pmController->beginSheetWithTopMargin(s.listViewPrintTopMargin(), s.listViewPrintBottomMargin(),
            s.listViewPrintLeftMargin(), s.listViewPrintRightMargin(), s.basicViewDontPrintEmptyFields(),
            s.basicViewPrintBoldFieldNames(), s.basicViewPrintRecordNumbers(), s.listViewPrintUseInches(),
            s.listViewPrintHeader(), true, settings(), window->mainWindow(), this, ended);
    else
        m_pmController->beginSheetWithTopMargin(s.basicViewPrintTopMargin(), s.basicViewPrintBottomMargin(),
            s.basicViewPrintLeftMargin(), s.basicViewPrintRightMargin(), s.basicViewDontPrintEmptyFields(),
            s.basicViewPrintBoldFieldNames(), s.basicViewPrintRecordNumbers(), s.basicViewPrintUseInches(),
            s.basicViewPrintHeader(), false, settings(), window->mainWindow(), this, ended);
}

DatafilePrintController::Values DatafilePrintController::takeValues(bool list)
{
    DatafileSettingsData &s = *settings();
    // The member is cleared before the values are copied, so each sheet is taken over once; a
    // further call without a new sheet only reads the settings. Callers must come here before they
    // build composer options, which are read from the same settings.
    if (PrintMarginsSheetController *sheet = m_pmController) {
        m_pmController = nullptr;
        s.setHideMargins(sheet->hideMargins());
        s.setBasicViewDontPrintEmptyFields(sheet->dontPrintEmptyFields());
        s.setBasicViewPrintBoldFieldNames(sheet->printBoldFieldNames());
        s.setBasicViewPrintRecordNumbers(sheet->printRecordNumbers());
        if (list) {
            s.setListViewPrintTopMargin(float(sheet->topMargin()));
            s.setListViewPrintBottomMargin(float(sheet->bottomMargin()));
            s.setListViewPrintLeftMargin(float(sheet->leftMargin()));
            s.setListViewPrintRightMargin(float(sheet->rightMargin()));
            s.setListViewPrintUseInches(sheet->useInches());
            s.setListViewPrintHeader(sheet->printHeader());
        } else {
            s.setBasicViewPrintTopMargin(float(sheet->topMargin()));
            s.setBasicViewPrintBottomMargin(float(sheet->bottomMargin()));
            s.setBasicViewPrintLeftMargin(float(sheet->leftMargin()));
            s.setBasicViewPrintRightMargin(float(sheet->rightMargin()));
            s.setBasicViewPrintUseInches(sheet->useInches());
            s.setBasicViewPrintHeader(sheet->printHeader());
        }
        s.setDatafileSettingsDidChange(true);
    }
    Values values;
    // QMarginsF takes left, top, right, bottom, whereas the sheet is given top, bottom, left,
    // right.
    if (list) {
        values.margins = QMarginsF(s.listViewPrintLeftMargin(), s.listViewPrintTopMargin(),
            s.listViewPrintRightMargin(), s.listViewPrintBottomMargin());
        values.printHeader = s.listViewPrintHeader();
    } else {
        values.margins = QMarginsF(s.basicViewPrintLeftMargin(), s.basicViewPrintTopMargin(),
            s.basicViewPrintRightMargin(), s.basicViewPrintBottomMargin());
        values.printHeader = s.basicViewPrintHeader();
    }
    return values;
}

// Calls done with false straight away when there is no printer, otherwise after the dialog closes.
// The method itself returns while the panel is still open, so what done needs must be captured,
// not left in the caller's locals.
void DatafilePrintController::runPrintPanel(QWidget *window, std::function<void(bool accepted)> done)
{
    PrintDevice *p = printDevice();
    if (!p) {
        done(false);
        return;
    }
    p->setDocName(m_document->displayName());
    // The printer is kept between prints, so a page range chosen in an earlier panel is reset
    // before the new one is made.
    p->setAllPages();
    const QPageLayout layout = printInfoForView();
    p->paintDevice()->setPageSize(layout.pageSize());
    p->paintDevice()->setPageOrientation(layout.orientation());
    QDialog *dialog = p->makePrintPanel(window);
    dialog->setObjectName(QStringLiteral("printPanel"));
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    ++panelCount();
    // The connection belongs to the dialog, which may outlive this controller. done refers to the
    // controller, so it is called only while that still exists; the dialog is deleted either way.
    QPointer<DatafilePrintController> guard(this);
    connect(dialog, &QDialog::finished, dialog, [dialog, guard, done](int result) {
        dialog->deleteLater();
        if (guard)
            done(result == QDialog::Accepted);
    });
    dialog->open();
}

void DatafilePrintController::printRecord(const std::shared_ptr<RecordData> &record, DatafilePrintWindow *window)
{
    if (!window || !record)
        return;
    m_printMode = QStringLiteral("Basic");
    // A negative index is raised to 0, so a record the window does not find in its selection is
    // printed with number 1.
    m_currentRecord = std::max(0, window->indexOfRecordWithIdentifier(record->identifier()));
    beginMargins(window, false, [this, window, record](int returnCode) {
        currentRecordPrintMarginsSheetDidEnd(window, returnCode, record);
    });
}

void DatafilePrintController::printAllContinuousBasicViewRecords(DatafilePrintWindow *window)
{
    if (!window)
        return;
    m_printMode = QStringLiteral("Basic");
    beginMargins(window, false, [this, window](int returnCode) {
        basicViewContinuousPrintMarginsSheetDidEnd(window, returnCode);
    });
}

void DatafilePrintController::printAllIndividualBasicViewRecords(DatafilePrintWindow *window)
{
    if (!window)
        return;
    m_printMode = QStringLiteral("Basic");
    // Count, start and page setup are fixed before the sheet opens and serve the whole run. Each
    // job prints with this copy of the page setup, even if the stored one changes in between.
    m_recordCount = window->selectedRecordCount();
    m_currentRecord = 0;
    m_storedPrintInfo = printInfoForView();
    beginMargins(window, false, [this, window](int returnCode) {
        basicViewIndividualPrintMarginsSheetDidEnd1(window, returnCode);
    });
}

void DatafilePrintController::printAllListViewRecords(DatafilePrintWindow *window, HXTableView *listTableView)
{
    if (!window)
        return;
    m_printMode = QStringLiteral("List");
    // The table may be deleted while the sheet is open; the pointer then turns null and the
    // window's own table is used instead.
    QPointer<HXTableView> table(listTableView);
    beginMargins(window, true, [this, window, table](int returnCode) {
        listViewPrintMarginsSheetDidEnd(window, returnCode, table);
    });
}

// Prints the current record only, in the Basic layout. When the window has no such record,
// printRecord() returns without opening anything.
void DatafilePrintController::printDocument()
{
    DatafilePrintWindow *window = DatafilePrintWindow::of(m_document->windowControllers().value(0));
    if (!window)
        return;
    // What the window shows is what prints: the record's pending edits are stored first.
    window->storeEditedRecord();
    printRecord(window->recordAtIndex(window->indexOfCurrentRecord()), window);
}

void DatafilePrintController::runPageLayout()
{
    // Set before the printer is made, because printDevice() would otherwise fill an empty
    // m_printInfo with the printer's default paper.
    m_printInfo = printInfoForView();
    QWidget *window = m_document->windowForSheet();
    PrintDevice *device = printDevice();
    if (!device)
        return;
    auto *panel = new PageSetupPanel(*m_printInfo, PageSetupPanel::paperSizesFor(*device), window);
    panel->setObjectName(QStringLiteral("pageLayoutPanel"));
    panel->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    QPointer<DatafilePrintController> guard(this);
    connect(panel, &QDialog::finished, panel, [panel, guard](int result) {
        panel->deleteLater();
        if (!guard || result != QDialog::Accepted)
            return;
        // Converted to points before it is stored, like the layout taken from a new printer, so
        // that the document's and the view's page setup share one unit.
        QPageLayout chosen = panel->pageLayout();
        chosen.setUnits(QPageLayout::Point);
        guard->m_printInfo = chosen;
        guard->setPrintInfoForView(chosen);
    });
    panel->open();
}

// Composing and printing

bool DatafilePrintController::printBasicJob(const QPageLayout &layout, const Values &values, const ComposedText &text)
{
    if (!printDevice())
        return false;
    PrintDevice &p = *printDevice();
    // The order matters: the paper as the printer has it gives the preparation, and the
    // preparation gives the view size, on which the page breaks of the text depend.
    const PrintPaper paper = PrintJob::paperOnPrinter(p, layout);
    const PrintPreparation preparation = PrintPreparation::prepare(paper, values.margins, values.printHeader);
    setHeaderAndFooterDefaults(values.printHeader);
    const QVariantList fields = settings()->fields();
    BasicPrintView view(preparation.viewSize, text, settings()->textFont(),
        fields.isEmpty() ? QList<double>() : BasicPrintView::fieldNameTabSetting(fields));
    view.setPrintJobTitle(m_document->displayName());
    view.setHeaderRect(preparation.headerRect);
    view.setPrintHeader(values.printHeader);
    view.setHeaderMoment(HXClock::now());
    p.setDocName(m_document->displayName());
    PrintJob::Pages pages;
    // With both limits at 0 or below the whole text is printed. Otherwise the limits are cut to
    // the pages there are: of 5 pages, 2 to 0 gives 2 to 5, and 4 to 9 gives 4 to 5. A request for
    // 7 to 9 gives 7 to 5 and so returns false. These callbacks hold the local view by reference
    // and must not be used after this method returns.
    pages.range = [&view](int from, int to, int *first, int *last) {
        const int count = view.pageCount();
        if (from <= 0 && to <= 0) {
            *first = 1;
            *last = count;
            return true;
        }
        *first = std::max(1, from);
        *last = std::min(to <= 0 ? count : to, count);
        return *first <= *last;
    };
    // Job pages count from 1, the view's from 0; drawPageBorder() adds the 1 again for the number
    // in the header.
    pages.drawView = [&view](QPainter &painter, int page) { view.drawPage(&painter, page - 1); };
    pages.drawBorder = [&view](QPainter &painter, int page) { view.drawPageBorder(&painter, page - 1); };
    return PrintJob::run(p, layout, preparation, pages);
}

void DatafilePrintController::printComposed(DatafilePrintWindow *window, const ComposedText &text, const Values &values)
{
    // Read before the panel opens and captured by value with the text and margins, since the
    // callers' locals are gone by the time the panel closes.
    const QPageLayout layout = printInfoForView();
    runPrintPanel(window ? window->mainWindow() : nullptr, [this, text, values, layout](bool accepted) {
        const bool printed = accepted && printBasicJob(layout, values, text);
        emit printFinished(printed);
    });
}

void DatafilePrintController::currentRecordPrintMarginsSheetDidEnd(
    DatafilePrintWindow *window, int, const std::shared_ptr<RecordData> &record)
{
    // Comes before the composer is built, so that choices just made in the sheet, such as leaving
    // out empty fields, already apply to this print.
    const Values values = takeValues(false);
    const BasicPrintComposer composer(settings()->fields(), BasicPrintComposer::optionsFromSettings(*settings()));
    ComposedText text;
    if (record)
        composer.appendRecord(*record, m_currentRecord + 1, &text);
    printComposed(window, text, values);
}

void DatafilePrintController::basicViewContinuousPrintMarginsSheetDidEnd(DatafilePrintWindow *window, int)
{
    const Values values = takeValues(false);
    const BasicPrintComposer composer(settings()->fields(), BasicPrintComposer::optionsFromSettings(*settings()));
    std::vector<std::shared_ptr<RecordData>> records;
    const int count = window->selectedRecordCount();
    records.reserve(size_t(count));
    // Null entries are passed on rather than left out, because continuousText() numbers the
    // records by their place in this list.
    for (int i = 0; i < count; ++i)
        records.push_back(window->recordAtIndex(i));
    printComposed(window, composer.continuousText(records), values);
}

void DatafilePrintController::basicViewIndividualPrintMarginsSheetDidEnd1(DatafilePrintWindow *window, int)
{
    // This progress panel stays open behind the print panel and through the jobs, so each way the
    // run can end while the window exists has to close it.
    window->startIndeterminateProgressPanel(text("Preparing..."));
    basicViewIndividualPrintMarginsSheetDidEnd(window);
}

void DatafilePrintController::basicViewIndividualPrintMarginsSheetDidEnd(DatafilePrintWindow *window)
{
    const Values values = takeValues(false);
    if (m_recordCount <= 0) {
        window->endIndeterminateProgressPanel();
        emit printFinished(false);
        return;
    }
    QPointer<DatafilePrintWindow> guard(window);
    // Only the first record's job is preceded by a print panel; the later ones reuse the printer
    // as that panel left it.
    runPrintPanel(window->mainWindow(), [this, guard, values](bool accepted) {
        if (!guard)
            return;
        const BasicPrintComposer composer(settings()->fields(), BasicPrintComposer::optionsFromSettings(*settings()));
        ComposedText first;
        if (const auto record = guard->recordAtIndex(m_currentRecord))
            composer.appendRecord(*record, m_currentRecord + 1, &first);
        // A cancelled or failed first job ends the run.
        if (!accepted || !printBasicJob(m_storedPrintInfo, values, first)) {
            guard->endIndeterminateProgressPanel();
            emit printFinished(false);
            return;
        }
        printNextIndividualJobs(guard, values);
    });
}

void DatafilePrintController::printNextIndividualJobs(DatafilePrintWindow *window, const Values &values)
{
    PrintDevice &p = *printDevice(); // made for the print panel that came first
    // The chosen file name is read once, before the loop replaces it for each job, and is put back
    // afterwards so the printer does not keep the last numbered name.
    const bool toFile = !p.outputFileName().isEmpty();
    const QString firstFile = p.outputFileName();
    const BasicPrintComposer composer(settings()->fields(), BasicPrintComposer::optionsFromSettings(*settings()));
    QList<int> notPrinted;
    // Record 0 was printed by the caller, so the increment comes first: with 3 records the loop
    // handles indexes 1 and 2, printed as numbers 2 and 3.
    while (++m_currentRecord < m_recordCount) {
        window->incrementProgressPanel(text("Printing record# %d").replace(QLatin1String("%d"),
            QString::number(m_currentRecord + 1)));
        HXProgressPump::repaintNow();
        // A null record leaves this text empty but still goes out as a job under its own number.
        ComposedText one;
        if (const auto record = window->recordAtIndex(m_currentRecord))
            composer.appendRecord(*record, m_currentRecord + 1, &one);
        // Each job to a file gets its own file, so that no job writes over another.
        if (toFile)
            p.setOutputFileName(numberedOutputFile(firstFile, m_currentRecord + 1));
        // Unlike the first job, a failure here does not stop the run. The numbers are gathered for
        // a single alert at the end, and one failed record is enough for printFinished to report
        // false.
        if (!printBasicJob(m_storedPrintInfo, values, one))
            notPrinted.append(m_currentRecord + 1);
    }
    if (toFile)
        p.setOutputFileName(firstFile);
    window->endIndeterminateProgressPanel();
    if (!notPrinted.isEmpty()) {
        QStringList numbers;
        for (int number : std::as_const(notPrinted))
            numbers.append(QString::number(number));
        HXAlert::beginSheet(window->mainWindow(), HXAlert::Warning, text("Some records were not printed."),
            text("These records could not be printed: %1.").arg(numbers.join(QStringLiteral(", "))), QString(),
            QString(), QString(), {});
    }
    emit printFinished(notPrinted.isEmpty());
}

void DatafilePrintController::listViewPrintMarginsSheetDidEnd(
    DatafilePrintWindow *window, int, HXTableView *listTableView)
{
    const Values values = takeValues(true);
    // A table needs field columns, so a datafile without fields prints as continuous Basic text.
    // That call switches the mode to Basic and goes through beginMargins() again, now with the
    // Basic margins, and reports the result itself.
    if (settings()->fields().isEmpty()) {
        printAllContinuousBasicViewRecords(window);
        return;
    }
    const QPageLayout layout = printInfoForView();
    QPointer<DatafilePrintWindow> guard(window);
    QPointer<HXTableView> table(listTableView ? listTableView : window->listTableView());
    runPrintPanel(window->mainWindow(), [this, guard, table, values, layout](bool accepted) {
        if (!accepted || !guard) {
            emit printFinished(false);
            return;
        }
        PrintDevice &p = *printDevice(); // made for the print panel
        const PrintPaper paper = PrintJob::paperOnPrinter(p, layout);
        const PrintPreparation preparation = PrintPreparation::prepare(paper, values.margins, values.printHeader);
        setHeaderAndFooterDefaults(values.printHeader);
        TablePrintView view(preparation.viewSize);
        view.setPrintJobTitle(m_document->displayName());
        view.setHeaderRect(preparation.headerRect);
        view.setHeaderMoment(HXClock::now());
        view.setTableView(TablePrintColumns::fromTableView(table, guard->listViewRowHeight()), guard->catalog(),
            m_document->datafileRecords(), settings()->fields(), values.printHeader,
            guard->mainWindow()->windowTitle());
        p.setDocName(m_document->displayName());
        PrintJob::Pages pages;
        pages.range = [&view](int from, int to, int *first, int *last) {
            return view.knowsPageRange(from, to, first, last);
        };
        // Unlike the Basic view, this one receives page numbers as the job counts them, with
        // nothing subtracted.
        pages.drawView = [&view](QPainter &painter, int page) { view.drawPage(&painter, page); };
        pages.drawBorder = [&view](QPainter &painter, int page) { view.drawPageBorder(&painter, page); };
        emit printFinished(PrintJob::run(p, layout, preparation, pages));
    });
}
