// The editor window's dialing: finding the phone number of the shown record and handing it to a
// dialer. Member functions of the editor window controller, kept with the rest of dialing.

#include "DialPlan.h"
#include "DialingSet.h"
#include "EditorDialingController.h"

#include "controllers/HXPreferencesController.h"
#include "controllers/HXSharedController.h"
#include "controllers/HXSound.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "editor/EditorPhoneNumbers.h"
#include "editor/EditorTableController.h"
#include "editor/EditorWindowController.h"
#include "editor/ZPTableView.h"
#include "platform/HXUserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QTextEdit>

namespace {
using namespace EditorPhoneNumbers;

// A position of the text view in the record's own string: a CR LF is one break in the view.
qsizetype recordPositionForView(const QString &text, qsizetype viewPosition)
{
    // A CR LF counts once in the view but twice here: in "a\r\nb" view position 2, before the b,
    // becomes 3. A position past the end gives the text's length.
    qsizetype i = 0;
    for (qsizetype v = 0; v < viewPosition && i < text.size(); ++v)
        i += (text.at(i) == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) ? 2 : 1;
    return i;
}

bool containsNumberCharacter(const QString &value)
{
    for (QChar c : value)
        if (isNumberCharacter(c))
            return true;
    return false;
}

// A field gives only the candidate at its start.
QString fieldCandidate(const QString &value, const QStringList &formats)
{
    if (!containsNumberCharacter(value))
        return QString();
    const QStringView candidate = possibleNumberInString(value);
    return !candidate.isEmpty() && goodMatchForString(candidate, formats) ? candidate.toString() : QString();
}

// The text from `from` to `to`, candidate after candidate.
QString scanText(const QString &text, qsizetype from, qsizetype to, const QStringList &formats)
{
    to = qMin(to, text.size());
    while (from < to) {
        // Skips to the next number character; the candidate is then read from p and cut at `to`,
        // so it never reaches beyond the range.
        qsizetype p = from;
        while (p < to && !isNumberCharacter(text.at(p)))
            ++p;
        if (p >= to)
            return QString();
        const QStringView candidate = possibleNumberInString(QStringView(text).mid(p, to - p));
        // An empty candidate would leave `from` at p, and the loop would test the same character
        // for ever.
        if (candidate.isEmpty())
            return QString();
        if (goodMatchForString(candidate, formats))
            return candidate.toString();
        from = p + candidate.size();
    }
    return QString();
}
// The shown record's value of each field, in the datafile's order of fields ("" without a record).
QStringList fieldValuesOfCurrentRecord(const EditorWindowController &controller)
{
    const auto record = controller.recordAtIndex(controller.indexOfCurrentRecord());
    QStringList values;
    if (DatafileSettingsData *settings = controller.settings())
        for (const QVariant &definition : settings->fields())
            values.append(record ? record->fieldValue(definition.toMap().value(QStringLiteral("Identifier")).toString())
                                 : QString());
    return values;
}

} // namespace

void EditorWindowController::registerDialingActions()
{
    addActionHandler(QStringLiteral("dialPhone:"), [this](QAction *sender) { dialPhone(sender); });
    addActionHandler(
        QStringLiteral("dialPhoneWithBasicSet:"), [this](QAction *sender) { dialPhoneWithBasicSet(sender); });
}

QString EditorWindowController::tableTextSelectedText() const
{
    for (ZPTableView *table : { m_basicTableView, m_listTableView }) {
        if (!table)
            continue;
        // A visible line edit inside the table is taken as the cell being edited. The first one
        // found decides, even with nothing selected: the empty text sends dialPhone() on to the
        // next source.
        for (QLineEdit *editor : table->viewport()->findChildren<QLineEdit *>())
            if (editor->isVisible())
                return editor->selectedText();
    }
    return QString();
}

