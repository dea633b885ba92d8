/*
 * Runs find and replace for editor windows: it turns the find text and the window's state into a
 * request and a context, gives them to the search engine and shows the match that comes back. Keys
 * pressed in the find box lead to findBoxSearch, which reads the modifier keys and the case
 * setting and calls the forward or backward search. Both store the edited free-form text, search,
 * load the hit's record and then select the hit through showHit. The window's last hit field
 * carries the place from one search to the next. Replacing works on the records directly or on the
 * text selected in a view.
 */
#include "EditorSearchController.h"

#include "EditorTableController.h"
#include "EditorWindowController.h"
#include "categories/HXObjectAppKitCategories.h"
#include "controllers/HXAlert.h"
#include "controllers/HXSound.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "platform/HXUserDefaults.h"
#include "platform/HXValue.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollBar>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>

using namespace EditorSearchEngine;

namespace {

QString text(const char *source)
{
    return QCoreApplication::translate("Localizable", source);
}

} // namespace

EditorSearchController::EditorSearchController(EditorWindowController *window)
    : QObject(window)
    , m_window(window)
{
    if (QLineEdit *field = searchField()) {
        field->installEventFilter(this);
        m_watchedField = field;
        // The kept selection is a pair of offsets into the old text, so any change of the text
        // makes it worthless.
        connect(field, &QLineEdit::textChanged, this, [this] { m_keptSelectionLength = 0; });
    }
}

EditorSearchController::~EditorSearchController()
{
    stopWatchingSearchField();
}

void EditorSearchController::stopWatchingSearchField()
{
    if (QObject *field = m_watchedField.data())
        field->removeEventFilter(this);
    // With the pointer cleared, eventFilter takes no object for the find box any more and passes
    // everything on to the base class.
    m_watchedField.clear();
}

QLineEdit *EditorSearchController::searchField() const
{
    return m_window->searchField();
}

EditorSearchController *EditorSearchController::controllerOf(EditorWindowController *window)
{
    return window ? window->searchController() : nullptr;
}

