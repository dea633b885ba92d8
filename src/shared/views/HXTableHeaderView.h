#pragma once

#include <QHeaderView>

class HXTableColumn;
class HXTableView;

/// The horizontal header of an HXTableView: each section is drawn by its column's header cell.
class HXTableHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    explicit HXTableHeaderView(QWidget *parent = nullptr);

    /// The table this header belongs to (its parent), or none.
    HXTableView *tableView() const;
    /// The column shown in section @p logicalIndex, or none.
    HXTableColumn *tableColumnAt(int logicalIndex) const;
    /// The style option Qt would use for the section, with the column's title, alignment and image.
    void styleOptionForSection(QStyleOptionHeader *option, int logicalIndex) const;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void initStyleOptionForIndex(QStyleOptionHeader *option, int logicalIndex) const override;
};