QString EditorWindowController::highlightedPhoneNumber() const
{
    // Text selected in the search field is not dialled; the empty result makes dialPhone() look in
    // the record instead.
    if (searchFieldAreaActive())
        return QString();
    if (freeformTextAreaActive()) {
        QString selected = m_freeformTextView->textCursor().selectedText();
        // Qt gives paragraph breaks in a selection as U+2029. That is no C0 character, so
        // cleanDialString() would leave it in the dial string, whereas it removes a line feed.
        selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
        return selected;
    }
    return tableTextSelectedText();
}

QString EditorWindowController::bracketedPhoneNumberInString(const QString &string, const QString &bracket)
{
    if (bracket.isEmpty())
        return QString();
    // The same text opens and closes a number: with "*" as the bracket, "call *555-1234* now" has
    // marks at 5 and 14 and gives the 8 characters from 6.
    const qsizetype first = string.indexOf(bracket);
    if (first < 0)
        return QString();
    const qsizetype afterFirst = first + bracket.size();
    const qsizetype second = string.indexOf(bracket, afterFirst);
    if (second < 0 || second == afterFirst)
        return QString();
    return string.mid(afterFirst, second - afterFirst);
}

// Searches in a circle from where the user is. With five fields and field 2 current, the order is
// fields 2, 3, 4, the text from its cursor on, fields 0 and 1, then the whole text. With the text
// active it is the text from the cursor, all fields, then the whole text.
QString EditorWindowController::bracketedPhoneNumber() const
{
    auto &defaults = HXUserDefaults::standardUserDefaults();
    const QString bracket = defaults.stringForKey(QStringLiteral("PhoneNumberBracket"));
    if (!defaults.boolForKey(QStringLiteral("UsePhoneNumberBracket")) || bracket.isEmpty())
        return QString();
    const QStringList values = fieldValuesOfCurrentRecord(*this);
    const int n = int(values.size());
    const bool textActive = freeformTextAreaActive();
    const int k = textActive ? 0 : qMax(0, m_tableController->currentField());
    const QString text = freeformTextString();
    const qsizetype start = recordPositionForView(text, m_freeformTextView->textCursor().selectionStart());

    const auto fields = [&](int from, int to) {
        for (int i = from; i < to && i < n; ++i)
            if (!values.at(i).isEmpty())
                if (const QString found = bracketedPhoneNumberInString(values.at(i), bracket); !found.isEmpty())
                    return found;
        return QString();
    };
    QString found;
    if (!textActive)
        found = fields(k, n);
    if (found.isEmpty())
        found = bracketedPhoneNumberInString(text.mid(start), bracket);
    if (found.isEmpty() && (textActive || k > 0))
        found = fields(0, textActive ? n : k);
    // Takes the whole text rather than the part before the cursor, so a pair with the cursor
    // between its marks is found too.
    if (found.isEmpty() && start > 0)
        found = bracketedPhoneNumberInString(text, bracket);
    return found;
}

// Follows the same circle as bracketedPhoneNumber(), but with the table active the text is scanned
// whole in one go, whatever its cursor, and with the text active the last scan covers just the
// part before the cursor. A field offers a single candidate, the text one after another.
QString EditorWindowController::formatMatchingPhoneNumber() const
{
    const QStringList formats = phoneNumberFormats();
    const QStringList values = fieldValuesOfCurrentRecord(*this);
    const int n = int(values.size());
    const auto fields = [&](int from, int to) {
        for (int i = from; i < to && i < n; ++i)
            if (const QString found = fieldCandidate(values.at(i), formats); !found.isEmpty())
                return found;
        return QString();
    };
    const QString text = freeformTextString();
    QString found;
    if (freeformTextAreaActive()) {
        const qsizetype start = recordPositionForView(text, m_freeformTextView->textCursor().selectionStart());
        found = scanText(text, start, text.size(), formats);
        if (found.isEmpty())
            found = fields(0, n);
        if (found.isEmpty() && start > 0)
            found = scanText(text, 0, start, formats);
        return found;
    }
    const int k = qMax(0, m_tableController->currentField());
    found = fields(k, n);
    if (found.isEmpty())
        found = scanText(text, 0, text.size(), formats);
    if (found.isEmpty() && k > 0)
        found = fields(0, k);
    return found;
}

