/*
 * Draws a header section through the header's style. Each drawing method first has
 * initStyleOption() combine the section's state with the cell's title, alignment and image, then
 * picks the style elements for the whole section, its interior or its background.
 */
#include "views/HXTableHeaderCell.h"

#include "views/HXTableHeaderView.h"

#include <QPainter>
#include <QPixmap>
#include <QStyleOptionHeader>

void HXTableHeaderCell::initStyleOption(
    QStyleOptionHeader *option, const QRect &frame, const QHeaderView *header, int logicalIndex) const
{
    // An HXTableHeaderView fills in the state of this section; another header gives just its
    // general widget state. The cell's own fields are set afterwards so that they win.
    if (auto *tableHeader = qobject_cast<const HXTableHeaderView *>(header))
        tableHeader->styleOptionForSection(option, logicalIndex);
    else
        option->initFrom(header);
    option->rect = frame;
    option->section = logicalIndex;
    option->orientation = Qt::Horizontal;
    // The text is emptied when there is an image, so the style does not draw both.
    option->text = m_image.isNull() ? m_title : QString();
    option->textAlignment = m_alignment | Qt::AlignVCenter;
    if (!m_image.isNull()) {
        option->icon = QIcon(QPixmap::fromImage(m_image));
        option->iconAlignment = m_alignment | Qt::AlignVCenter;
    }
}

void HXTableHeaderCell::drawWithFrame(
    QPainter *painter, const QRect &frame, const QHeaderView *header, int logicalIndex) const
{
    QStyleOptionHeader option;
    initStyleOption(&option, frame, header, logicalIndex);
    header->style()->drawControl(QStyle::CE_Header, &option, painter, header);
}

void HXTableHeaderCell::drawInteriorWithFrame(
    QPainter *painter, const QRect &frame, const QHeaderView *header, int logicalIndex) const
{
    QStyleOptionHeader option;
    initStyleOption(&option, frame, header, logicalIndex);
    // The label's place is worked out from the full frame, which the option still holds at this
    // point.
    option.rect = header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header);
    header->style()->drawControl(QStyle::CE_HeaderLabel, &option, painter, header);
    if (option.sortIndicator != QStyleOptionHeader::None) {
        option.rect = header->style()->subElementRect(QStyle::SE_HeaderArrow, &option, header);
        header->style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &option, painter, header);
    }
}

void HXTableHeaderCell::highlight(
    bool flag, QPainter *painter, const QRect &frame, const QHeaderView *header, int logicalIndex) const
{
    QStyleOptionHeader option;
    initStyleOption(&option, frame, header, logicalIndex);
    // Without the flag the section is drawn in its current state, which is not cleared of a
    // pressed look it already has.
    if (flag)
        option.state |= QStyle::State_Sunken;
    // This element is the section without its label, so the title has to be drawn over it by
    // drawInteriorWithFrame().
    header->style()->drawControl(QStyle::CE_HeaderSection, &option, painter, header);
}
