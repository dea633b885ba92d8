// The record road: finding records, loading them into the view, writing the view back, the status
// line, auto-saving, and removing the empty record left behind.

#include "EditorSearchController.h"
#include "EditorTableController.h"
#include "EditorFreeformTextView.h"
#include "ZPTableView.h"
#include "EditorWindowController.h"
#include "MoveRecordSheetController.h"
#include "RecordInfoPaletteController.h"
#include "categories/HXFileManagerCategories.h"
#include "categories/HXObjectAppKitCategories.h"
#include "categories/HXTextReading.h"
#include "controllers/HXActionRouter.h"
#include "controllers/HXAlert.h"
#include "controllers/HXDocumentController.h"
#include "controllers/HXProgressPump.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortCriteriaData.h"
#include "datafile/SubsetSortedData.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXValue.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMainWindow>
#include <QMimeData>
#include <QPalette>
#include <QTextCharFormat>
#include <QFontDatabase>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTableView>
#include <QTextCursor>
#include <QTextEdit>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {
QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}

/// The record's text as the text view holds it: every line break, of whichever kind, one paragraph mark.
QString viewForm(const QString &recordText)
{
    QString view;
    view.reserve(recordText.size());
    for (qsizetype i = 0; i < recordText.size(); ++i) {
        const QChar c = recordText.at(i);
        // A CR LF pair is one break: the LF is skipped, and the four characters of "a\r\nb" become
        // three in the view.
        if (c == QLatin1Char('\r') && i + 1 < recordText.size() && recordText.at(i + 1) == QLatin1Char('\n'))
            ++i;
        // U+2028 is not in this list and passes through unchanged, although isLineBreakOrTab
        // counts it as a break in field values.
        const bool breaks = c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar::ParagraphSeparator
            || c == QChar(0xFDD0) || c == QChar(0xFDD1);
        view.append(breaks ? QChar(QChar::ParagraphSeparator) : c);
    }
    return view;
}

// Shared by cleanedFieldValue, which replaces these characters, and saveIfDifferentRecord, which
// looks for them. Keeping one test ensures that what the second finds, the first removes.
bool isLineBreakOrTab(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || c == QChar(0x2028)
        || c == QChar(0x2029);
}
} // namespace

// Looks in all records of the datafile, selected or not. Gives null when there is no datafile or
// it has no record store.
std::shared_ptr<RecordData> EditorWindowController::recordForIdentifier(const QString &identifier) const
{
    DatafileDocument *datafile = datafileDocument();
    return datafile && datafile->records() ? datafile->records()->recordForIdentifier(identifier) : nullptr;
}

// The index counts within the current selection; recordAtCatalogIndex counts within the whole
// catalog. The two differ as soon as some records are left out of the selection.
std::shared_ptr<RecordData> EditorWindowController::recordAtIndex(int index) const
{
    if (!m_catalog || !m_catalog->isValidSelectedIndex(index))
        return nullptr;
    return recordForIdentifier(m_catalog->selectedIdentifierAtIndex(index));
}

std::shared_ptr<RecordData> EditorWindowController::recordAtCatalogIndex(int index) const
{
    if (!m_catalog || !m_catalog->isValidIndex(index))
        return nullptr;
    return recordForIdentifier(m_catalog->identifierAtIndex(index));
}

// Gives 0 both for the first record and when there is no current record, no catalog or no match.
// Callers that must tell these apart use indexOfRecordWithIdentifier.
int EditorWindowController::indexOfCurrentRecord() const
{
    if (!m_currentRecord || !m_catalog)
        return 0;
    const int index = m_catalog->indexOfSelectedIdentifier(m_currentRecord->identifier());
    return index == NotFound || index < 0 ? 0 : index;
}

// Reports a missing record as NotFound, turning any negative index into that value.
int EditorWindowController::indexOfRecordWithIdentifier(const QString &identifier) const
{
    if (identifier.isEmpty() || !m_catalog)
        return NotFound;
    const int index = m_catalog->indexOfSelectedIdentifier(identifier);
    return index < 0 ? NotFound : index;
}

// Valid means part of the current selection. A record that exists in the datafile but is not
// selected fails this test, and loadRecord then shows the first record instead.
bool EditorWindowController::isValidRecord(const std::shared_ptr<RecordData> &record) const
{
    return record && !record->identifier().isEmpty() && m_catalog
        && m_catalog->isSelectedIdentifier(record->identifier());
}

bool EditorWindowController::isEmpty(const RecordData *record)
{
    if (!record)
        return true;
    const QVariantMap &fields = record->fields();
    // Looks at the values, not the keys: a record whose fields are all present but blank is still
    // empty. A value put in by updateAutoAddContentField makes a new record non-empty.
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        if (!record->fieldValue(it.key()).isEmpty())
            return false;
    return record->textString().isEmpty();
}

QString EditorWindowController::cleanedFieldValue(const QString &value)
{
    QString cleaned = RecordData::storableText(value);
    // Replaces one character by one space, so a CR LF pair that reaches this loop leaves two
    // spaces. Field values thus stay on one line and hold no tabs.
    for (QChar &c : cleaned)
        if (isLineBreakOrTab(c))
            c = QLatin1Char(' ');
    return cleaned;
}

// Returns true only when the record was changed. The value is cleaned before the comparison, so
// typing that differs only in breaks or tabs does not mark the datafile as changed.
bool EditorWindowController::storeFieldValue(
    const std::shared_ptr<RecordData> &record, const QString &identifier, const QString &value)
{
    const QString cleaned = cleanedFieldValue(value);
    // The key has to exist as well: storing an empty value in a field the record lacks still
    // counts as a change.
    if (record->fields().contains(identifier) && record->fieldValue(identifier) == cleaned)
        return false;
    record->fields().insert(identifier, cleaned);
    record->modified();
    // The dirty flag belongs to the shown record; a change to another record marks only the
    // datafile.
    if (record == m_currentRecord)
        setCurrentRecordDirty(true);
    setDatafileChanged();
    return true;
}

