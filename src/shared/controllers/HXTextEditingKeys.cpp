/*
 * Decides whether a key press belongs to the text field that has the focus rather than to a
 * command bound to the same key. A caller first asks isEditableTextField() about the widget, then
 * isEditingKey() about the event, which compares it with the list from standardKeys().
 */
#include "controllers/HXTextEditingKeys.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

bool isMultiLine(const QWidget *widget)
{
    return qobject_cast<const QTextEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget);
}

} // namespace

namespace HXTextEditingKeys {

QList<QKeySequence::StandardKey> standardKeys(bool multiLine)
{
    using K = QKeySequence;
    QList<K::StandardKey> keys = { K::Undo, K::Redo, K::Cut, K::Copy, K::Paste, K::Delete, K::Backspace, K::SelectAll,
        K::DeleteStartOfWord, K::DeleteEndOfWord, K::DeleteEndOfLine, K::DeleteCompleteLine, K::MoveToNextChar,
        K::MoveToPreviousChar, K::MoveToNextWord, K::MoveToPreviousWord, K::MoveToStartOfLine, K::MoveToEndOfLine,
        K::MoveToStartOfBlock, K::MoveToEndOfBlock, K::MoveToStartOfDocument, K::MoveToEndOfDocument, K::SelectNextChar,
        K::SelectPreviousChar, K::SelectNextWord, K::SelectPreviousWord, K::SelectStartOfLine, K::SelectEndOfLine,
        K::SelectStartOfBlock, K::SelectEndOfBlock, K::SelectStartOfDocument, K::SelectEndOfDocument };
    // In a single-line field the vertical moves and Return edit nothing, so they are left out and
    // remain available to others.
    if (multiLine)
        keys += { K::MoveToNextLine, K::MoveToPreviousLine, K::MoveToNextPage, K::MoveToPreviousPage, K::SelectNextLine,
            K::SelectPreviousLine, K::SelectNextPage, K::SelectPreviousPage, K::InsertParagraphSeparator,
            K::InsertLineSeparator };
    return keys;
}

bool isEditableTextField(const QWidget *widget)
{
    // A disabled field takes no typing, so its keys are not claimed; neither are those of a null
    // widget.
    if (!widget || !widget->isEnabled())
        return false;
    if (const auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (const auto *text = qobject_cast<const QTextEdit *>(widget))
        return text->textInteractionFlags() & Qt::TextEditable;
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return plain->textInteractionFlags() & Qt::TextEditable;
    if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(widget))
        return !spin->isReadOnly();
    if (const auto *combo = qobject_cast<const QComboBox *>(widget))
        return combo->isEditable();
    return false;
}

bool isEditingKey(const QKeyEvent *event, const QWidget *widget)
{
    // The keypad flag is ignored, so the keypad's Delete counts too. Backspace and Delete pass
    // here plain, with Ctrl, with Shift or with both; with Alt, say, they must match a standard
    // key below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Line edits delete a word with Ctrl+Shift+Backspace too, as the desktop's other text fields do.
    if ((event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        && !(modifiers & ~(Qt::ControlModifier | Qt::ShiftModifier)))
        return true;
    const QList<QKeySequence::StandardKey> keys = standardKeys(isMultiLine(widget));
    return std::any_of(
        keys.cbegin(), keys.cend(), [event](QKeySequence::StandardKey key) { return event->matches(key); });
}

} // namespace HXTextEditingKeys
