// Move Text Elements: phone numbers, e-mail addresses and web links taken from the free-form texts of
// the selected records into fields, copied or moved, one of each kind or all of them.

#include "EditorPhoneNumbers.h"
#include "EditorTextElements.h"
#include "EditorWindowController.h"
#include "MoveTextElementsSheetController.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "platform/HXNotificationCenter.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMainWindow>

namespace {

// Finds phone numbers, e-mail addresses and web links in the texts of the selected records, stores
// them in fields and, for a move, cuts them from the text. The sheet's end handler picks one of
// four runs from two choices: one of each kind or all, copied or moved. Each run walks the
// selection by index between beginTextElementRun() and endTextElementRun(), which hold automatic
// saving back meanwhile. The kinds, cast to int, are the keys under which a run remembers the
// fields it made.
enum class Kind { Phone, Email, Link };

QString kindName(Kind kind)
{
    switch (kind) {
    case Kind::Phone:
        return QCoreApplication::translate("Localizable", "Phone");
    case Kind::Email:
        return QCoreApplication::translate("Localizable", "Email");
    case Kind::Link:
        return QCoreApplication::translate("Localizable", "Web Link");
    }
    return QString();
}

QString numberedName(Kind kind, int k)
{
    QString name;
    switch (kind) {
    case Kind::Phone:
        name = QCoreApplication::translate("Localizable", "Phone %d");
        break;
    case Kind::Email:
        name = QCoreApplication::translate("Localizable", "Email %d");
        break;
    case Kind::Link:
        name = QCoreApplication::translate("Localizable", "Web Link %d");
        break;
    }
    // The placeholder is replaced as plain text, so a translation must keep "%d" as it stands.
    // Untranslated, Email with k = 2 gives "Email 2".
    return name.replace(QStringLiteral("%d"), QString::number(k));
}

// The order is fixed as phone, e-mail, link. It matters in a move, where each kind is searched in
// the text left after the earlier kinds were cut out.
QList<Kind> chosenKinds(bool phones, bool email, bool links)
{
    QList<Kind> kinds;
    if (phones)
        kinds.append(Kind::Phone);
    if (email)
        kinds.append(Kind::Email);
    if (links)
        kinds.append(Kind::Link);
    return kinds;
}

/// The first element of `kind` at or after `from`.
EditorTextElements::Range findElement(Kind kind, QStringView text, qsizetype from, const QStringList &formats)
{
    switch (kind) {
    case Kind::Phone: {
        const EditorPhoneNumbers::PhoneNumberRange found
            = EditorPhoneNumbers::phoneNumberRangeInString(text, from, formats);
        // Brings the phone result into the range type of the other kinds; the default range stands
        // for nothing found.
        return found.found() ? EditorTextElements::Range { found.location, found.length }
                             : EditorTextElements::Range {};
    }
    case Kind::Email:
        // This finder takes a start and a length, not an end: for 40 characters and from = 12 it
        // may look at the remaining 28. The range it returns still counts from the start of the
        // whole text, as the callers cut and copy with it.
        return EditorTextElements::emailRangeInString(text, from, text.size() - from);
    case Kind::Link:
        return EditorTextElements::webLinkRangeInString(text, from, text.size() - from);
    }
    return {};
}

} // namespace

void EditorWindowController::moveTextElements()
{
    if (!validateAction(QStringLiteral("moveTextElements:"))) {
        // A refusal during synchronisation stays silent; any other refusal beeps.
        if (!nowSyncing())
            QApplication::beep();
        return;
    }
    endEditing();
    auto *sheet = HXSheetController::controller<MoveTextElementsSheetController>();
    sheet->beginMoveTextElementsForWindow(
        m_mainWindow, this, [this](HXSheetController *ended, int returnCode, const QVariant &) {
            moveTextElementsDidEnd(ended, returnCode);
        });
}

