#pragma once

#include <QMenu>
#include <QPointer>
#include <QStyledItemDelegate>

/// A browser cell edited in place to the right of its image, in black text, that asks the
/// browser's delegate for a per-cell context menu.
class HXEditableBrowserCell : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit HXEditableBrowserCell(QObject *parent = nullptr);

    /// The cell's own menu, given where the browser has no answer; not owned.
    QMenu *menu() const { return m_menu; }
    void setMenu(QMenu *menu) { m_menu = menu; }

    /// The context menu for a right click at @p event's position in @p view (a browser column):
    /// the browser delegate's menu for that row and column, else the cell's own menu.
    QMenu *menuForEvent(const QContextMenuEvent *event, const QRect &rect, QWidget *view) const;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void updateEditorGeometry(
        QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QPointer<QMenu> m_menu;
};
