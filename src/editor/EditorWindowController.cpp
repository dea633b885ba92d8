/*
 * Runs the editor window of one datafile: it builds the widgets, opens the document in them,
 * follows its changes and puts everything back on closing. The constructor makes a window without
 * data; prepare() then ties it to the document, catalog and writer, restores mode, frame and
 * record, and takes the lock file. From there notifications and writer callbacks keep catalog,
 * tables and shown record in step. A clone is a second, read-only window on the same document that
 * holds no lock and is not counted as open. windowShouldClose() settles the other windows first,
 * windowWillClose() then writes settings, unlocks and lowers the count.
 */
#include "EditorWindowController.h"

#include "EditorApplication.h"
#include "EditorFreeformTextView.h"
#include "EditorSearchController.h"
#include "EditorSpellChecker.h"
#include "EditorTableController.h"
#include "EditorToolbarController.h"
#include "RecordInfoPaletteController.h"
#include "ZPTableView.h"
#include "categories/HXTextFieldCategories.h"
#include "categories/HXWindowCategories.h"
#include "controllers/HXAlert.h"
#include "controllers/HXApplication.h"
#include "controllers/HXProgressPump.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SortCriteriaData.h"
#include "datafile/SubsetSortedData.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXRunLoop.h"
#include "platform/HXUserDefaults.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableView>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QUuid>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Looks the string up under the one context "Localizable"; Qt hands back the English text itself
// when no translation is loaded, so the literal passed in is both key and fallback.
QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}

// A function-local static is built at the first call, so the list exists however early a
// controller is made. It holds plain pointers: the constructor adds and the destructor removes
// each controller, clones included, and nothing here owns them.
QList<EditorWindowController *> &liveControllers()
{
    static QList<EditorWindowController *> controllers;
    return controllers;
}

// The count of open datafiles and the last-datafile-closing flag, kept by the application controller
// when there is one (the program), here otherwise.
int g_openDatafileCount = 0;
bool g_lastDatafileClosing = false;

// The count is held at zero or above, and the closing flag is worked out only on the way down:
// from 2, a first -1 gives 1 and a false flag, a second gives 0 and a true one. Opening a datafile
// leaves the flag as it was.
void changeOpenDatafileCount(int delta)
{
    if (EditorApplication *main = EditorApplication::shared()) {
        const int count = std::max(0, main->openDatafileCount() + delta);
        main->setOpenDatafileCount(count);
        if (delta < 0)
            main->setLastDatafileClosing(count == 0);
        return;
    }
    g_openDatafileCount = std::max(0, g_openDatafileCount + delta);
    if (delta < 0)
        g_lastDatafileClosing = g_openDatafileCount == 0;
}

const QString DidAddRecord = QStringLiteral("DidAddRecordNotification");
const QString DidChangeRecord = QStringLiteral("DidChangeRecordNotification");
const QString WillDeleteRecord = QStringLiteral("WillDeleteRecordNotification");
const QString DidDeleteRecord = QStringLiteral("DidDeleteRecordNotification");
const QString FieldFormatChanged = QStringLiteral("DatafileFieldFormatChangedNotification");
const QString Reverted = QStringLiteral("RevertedDatafileWindow");
const QString SelectionWouldBeEmpty = QStringLiteral("SelectionWouldBeEmptyErrorNotification");
const QString DialingSetChanged = QStringLiteral("DialingSetChanged");
} // namespace

// Reads from the same place changeOpenDatafileCount() writes to, so the application controller has
// to exist before the first datafile opens for the two counts not to be mixed.
int EditorWindowController::openDatafileCount()
{
    if (EditorApplication *main = EditorApplication::shared())
        return main->openDatafileCount();
    return g_openDatafileCount;
}

// No document is attached yet, so settings() and writer() still give null here; whatever depends
// on the datafile waits for prepare().
EditorWindowController::EditorWindowController(QObject *parent)
    : HXWindowController(parent)
{
    buildWindow();
    registerActions();
    liveControllers().append(this);
}

EditorWindowController::~EditorWindowController()
{
    // The widgets outlive this part of the controller; their last events must not reach its search.
    if (m_searchController)
        m_searchController->stopWatchingSearchField();
    liveControllers().removeAll(this);
    // This is the document prepare() registered with, kept apart from document() so the observer
    // is taken off the same writer it was put on. It is null when prepare() never ran.
    if (m_observedDocument) {
        DatafileWriter *writer = m_observedDocument->writer();
        writer->removeObserver(this);
        // An exchange this window ran gives the writer back with the window.
        if (!m_isClone && m_exchange
            && (writer->writing() == DatafileWriter::Writing::WiFiExchange
                || writer->writing() == DatafileWriter::Writing::OnlineDiskExchange))
            writer->end(writer->writing());
    }
    // By now the controller has left the live list, so a receiver that asks allControllers() no
    // longer finds it. The pointer sent along serves to identify the window that is going away.
    HXNotificationCenter::defaultCenter().post(QStringLiteral("DatafileDidClose"), this);
    HXNotificationCenter::defaultCenter().removeObserver(this);
    // A window torn down without its closing steps (the program ending) still gives its lock back.
    if (m_lockedOnOpening)
        removeLockFile();
}

// The factory ignores the document it is given. The new controller must receive its document by
// other means before prepare() runs, since that method asserts on having one.
void EditorWindowController::installAsDatafileWindow()
{
    DatafileDocument::setWindowControllerFactory(
        [](DatafileDocument *) -> HXWindowController * { return new EditorWindowController(); });
    installSyncExchange();
}

// Compares top-level windows by pointer, so a child widget does not match; callers holding one
// need its window() first. Null means the window belongs to no editor controller, as with a
// palette.
EditorWindowController *EditorWindowController::controllerForWindow(const QWidget *window)
{
    for (EditorWindowController *controller : liveControllers())
        if (controller->window() == window)
            return controller;
    return nullptr;
}

QList<EditorWindowController *> EditorWindowController::allControllers()
{
    return liveControllers();
}

