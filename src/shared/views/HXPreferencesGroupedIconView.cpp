/*
 * Stacks one icon grid per group, draws the titles above them and puts a rule before each group
 * but the first. Grids are made once, in index order, and found again by tag; their positions are
 * computed from the row counts of the grids above. A grid takes the controller and the panes when
 * it is made, so both must be set before the groups. A width change places grids and rules again,
 * because icons may wrap into a different number of rows.
 */
#include "HXPreferencesGroupedIconView.h"

#include "HXPreferencesMultipleIconView.h"
#include "controllers/HXPreferencesController.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QFrame>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace {
QFont titleFont()
{
    QFont font;
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}
} // namespace

HXPreferencesGroupedIconView::HXPreferencesGroupedIconView(QWidget *parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_TranslucentBackground);
    setAccessibleName(QCoreApplication::translate("Shared", "Preference panes"));
}

void HXPreferencesGroupedIconView::setPreferencesController(HXPreferencesController *controller)
{
    m_preferencesController = controller;
    _sizeToFit();
    update();
}

void HXPreferencesGroupedIconView::setPreferencePanes(const QList<HXPreferencePaneBundle> &panes)
{
    m_preferencePanes = panes;
    _sizeToFit();
    update();
}

void HXPreferencesGroupedIconView::setPreferencePaneGroups(const QVariantList &groups)
{
    m_preferencePaneGroups = groups;
    _sizeToFit();
    update();
}

HXPreferencesMultipleIconView *HXPreferencesGroupedIconView::gridAtIndex(int index) const
{
    for (QObject *child : children())
        if (auto *grid = qobject_cast<HXPreferencesMultipleIconView *>(child); grid && grid->tag() == index)
            return grid;
    return nullptr;
}

int HXPreferencesGroupedIconView::rowsBefore(int index) const
{
    // _numberOfRows is the index of a grid's last row, so this sums only the rows beyond each
    // grid's first; a group without a grid adds nothing.
    int rows = 0;
    for (int i = 0; i < index; ++i)
        if (HXPreferencesMultipleIconView *grid = gridAtIndex(i))
            rows += grid->_numberOfRows();
    return rows;
}

QRect HXPreferencesGroupedIconView::_rectForGroupAtIndex(int index) const
{
    // A group takes 96, plus 69 for each extra row above it. When group 0 has two rows, group 1
    // starts at 96 + 69 + 20 = 185 and its rule lies at 165.
    return QRect(0, 96 * index + 69 * rowsBefore(index) + 20, width(), 95);
}

QRect HXPreferencesGroupedIconView::_rectForGroupSeparatorAtIndex(int index) const
{
    if (index == 0)
        return QRect();
    return QRect(15, 96 * index + 69 * rowsBefore(index), width() - 30, 1);
}

int HXPreferencesGroupedIconView::fittedHeight() const
{
    const int count = _numberOfGroups();
    if (count == 0)
        return height();
    // The last group's rows all count, not only its first.
    const HXPreferencesMultipleIconView *last = gridAtIndex(count - 1);
    const int rows = last ? last->_numberOfRows() : 0;
    const QRect rect = _rectForGroupAtIndex(count - 1);
    // With those two groups and a single row in the second, the height is 185 + 95 = 280.
    return rect.y() + rect.height() + 69 * rows;
}

void HXPreferencesGroupedIconView::_sizeToFit()
{
    if (_numberOfGroups() == 0)
        return;
    // The grids must exist before the height is computed, since a group without a grid counts as
    // having no extra rows.
    _generateGroupViews();
    m_fittedHeight = fittedHeight();
    if (height() != m_fittedHeight)
        resize(width(), m_fittedHeight);
    updateGeometry();
}

void HXPreferencesGroupedIconView::_generateGroupViews()
{
    for (int i = 0; i < _numberOfGroups(); ++i)
        _generateGroupViewAtIndex(i);
}

