#include "categories/HXTextFieldCategories.h"

#include <QLabel>
#include <QLineEdit>

namespace {

QString promptFor(const QString &label)
{
    return label.endsWith(u':') ? label : label + u':';
}

} // namespace

namespace HXTextFieldCategories {

void setPromptLabel(QLabel *field, const QString &label)
{
    if (!label.isEmpty())
        field->setText(promptFor(label));
}

void setPromptLabel(QLineEdit *field, const QString &label)
{
    if (!label.isEmpty())
        field->setText(promptFor(label));
}

void setFieldValue(QLineEdit *field, const QString &value)
{
    field->setText(value.isNull() ? QString(QLatin1String("")) : value);
}

void setFieldValue(QLabel *field, const QString &value)
{
    field->setText(value.isNull() ? QString(QLatin1String("")) : value);
}

} // namespace HXTextFieldCategories
