// What an import reaches of the editor window: its import window, a child of the controller.

#include "EditorTableController.h"
#include "EditorWindowController.h"
#include "import/ImportWindow.h"

namespace {
/// The editor window as an import fills it.
class EditorImportWindow final : public ImportWindow
{
public:
    // The controller is passed to the base constructor as parent and also kept in m_window,
    // because the overrides below need its full type. It must not be null: they dereference it
    // unchecked.
    explicit EditorImportWindow(EditorWindowController *window)
        : ImportWindow(window)
        , m_window(window)
    {
    }

    // The getters ask the controller on each call and keep no copy, so an import sees its present
    // document, writer, settings and catalog even if these change between calls.
    DatafileDocument *datafileDocument() const override { return m_window->datafileDocument(); }
    DatafileWriter *writer() const override { return m_window->writer(); }
    // The controller itself is the observer, so writer notifications go straight to it and not
    // through this adapter.
    DatafileWriter::Observer *writerObserver() override { return m_window; }
    DatafileSettingsData *settings() const override { return m_window->settings(); }
    SubsetSortedData *catalog() const override { return m_window->catalog(); }
    QMainWindow *mainWindow() const override { return m_window->mainWindow(); }
    QTextEdit *freeformTextView() const override { return m_window->freeformTextView(); }
    bool isClone() const override { return m_window->isClone(); }
    bool nowSyncing() const override { return m_window->nowSyncing(); }
    int currentRecordNumberOfFields() const override { return m_window->currentRecordNumberOfFields(); }

    // These commands act on the editor's own state: moving to another record or changing the sort
    // column here changes it for the editor too, not for a private import cursor.
    void setDatafileChanged() override { m_window->setDatafileChanged(); }
    void setLastHitField(int field) override { m_window->setLastHitField(field); }
    void setTextFontToDefault() override { m_window->setTextFontToDefault(); }
    void selectAllRecords() override { m_window->selectAllRecords(); }
    void addRecord() override { m_window->addRecord(); }
    void deleteRecordWithoutWarning() override { m_window->deleteRecordWithoutWarning(); }
    void goToFirstRecord() override { m_window->goToFirstRecord(); }
    void goToNextRecord() override { m_window->goToNextRecord(); }
    void goToLastRecord() override { m_window->goToLastRecord(); }
    void setSortColumn(int column) override { m_window->setSortColumn(column); }
    void sortAsStandardDatesReverse() override { m_window->sortAsStandardDatesReverse(); }

    void reloadImportedRecords() override
    {
        // Without a table controller there is nothing to reload, and the call does nothing.
        if (EditorTableController *tables = m_window->editorTableController())
            tables->reload();
    }
    void adjustColumnsToImportedContent() override
    {
        if (EditorTableController *tables = m_window->editorTableController())
            tables->adjustAllColumnsToLargerOfFieldOrHeaderContent();
    }

    void startIndeterminateProgressPanel(const QString &message) override
    {
        m_window->startIndeterminateProgressPanel(message);
    }
    void incrementProgressPanel(const QString &message) override { m_window->incrementProgressPanel(message); }
    void endIndeterminateProgressPanel() override { m_window->endIndeterminateProgressPanel(); }

private:
    // Not owned; set once in the constructor and never cleared, so the controller has to outlive
    // this object.
    EditorWindowController *m_window;
};
} // namespace

void EditorWindowController::registerImportWindow()
{
    // The finder is static and its lambda captures nothing, so calling this for another controller
    // registers the same lookup again; the controller is worked out from the widget passed in.
    ImportWindow::setFinder([](const QWidget *window) -> QObject * {
        return EditorWindowController::controllerForWindow(window);
    });
    ImportWindow::setReports({ &EditorWindowController::showEmptyImportReport,
        &EditorWindowController::showCannotReadAlert });
    // The pointer is not stored here: the object is reached and released through its parent, the
    // controller. A second call on the same controller would create a second import window.
    new EditorImportWindow(this);
}
