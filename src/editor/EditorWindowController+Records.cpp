// The record road: finding records, loading them into the view, writing the view back, the status
// line, auto-saving, and removing the empty record left behind.

#include "EditorSearchController.h"
#include "EditorTableController.h"
#include "EditorFreeformTextView.h"
#include "ZPTableView.h"
#include "EditorWindowController.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortCriteriaData.h"
#include "datafile/SubsetSortedData.h"
#include "platform/HXNotificationCenter.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTableView>
#include <QTextCursor>
#include <QTextEdit>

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
        if (c == QLatin1Char('\r') && i + 1 < recordText.size() && recordText.at(i + 1) == QLatin1Char('\n'))
            ++i;
        const bool breaks = c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar::ParagraphSeparator
            || c == QChar(0xFDD0) || c == QChar(0xFDD1);
        view.append(breaks ? QChar(QChar::ParagraphSeparator) : c);
    }
    return view;
}

bool isLineBreakOrTab(QChar c)
{
    return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || c == QChar(0x2028)
        || c == QChar(0x2029);
}
} // namespace

std::shared_ptr<RecordData> EditorWindowController::recordForIdentifier(const QString &identifier) const
{
    DatafileDocument *datafile = datafileDocument();
    return datafile && datafile->records() ? datafile->records()->recordForIdentifier(identifier) : nullptr;
}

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

int EditorWindowController::indexOfCurrentRecord() const
{
    if (!m_currentRecord || !m_catalog)
        return 0;
    const int index = m_catalog->indexOfSelectedIdentifier(m_currentRecord->identifier());
    return index == NotFound || index < 0 ? 0 : index;
}

int EditorWindowController::indexOfRecordWithIdentifier(const QString &identifier) const
{
    if (identifier.isEmpty() || !m_catalog)
        return NotFound;
    const int index = m_catalog->indexOfSelectedIdentifier(identifier);
    return index < 0 ? NotFound : index;
}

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
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        if (!record->fieldValue(it.key()).isEmpty())
            return false;
    return record->textString().isEmpty();
}

QString EditorWindowController::cleanedFieldValue(const QString &value)
{
    QString cleaned = value;
    for (QChar &c : cleaned)
        if (isLineBreakOrTab(c))
            c = QLatin1Char(' ');
    return cleaned;
}

bool EditorWindowController::storeFieldValue(
    const std::shared_ptr<RecordData> &record, const QString &identifier, const QString &value)
{
    const QString cleaned = cleanedFieldValue(value);
    if (record->fields().contains(identifier) && record->fieldValue(identifier) == cleaned)
        return false;
    record->fields().insert(identifier, cleaned);
    record->modified();
    if (record == m_currentRecord)
        setCurrentRecordDirty(true);
    setDatafileChanged();
    return true;
}

QString EditorWindowController::freeformTextString() const
{
    return m_shownText;
}

void EditorWindowController::applyFreeformTextEdit(int position, int removed, int added, const QString &now)
{
    // Only the span the user changed is carried into the record's own string, so that untouched line
    // breaks (CR, CR LF, U+2029) stay as stored; the view has turned each of them into a paragraph mark.
    const QString &before = m_shownViewText;
    const auto sameOutside = [&](qsizetype start, qsizetype oldEnd, qsizetype newEnd) {
        return before.size() - oldEnd == now.size() - newEnd
            && QStringView(before).left(start) == QStringView(now).left(start)
            && QStringView(before).mid(oldEnd) == QStringView(now).mid(newEnd);
    };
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
    while (oldEnd > start && newEnd > start && before.at(oldEnd - 1) == now.at(newEnd - 1)) {
        --oldEnd;
        --newEnd;
    }
    while (start < oldEnd && start < newEnd && before.at(start) == now.at(start))
        ++start;
    const qsizetype recordStart = EditorSearchController::viewToRecordPosition(m_shownText, int(start));
    const qsizetype recordEnd = EditorSearchController::viewToRecordPosition(m_shownText, int(oldEnd));
    QString inserted = now.mid(start, newEnd - start);
    inserted.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    m_shownText.replace(recordStart, recordEnd - recordStart, inserted);
    if (viewForm(m_shownText) != now) {
        // Never keep a string that differs from what the user sees.
        m_shownText = now;
        m_shownText.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    }
}

void EditorWindowController::loadRecord(const std::shared_ptr<RecordData> &record)
{
    if (isValidRecord(record))
        privateLoadValidatedRecord(record);
    else
        loadRecordAtIndex(0);
}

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
    insertInViewedRecordList(record);
}

void EditorWindowController::loadCurrentRecord()
{
    loadRecord(m_currentRecord);
}

void EditorWindowController::showFreeformText(const QString &string)
{
    m_loadingText = true;
    // A record starts with no links: they come only from activation.
    freeformLinkView()->clearLinks();
    m_shownText = string;
    m_textEdited = false;
    m_freeformTextView->setPlainText(string);
    m_shownViewText = m_freeformTextView->document()->toRawText();
    m_loadingText = false;
}

void EditorWindowController::privateLoadValidatedRecord(const std::shared_ptr<RecordData> &record)
{
    saveIfDifferentRecord(record);

    showFreeformText(record->textString());
    DatafileSettingsData *settings = this->settings();
    m_freeformTextView->setFont(settings->textFont());
    updateFreeformTextEditable();

    m_tableController->reload();
    QTextCursor cursor = m_freeformTextView->textCursor();
    cursor.setPosition(0);
    m_freeformTextView->setTextCursor(cursor);
    m_freeformTextView->ensureCursorVisible();
    reloadStatusBar();
    if (settings->automaticallyEnableLinks())
        activateFreeformLinks();
    // setPlainText has cleared the view's undo history.
    activateFindBox();
    // The record-information palette follows the shown record when it exists.
}