// "5551234x12x3" gives "5551234", "12" and "3". The separators are dropped, and an x at the very
// end adds no part.
QStringList EditorWindowController::phoneNumberArrayFromString(const QString &dialString)
{
    QStringList parts;
    qsizetype start = 0;
    while (start < dialString.size()) {
        const qsizetype x = dialString.indexOf(QLatin1Char('x'), start);
        const QString piece = dialString.mid(start, x < 0 ? -1 : x - start);
        if (piece.isEmpty())
            break;
        parts.append(piece);
        if (x < 0)
            break;
        start = x + 1;
    }
    return parts;
}

void EditorWindowController::dialPhone(QObject *sender)
{
    auto &defaults = HXUserDefaults::standardUserDefaults();
    const bool useSpeakerDialing = defaults.boolForKey(QStringLiteral("UseSpeakerDialing"));
    // The sources are asked from the most explicit to the least: selected text, a bracketed
    // number, a format match. Each is tried just when the one before gave nothing, and a selection
    // is not checked against the formats.
    QString number = highlightedPhoneNumber();
    if (number.isEmpty())
        number = bracketedPhoneNumber();
    if (number.isEmpty())
        number = formatMatchingPhoneNumber();
    if (number.isEmpty()) {
        HXSound::beep();
        return;
    }
    const QString modemPath = defaults.stringForKey(QStringLiteral("ModemPreferredPath"));
    if (modemPath.isEmpty() && !useSpeakerDialing) {
        if (HXSharedController *controller = HXSharedController::mainController())
            controller->showPreferences();
        HXPreferencesController::sharedInstance().selectPreferencePaneByIdentifier(
            QStringLiteral("com.quarl.QuarlDesk.Linebox"));
        return;
    }
    // The number is already held as a copy here, so saving cannot change what is dialled, and a
    // dial given up above saves nothing.
    saveIfDifferentRecord(nullptr);

    QString prefix, suffix;
    // An action without data dials the bare number. The test is for valid data, not for a non-zero
    // value, because 0 is the first set's position.
    if (auto *item = qobject_cast<QAction *>(sender); item && item->data().isValid()) {
        DialingSet set;
        if (!DialingSet::atPosition(item->data().toInt(), &set)) {
            HXSound::beep(); // a set the list no longer holds
            return;
        }
        prefix = set.prefix;
        suffix = set.suffix;
    }
    // Control characters would end the modem's command early and run the rest as one of its own.
    const QString dialString = DialPlans::cleanDialString(prefix + number + suffix);
    if (dialString.isEmpty()) {
        HXSound::beep();
        return;
    }
    // Split after prefix and suffix are joined on, so the prefix is dialled with the first part
    // and not repeated for the extensions.
    const QStringList parts = phoneNumberArrayFromString(dialString);
    if (parts.size() == 1) {
        if (defaults.boolForKey(QStringLiteral("ShowNowDialing")))
            HXSheetController::controller<NumberBeingDialedController>()->dialPhoneShowingNumber(
                dialString, m_mainWindow, modemPath, useSpeakerDialing);
        else
            EditorDialingController::dialPhoneNumber(dialString, modemPath, useSpeakerDialing, m_mainWindow);
        return;
    }
    // ShowNowDialing has no say here: the later parts need the sheet's Dial Next button.
    HXSheetController::controller<DialExtensionsSheetController>()->dialExtensions(
        parts, m_mainWindow, modemPath, useSpeakerDialing);
}

void EditorWindowController::dialPhoneWithBasicSet(QObject *)
{
    const qsizetype position = DialingSet::firstDefaultPosition();
    if (position < 0)
        return;
    // Wraps the position the way dialPhone() expects it from a sender. The action may live on the
    // stack because dialPhone() reads its data before returning and keeps no pointer to it.
    QAction item;
    item.setData(int(position));
    dialPhone(&item);
}