bool EditorSearchController::eventFilter(QObject *watched, QEvent *event)
{
    // Only the find box's own events, while both it and the window are whole: a field being destroyed
    // is no longer a line edit, and the window stops the filter before it goes.
    if (watched != m_watchedField.data() || !qobject_cast<QLineEdit *>(watched))
        return QObject::eventFilter(watched, event);
    // The find box keeps its selection while another view has the keyboard, as a text view does:
    // after a search its text stays selected, so that typing on return to it replaces the old keys.
    // A line edit drops its selection when it loses focus; it is put back when focus returns,
    // unless the text or the selection was set anew meanwhile.
    if (watched == searchField() && event->type() == QEvent::FocusOut) {
        // The filter runs before the line edit handles the event, so the selection is still there
        // to be read. Without one the length is 0, and the return of focus then restores nothing.
        QLineEdit *field = searchField();
        m_keptSelectionStart = field->selectionStart();
        m_keptSelectionLength = field->selectionLength();
    } else if (watched == searchField() && event->type() == QEvent::FocusIn) {
        buildIndexSoon();
        QLineEdit *field = searchField();
        // The range must still fit the text: a selection kept from 4 with length 3 needs at least
        // 7 characters. A selection made while the box had no focus wins over the kept one.
        if (m_keptSelectionLength > 0 && !field->hasSelectedText()
            && m_keptSelectionStart + m_keptSelectionLength <= field->text().size())
            field->setSelection(m_keptSelectionStart, m_keptSelectionLength);
        m_keptSelectionLength = 0;
    }
    // Return and Enter search (Shift: backward) instead of being typed; Tab goes back to the table.
    if (watched == searchField() && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                searchBackward();
            else
                searchForward();
            // Returning true keeps the key from the line edit, so its own handling of Return does
            // not run as well.
            return true;
        }
        // Tab with Control or Alt is left alone, so window and tab switching keep working from the
        // find box.
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            m_window->editorTableController()->tableViewHit();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

QStringList EditorSearchController::targetStringList(const QString &findText)
{
    return EditorSearchMatcher::targetStringList(findText);
}

// Counts the shown fields before the given one; a definition without a "Show" entry counts as
// shown. With field 1 of three hidden, field 2 is in column 1. An index past the last field gives
// the number of shown fields. A hidden field gets the column of the next shown one, so callers
// must check that the field is shown first.
int EditorSearchController::columnFromFieldIndex(int fieldIndex, EditorWindowController *window)
{
    const QVariantList fields = window->settings()->fields();
    int column = 0;
    for (int i = 0; i < fieldIndex && i < fields.size(); ++i) {
        const QVariantMap field = fields.at(i).toMap();
        if (!field.contains(QStringLiteral("Show")) || HXValue::toBool(field.value(QStringLiteral("Show"))))
            ++column;
    }
    return column;
}

int EditorSearchController::recordToViewPosition(const QString &recordText, qsizetype position)
{
    position = qBound(qsizetype(0), position, recordText.size());
    qsizetype pairs = 0;
    // A pair counts when both its characters lie before the position. In "a", CR, LF, "b" the "b"
    // is at 3 in the record and, with one pair before it, at 2 in the view. A position between CR
    // and LF also gives 2.
    for (qsizetype i = 0; i + 1 < position; ++i) {
        if (recordText.at(i) == QLatin1Char('\r') && recordText.at(i + 1) == QLatin1Char('\n'))
            ++pairs;
    }
    return int(position - pairs);
}

qsizetype EditorSearchController::viewToRecordPosition(const QString &recordText, int position)
{
    qsizetype record = 0;
    // Walks both texts together, one view position at a time, with a CR LF pair taken as one step.
    // In "a", CR, LF, "b" view position 2 gives record position 3. The result never falls inside a
    // pair, and a position past the end stops at the size of the record's text.
    for (int view = 0; view < position && record < recordText.size(); ++view) {
        if (recordText.at(record) == QLatin1Char('\r') && record + 1 < recordText.size()
            && recordText.at(record + 1) == QLatin1Char('\n'))
            record += 2;
        else
            record += 1;
    }
    return record;
}

SearchRequest EditorSearchController::makeRequest(EditorWindowController *window, const QString &findText)
{
    // The wrap and current-record settings are left at their defaults here; the forward search
    // fills them in afterwards, the backward search does not.
    SearchRequest request;
    request.keys = targetStringList(findText);
    request.recordCount = window->selectedRecordCount();
    request.currentIndex = window->indexOfCurrentRecord();
    request.currentField = window->editorTableController()->currentField();
    return request;
}

SearchContext EditorSearchController::makeContext(
    EditorWindowController *window, bool caseSensitive, bool wholeWord, int scope) const
{
    SearchContext ctx;
    // The two lists grow together, so one index gives both a field's identifier and whether it is
    // shown. Hidden fields are listed too, which keeps the index equal to the field's place in the
    // settings.
    for (const QVariant &value : window->settings()->fields()) {
        const QVariantMap field = value.toMap();
        ctx.fieldIdentifiers.append(HXValue::toString(field.value(QStringLiteral("Identifier"))));
        ctx.fieldShown.append(
            !field.contains(QStringLiteral("Show")) || HXValue::toBool(field.value(QStringLiteral("Show"))));
    }
    // The starting place comes from the window as it is now: the last hit field, the selection in
    // the table and the selection in the text view. Whoever wants the search to start elsewhere
    // must move these before the context is made.
    ctx.position = window->lastHitField();
    ctx.cellSelectionLength = window->editorTableController()->tableTextSelectedRange().second;
    const QString text = window->freeformTextString();
    const QTextCursor cursor = window->freeformTextView()->textCursor();
    // The cursor counts a paragraph break as one character, while the record may have CR LF there,
    // so both ends are converted to record positions.
    ctx.textSelectionStart = viewToRecordPosition(text, cursor.selectionStart());
    ctx.textSelectionEnd = viewToRecordPosition(text, cursor.selectionEnd());
    ctx.caseSensitivity = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    ctx.wholeWord = wholeWord;
    ctx.scope = scope;
    return ctx;
}

RecordAt EditorSearchController::recordAccess(EditorWindowController *window)
{
    // The index belongs to the controller of the window being searched, which need not be this
    // one, because a find panel can pass in another window.
    EditorSearchController *owner = controllerOf(window);
    DatafileRecordsData *records = window->datafileDocument()->records();
    SubsetSortedData *catalog = window->catalog();
    if (!owner || !records || !catalog) {
        // Without an index the records are fetched one by one into a single shared holder. It
        // gives the returned reference something to refer to, but the next call overwrites it, so
        // a reference is good only until then.
        auto held = std::make_shared<std::shared_ptr<RecordData>>();
        return [window, held](int index) -> const std::shared_ptr<RecordData> & {
            *held = window->recordAtIndex(index);
            return *held;
        };
    }
    owner->m_index.beginSearch(*records);
    const QStringList &selection = catalog->selectedIdentifiers();
    owner->m_index.resolve(selection, *records);
    // The function refers to the controller, the records and the list of identifiers without
    // owning them, so it must not be kept beyond the search it was made for.
    return [owner, records, &selection](int index) -> const std::shared_ptr<RecordData> & {
        // An index outside the selection yields a reference to this null pointer, which is static
        // so that it outlives the call.
        static const std::shared_ptr<RecordData> none;
        if (index < 0 || index >= selection.size())
            return none;
        return owner->m_index.recordAt(index, selection.at(index), *records);
    };
}

void EditorSearchController::buildIndexSoon()
{
    // Not at open: the copies the index holds would make every later change of a record's fields copy
    // them first. A user needs far longer to type a key than the folding takes.
    QTimer::singleShot(0, this, [this] {
        DatafileDocument *datafile = m_window->datafileDocument();
        DatafileRecordsData *records = datafile ? datafile->records() : nullptr;
        SubsetSortedData *catalog = m_window->catalog();
        // These conditions are tested when the timer fires, not when it is set, since the window's
        // state may have changed in between. An index that already holds something is left alone,
        // so repeated focus changes do not start the folding again.
        if (m_window->isClone() || !records || !catalog || !m_index.isEmpty())
            return;
        m_index.buildInBackground(catalog->selectedIdentifiers(), *records);
    });
}

void EditorSearchController::storeFreeformTextBeforeSearch(EditorWindowController *window)
{
    // The free-form text as edited goes into the record first, so that the search sees it; a clone
    // window never writes into the datafile.
    const std::shared_ptr<RecordData> &record = window->currentRecord();
    if (!record || window->isClone())
        return;
    const QString text = window->freeformTextString();
    // Equal text leaves the record alone, so that merely searching does not mark the datafile as
    // changed.
    if (text == record->textString())
        return;
    record->setTextString(text);
    window->setDatafileChanged();
}

// Returns false for an empty find text, a null window or no match, without a sound: the caller
// decides whether to beep. The selection is changed through showHit, after the hit's record has
// been loaded.
bool EditorSearchController::searchForwardForString(const QString &findText, EditorWindowController *window,
    bool caseSensitive, bool wholeWord, bool activateSearchField, int fieldsToSearchIn, bool okayToWrap,
    bool limitToCurrentRecord)
{
    if (findText.isEmpty() || !window)
        return false;
    storeFreeformTextBeforeSearch(window);

    SearchRequest request = makeRequest(window, findText);
    request.okayToWrap = okayToWrap;
    request.limitToCurrentRecord = limitToCurrentRecord;
    SearchContext ctx = makeContext(window, caseSensitive, wholeWord, fieldsToSearchIn);
    EditorSearchController *owner = controllerOf(window);
    const std::optional<RecordMatch> match
        = EditorSearchEngine::searchForward(request, recordAccess(window), ctx, owner ? &owner->m_index : nullptr);
    if (!match) {
        // The old place is forgotten, so the next context starts from no position instead of from
        // a hit that is no longer valid.
        window->setLastHitField(PositionNone);
        if (activateSearchField) {
            window->activateFindBox();
            window->searchField()->selectAll();
        }
        return false;
    }
    // The position in the context becomes the window's last hit field. This must come before
    // showHit, which may replace it with the place of the hit it shows.
    window->setLastHitField(ctx.position);
    if (match->recordIndex != window->indexOfCurrentRecord()) {
        // Changes are saved while the old record is still the current one; after the load they
        // could no longer be matched to it.
        window->autoSaveChanges(false);
        window->loadRecordAtIndex(match->recordIndex);
    }
    showHit(window, *match, activateSearchField, int(request.keys.size()));
    return true;
}

bool EditorSearchController::searchBackwardForString(const QString &findText, EditorWindowController *window,
    bool caseSensitive, bool wholeWord, bool activateSearchField, int fieldsToSearchIn)
{
    if (findText.isEmpty() || !window)
        return false;
    storeFreeformTextBeforeSearch(window);

    const SearchRequest request = makeRequest(window, findText);
    SearchContext ctx = makeContext(window, caseSensitive, false, fieldsToSearchIn);
    Q_UNUSED(wholeWord); // backward searches never test whole words
    EditorSearchController *owner = controllerOf(window);
    const std::optional<RecordMatch> match
        = EditorSearchEngine::searchBackward(request, recordAccess(window), ctx, owner ? &owner->m_index : nullptr);
    if (!match) {
        window->setLastHitField(PositionNone);
        window->activateFindBox();
        window->searchField()->selectAll();
        HXSound::beep();
        return false;
    }
    // Both the index and the record are taken before the load below, which makes another record
    // current. Holding the shared pointer keeps the record alive for the test for emptiness.
    const int startIndex = request.currentIndex;
    const std::shared_ptr<RecordData> startRecord = window->recordAtIndex(startIndex);
    if (match->recordIndex != startIndex) {
        window->autoSaveChanges(false);
        window->loadRecordAtIndex(match->recordIndex);
    }
    // The place of the last key's hit is what the next search continues from. A hit in the
    // free-form text is recorded as such when the context ended there too.
    window->setLastHitField(match->hits.isEmpty() ? PositionNone : match->hits.constLast().field);
    if (ctx.position == PositionFreeform && !match->hits.isEmpty() && match->hits.constLast().inFreeform)
        window->setLastHitField(PositionFreeform);
    if (match->recordIndex != startIndex && startRecord) {
        // The record left behind goes when it is empty; find it again by identity, since the
        // deletion can move the hit record's index.
        const QString hitIdentifier = window->currentRecord() ? window->currentRecord()->identifier() : QString();
        // Looked up anew instead of reusing startIndex, since saving and loading may have moved
        // the record. A negative result means it is no longer in the selection, and nothing is
        // deleted.
        const int leftIndex = window->indexOfRecordWithIdentifier(startRecord->identifier());
        if (leftIndex >= 0 && EditorWindowController::isEmpty(startRecord.get())) {
            window->deleteIfEmptyRecordAtIndex(leftIndex);
            // The match is copied with a corrected index. If the empty record was at 2 and the hit
            // at 7, the hit is at 6 once the empty one is gone, and the old index would select the
            // wrong row.
            RecordMatch moved = *match;
            moved.recordIndex = window->indexOfRecordWithIdentifier(hitIdentifier);
            showHit(window, moved, activateSearchField, int(request.keys.size()));
            return true;
        }
    }
    showHit(window, *match, activateSearchField, int(request.keys.size()));
    return true;
}

void EditorSearchController::selectFreeformRange(EditorWindowController *window, qsizetype location, qsizetype length)
{
    QTextEdit *view = window->freeformTextView();
    const QString text = window->freeformTextString();
    QTextCursor cursor = view->textCursor();
    // Each end is converted by itself, because the range may hold CR LF pairs. For "a", CR, LF,
    // "b", location 0 and length 4 select view positions 0 to 3; converting the start and adding
    // the length would go one too far.
    cursor.setPosition(recordToViewPosition(text, location));
    cursor.setPosition(recordToViewPosition(text, location + length), QTextCursor::KeepAnchor);
    // The cursor above is a copy, so the view does not change until it is handed back.
    view->setTextCursor(cursor);
    view->ensureCursorVisible();
}

// Selects the hit in the table, in the free-form text or in both, and leaves the keyboard focus in
// the find box when asked to. The match's record must already be the current one, since the field
// count and the text come from the window. A negative shown-hit index means there is nothing to
// select in that place.
void EditorSearchController::showHit(
    EditorWindowController *window, const RecordMatch &match, bool activateSearchField, int keyCount)
{
    auto *tables = window->editorTableController();
    const int n = window->currentRecordNumberOfFields();
    const int r = match.recordIndex;
    const bool listMode = window->currentMode() == QLatin1String("List");

    if (match.shownFieldHit >= 0) {
        const KeyHit &hit = match.hits.at(match.shownFieldHit);
        if (hit.field < n) {
            if (listMode && !hit.showInListView) {
                // A field hidden in List mode has no column to select in, so the whole row stands
                // for the hit.
                tables->selectRow(r);
            } else {
                // The List table has one column per shown field and needs the index converted; the
                // other table takes the field index as it is.
                const int column = listMode ? columnFromFieldIndex(hit.field, window) : hit.field;
                tables->selectRangeInField(tables->currentTableView(), column, r, hit.location, hit.length);
            }
            if (activateSearchField)
                window->activateFindBox();
        }
    }
    if (match.shownTextHit >= 0) {
        const KeyHit &hit = match.hits.at(match.shownTextHit);
        // The text view takes the focus after any selection in the table, so with hits in both
        // places the free-form text ends up with the keyboard. activateFindBox must therefore come
        // after the selection, or the focus would stay here.
        window->freeformTextView()->setFocus(Qt::OtherFocusReason);
        selectFreeformRange(window, hit.location, hit.length);
        if (activateSearchField)
            window->activateFindBox();
        // With a single key the free-form hit is the place to continue from. With several keys the
        // last hit field set by the caller stays.
        if (keyCount == 1)
            window->setLastHitField(PositionFreeform);
    } else if (!match.hits.isEmpty()) {
        // Hits in fields only: bring the last key's field into view.
        const KeyHit &last = match.hits.constLast();
        if (listMode) {
            QTableView *list = tables->listTableView();
            // The row is the record and the column the field. When the field has no column, the
            // first one is used, which still brings the row into view.
            const QModelIndex index
                = list->model()->index(r, last.showInListView ? columnFromFieldIndex(last.field, window) : 0);
            if (index.isValid())
                list->scrollTo(index);
        } else {
            QTableView *basic = tables->basicTableView();
            // Here the rows are the fields of the current record, so the field index serves as the
            // row.
            const QModelIndex index = basic->model()->index(last.field, 0);
            if (index.isValid())
                basic->scrollTo(index);
        }
        window->setLastHitField(last.field);
    }
    window->searchField()->selectAll();
}

void EditorSearchController::findBoxSearch(bool forward, bool skip)
{
    EditorWindowController *window = m_window;
    // Holding Control leaves the focus at the hit instead of bringing it back to the find box.
    const bool activate = !HXObjectAppKitCategories::usedControlModifier();
    if (window->nowSyncing())
        return;
    const QString findText = searchField()->text();
    // With nothing to find, the same keys step to the next or previous record.
    if (findText.isEmpty()) {
        if (forward)
            window->goToNextRecord();
        else
            window->goToPreviousRecord();
        return;
    }
    const bool caseSensitive
        = HXUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("GeneralCaseSensitiveSearch"));
    QTextEdit *view = window->freeformTextView();
    // Kept because the Option branch moves the text cursor; a forward search that finds nothing
    // puts it back.
    const QTextCursor remembered = view->textCursor();
    const bool option = !skip && HXObjectAppKitCategories::usedOptionModifier();
    // Both the last hit field and the text cursor go to the far end of the record in the direction
    // of the search. makeContext reads them, so this has to be done before the search is started.
    if (option) {
        // Skip the rest of the current record.
        window->setLastHitField(forward ? PositionFreeform : 0);
        window->activateFreeformText();
        if (forward)
            window->highlightEndOfCurrentRecord();
        else
            window->highlightBeginningOfCurrentRecord();
    }

    bool found;
    if (forward) {
        found = searchForwardForString(findText, window, caseSensitive, false, activate, ScopeEverything, true, false);
        if (!found) {
            if (option)
                view->setTextCursor(remembered);
            // The forward search is silent on failure, so the beep is given here. The backward
            // search beeps by itself.
            HXSound::beep();
        }
    } else {
        found = searchBackwardForString(findText, window, caseSensitive, false, activate, ScopeEverything);
    }
    searchField()->selectAll();
}