// The order counts: the search field, tables, text view and progress sheet are all in place before
// setWindow() and before the table and search controllers are created with this controller as
// their way to them. The signal connections come last, so that filling the window triggers none of
// the handlers.
void EditorWindowController::buildWindow()
{
    m_mainWindow = new QMainWindow();
    m_mainWindow->setObjectName(QStringLiteral("EditorWindow"));
    // Closing just hides the window. The closing steps, delayed calls and the destructor still
    // touch its widgets afterwards, so Qt must not delete it on close.
    m_mainWindow->setAttribute(Qt::WA_DeleteOnClose, false);

    m_toolbarController = new EditorToolbarController(this);
    m_toolbarController->install(m_mainWindow);
    m_toolbar = m_toolbarController->toolbar();
    m_toolbar->setWindowTitle(text("Datafile Toolbar"));
    m_toolbar->setAccessibleName(text("Datafile Toolbar"));

    auto *central = new QWidget(m_mainWindow);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 0);
    layout->setSpacing(6);

    m_searchField = new QLineEdit(central);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setAccessibleName(text("Find"));
    m_searchField->setPlaceholderText(text("Find"));
    HXTextFieldCategories::addClearButton(m_searchField, text("Clear"));
    layout->addWidget(m_searchField);

    m_splitterView = new QSplitter(Qt::Vertical, central);
    m_splitterView->setObjectName(QStringLiteral("splitterView"));
    // Neither half can be dragged shut; each stops at its minimum height.
    m_splitterView->setChildrenCollapsible(false);
    m_splitterView->setHandleWidth(7);

    m_splitterTopBox = new QWidget(m_splitterView);
    m_splitterTopBox->setObjectName(QStringLiteral("splitterTopBox"));
    auto *topLayout = new QVBoxLayout(m_splitterTopBox);
    topLayout->setContentsMargins(0, 0, 0, 0);
    m_modeTabView = new QStackedWidget(m_splitterTopBox);
    m_modeTabView->setObjectName(QStringLiteral("modeTabView"));
    topLayout->addWidget(m_modeTabView);

    m_basicTableView = new ZPTableView(m_modeTabView);
    m_basicTableView->setObjectName(QStringLiteral("basicTableView"));
    m_basicTableView->setAccessibleName(text("Basic View"));
    m_basicTableView->verticalHeader()->hide();
    m_basicTableView->horizontalHeader()->hide();
    m_basicTableView->horizontalHeader()->setStretchLastSection(true);
    m_basicTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_basicTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_basicTableView->setShowGrid(false);
    m_modeTabView->addWidget(m_basicTableView);

    m_listTableView = new ZPTableView(m_modeTabView);
    m_listTableView->setObjectName(QStringLiteral("listTableView"));
    m_listTableView->setAccessibleName(text("List View"));
    m_listTableView->verticalHeader()->hide();
    m_listTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_listTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_listTableView->setWordWrap(false);
    m_listTableView->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_modeTabView->addWidget(m_listTableView);

    m_splitterBottomBox = new QWidget(m_splitterView);
    m_splitterBottomBox->setObjectName(QStringLiteral("splitterBottomBox"));
    auto *bottomLayout = new QVBoxLayout(m_splitterBottomBox);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    m_freeformTextView = new EditorFreeformTextView(m_splitterBottomBox);
    m_freeformTextView->setObjectName(QStringLiteral("freeformTextView"));
    m_freeformTextView->setAccessibleName(text("Freeform Text Area"));
    // Pasted text arrives without its formatting, which suits an editor that compares and stores
    // raw text.
    m_freeformTextView->setAcceptRichText(false);
    m_freeformTextView->setTabChangesFocus(false);
    bottomLayout->addWidget(m_freeformTextView);
    // The divider may come down to 21 points above the split view's bottom.
    m_freeformTextView->setMinimumHeight(12);
    m_splitterBottomBox->setMinimumHeight(21);
    m_splitterView->addWidget(m_splitterTopBox);
    m_splitterView->addWidget(m_splitterBottomBox);
    // The splitter lowers each widget it is given, which puts the free-form text first among its children
    // and so first for a screen reader: the children are put back in the screen's order, fields first,
    // with the handles still above them.
    for (QWidget *box : { m_splitterTopBox, m_splitterBottomBox })
        box->raise();
    for (int i = 0; i < m_splitterView->count(); ++i)
        m_splitterView->handle(i)->raise();
    // When the window grows, the added height goes to the text below and the fields above keep
    // theirs.
    m_splitterView->setStretchFactor(0, 0);
    m_splitterView->setStretchFactor(1, 1);
    // Starting sizes for a window that has no datafile yet; setupSplitterView(), called from
    // prepare(), deals with the divider once settings are available.
    m_splitterView->setSizes({ 260, 240 });
    layout->addWidget(m_splitterView, 1);

    m_mainWindow->setCentralWidget(central);

    m_recordNumberButton = new QPushButton(m_mainWindow);
    m_recordNumberButton->setObjectName(QStringLiteral("recordNumberButton"));
    m_recordNumberButton->setAccessibleName(text("Record Number"));
    m_recordNumberButton->setFlat(true);
    // Without focus of its own, a click on the status line leaves the focus widget alone, and with
    // it the answers of searchFieldAreaActive(), freeformTextAreaActive() and tableViewActive().
    m_recordNumberButton->setFocusPolicy(Qt::NoFocus);
    // The click goes through the same validation as the action of that name, so the button does
    // nothing while the action is disabled.
    connect(m_recordNumberButton, &QPushButton::clicked, this, [this] {
        if (validateAction(QStringLiteral("goToRecordNumber:")))
            goToRecordNumber();
    });
    m_selectionButton = new QPushButton(m_mainWindow);
    m_selectionButton->setObjectName(QStringLiteral("selectionButton"));
    m_selectionButton->setAccessibleName(text("Selection"));
    m_selectionButton->setFlat(true);
    m_selectionButton->setFocusPolicy(Qt::NoFocus);
    m_mainWindow->statusBar()->addWidget(m_recordNumberButton);
    m_mainWindow->statusBar()->addWidget(m_selectionButton);
    m_mainWindow->statusBar()->setSizeGripEnabled(true);

    // Progress sheet.
    auto *panel = new QDialog(m_mainWindow);
    panel->setObjectName(QStringLiteral("progressPanel"));
    // Blocks the editor window the sheet belongs to and leaves the windows of other datafiles
    // usable.
    panel->setWindowModality(Qt::WindowModal);
    auto *panelLayout = new QVBoxLayout(panel);
    m_progressMessage = new QLabel(panel);
    m_progressMessage->setObjectName(QStringLiteral("progressMessage"));
    m_progressMessage->setTextFormat(Qt::PlainText);
    m_progressBar = new QProgressBar(panel);
    m_progressBar->setObjectName(QStringLiteral("progressBar"));
    m_progressBar->setAccessibleName(text("Progress"));
    panelLayout->addWidget(m_progressMessage);
    panelLayout->addWidget(m_progressBar);
    m_progressPanel = panel;
    // Lets eventFilter() see the sheet being activated after it was hidden, the case in which
    // keystrokes would otherwise be lost.
    panel->installEventFilter(this);

    m_mainWindow->resize(720, 600);
    setWindow(m_mainWindow);

    m_tableController = new EditorTableController(this);
    m_searchController = new EditorSearchController(this);
    // The checker works on the text view's own document, so its marks raise contentsChange too;
    // the handler connected next filters them out by comparing raw text.
    m_spellChecker = new EditorSpellChecker(m_freeformTextView->document());

    connect(m_freeformTextView->document(), &QTextDocument::contentsChange, this,
        [this](int position, int removed, int added) {
            // While this flag is set the text is being filled in by the program, which must not
            // count as an edit by the user.
            if (m_loadingText)
                return;
            // Only a change of the text counts; a change of its formatting (links, spelling marks) does not.
            const QString now = m_freeformTextView->document()->toRawText();
            if (now == m_shownViewText)
                return;
            // Runs before m_shownViewText is updated: during the call that member still holds the
            // text before the edit and the last argument the text after it, while position,
            // removed and added describe the step between them. Swapping the two lines would lose
            // the old text.
            applyFreeformTextEdit(position, removed, added, now);
            m_shownViewText = now;
            m_textEdited = true;
            textDidChange();
        });
    connect(m_splitterView, &QSplitter::splitterMoved, this, [this] { splitterMoved(); });
    // Tab stays inside the tables and the text; Ctrl+Tab leaves them, as in Qt's own text widgets.
    auto *nextPart = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), m_mainWindow);
    connect(nextPart, &QShortcut::activated, this, [this] { activateAdjacentPart(true); });
    auto *previousPart = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), m_mainWindow);
    connect(previousPart, &QShortcut::activated, this, [this] { activateAdjacentPart(false); });
}