void EditorWindowController::updateCurrentRecord()
{
    if (!m_currentRecord || m_isClone)
        return;
    if (tableViewActive())
        endEditing();
    if (m_textEdited)
        m_currentRecord->setTextString(freeformTextString());
}

void EditorWindowController::saveIfDifferentRecord(const std::shared_ptr<RecordData> &record)
{
    if (record && record == m_currentRecord) {
        m_currentRecord = record;
        return;
    }
    if (m_isClone) {
        if (record)
            m_currentRecord = record;
        return;
    }
    if (m_currentRecord) {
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
    if (record)
        record->viewed();
    QTableView *table = m_tableController->currentTableView();
    const bool wasEditing = cellEditorActive();
    if (wasEditing)
        endEditing();
    if (m_currentRecord) {
        const int field = m_tableController->currentField();
        if (m_textEdited)
            m_currentRecord->setTextString(freeformTextString());
        if (wasEditing) {
            table->setFocus();
            if (!record) {
                // Staying on the record: editing resumes in the same cell.
                m_tableController->setCurrentField(field);
                m_tableController->tableViewHit();
                return;
            }
        }
    }
    if (record)
        m_currentRecord = record;
}

void EditorWindowController::setDatafileChanged()
{
    if (m_isClone || m_nowSyncing || !document())
        return;
    document()->updateChangeCount(HXDocument::ChangeDone);
}

void EditorWindowController::textDidChange()
{
    if (m_isClone || !m_currentRecord)
        return;
    m_currentRecord->modified();
    m_currentRecordDirty = true;
    setDatafileChanged();
}

void EditorWindowController::updateFreeformTextEditable()
{
    m_freeformTextView->setReadOnly(m_isClone || m_nowSyncing || !m_currentRecord);
}

void EditorWindowController::reloadStatusBar()
{
    m_recordNumberButton->setText(
        text("#%d").replace(QStringLiteral("%d"), QString::number(indexOfCurrentRecord() + 1)));
    QString selection = text("%d of %d selected");
    const int first = selection.indexOf(QStringLiteral("%d"));
    if (first >= 0)
        selection.replace(first, 2, QString::number(selectedRecordCount()));
    const int second = selection.indexOf(QStringLiteral("%d"));
    if (second >= 0)
        selection.replace(second, 2, QString::number(m_catalog ? m_catalog->count() : 0));
    m_selectionButton->setText(selection);
}

void EditorWindowController::autoSaveChanges(bool force)
{
    DatafileDocument *datafile = datafileDocument();
    if (!datafile || !settings()->autoSaveChanges())
        return;
    if (!force && !datafile->isDocumentEdited() && !m_currentRecordDirty)
        return;
    if (m_isClone || m_nowSyncing)
        return;
    datafile->saveDocument();
}

void EditorWindowController::deleteIfEmptyRecordAtIndex(int index)
{
    deleteIfEmptyRecordAtIndexShowing(index, QString());
}

void EditorWindowController::deleteIfEmptyRecordAtIndexShowing(int index, const QString &movedToIdentifier)
{
    if (m_isClone || selectedRecordCount() <= 1)
        return;
    const std::shared_ptr<RecordData> record = recordAtIndex(index);
    if (!record || !isEmpty(record.get()))
        return;
    DatafileDocument *datafile = datafileDocument();
    const QString identifier = record->identifier();
    const QVariantMap userInfo { { QStringLiteral("Identifier"), identifier } };
    HXNotificationCenter::defaultCenter().post(QStringLiteral("WillDeleteRecordNotification"), datafile, userInfo);
    datafile->records()->removeRecord(record);
    removeFromViewedRecordList(record);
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
        const int last = lastIndex();
        loadRecordAtIndex(index >= last ? 0 : index);
    }
    m_lastHitField = -1;
    HXNotificationCenter::defaultCenter().post(QStringLiteral("DidDeleteRecordNotification"), datafile, userInfo);
}

void EditorWindowController::removeDeletedFields()
{
    if (m_tableController->currentTableViewName() == QLatin1String("Basic"))
        m_tableController->selectRow(0);
    QSet<QString> defined;
    for (const QVariant &field : settings()->fields())
        defined.insert(field.toMap().value(QStringLiteral("Identifier")).toString());
    const QString autoAdd = settings()->autoAddContentFieldID();
    // Every record of the datafile, so that a subset selection leaves no stale values behind.
    const int count = m_catalog->count();
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<RecordData> record = recordAtCatalogIndex(i);
        if (!record)
            continue;
        QVariantMap &fields = record->fields();
        for (auto it = fields.begin(); it != fields.end();) {
            if (defined.contains(it.key())) {
                ++it;
                continue;
            }
            if (!autoAdd.isEmpty() && it.key() == autoAdd)
                settings()->setAutoAddContentFieldID(QString());
            it = fields.erase(it);
        }
    }
}

void EditorWindowController::selectAllRecords()
{
    endEditing();
    updateCurrentRecord();
    const auto criteria = settings()->criteriaAs<SubsetSortCriteriaData>();
    m_catalog->resetSubsetCriteria(criteria);
    settings()->setCriteria(criteria.get());
    m_catalog->selectWithCriteria(criteria, false);
    loadCurrentRecord();
}
