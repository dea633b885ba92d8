/*
 * Searches a list of datafiles for one text and stops at each hit. The folder tree is scanned
 * once, at construction, into nested nodes and a flat list. findNext() picks the scope, and
 * runSearchStep() walks that scope's list from m_currentDocIndex, which keeps the place between
 * presses; a new text or a click on a scope button puts it back to the start. m_goToFirstRecord
 * makes the next datafile that is already open begin at its first record, and m_hitInCycle decides
 * whether the end of the list is reported as nothing found.
 */
#include "editor/MultiFileFindController.h"

#include "categories/HXFilePathStringCategories.h"
#include "categories/HXWindowCategories.h"
#include "controllers/HXActionRouter.h"
#include "controllers/HXDocumentController.h"
#include "controllers/HXProgressPump.h"
#include "controllers/HXSheetController.h"
#include "controllers/HXSound.h"
#include "datafile/DatafileFile.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/SubsetSortedData.h"
#include "editor/EditorSearchController.h"
#include "editor/EditorSearchEngine.h"
#include "editor/EditorWindowController.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXUserDefaults.h"
#include "platform/HXValue.h"
#include "platform/HXWorkspace.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace {

// Read in the constructor and written back in the destructor, so the check box keeps its state
// from one window to the next.
const QString stopKey = QStringLiteral("StopSearchAtEndOfDatafile");

// Expands "~" alone and a leading "~/": "~/Data" becomes the home path plus "/Data", as mid(1)
// keeps the slash. A path such as "~name/Data" comes back unchanged.
QString expandTilde(const QString &path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

// Folders with these endings count as single items, and scanDirectory() does not descend into
// them. The comparison is case-sensitive: "Tools.app" matches, "Tools.APP" does not.
bool isPackage(const QString &path)
{
    static const QStringList packages = { QStringLiteral(".app"), QStringLiteral(".bundle"),
        QStringLiteral(".framework"), QStringLiteral(".plugin"), QStringLiteral(".prefPane"), QStringLiteral(".rtfd") };
    return std::any_of(packages.cbegin(), packages.cend(), [&](const QString &e) { return path.endsWith(e); });
}

// Gives null for a null document, for one without window controllers, and for one whose first
// controller is of another class, so callers need a single test.
EditorWindowController *windowOf(HXDocument *document)
{
    if (!document || document->windowControllers().isEmpty())
        return nullptr;
    return qobject_cast<EditorWindowController *>(document->windowControllers().first());
}

} // namespace

