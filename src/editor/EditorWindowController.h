#pragma once

#include "controllers/HXActionRouter.h"
#include "controllers/HXDocument.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorLinks.h"
#include "editor/ZPTableView.h"

#include <QMargins>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <sys/types.h>

class DatafileExchange;
class DatafileSettingsData;
class EditorTableController;
class EditorSearchController;
class EditorSpellChecker;
class EditorFreeformTextView;
class EditorToolbarController;
class HXSheetController;
class QLineEdit;
class QMainWindow;
class QMessageBox;
class QProgressBar;
class QPushButton;
class QLabel;
class QMimeData;
class QSplitter;
class QStackedWidget;
class QTableView;
class QTextEdit;
class QToolBar;
class QWidget;
class RecordData;
class QAuthenticator;
class QUrl;
class SubsetSortedData;
struct FreeformTemplate;
namespace DatafileExport {
class EncodedWriter;
struct TabDelimitedOptions;
} // namespace DatafileExport

/// The window controller of one open datafile: the editing window (the document's first window
/// controller) or a read-only clone of it.
///
/// The window holds the find box above a split view whose upper pane stacks the Basic and List tables
/// and whose lower pane is the free-form text; a status line gives the record number and the selection
/// counts. The controller prepares the window once it belongs to its document, applies the read-only
/// and lock-file rules, moves records through the view (load, edit, write back) and answers the other
/// subsystems' questions about the window.
///
/// Topic files in src/editor: EditorWindowController.cpp (construction, preparation, lock file, closing,
/// notifications, accessors), +Records.cpp (the record road), +Actions.cpp (navigation and the go-to
/// sheet), +Views.cpp (view modes, split view, frames), +Validation.cpp (command enabling), and the
/// record operations' +Selection, +Sorting, +Fields, +TextElements, +Printing and +Export. The
/// synchronisation's topic files are in src/sync (+Sync.cpp, +OnlineDisk.cpp, with the window's
/// exchange state in DatafileExchange), dialing's in src/dialing (+Dialing.cpp); they include this
/// header, never the other way round.
class EditorWindowController : public HXWindowController, public DatafileWindow, public HXResponder,
                               public DatafileWriter::Observer
{
    Q_OBJECT

public:
    static inline const int NotFound = 2147483647;

    explicit EditorWindowController(QObject *parent = nullptr);
    ~EditorWindowController() override;

    /// Makes datafile documents open their editing window with this controller.
    static void installAsDatafileWindow();
    /// The controller of `window` when it is an editor window; none otherwise.
    static EditorWindowController *controllerForWindow(const QWidget *window);
    /// Every editor window controller alive, oldest first.
    static QList<EditorWindowController *> allControllers();
    /// How many editing windows are open (clones never count).
    static int openDatafileCount();

    // DatafileWindow
    void setIsClone(bool clone) override;
    bool isClone() const { return m_isClone; }
    void prepare() override;
    /// The copy's window of an exchange: it refuses every command.
    bool nowSyncing() const override;
    void endFieldEditing() override;
    void storeEditedRecord() override { saveIfDifferentRecord(nullptr); }
    void setCurrentRecordDirty(bool dirty) override;
    void reloadTables() override;

    // DatafileWriter::Observer: the window around the writer's changes to its records.
    void writerWillSelectAllRecords() override;
    void writerDidSelectAllRecords() override;
    void writerDidRemoveRecords(const QStringList &identifiers) override;
    void writerDidChangeWriting(DatafileWriter::Writing previous) override;

    QString windowTitleForDocumentDisplayName(const QString &displayName) const override;

    // Accessors used by the other subsystems.
    DatafileDocument *datafileDocument() const;
    /// The writer of the document's records; none without a document.
    DatafileWriter *writer() const;
    DatafileSettingsData *settings() const;
    SubsetSortedData *catalog() const { return m_catalog.get(); }
    const std::shared_ptr<SubsetSortedData> &catalogPtr() const { return m_catalog; }
    void setCatalog(std::shared_ptr<SubsetSortedData> catalog) { m_catalog = std::move(catalog); }
    const std::shared_ptr<RecordData> &currentRecord() const { return m_currentRecord; }
    void setCurrentRecord(std::shared_ptr<RecordData> record) { m_currentRecord = std::move(record); }
    bool currentRecordDirty() const { return m_currentRecordDirty; }
    int lastHitField() const { return m_lastHitField; }
    void setLastHitField(int field) { m_lastHitField = field; }
    /// A search hit shown in this inactive window keeps the keyboard when the window next becomes main
    /// (the find box is not selected then); `keep` false forgets it when that activation never came.
    void setKeepsShownHitAtActivation(bool keep) { m_keepsShownHitAtActivation = keep; }
    int sortColumn() const { return m_sortColumn; }
    void setSortColumn(int column) { m_sortColumn = column; }
    bool fieldsDeleted() const { return m_fieldsDeleted; }
    void setFieldsDeleted(bool deleted) { m_fieldsDeleted = deleted; }
    /// While syncing, the find box is read-only.
    void setNowSyncing(bool syncing);
    bool remoteSyncFileClosing() const;
    void setRemoteSyncFileClosing(bool closing);
    EditorWindowController *remoteWindowController() const;
    void setRemoteWindowController(EditorWindowController *controller);
    QObject *synchronizationController() const;
    void setSynchronizationController(QObject *controller);
    /// The window's synchronisation state (src/sync/DatafileExchange.h), made on first use.
    DatafileExchange *exchange();
    bool lockedOnOpening() const { return m_lockedOnOpening; }
    /// Full path of the lock file of a network-shared datafile; "" otherwise.
    QString lockName() const { return m_lockName; }
    void setMovingInViewedRecordList(bool moving) { m_movingInViewedRecordList = moving; }
    bool fromOmitted() const { return m_fromOmitted; }
    void setFromOmitted(bool fromOmitted) { m_fromOmitted = fromOmitted; }

    bool hasSyncID() const;
    bool haveCurrentSelection() const;
    bool hasClone() const;
    int selectedRecordCount() const;
    int lastIndex() const;
    int currentRecordNumberOfFields() const;
    /// The field definition at `index` of "Fields"; an invalid QVariant outside the list.
    QVariantMap fieldInformationAtIndex(int index) const;
    QString fieldNameForIdentifier(const QString &identifier) const;
    QStringList fieldNames() const;
    /// Modified, viewed and created dates ("%m/%d/%y"), then the modifying, viewing and creating users.
    QStringList recordInfo() const;
    void setTextFontToDefault();

    // Focus questions.
    bool searchFieldAreaActive() const;
    bool freeformTextAreaActive() const;
    bool fieldTextActive() const;
    bool tableViewActive() const;
    /// Commits a field edit in progress.
    void endEditing();
    /// A table cell is being edited.
    bool cellEditorActive() const;

    // The window's parts (the tables, the find box and the free-form text are driven by their own
    // controllers; these are the widgets they work on).
    QMainWindow *mainWindow() const { return m_mainWindow; }
    QStackedWidget *modeTabView() const { return m_modeTabView; }
    ZPTableView *basicTableView() const { return m_basicTableView; }
    ZPTableView *listTableView() const { return m_listTableView; }
    QLineEdit *searchField() const { return m_searchField; }
    QTextEdit *freeformTextView() const { return m_freeformTextView; }
    QSplitter *splitterView() const { return m_splitterView; }
    QWidget *splitterTopBox() const { return m_splitterTopBox; }
    QWidget *splitterBottomBox() const { return m_splitterBottomBox; }
    QToolBar *toolbar() const { return m_toolbar; }
    EditorToolbarController *toolbarController() const { return m_toolbarController; }
    QPushButton *recordNumberButton() const { return m_recordNumberButton; }
    QPushButton *selectionButton() const { return m_selectionButton; }
    QWidget *progressPanel() const { return m_progressPanel; }
    /// A long operation (an import, a merge) runs into this window under its progress sheet.
    bool progressPanelShown() const;
    EditorTableController *editorTableController() const { return m_tableController; }
    EditorSpellChecker *spellChecker() const { return m_spellChecker; }
    EditorSearchController *searchController() const { return m_searchController; }
    EditorSearchController *editorSearchController() const { return m_searchController; }

    /// Sizes the find box to its font.
    void adjustFindBox();
    /// Selects the find box's whole text, gives it the focus and resets the last search hit.
    void freshenWindowContentSettings();
    void setupTables();

    // Progress sheet.
    void startIndeterminateProgressPanel(const QString &message);
    void startUnthreadedIndeterminateProgressPanel(const QString &message);
    void incrementProgressPanel(const QString &message);
    void endIndeterminateProgressPanel();
    /// A determinate bar from 0 to 100 at `value`; repainted at most every 50 ms as it advances.
    void startDeterminateProgressPanel(const QString &message, double value);
    void incrementProgressPanelBy(double delta);

    // The record road (EditorWindowController+Records.cpp).
    std::shared_ptr<RecordData> recordForIdentifier(const QString &identifier) const;
    std::shared_ptr<RecordData> recordAtIndex(int index) const;
    std::shared_ptr<RecordData> recordAtCatalogIndex(int index) const;
    int indexOfCurrentRecord() const;
    int indexOfRecordWithIdentifier(const QString &identifier) const;
    bool isValidRecord(const std::shared_ptr<RecordData> &record) const;
    static bool isEmpty(const RecordData *record);
    void loadRecord(const std::shared_ptr<RecordData> &record);
    void loadRecordAtIndex(int index);
    void loadCurrentRecord();
    void updateCurrentRecord();
    void saveIfDifferentRecord(const std::shared_ptr<RecordData> &record);
    void setDatafileChanged();
    /// The free-form text view changed by the user's hand.
    void textDidChange();
    void reloadStatusBar();
    void autoSaveChanges(bool force);
    void deleteIfEmptyRecordAtIndex(int index);
    void removeDeletedFields();
    void selectAllRecords();
    /// Stores an edited cell's value, cleaned, into `record` under `identifier`: the record is marked
    /// modified (and dirty when it is the shown one) and the datafile changed. False when the record
    /// already held that value.
    bool storeFieldValue(const std::shared_ptr<RecordData> &record, const QString &identifier, const QString &value);
    /// A field value as one line: line feed, carriage return, tab, U+2028 and U+2029 become spaces.
    static QString cleanedFieldValue(const QString &value);
    /// The text the free-form view shows, as the record's string: the record's own text until the
    /// user edits it, then the view's text with its paragraph breaks as line feeds.
    QString freeformTextString() const;

    // Record commands (EditorWindowController+Records.cpp): adding, moving and importing records.
    void addRecord();
    void addRecordWithToggle();
    void addRecordWithPaste();
    void addRecordWithPasteAsPlainText();
    /// Adds a record and reads `pasteboard` into its free-form text; whether reading succeeded.
    bool addRecordWithPasteboard(const QMimeData *pasteboard);
    /// Adds and shows a new record for the caller to fill; the shown empty record is kept instead.
    void addRecordForModification();
    /// Creates and announces a record right after the shown one without showing it.
    std::shared_ptr<RecordData> addNewRecord();
    /// Gives `record` the value of the auto-add content field (prefix, running number, suffix).
    void updateAutoAddContentField(const std::shared_ptr<RecordData> &record);
    void makeThisTheFirstRecord();
    void makeThisTheLastRecord();
    void moveAfterRecordNumber();
    void moveAfterRecordSheetDidEnd(HXSheetController *sheet, int returnCode);
    void importTextFileAsRecord();
    /// The free-form text of a new record of the file at `path`: nothing when the extension is not exactly
    /// "text" or "txt" or the file is missing; the empty-import report when it is no text, and the
    /// cannot-read alert when it is there but cannot be read (no permission, not a regular file).
    bool importTextFileAtPath(const QString &path);
    /// "No records were imported." as a sheet on the main window, or a lone alert when there is none.
    static QMessageBox *showEmptyImportReport();
    /// 'The file "name" cannot be read.' with the path, ": " and `reason` as its text and the one button
    /// "OK", as a sheet on the main window, or a lone alert when there is none.
    static QMessageBox *showCannotReadAlert(const QString &path, const QString &reason);
    void showRecordInfo();
    // Duplicating, copying and deleting records (EditorWindowController+Records.cpp).
    void duplicateCurrentRecord();
    /// The clipboard's text of the two copy commands for the shown record.
    QString recordCopyText(bool withFieldNames);
    void copyRecord();
    void copyRecordWithFieldNames();
    void deleteRecord();
    void deleteRecordWithToggle();
    void deleteRecordWithoutWarning();
    /// Deletes the shown record on return code 1, unless it is the last one selected.
    void deleteElementSheetDidEnd(int returnCode);
    void removeDuplicateRecords();
    /// Removes every record equal to an earlier one (in catalog order) in all field values and the text,
    /// comparing every record of the datafile; then every record is selected in whole-record order. When
    /// none is equal, the catalog is left exactly as it was. Returns how many were removed.
    int stripDuplicateRecords();
    void sortDatafileByWholeRecord();

    // Commands on the whole datafile (EditorWindowController+Datafile.cpp).
    void mergeDatafiles();
    void combineFilesDidEnd(HXSheetController *sheet, int returnCode);
    /// Asks for the datafile to merge, then merges it in `mode` (0 at the end removing duplicates, 1 at
    /// the beginning, 2 at the end).
    void combineDatafiles(int mode);
    /// Merges the datafile at `path`; the number of records it added.
    int combineDatafileAtPath(int mode, const QString &path);
    void openCloneWindow();
    EditorWindowController *openCloneWindowAndReturnController();
    void saveSelectedAs();
    /// Saves the selected records to a new datafile and opens it; false when cancelled or not written.
    bool performSaveSelectedAs();
    /// The name Save Selected proposes: the window's title without its ".qmx", then "-2".
    QString proposedNameForSelectedRecords() const;
    void splitDatafile();
    void splitDatafileDidEnd(int returnCode);
    /// Deletes every selected record from the datafile, then saves it.
    void deleteSelectedRecords();
    DatafileDocument *createEmptyDuplicateDatafile();
    /// Shows the datafile's file in the file manager (its folder where no file manager answers).
    void revealInFinder();

    // History and navigation (EditorWindowController+Actions.cpp).
    const QStringList &viewedRecordList() const { return m_viewedRecordList; }
    int currentRecordInList() const { return m_currentRecordInList; }
    void insertInViewedRecordList(const std::shared_ptr<RecordData> &record);
    void removeFromViewedRecordList(const std::shared_ptr<RecordData> &record);
    void goBackOneRecord();
    void goForwardOneRecord();
    void goToFirstRecord();
    void goToLastRecord();
    void goToNextRecord();
    void goToPreviousRecord();
    void goToRecordNumber();
    void gotoRecordSheetDidEnd(HXSheetController *sheet, int returnCode);
    // Keyboard moves while a field is edited (Tab, Backtab, Return in the tables).
    void selectNextField();
    void selectPreviousField();
    void selectNextRecord();
    void selectPreviousRecord();

    // View modes and focus (EditorWindowController+Views.cpp).
    QString currentMode() const;
    void switchView();
    QString currentViewFrame() const;
    void setCurrentViewFrame(const QString &frame);
    double currentSplitHeight() const;
    void setCurrentSplitHeight(double height);
    void setupSplitterView();
    void activateField();
    void activateFindBox();
    void activateFreeformText();
    /// Ctrl+Tab and Ctrl+Shift+Tab: the focus goes round the find box, the table and the free-form text.
    void activateAdjacentPart(bool forward);
    void setToolbarViewButton(const QString &mode);
    /// The "Ampersand" toolbar item shows "ampersand" for true, "phone" for false (nothing when absent).
    void setToolbarEditableTextButton(bool editable);
    /// The window's frame in the saved-frame string form: "x y w h sx sy sw sh " with the origin at the
    /// bottom left of the screen, the frame including the title bar.
    QString stringWithSavedFrame() const;
    /// Gives the window the frame of a saved-frame string; false (frame unchanged) when unreadable.
    bool setFrameFromString(const QString &frame);
    /// Keeps the window's frame on its screen (narrowed, shortened and moved onto it where needed).
    void constrainFrameToScreen();

    // Column sorts of the List view's cell menu (EditorWindowController+Sorting.cpp): the field at the
    // sort column (the number of fields stands for the free-form text) with a compare kind and direction.
    void sortDatafileByCriterion(int compareKind, bool descending);
    void sortAlpha();
    void sortAlphaReverse();
    void sortNumeric();
    void sortNumericReverse();
    void sortAsStandardDates();
    void sortAsEmailDates();
    void sortAsStandardDatesReverse();
    void sortAsEmailDatesReverse();
    /// Opens the sort sheet; its did-end sorts the catalog by the chosen criteria.
    void sortDatafile();
    void sortRecordsSheetDidEnd(HXSheetController *sheet, int returnCode);

    // Field commands (EditorWindowController+Fields.cpp).
    void modifyFields();
    void modifyFieldsDidEnd(HXSheetController *sheet, int returnCode);
    /// A new field (new identifier, `name`, width 150) at the top of the list; its identifier. Posts nothing.
    QString addNewFieldWithName(const QString &name);
    /// The same at the end of the list.
    QString appendNewFieldWithName(const QString &name);
    /// Gives a collapsed upper pane of the split view half the height back.
    void resetSpliterView();

    // Field contents (EditorWindowController+Fields.cpp): add a field with content, fill, replace,
    // total, and transfer between fields and the free-form text.
    void addFieldWithContent();
    void addFieldWithContentDidEnd1(int returnCode);
    void addFieldWithContent2();
    void addFieldWithContentDidEnd2(HXSheetController *sheet, int returnCode);
    /// Writes value i into `fieldIdentifier` of the record at selection index i.
    void addFieldContent(const QStringList &values, const QString &fieldIdentifier);
    void fillEmptyFields();
    void fillEmptyFields2();
    void replaceFieldContents();
    void fillEmptyFieldsDidEnd(HXSheetController *sheet, int returnCode);
    /// Fills from a text file; `path` stands for the open panel's answer when given.
    void fillEmptyFieldsDidEnd2(HXSheetController *sheet, int returnCode, const QString &path = QString());
    void replaceFieldContentsDidEnd(HXSheetController *sheet, int returnCode);
    void totalFieldContents();
    void totalFieldContentsDidEnd(HXSheetController *sheet, int returnCode);
    /// The running sum `sum` plus `value`, both read as typed decimal texts with `decimalSeparator`, in
    /// units of 1/100 (`treatAsMoney`) or 1/1,000,000; a non-numeric `value` is reported for the record
    /// (1-based) and field, and still counted as far as it reads.
    QString addNumberString(const QString &value, const QString &sum, QChar decimalSeparator, bool treatAsMoney,
        int recordNumber, const QString &fieldIdentifier);
    /// The separator the totals read and write: the system locale's decimal point.
    static QChar totalsDecimalSeparator();
    /// The non-numeric reports of addNumberString calls (a total shows its own in one alert).
    const QStringList &pendingNumericReports() const { return m_pendingNumericReports; }
    void transferFieldContents();
    void transferFieldContentsDidEnd(HXSheetController *sheet, int returnCode);
    void moveAllFreeformTextIntoFields();
    void moveAllFreeformTextIntoFieldsDidEnd(int returnCode);
    void moveCurrentFreeformTextIntoFields();
    void moveCurrentFreeformTextIntoFieldsDidEnd(int returnCode);
    /// Some selected record has a value in a defined field.
    bool datafileHasFieldContent() const;
    /// The shown record has a value in a defined field.
    bool currentRecordHasFieldContent() const;

    // Text elements (EditorWindowController+TextElements.cpp): the procedures take (phone numbers,
    // e-mail addresses, web links).
    void moveTextElements();
    void moveTextElementsDidEnd(HXSheetController *sheet, int returnCode);
    void copyOneEach(bool phones, bool email, bool links);
    void moveOneEach(bool phones, bool email, bool links);
    void copyAll(bool phones, bool email, bool links);
    void moveAll(bool phones, bool email, bool links);
    /// Auto-save waits while a field operation runs over the records.
    bool autoSaveHeld() const { return m_autoSaveHeld; }

    // Selection commands (EditorWindowController+Selection.cpp).
    void deselectCurrentRecord();
    void revertToPreviousSelection();
    void switchToOmitted();
    void selectRecords();
    void selectFromOmitted();
    /// Opens the select-records sheet on the stored criteria.
    void selectRecordsFrom();
    void selectRecordsSheetDidEnd(HXSheetController *sheet, int returnCode);

    // Command validation (EditorWindowController+Validation.cpp).
    /// Whether the command named by `action` ("goToNextRecord:") is enabled in this window.
    bool validateAction(const QString &action) const;
    bool validateUserInterfaceItem(QAction *item) override;
    bool allowsCommandInWindow(QAction *item) override;
    /// Enables the toolbar's items by the same decision, once the current event is done.
    void validateToolbarItems();
    /// Shows the toolbar when hidden, hides it when shown; the choice is saved.
    void toggleToolbar();

    // Dialing (src/dialing/EditorWindowController+Dialing.cpp): the number of the shown record, dialled
    // with a dialing set through the modem or the speaker.
    /// A QAction tagged (data) with a set's position dials with that set; any other sender without one.
    void dialPhone(QObject *sender);
    /// Dials with the first default set; nothing without one.
    void dialPhoneWithBasicSet(QObject *sender);
    /// The selected text of the focused free-form text or open cell editor; empty when none.
    QString highlightedPhoneNumber() const;
    /// The selection of the open cell editor (none is opened for it); empty when none is open.
    QString tableTextSelectedText() const;
    /// The text between the first two brackets of a field or of the free-form text.
    QString bracketedPhoneNumber() const;
    static QString bracketedPhoneNumberInString(const QString &string, const QString &bracket);
    /// The first field value or stretch of the free-form text that matches a phone-number template.
    QString formatMatchingPhoneNumber() const;
    /// The dial string split at each "x": the number, then its extensions.
    static QStringList phoneNumberArrayFromString(const QString &dialString);

    // The find box's commands (EditorWindowController+Search.cpp).
    void searchForwardForFindBoxText();
    void searchBackwardForFindBoxText();
    void skipThenSearchForward();
    void skipThenSearchBackward();
    void findNextInClone();
    /// Copies the selection of the free-form text or of an edited cell into the find box.
    void copySelectionToFindBox();
    /// Inserts the key separator "'&'" into the find box at its selection.
    void insertAmpersand();
    void highlightEndOfCurrentRecord();
    void highlightBeginningOfCurrentRecord();

    // Links in the free-form text (EditorWindowController+Links.cpp).
    /// The first address in `range` of `string` (free-form text: "[" and "]" belong to addresses);
    /// length 0 at the range's end when there is none.
    static EditorLinks::Range urlRangeInString(
        const QString &string, EditorLinks::Range range, bool *needHttp, bool *needMailto);
    /// Marks every qualifying address of the free-form text as a link; the text stays as it is.
    void activateFreeformLinks();
    void activateLinks();
    /// Takes the links off the free-form text's selection.
    void removeLink();
    /// The edited cell loses its links.
    void deactivateFieldLink();
    /// A click on a link of the free-form text; true when handled.
    bool textViewClickedOnLink(const QString &link, int index);
    /// Shows a linked record: at once when selected, after a question when not, else a report.
    void loadLinkedRecord(const std::shared_ptr<RecordData> &record);
    void loadLinkedRecordDidEnd(int returnCode, const std::shared_ptr<RecordData> &record);
    EditorFreeformTextView *freeformLinkView() const;
    // Printing (EditorWindowController+Printing.cpp): each command stores the shown record's edits first.
    void printCurrentRecord();
    void printAllContinuousBasicViewRecords();
    void printAllIndividualBasicViewRecords();
    void printAllListViewRecords();
    /// Asks for the left and right print margins, then fits the window to the printed width.
    void zoomToPrintingSize();
    void zoomToPrintingSizeDidEnd(HXSheetController *sheet, int returnCode);

    // Grabbing the front web page of a running browser (EditorWindowController+Grab.cpp).
    void grabURL();
    void grabURLWithPaste();
    void grabURLWithToggle();
    /// The grab with its own pasteboard: pastes `pasteboard` by the paste setting (Option inverts it);
    /// false when nothing was grabbed or the paste failed.
    bool grabURLWithPasteboard(const QMimeData *pasteboard);
    /// The web-page Service: a new record of the handed page, made as a grab makes it from a browser's
    /// front page (title and address in the fields or the text the settings name, placed as
    /// NewRecordLocation says), with nothing pasted; asks no browser. False while syncing, in a clone,
    /// or with the window closed.
    bool addRecordWithWebPage(const QString &address, const QString &title);
    void grabURLWithoutPaste();

    // Synchronisation with the phone (src/sync/EditorWindowController+Sync.cpp; the state is in exchange()).
    /// What the exchanges with the phone provide: finding the phone and sending it the datafile
    /// (Wi-Fi), the online disk's download, pairing and upload, and the conflict window.
    struct SyncExchange {
        std::function<void(EditorWindowController *)> startBrowsing;
        std::function<void(EditorWindowController *)> performPost;
        std::function<void(EditorWindowController *)> syncOnMobileMe;
        std::function<void(EditorWindowController *)> createMobileMeSyncFile;
        std::function<void(EditorWindowController *, bool saved)> readyForUpload;
        std::function<QObject *(EditorWindowController *datafile, EditorWindowController *copy,
            const QStringList &conflicts, int creationMethod)>
            makeConflictWindow;
    };
    static SyncExchange &syncExchange();
    /// Installs the Wi-Fi exchange and the online disk's into `syncExchange()` where unset.
    static void installSyncExchange();
    void synchronizeDatafiles();
    void sychronizeDatafilesDidEnd1(int returnCode);
    void sychronizeDatafilesDidEnd2(int returnCode);
    void sychronizeDatafilesDidEnd3(HXSheetController *sheet, int returnCode);
    void createSynchronizationFile();
    void createSychronizationFileDidEnd(int returnCode);
    void createSyncChoiceDidEnd(HXSheetController *sheet, int returnCode);
    void createWiFiSyncFile();
    /// The size of a datafile as the size warning gives it ("5.2" for 5,520,000 bytes).
    static QString wiFiSizeText(qint64 size);
    void reportWiFiFileTooLarge(const QString &sizeText);
    void reportWiFiFileTooLargeDidEnd(int returnCode);
    void createWiFiSyncFile2();
    void createMobileMeSyncFile();
    void syncDatafileOnMobileMe();
    /// A fresh "SyncID", every record's "NeedsSync" cleared; saved when `save` is true.
    void createSyncIdentity(bool save);
    void removeSyncID();
    void removeSyncIDDidEnd(int returnCode);
    void createLocalSyncFile();
    /// One progress line of an exchange on standard error: two spaces, the text, a line feed.
    static void updateMinorStatus(const QString &status);
    /// The merge of the phone's copy at `fullDatafileName()`, downloaded over Wi-Fi or from the disk.
    void syncDatafileOnWiFi();
    void performMMsync();
    void resetSyncFlags();
    /// The datafile's name as the exchanges show it ("My Data" for "My Data.qmx").
    QString syncDisplayName() const;
    /// An exchange runs: browsing for the phone, talking to it, or the conflict window open.
    bool syncInProgress() const;
    /// The exchange is over: the next Synchronize may start.
    void finishSync();
    /// The writer is held by the exchange exactly while `syncInProgress()`: taken as it starts, given
    /// back when it ends, and when its conflict window or copy's window goes.
    void updateExchangeWriting();

    // The Wi-Fi exchange with the phone's server.
    void beginWiFiConnection();
    void netServiceBrowserDidFindService(const QString &service, bool moreComing);
    void netServiceBrowserDidRemoveService(const QString &service, bool moreComing);
    void didFindServiceDidEnd(HXSheetController *sheet, int returnCode);
    void netServiceDidResolveAddress(const QString &service, const QStringList &addresses, quint16 port);
    void checkForWiFiNetworkSuccess();
    void performGet();
    void saveGottenFile(const QByteArray &data);
    void performPost();
    /// The phone server's base address as a URL; none while no service has been resolved.
    QUrl wifiDocumentURL() const;
    /// Stops browsing, resolving and the time-out check, and forgets the services found.
    void shutDownNetServices();
    QStringList wiFiServices() const;
    /// Time-outs of the browse (5 s) and of each request (60 s); tests shorten them.
    static void setWiFiTimeouts(int browseMs, int requestMs);
    /// While the conflict window is open, the merge can still be undone.
    bool hasPendingMerge() const;
    /// Puts the datafile back as it was before the merge, marks it changed and saves it.
    bool revertPendingMerge();
    void dropPendingMerge();
    int wiFiOperation() const;
    void setWiFiOperation(int operation);
    bool serviceChosen() const;
    void setServiceChosen(bool chosen);
    bool creatingSyncFile() const;
    void setCreatingSyncFile(bool creating);
    QString iPhonePath() const;
    void setIPhonePath(const QString &path);
    QString fullDatafileName() const;
    void setFullDatafileName(const QString &path);
    // The exchange through the online disk (src/sync/EditorWindowController+OnlineDisk.cpp).
    /// Installs the online disk's download, pairing and upload into `syncExchange()` where unset.
    static void installOnlineDiskExchange();
    /// The exchange of a paired datafile: the kept account, else the account sheet, then the download.
    void syncDatafileOnMobileMeAccount();
    /// Pairing: the kept account, else the account sheet, then `createMobileMeSyncFile2`.
    void createMobileMeSyncFileWithAccount();
    void getMobileMeInfoFor(const QString &userName, const QString &password, bool savePassword);
    void getMobileMeCreateInfoDidEnd(HXSheetController *sheet, int returnCode);
    void createMobileMeSyncFile2();
    void getMobileMeSyncInfoDidEnd(HXSheetController *sheet, int returnCode);
    /// The sync file's address; invalid when the server, the user name or the name cannot form one.
    QUrl documentURL() const;
    void startDownload();
    void startUpload();
    void stopConnection(const QString &status);
    void saveDownloadedFile(const QByteArray &data);
    void authenticateConnection();
    void connectionDidReceiveAuthenticationChallenge(QAuthenticator *challenge, int previousFailureCount);
    void connectionDidReceiveResponse(int status, qint64 expectedLength);
    void connectionDidReceiveData(const QByteArray &data);
    void connectionDidFailWithError(const QString &description, bool refused);
    void connectionDidFinishLoading();
    /// The merge's send: the upload, only after a successful save.
    void readyForUpload(bool didSave);
    /// Stops a running transfer without a word (the window closes).
    void cancelOnlineDiskConnection();
    bool uploading() const;
    bool onlineDiskConnectionRunning() const;

    // Exports, the date stamp and leading blank lines (EditorWindowController+Export.cpp).
    void exportAsTabDelimited();
    void exportAsTabDelimitedSheetDidEnd(HXSheetController *sheet, int returnCode);
    /// Asks for the file, then writes the selected records as tab-delimited text.
    void exportAsTabDelimited(const DatafileExport::TabDelimitedOptions &options);
    void exportAsTextFile();
    /// One record's text for a file named after the field `fileNameFieldID`, whose value goes to `fileName`.
    QString plainTextStringForRecordAtIndex(int index, const QString &fileNameFieldID, QString *fileName) const;
    void exportAsFreeformDatafile();
    void exportAsFreeformDatafileSheetDidEnd(HXSheetController *sheet, int returnCode);
    /// Writes the free-form datafile of the selected records to `path` and opens it; false (after an
    /// alert) when `path` is an open datafile or cannot be written.
    bool exportAsFreeformDatafile(const QString &path, const FreeformTemplate &format);
    QString freeformTextBlockForRecord(int index, const FreeformTemplate &format) const;
    /// Types the date stamp where the focus is; the datafile changes unless the find box has the focus.
    void insertDateTime();
    /// Strips the leading line breaks of every selected record's free-form text.
    void removeBlankLines();

    // The datafile settings sheet and the address block (EditorWindowController+Settings.cpp).
    /// Stores the shown record, then opens the settings sheet on the window's live settings.
    void editDatafileSettings();
    void settingsSheetDidEnd(HXSheetController *sheet, int returnCode);
    /// The address block of the shown record.
    QString addressBlockText() const;

    // Warnings (also fired by the 0.1-second timers of preparation).
    void datafileReadOnly();
    void datafileLocked();

    // Notification handlers.
    void didAddRecord(const QVariantMap &userInfo);
    void willDeleteRecord(const QVariantMap &userInfo);
    void didDeleteRecord();
    void didChangeFieldFormat();
    void datafileReverted();
    void emptySelectionAlert();
    /// A clone window's refresh: the editing window stores its edits, then the clone reloads.
    void refreshClone();

protected:
    bool windowShouldClose() override;
    void windowWillClose() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    /// The free-form text takes typing only where it has a record to go to: not in a clone, not
    /// while syncing, and not while no record is shown (a datafile without records).
    void updateFreeformTextEditable();
    void buildWindow();
    void registerActions();
    void registerLinkActions();
    void registerPrintingActions();
    /// Makes the window's import window, what an import reaches of it.
    void registerImportWindow();
    void registerGrabActions();
    /// The grab commands' common steps; `paste` pastes `pasteboard` at the end of the new record's text.
    bool grabFrontPage(bool paste, const QMimeData *pasteboard);
    /// The record of a grabbed page, then `pasteboard` pasted after it when `paste` is set.
    bool storeWebPage(const QString &address, const QString &title, bool paste, const QMimeData *pasteboard);

    void registerSettingsActions();
    void registerDialingActions();
    void registerExportActions();
    std::vector<std::shared_ptr<RecordData>> selectedRecords() const;
    QString exportWindowTitle() const;
    QString lastExportFolder() const;
    bool writeExportFile(
        const QString &path, bool utf16, const std::function<void(DatafileExport::EncodedWriter &)> &produce);
    void observeNotifications();
    /// The record to open, a selection index.
    int recordToOpen();
    void applyReadOnlyAndLockRules();
    /// Creates the lock file exclusively; true only when this window made it.
    bool createLockFile();
    /// Removes the lock file when it is still the one this window made.
    void removeLockFile();
    void privateLoadValidatedRecord(const std::shared_ptr<RecordData> &record);
    // Shared steps of the add commands: create and announce a record; show it; the new-record place.
    std::shared_ptr<RecordData> createAndAnnounceRecord();
    void showNewRecord(const std::shared_ptr<RecordData> &record);
    void placeNewRecord();
    /// The focus on a new record: the first field of the Basic view, the field table, or the text.
    void focusNewRecord();
    /// Steps B of the add commands: the shown empty record is reused; `paste` pastes the clipboard.
    void addRecordPasting(bool paste);
    /// Moves the shown record to `catalogIndex`, then shows the record at `shownIndex` (-1: the last).
    void moveCurrentRecordTo(int catalogIndex, int shownIndex);
    /// Pastes `data` as plain text at the free-form text's insertion point, as the user's edit; the
    /// "Memory Error." sheet when that runs out of memory. Whether text was read.
    bool pasteIntoFreeformText(const QMimeData *data);
    void registerRecordActions();
    /// The selection and sort commands (EditorWindowController+Selection.cpp).
    void registerSelectionActions();
    /// The field commands (EditorWindowController+Fields.cpp).
    void registerFieldActions();
    void registerFieldContentActions();
    void registerDatafileActions();
    enum class SaveSelectedResult { Cancelled, Failed, Saved };
    SaveSelectedResult saveSelectedRecordsToNewFile();
    /// Split's move: the selected records to a new datafile, deleted here once it holds them.
    void moveSelectedRecordsToNewDatafile();
    void registerTextElementActions();
    void storeFieldElement(const std::shared_ptr<RecordData> &record, const QString &identifier, const QString &value);
    void storeMovedText(const std::shared_ptr<RecordData> &record, const QString &text);
    void beginTextElementRun();
    void endTextElementRun(bool moved);
    bool m_autoSaveHeld = false;
    // Field contents: the one report of a total; the records added in a batch.
    void showNumericReport(const QString &title, qsizetype further);
    QString numericReportTitle(int recordNumber, const QString &fieldIdentifier, const QString &value) const;
    /// The field values of the move into fields taken from `text`, which keeps what is left.
    static QStringList takeLinesForFields(QString &text, int fieldCount);
    QStringList m_pendingNumericReports;
    QStringList *m_batchedNewRecords = nullptr;
    /// The refusals of the two asking delete commands; true when the question may be asked.
    bool mayAskToDeleteRecord();
    void beginDeleteSheet(const QString &title, const QString &syncedText);
    void showFreeformText(const QString &text);
    void applyFreeformTextEdit(int position, int removed, int added, const QString &now);
    /// Moving in the selection: write back, auto-save, load the target, reset the find box, delete the
    /// record left behind when it is empty.
    void moveToIndex(int target);
    void deleteIfEmptyRecordAtIndexShowing(int index, const QString &movedToIdentifier);
    void windowFrameChanged();
    QMargins decorationMargins() const;
    bool settleAppliedFrame();
    void windowDidBecomeMain();
    /// Edits `field` (Basic: a field row; List: a column) of the shown record and makes it current.
    void editField(int field);
    void splitterMoved();
    void pickWiFiService(int index);
    void beginServiceChoice();
    void wiFiAlert(const QString &message, const QString &information);
    void dispatchSyncByMethod();
    void startWiFiMerge();
    void startBrowsingForPhone();
    bool performMerge(bool overWiFi);
    bool stopSyncWithAlert(const QString &message, const QString &information);
    /// The peer holds the datafile: removes the exchange's mark, with an alert when that cannot be written.
    void clearUnconfirmedExchange();
    /// Shows the datafile as the merge (or its undoing) left it; `deleted` are the records it deleted.
    void showMergedRecords(const QStringList &deleted);
    void registerSyncActions();

    // Data model.
    std::shared_ptr<SubsetSortedData> m_catalog;
    std::shared_ptr<RecordData> m_currentRecord;
    int m_lastHitField = -1;
    int m_sortColumn = 0;
    bool m_lockedOnOpening = false;
    // The document whose writer this window observes.
    QPointer<DatafileDocument> m_observedDocument;
    bool m_fromOmitted = false;
    bool m_splitViewPrefsSet = false;
    bool m_splitterSetupPending = false;
    // The frame last given to the window and the decorations it was given with: the window manager
    // reports the title bar and borders only once the window is mapped, and the frame is given again then.
    QString m_appliedFrame;
    QMargins m_appliedMargins;
    bool m_fieldsDeleted = false;
    bool m_movingInViewedRecordList = false;
    bool m_windowWillResize = false;
    bool m_currentRecordDirty = false;
    bool m_isClone = false;
    bool m_prepared = false;
    bool m_closed = false;
    // The window is main from its activation until another window takes over or the application is
    // left; its own sheets, alerts and panels do not take main away from it.
    bool m_isMainWindow = false;
    bool m_keepsShownHitAtActivation = false;
    bool m_countedAsOpen = false;
    QSize m_currentFrameSize;
    QSize m_proposedFrameSize;
    QString m_lockName;
    // Identity of the lock file this window made (inode numbers are reused, change times are not).
    dev_t m_lockDevice = 0;
    ino_t m_lockInode = 0;
    qint64 m_lockChangeTime = 0;
    QStringList m_viewedRecordList;
    int m_currentRecordInList = 0;
    // The synchronisation's state, and the copy's window's, in their own object.
    DatafileExchange *m_exchange = nullptr;

    // The free-form text view holds the record's own string until the user edits it.
    QString m_shownText;
    QString m_shownViewText;
    bool m_textEdited = false;
    bool m_loadingText = false;

    // The window's parts.
    QMainWindow *m_mainWindow = nullptr;
    QToolBar *m_toolbar = nullptr;
    EditorToolbarController *m_toolbarController = nullptr;
    QLineEdit *m_searchField = nullptr;
    QSplitter *m_splitterView = nullptr;
    QWidget *m_splitterTopBox = nullptr;
    QWidget *m_splitterBottomBox = nullptr;
    QStackedWidget *m_modeTabView = nullptr;
    ZPTableView *m_basicTableView = nullptr;
    ZPTableView *m_listTableView = nullptr;
    QTextEdit *m_freeformTextView = nullptr;
    QPushButton *m_recordNumberButton = nullptr;
    QPushButton *m_selectionButton = nullptr;
    QWidget *m_progressPanel = nullptr;
    QProgressBar *m_progressBar = nullptr;
    QLabel *m_progressMessage = nullptr;
    double m_progressValue = 0.0;
    qint64 m_progressPaintedAt = 0;
    EditorTableController *m_tableController = nullptr;
    EditorSpellChecker *m_spellChecker = nullptr;
    EditorSearchController *m_searchController = nullptr;
};
