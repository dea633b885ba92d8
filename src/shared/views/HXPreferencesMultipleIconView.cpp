/*
 * Lays panes out as a wrapping grid of labelled icons and turns a click or Space into a pane
 * selection by the controller. _column maps an index to its cell and _boundsForIndex turns that
 * into a rectangle, which drawing, repainting and click tests share; _indexAtPoint does the
 * reverse. A press is tracked until it is released, which may select, or leaves a small square,
 * which starts a drag. Tab moves a ring through the icons, then hands over to the linked
 * neighbouring view. Picture and label come from the controller, so without one no icon is drawn.
 */
#include "HXPreferencesMultipleIconView.h"

#include "categories/HXImageCategories.h"
#include "categories/HXStringCategories.h"
#include "controllers/HXPreferencesController.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolTip>

#include <cmath>

namespace {
QFont labelFont()
{
    QFont font = QToolTip::font();
    font.setPixelSize(11);
    return font;
}

// The part of a cell the label takes: its top lies 15 + h above the cell's bottom.
int labelTop(const QRect &cell)
{
    const float h = HXStringCategories::heightOfStringWithFont(QStringLiteral("Tg"), labelFont());
    return int(std::lround(cell.y() + HXPreferencesMultipleIconView::CellHeight - 15 - h));
}

QRect iconRect(const QRect &cell)
{
    return QRect(cell.x() + HXPreferencesMultipleIconView::CellWidth / 2 - 16,
        cell.y() + HXPreferencesMultipleIconView::CellHeight - 30 - 32, 32, 32);
}
} // namespace

HXPreferencesMultipleIconView::HXPreferencesMultipleIconView(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setAccessibleName(tr("Preference panes"));
}

void HXPreferencesMultipleIconView::setPreferencesController(HXPreferencesController *controller)
{
    m_preferencesController = controller;
    update();
}

void HXPreferencesMultipleIconView::setPreferencePanes(const QList<HXPreferencePaneBundle> &panes)
{
    m_preferencePanes = panes;
    // Both indexes point into the list just replaced and could name another pane or none.
    m_pressedIconIndex = NotFound;
    m_focusedIndex = NotFound;
    _sizeToFit();
    update();
}

void HXPreferencesMultipleIconView::setSelectedPane(const QString &identifier)
{
    m_selectedPane = identifier;
    update();
}

int HXPreferencesMultipleIconView::_iconsWide() const
{
    // A view narrower than one cell gives 0, which makes _column fail and leaves nothing to draw
    // or hit.
    return width() / CellWidth;
}

int HXPreferencesMultipleIconView::_leftMargin() const
{
    // An eighth of the leftover width goes to the left: with 40 to spare the margin is 5.
    return int((width() - CellWidth * _iconsWide()) * 0.125);
}

bool HXPreferencesMultipleIconView::_column(int *column, int *row, qsizetype index) const
{
    // Cells fill row by row: four wide, index 6 lies in row 1, column 2. On failure the outputs
    // are left untouched.
    const int wide = _iconsWide();
    if (index < 0 || index >= _numberOfIcons() || wide <= 0)
        return false;
    *row = int(index / wide);
    *column = int(index % wide);
    return true;
}

int HXPreferencesMultipleIconView::_numberOfRows() const
{
    int column = 0, row = 0;
    if (!_column(&column, &row, _numberOfIcons() - 1))
        return 0;
    // This is the last icon's row counted from 0, not the number of rows: four wide, four icons
    // give 0 and five give 1. The grouped view relies on this when it adds height for extra rows.
    return row;
}

QRect HXPreferencesMultipleIconView::_boundsForIndex(qsizetype index) const
{
    int column = 0, row = 0;
    if (!_column(&column, &row, index))
        return QRect();
    return QRect(_leftMargin() + CellWidth * column, RowHeight * row, CellWidth, CellHeight);
}

qsizetype HXPreferencesMultipleIconView::_indexAtPoint(const QPoint &point) const
{
    const int wide = _iconsWide();
    // Division rounds toward zero, so a point slightly above the view would otherwise count as row
    // 0; the test on x below is there for the same reason.
    if (wide <= 0 || point.y() < 0)
        return NotFound;
    const int x = point.x() - _leftMargin();
    if (x < 0)
        return NotFound;
    const int column = x / CellWidth;
    // Without this test a point right of the last column would hit the next row's first icon: four
    // wide, column 4 of row 0 would give index 4.
    if (column >= wide)
        return NotFound;
    const qsizetype index = qsizetype(point.y() / RowHeight) * wide + column;
    return index < _numberOfIcons() ? index : NotFound;
}