// Returns the record's own form of the text, with its stored line breaks, and not the view's form,
// where each break is a paragraph mark.
QString EditorWindowController::freeformTextString() const
{
    return m_shownText;
}

// Takes the view's report of a change and its new raw text, finds the smallest changed span, and
// makes the same edit in m_shownText. m_shownViewText must still hold the view's text from before
// the change; this method reads it and does not update it.
void EditorWindowController::applyFreeformTextEdit(int position, int removed, int added, const QString &now)
{
    // Only the span the user changed is carried into the record's own string, so that untouched line
    // breaks (CR, CR LF, U+2029) stay as stored; the view has turned each of them into a paragraph mark.
    const QString &before = m_shownViewText;
    // True when the text before and after the span is untouched. For "abcd" becoming "aXYcd" with
    // start 1, oldEnd 2 and newEnd 3, both tails are two characters long, the heads are "a" and
    // the tails are "cd".
    const auto sameOutside = [&](qsizetype start, qsizetype oldEnd, qsizetype newEnd) {
        return before.size() - oldEnd == now.size() - newEnd
            && QStringView(before).left(start) == QStringView(now).left(start)
            && QStringView(before).mid(oldEnd) == QStringView(now).mid(newEnd);
    };
    // The reported numbers are clamped to the two texts before they are used as positions.
    qsizetype start = qBound(qsizetype(0), qsizetype(position), before.size());
    qsizetype oldEnd = qBound(start, qsizetype(position) + removed, before.size());
    qsizetype newEnd = qBound(start, qsizetype(position) + added, now.size());
    if (start > now.size() || !sameOutside(start, oldEnd, newEnd)) {
        // The report does not describe the change (it can count the document's closing mark): take the
        // span between the common beginning and end instead.
        start = 0;
        while (start < before.size() && start < now.size() && before.at(start) == now.at(start))
            ++start;
        oldEnd = before.size();
        newEnd = now.size();
    }
    // Drops the common end of the span. After the fallback, "abc" becoming "abXc" has start 2,
    // oldEnd 3 and newEnd 4; removing the shared "c" leaves 2 and 3, a plain insertion of "X". It
    // also keeps untouched breaks out of a report that is too wide.
    while (oldEnd > start && newEnd > start && before.at(oldEnd - 1) == now.at(newEnd - 1)) {
        --oldEnd;
        --newEnd;
    }
    // Trims the beginning as well, since a report may include leading characters that did not
    // change.
    while (start < oldEnd && start < newEnd && before.at(start) == now.at(start))
        ++start;
    // View and record positions drift apart at each CR LF pair: in "a\r\nb" the b is at 2 in the
    // view but at 3 in the record's string.
    const qsizetype recordStart = EditorSearchController::viewToRecordPosition(m_shownText, int(start));
    const qsizetype recordEnd = EditorSearchController::viewToRecordPosition(m_shownText, int(oldEnd));
    // Breaks the user typed or pasted arrive as paragraph marks and are stored as LF.
    QString inserted = now.mid(start, newEnd - start);
    inserted.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    m_shownText.replace(recordStart, recordEnd - recordStart, inserted);
    // Checks the edit by converting the result back to the view's form. If they differ, the view's
    // text wins, at the price of turning all its paragraph marks into LF.
    if (viewForm(m_shownText) != now) {
        // Never keep a string that differs from what the user sees.
        m_shownText = now;
        m_shownText.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    }
}

// A null record, or one outside the selection, leads to the first selected record.
void EditorWindowController::loadRecord(const std::shared_ptr<RecordData> &record)
{
    if (isValidRecord(record))
        privateLoadValidatedRecord(record);
    else
        loadRecordAtIndex(0);
}

// The index counts within the selection. A bad index is retried once as 0, so the recursion ends
// there; when even index 0 has no record, the current one stays on screen.
void EditorWindowController::loadRecordAtIndex(int index)
{
    std::shared_ptr<RecordData> record = recordAtIndex(index);
    if (!record) {
        if (index != 0) {
            loadRecordAtIndex(0);
        } else if (!m_currentRecord) {
            // No record to show (a datafile without records): nothing of an earlier one stays, and the
            // free-form text takes no typing that no record would keep.
            showFreeformText(QString());
            updateFreeformTextEditable();
        }
        return;
    }
    if (isValidRecord(record)) {
        privateLoadValidatedRecord(record);
    } else {
        loadRecordAtIndex(0);
        record = recordAtIndex(0);
    }
    // Reached for every record shown by index, so it also enters the viewed list.
    insertInViewedRecordList(record);
}

void EditorWindowController::loadCurrentRecord()
{
    // Reloading the same record stores nothing: saveIfDifferentRecord returns at once, and the
    // view is refilled from the record. Typing that has not been stored is replaced, so store it
    // first if it should stay.
    loadRecord(m_currentRecord);
}

void EditorWindowController::showFreeformText(const QString &string)
{
    // Marks the text changes up to the end of this method as a load, as opposed to typing by the
    // user.
    m_loadingText = true;
    // A record starts with no links: they come only from activation.
    freeformLinkView()->clearLinks();
    // Both are set before the view is filled, so the record's string and the edited flag already
    // belong to the new text while the view changes.
    m_shownText = string;
    m_textEdited = false;
    freeformLinkView()->showPlainText(string);
    // Read back from the document, because applyFreeformTextEdit compares against exactly what the
    // view held.
    m_shownViewText = m_freeformTextView->document()->toRawText();
    m_loadingText = false;
}