// Belongs before prepare(), which reads the flag to decide whether to count the datafile as open,
// register closing steps and take the lock.
void EditorWindowController::setIsClone(bool clone)
{
    m_isClone = clone;
    validateToolbarItems();
}

QString EditorWindowController::windowTitleForDocumentDisplayName(const QString &displayName) const
{
    // The placeholder is where Qt shows the unsaved-changes mark; unmarked, the title is the name alone.
    // A clone never has unsaved changes of its own to mark.
    if (m_isClone)
        return displayName + text("-CLONE");
    return displayName + QStringLiteral("[*]");
}

// Gives null both without a document and with one of another class. writer() and settings() pass
// that null on, so their callers have to check for it.
DatafileDocument *EditorWindowController::datafileDocument() const
{
    return qobject_cast<DatafileDocument *>(document());
}

DatafileWriter *EditorWindowController::writer() const
{
    DatafileDocument *datafile = datafileDocument();
    return datafile ? datafile->writer() : nullptr;
}

DatafileSettingsData *EditorWindowController::settings() const
{
    DatafileDocument *datafile = datafileDocument();
    return datafile ? datafile->settings() : nullptr;
}

// Opens the datafile in the window, once, after the document has been set. Settings decide the
// mode before the frame and the splitter are restored, and notifications are observed before the
// first record loads. The read-only and lock rules come near the end, when the window is already
// filled. A second call or a missing document changes nothing beyond the assertions.
void EditorWindowController::prepare()
{
    HX_ASSERT(!m_prepared, this, QStringLiteral("prepare runs once per controller"));
    DatafileDocument *datafile = datafileDocument();
    HX_ASSERT(datafile, this, QStringLiteral("prepare needs the controller's document"));
    if (m_prepared || !datafile)
        return;
    m_prepared = true;
    DatafileSettingsData *settings = datafile->settings();

    // 1.
    m_movingInViewedRecordList = true;
    m_viewedRecordList.clear();
    m_currentRecordInList = 0;
    m_windowWillResize = false;
    // 2.-4.
    adjustFindBox();
    m_fieldsDeleted = false;
    m_catalog = datafile->datafileCatalog();
    // Kept for the destructor, which has to undo the addObserver() call below.
    m_observedDocument = datafile;
    datafile->writer()->addObserver(this);
    // 5.
    setupTables();
    m_tableController->changeMode(settings->mode());
    setToolbarViewButton(settings->mode());
    // 6.
    if (currentViewFrame().isEmpty())
        setCurrentViewFrame(stringWithSavedFrame());
    else
        setFrameFromString(currentViewFrame());
    // A saved frame may come from a screen that is larger or no longer attached, so it is fitted
    // to the present one.
    constrainFrameToScreen();
    // 7.
    m_splitViewPrefsSet = false;
    setupSplitterView();
    // 8.
    observeNotifications();
    // 9.
    const int index = recordToOpen();
    // The flag stays set for the whole opening except during the second load, which is therefore
    // the one that runs like an ordinary move to a record. The order of setting, loading and
    // clearing matters; keep it when adding steps here.
    m_movingInViewedRecordList = true;
    loadRecordAtIndex(index);
    m_movingInViewedRecordList = false;
    loadRecordAtIndex(index);
    m_movingInViewedRecordList = true;
    // 10.-11.
    // Without a record to load (a datafile without records) the status line is drawn here.
    reloadStatusBar();
    freshenWindowContentSettings();
    // With no fields defined the Basic view would have no rows to show, so the window goes to the
    // other view.
    if (settings->fields().isEmpty() && settings->mode() == QLatin1String("Basic"))
        switchView();
    // 12.
    const bool spellCheckerOff
        = HXUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("GeneralSpellCheckerOff"));
    m_spellChecker->setContinuousSpellCheckingEnabled(!spellCheckerOff);
    m_searchField->setProperty("continuousSpellChecking", !spellCheckerOff);
    // 13.
    if (!m_isClone) {
        // The flag set next pairs this +1 with the single -1 in windowWillClose(), so a window
        // that was never counted does not lower the count.
        changeOpenDatafileCount(+1);
        m_countedAsOpen = true;
        // A quit runs the closing steps of a window still open, so no lock file stays behind.
        if (HXApplication *application = HXApplication::sharedApplication())
            application->addClosingSteps(this, [this] { windowWillClose(); });
    }
    // 14.
    if (!m_isClone)
        applyReadOnlyAndLockRules();
    // 15.-17.: the palette attaches itself when it exists; the find box is a plain line edit.
    m_movingInViewedRecordList = false;
}

