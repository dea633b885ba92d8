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

} // namespace HXTextFieldCategories
