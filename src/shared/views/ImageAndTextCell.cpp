/*
 * Draws an item-view cell as an image slice on the left and the item's text in the rest, and sizes
 * cells and places editors to match. imageFor picks the image for an index; imageFrame, textFrame
 * and truncated work out the geometry from it. The public frame and title helpers use the cell's
 * own image instead, so they match the painted result only for items without a decoration of their
 * own.
 */
#include "views/ImageAndTextCell.h"

#include "categories/HXStringCategories.h"

#include <QApplication>
#include <QPainter>
#include <cmath>

ImageAndTextCell::ImageAndTextCell(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

// An image, pixmap or icon decoration wins even when it is null. Any other type, including no
// decoration at all, falls back to m_image.
QImage ImageAndTextCell::imageFor(const QModelIndex &index) const
{
    const QVariant decoration = index.data(Qt::DecorationRole);
    switch (decoration.typeId()) {
    case QMetaType::QImage:
        return decoration.value<QImage>();
    case QMetaType::QPixmap:
        return decoration.value<QPixmap>().toImage();
    case QMetaType::QIcon: {
        const QIcon icon = decoration.value<QIcon>();
        const QList<QSize> sizes = icon.availableSizes();
        // An icon that lists no sizes is asked for 16 by 16; otherwise its first listed size is
        // used.
        return icon.pixmap(sizes.isEmpty() ? QSize(16, 16) : sizes.first()).toImage();
    }
    default:
        return m_image;
    }
}

QRect ImageAndTextCell::imageFrame(const QImage &image, const QRect &cellFrame) const
{
    if (image.isNull())
        return {};
    // An odd leftover pixel goes above the image: 16 high in a cell 19 high gives ceil(1.5) = 2.
    // An image 4 taller than the cell gets -2 and starts above it.
    const int y = cellFrame.y() + int(std::ceil((cellFrame.height() - image.height()) / 2.0));
    return QRect(cellFrame.x() + 3, y, image.width(), image.height());
}

QRect ImageAndTextCell::textFrame(const QImage &image, const QRect &cellFrame) const
{
    if (image.isNull())
        return cellFrame;
    return cellFrame.adjusted(image.width() + 3, 0, 0, 0);
}

QString ImageAndTextCell::truncated(
    const QImage &image, const QString &title, const QRect &cellFrame, const QFont &font) const
{
    if (image.isNull())
        return title;
    // textFrame has already taken off the image width and 3, so the image counts twice: a cell 200
    // wide with an image 16 wide leaves 181 - 16 - 18 = 147.
    const int width = textFrame(image, cellFrame).width() - image.width() - 18;
    return HXStringCategories::truncatedStringWithIndicator(title, QStringLiteral("..."), font, width);
}

QRect ImageAndTextCell::imageFrameForCellFrame(const QRect &cellFrame) const
{
    return imageFrame(m_image, cellFrame);
}

QRect ImageAndTextCell::textFrameForCellFrame(const QRect &cellFrame) const
{
    return textFrame(m_image, cellFrame);
}

QString ImageAndTextCell::truncatedTitle(const QString &title, const QRect &cellFrame, const QFont &font) const
{
    return truncated(m_image, title, cellFrame, font);
}

void ImageAndTextCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // The image is painted by hand below, so the style must not draw the decoration or reserve
    // room for it.
    cell.icon = QIcon();
    cell.features &= ~QStyleOptionViewItem::HasDecoration;
    cell.textElideMode = Qt::ElideNone;
    const QImage image = imageFor(index);
    if (!image.isNull()) {
        // The style paints only cell.rect, which is moved right of the slice further down. The
        // slice therefore needs its own selection or background fill, before the image goes on
        // top.
        QRect slice = option.rect;
        slice.setWidth(image.width() + 3);
        if (cell.state & QStyle::State_Selected)
            painter->fillRect(slice, cell.palette.brush(QPalette::Highlight));
        else if (cell.backgroundBrush.style() != Qt::NoBrush)
            painter->fillRect(slice, cell.backgroundBrush);
        painter->drawImage(imageFrame(image, option.rect).topLeft(), image);
        cell.text = truncated(image, cell.text, option.rect, cell.font);
        cell.rect = textFrame(image, option.rect);
    }
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
}

QSize ImageAndTextCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    cell.icon = QIcon();
    cell.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &cell, QSize(), widget);
    const QImage image = imageFor(index);
    // The style measured the text alone, so the slice is added here.
    size.rwidth() += image.isNull() ? 3 : image.width() + 3;
    return size;
}

void ImageAndTextCell::updateEditorGeometry(
    QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem rest = option;
    const QImage image = imageFor(index);
    // A null image has width 0, so the editor then starts 3 in from the left edge.
    rest.rect = option.rect.adjusted(image.width() + 3, 0, 0, 0);
    rest.icon = QIcon();
    rest.features &= ~QStyleOptionViewItem::HasDecoration;
    rest.decorationSize = QSize();
    editor->setGeometry(rest.rect);
}