// Shows a record without checking it: it must not be null, and callers make sure that it is part
// of the selection.
void EditorWindowController::privateLoadValidatedRecord(const std::shared_ptr<RecordData> &record)
{
    // Must come first. It stores the old record's text while the view still has it and makes the
    // new record current, which the table reload and the status line below depend on.
    saveIfDifferentRecord(record);

    showFreeformText(record->textString());
    DatafileSettingsData *settings = this->settings();
    m_freeformTextView->setFont(settings->textFont());
    updateFreeformTextEditable();

    m_tableController->reload();
    // Each record opens with the caret at the start of its text, scrolled into view.
    QTextCursor cursor = m_freeformTextView->textCursor();
    cursor.setPosition(0);
    m_freeformTextView->setTextCursor(cursor);
    m_freeformTextView->ensureCursorVisible();
    reloadStatusBar();
    // Has to follow showFreeformText, which removes the links.
    if (settings->automaticallyEnableLinks())
        activateFreeformLinks();
    // setPlainText has cleared the view's undo history.
    activateFindBox();
    // Refreshes the info palette only if one exists already; loading a record does not create it.
    if (RecordInfoPaletteController *palette = RecordInfoPaletteController::existingController())
        palette->setRecordInfo(recordInfo());
}

// Writes the view back into the current record without changing which record is shown. It does not
// mark the datafile as changed.
void EditorWindowController::updateCurrentRecord()
{
    if (!m_currentRecord || m_isClone)
        return;
    if (tableViewActive())
        endEditing();
    // Text that was not edited is not written back, so the record keeps its stored string as it
    // is.
    if (m_textEdited)
        m_currentRecord->setTextString(freeformTextString());
}

// Stores the current record and moves to the given one. Null stores and stays; the current record
// itself does nothing; another record stores the old one and becomes current. After a null call a
// cell editor that was open is opened again, which is why callers about to leave the cell call
// endEditing afterwards.
void EditorWindowController::saveIfDifferentRecord(const std::shared_ptr<RecordData> &record)
{
    if (record && record == m_currentRecord) {
        m_currentRecord = record;
        return;
    }
    // A clone may move between records but writes nothing back.
    if (m_isClone) {
        if (record)
            m_currentRecord = record;
        return;
    }
    if (m_currentRecord) {
        // Removes breaks and tabs from values already in the record, for example from a file, and
        // not only from values typed in a cell. Values that are not strings are left alone.
        const QVariantList fields = settings()->fields();
        QVariantMap cleaned;
        bool anyCleaned = false;
        for (const QVariant &field : fields) {
            const QString identifier = field.toMap().value(QStringLiteral("Identifier")).toString();
            const QVariant stored = m_currentRecord->fields().value(identifier);
            if (stored.typeId() != QMetaType::QString)
                continue;
            const QString value = stored.toString();
            if (value.isEmpty() || std::none_of(value.cbegin(), value.cend(), isLineBreakOrTab))
                continue;
            // The field map is copied at the first value that needs cleaning, so a clean record
            // does not get a setFields call.
            if (!anyCleaned) {
                cleaned = m_currentRecord->fields();
                anyCleaned = true;
            }
            cleaned.insert(identifier, cleanedFieldValue(value));
            setDatafileChanged();
        }
        if (anyCleaned)
            m_currentRecord->setFields(cleaned);
    }
    // Only the record being moved to counts as viewed; a null call leaves that mark alone.
    if (record)
        record->viewed();
    QTableView *table = m_tableController->currentTableView();
    // Read before endEditing closes the editor, since the answer decides below whether to reopen
    // it.
    const bool wasEditing = cellEditorActive();
    if (wasEditing)
        endEditing();
    if (m_currentRecord) {
        const int field = m_tableController->currentField();
        if (m_textEdited)
            m_currentRecord->setTextString(freeformTextString());
        if (wasEditing) {
            // Ending the edit can take the focus from the table; it goes back there whether the
            // record stays or changes.
            table->setFocus();
            if (!record) {
                // Staying on the record: editing resumes in the same cell.
                m_tableController->setCurrentField(field);
                m_tableController->tableViewHit();
                return;
            }
        }
    }
    // The switch comes last, since everything above still writes to the old record.
    if (record)
        m_currentRecord = record;
}

// Clones and running synchronizations do not mark the document as edited, and without a document
// there is nothing to mark.
void EditorWindowController::setDatafileChanged()
{
    if (m_isClone || nowSyncing() || !document())
        return;
    document()->updateChangeCount(HXDocument::ChangeDone);
}

// Marks the record and the datafile as changed but does not copy the text. That happens later, in
// updateCurrentRecord or saveIfDifferentRecord, when m_textEdited is set.
void EditorWindowController::textDidChange()
{
    if (m_isClone || !m_currentRecord)
        return;
    m_currentRecord->modified();
    m_currentRecordDirty = true;
    setDatafileChanged();
}

// Typing needs a current record, a window that is no clone, and no sync in progress. Call it again
// when one of these changes, as the view does not follow them by itself.
void EditorWindowController::updateFreeformTextEditable()
{
    m_freeformTextView->setReadOnly(m_isClone || nowSyncing() || !m_currentRecord);
}

void EditorWindowController::reloadStatusBar()
{
    // Indexes start at 0 but users count from 1, so the first record shows as #1.
    m_recordNumberButton->setText(
        text("#%d").replace(QStringLiteral("%d"), QString::number(indexOfCurrentRecord() + 1)));
    QString selection = text("%d of %d selected");
    // The two placeholders are filled one after the other: the first gets the selected count, the
    // next the total, as in "5 of 12 selected". A translation has to keep that order.
    const int first = selection.indexOf(QStringLiteral("%d"));
    if (first >= 0)
        selection.replace(first, 2, QString::number(selectedRecordCount()));
    const int second = selection.indexOf(QStringLiteral("%d"));
    if (second >= 0)
        selection.replace(second, 2, QString::number(m_catalog ? m_catalog->count() : 0));
    m_selectionButton->setText(selection);
    // Screen readers read the status line by these names, which carry what it shows.
    m_recordNumberButton->setAccessibleName(text("Record Number") + QStringLiteral(": ") + m_recordNumberButton->text());
    m_selectionButton->setAccessibleName(text("Selection") + QStringLiteral(": ") + selection);
    // Record loads and selection changes come through here; the toolbar follows them.
    validateToolbarItems();
}

