/*
 * Paints a table header cell in two layers: the gray bands first, then the interior, which would
 * be covered in the reverse order.
 */
#include "views/ColumnHeaderCellController.h"

#include <QPainter>

namespace {

QColor gray(qreal level)
{
    return QColor::fromRgbF(level, level, level);
}

} // namespace

void ColumnHeaderCellController::drawBands(QPainter *painter, const QRectF &frame)
{
    painter->fillRect(frame, gray(0.7));
    const QRectF inner = frame.adjusted(1, 1, -1, -1);
    painter->fillRect(inner, gray(0.9));
    // Ten nested rectangles, each one band shorter at the top and at the bottom than the last.
    const qreal band = inner.height() / 20.0;
    // For an inner height of 40 a band is 2: the first rectangle spans 0 to 40 at 0.95, the second
    // 2 to 38 at 0.94, the tenth 18 to 22 at 0.86.
    qreal level = 0.95;
    qreal height = inner.height();
    for (int i = 0; i < 10; ++i) {
        painter->fillRect(QRectF(inner.x(), inner.y() + i * band, inner.width(), height), gray(level));
        height -= 2 * band;
        level -= 0.01;
    }
}

void ColumnHeaderCellController::drawWithFrame(
    QPainter *painter, const QRect &frame, const QHeaderView *header, int logicalIndex) const
{
    drawBands(painter, frame);
    drawInteriorWithFrame(painter, frame, header, logicalIndex);
}
