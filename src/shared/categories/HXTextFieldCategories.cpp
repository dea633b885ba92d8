#include "categories/HXTextFieldCategories.h"

#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

namespace {

// A grey disc with a white cross, at one size and twice that for dense screens.
QIcon clearIcon()
{
    QIcon icon;
    for (const int size : { 16, 32 }) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x8c, 0x8c, 0x8c));
        const qreal unit = size / 16.0;
        painter.drawEllipse(QRectF(1.5 * unit, 1.5 * unit, 13 * unit, 13 * unit));
        painter.setPen(QPen(Qt::white, 1.6 * unit, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(5.5 * unit, 5.5 * unit), QPointF(10.5 * unit, 10.5 * unit));
        painter.drawLine(QPointF(10.5 * unit, 5.5 * unit), QPointF(5.5 * unit, 10.5 * unit));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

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

void addClearButton(QLineEdit *field, const QString &accessibleName)
{
    auto *clear = new QAction(clearIcon(), accessibleName, field);
    clear->setObjectName(QStringLiteral("clearButton"));
    // The field makes its button shown whatever the action says, and hides it only on a change of the
    // action: so the action joins the field visible and is then hidden while there is nothing to clear.
    field->addAction(clear, QLineEdit::TrailingPosition);
    clear->setVisible(!field->text().isEmpty());
    QObject::connect(
        field, &QLineEdit::textChanged, clear, [clear](const QString &text) { clear->setVisible(!text.isEmpty()); });
    QObject::connect(clear, &QAction::triggered, field, [field] {
        if (field->text().isEmpty())
            return;
        field->clear();
        emit field->textEdited(QString());
    });
}

} // namespace HXTextFieldCategories