bool HXPreferencesMultipleIconView::_isIconSelectedAtIndex(qsizetype index) const
{
    return index >= 0 && index < _numberOfIcons() && !m_selectedPane.isEmpty()
        && m_preferencePanes.at(index).identifier == m_selectedPane;
}

int HXPreferencesMultipleIconView::fittedHeight() const
{
    if (_numberOfIcons() == 0)
        return 15;
    // bottom() is the last line of pixels inside the cell, so 1 is added to reach its edge, then a
    // margin of 15. When no cell fits the width, the empty rectangle's bottom is -1 and the result
    // is 15 again.
    return _boundsForIndex(_numberOfIcons() - 1).bottom() + 1 + 15;
}

void HXPreferencesMultipleIconView::_sizeToFit()
{
    const int height = fittedHeight();
    if (height != this->height())
        resize(width(), height);
    updateGeometry();
}

QSize HXPreferencesMultipleIconView::sizeHint() const
{
    return QSize(width(), fittedHeight());
}

QSize HXPreferencesMultipleIconView::minimumSizeHint() const
{
    return QSize(0, 0);
}

void HXPreferencesMultipleIconView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The rows follow the width; the view's height is its fitted height.
    updateGeometry();
}

bool HXPreferencesMultipleIconView::_iconImage(QImage *image, QString *name, QString *identifier, qsizetype index) const
{
    if (index < 0 || index >= _numberOfIcons() || !m_preferencesController)
        return false;
    const HXPreferencePaneBundle &bundle = m_preferencePanes.at(index);
    *image = m_preferencesController->_imageForPaneBundle(bundle);
    *name = m_preferencesController->_paletteLabelForPaneBundle(bundle);
    if (identifier)
        *identifier = bundle.identifier;
    return true;
}

void HXPreferencesMultipleIconView::updateIcon(qsizetype index)
{
    // An index outside the list has an empty cell and causes no repaint, so callers need not check
    // it first.
    const QRect cell = _boundsForIndex(index);
    if (!cell.isEmpty())
        update(cell.adjusted(-3, -3, 3, 3)); // the focus ring reaches outside the icon
}

void HXPreferencesMultipleIconView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (qsizetype i = 0; i < _numberOfIcons(); ++i)
        _drawIconAtIndex(painter, i, event->rect());
}

void HXPreferencesMultipleIconView::_drawIconAtIndex(QPainter &painter, qsizetype index, const QRect &drawRect)
{
    const QRect cell = _boundsForIndex(index);
    // Cells outside the repainted area are dropped before the controller is asked for their image.
    if (!cell.intersects(drawRect))
        return;
    QImage image;
    QString name;
    if (!_iconImage(&image, &name, nullptr, index))
        return;
    if (_isIconSelectedAtIndex(index))
        painter.fillRect(cell, QColor::fromRgbF(0.8f, 0.8f, 0.8f, 0.75f));

    const QRect icon = iconRect(cell);
    if (!image.isNull()) {
        if (index == m_pressedIconIndex) {
            // A black silhouette under the image at two thirds: the pressed look.
            QImage silhouette = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            {
                QPainter fill(&silhouette);
                // SourceIn keeps the image's own alpha and replaces its colours, so only the
                // icon's shape turns black.
                fill.setCompositionMode(QPainter::CompositionMode_SourceIn);
                fill.fillRect(silhouette.rect(), Qt::black);
            }
            HXImageCategories::drawFlippedInRect(silhouette, &painter, icon, QPainter::CompositionMode_SourceOver, 1.0);
            // Over black, two thirds opacity darkens an opaque channel of 240 to 160.
            HXImageCategories::drawFlippedInRect(
                image, &painter, icon, QPainter::CompositionMode_SourceOver, 0.6666667);
        } else {
            HXImageCategories::drawFlippedInRect(image, &painter, icon, QPainter::CompositionMode_SourceOver, 1.0);
        }
    }
    if (index == m_focusedIndex && hasFocus()) {
        QPen ring(palette().color(QPalette::Highlight), 3);
        painter.setPen(ring);
        painter.setBrush(Qt::NoBrush);
        // The 3 wide pen, centred 2.5 outside the icon, covers 1 to 4 pixels from its edge, which
        // leaves a gap of one.
        painter.drawRoundedRect(QRectF(icon).adjusted(-2.5, -2.5, 2.5, 2.5), 4, 4);
    }

    painter.setFont(labelFont());
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(labelFont());
    const QRect labelRect(cell.x(), labelTop(cell), cell.width(), metrics.height());
    painter.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine,
        metrics.elidedText(name, Qt::ElideRight, cell.width()));
}

