#pragma once

#include <QKeySequence>
#include <QList>

class QKeyEvent;
class QWidget;

/// The keys a focused text field uses for its own editing: the desktop's standard keys for moving,
/// selecting, deleting, undoing and the clipboard (as QKeySequence binds them on this platform), and
/// Backspace or Delete with Ctrl or Shift. Qt's fields leave some of these to shortcuts (Ctrl+Backspace,
/// Ctrl+Delete, Ctrl+K): a command bound to one would run instead of the edit.
namespace HXTextEditingKeys {

/// The standard keys of text editing; the line and page moves only for fields of several lines.
QList<QKeySequence::StandardKey> standardKeys(bool multiLine);

/// Whether `widget` is a text field the user can type into (an editable line edit, text edit, spin
/// box or combo box).
bool isEditableTextField(const QWidget *widget);

/// Whether `event` is an editing key of `widget`, which must be an editable text field.
bool isEditingKey(const QKeyEvent *event, const QWidget *widget);

} // namespace HXTextEditingKeys