MultiFileFindController::MultiFileFindController()
{
    setObjectName(QString::fromLatin1(FrameAutosaveName));
    auto *central = new QWidget(this);
    setCentralWidget(central);
    QWidget *content = HXSheetController::loadInterface(QStringLiteral("MultiFileFindController"), central);
    // The widget pointers then stay null, and the methods below test them before use.
    if (!content)
        return;
    setWindowTitle(content->windowTitle());
    setAccessibleName(windowTitle());
    resize(content->size().expandedTo(content->sizeHint()));
    // findChild() gives null when no child has both the name and the type. The locals reused below
    // are therefore overwritten even on a miss and never carry one widget into the next member.
    const auto find = [content](auto *&out, const char *name) {
        out = content->findChild<std::remove_reference_t<decltype(*out)> *>(QString::fromLatin1(name));
    };
    QLineEdit *findWhat = nullptr;
    find(findWhat, "findWhat");
    m_findWhat = findWhat;
    QLabel *where = nullptr;
    find(where, "findWhere");
    m_findWhere = where;
    QCheckBox *box = nullptr;
    find(box, "caseSensitive");
    m_caseSensitive = box;
    find(box, "wholeWord");
    m_wholeWord = box;
    find(box, "stopAtEndOfEachDatafile");
    m_stopAtEndOfEachDatafile = box;
    QRadioButton *radio = nullptr;
    find(radio, "searchOpenDatafiles");
    m_searchOpenDatafiles = radio;
    find(radio, "searchDatafilesInMenu");
    m_searchDatafilesInMenu = radio;
    find(radio, "searchDatafilesInFolder");
    m_searchDatafilesInFolder = radio;
    QComboBox *popup = nullptr;
    find(popup, "folderToSearchIn");
    m_folderToSearchIn = popup;
    QPushButton *button = nullptr;
    find(button, "findNext");
    m_findNext = button;
    find(button, "bringDatafileForward");
    m_bringDatafileForward = button;
    QProgressBar *bar = nullptr;
    find(bar, "progressBar");
    m_progressBar = bar;
    // The label shows file names and window titles. As plain text, a name containing "<b>" appears
    // literally instead of being read as markup.
    if (m_findWhere)
        m_findWhere->setTextFormat(Qt::PlainText);

    if (m_findNext) {
        // Qt presses a default button on Return only in a QDialog. In this main window
        // keyPressEvent() does it.
        m_findNext->setDefault(true);
        connect(m_findNext, &QPushButton::clicked, this, [this] { findNext(); });
    }
    if (m_bringDatafileForward)
        connect(m_bringDatafileForward, &QPushButton::clicked, this, [this] { bringDatafileForward(); });
    if (auto *helpButton = content->findChild<QAbstractButton *>(QStringLiteral("helpButton")))
        connect(helpButton, &QAbstractButton::clicked, this, [this] { help(); });
    if (m_searchDatafilesInFolder)
        connect(m_searchDatafilesInFolder, &QRadioButton::clicked, this, [this] { clickedInFolderRadio(); });
    // clicked() also comes when the button was already selected, so such a click restarts the
    // search too. It does not come from setChecked().
    for (QRadioButton *other : { m_searchOpenDatafiles.data(), m_searchDatafilesInMenu.data() })
        if (other)
            connect(other, &QRadioButton::clicked, this, [this] { clickedInOtherRadio(); });

    m_findWhatText = QString();
    restoreFrame();
    // The scan must come before addFoldersToPopup(), which reads the array built here.
    setupDatafilesArray();
    addFoldersToPopup();
    // awakeFromNib
    if (m_stopAtEndOfEachDatafile)
        m_stopAtEndOfEachDatafile->setChecked(HXUserDefaults::standardUserDefaults().boolForKey(stopKey));
    // The popup waits for a click on the folder button, and the bring-forward button for a hit.
    if (m_folderToSearchIn)
        m_folderToSearchIn->setEnabled(false);
    if (m_bringDatafileForward)
        m_bringDatafileForward->setEnabled(false);
}

MultiFileFindController::~MultiFileFindController()
{
    // The check box still exists here: child widgets are deleted by the base class destructor,
    // which runs after this body.
    HXUserDefaults::standardUserDefaults().setBool(stopAtEndOfEachDatafileIsOn(), stopKey);
}

void MultiFileFindController::openMultiFileFindDialog()
{
    show();
    raise();
    activateWindow();
    if (m_findWhat)
        m_findWhat->setFocus(Qt::OtherFocusReason);
}

void MultiFileFindController::setupDatafilesArray()
{
    QString folder
        = expandTilde(HXUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("DatafilesFolderPath")));
    // canonicalFilePath() is empty for a folder that does not exist. The path then stays as it
    // was, and scanDirectory() returns an empty list for it.
    if (const QString canonical = QFileInfo(folder).canonicalFilePath(); !canonical.isEmpty())
        folder = canonical;
    // scanDirectory() appends to this list, so without the clearing a second scan would double it.
    m_allDatafiles.clear();
    QStringList visited;
    m_datafileArray = scanDirectory(folder, visited);
    m_datafilesDictionary
        = { { QStringLiteral("Name"), QStringLiteral("Datafiles") }, { QStringLiteral("Items"), m_datafileArray } };
}

