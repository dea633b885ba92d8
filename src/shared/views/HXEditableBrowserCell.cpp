/*
 * Finds the context menu for a clicked browser cell and prepares the in-place editor Qt asks the
 * delegate for, first its text colour, then its place beside the image.
 */
#include "views/HXEditableBrowserCell.h"

#include "views/HXBrowser.h"

#include <QContextMenuEvent>

HXEditableBrowserCell::HXEditableBrowserCell(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QMenu *HXEditableBrowserCell::menuForEvent(const QContextMenuEvent *event, const QRect &rect, QWidget *view) const
{
    HXBrowser *browser = nullptr;
    for (QWidget *w = view; w && !browser; w = w->parentWidget())
        browser = qobject_cast<HXBrowser *>(w);
    auto *matrix = qobject_cast<QAbstractItemView *>(view);
    if (browser && matrix && browser->hasMenuForRowHandler()) {
        const QModelIndex index = matrix->indexAt(event->pos());
        // Once a row is hit, the browser's answer is final: even a null menu is returned and the
        // cell's own is not tried.
        if (index.isValid())
            return browser->menuForRow(index.row(), browser->columnOfView(matrix));
    }
    return m_menu;
}

QWidget *HXEditableBrowserCell::createEditor(
    QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (editor) {
        QPalette colors = editor->palette();
        colors.setColor(QPalette::Text, Qt::black);
        editor->setPalette(colors);
    }
    return editor;
}

void HXEditableBrowserCell::updateEditorGeometry(
    QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // A 16 wide image puts the editor's left edge 19 from the cell's; with no image the inset is
    // 3.
    const int imageWidth = (cell.features & QStyleOptionViewItem::HasDecoration) ? cell.decorationSize.width() : 0;
    editor->setGeometry(option.rect.adjusted(imageWidth + 3, 0, 0, 0));
}