// Saves if the datafile's setting allows it and nothing holds it back. Force skips only the test
// for unsaved changes; the setting, the hold, clones and a running sync still prevent the save.
void EditorWindowController::autoSaveChanges(bool force)
{
    DatafileDocument *datafile = datafileDocument();
    if (!datafile || !settings()->autoSaveChanges() || m_autoSaveHeld)
        return;
    if (!force && !datafile->isDocumentEdited() && !m_currentRecordDirty)
        return;
    if (m_isClone || nowSyncing())
        return;
    datafile->saveDocument();
}

// An empty identifier means that the current record is the one to show afterwards.
void EditorWindowController::deleteIfEmptyRecordAtIndex(int index)
{
    deleteIfEmptyRecordAtIndexShowing(index, QString());
}

// Removes the record at the index if it is blank, then shows the record the user moved to.
// Observers hear of it twice, before the removal and after the new record is on screen.
void EditorWindowController::deleteIfEmptyRecordAtIndexShowing(int index, const QString &movedToIdentifier)
{
    // At least one record has to stay in the selection.
    if (m_isClone || selectedRecordCount() <= 1)
        return;
    const std::shared_ptr<RecordData> record = recordAtIndex(index);
    if (!record || !isEmpty(record.get()))
        return;
    DatafileDocument *datafile = datafileDocument();
    // The identifier is copied now, because both notifications carry it and the second is posted
    // after the removal.
    const QString identifier = record->identifier();
    const QVariantMap userInfo { { QStringLiteral("Identifier"), identifier } };
    HXNotificationCenter::defaultCenter().post(QStringLiteral("WillDeleteRecordNotification"), datafile, userInfo);
    datafile->records()->removeRecord(record);
    removeFromViewedRecordList(record);
    // The removed record must not stay current, or a later store would write the view into it.
    if (m_currentRecord == record)
        m_currentRecord.reset();
    if (selectedRecordCount() == 0)
        selectAllRecords();
    reloadTables();
    reloadStatusBar();
    setDatafileChanged();
    autoSaveChanges(true);
    // Show the record the user moved to; the index rule only when that one is gone.
    const std::shared_ptr<RecordData> movedTo
        = movedToIdentifier.isEmpty() ? m_currentRecord : recordForIdentifier(movedToIdentifier);
    if (isValidRecord(movedTo)) {
        m_currentRecord.reset();
        privateLoadValidatedRecord(movedTo);
    } else {
        m_currentRecord.reset();
        // Taken after the removal. With last at 3, an index of 2 shows the record that has moved
        // into that place, while 3 or more goes to the first record.
        const int last = lastIndex();
        loadRecordAtIndex(index >= last ? 0 : index);
    }
    m_lastHitField = -1;
    HXNotificationCenter::defaultCenter().post(QStringLiteral("DidDeleteRecordNotification"), datafile, userInfo);
}

void EditorWindowController::selectAllRecords()
{
    writer()->selectAllRecords(this);
}

// Adding, moving and importing records.

std::shared_ptr<RecordData> EditorWindowController::createAndAnnounceRecord()
{
    // Noted before anything is added, so that observers can tell which record the new one follows.
    // It is empty when no record was shown.
    const QString after = m_currentRecord ? m_currentRecord->identifier() : QStringLiteral("");
    std::shared_ptr<RecordData> record = RecordData::record();
    DatafileDocument *datafile = datafileDocument();
    datafile->records()->setRecord(record, record->identifier());
    // Runs before the notification, so observers already find the automatic value in the record.
    updateAutoAddContentField(record);
    HXNotificationCenter::defaultCenter().post(QStringLiteral("DidAddRecordNotification"), datafile,
        { { QStringLiteral("NewIdentifier"), record->identifier() }, { QStringLiteral("AfterIdentifier"), after } });
    return record;
}

// Expects a record that was already announced. If the selection does not contain it, loadRecord
// shows the first record instead.
void EditorWindowController::showNewRecord(const std::shared_ptr<RecordData> &record)
{
    autoSaveChanges(false);
    loadRecord(record);
    insertInViewedRecordList(record);
    // A new record's text starts plain, whatever the text view or the desktop theme held before.
    m_loadingText = true;
    m_freeformTextView->setCurrentCharFormat(QTextCharFormat());
    m_freeformTextView->setFont(settings()->textFont());
    m_freeformTextView->setAlignment(Qt::AlignLeading);
    QPalette palette = m_freeformTextView->palette();
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::Base, Qt::white);
    m_freeformTextView->setPalette(palette);
    // Taken again while the loading flag is set, so the next edit is compared with the view as it
    // is after formatting.
    m_shownViewText = m_freeformTextView->document()->toRawText();
    m_loadingText = false;
}

void EditorWindowController::placeNewRecord()
{
    // 1 moves the new record to the front and 2 to the end; any other value leaves it where the
    // catalog has it.
    switch (settings()->newRecordLocation()) {
    case 1:
        makeThisTheFirstRecord();
        break;
    case 2:
        makeThisTheLastRecord();
        break;
    default:
        break;
    }
}

void EditorWindowController::focusNewRecord()
{
    // Basic view: the first field is the one edited.
    if (currentMode() == QLatin1String("Basic"))
        m_tableController->selectRow(0);
    // A record without fields is edited in its free-form text at once.
    if (currentRecordNumberOfFields() > 0)
        activateField();
    else
        activateFreeformText();
}