// Returns the nodes of one folder and calls itself for its subfolders. Datafiles also go into
// m_allDatafiles during the same walk, so that list is in depth-first order: a folder "A" holding
// "x.qmx", followed by "b.qmx", gives x, then b. `visited` is shared by all levels, so a folder
// reachable in two ways is listed once, where it is met first.
QVariantList MultiFileFindController::scanDirectory(const QString &path, QStringList &visited)
{
    QVariantList items;
    const QString canonical = QFileInfo(path).canonicalFilePath();
    // A link back to a folder already scanned would recurse for ever.
    if (canonical.isEmpty() || visited.contains(canonical))
        return items;
    visited.append(canonical);
    QFileInfoList entries = QDir(canonical).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    // This order is also the order of the search. The exact comparison settles names that differ
    // in case alone, so "A.qmx" comes before "a.qmx" on every scan.
    std::sort(entries.begin(), entries.end(), [](const QFileInfo &a, const QFileInfo &b) {
        const int folded = QString::compare(a.fileName(), b.fileName(), Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a.fileName() < b.fileName();
    });
    for (const QFileInfo &entry : std::as_const(entries)) {
        const QString name = HXFilePathStringCategories::lastPathComponentWithoutExtension(entry.fileName());
        QString used = canonical + QLatin1Char('/') + entry.fileName();
        bool isFolder = entry.isDir();
        // A link keeps its own name in the tree, but the path, the kind and the suffix tested
        // below are those of its target.
        if (entry.isSymLink()) {
            used = entry.canonicalFilePath();
            if (used.isEmpty())
                continue; // a broken link
            isFolder = QFileInfo(used).isDir();
        }
        if (isFolder) {
            // The callee tests `visited` too, but would return an empty list; testing here keeps a
            // repeated folder from showing up as an empty group.
            if (isPackage(used) || visited.contains(used))
                continue;
            items.append(QVariantMap { { QStringLiteral("Name"), name },
                { QStringLiteral("Items"), scanDirectory(used, visited) },
                { QStringLiteral("IsGroup"), QStringLiteral("YES") } });
        } else if (QFileInfo(used).suffix() == QLatin1String("qmx")) {
            const QVariantMap node = { { QStringLiteral("Name"), name }, { QStringLiteral("Path"), used },
                { QStringLiteral("IsGroup"), QStringLiteral("NO") } };
            items.append(node);
            m_allDatafiles.append(node);
        }
    }
    return items;
}

void MultiFileFindController::addFoldersToPopup()
{
    if (!m_folderToSearchIn)
        return;
    m_folderToSearchIn->clear();
    // Each item carries its position in m_datafileArray, which differs from its row because
    // datafiles are passed over. For a file, a folder, a file and a folder, rows 0 and 1 carry 1
    // and 3. runSearchStep() looks the folder up by that number.
    for (qsizetype i = 0; i < m_datafileArray.size(); ++i) {
        const QVariantMap node = m_datafileArray.at(i).toMap();
        if (node.value(QStringLiteral("IsGroup")).toString() == QLatin1String("YES"))
            m_folderToSearchIn->addItem(node.value(QStringLiteral("Name")).toString(), int(i));
    }
    if (m_datafileArray.isEmpty()) {
        if (m_searchDatafilesInFolder)
            m_searchDatafilesInFolder->setEnabled(false);
        m_folderToSearchIn->setEnabled(false);
    }
}

void MultiFileFindController::clickedInFolderRadio()
{
    if (m_folderToSearchIn)
        m_folderToSearchIn->setEnabled(true);
    // A position in one scope's list means nothing in another's, so the cycle begins again at the
    // head of the list.
    m_currentDocIndex = 0;
    m_currentDocument = nullptr;
    m_hitInCycle = false;
}

void MultiFileFindController::clickedInOtherRadio()
{
    if (m_folderToSearchIn)
        m_folderToSearchIn->setEnabled(false);
    m_currentDocIndex = 0;
    m_currentDocument = nullptr;
    m_hitInCycle = false;
}

QString MultiFileFindController::findWhat() const
{
    return m_findWhat ? m_findWhat->text() : QString();
}

bool MultiFileFindController::caseSensitiveIsOn() const
{
    return m_caseSensitive && m_caseSensitive->isChecked();
}

bool MultiFileFindController::wholeWordIsOn() const
{
    return m_wholeWord && m_wholeWord->isChecked();
}

bool MultiFileFindController::stopAtEndOfEachDatafileIsOn() const
{
    return m_stopAtEndOfEachDatafile && m_stopAtEndOfEachDatafile->isChecked();
}

void MultiFileFindController::repaintNow()
{
    // repaint() draws at once. update() would wait for the event loop, which a running search
    // holds up, and the label would lag behind the datafile being searched.
    repaint();
}

QString MultiFileFindController::notFoundText()
{
    return QCoreApplication::translate("Localizable", "Not found.");
}

void MultiFileFindController::findNext()
{
    const QString text = findWhat();
    if (text.isEmpty()) {
        HXSound::beep();
        return;
    }
    // The text alone is compared. A change to the case or whole-word box takes effect from the
    // current place, without a restart.
    if (text != m_findWhatText) {
        m_findWhatText = text;
        m_currentDocIndex = 0;
        m_currentDocument = nullptr;
        m_hitInCycle = false;
    }
    // Stays disabled for the whole step. keyPressEvent() tests this state as well, so neither a
    // click nor Return can start a second step inside the first.
    if (m_findNext)
        m_findNext->setEnabled(false);
    if (m_bringDatafileForward)
        m_bringDatafileForward->setEnabled(false);
    repaintNow();
    if (m_searchOpenDatafiles && m_searchOpenDatafiles->isChecked())
        findNextInOpenDatafiles();
    else if (m_searchDatafilesInMenu && m_searchDatafilesInMenu->isChecked())
        findNextInDatafilesMenu();
    else if (m_searchDatafilesInFolder && m_searchDatafilesInFolder->isChecked())
        findNextInFolder();
    if (m_findNext)
        m_findNext->setEnabled(true);
    if (m_findWhat)
        m_findWhat->selectAll();
    repaintNow();
}

void MultiFileFindController::findNextInOpenDatafiles()
{
    runSearchStep(Scope::OpenDatafiles);
}

void MultiFileFindController::findNextInDatafilesMenu()
{
    runSearchStep(Scope::AllDatafiles);
}

void MultiFileFindController::findNextInFolder()
{
    runSearchStep(Scope::Folder);
}

bool MultiFileFindController::datafileHasHit(const QString &path) const
{
    DatafileFile::Contents contents;
    QString error;
    // A datafile that cannot be read counts as having no hit, and the error text is dropped.
    return DatafileFile::read(path, &contents, &error) && contentsHaveHit(contents);
}

// Runs the search engine on data alone, without a window or a document. The place of the hit is
// thrown away: once the datafile is open, its window searches again to find and show it.
bool MultiFileFindController::contentsHaveHit(const DatafileFile::Contents &contents) const
{
    using namespace EditorSearchEngine;
    SearchContext ctx;
    for (const QVariant &value : contents.settings->fields()) {
        const QVariantMap field = value.toMap();
        // The two lists run in parallel, one entry in each per field. A field without a "Show"
        // entry counts as shown.
        ctx.fieldIdentifiers.append(HXValue::toString(field.value(QStringLiteral("Identifier"))));
        ctx.fieldShown.append(
            !field.contains(QStringLiteral("Show")) || HXValue::toBool(field.value(QStringLiteral("Show"))));
    }
    ctx.position = PositionNone;
    ctx.caseSensitivity = caseSensitiveIsOn() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    ctx.wholeWord = wholeWordIsOn();
    ctx.scope = ScopeEverything;
    SearchRequest request;
    request.keys = EditorSearchController::targetStringList(findWhat());
    request.recordCount = contents.catalog->countSelected();
    request.currentIndex = 0;
    // The search starts at index 0, so wrapping would have no earlier record to reach.
    request.okayToWrap = false;
    // With no selected record, index 0 would not exist; a text that yields no keys has nothing to
    // match.
    if (request.recordCount == 0 || request.keys.isEmpty())
        return false;
    // The lambda returns a reference, so the record needs an owner that outlives the call. This
    // variable is that owner; the next call replaces its value and gives up its hold on the former
    // record.
    std::shared_ptr<RecordData> held;
    DatafileRecordsData *records = contents.records.get();
    SubsetSortedData *catalog = contents.catalog.get();
    const RecordAt recordAt = [&](int index) -> const std::shared_ptr<RecordData> & {
        held = records->recordForIdentifier(catalog->selectedIdentifierAtIndex(index));
        return held;
    };
    return searchForward(request, recordAt, ctx).has_value();
}

void MultiFileFindController::showSearchedTitle(QString title)
{
    if (!m_findWhere)
        return;
    m_findWhere->clear();
    // "[*]" is Qt's placeholder for the modified mark in a window title. A label does not replace
    // it and would show it literally. The title is passed by value because remove() edits it in
    // place.
    m_findWhere->setText(title.remove(QLatin1String("[*]")));
}

// Does the work of one Find Next: builds the list for the scope, then visits datafiles from
// m_currentDocIndex until a hit, the end of the list, the stop option or a stop key. On a hit the
// index stays, so the next press searches on in the same datafile. In the other cases advance()
// has already moved it, so the next press begins with a datafile not yet searched in this cycle,
// or at the head of the list.
void MultiFileFindController::runSearchStep(Scope scope)
{
    auto &documents = HXDocumentController::sharedDocumentController();
    QList<QVariant> list;
    if (scope == Scope::OpenDatafiles) {
        // Rebuilt on each press, so datafiles opened or closed in between are taken into account.
        // The list gets bare positions, which lets the size tests below serve all three scopes.
        m_openDocs.clear();
        for (HXDocument *document : documents.documents())
            if (windowOf(document))
                m_openDocs.append(document);
        for (qsizetype i = 0; i < m_openDocs.size(); ++i)
            list.append(int(i));
    } else if (scope == Scope::AllDatafiles) {
        list = m_allDatafiles;
    } else if (m_folderToSearchIn && m_folderToSearchIn->currentIndex() >= 0) {
        const int position = m_folderToSearchIn->currentData().toInt();
        list = m_datafileArray.value(position).toMap().value(QStringLiteral("Items")).toList();
    }
    if (list.isEmpty()) {
        HXSound::beep();
        return;
    }
    // The list can be shorter than at the last press, for example after datafiles were closed or a
    // smaller folder was chosen.
    if (m_currentDocIndex >= list.size()) {
        m_currentDocIndex = 0;
        m_hitInCycle = false;
    }
    // A range of 0 to 0 makes Qt show a busy indicator without a percentage. The range 0 to 1 set
    // after the loop ends it.
    if (m_progressBar)
        m_progressBar->setRange(0, 0);
    HXProgressPump stopKeys(HXProgressPump::Input::StopKeys);

    const auto advance = [&]() -> bool { // false: the cycle is done
        // With three datafiles, index 2 becomes 3, which is past the end, and goes back to 0, so
        // the next press begins a new cycle. The hit flag is read and cleared in one step: a cycle
        // that had a hit ends with the beep alone.
        ++m_currentDocIndex;
        if (m_currentDocIndex >= list.size()) {
            m_currentDocIndex = 0;
            if (scope != Scope::OpenDatafiles)
                m_currentDocument = nullptr;
            // Nothing found in the whole list since the Find Next that began this cycle: say so, for a
            // desktop without sound too.
            if (!std::exchange(m_hitInCycle, false) && m_findWhere)
                m_findWhere->setText(notFoundText());
            HXSound::beep();
            return false;
        }
        return true;
    };

    for (;;) {
        HXDocument *document = nullptr;
        bool opened = false;
        if (scope == Scope::OpenDatafiles) {
            // A document deleted while the step runs leaves null here. windowOf() then gives no
            // window, which counts as no hit.
            document = m_openDocs.value(m_currentDocIndex);
            m_needToCloseDocument = false;
        } else {
            const QString path = list.at(m_currentDocIndex).toMap().value(QStringLiteral("Path")).toString();
            if (path.isEmpty()) { // a deeper folder's node
                if (!advance())
                    break;
                continue;
            }
            // A datafile that is already open is searched in its own window, and the flag below
            // stays false so that it is not closed afterwards.
            document = documents.documentForFileName(path);
            m_needToCloseDocument = false;
            if (!document) {
                if (m_findWhere)
                    m_findWhere->setText(OpeningNextDatafileText);
                repaintNow();
                // Read and searched as data first: a datafile without a hit is never opened, so it
                // gets no window, no lock file and no write.
                DatafileFile::Contents contents;
                QString error;
                const bool readable = DatafileFile::read(path, &contents, &error);
                // The title its window would have: the label names each datafile as it is searched.
                showSearchedTitle(QFileInfo(path).fileName());
                repaintNow();
                if (readable && contentsHaveHit(contents)) {
                    document = documents.openDocumentWithContentsOfFile(path, false);
                    opened = document != nullptr;
                }
                // Unreadable, without a hit, or refused by the document controller: in all three
                // cases the search goes on with the next datafile.
                if (!document) {
                    m_goToFirstRecord = true;
                    if (!advance())
                        break;
                    // Tested after advance(), so the next press goes on with the following
                    // datafile instead of repeating this one. At the end of the list advance() has
                    // beeped already, and the loop ends before a second beep.
                    if (scope == Scope::AllDatafiles && stopAtEndOfEachDatafileIsOn()) {
                        HXSound::beep();
                        break;
                    }
                    if (stopKeys.pumpAndCheck())
                        break;
                    continue;
                }
                m_needToCloseDocument = true;
            }
        }
        m_currentDocument = document;
        EditorWindowController *window = windowOf(document);
        showSearchedTitle(window && window->window() ? window->window()->windowTitle() : QString());
        repaintNow();
        bool hit = false;
        if (window) {
            if (opened) {
                // Searched from its first selected record, without the first-record move's auto-save
                // or removal of an empty record.
                if (window->selectedRecordCount() > 0 && window->indexOfCurrentRecord() != 0)
                    window->loadRecordAtIndex(0);
                window->setLastHitField(-1);
                m_goToFirstRecord = false;
            } else if (m_goToFirstRecord) {
                // The flag is set when the search leaves a datafile, so the next open one begins
                // at its first record. After a hit it stays false, and the next press goes on from
                // where the window stands.
                m_goToFirstRecord = false;
                window->goToFirstRecord();
            }
            hit = window->searchController()->searchForwardForString(
                findWhat(), window, caseSensitiveIsOn(), wholeWordIsOn(), false, 1002, false, false);
        }
        // A hit needs a window, and windowOf() gives one only for a document that exists, so
        // `document` needs no test here.
        if (hit) {
            m_hitInCycle = true;
            document->showWindows();
            if (QWidget *w = window->window()) {
                if (QApplication::activeWindow() != w) {
                    // Activation would otherwise select the find box and take the focus away from
                    // the hit just shown.
                    window->setKeepsShownHitAtActivation(true);
                    // Should the activation never come, a later one selects the find box as usual.
                    QTimer::singleShot(2000, window, [window] { window->setKeepsShownHitAtActivation(false); });
                }
                w->raise();
                w->activateWindow();
                raiseAboveWhenActive(w);
            }
            raise();
            if (m_bringDatafileForward)
                m_bringDatafileForward->setEnabled(true);
            // A datafile with a hit stays open for the user, even when this step opened it.
            if (scope != Scope::OpenDatafiles)
                m_needToCloseDocument = false;
            HXActionRouter::sharedRouter().setNeedsValidation();
            break;
        }
        // A document opened in this step gets here only when the search of the data found a hit
        // but the search in the window did not. It is closed again, and the walk goes on.
        if (m_needToCloseDocument && document)
            document->close();
        m_needToCloseDocument = false;
        m_goToFirstRecord = true;
        if (!advance())
            break;
        if (scope == Scope::AllDatafiles && stopAtEndOfEachDatafileIsOn()) {
            HXSound::beep();
            break;
        }
        // Stop keys are looked at between datafiles, so a stop takes effect after the current one
        // has been searched.
        if (stopKeys.pumpAndCheck())
            break;
    }
    if (m_progressBar)
        m_progressBar->setRange(0, 1);
}

void MultiFileFindController::raiseAboveWhenActive(QWidget *datafileWindow)
{
    // A window manager activates (and raises) a window only once it is mapped, after this window
    // was raised: this window goes back above it when it has become active, and the keyboard stays
    // with the datafile window.
    disconnect(m_raiseAfterActivation);
    // The datafile window may be deleted before the focus changes; the pointer is then null and
    // nothing is raised.
    QPointer<QWidget> target = datafileWindow;
    // However late the activation comes on a loaded machine; should another of the program's windows
    // take the keyboard first, nothing is raised later. A focus passing to no window is not an answer.
    m_raiseAfterActivation = connect(qApp, &QGuiApplication::focusWindowChanged, this, [this, target](QWindow *now) {
        // Focus on this window itself does not end the wait either; the connection stays until
        // another window gets the focus.
        if (!now || now == windowHandle())
            return;
        disconnect(m_raiseAfterActivation);
        if (target && now == target->windowHandle())
            raise();
    });
}

void MultiFileFindController::keyPressEvent(QKeyEvent *event)
{
    // Find Next is the window's default button: Return and Enter press it wherever the focus is (a
    // check box, a scope button, the find text), as in a dialog.
    const bool plain = !(event->modifiers() & ~Qt::KeypadModifier);
    // Enter on the numeric keypad arrives with KeypadModifier, so that one modifier is let
    // through. With Shift, Ctrl or another modifier the key goes to the base class.
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        if (m_findNext && m_findNext->isEnabled())
            m_findNext->click();
        // Accepted even while the button is disabled, so the key press does not travel further.
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void MultiFileFindController::showEvent(QShowEvent *event)
{
    // The shared menus come as the window shows: their bar's height is taken now, before the window
    // manager places the window by its size (else the window grows past the screen's edge).
    if (QLayout *layout = this->layout())
        layout->activate();
    // Asks for one check per showing; keepFrameOnScreen() carries it out on a later move or
    // resize, when the frame is known.
    m_keepOnScreen = true;
    QMainWindow::showEvent(event);
}

void MultiFileFindController::keepFrameOnScreen()
{
    // Once the window manager has framed the window after it was opened: a frame that reaches past
    // the screen's edge (a stored frame from another screen) is moved onto it.
    if (!m_keepOnScreen || frameGeometry() == geometry())
        return;
    // Cleared before the move() below, whose move event calls this method again.
    m_keepOnScreen = false;
    // screenAt() gives null when the frame's centre lies on no screen; the screen the window is
    // assigned to is used then.
    QScreen *screen = QGuiApplication::screenAt(frameGeometry().center());
    if (!screen)
        screen = this->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    QRect frame = frameGeometry();
    if (area.contains(frame))
        return;
    // QRect::right() is left + width - 1, hence the + 1. On an area from 0 to 1919, a frame 800
    // wide at 1500 moves to 1919 - 800 + 1 = 1120. A frame 2000 wide would give the upper bound
    // -80; std::max lifts it to 0, because std::clamp needs ordered bounds, and the left edge
    // stays visible.
    frame.moveLeft(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() - frame.width() + 1)));
    frame.moveTop(std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() - frame.height() + 1)));
    move(frame.topLeft());
}