void EditorSearchController::searchForward()
{
    findBoxSearch(true, false);
}

void EditorSearchController::searchBackward()
{
    findBoxSearch(false, false);
}

void EditorSearchController::searchForwardSkip()
{
    findBoxSearch(true, true);
}

void EditorSearchController::searchBackwardSkip()
{
    findBoxSearch(false, true);
}

void EditorSearchController::selectSearchField()
{
    searchField()->selectAll();
}

// The find text goes to the matcher whole and is not split into keys as a search does. An empty
// find text changes nothing and is reported as no changes.
int EditorSearchController::replaceAll(const QString &findText, const QString &replacement,
    EditorWindowController *window, bool caseSensitive, bool wholeWord, int fieldsToSearchIn, bool limitToCurrentRecord)
{
    window->startIndeterminateProgressPanel(text("Replacing text..."));
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // Only the list of fields is used from this context; the scope and the matching options are
    // passed on separately below.
    const SearchContext ctx = makeContext(window, caseSensitive, wholeWord, fieldsToSearchIn);
    const int n = ctx.fieldCount();
    int changes = 0;

    const auto replaceInRecord = [&](const std::shared_ptr<RecordData> &record) {
        if (!record || findText.isEmpty())
            return;
        int recordChanges = 0;
        if (fieldsToSearchIn != ScopeFreeformOnly) {
            for (int f = 0; f < n; ++f) {
                // A scope that is neither everything nor free-form only is the index of the one
                // field to change.
                if (fieldsToSearchIn != ScopeEverything && fieldsToSearchIn != f)
                    continue;
                const QString &identifier = ctx.fieldIdentifiers.at(f);
                const QVariant stored = std::as_const(*record).fields().value(identifier);
                QString value = HXValue::toString(stored);
                if (value.isEmpty())
                    continue;
                const int count = EditorSearchMatcher::replaceAll(value, findText, replacement, cs, wholeWord);
                if (count > 0) {
                    record->setFieldText(identifier, value);
                    recordChanges += count;
                }
            }
        }
        // Without any field definitions the free-form text is all there is, so it is processed
        // whatever the scope says.
        if (n == 0 || fieldsToSearchIn == ScopeFreeformOnly || fieldsToSearchIn == ScopeEverything) {
            QString text = record->textString();
            const int count = EditorSearchMatcher::replaceAll(text, findText, replacement, cs, wholeWord);
            if (count > 0) {
                record->setTextString(text);
                recordChanges += count;
            }
        }
        if (recordChanges > 0) {
            // Called once per changed record, however many replacements it had, and not at all for
            // a record without a match.
            record->modified();
            changes += recordChanges;
        }
    };

    if (limitToCurrentRecord) {
        replaceInRecord(window->currentRecord());
    } else {
        const int count = window->selectedRecordCount();
        for (int i = 0; i < count; ++i)
            replaceInRecord(window->recordAtIndex(i));
    }

    QString message;
    if (changes > 0) {
        window->setDatafileChanged();
        message = text("Number of changes made: %1").arg(changes);
    } else {
        message = text("No changes were made.");
    }
    // The progress panel is ended before the sheet with the result opens on the same window.
    window->endIndeterminateProgressPanel();
    HXAlert::beginSheet(
        window->mainWindow(), HXAlert::Informational, message, QString(), text("OK"), QString(), QString(), [](int) {});
    return changes;
}

