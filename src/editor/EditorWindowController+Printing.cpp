// The print commands and Zoom to Printing Size.

#include "EditorWindowController.h"

#include "EditorTableController.h"
#include "ZPTableView.h"

#include "datafile/DatafileSettingsData.h"
#include "print/DatafilePrintController.h"
#include "print/DatafilePrintWindow.h"
#include "print/PrintDevice.h"
#include "print/PrintGeometry.h"
#include "print/PrintJob.h"
#include "print/ZoomMarginsSheetController.h"

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>

namespace {
/// What printing reads of an editor window, a child of its controller.
class EditorPrintWindow final : public DatafilePrintWindow
{
public:
    explicit EditorPrintWindow(EditorWindowController *window)
        : DatafilePrintWindow(window)
        , m_window(window)
    {
    }

    QMainWindow *mainWindow() const override { return m_window->mainWindow(); }
    // A null record means "store the current one and stay on it", so what was just typed is in the
    // record before printing reads it.
    void storeEditedRecord() override { m_window->saveIfDifferentRecord(nullptr); }
    int indexOfCurrentRecord() const override { return m_window->indexOfCurrentRecord(); }
    int selectedRecordCount() const override { return m_window->selectedRecordCount(); }
    std::shared_ptr<RecordData> recordAtIndex(int index) const override { return m_window->recordAtIndex(index); }
    int indexOfRecordWithIdentifier(const QString &identifier) const override
    {
        const int index = m_window->indexOfRecordWithIdentifier(identifier);
        // Translates the editor's NotFound into -1, the value this interface uses for a missing
        // record.
        return index == EditorWindowController::NotFound ? -1 : index;
    }
    std::shared_ptr<SubsetSortedData> catalog() const override { return m_window->catalogPtr(); }
    HXTableView *listTableView() const override { return m_window->listTableView(); }
    double listViewRowHeight() const override
    {
        const EditorTableController *table = m_window->editorTableController();
        // Without a table controller there is no row height to ask for, and 17 is used.
        return table ? table->listViewRowHeight() : 17.0;
    }
    void startIndeterminateProgressPanel(const QString &message) override
    {
        m_window->startIndeterminateProgressPanel(message);
    }
    void incrementProgressPanel(const QString &message) override { m_window->incrementProgressPanel(message); }
    void endIndeterminateProgressPanel() override { m_window->endIndeterminateProgressPanel(); }

private:
    EditorWindowController *m_window;
};

/// The layout of the window: List when the datafile has fields and shows the List view.
bool listLayout(const DatafileSettingsData *settings)
{
    // Missing settings or an empty field list give false, which callers treat as the Basic view.
    return settings && !settings->fields().isEmpty() && settings->mode() == QLatin1String("List");
}
} // namespace

void EditorWindowController::registerPrintingActions()
{
    DatafilePrintController::install();
    // The pointer is not kept: the controller owns the object as its parent, and the print
    // commands find it again through DatafilePrintWindow::of(this).
    new EditorPrintWindow(this);
    // The method pointer is captured by value because the handler runs long after this function
    // has returned. The names, colon included, are the keys that validateAction is also asked
    // about.
    const auto add = [this](const char *name, void (EditorWindowController::*method)()) {
        addActionHandler(QString::fromLatin1(name), [this, method](QAction *) { (this->*method)(); });
    };
    add("printCurrentRecord:", &EditorWindowController::printCurrentRecord);
    add("printAllContinuousBasicViewRecords:", &EditorWindowController::printAllContinuousBasicViewRecords);
    add("printAllIndividualBasicViewRecords:", &EditorWindowController::printAllIndividualBasicViewRecords);
    add("printAllListViewRecords:", &EditorWindowController::printAllListViewRecords);
    add("zoomToPrintingSize:", &EditorWindowController::zoomToPrintingSize);
}

void EditorWindowController::printCurrentRecord()
{
    // Stores pending edits first, so the printed record matches the screen.
    saveIfDifferentRecord(nullptr);
    // Without a print controller for the document the command ends here, with the edits already
    // stored.
    if (auto *print = DatafilePrintController::forDocument(datafileDocument()))
        print->printRecord(recordAtIndex(indexOfCurrentRecord()), DatafilePrintWindow::of(this));
}

void EditorWindowController::printAllContinuousBasicViewRecords()
{
    saveIfDifferentRecord(nullptr);
    if (auto *print = DatafilePrintController::forDocument(datafileDocument()))
        print->printAllContinuousBasicViewRecords(DatafilePrintWindow::of(this));
}

void EditorWindowController::printAllIndividualBasicViewRecords()
{
    saveIfDifferentRecord(nullptr);
    if (auto *print = DatafilePrintController::forDocument(datafileDocument()))
        print->printAllIndividualBasicViewRecords(DatafilePrintWindow::of(this));
}