void MultiFileFindController::bringDatafileForward()
{
    // If the document has been deleted since the hit, the pointer is null and the button does
    // nothing.
    EditorWindowController *window = windowOf(m_currentDocument);
    if (!window || !window->window())
        return;
    window->window()->show();
    window->window()->raise();
    window->window()->activateWindow();
}

void MultiFileFindController::help()
{
    HXWorkspace::openHelpPage(QStringLiteral("EditFind.html"));
}

void MultiFileFindController::closeEvent(QCloseEvent *event)
{
    QMainWindow::closeEvent(event);
    // The base class handler may leave the event ignored, and the window then stays open, so the
    // notice waits for its answer.
    if (event->isAccepted())
        HXNotificationCenter::defaultCenter().post(QStringLiteral("MultifileFIndClosed"));
}

void MultiFileFindController::restoreFrame()
{
    // Restoring the geometry can send move and resize events, whose handlers call saveFrame(). The
    // flag keeps them from storing a half-restored frame.
    m_restoringFrame = true;
    HXWindowCategories::restoreFrameUsingName(this, QString::fromLatin1(FrameAutosaveName));
    m_restoringFrame = false;
}

void MultiFileFindController::saveFrame()
{
    // The visibility test keeps sizes set before the window is shown, such as the one from the
    // constructor, out of the stored frame.
    if (m_restoringFrame || !isVisible())
        return;
    HXWindowCategories::saveFrameUsingName(this, QString::fromLatin1(FrameAutosaveName));
}

void MultiFileFindController::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // Correcting before saving means that the stored frame is the one moved onto the screen.
    keepFrameOnScreen();
    saveFrame();
}

void MultiFileFindController::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    keepFrameOnScreen();
    saveFrame();
}
