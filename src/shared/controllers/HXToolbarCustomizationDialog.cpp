/*
 * Lets the user rearrange a toolbar by dragging between two lists. The set list is the working
 * copy: an edit reads its identifiers, changes them and passes them to the controller, whose
 * resulting list is then shown. A drag carries an identifier and a row as text; the receiving list
 * calls its `dropped` function, which the constructor fills in to insert, move or remove. Edits
 * take effect at once, so closing the dialog has nothing to commit or undo.
 */
#include "HXToolbarCustomizationDialog.h"

#include "HXToolbarController.h"

#include <QAction>
#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace {
QString shared(const char *english)
{
    return QCoreApplication::translate("Shared", english);
}

const QString ItemMimeType = QStringLiteral("application/x-hx-toolbar-item");
// Both lists keep the identifier under this role. The set's items have no text, so the set can be
// read back only from here.
constexpr int IdentifierRole = Qt::UserRole;

// Spaces and separators may stand in the set several times; insertIntoSet() moves any other
// identifier instead of adding a second copy.
bool repeatable(const QString &identifier)
{
    return identifier == HXToolbarController::FlexibleSpaceItemIdentifier
        || identifier == HXToolbarController::SpaceItemIdentifier
        || identifier == HXToolbarController::SeparatorItemIdentifier;
}

/// A list whose items are dragged as toolbar identifiers (with their row, within the set).
class ItemList : public QListWidget
{
public:
    // `fromRow` counts within `source`, which is null when the drag did not start in an ItemList
    // of this program. Drops are refused while the function is unset.
    std::function<void(const QString &identifier, int fromRow, ItemList *source, const QPoint &at)> dropped;

    using QListWidget::QListWidget;

protected:
    // Everything needed from the item is copied before exec(), because a drop can refill the set
    // and delete the item while exec() is still running.
    void startDrag(Qt::DropActions) override
    {
        QListWidgetItem *item = currentItem();
        if (!item)
            return;
        auto *mime = new QMimeData;
        // Identifier, newline, row: item A in row 2 travels as "A\n2", which dropEvent() splits
        // again.
        mime->setData(ItemMimeType,
            (item->data(IdentifierRole).toString() + QLatin1Char('\n') + QString::number(row(item))).toUtf8());
        auto *drag = new QDrag(this);
        drag->setMimeData(mime);
        drag->setPixmap(item->icon().pixmap(iconSize()));
        // The lists move items themselves: the drag never deletes anything.
        drag->exec(Qt::CopyAction);
    }
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        if (event->mimeData()->hasFormat(ItemMimeType))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    // The drop is delivered only where the last move was accepted, so the format is tested here as
    // well as on entry.
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        if (event->mimeData()->hasFormat(ItemMimeType))
            event->acceptProposedAction();
        else
            event->ignore();
    }
    void dropEvent(QDropEvent *event) override
    {
        const QStringList parts = QString::fromUtf8(event->mimeData()->data(ItemMimeType)).split(QLatin1Char('\n'));
        if (parts.size() != 2 || !dropped) {
            event->ignore();
            return;
        }
        // The base dropEvent() is not called, so the view adds no row of its own and the change is
        // left to `dropped`.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        dropped(
            parts.at(0), parts.at(1).toInt(), dynamic_cast<ItemList *>(event->source()), event->position().toPoint());
    }
};
} // namespace

