#pragma once

#include "views/HXTableHeaderCell.h"

#include <QRectF>

class QPainter;

/// The header cell of a List view column: a one-point gray border around ten nested gray bands
/// that lighten towards the top and bottom edges, with the title drawn over them.
class ColumnHeaderCellController : public HXTableHeaderCell
{
public:
    void drawWithFrame(
        QPainter *painter, const QRect &frame, const QHeaderView *header, int logicalIndex) const override;

    /// Paints the banded background alone into @p frame.
    static void drawBands(QPainter *painter, const QRectF &frame);
};