// Works on what is selected now, not on a stored match: the text view when the last hit was in the
// free-form text, otherwise the line edit that has the focus. If the selection no longer equals
// the find text, nothing happens.
void EditorSearchController::replaceString(const QString &findText, const QString &replacement,
    EditorWindowController *window, bool caseSensitive, bool limitToCurrentRecord)
{
    Q_UNUSED(limitToCurrentRecord);
    const auto same = [caseSensitive](const QString &a, const QString &b) {
        return caseSensitive ? a == b : a.toUpper() == b.toUpper();
    };
    const std::shared_ptr<RecordData> &record = window->currentRecord();
    if (!record)
        return;
    if (window->lastHitField() == PositionFreeform) {
        QTextEdit *view = window->freeformTextView();
        QTextCursor cursor = view->textCursor();
        if (!cursor.hasSelection() || !same(cursor.selectedText(), findText))
            return;
        cursor.insertText(replacement);
        view->setTextCursor(cursor);
        // The record takes the text as it reads in the view after the insertion, so other edits
        // made there are stored with it.
        record->setTextString(window->freeformTextString());
        record->modified();
        window->setDatafileChanged();
        return;
    }
    QWidget *focus = window->mainWindow()->focusWidget();
    auto *editor = qobject_cast<QLineEdit *>(focus);
    // The find box is a line edit too, and its selected text usually equals the find text. Without
    // this test the replacement would be typed into the find box.
    if (!editor || editor == window->searchField() || !editor->hasSelectedText()
        || !same(editor->selectedText(), findText))
        return;
    // Read before the insertion, which removes the selection. The cursor then goes to the start of
    // the replacement.
    const int start = editor->selectionStart();
    editor->insert(replacement);
    editor->setCursorPosition(start);
    // The edit is ended first, and after that the record and the datafile are marked as changed.
    window->endEditing();
    record->modified();
    window->setDatafileChanged();
}