// Gives the index, within the selected records, at which to open: setting 4 means the last one, 3
// the first, and any other value the most recently shown one. When the setting is absent it is
// derived from openToLastRecord() and stored as 4 or 3. An empty datafile has lastIndex() -1,
// which is raised to 0; a recent record that is unknown or not found also gives 0.
int EditorWindowController::recordToOpen()
{
    DatafileSettingsData *settings = this->settings();
    if (!settings->settingExistsForKey(QStringLiteral("OpenToRecord"))) {
        const bool last = settings->openToLastRecord();
        settings->setOpenToRecord(last ? 4 : 3);
        return last ? std::max(0, lastIndex()) : 0;
    }
    const int openTo = settings->openToRecord();
    if (openTo == 4)
        return std::max(0, lastIndex());
    if (openTo == 3)
        return 0;
    const QString recent = settings->mostRecentRecord();
    if (recent.isEmpty())
        return 0;
    const int index = indexOfRecordWithIdentifier(recent);
    return index == NotFound ? 0 : index;
}

// Three outcomes. A datafile set to read-only opens that way and no lock is tried. A
// network-shared one that has a file name tries the lock: success means writable, an existing lock
// file means read-only and locked by another copy. Everything else opens writable without a lock.
void EditorWindowController::applyReadOnlyAndLockRules()
{
    DatafileDocument *datafile = datafileDocument();
    DatafileSettingsData *settings = datafile->settings();
    m_lockedOnOpening = false;
    if (settings->readOnly()) {
        datafile->setOpenedReadOnly(true);
        // The delay lets the opening finish and the window appear first; datafileReadOnly() shows
        // nothing while the window is not visible.
        if (settings->readOnlyWarning())
            HXRunLoop::afterDelay(
                0.1, [this] { datafileReadOnly(); }, this);
        return;
    }
    if (settings->networkShared() && !datafile->fileName().isEmpty()) {
        const QString path = datafile->fileName();
        const QString suffix = QFileInfo(path).suffix();
        // Only the last suffix is replaced: "/data/contacts.abc" has 18 characters, less 3 for the
        // suffix and 1 for the dot leaves "/data/contacts", giving "/data/contacts.lock". Without
        // a suffix the ending is simply added. Each program sharing the file has to arrive at this
        // same name.
        m_lockName = (suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1)) + QStringLiteral(".lock");
        // On failure the next branch reads errno as open() left it, so no other call may come
        // between the two.
        if (createLockFile()) {
            m_lockedOnOpening = true;
            datafile->setOpenedReadOnly(false);
        } else if (errno == EEXIST) {
            datafile->setOpenedReadOnly(true);
            datafile->setLockedByAnotherCopy(true);
            HXRunLoop::afterDelay(
                0.1, [this] { datafileLocked(); }, this);
        } else {
            // The lock cannot be made here (a read-only volume): open as usual, holding no lock.
            datafile->setOpenedReadOnly(false);
        }
        return;
    }
    datafile->setOpenedReadOnly(false);
}

