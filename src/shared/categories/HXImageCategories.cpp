/*
 * Draws images through QPainter, either stretched over a rectangle of the caller's painter or as a
 * badge inside another image. The first way restores the painter's state afterwards; the second
 * changes the receiving image in place and may also change its pixel format.
 */
#include "categories/HXImageCategories.h"

namespace HXImageCategories {

void drawFlippedInRect(
    const QImage &image, QPainter *painter, const QRectF &rect, QPainter::CompositionMode operation, qreal fraction)
{
    painter->save();
    painter->setCompositionMode(operation);
    painter->setOpacity(fraction);
    painter->drawImage(rect, image);
    painter->restore();
}

void drawFlippedInRect(const QImage &image, QPainter *painter, const QRectF &rect, QPainter::CompositionMode operation)
{
    drawFlippedInRect(image, painter, rect, operation, 1.0);
}

void applyBadge(QImage &receiver, const QImage &badge, float alpha, float scale)
{
    if (badge.isNull() || receiver.isNull())
        return;
    // The size follows the receiver, not the badge: a 128 by 128 receiver at scale 0.25 gets a 32
    // by 32 badge, drawn at (96, 96).
    const QSize size(qRound(receiver.width() * scale), qRound(receiver.height() * scale));
    if (size.isEmpty())
        return;
    const QImage copy = badge.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // QPainter cannot paint on indexed images, so other formats are converted before the painter
    // is opened.
    if (receiver.format() != QImage::Format_ARGB32_Premultiplied && receiver.format() != QImage::Format_ARGB32
        && receiver.format() != QImage::Format_RGB32)
        receiver = receiver.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&receiver);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(alpha);
    painter.drawImage(QPoint(receiver.width() - copy.width(), receiver.height() - copy.height()), copy);
}

} // namespace HXImageCategories