HXToolbarCustomizationDialog::HXToolbarCustomizationDialog(HXToolbarController *controller, QWidget *window)
    : QDialog(window)
    , m_controller(controller)
{
    setObjectName(QStringLiteral("HXToolbarCustomizationDialog"));
    setWindowTitle(shared("Customize Toolbar"));
    setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);

    auto *layout = new QVBoxLayout(this);
    auto *paletteLabel = new QLabel(shared("Drag your favorite items into the toolbar set below."), this);
    layout->addWidget(paletteLabel);

    auto *palette = new ItemList(this);
    m_palette = palette;
    m_palette->setObjectName(QStringLiteral("paletteList"));
    m_palette->setAccessibleName(shared("Available Items"));
    m_palette->setViewMode(QListView::IconMode);
    m_palette->setMovement(QListView::Static);
    m_palette->setResizeMode(QListView::Adjust);
    m_palette->setWrapping(true);
    m_palette->setIconSize(QSize(32, 32));
    m_palette->setGridSize(QSize(120, 74));
    m_palette->setWordWrap(true);
    m_palette->setDragEnabled(true);
    m_palette->setAcceptDrops(true);
    m_palette->setDragDropMode(QAbstractItemView::DragDrop);
    // A static icon view turns dragging and dropping off; the lists move items themselves.
    m_palette->viewport()->setAcceptDrops(true);
    m_palette->setMinimumSize(QSize(620, 390));
    for (const QString &identifier : controller->toolbarAllowedItemIdentifiers()) {
        auto *item = new QListWidgetItem(
            controller->imageForIdentifier(identifier), controller->paletteLabelForIdentifier(identifier), m_palette);
        item->setData(IdentifierRole, identifier);
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignTop);
        item->setToolTip(item->text());
    }
    paletteLabel->setBuddy(m_palette);
    layout->addWidget(m_palette, 1);

    auto *setLabel = new QLabel(shared("Toolbar set (drag items out of it to remove them):"), this);
    layout->addWidget(setLabel);
    auto *set = new ItemList(this);
    m_set = set;
    m_set->setObjectName(QStringLiteral("setList"));
    m_set->setAccessibleName(shared("Toolbar Set"));
    m_set->setViewMode(QListView::IconMode);
    m_set->setFlow(QListView::LeftToRight);
    m_set->setWrapping(false);
    m_set->setMovement(QListView::Static);
    m_set->setIconSize(QSize(24, 24));
    m_set->setGridSize(QSize(38, 40));
    m_set->setFixedHeight(64);
    // These calls come after setMovement(), which would otherwise switch them off again.
    m_set->setDragEnabled(true);
    m_set->setAcceptDrops(true);
    m_set->setDragDropMode(QAbstractItemView::DragDrop);
    m_set->viewport()->setAcceptDrops(true);
    setLabel->setBuddy(m_set);
    layout->addWidget(m_set);

    auto *buttons = new QHBoxLayout;
    m_defaultSet = new QPushButton(shared("Use Default Set"), this);
    m_defaultSet->setObjectName(QStringLiteral("defaultSetButton"));
    // A focused push button in a dialog would otherwise become the default one, and Enter would
    // replace the user's set instead of pressing Done.
    m_defaultSet->setAutoDefault(false);
    m_done = new QPushButton(shared("Done"), this);
    m_done->setObjectName(QStringLiteral("doneButton"));
    m_done->setDefault(true);
    buttons->addWidget(m_defaultSet);
    buttons->addStretch(1);
    buttons->addWidget(m_done);
    layout->addLayout(buttons);
    connect(m_defaultSet, &QPushButton::clicked, this, &HXToolbarCustomizationDialog::useDefaultSet);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);

    set->dropped = [this](const QString &identifier, int fromRow, ItemList *source, const QPoint &at) {
        // The row is the gap nearest the pointer: the left half of item 2 gives 2, its right half
        // 3, and a point on no item gives the end of the set.
        QListWidgetItem *over = m_set->itemAt(at);
        int row = over ? m_set->row(over) : m_set->count();
        if (over && at.x() > m_set->visualItemRect(over).center().x())
            ++row;
        if (source == m_set)
            moveInSet(fromRow, row);
        else
            insertIntoSet(identifier, row);
    };
    // Dropping a set item on the palette removes it; a palette item dropped back on the palette
    // changes nothing.
    palette->dropped = [this](const QString &, int fromRow, ItemList *source, const QPoint &) {
        if (source == m_set)
            removeFromSet(fromRow);
    };
    // The Delete key removes the chosen item of the set.
    auto *deleteShortcut = new QAction(m_set);
    deleteShortcut->setShortcuts({ QKeySequence::Delete, QKeySequence(Qt::Key_Backspace) });
    deleteShortcut->setShortcutContext(Qt::WidgetShortcut);
    connect(deleteShortcut, &QAction::triggered, this, [this] {
        if (m_set->currentRow() >= 0)
            removeFromSet(m_set->currentRow());
    });
    m_set->addAction(deleteShortcut);

    // Shows the controller's current set without apply(), so opening the dialog saves nothing.
    fillSet(controller->itemIdentifiers());
}

void HXToolbarCustomizationDialog::fillSet(const QStringList &identifiers)
{
    m_set->clear();
    if (!m_controller)
        return;
    for (const QString &identifier : identifiers) {
        auto *item = new QListWidgetItem(m_controller->imageForIdentifier(identifier), QString(), m_set);
        item->setData(IdentifierRole, identifier);
        item->setToolTip(m_controller->paletteLabelForIdentifier(identifier));
        item->setData(Qt::AccessibleTextRole, item->toolTip());
    }
}

QStringList HXToolbarCustomizationDialog::setIdentifiers() const
{
    QStringList identifiers;
    for (int i = 0; i < m_set->count(); ++i)
        identifiers.append(m_set->item(i)->data(IdentifierRole).toString());
    return identifiers;
}

// Sends what the list shows to the controller, then shows what the controller made of it, so
// identifiers it skipped vanish here too. Callers must have updated the list first.
void HXToolbarCustomizationDialog::apply()
{
    if (!m_controller)
        return;
    m_controller->setItemIdentifiers(setIdentifiers());
    fillSet(m_controller->itemIdentifiers());
}

void HXToolbarCustomizationDialog::insertIntoSet(const QString &identifier, int row)
{
    QStringList identifiers = setIdentifiers();
    if (row < 0 || row > identifiers.size())
        row = int(identifiers.size());
    // With A, B, C, inserting A at row 2 first takes it out of row 0, which shifts the gap to row
    // 1 and gives B, A, C. Without that step back A would land after C.
    if (!repeatable(identifier)) {
        const int existing = int(identifiers.indexOf(identifier));
        if (existing >= 0) {
            identifiers.removeAt(existing);
            if (existing < row)
                --row;
        }
    }
    identifiers.insert(row, identifier);
    fillSet(identifiers);
    apply();
}

void HXToolbarCustomizationDialog::removeFromSet(int row)
{
    if (row < 0 || row >= m_set->count())
        return;
    // takeItem() gives up ownership of the item, so it has to be deleted here.
    delete m_set->takeItem(row);
    apply();
}

// `to` is a gap counted while the item is still in its old place. In A, B, C a move from 0 to 2
// removes A, lowers the gap to 1 and gives B, A, C; a move from 0 to 1 leaves the order alone.
void HXToolbarCustomizationDialog::moveInSet(int from, int to)
{
    QStringList identifiers = setIdentifiers();
    if (from < 0 || from >= identifiers.size())
        return;
    const QString identifier = identifiers.takeAt(from);
    if (from < to)
        --to;
    // A negative target means the front here, whereas insertIntoSet() takes it as the end.
    identifiers.insert(std::clamp(to, 0, int(identifiers.size())), identifier);
    fillSet(identifiers);
    apply();
}

void HXToolbarCustomizationDialog::useDefaultSet()
{
    if (!m_controller)
        return;
    // The list is filled first because apply() reads the identifiers back from it.
    fillSet(m_controller->toolbarDefaultItemIdentifiers());
    apply();
}