// Adds a record, shows it, moves it to the place chosen in the settings and starts editing. If the
// shown record is still empty, no second one is made.
void EditorWindowController::addRecord()
{
    if (nowSyncing())
        return;
    // A clone never writes into its datafile.
    if (m_isClone) {
        QApplication::beep();
        return;
    }
    saveIfDifferentRecord(nullptr);
    // Remembered before endEditing, so the table can be activated again if no record is added.
    const bool tableWasFocus = tableViewActive();
    const bool hasFields = currentRecordNumberOfFields() > 0;
    if (hasFields)
        endEditing();
    if (m_currentRecord && isEmpty(m_currentRecord.get())) {
        if (tableWasFocus)
            m_tableController->tableViewHit();
        return;
    }
    showNewRecord(createAndAnnounceRecord());
    // Has to follow showNewRecord, since moving works on the current record. It must also come
    // before focusNewRecord, because a move ends editing and goes to the find box.
    placeNewRecord();
    // The search position goes first: the edit would otherwise open in the column of the last hit,
    // and a new record's values would land in the wrong fields.
    m_lastHitField = -1;
    focusNewRecord();
    setDatafileChanged();
    m_lastHitField = -1;
}

void EditorWindowController::addRecordPasting(bool paste)
{
    if (nowSyncing())
        return;
    if (m_isClone) {
        QApplication::beep();
        return;
    }
    // Brings the shown record up to date, so the emptiness test below sees text that was only just
    // typed.
    saveIfDifferentRecord(nullptr);
    if (currentRecordNumberOfFields() > 0)
        endEditing();
    // The shown empty record takes the paste instead of a second empty one.
    if (!m_currentRecord || !isEmpty(m_currentRecord.get()))
        showNewRecord(createAndAnnounceRecord());
    // The tables are reloaded only if something was really pasted.
    if (paste && pasteIntoFreeformText(QGuiApplication::clipboard()->mimeData()))
        m_tableController->reload();
    placeNewRecord();
    m_lastHitField = -1; // the edit starts at the first shown field (see addRecord)
    focusNewRecord();
    // Stores the pasted text in the record; null keeps the record shown and reopens the cell that
    // was being edited.
    saveIfDifferentRecord(nullptr);
    setDatafileChanged();
    m_lastHitField = -1;
}

// Holding the Option key turns adding into adding with paste.
void EditorWindowController::addRecordWithToggle()
{
    addRecordPasting(HXObjectAppKitCategories::usedOptionModifier());
}

void EditorWindowController::addRecordWithPasteAsPlainText()
{
    addRecordPasting(true);
}

// The same as the plain text command, because the text view accepts nothing but plain text.
void EditorWindowController::addRecordWithPaste()
{
    addRecordWithPasteAsPlainText();
}

// Returns whether text was inserted. With a null pasteboard or one without text, the record is
// still added and the result is false.
bool EditorWindowController::addRecordWithPasteboard(const QMimeData *pasteboard)
{
    if (nowSyncing())
        return false;
    if (m_isClone) {
        QApplication::beep();
        return false;
    }
    addRecord();
    const bool result = pasteboard && pasteIntoFreeformText(pasteboard);
    // The paste has so far reached only the view; this writes it into the record.
    saveIfDifferentRecord(nullptr);
    if (result)
        m_tableController->reload();
    return result;
}

bool EditorWindowController::pasteIntoFreeformText(const QMimeData *data)
{
    // The check is needed because a QTextCursor can change the document even when the view is
    // read-only.
    if (!data || m_freeformTextView->isReadOnly())
        return false;
    try {
        // The text view takes plain text only (no rich text, no images).
        if (!data->hasText())
            return false;
        // insertText replaces the selection, if there is one, and otherwise inserts at the caret.
        // Setting the cursor again leaves the caret behind the new text.
        QTextCursor cursor = m_freeformTextView->textCursor();
        cursor.insertText(data->text());
        m_freeformTextView->setTextCursor(cursor);
        return true;
    } catch (const std::bad_alloc &) {
        HXAlert::beginSheet(m_mainWindow, HXAlert::Critical, text("Memory Error."),
            text("It appears that the contents of the clipboard that were just pasted into Quarl Desk may have "
                 "caused a instability. We strongly suggest that you save changes, quit Quarl Desk, and "
                 "relaunch it.."),
            text("OK"), QString(), QString(), {}, this);
        return false;
    }
}

// Like addRecord, but it leaves the focus in the find box and does not move the record to the
// place chosen in the settings. duplicateCurrentRecord builds on this and looks for its source
// next to the new record.
void EditorWindowController::addRecordForModification()
{
    if (nowSyncing())
        return;
    if (m_isClone) {
        QApplication::beep();
        return;
    }
    saveIfDifferentRecord(nullptr);
    const bool tableWasFocus = tableViewActive();
    if (currentRecordNumberOfFields() > 0)
        endEditing();
    // An empty record on screen serves as the new one.
    if (m_currentRecord && isEmpty(m_currentRecord.get())) {
        if (tableWasFocus)
            m_tableController->tableViewHit();
        activateFindBox();
        return;
    }
    showNewRecord(createAndAnnounceRecord());
    activateFindBox();
    setDatafileChanged();
    m_lastHitField = -1;
}

// Creates and announces a record without showing it. Returns null for a clone or during a sync.
std::shared_ptr<RecordData> EditorWindowController::addNewRecord()
{
    if (nowSyncing())
        return nullptr;
    if (m_isClone) {
        QApplication::beep();
        return nullptr;
    }
    saveIfDifferentRecord(nullptr);
    if (currentRecordNumberOfFields() > 0)
        endEditing();
    return createAndAnnounceRecord();
}