// Returns true when this window made the file, and false with errno from open() when it did not.
// The existence of the file is the lock; what is written into it is informative, and an incomplete
// write does not undo the lock.
bool EditorWindowController::createLockFile()
{
    const QByteArray path = QFile::encodeName(m_lockName);
    // O_CREAT with O_EXCL tests and creates in one step, so of two copies opening the datafile at
    // the same moment just one succeeds. A separate check for existence would leave a gap between
    // them. O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const QByteArray content = QCoreApplication::applicationFilePath().toUtf8();
    qsizetype written = 0;
    while (written < content.size()) {
        // A write may take part of the data, hence the running offset; an interrupted one is
        // repeated, and any other failure ends the loop.
        const ssize_t n = ::write(fd, content.constData() + written, size_t(content.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    struct stat info
    {
    };
    // Device, inode and change time identify the file for removeLockFile(). They are read after
    // the writing, because each write moves the change time and an earlier reading would no longer
    // match at removal.
    if (::fstat(fd, &info) == 0) {
        m_lockDevice = info.st_dev;
        m_lockInode = info.st_ino;
        // Seconds and nanoseconds joined in one 64-bit number: 5 s and 7 ns become 5000000007.
        // removeLockFile() must build its value the same way.
        m_lockChangeTime = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    }
    ::close(fd);
    if (HXApplication *application = HXApplication::sharedApplication())
        application->holdLockFile(m_lockName);
    errno = 0;
    return true;
}

// The flag is cleared before anything else, so the calls from windowWillClose() and the destructor
// add up to one removal. The application lets go of the name even if the file on disk turns out to
// be another one and stays. lstat() looks at the entry itself, so a symbolic link put in its place
// does not match.
void EditorWindowController::removeLockFile()
{
    if (!m_lockedOnOpening || m_lockName.isEmpty())
        return;
    m_lockedOnOpening = false;
    if (HXApplication *application = HXApplication::sharedApplication())
        application->releaseLockFile(m_lockName);
    const QByteArray path = QFile::encodeName(m_lockName);
    struct stat info
    {
    };
    // Only the file this window made: another copy may have replaced it after a manual removal.
    if (::lstat(path.constData(), &info) == 0 && info.st_dev == m_lockDevice && info.st_ino == m_lockInode
        && qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec == m_lockChangeTime)
        ::unlink(path.constData());
}

// Each handler tied to the document compares the sender with the current document() again, so a
// notification from another datafile is ignored. The destructor ends all these registrations with
// one removeObserver() call.
void EditorWindowController::observeNotifications()
{
    HXNotificationCenter &center = HXNotificationCenter::defaultCenter();
    const void *doc = document();
    center.addObserver(this, DidAddRecord, doc, [this](const HXNotification &n) {
        if (n.object == document())
            didAddRecord(n.userInfo);
    });
    center.addObserver(this, DidChangeRecord, doc, [](const HXNotification &) {});
    center.addObserver(this, WillDeleteRecord, doc, [this](const HXNotification &n) {
        if (n.object == document())
            willDeleteRecord(n.userInfo);
    });
    center.addObserver(this, DidDeleteRecord, doc, [this](const HXNotification &n) {
        if (n.object == document())
            didDeleteRecord();
    });
    center.addObserver(this, FieldFormatChanged, doc, [this](const HXNotification &n) {
        if (n.object == document())
            didChangeFieldFormat();
    });
    center.addObserver(this, Reverted, doc, [this](const HXNotification &n) {
        if (n.object == document())
            datafileReverted();
    });
    // The address serves as a mark of identity: the handler compares it with the sender and does
    // not read through it.
    const void *catalogAtPreparation = m_catalog.get();
    center.addObserver(
        this, SelectionWouldBeEmpty, catalogAtPreparation, [this, catalogAtPreparation](const HXNotification &n) {
            if (n.object == catalogAtPreparation)
                emptySelectionAlert();
        });
    center.addObserver(this, DialingSetChanged, nullptr,
        [this](const HXNotification &) { m_toolbarController->updataPhoneMenu(); });
}

// Keeps the catalog in step with a record that has just been added, placing it after the record
// named by AfterIdentifier. A clone does not insert and redraws instead.
void EditorWindowController::didAddRecord(const QVariantMap &userInfo)
{
    if (m_isClone) {
        refreshClone();
        return;
    }
    // A batch of new records goes into the catalog at once when the batch ends.
    if (m_batchedNewRecords) {
        // Just the new identifier is kept for a batch; the AfterIdentifier of the notification is
        // not used in that case.
        m_batchedNewRecords->append(userInfo.value(QStringLiteral("NewIdentifier")).toString());
        return;
    }
    m_catalog->insertIdentifier(userInfo.value(QStringLiteral("NewIdentifier")).toString(),
        userInfo.value(QStringLiteral("AfterIdentifier")).toString());
}

// Runs while the record still exists, so the catalog has dropped the identifier by the time
// didDeleteRecord() redraws a clone.
void EditorWindowController::willDeleteRecord(const QVariantMap &userInfo)
{
    m_catalog->deleteIdentifier(userInfo.value(QStringLiteral("Identifier")).toString());
}

void EditorWindowController::didDeleteRecord()
{
    if (m_isClone)
        refreshClone();
}

// The field definitions shape both tables, so these are set up anew. A clone stays out of it,
// which leaves marking the datafile as changed to the editing window.
void EditorWindowController::didChangeFieldFormat()
{
    if (m_isClone)
        return;
    setupTables();
    setDatafileChanged();
}

// The catalog held so far describes the data before the revert, so both kinds of window fetch it
// again from the document. The clone first lets the editing window store its record, then reloads.
void EditorWindowController::datafileReverted()
{
    DatafileDocument *datafile = datafileDocument();
    if (m_isClone) {
        m_freeformTextView->setReadOnly(true);
        if (auto *editing = dynamic_cast<EditorWindowController *>(datafile->windowControllers().value(0));
            editing && editing != this)
            editing->saveIfDifferentRecord(nullptr);
        m_catalog = datafile->datafileCatalog();
        reloadTables();
        loadCurrentRecord();
        return;
    }
    // Editing ends while the old record and catalog are still in place. The record is dropped
    // afterwards, so loadCurrentRecord() starts from the reverted data and not from the object
    // shown before.
    endEditing();
    m_catalog = datafile->datafileCatalog();
    m_currentRecord.reset();
    setupTables();
    reloadStatusBar();
    loadCurrentRecord();
}

void EditorWindowController::emptySelectionAlert()
{
    HXAlert::beginSheet(m_mainWindow, HXAlert::Informational, text("Selection Did Not Change"),
        text("Criterion would have resulted in no records being selected, which is not permitted."), text("OK"),
        QString(), QString(), {}, this);
}

// The document's first controller is taken to be the editing window. It stores what the user has
// typed before the clone reads the record, otherwise the clone would show the state before those
// edits. The cast gives null for another kind of controller, and the comparison with this keeps a
// window from calling itself.
void EditorWindowController::refreshClone()
{
    DatafileDocument *datafile = datafileDocument();
    m_freeformTextView->setReadOnly(true);
    if (auto *editing = dynamic_cast<EditorWindowController *>(datafile->windowControllers().value(0));
        editing && editing != this)
        editing->saveIfDifferentRecord(nullptr);
    reloadTables();
    loadCurrentRecord();
}

// Called with a delay, so the window may have been closed or hidden meanwhile; a sheet on it would
// then have nowhere to appear. datafileLocked() checks the same.
void EditorWindowController::datafileReadOnly()
{
    if (!m_mainWindow->isVisible() || m_closed)
        return;
    HXAlert::beginSheet(m_mainWindow, HXAlert::Warning, text("This datafile is set to always open read-only."),
        text("You will not be able to save any changes."), text("OK"), QString(), QString(), {}, this);
}

void EditorWindowController::datafileLocked()
{
    if (!m_mainWindow->isVisible() || m_closed)
        return;
    // Shows the bare file name, which is what the user has to look for next to the datafile.
    const QString lockFileName = QFileInfo(m_lockName).fileName();
    // The name goes in after the translation has been looked up. Put in before, the text would
    // differ per datafile and match no entry.
    HXAlert::beginSheet(m_mainWindow, HXAlert::Warning, text("This datafile is locked."),
        text("It is already in use, so you will not be able to save any changes.\n\nIf you believe "
             "that it is not actually in use, you can close this datafile, drag \"%@\" to the "
             "trash, and reopen this datafile")
            .replace(QStringLiteral("%@"), lockFileName),
        text("OK"), QString(), QString(), {}, this);
}

// A clone may close at once. The datafile's last window first closes the remote copy's window,
// gives up an open conflict session and stops the network services. With a clone or a
// synchronizing window still there, the answer is false for now: that one is asked to close, and
// this window repeats its own close afterwards.
bool EditorWindowController::windowShouldClose()
{
    if (m_isClone)
        return true;
    DatafileDocument *datafile = datafileDocument();
    if (!datafile || datafile->windowControllers().size() < 2) {
        if (EditorWindowController *copy = remoteWindowController())
            copy->performClose();
        // The controller is known here as a plain QObject, so its method is called by name.
        // "abandon" must remain a slot or invokable there; the compiler will not notice a
        // renaming.
        if (QObject *conflicts = synchronizationController())
            QMetaObject::invokeMethod(conflicts, "abandon");
        shutDownNetServices();
        return true;
    }
    auto *second = dynamic_cast<EditorWindowController *>(datafile->windowControllers().value(1));
    if (second && (second->isClone() || second->nowSyncing())) {
        second->performClose();
        // The second window's close is queued; this window asks again once it has gone.
        QPointer<EditorWindowController> self(this);
        // Should the second window still be among the controllers when this runs, for instance
        // because it declined to close, the condition fails and this window stays open too.
        QMetaObject::invokeMethod(
            this,
            [self] {
                if (self && self->document() && self->document()->windowControllers().size() < 2)
                    self->performClose();
            },
            Qt::QueuedConnection);
    }
    return false;
}

// Reached from the normal close and from the closing steps of a quit; m_closed lets the work
// happen once. Delayed calls also test that flag before touching the window. A clone, or a window
// that was never prepared, has taken nothing that needs giving back.
void EditorWindowController::windowWillClose()
{
    if (m_closed)
        return;
    m_closed = true;
    if (m_isClone || !m_prepared)
        return;
    DatafileDocument *datafile = datafileDocument();
    DatafileSettingsData *settings = datafile ? datafile->settings() : nullptr;
    if (settings) {
        // The record is remembered by identifier and not by index, so recordToOpen() finds it
        // again after sorting or a change of selection.
        if (m_currentRecord)
            settings->setMostRecentRecord(m_currentRecord->identifier());
        settings->setDatafileSettingsDidChange(true);
        // Write first, give the lock back last: another copy must not open the file mid-write.
        datafile->updateSettingsOnly();
    }
    if (m_lockedOnOpening) {
        removeLockFile();
        if (datafile)
            datafile->setOpenedReadOnly(false);
    }
    // Cleared before the count is lowered, so this window can be subtracted no more than once.
    if (m_countedAsOpen) {
        m_countedAsOpen = false;
        changeOpenDatafileCount(-1);
    }
}

namespace {
// The dialog that takes the keys away from `window`: an application-modal one, or a sheet on it.
QWidget *dialogBlocking(const QWidget *window)
{
    // Qt names just the topmost modal widget, so with one dialog over another the upper one is
    // what gets examined.
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || modal == window || !modal->isVisible())
        return nullptr;
    // A window-modal dialog counts if its parent lies in this window; a sheet on another editor
    // window leaves this one free to take the keys.
    if (modal->windowModality() == Qt::ApplicationModal
        || (modal->parentWidget() && modal->parentWidget()->window() == window))
        return modal;
    return nullptr;
}
} // namespace

// Watches the main window and its progress sheet for activation, moves, resizes and showing.
// Nothing is swallowed: every event goes on to the base class at the end, whatever was done here.
bool EditorWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // The window manager may focus a window after it is gone or blocked: a progress sheet shown and hidden
    // within one command, or the window of a new datafile whose activation request arrives once its save
    // panel is up. Qt would then send the keys nowhere; the window, or the dialog blocking it, takes them.
    if (event->type() == QEvent::WindowActivate
        && ((watched == m_progressPanel && !m_progressPanel->isVisible())
            || (watched == m_mainWindow && dialogBlocking(m_mainWindow)))) {
        // Waits for the event loop so that Qt has finished the activation, then looks at
        // everything afresh, since the window may have closed or another one may have come
        // forward.
        QTimer::singleShot(0, this, [this] {
            QWidget *active = QApplication::activeWindow();
            if (m_closed || !m_mainWindow->isVisible() || (active != m_progressPanel && active != m_mainWindow))
                return;
            QWidget *target = dialogBlocking(m_mainWindow);
            if (!target)
                target = m_mainWindow;
            // Activating a window that is already active would achieve nothing and could bring the
            // same event round again.
            if (target == active)
                return;
            QApplication::setActiveWindow(target);
            target->activateWindow();
        });
    }
    // The sheet moves by the distance between the two centers. With the window centered at (500,
    // 400), the sheet at (300, 250) and its corner at (200, 200), the corner goes to (400, 350),
    // which puts both centers on the same point.
    if (watched == m_mainWindow && event->type() == QEvent::Move && m_progressPanel->isVisible()) {
        // A new window's progress sheet opens before the window manager has placed the window: it
        // follows the window to its place.
        m_progressPanel->move(m_mainWindow->frameGeometry().center() - m_progressPanel->frameGeometry().center()
            + m_progressPanel->pos());
    }
    // Moves and resizes during building and opening are left out, as they would overwrite the
    // saved frame before it has been restored.
    if (watched == m_mainWindow && m_prepared && !m_closed) {
        // The frame is stored only once it stands with the decorations the window manager reports.
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && !settleAppliedFrame())
            windowFrameChanged();
        // The flag outlives a visit to a palette or sheet, so coming back from there does not run
        // windowDidBecomeMain() again and the user's focus is not pulled into the find box.
        if (event->type() == QEvent::WindowActivate && !m_isMainWindow) {
            // One main window: another editor window that lost the activation to a palette or a sheet
            // first, and so was never told, is main no longer.
            for (EditorWindowController *other : liveControllers())
                if (other != this)
                    other->m_isMainWindow = false;
            m_isMainWindow = true;
            windowDidBecomeMain();
        }
        if (event->type() == QEvent::WindowDeactivate) {
            // Qt names the window that takes over before it tells this one.
            const QWidget *now = QApplication::activeWindow();
            // A plain window taking over, or no active window at all, ends the main state. Dialogs
            // and tool palettes have another window type, so the editor behind them stays main.
            if (!now || now->windowType() == Qt::Window)
                m_isMainWindow = false;
        }
        // The frame's borders and the split view's real size are known once the window shows.
        if (event->type() == QEvent::Show && m_splitterSetupPending)
            QTimer::singleShot(0, this, [this] {
                // Both conditions are tested again, as the window may have closed or the splitter
                // been set up between the event and this call.
                if (m_closed)
                    return;
                if (m_splitterSetupPending)
                    setupSplitterView();
            });
    }
    return HXWindowController::eventFilter(watched, event);
}

