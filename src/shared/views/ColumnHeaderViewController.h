#pragma once

#include "views/HXTableHeaderView.h"

/// The header of the List view's table.
class ColumnHeaderViewController : public HXTableHeaderView
{
    Q_OBJECT

public:
    explicit ColumnHeaderViewController(QWidget *parent = nullptr);

    /// The rectangle of column @p column's cell in row 0 of the table, in header coordinates: the
    /// column's x and width as the table lays them out, and row 0's height.
    QRect headerRectOfColumn(int column) const;
};
