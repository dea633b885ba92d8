/*
 * Turns the base class's three-cell time control into a date control with year, month and day as
 * cells 0, 1 and 2. The overrides give the base the limits, widths, texts and geometry of each
 * cell, and the setters pass it a function that shifts the date by a difference in their unit.
 */
#include "views/HXDateControl.h"

#include <QResizeEvent>

#include <cmath>

namespace {
// Indexed by cell number. The day's limit is 31 whatever the month.
constexpr int dateMaximum[3] = {9999, 12, 31};
}

VQTimeControl::Layout HXDateControl::dateLayoutForSize(const QSizeF &size)
{
    Layout layout;
    const qreal usable = size.width() - 8 - 3;
    // The year takes two quarters, month and day one each. At width 161, usable is 150 and a
    // quarter is 146.5 / 4 cut to 36, so the cells start at 3.5, 79.5 and 119.5.
    const qreal quarter = std::trunc((usable - 3.5) * 0.25);
    const qreal cellHeight = size.height() - 3 - 9;
    qreal x = 3.5;
    for (int i = 0; i < 3; ++i) {
        const qreal width = i == 0 ? 2 * quarter : quarter;
        layout.cells[i] = QRectF(x, 9, width, cellHeight);
        x += width + 4;
    }
    for (int i = 0; i < 2; ++i) {
        const qreal sx = layout.cells[i].right() - 3;
        layout.colons[i] = QRectF(sx, 9, layout.cells[i + 1].x() - sx - 1, cellHeight);
    }
    return layout;
}

// While the base is being constructed its virtual calls cannot reach the overrides of this class,
// so layout and texts are done again here.
HXDateControl::HXDateControl(QWidget *parent)
    : VQTimeControl(parent)
{
    // The base was built with the time cells; show the date ones.
    QResizeEvent resize(size(), size());
    resizeEvent(&resize);
    refreshCells();
    setSelected(0);
}

QSize HXDateControl::sizeHint() const
{
    // A quarter wide enough for two digits; the year cell has two quarters.
    const int quarter = fontMetrics().horizontalAdvance(QStringLiteral("00")) + 8;
    // At this width dateLayoutForSize() gets the same quarter back: (4q + 15 - 11 - 3.5) / 4 is q
    // + 0.125, cut to q.
    return QSize(4 * quarter + 15, fontMetrics().height() + 16);
}

int HXDateControl::year() const
{
    return date().date().year();
}

int HXDateControl::month() const
{
    return date().date().month();
}

int HXDateControl::day() const
{
    return date().date().day();
}

void HXDateControl::setYear(int value)
{
    setComponent(0, value, [](const QDateTime &d, int delta) { return d.addYears(delta); });
}

void HXDateControl::setMonth(int value)
{
    // addMonths() keeps the date valid: 31 January plus one month is the last day of February.
    setComponent(1, value, [](const QDateTime &d, int delta) { return d.addMonths(delta); });
}

void HXDateControl::setDay(int value)
{
    setComponent(2, value, [](const QDateTime &d, int delta) { return d.addDays(delta); });
}

void HXDateControl::hitStepperWithValue(int value)
{
    switch (selected()) {
    case 0: setYear(value); break;
    case 1: setMonth(value); break;
    default: setDay(value); break;
    }
}

int HXDateControl::maximumForCell(int cell) const
{
    return dateMaximum[cell];
}

int HXDateControl::minimumForCell(int) const
{
    return 1;
}

int HXDateControl::lengthForCell(int cell) const
{
    return cell == 0 ? 4 : 2;
}

int HXDateControl::componentForCell(int cell) const
{
    switch (cell) {
    case 0: return year();
    case 1: return month();
    default: return day();
    }
}

QString HXDateControl::formatForCell(int cell, int value) const
{
    // Padded with zeros to the length lengthForCell() gives: month 3 is "03", year 987 is "0987".
    return QStringLiteral("%1").arg(value, cell == 0 ? 4 : 2, 10, QLatin1Char('0'));
}

QString HXDateControl::separator() const
{
    return QStringLiteral("-");
}

VQTimeControl::Layout HXDateControl::layoutForSize(const QSizeF &size) const
{
    return dateLayoutForSize(size);
}

QString HXDateControl::cellName(int cell) const
{
    switch (cell) {
    case 0: return tr("Year");
    case 1: return tr("Month");
    default: return tr("Day");
    }
}