void EditorWindowController::printAllListViewRecords()
{
    saveIfDifferentRecord(nullptr);
    // This command checks its own action again before printing; the other three print commands
    // make no such check.
    if (!validateAction(QStringLiteral("printAllListViewRecords:")))
        return;
    if (auto *print = DatafilePrintController::forDocument(datafileDocument()))
        print->printAllListViewRecords(DatafilePrintWindow::of(this), m_listTableView);
}

// Opens the margins sheet with the values of the layout on screen, either List or Basic. The work
// itself happens in zoomToPrintingSizeDidEnd once the sheet closes.
void EditorWindowController::zoomToPrintingSize()
{
    DatafileSettingsData *s = settings();
    if (!s)
        return;
    const bool list = listLayout(s);
    auto *sheet = HXSheetController::controller<ZoomMarginsSheetController>();
    // The return code is passed along, but the end handler does not look at it.
    const auto ended = [this](HXSheetController *ended, int returnCode, const QVariant &) {
        zoomToPrintingSizeDidEnd(ended, returnCode);
    };
    if (list)
        sheet->beginSheetWithLeftMargin(s->listViewPrintLeftMargin(), s->listViewPrintRightMargin(),
            s->listViewPrintUseInches(), datafileDocument()->datafileSettings(), m_mainWindow, this, ended);
    else
        sheet->beginSheetWithLeftMargin(s->basicViewPrintLeftMargin(), s->basicViewPrintRightMargin(),
            s->basicViewPrintUseInches(), datafileDocument()->datafileSettings(), m_mainWindow, this, ended);
}

void EditorWindowController::zoomToPrintingSizeDidEnd(HXSheetController *ended, int)
{
    // OK and Cancel alike: Cancel zooms with the margins the sheet was opened with.
    auto *sheet = qobject_cast<ZoomMarginsSheetController *>(ended);
    DatafileSettingsData *s = settings();
    // Nothing has been stored or resized yet at this point, so leaving here has no effect on the
    // datafile or the window.
    if (!sheet || !s)
        return;
    // Worked out again when the sheet closes; it decides which pair of margins is written and
    // which page setup is read.
    const bool list = listLayout(s);
    // Local copies, because zoomedFrameWidth gets their addresses. The settings below store the
    // sheet's own values before that call.
    double left = sheet->leftMargin();
    double right = sheet->rightMargin();
    if (list) {
        s->setListViewPrintRightMargin(float(right));
        s->setListViewPrintLeftMargin(float(left));
    } else {
        s->setBasicViewPrintRightMargin(float(right));
        s->setBasicViewPrintLeftMargin(float(left));
    }

    DatafilePrintController *print = DatafilePrintController::forDocument(datafileDocument());
    // List and Basic each have their own page setup in the datafile. When none is stored, the
    // print controller's setup applies.
    const std::optional<QPageLayout> stored = list ? s->listViewPrintInfo() : s->basicViewPrintInfo();
    const QPageLayout layout = stored ? *stored : print->printInfo();
    PrintDevice *printer = print->printDevice();
    // Without a printer there is no paper to measure, so the window keeps its size; the margins
    // are stored all the same.
    if (!printer)
        return;
    const PrintPaper paper = PrintJob::paperOnPrinter(*printer, layout);
    // The width comes back as a fraction and is rounded to the nearest whole pixel. The last
    // argument is true for the Basic view.
    const int width = int(std::lround(zoomedFrameWidth(paper, &left, &right, !list)));

    // Prefers the screen the window is on and falls back to the primary one.
    QScreen *screen = m_mainWindow->screen() ? m_mainWindow->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // availableGeometry leaves out the space taken by panels and taskbars, so the window will not
    // be sized to lie under them.
    const QRect visible = screen->availableGeometry();
    const QRect outer = m_mainWindow->frameGeometry();
    const QRect inner = m_mainWindow->geometry();
    // The space the window decorations take. With a frame of 816 by 639 around a content area of
    // 800 by 600, the extras are 16 and 39. They are subtracted below because resize() sets the
    // content area only, and max() keeps both sides at one pixel or more.
    const int extraWidth = outer.width() - inner.width();
    const int extraHeight = outer.height() - inner.height();
    // A maximized or full-screen window has its size set by that state, so it returns to the
    // normal state before resize() and move().
    if (m_mainWindow->isMaximized() || m_mainWindow->isFullScreen())
        m_mainWindow->showNormal();
    // The frame, decorations included, takes the whole visible height at the visible area's left edge.
    m_mainWindow->resize(std::max(1, width - extraWidth), std::max(1, visible.height() - extraHeight));
    // Unlike resize(), move() places the frame with its decorations, so no correction is needed
    // here.
    m_mainWindow->move(visible.left(), visible.top());
    m_mainWindow->update();
}
