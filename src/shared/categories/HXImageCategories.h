#pragma once

#include <QImage>
#include <QPainter>

/// Utilities on images: drawing upright into a top-down painter, and badges.
namespace HXImageCategories {

/// Draws the whole image upright, filling @p rect, with the composition mode and opacity @p fraction.
/// Qt's painters already run top-down, as a flipped view does, so no mirroring is needed here.
void drawFlippedInRect(
    const QImage &image, QPainter *painter, const QRectF &rect, QPainter::CompositionMode operation, qreal fraction);
void drawFlippedInRect(const QImage &image, QPainter *painter, const QRectF &rect, QPainter::CompositionMode operation);

/// Draws @p badge, scaled to the receiver's width and height times @p scale, into the receiver's
/// lower right corner with opacity @p alpha. A null badge changes nothing.
void applyBadge(QImage &receiver, const QImage &badge, float alpha, float scale);

} // namespace HXImageCategories