// Fills the chosen field of a new record with prefix, number and suffix. With the prefix "A-", a
// last number of 41, four digits and no suffix, the value is "A-0042".
void EditorWindowController::updateAutoAddContentField(const std::shared_ptr<RecordData> &record)
{
    DatafileSettingsData *settings = this->settings();
    const QString field = settings->autoAddContentFieldID();
    if (field.isEmpty() || !record)
        return;
    using Key = DatafileSettingsData::Key;
    QString value = settings->autoAddPrefix();
    if (settings->autoAddNumber()) {
        // The file's numbers are read and counted in 64 bits, the padding held to 64 digits.
        const QString lastKey = DatafileSettingsData::keyName(Key::LastAutoAddInteger);
        const QString digitsKey = DatafileSettingsData::keyName(Key::AutoAddDigitCount);
        const qint64 last = HXValue::toInteger(settings->objectForKey(lastKey, qint64(0)));
        // At the largest 64-bit value the counter stays where it is, because adding one would
        // overflow.
        const qint64 next = last == std::numeric_limits<qint64>::max() ? last : last + 1;
        const qint64 digits = std::min<qint64>(
            64, HXValue::toInteger(settings->objectForKey(digitsKey, settings->defaultValue(Key::AutoAddDigitCount))));
        QString number = QString::number(next);
        // Pads with zeros on the left only. A number that already has enough digits is not cut,
        // and a digit count of zero or less means no padding.
        if (digits > 0 && number.size() < digits)
            number.prepend(QString(qsizetype(digits) - number.size(), QLatin1Char('0')));
        value += number;
        // Stored at once, so the next new record counts on from this number.
        settings->setObject(QVariant::fromValue<qint64>(next), lastKey);
    }
    value += settings->autoAddSuffix();
    record->fields().insert(field, value);
}

// Moves the current record within the catalog and shows the record at shownIndex, where a negative
// value stands for the last one. Callers must make sure that there is a current record and a
// catalog.
void EditorWindowController::moveCurrentRecordTo(int catalogIndex, int shownIndex)
{
    // Editing ends and the record is stored before the order changes, so pending input goes into
    // the right record.
    endEditing();
    activateFindBox();
    saveIfDifferentRecord(nullptr);
    m_catalog->moveIdentifier(m_currentRecord->identifier(), catalogIndex);
    loadRecordAtIndex(shownIndex < 0 ? lastIndex() : shownIndex);
    freshenWindowContentSettings();
    setDatafileChanged();
}

void EditorWindowController::makeThisTheFirstRecord()
{
    // An index below 1 covers the first record, but also a record outside the selection and a
    // missing catalog, so moveCurrentRecordTo has both objects it needs.
    if (nowSyncing() || m_isClone || !m_currentRecord || indexOfCurrentRecord() < 1)
        return;
    moveCurrentRecordTo(0, 0);
}

void EditorWindowController::makeThisTheLastRecord()
{
    if (nowSyncing() || m_isClone || !m_currentRecord)
        return;
    const int p = m_catalog->count() - 1;
    // Already at the end: with five records, all selected, p is 4 and the record at index 4 stays.
    if (p <= indexOfCurrentRecord())
        return;
    moveCurrentRecordTo(p, -1);
}

void EditorWindowController::moveAfterRecordNumber()
{
    // With a single selected record there is nothing to move it behind.
    if (nowSyncing() || m_isClone || selectedRecordCount() <= 1)
        return;
    auto *sheet = HXSheetController::controller<MoveRecordSheetController>();
    sheet->beginMoveAfterSheetWithMaximum(selectedRecordCount(), m_mainWindow, this,
        [this](HXSheetController *ended, int returnCode, const QVariant &) {
            moveAfterRecordSheetDidEnd(ended, returnCode);
        });
}

void EditorWindowController::moveAfterRecordSheetDidEnd(HXSheetController *sheet, int returnCode)
{
    auto *moveSheet = qobject_cast<MoveRecordSheetController *>(sheet);
    if (returnCode != HXSheetController::OkayReturn || !moveSheet || !m_currentRecord)
        return;
    const int k = moveSheet->recordToMoveAfter();
    // A negative answer, or the record's own position, changes nothing.
    if (k < 0 || k == indexOfCurrentRecord())
        return;
    moveCurrentRecordTo(k, k);
}

// Lets the user choose one text file and passes it to importTextFileAtPath. Cancelling gives an
// empty list and ends the command.
void EditorWindowController::importTextFileAsRecord()
{
    if (nowSyncing())
        return;
    if (m_isClone) {
        QApplication::beep();
        return;
    }
    HXOpenPanelRequest request;
    request.title = text("Select a Text File to Import");
    request.extensions = { QStringLiteral("text"), QStringLiteral("txt") };
    request.allowsMultipleSelection = false;
    const QStringList paths = HXDocumentController::runOpenPanel(request);
    if (paths.isEmpty())
        return;
    // A symbolic link is replaced by the file it points to, so the extension check sees the real
    // file's name.
    const QFileInfo chosen(paths.first());
    importTextFileAtPath(chosen.isSymLink() ? chosen.canonicalFilePath() : chosen.absoluteFilePath());
}

bool EditorWindowController::importTextFileAtPath(const QString &path)
{
    if (nowSyncing() || m_isClone)
        return false;
    const QString extension = QFileInfo(path).suffix();
    // The comparison is case-sensitive: "notes.txt" is accepted and "notes.TXT" is not.
    if (extension != QLatin1String("text") && extension != QLatin1String("txt"))
        return false;
    HXTextReading::ReadFailure failure = HXTextReading::ReadFailure::None;
    int error = 0;
    // Read before a record is added, so a file that fails leaves no empty record behind.
    const std::optional<QString> contents = HXTextReading::readFile(path, &failure, &error);
    if (!contents) {
        // A file that is no text says so, as the importers do; one that is there but cannot be read
        // says why; a missing one stays silent.
        if (failure == HXTextReading::ReadFailure::NotText)
            showEmptyImportReport();
        else if (error != ENOENT)
            showCannotReadAlert(path, HXFileManagerCategories::readErrorText(error));
        return false;
    }
    // Adds a record or keeps the empty one on screen; either way the text goes into
    // m_currentRecord.
    addRecord();
    if (!m_currentRecord)
        return false;
    // Filling the view this way clears the edited flag, so a later store would not pick the text
    // up. It is therefore written to the record directly on the next line.
    showFreeformText(*contents);
    m_currentRecord->setTextString(*contents);
    m_currentRecord->modified();
    // Also a reused empty record: the datafile must know it changed, or quitting would drop the text.
    setCurrentRecordDirty(true);
    setDatafileChanged();
    return true;
}

