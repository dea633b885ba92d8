#pragma once

#include "PrintGeometry.h"

#include <QList>
#include <QMarginsF>
#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class DatafileDocument;
class DatafilePrintWindow;
class DatafileSettingsData;
class HXTableView;
class PrintDevice;
class PrintMarginsSheetController;
class QPrinter;
class QWidget;
class RecordData;
struct ComposedText;

/// The print state and operations of one datafile document: the page setup of each layout, the margins
/// sheet asked before a print, the four prints (current record, all records continuously, all records
/// one job each, the list) and Page Setup.
///
/// Made on first use as a child of its document. `install()` gives every datafile document the
/// "printDocument:" and "runPageLayout:" commands.
class DatafilePrintController : public QObject
{
    Q_OBJECT

public:
    static void install();
    static DatafilePrintController *forDocument(DatafileDocument *document);

    explicit DatafilePrintController(DatafileDocument *document);
    ~DatafilePrintController() override;

    DatafileDocument *document() const { return m_document; }
    /// The document's printer: the print panel's choices (printer, file) stay for the next print. Made
    /// by the printing module on first use; null when that module cannot be loaded.
    PrintDevice *printDevice();
    /// The Qt printer of printDevice(), for whoever links Qt PrintSupport.
    QPrinter *printer();

    /// The document's own page setup: the printer's default paper, taken when the printer is made (the
    /// paper a print job set on the printer is that job's), until Page Setup changes it.
    QPageLayout printInfo();
    void setPrintInfo(const QPageLayout &layout) { m_printInfo = layout; }
    /// The stored page setup of the layout of the last print ("List" or else Basic), else the document's.
    QPageLayout printInfoForView();
    /// Stores `layout` (none: the document's own) as the page setup of the layout the window shows (List
    /// when the datafile has fields and shows the List view), and marks the settings changed.
    void setPrintInfoForView(const std::optional<QPageLayout> &layout);
    /// Writes the header choice to the user default `NSPrintHeaderAndFooter`.
    static void setHeaderAndFooterDefaults(bool flag);

    QString printMode() const { return m_printMode; }
    int currentRecord() const { return m_currentRecord; }
    int recordCount() const { return m_recordCount; }
    PrintMarginsSheetController *pmController() const;

    // The four prints.
    void printRecord(const std::shared_ptr<RecordData> &record, DatafilePrintWindow *window);
    void printAllContinuousBasicViewRecords(DatafilePrintWindow *window);
    void printAllIndividualBasicViewRecords(DatafilePrintWindow *window);
    void printAllListViewRecords(DatafilePrintWindow *window, HXTableView *listTableView);
    /// The Print command: the record shown in the document's editing window.
    void printDocument();
    /// Page Setup: the layout's page setup in the page setup panel, stored on OK.
    void runPageLayout();

    // Did-ends of the margins sheet (return code 1 OK, 0 Cancel or no sheet).
    void currentRecordPrintMarginsSheetDidEnd(
        DatafilePrintWindow *window, int returnCode, const std::shared_ptr<RecordData> &record);
    void basicViewContinuousPrintMarginsSheetDidEnd(DatafilePrintWindow *window, int returnCode);
    void basicViewIndividualPrintMarginsSheetDidEnd1(DatafilePrintWindow *window, int returnCode);
    void basicViewIndividualPrintMarginsSheetDidEnd(DatafilePrintWindow *window);
    void listViewPrintMarginsSheetDidEnd(DatafilePrintWindow *window, int returnCode, HXTableView *listTableView);

    /// How many print panels have been opened in this process (the individual run opens one).
    static int printPanelCount();

signals:
    /// A print has ended: `printed` false when it was cancelled or failed.
    void printFinished(bool printed);

private:
    struct Values
    {
        QMarginsF margins; // left, top, right, bottom, in points
        bool printHeader = true;
    };
    std::shared_ptr<DatafileSettingsData> settings() const;
    /// Opens the margins sheet for a layout, or goes straight to `didEnd` with return code 0.
    void beginMargins(DatafilePrintWindow *window, bool list, std::function<void(int)> didEnd);
    /// Step 3: the sheet's values into the settings (then released), or the settings' values.
    Values takeValues(bool list);
    void runPrintPanel(QWidget *window, std::function<void(bool accepted)> done);
    bool printBasicJob(const QPageLayout &layout, const Values &values, const ComposedText &text);
    void printComposed(DatafilePrintWindow *window, const ComposedText &text, const Values &values);
    void printNextIndividualJobs(DatafilePrintWindow *window, const Values &values);

    DatafileDocument *m_document = nullptr;
    std::unique_ptr<PrintDevice> m_printer;
    std::optional<QPageLayout> m_printInfo;
    QString m_printMode;
    QPointer<PrintMarginsSheetController> m_pmController;
    int m_currentRecord = 0;
    int m_recordCount = 0;
    QPageLayout m_storedPrintInfo;
};