// Runs when the window becomes main, not at each activation. The palette gets the details of this
// window's record; a clone reloads to pick up edits made elsewhere, and an editing window checks
// anew whether its text may be changed.
void EditorWindowController::windowDidBecomeMain()
{
    // A hit shown before the window came forward keeps its selection and the keyboard.
    const bool keepHit = std::exchange(m_keepsShownHitAtActivation, false);
    // exchange() reads and clears the flag together, so a shown hit is spared for one activation
    // and later ones highlight the find box again.
    if (!keepHit && HXUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("GeneralHighlightFindField"))) {
        activateFindBox();
        m_searchField->selectAll();
    }
    if (RecordInfoPaletteController *palette = RecordInfoPaletteController::existingController())
        palette->setRecordInfo(recordInfo());
    if (m_isClone)
        refreshClone();
    else
        updateFreeformTextEditable();
}

// Ignored for a clone, which has no edits of its own to store.
void EditorWindowController::setCurrentRecordDirty(bool dirty)
{
    if (!m_isClone)
        m_currentRecordDirty = dirty;
}

// Leaves the find box and the free-form text alone. The focus moves after the editing has ended,
// so it does not go back to a cell.
void EditorWindowController::endFieldEditing()
{
    if (tableViewActive()) {
        endEditing();
        activateFindBox();
    }
}