// Shown on the application's main window as the router knows it, not on this controller's own
// window. The box is returned to the caller.
QMessageBox *EditorWindowController::showEmptyImportReport()
{
    return HXAlert::beginSheet(HXActionRouter::sharedRouter().mainWindow(), HXAlert::Informational,
        text("No records were imported."), text("Either the file was empty, or it had the wrong format."), text("OK"),
        QString(), QString(), nullptr);
}

QMessageBox *EditorWindowController::showCannotReadAlert(const QString &path, const QString &reason)
{
    return HXAlert::beginSheet(HXActionRouter::sharedRouter().mainWindow(), HXAlert::Warning,
        text("The file \"%1\" cannot be read.").arg(QFileInfo(path).fileName()), path + QStringLiteral(": ") + reason,
        text("OK"), QString(), QString(), nullptr);
}

// Once the palette exists, privateLoadValidatedRecord keeps it in step with the shown record.
void EditorWindowController::showRecordInfo()
{
    RecordInfoPaletteController *palette = RecordInfoPaletteController::sharedRecordInfoPaletteController();
    palette->showWindow();
    palette->setRecordInfo(recordInfo());
}

void EditorWindowController::registerRecordActions()
{
    // Takes the method as auto so that members of any type can be registered; a return value is
    // dropped. Handlers keep their own copy of the pointer.
    const auto add = [this](const char *name, auto method) {
        addActionHandler(QString::fromLatin1(name), [this, method](QAction *) { (this->*method)(); });
    };
    add("addRecord:", &EditorWindowController::addRecord);
    add("addRecordWithToggle:", &EditorWindowController::addRecordWithToggle);
    add("addRecordWithPaste:", &EditorWindowController::addRecordWithPaste);
    add("addRecordWithPasteAsPlainText:", &EditorWindowController::addRecordWithPasteAsPlainText);
    add("makeThisTheFirstRecord:", &EditorWindowController::makeThisTheFirstRecord);
    add("makeThisTheLastRecord:", &EditorWindowController::makeThisTheLastRecord);
    add("moveAfterRecordNumber:", &EditorWindowController::moveAfterRecordNumber);
    add("importTextFileAsRecord:", &EditorWindowController::importTextFileAsRecord);
    add("showRecordInfo:", &EditorWindowController::showRecordInfo);
    add("duplicateCurrentRecord:", &EditorWindowController::duplicateCurrentRecord);
    add("copyRecord:", &EditorWindowController::copyRecord);
    add("copyRecordWithFieldNames:", &EditorWindowController::copyRecordWithFieldNames);
    add("deleteRecord:", &EditorWindowController::deleteRecord);
    add("deleteRecordWithToggle:", &EditorWindowController::deleteRecordWithToggle);
    add("deleteRecordWithoutWarning:", &EditorWindowController::deleteRecordWithoutWarning);
    add("removeDuplicateRecords:", &EditorWindowController::removeDuplicateRecords);
}

// Duplicating, copying and deleting records.

void EditorWindowController::duplicateCurrentRecord()
{
    if (nowSyncing())
        return;
    if (m_isClone) {
        QApplication::beep();
        return;
    }
    saveIfDifferentRecord(nullptr);
    // An empty record cannot be duplicated: addRecordForModification would keep it instead of
    // adding a new one.
    if (!m_currentRecord || isEmpty(m_currentRecord.get()))
        return;
    addRecordForModification();
    // The original is expected just before the new record in the selection. If that place holds no
    // record, or the same one, nothing is copied.
    const std::shared_ptr<RecordData> source = recordAtIndex(indexOfCurrentRecord() - 1);
    const std::shared_ptr<RecordData> destination = m_currentRecord;
    if (!source || !destination || source == destination)
        return;
    // The copy keeps the auto-add value it was given as a new record.
    const QString autoAdd = settings()->autoAddContentFieldID();
    for (const QVariant &field : settings()->fields()) {
        const QString identifier = field.toMap().value(QStringLiteral("Identifier")).toString();
        if (identifier == autoAdd)
            continue;
        // A field the original lacks is stored as an empty string.
        destination->fields().insert(identifier, source->fields().value(identifier, QStringLiteral("")));
    }
    destination->setTextString(source->textString());
    // The record was filled behind the view's back, so it is loaded again. As it is already
    // current, the view's blank text is not stored over the copy.
    loadCurrentRecord();
}

// Builds one line for each field, followed by the free-form text. With names, a line reads
// "City:", a tab and the value, and a blank line and the text's own name come before the text.
QString EditorWindowController::recordCopyText(bool withFieldNames)
{
    // Pending edits are stored first, so the copy contains what is on screen.
    saveIfDifferentRecord(nullptr);
    if (!m_currentRecord)
        return QString();
    QString copied;
    for (const QVariant &field : settings()->fields()) {
        const QVariantMap definition = field.toMap();
        if (withFieldNames)
            copied += definition.value(QStringLiteral("Name")).toString() + QStringLiteral(":\t");
        copied += m_currentRecord->fieldValue(definition.value(QStringLiteral("Identifier")).toString());
        copied += QLatin1Char('\n');
    }
    if (withFieldNames)
        copied += QLatin1Char('\n') + settings()->textName() + QStringLiteral(":\n");
    copied += m_currentRecord->textString();
    return copied;
}