void HXPreferencesMultipleIconView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint point = event->position().toPoint();
    // The square reaches 4 pixels each way from the press: a move of 4 is still a click, a move of
    // 5 starts a drag.
    m_dragSquare = QRect(point, QSize(1, 1)).adjusted(-4, -4, 4, 4);
    m_chosenIndex = _indexAtPoint(point);
    if (m_chosenIndex == NotFound)
        return;
    m_tracking = true;
    m_inside = true;
    m_pressedIconIndex = m_chosenIndex;
    updateIcon(m_chosenIndex);
}

void HXPreferencesMultipleIconView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_tracking)
        return;
    const QPoint point = event->position().toPoint();
    if (!m_dragSquare.contains(point)) {
        // Out of the square around the press: the icon is dragged, not chosen.
        m_tracking = false;
        m_inside = false;
        // Tracking is already off here, because the drag runs its own event loop and a release
        // that still reaches this view must not select the pane.
        _dragIconIndex(m_chosenIndex);
        return;
    }
    // Near a cell's edge the pointer can leave the cell and still be in the square; the pressed
    // look goes and comes back with it.
    const bool inside = _boundsForIndex(m_chosenIndex).contains(point);
    const qsizetype pressed = inside ? m_chosenIndex : NotFound;
    m_inside = inside;
    if (pressed != m_pressedIconIndex) {
        m_pressedIconIndex = pressed;
        updateIcon(m_chosenIndex);
    }
}

void HXPreferencesMultipleIconView::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_tracking || event->button() != Qt::LeftButton)
        return;
    m_tracking = false;
    m_inside = _boundsForIndex(m_chosenIndex).contains(event->position().toPoint());
    m_pressedIconIndex = NotFound;
    updateIcon(m_chosenIndex);
    // The pane list may have been replaced since the press, so the index is checked again.
    if (m_inside && m_preferencesController && m_chosenIndex < _numberOfIcons()) {
        // The identifier is copied and the index cleared before the call, so nothing here depends
        // on the list if the selection changes it.
        const QString identifier = m_preferencePanes.at(m_chosenIndex).identifier;
        m_chosenIndex = NotFound;
        m_preferencesController->selectPreferencePaneByIdentifier(identifier);
    }
}

void HXPreferencesMultipleIconView::_dragIconIndex(qsizetype index)
{
    QImage image;
    QString name, identifier;
    if (!_iconImage(&image, &name, &identifier, index))
        return;
    QImage dragImage(CellWidth, CellHeight, QImage::Format_ARGB32_Premultiplied);
    dragImage.fill(Qt::transparent);
    {
        QPainter painter(&dragImage);
        if (!image.isNull())
            HXImageCategories::drawFlippedInRect(image, &painter,
                QRectF(CellWidth / 2 - 16, CellHeight - 30 - 32, 32, 32), QPainter::CompositionMode_SourceOver, 0.5);
        painter.setFont(labelFont());
        painter.setPen(QColor::fromRgbF(0, 0, 0, 0.5));
        const QRect cell(0, 0, CellWidth, CellHeight);
        painter.drawText(QRect(0, labelTop(cell), CellWidth, QFontMetrics(labelFont()).height()),
            Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, name);
    }
    auto *mime = new QMimeData;
    mime->setData(QStringLiteral("NSToolbarIndividualItemDragType"), QByteArray());
    mime->setData(QStringLiteral("NSToolbarItemIdentiferPboardType"), identifier.toUtf8());
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(QPixmap::fromImage(dragImage));
    drag->setHotSpot(QPoint(0, 0));

    // exec returns only when the drag is over, so the pressed look must be taken off before it.
    const qsizetype pressed = m_pressedIconIndex;
    m_pressedIconIndex = NotFound;
    updateIcon(pressed);
    drag->exec(Qt::MoveAction);
}

