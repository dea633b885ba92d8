#pragma once

#include "views/HXTableHeaderCell.h"

#include <QFont>
#include <QObject>
#include <memory>
#include <optional>

class HXTableView;
class QAbstractItemDelegate;

/// A sort order on one key, as the table columns offer it and the table keeps it.
struct HXTableSortDescriptor
{
    QString key;
    bool ascending = true;
    bool operator==(const HXTableSortDescriptor &) const = default;
};

/// One column of an HXTableView: identifier, header cell, width limits, resizability, editability,
/// data alignment and font, and the sort prototype that a click on its header applies.
/// Section i of the table's header shows column i; the model's column i holds its data.
class HXTableColumn : public QObject
{
    Q_OBJECT

public:
    explicit HXTableColumn(const QString &identifier, QObject *parent = nullptr);
    ~HXTableColumn() override;

    QString identifier() const { return m_identifier; }
    /// The table the column was added to; none before adding and after removal.
    HXTableView *tableView() const { return m_tableView; }

    HXTableHeaderCell *headerCell() const { return m_headerCell.get(); }
    /// Replaces the header cell, keeping its title and alignment; the column owns the new cell.
    void setHeaderCell(std::unique_ptr<HXTableHeaderCell> cell);

    /// The data cells' alignment and font.
    Qt::Alignment dataAlignment() const { return m_dataAlignment; }
    void setDataAlignment(Qt::Alignment alignment);
    QFont dataFont() const { return m_dataFont; }
    void setDataFont(const QFont &font);
    /// A delegate that draws this column's cells instead of the table's own; not owned.
    QAbstractItemDelegate *dataCell() const { return m_dataCell; }
    void setDataCell(QAbstractItemDelegate *cell);

    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    /// Whether the user may drag the column's edge.
    bool isResizable() const { return m_resizable; }
    void setResizable(bool resizable);

    qreal minWidth() const { return m_minWidth; }
    void setMinWidth(qreal width);
    qreal maxWidth() const { return m_maxWidth; }
    void setMaxWidth(qreal width);
    /// The width, always kept within the minimum and maximum.
    qreal width() const { return m_width; }
    void setWidth(qreal width);

    std::optional<HXTableSortDescriptor> sortDescriptorPrototype() const { return m_sortPrototype; }
    void setSortDescriptorPrototype(std::optional<HXTableSortDescriptor> prototype) { m_sortPrototype = prototype; }

private:
    friend class HXTableView;
    void changed();

    QString m_identifier;
    HXTableView *m_tableView = nullptr;
    std::unique_ptr<HXTableHeaderCell> m_headerCell;
    Qt::Alignment m_dataAlignment = Qt::AlignLeft;
    QFont m_dataFont;
    QAbstractItemDelegate *m_dataCell = nullptr;
    bool m_editable = false;
    bool m_resizable = true;
    qreal m_minWidth = 10.0;
    qreal m_maxWidth = 3000.0;
    qreal m_width = 100.0;
    std::optional<HXTableSortDescriptor> m_sortPrototype;
};
