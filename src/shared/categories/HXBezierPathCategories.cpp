#include "categories/HXBezierPathCategories.h"

#include <QPainter>

namespace {

// From the current point, a line towards @p corner and an arc of @p radius turning towards @p next;
// the sides are axis-aligned, so each arc is a quarter circle tangent to both sides.
void arcFromPoint(QPainterPath &path, QPointF corner, QPointF next, qreal radius)
{
    const QPointF from = path.currentPosition();
    auto unit = [](QPointF v) {
        const qreal length = std::hypot(v.x(), v.y());
        return length > 0 ? v / length : QPointF();
    };
    const QPointF in = unit(corner - from), out = unit(next - corner);
    const QPointF start = corner - in * radius, end = corner + out * radius;
    path.lineTo(start);
    if (radius <= 0)
        return;
    // Control points at the usual quarter-circle distance along each side.
    constexpr qreal kappa = 0.5522847498;
    path.cubicTo(start + in * radius * kappa, end - out * radius * kappa, end);
}

} // namespace

namespace HXBezierPathCategories {

void appendBezierPathWithRoundedRect(QPainterPath &path, const QRectF &rect, qreal radius)
{
    const QRectF r = rect.normalized();
    radius = std::clamp(radius, qreal(0), std::min(r.width(), r.height()) / 2);
    const qreal x = r.x(), y = r.y(), maxX = r.right(), maxY = r.bottom();
    path.moveTo(x + r.width() * 0.5, y);
    arcFromPoint(path, QPointF(x, y), QPointF(x, maxY), radius);
    arcFromPoint(path, QPointF(x, maxY), QPointF(maxX, maxY), radius);
    arcFromPoint(path, QPointF(maxX, maxY), QPointF(maxX, y), radius);
    arcFromPoint(path, QPointF(maxX, y), QPointF(x, y), radius);
    path.closeSubpath();
}

} // namespace HXBezierPathCategories

void HXFrameRoundedRect(QPainter *painter, const QRectF &rect, qreal radius)
{
    HXFrameRoundedRectWithWidth(painter, rect, radius, 1.0);
}

void HXFrameRoundedRectWithWidth(QPainter *painter, const QRectF &rect, qreal radius, qreal width)
{
    QPainterPath path;
    HXBezierPathCategories::appendBezierPathWithRoundedRect(path, rect, radius);
    painter->save();
    QPen pen = painter->pen();
    pen.setWidthF(width);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);
    painter->restore();
}
