#pragma once

#include <QString>

class QLabel;
class QLineEdit;

/// Utilities on text fields and labels.
namespace HXTextFieldCategories {

/// Shows @p label with ":" appended unless it ends with one; an empty label changes nothing.
void setPromptLabel(QLabel *field, const QString &label);
void setPromptLabel(QLineEdit *field, const QString &label);
/// Shows the string; a null string shows the empty string.
void setFieldValue(QLineEdit *field, const QString &value);
void setFieldValue(QLabel *field, const QString &value);
/// Gives @p field a button at its end that clears it, shown while the field holds text, as Qt's own
/// clear button does (clearing counts as an edit: textEdited is emitted). Its icon is drawn here rather
/// than looked up in the desktop's icon theme, which costs a window several milliseconds to open.
void addClearButton(QLineEdit *field, const QString &accessibleName);

} // namespace HXTextFieldCategories