void EditorWindowController::reloadTables()
{
    m_tableController->reload();
}

void EditorWindowController::setupTables()
{
    m_tableController->setupTables();
}

bool EditorWindowController::hasSyncID() const
{
    return settings() && !settings()->syncID().isEmpty();
}

// "Selection" means a proper subset: 3 of 10 records gives true, while 10 of 10 gives false, as
// does an empty datafile with 0 of 0.
bool EditorWindowController::haveCurrentSelection() const
{
    return m_catalog && m_catalog->count() != m_catalog->countSelected();
}

// Goes by the number of windows on the document, whatever kind the second one is.
bool EditorWindowController::hasClone() const
{
    return document() && document()->windowControllers().size() > 1;
}

int EditorWindowController::selectedRecordCount() const
{
    return m_catalog ? m_catalog->countSelected() : 0;
}

// Indexes run over the selected records, not the whole datafile: with 5 selected the last index is
// 4. With none it is -1, which callers must handle before using it as a position.
int EditorWindowController::lastIndex() const
{
    return selectedRecordCount() - 1;
}

int EditorWindowController::currentRecordNumberOfFields() const
{
    return settings() ? int(settings()->fields().size()) : 0;
}

// An index outside the fields gives an empty map, so callers may ask without checking the range
// first.
QVariantMap EditorWindowController::fieldInformationAtIndex(int index) const
{
    if (!settings())
        return QVariantMap();
    const QVariantList fields = settings()->fields();
    return index >= 0 && index < fields.size() ? fields.at(index).toMap() : QVariantMap();
}

// The two failures differ: without settings the result is a null string, with settings but no such
// field it is empty and not null.
QString EditorWindowController::fieldNameForIdentifier(const QString &identifier) const
{
    if (!settings())
        return QString();
    for (const QVariant &field : settings()->fields()) {
        const QVariantMap definition = field.toMap();
        if (definition.value(QStringLiteral("Identifier")).toString() == identifier)
            return definition.value(QStringLiteral("Name")).toString();
    }
    return QStringLiteral("");
}

QStringList EditorWindowController::fieldNames() const
{
    QStringList names;
    if (settings())
        for (const QVariant &field : settings()->fields())
            names.append(field.toMap().value(QStringLiteral("Name")).toString());
    return names;
}

// Six strings in a fixed order: modified, viewed and created dates, then the names for the same
// three. The palette receives them by position, so without a record there are still six, all
// blank. Dates are turned into local time, and an invalid one becomes a blank.
QStringList EditorWindowController::recordInfo() const
{
    if (!m_currentRecord)
        return QStringList(6, QString());
    const auto date = [](const QDateTime &d) {
        return d.isValid() ? d.toLocalTime().toString(QStringLiteral("MM/dd/yy")) : QString();
    };
    return { date(m_currentRecord->modifiedDate()), date(m_currentRecord->viewedDate()),
        date(m_currentRecord->createdDate()), m_currentRecord->modifiedBy(), m_currentRecord->viewedBy(),
        m_currentRecord->createdBy() };
}

// Takes over family and size together or not at all: with a missing name or a size of zero or
// less, the datafile keeps the font it has.
void EditorWindowController::setTextFontToDefault()
{
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    const QString name = defaults.stringForKey(QStringLiteral("DefaultTextFontName"));
    const qint64 size = defaults.integerForKey(QStringLiteral("DefaultTextFontSize"));
    if (name.isEmpty() || size <= 0 || !settings())
        return;
    settings()->setTextFontName(name);
    settings()->setTextFontSize(int(size));
}

// Asks the window for its focus widget and not the application, so the answer holds while another
// window, such as a palette, is active.
bool EditorWindowController::searchFieldAreaActive() const
{
    return m_mainWindow->focusWidget() == m_searchField;
}

bool EditorWindowController::freeformTextAreaActive() const
{
    return m_mainWindow->focusWidget() == m_freeformTextView;
}

bool EditorWindowController::fieldTextActive() const
{
    return !searchFieldAreaActive() && !freeformTextAreaActive();
}

