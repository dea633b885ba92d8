#pragma once

#include <QStyledItemDelegate>

/// A cell that is only a check box: the box is drawn centred in its column (a plain item view puts it
/// at the left edge beside an empty text area), and a click on it or Space toggles it.
class HXCheckBoxCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit HXCheckBoxCell(QObject *parent = nullptr);

    /// Where the check box of a cell of @p option lies: the style's indicator size, centred in the cell.
    static QRect checkBoxRect(const QStyleOptionViewItem &option);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;
};
