#pragma once

#include <QImage>
#include <QString>

class QHeaderView;
class QPainter;
class QRect;
class QStyleOptionHeader;

/// The header cell of one table column: its title, alignment and optional image, and how it draws.
/// The default drawing is the style's header section; subclasses draw their own frame and keep the
/// interior (title, image, sort arrow) through drawInteriorWithFrame().
class HXTableHeaderCell
{
public:
    HXTableHeaderCell() = default;
    virtual ~HXTableHeaderCell() = default;

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    /// Horizontal alignment of the title (Qt::AlignLeft, AlignRight, AlignHCenter, AlignJustify, AlignLeading).
    Qt::Alignment alignment() const { return m_alignment; }
    void setAlignment(Qt::Alignment alignment) { m_alignment = alignment; }
    /// An image shown in place of the title; a null image shows the title.
    QImage image() const { return m_image; }
    void setImage(const QImage &image) { m_image = image; }

    /// Draws the whole cell (frame and interior) in @p frame of @p header's section @p logicalIndex.
    virtual void drawWithFrame(
        QPainter *painter, const QRect &frame, const QHeaderView *header, int logicalIndex) const;
    /// Draws the title, image and sort indicator only.
    virtual void drawInteriorWithFrame(
        QPainter *painter, const QRect &frame, const QHeaderView *header, int logicalIndex) const;
    /// The style's pressed look over the section, unchanged from the plain header.
    virtual void highlight(
        bool flag, QPainter *painter, const QRect &frame, const QHeaderView *header, int logicalIndex) const;

protected:
    /// The style option of the section, with this cell's title, alignment and image.
    void initStyleOption(
        QStyleOptionHeader *option, const QRect &frame, const QHeaderView *header, int logicalIndex) const;

private:
    QString m_title;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    QImage m_image;
};