// Decided by elimination: any focus outside the find box and the text counts, and so does no focus
// at all. For an open editor in a cell, cellEditorActive() is the stricter test.
bool EditorWindowController::tableViewActive() const
{
    return !searchFieldAreaActive() && !freeformTextAreaActive();
}

void EditorWindowController::endEditing()
{
    HXWindowCategories::forceEndEditingForView(m_mainWindow, nullptr);
}

// Cell editors are children of a table's viewport. A table that merely has the focus is the
// viewport's parent, not its descendant, so it gives false.
bool EditorWindowController::cellEditorActive() const
{
    QWidget *focus = m_mainWindow->focusWidget();
    return focus
        && (m_basicTableView->viewport()->isAncestorOf(focus) || m_listTableView->viewport()->isAncestorOf(focus));
}

void EditorWindowController::adjustFindBox()
{
    DatafileSettingsData *settings = this->settings();
    if (!settings)
        return;
    // Keeps the size between 1 and 36 pixels: 50 becomes 36 and 0 becomes 1, as Qt refuses a pixel
    // size of zero or less.
    const int size = std::min(36, std::max(1, settings->findBoxFontSize()));
    const QString name = settings->findBoxFontName();
    // A datafile may name a font this machine lacks; the application font stands in, and the
    // stored name stays unchanged.
    QFont font = QFontDatabase::families().contains(name) ? QFont(name) : QApplication::font();
    font.setPixelSize(size);
    m_searchField->setFont(font);
    const int h = int(QFontMetricsF(font).height());
    // Leaves 8 pixels beyond the line height for the frame and margins: a 16 pixel font line gives
    // a field at least 24 high.
    m_searchField->setMinimumHeight(h + 8);
}

// Puts the window in its starting state: find text selected, keyboard in the find box, and -1 for
// no field hit so far.
void EditorWindowController::freshenWindowContentSettings()
{
    m_searchField->selectAll();
    activateFindBox();
    m_lastHitField = -1;
}

void EditorWindowController::startIndeterminateProgressPanel(const QString &message)
{
    m_progressMessage->setText(message);
    // An empty range of 0 to 0 is Qt's sign for a busy bar without a percentage. open() then
    // returns at once, so the caller can get on with its work while the sheet is up.
    m_progressBar->setRange(0, 0);
    static_cast<QDialog *>(m_progressPanel)->open();
}

bool EditorWindowController::progressPanelShown() const
{
    return m_progressPanel && m_progressPanel->isVisible();
}

void EditorWindowController::startUnthreadedIndeterminateProgressPanel(const QString &message)
{
    startIndeterminateProgressPanel(message);
}

void EditorWindowController::incrementProgressPanel(const QString &message)
{
    m_progressMessage->setText(message);
    // repaint() draws immediately, where update() would wait for an event loop that the running
    // work holds up.
    m_progressPanel->repaint();
}

void EditorWindowController::endIndeterminateProgressPanel()
{
    // A real range again stops the busy animation before the sheet is hidden.
    m_progressBar->setRange(0, 1);
    m_progressPanel->hide();
}

void EditorWindowController::sortDatafileByWholeRecord()
{
    auto criteria = SortCriteriaData::criteria();
    criteria->setCompareSelector(SortCriteriaData::CompareWholeRecord);
    // The criteria go into the catalog first, because sort() takes no argument and works by what
    // the catalog holds.
    m_catalog->setCriteria(criteria);
    m_catalog->sort();
}

// A result of 0 also covers a refusal: no datafile or catalog, a clone, or a synchronization in
// progress.
int EditorWindowController::stripDuplicateRecords()
{
    DatafileDocument *datafile = datafileDocument();
    if (!datafile || !m_catalog || m_isClone || nowSyncing())
        return 0;
    return datafile->writer()->stripDuplicateRecords(this);
}

// Ending the editing comes first so that text still in an open cell reaches the record before
// updateCurrentRecord() deals with it. Both happen before the selection changes and the record's
// index with it; writerDidSelectAllRecords() loads the record again afterwards.
void EditorWindowController::writerWillSelectAllRecords()
{
    endEditing();
    updateCurrentRecord();
}

void EditorWindowController::writerDidSelectAllRecords()
{
    loadCurrentRecord();
}

void EditorWindowController::writerDidRemoveRecords(const QStringList &identifiers)
{
    // Settled before the tables reload, while m_currentRecord is still the record the user was
    // looking at. If it was removed, the reference is dropped before the first remaining record
    // loads, so the load does not start from a record that is gone.
    const bool shownRemoved = m_currentRecord && identifiers.contains(m_currentRecord->identifier());
    reloadTables();
    // The window never goes on showing a record that has left the datafile.
    if (shownRemoved) {
        m_currentRecord.reset();
        loadRecordAtIndex(0);
    }
}

void EditorWindowController::writerDidChangeWriting(DatafileWriter::Writing)
{
    // Synchronize and the import commands follow who writes the datafile now.
    validateToolbarItems();
}

// Takes a percentage and shows it in tenths, so 37.5 stands at 375 of 1000 and small steps remain
// visible. Setting the time of the last painting to 0 makes the closing call with 0 paint at once
// instead of being held back by the 50 ms limit.
void EditorWindowController::startDeterminateProgressPanel(const QString &message, double value)
{
    m_progressMessage->setText(message);
    m_progressBar->setRange(0, 1000);
    m_progressValue = value;
    m_progressBar->setValue(int(value * 10));
    static_cast<QDialog *>(m_progressPanel)->open();
    m_progressPaintedAt = 0;
    incrementProgressPanelBy(0);
}

void EditorWindowController::incrementProgressPanelBy(double delta)
{
    // Capped so that rounding in many small steps cannot pass the end: 99.5 plus 2 gives 100. The
    // sum is kept even when the painting below is skipped, so the next repaint shows the full
    // progress.
    m_progressValue = std::min(100.0, m_progressValue + delta);
    // The work runs on this thread: the sheet is repainted from the loop, now and then, without
    // taking the user's input.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // At most one repaint per 50 ms, about 20 a second, so that a loop over many records spends
    // its time on the records and not on drawing.
    if (now - m_progressPaintedAt < 50)
        return;
    m_progressPaintedAt = now;
    m_progressBar->setValue(int(m_progressValue * 10));
    HXProgressPump::repaintNow();
}
