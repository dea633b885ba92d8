/*
 * Draws a cell as a lone centred check box and toggles it by mouse or keyboard. checkBoxRect() is
 * the shared geometry: paint() draws the box there and editorEvent() accepts clicks only there, so
 * what is seen and what reacts stay the same. The state lives in the model under
 * Qt::CheckStateRole; the delegate keeps none.
 */
#include "HXCheckBoxCell.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

HXCheckBoxCell::HXCheckBoxCell(QObject *parent) : QStyledItemDelegate(parent) {}

namespace {

QStyle *styleOf(const QStyleOptionViewItem &option)
{
    return option.widget ? option.widget->style() : QApplication::style();
}

} // namespace

QRect HXCheckBoxCell::checkBoxRect(const QStyleOptionViewItem &option)
{
    QStyleOptionViewItem box = option;
    // Set here because the option may come straight from the view, as in editorEvent(), and
    // without this flag the style reserves no room for an indicator. Only the size of its answer
    // is used; the position is replaced by the cell's centre.
    box.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect indicator = styleOf(option)->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &box, option.widget);
    QRect centred(QPoint(), indicator.size());
    centred.moveCenter(option.rect.center());
    return centred;
}

void HXCheckBoxCell::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    QStyle *style = styleOf(option);
    // The background and selection as any cell of the row, without the left-aligned box and text.
    QStyleOptionViewItem background = cell;
    background.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    background.text.clear();
    background.icon = QIcon();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &background, painter, option.widget);

    // The flag is set by initStyleOption() when the model gives a check state, so a cell without
    // one shows just its background.
    if (cell.features & QStyleOptionViewItem::HasCheckIndicator) {
        QStyleOptionViewItem box = cell;
        box.rect = checkBoxRect(cell);
        // Cleared first so that exactly one of the three flags reaches the style.
        box.state &= ~(QStyle::State_On | QStyle::State_Off | QStyle::State_NoChange);
        switch (cell.checkState) {
        case Qt::Checked: box.state |= QStyle::State_On; break;
        case Qt::PartiallyChecked: box.state |= QStyle::State_NoChange; break;
        case Qt::Unchecked: box.state |= QStyle::State_Off; break;
        }
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, painter, option.widget);
    }
    if (cell.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(cell);
        // The frame goes around the box, 2 pixels out on each side, not around the whole cell.
        focus.rect = checkBoxRect(cell).adjusted(-2, -2, 2, 2);
        // Some styles draw a focus frame only when this flag is set.
        focus.state |= QStyle::State_KeyboardFocusChange;
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, option.widget);
    }
}

bool HXCheckBoxCell::editorEvent(
    QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const Qt::ItemFlags flags = model->flags(index);
    if (!(flags & Qt::ItemIsUserCheckable) || !(flags & Qt::ItemIsEnabled))
        return false;
    const QVariant state = index.data(Qt::CheckStateRole);
    if (!state.isValid())
        return false;

    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton || !checkBoxRect(option).contains(mouse->position().toPoint()))
            return false;
        // The press and a double click are taken so that they neither start editing nor toggle twice.
        if (event->type() != QEvent::MouseButtonRelease)
            return true;
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
        break;
    }
    default:
        return false;
    }
    // A partly checked box becomes checked, and only a checked one is cleared. The result is that
    // of setData(), so a change the model refuses counts as not handled.
    const auto next = Qt::CheckState(state.toInt()) == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    return model->setData(index, next, Qt::CheckStateRole);
}