bool HXPreferencesMultipleIconView::event(QEvent *event)
{
    // Qt takes Tab and Shift+Tab for its own focus chain before keyPressEvent sees them.
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier)) {
            tabForward();
            return true;
        }
        // Shift+Tab can arrive as Key_Backtab or as Key_Tab with Shift held, so both are caught;
        // returning true keeps Qt from moving the focus.
        if (key->key() == Qt::Key_Backtab || (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier))) {
            tabBackward();
            return true;
        }
    }
    return QWidget::event(event);
}

void HXPreferencesMultipleIconView::tabForward()
{
    // The repaint is only scheduled here and runs after the index has changed, so it erases the
    // old ring.
    updateIcon(m_focusedIndex);
    if (_numberOfIcons() == 0) {
        m_focusedIndex = NotFound;
        return;
    }
    if (m_focusedIndex == NotFound) {
        m_focusedIndex = 0;
    } else if (m_focusedIndex + 1 >= _numberOfIcons()) {
        // After the last icon the ring goes to the linked view if that is visible and enabled,
        // otherwise back to icon 0. With three icons the steps are none, 0, 1, 2, then the next
        // view.
        if (m_nextKeyView && m_nextKeyView->isVisible() && m_nextKeyView->isEnabled()) {
            m_focusedIndex = NotFound;
            QWidget *next = m_nextKeyView;
            next->setFocus(Qt::TabFocusReason);
            // The neighbour's focusInEvent clears its index, so _focusFirst must come after
            // setFocus.
            if (auto *grid = qobject_cast<HXPreferencesMultipleIconView *>(next))
                grid->_focusFirst();
            return;
        }
        m_focusedIndex = 0;
    } else {
        ++m_focusedIndex;
    }
    updateIcon(m_focusedIndex);
}

void HXPreferencesMultipleIconView::tabBackward()
{
    updateIcon(m_focusedIndex);
    if (_numberOfIcons() == 0) {
        m_focusedIndex = NotFound;
        return;
    }
    // With no ring yet, going backward starts at the last icon; from icon 0 it enters the previous
    // view at its last icon.
    if (m_focusedIndex == NotFound) {
        m_focusedIndex = _numberOfIcons() - 1;
    } else if (m_focusedIndex == 0) {
        if (m_previousKeyView && m_previousKeyView->isVisible() && m_previousKeyView->isEnabled()) {
            m_focusedIndex = NotFound;
            QWidget *previous = m_previousKeyView;
            previous->setFocus(Qt::BacktabFocusReason);
            if (auto *grid = qobject_cast<HXPreferencesMultipleIconView *>(previous))
                grid->_focusLast();
            return;
        }
        m_focusedIndex = _numberOfIcons() - 1;
    } else {
        --m_focusedIndex;
    }
    updateIcon(m_focusedIndex);
}

void HXPreferencesMultipleIconView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space) {
        if (m_focusedIndex != NotFound && m_focusedIndex < _numberOfIcons() && m_preferencesController) {
            const QString identifier = m_preferencePanes.at(m_focusedIndex).identifier;
            updateIcon(m_focusedIndex);
            m_focusedIndex = NotFound;
            m_preferencesController->selectPreferencePaneByIdentifier(identifier);
        }
        return;
    }
    // Other keys do nothing, and go no further (menu shortcuts are matched before this).
    event->accept();
}

void HXPreferencesMultipleIconView::_focusFirst()
{
    m_focusedIndex = _numberOfIcons() > 0 ? 0 : NotFound;
    updateIcon(m_focusedIndex);
}

void HXPreferencesMultipleIconView::_focusLast()
{
    m_focusedIndex = _numberOfIcons() > 0 ? _numberOfIcons() - 1 : NotFound;
    updateIcon(m_focusedIndex);
}

void HXPreferencesMultipleIconView::focusInEvent(QFocusEvent *event)
{
    // No ring until Tab is pressed.
    m_focusedIndex = NotFound;
    QWidget::focusInEvent(event);
}

void HXPreferencesMultipleIconView::focusOutEvent(QFocusEvent *event)
{
    // The cell must be marked for repaint while the index still names it; cleared first, the old
    // ring would stay on screen.
    updateIcon(m_focusedIndex);
    m_focusedIndex = NotFound;
    QWidget::focusOutEvent(event);
}
