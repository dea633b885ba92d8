#pragma once

#include <QImage>
#include <QStyledItemDelegate>

/// A text cell that draws an image before its title and shortens the title with "..." to fit.
/// The image is the index's decoration when it has one, else the cell's own image; without either
/// the cell is a plain text cell 3 points wider.
class ImageAndTextCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ImageAndTextCell(QObject *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image) { m_image = image; }

    /// The image's rectangle in @p cellFrame: 3 points in, centred vertically; empty without image.
    QRect imageFrameForCellFrame(const QRect &cellFrame) const;
    /// The part of @p cellFrame right of the image slice (image width + 3).
    QRect textFrameForCellFrame(const QRect &cellFrame) const;
    /// @p title as drawn in @p cellFrame: shortened to the text frame's width minus the image width
    /// minus 18 (unchanged without image).
    QString truncatedTitle(const QString &title, const QRect &cellFrame, const QFont &font) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void updateEditorGeometry(
        QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QImage imageFor(const QModelIndex &index) const;
    QRect imageFrame(const QImage &image, const QRect &cellFrame) const;
    QRect textFrame(const QImage &image, const QRect &cellFrame) const;
    QString truncated(const QImage &image, const QString &title, const QRect &cellFrame, const QFont &font) const;

    QImage m_image;
};
