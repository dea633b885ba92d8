#pragma once

#include <QPainterPath>

class QPainter;

/// Rounded rectangles as paths.
namespace HXBezierPathCategories {

/// Appends a closed rectangle with corners rounded by @p radius, starting at the middle of its top
/// edge and running through the top-left, bottom-left, bottom-right and top-right corners. The
/// radius is held to half the shorter side.
void appendBezierPathWithRoundedRect(QPainterPath &path, const QRectF &rect, qreal radius);

} // namespace HXBezierPathCategories

/// Strokes a rounded rectangle in the painter's pen colour, one point wide.
void HXFrameRoundedRect(QPainter *painter, const QRectF &rect, qreal radius);
/// The same with the given line width.
void HXFrameRoundedRectWithWidth(QPainter *painter, const QRectF &rect, qreal radius, qreal width);