void EditorWindowController::copyRecord()
{
    if (nowSyncing() || !m_currentRecord)
        return;
    QGuiApplication::clipboard()->setText(recordCopyText(false));
}

void EditorWindowController::copyRecordWithFieldNames()
{
    if (nowSyncing() || !m_currentRecord)
        return;
    QGuiApplication::clipboard()->setText(recordCopyText(true));
}

// Common test for the two commands that show the delete sheet. It beeps when deleting is not
// possible, but stays silent during a sync.
bool EditorWindowController::mayAskToDeleteRecord()
{
    if (selectedRecordCount() == 1) {
        QApplication::beep();
        return false;
    }
    if (nowSyncing())
        return false;
    if (m_isClone || !m_catalog || m_catalog->count() < 2 || !m_currentRecord) {
        QApplication::beep();
        return false;
    }
    return true;
}

// A datafile with a sync ID gets the longer text, which warns that the record will go from the
// other file too. The answer is handled by deleteElementSheetDidEnd.
void EditorWindowController::beginDeleteSheet(const QString &title, const QString &syncedText)
{
    const QString question = text("Are you sure you want to delete the current record?");
    HXAlert::beginSheet(m_mainWindow, HXAlert::Critical, title, hasSyncID() ? syncedText : question, text("Delete"),
        text("Cancel"), QString(), [this](int returnCode) { deleteElementSheetDidEnd(returnCode); }, this);
}

void EditorWindowController::deleteRecord()
{
    if (!mayAskToDeleteRecord())
        return;
    beginDeleteSheet(text("Delete Record?"),
        text("When this datafile is synchronized, this record will also be deleted on the other sync "
             "file.\n\nAre you sure you want to delete the current record?"));
}

void EditorWindowController::deleteRecordWithToggle()
{
    if (!mayAskToDeleteRecord())
        return;
    // Holding both Shift and Option skips the question; one of them alone does not.
    if (HXObjectAppKitCategories::usedShiftModifier() && HXObjectAppKitCategories::usedOptionModifier()) {
        // 1 is the code deleteElementSheetDidEnd takes as consent.
        deleteElementSheetDidEnd(1);
        return;
    }
    beginDeleteSheet(text("Delete Record"),
        text("When this datafile is sychronized, this record will also be deleted on the other sync "
             "file.\n\nAre you sure you want to delete the current record?"));
}

// Goes straight to the deletion. The tests made here mainly decide when to beep;
// deleteElementSheetDidEnd makes its own before it removes anything.
void EditorWindowController::deleteRecordWithoutWarning()
{
    if (selectedRecordCount() == 1) {
        QApplication::beep();
        return;
    }
    if (nowSyncing())
        return;
    if (m_isClone) {
        QApplication::beep();
        return;
    }
    deleteElementSheetDidEnd(1);
}

void EditorWindowController::deleteElementSheetDidEnd(int returnCode)
{
    // The last selected record is never deleted.
    if (returnCode != 1 || lastIndex() <= 0 || nowSyncing() || m_isClone || !m_currentRecord)
        return;
    endEditing();
    // This copy keeps the record object alive after it has left the datafile and m_currentRecord.
    const std::shared_ptr<RecordData> record = m_currentRecord;
    const QString identifier = record->identifier();
    removeFromViewedRecordList(record);
    // The identifier is kept in the settings so that a later sync can delete the record from the
    // other file as well.
    if (hasSyncID())
        settings()->addDeletedIdentifier(identifier);
    // Both are read before the removal. Of five records, deleting index 2 leaves the former index
    // 3 in its place, which is shown next; deleting index 4, the last, goes to the first record.
    const int index = indexOfCurrentRecord();
    const int last = lastIndex();
    DatafileDocument *datafile = datafileDocument();
    const QVariantMap userInfo { { QStringLiteral("Identifier"), identifier } };
    HXNotificationCenter &center = HXNotificationCenter::defaultCenter();
    center.post(QStringLiteral("WillDeleteRecordNotification"), datafile, userInfo);
    datafile->records()->removeRecord(record);
    // Cleared before the next load, which would otherwise store the view's contents into the
    // removed record.
    m_currentRecord.reset();
    if (selectedRecordCount() == 0)
        selectAllRecords();
    setDatafileChanged();
    autoSaveChanges(true);
    // Posting the second notification waits until this load is done, so observers find the window
    // on its next record.
    loadRecordAtIndex(index == last ? 0 : index);
    m_lastHitField = -1;
    center.post(QStringLiteral("DidDeleteRecordNotification"), datafile, userInfo);
}

void EditorWindowController::removeDuplicateRecords()
{
    if (nowSyncing())
        return;
    if (m_isClone) {
        QApplication::beep();
        return;
    }
    endEditing();
    // Writes edited text into the record first, so that duplicates are judged by the current
    // contents.
    updateCurrentRecord();
    autoSaveChanges(false);
    // The search starts with all records selected; the earlier selection is not restored
    // afterwards.
    selectAllRecords();
    startIndeterminateProgressPanel(text("Removing Duplicate Records..."));
    // The removal below runs without returning to the event loop, so the panel has to be painted
    // now to be seen.
    HXProgressPump::repaintNow();
    const int removed = stripDuplicateRecords();
    endIndeterminateProgressPanel();
    QString message = text("No duplicate records were removed.");
    // With nothing removed, the datafile stays unmarked and the shown record stays on screen.
    if (removed >= 1) {
        message = text("%d duplicate record(s) removed.").replace(QStringLiteral("%d"), QString::number(removed));
        setDatafileChanged();
        reloadStatusBar();
        // The record that was on screen may be among those removed, so the view goes to the first
        // one.
        goToFirstRecord();
    }
    HXAlert::beginSheet(
        m_mainWindow, HXAlert::Informational, message, QStringLiteral(""), text("OK"), QString(), QString(), {}, this);
}