void EditorWindowController::moveTextElementsDidEnd(HXSheetController *sheet, int returnCode)
{
    auto *elements = qobject_cast<MoveTextElementsSheetController *>(sheet);
    if (returnCode != HXSheetController::OkayReturn || !elements)
        return;
    const bool phones = elements->movePhoneNumbers();
    const bool email = elements->moveEmailAddresses();
    const bool links = elements->moveWebLinks();
    // With no kind ticked nothing runs and no notification is posted.
    if (!phones && !email && !links)
        return;
    if (elements->moveOneEach()) {
        if (elements->copyToFields())
            copyOneEach(phones, email, links);
        else
            moveOneEach(phones, email, links);
    } else {
        if (elements->copyToFields())
            copyAll(phones, email, links);
        else
            moveAll(phones, email, links);
    }
    // Posted after each of the four runs, even one that found nothing.
    HXNotificationCenter::defaultCenter().post(QStringLiteral("DatafileFieldFormatChangedNotification"), document());
}

void EditorWindowController::storeFieldElement(
    const std::shared_ptr<RecordData> &record, const QString &identifier, const QString &value)
{
    QVariantMap &fields = record->fields();
    const auto stored = fields.constFind(identifier);
    // An equal string is not written again, so the record is not marked for synchronisation
    // without need. The type test keeps a stored number 5 from passing as the string "5"; it is
    // replaced by the string. A missing key is written even when the value is empty.
    if (stored != fields.constEnd() && stored->typeId() == QMetaType::QString && stored->toString() == value)
        return;
    fields.insert(identifier, value);
    // A paired datafile must carry the change to the phone, or the next synchronisation undoes it.
    if (hasSyncID())
        record->setNeedsSync(true);
}

void EditorWindowController::beginTextElementRun()
{
    updateCurrentRecord();
    // The view holds the shown record's text again, so that nothing of it overwrites what a move edits.
    if (m_currentRecord)
        showFreeformText(m_currentRecord->textString());
    // Stays set until endTextElementRun(), so a run must not return between the two calls.
    m_autoSaveHeld = true;
}

void EditorWindowController::endTextElementRun(bool moved)
{
    m_autoSaveHeld = false;
    resetSpliterView();
    if (moved) {
        // Only a move gets here: its texts have changed, so the held record is dropped before the
        // first one is loaded and shown. After a copy the window stays on its record.
        m_currentRecord.reset();
        loadRecordAtIndex(0);
    }
}

// Makes a field only when the first element of its kind turns up, so a kind without hits adds no
// field to the datafile.
void EditorWindowController::copyOneEach(bool phones, bool email, bool links)
{
    beginTextElementRun();
    const QList<Kind> kinds = chosenKinds(phones, email, links);
    const QStringList formats = EditorPhoneNumbers::phoneNumberFormats();
    QHash<int, QString> made; // kind to the field made in this run
    const int count = selectedRecordCount();
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<RecordData> record = recordAtIndex(i);
        if (!record || record->textString().isEmpty())
            continue;
        // A reference is enough, since copying changes only the fields; the moves work on their
        // own copy of the text.
        const QString &text = record->textString();
        for (Kind kind : kinds) {
            const EditorTextElements::Range found = findElement(kind, text, 0, formats);
            const QString element = found.found() ? text.mid(found.location, found.length) : QString();
            auto field = made.constFind(int(kind));
            if (field == made.constEnd()) {
                if (element.isEmpty())
                    continue;
                field = made.insert(int(kind), addNewFieldWithName(kindName(kind)));
            }
            // Once the field exists, a record without a hit gets an empty value. If the second of
            // three records has the only phone number, the first is left alone, the second gets
            // the number and the third an empty string.
            storeFieldElement(record, *field, element);
        }
    }
    endTextElementRun(false);
}

void EditorWindowController::moveOneEach(bool phones, bool email, bool links)
{
    const QList<Kind> kinds = chosenKinds(phones, email, links);
    QHash<int, QString> fields;
    // Unlike copyOneEach(), this makes a field for each chosen kind up front, even if no record
    // turns out to have such an element.
    for (Kind kind : kinds)
        fields.insert(int(kind), addNewFieldWithName(kindName(kind)));
    beginTextElementRun();
    const QStringList formats = EditorPhoneNumbers::phoneNumberFormats();
    const int count = selectedRecordCount();
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<RecordData> record = recordAtIndex(i);
        if (!record)
            continue;
        record->viewed();
        // The cuts are made in a local copy, so the record receives its new text once, after the
        // last kind.
        QString text = record->textString();
        if (text.isEmpty())
            continue;
        bool changed = false;
        for (Kind kind : kinds) {
            // Each kind starts again at 0, because a cut shifts what follows: after 8 characters
            // are removed at 5, a link at 20 sits at 12.
            const EditorTextElements::Range found = findElement(kind, text, 0, formats);
            if (!found.found())
                continue;
            // The element must be read before the next line removes it.
            storeFieldElement(record, fields.value(int(kind)), text.mid(found.location, found.length));
            text.remove(found.location, found.length);
            changed = true;
        }
        if (changed)
            storeMovedText(record, text);
    }
    endTextElementRun(true);
}