void HXPreferencesGroupedIconView::_generateGroupViewAtIndex(int index)
{
    if (gridAtIndex(index))
        return;
    const QVariantMap group = m_preferencePaneGroups.at(index).toMap();
    QList<HXPreferencePaneBundle> panes;
    // Panes keep the order of the group's list; an identifier with no matching bundle is skipped,
    // and the first match wins.
    for (const QVariant &identifier : group.value(QStringLiteral("panes")).toList())
        for (const HXPreferencePaneBundle &bundle : std::as_const(m_preferencePanes))
            if (bundle.identifier == identifier.toString()) {
                panes.append(bundle);
                break;
            }

    auto *grid = new HXPreferencesMultipleIconView(this);
    grid->setTag(index);
    // The grid needs its width before its panes, because setPreferencePanes fits the height to how
    // many icons go in a row.
    grid->setGeometry(_rectForGroupAtIndex(index));
    grid->setPreferencesController(m_preferencesController);
    grid->setPreferencePanes(panes);
    grid->setAccessibleName(groupTitle(index));
    grid->show();
    if (index > 0) {
        auto *separator = new QFrame(this);
        separator->setObjectName(QStringLiteral("HXGroupSeparator%1").arg(index));
        separator->setFrameShape(QFrame::HLine);
        separator->setFrameShadow(QFrame::Sunken);
        const QRect rule = _rectForGroupSeparatorAtIndex(index);
        separator->setGeometry(rule.x(), rule.y(), rule.width(), 2);
        separator->show();
    }
    // One Tab loop through the grids: each one's next is the following grid, the last's the first.
    if (HXPreferencesMultipleIconView *previous = gridAtIndex(index - 1)) {
        previous->setNextKeyView(grid);
        grid->setPreviousKeyView(previous);
    }
    // The last grid closes the loop; a lone group is linked to itself, so Tab past its last icon
    // returns to the first.
    if (index == _numberOfGroups() - 1) {
        HXPreferencesMultipleIconView *first = gridAtIndex(0);
        grid->setNextKeyView(first);
        first->setPreviousKeyView(grid);
    }
}

QString HXPreferencesGroupedIconView::groupTitle(int index) const
{
    const QString key = m_preferencePaneGroups.value(index).toMap().value(QStringLiteral("identifier")).toString();
    const QByteArray utf8 = key.toUtf8();
    const QString title = QCoreApplication::translate("HXPreferencePaneGroups", utf8.constData());
    // translate gives the key back when the table has no entry, so an equal text means no title.
    return title == key ? QString() : title;
}

void HXPreferencesGroupedIconView::setSelectedPane(const QString &identifier)
{
    // Each grid gets the identifier, so the one holding the pane marks it and the others lose
    // their mark.
    for (int i = 0; i < _numberOfGroups(); ++i)
        if (HXPreferencesMultipleIconView *grid = gridAtIndex(i))
            grid->setSelectedPane(identifier);
}

QSize HXPreferencesGroupedIconView::sizeHint() const
{
    return QSize(width(), m_fittedHeight > 0 ? m_fittedHeight : height());
}

QSize HXPreferencesGroupedIconView::minimumSizeHint() const
{
    return QSize(0, 0);
}

void HXPreferencesGroupedIconView::paintEvent(QPaintEvent *)
{
    _generateGroupViews();
    QPainter painter(this);
    painter.setFont(titleFont());
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics(titleFont());
    for (int i = 0; i < _numberOfGroups(); ++i) {
        const HXPreferencesMultipleIconView *grid = gridAtIndex(i);
        if (!grid)
            continue;
        // The baseline ends up one pixel above the grid: a grid at y 20 has its title's baseline
        // at 19.
        const int top = grid->y() - int(metrics.ascent()) - 1;
        painter.drawText(QPoint(14, top + metrics.ascent()), groupTitle(i));
    }
}

void HXPreferencesGroupedIconView::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    if (HXPreferencesMultipleIconView *first = gridAtIndex(0))
        first->setFocus(event->reason());
}

void HXPreferencesGroupedIconView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A height change moves nothing here, and _sizeToFit causes such changes itself.
    if (event->size().width() == event->oldSize().width())
        return;
    // Order matters: each rectangle counts the rows of the grids above, which must already have
    // the new width.
    for (int i = 0; i < _numberOfGroups(); ++i)
        if (HXPreferencesMultipleIconView *grid = gridAtIndex(i)) {
            const QRect rect = _rectForGroupAtIndex(i);
            grid->setGeometry(rect.x(), rect.y(), rect.width(), grid->fittedHeight());
        }
    for (QFrame *separator : findChildren<QFrame *>(Qt::FindDirectChildrenOnly)) {
        // The group index is read back from the name: HXGroupSeparator2 gives 2.
        const int index = separator->objectName().mid(int(qstrlen("HXGroupSeparator"))).toInt();
        const QRect rule = _rectForGroupSeparatorAtIndex(index);
        separator->setGeometry(rule.x(), rule.y(), rule.width(), 2);
    }
    m_fittedHeight = fittedHeight();
    updateGeometry();
}