void EditorWindowController::copyAll(bool phones, bool email, bool links)
{
    beginTextElementRun();
    const QList<Kind> kinds = chosenKinds(phones, email, links);
    const QStringList formats = EditorPhoneNumbers::phoneNumberFormats();
    QHash<int, QStringList> made; // kind to its fields 1, 2, ... made in this run
    const int count = selectedRecordCount();
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<RecordData> record = recordAtIndex(i);
        if (!record || record->textString().isEmpty())
            continue;
        const QString &text = record->textString();
        for (Kind kind : kinds) {
            // The reference points into the hash, so nothing may be added to the hash while the
            // inner loop uses it.
            QStringList &numbered = made[int(kind)];
            qsizetype from = 0;
            for (int k = 1;; ++k) {
                const EditorTextElements::Range found = findElement(kind, text, from, formats);
                if (!found.found())
                    break;
                // The k-th hit of a record goes into field k, and a field is added only when a
                // record has more hits than those before it. With 2 addresses in the first record
                // and 3 in the second, the second reuses fields 1 and 2 and adds "Email 3". A
                // record with fewer hits leaves the higher fields untouched.
                if (numbered.size() < k)
                    numbered.append(appendNewFieldWithName(numberedName(kind, k)));
                storeFieldElement(record, numbered.at(k - 1), text.mid(found.location, found.length));
                // Going on behind the hit keeps the same element from being found again.
                from = found.end();
            }
        }
    }
    endTextElementRun(false);
}

void EditorWindowController::moveAll(bool phones, bool email, bool links)
{
    const QList<Kind> kinds = chosenKinds(phones, email, links);
    QHash<int, QStringList> made;
    // Field 1 of each chosen kind exists even without a hit; the higher numbers are added as
    // records need them.
    for (Kind kind : kinds)
        made[int(kind)].append(addNewFieldWithName(numberedName(kind, 1)));
    beginTextElementRun();
    const QStringList formats = EditorPhoneNumbers::phoneNumberFormats();
    const int count = selectedRecordCount();
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<RecordData> record = recordAtIndex(i);
        if (!record)
            continue;
        record->viewed();
        QString text = record->textString();
        if (text.isEmpty())
            continue;
        bool changed = false;
        for (Kind kind : kinds) {
            QStringList &numbered = made[int(kind)];
            qsizetype from = 0;
            for (int k = 1;; ++k) {
                const EditorTextElements::Range found = findElement(kind, text, from, formats);
                if (!found.found())
                    break;
                if (numbered.size() < k)
                    numbered.append(appendNewFieldWithName(numberedName(kind, k)));
                storeFieldElement(record, numbered.at(k - 1), text.mid(found.location, found.length));
                text.remove(found.location, found.length);
                changed = true;
                // After the cut, the following text has slid back to where the hit began. With a
                // hit of 12 characters at 10, what stood at 22 is now at 10; going on from 22
                // would pass over 12 unread characters.
                from = found.location;
            }
        }
        // A text without hits is not stored, so its record does not count as modified.
        if (changed)
            storeMovedText(record, text);
    }
    endTextElementRun(true);
}

void EditorWindowController::storeMovedText(const std::shared_ptr<RecordData> &record, const QString &text)
{
    // As a deletion typed in the text view: the record is modified and the datafile changed.
    record->setTextString(text);
    record->modified();
    // The flag speaks only for the record on show; the others are marked through modified() alone.
    if (record == m_currentRecord)
        m_currentRecordDirty = true;
    setDatafileChanged();
}

void EditorWindowController::registerTextElementActions()
{
    addActionHandler(QStringLiteral("moveTextElements:"), [this](QAction *) { moveTextElements(); });
}
