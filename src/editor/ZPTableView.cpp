/*
 * Shows the cells of the editor tables and passes what the user does in them to the two
 * controllers. An edit starts in edit(), which remembers the cell in m_editingIndex, and
 * cellEditor() finds the open editor through that index. When Qt ends the edit, closeEditor()
 * turns its hint into a text movement and textDidEndEditing() picks the next field or record.
 * commitCellEditor() and abandonCellEditor() end an edit without any such move. ZPFieldEditor adds
 * clickable links and holds back work that must wait for a running drag. setTableViewController()
 * has to be called before keys, drops or header clicks have an effect.
 */
#include "ZPTableView.h"

#include "EditorTableController.h"
#include "EditorWindowController.h"
#include "datafile/RecordData.h"
#include "platform/HXSystemInfo.h"
#include "platform/HXWorkspace.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTimer>

namespace {

// Cells in the model's font; editors are field editors whose typing the controller cleans.
class FieldDelegate : public QStyledItemDelegate
{
public:
    explicit FieldDelegate(ZPTableView *table)
        : QStyledItemDelegate(table)
        , m_table(table)
    {
    }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        auto *editor = new ZPFieldEditor(parent);
        editor->setFrame(false);
        const QVariant font = index.data(Qt::FontRole);
        if (font.isValid())
            editor->setFont(font.value<QFont>());
        ZPTableView *table = m_table;
        // textEdited fires for the user's typing but not for setText(), so the text put back by
        // dataChanged() does not reach the controller as a change.
        QObject::connect(editor, &QLineEdit::textEdited, table, [table, editor] {
            if (EditorTableController *controller = table->tableController())
                controller->controlTextDidChange(table, editor);
        });
        // The slot writes through a pointer to a local variable of mousePressEvent(), so this
        // connection must stay direct. A queued one would write after that variable is gone.
        QObject::connect(editor, &ZPFieldEditor::clickedOnLink, table,
            [table](const QString &url, int, bool *handled) { *handled = table->textViewClickedOnLink(url); });
        return editor;
    }

private:
    ZPTableView *m_table;
};

// True for 10.0 to 10.4. A version such as 10.5 or 11.0, or one that cannot be read, counts as
// newer.
bool olderSystemRules()
{
    int major = 0, minor = 0, bugfix = 0;
    return HXSystemVersion::read(&major, &minor, &bugfix) && major == 10 && minor < 5;
}

} // namespace

// Field editor

ZPFieldEditor::ZPFieldEditor(QWidget *parent)
    : QLineEdit(parent)
{
    setObjectName(QStringLiteral("fieldEditor"));
}

// The end is exclusive: a link at location 3 with length 4 covers 3 to 6. The result points into
// m_links and is invalid once setLinks() replaces the list.
const ZPFieldEditor::Link *ZPFieldEditor::linkAt(int index) const
{
    for (const Link &link : m_links)
        if (index >= link.location && index < link.location + link.length)
            return &link;
    return nullptr;
}

void ZPFieldEditor::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && !m_links.isEmpty()) {
        const int index = cursorPositionAt(event->position().toPoint());
        if (const Link *link = linkAt(index)) {
            bool handled = false;
            // Copied because a slot may replace the links while the signal is still being handled,
            // and the pointer leads into that list.
            const QString url = link->url;
            emit clickedOnLink(url, index, &handled);
            // A handled click stops here, so it neither moves the cursor nor starts a selection.
            // An unhandled one goes on as a normal press.
            if (handled) {
                event->accept();
                return;
            }
        }
    }
    QLineEdit::mousePressEvent(event);
}

// Qt runs a drag in a nested event loop inside these handlers, so another event can arrive before
// the first has returned. The depth counts the nesting, and the stored step is released when the
// outermost call ends. The exchange empties m_afterDrag so that the step runs once, and the parent
// as context drops it if the parent is destroyed first. A step set while the depth is 0 waits for
// the next mouse move or timer event.
template <class F> void ZPFieldEditor::handling(F base)
{
    ++m_handlingDepth;
    base();
    --m_handlingDepth;
    if (m_handlingDepth == 0 && m_afterDrag) {
        // Later, from the event loop: the step may close (and so delete) this editor.
        QTimer::singleShot(0, parentWidget(), std::exchange(m_afterDrag, {}));
    }
}

void ZPFieldEditor::mouseMoveEvent(QMouseEvent *event)
{
    handling([&] { QLineEdit::mouseMoveEvent(event); });
}

// QLineEdit can also start a drag from a timer, when the button is held down on selected text, so
// this handler needs the same guard as the mouse move.
void ZPFieldEditor::timerEvent(QTimerEvent *event)
{
    handling([&] { QLineEdit::timerEvent(event); });
}

// Table

ZPTableView::ZPTableView(QWidget *parent)
    : HXTableView(parent)
{
    setItemDelegate(new FieldDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DropOnly);
}

// The Basic flag is read once, here. A later change of the controller's mode needs
// setIsBasicView() or another call. With a null controller the window controller becomes null and
// the flag false.
void ZPTableView::setTableViewController(EditorTableController *controller)
{
    m_tableController = controller;
    m_windowController = controller ? controller->theEditorWindowController() : nullptr;
    m_isBasicView = controller && controller->currentTableViewName() == QLatin1String("Basic");
    horizontalHeader()->viewport()->removeEventFilter(this);
    horizontalHeader()->viewport()->installEventFilter(this);
}

EditorTableController *ZPTableView::tableController() const
{
    return m_tableController;
}

EditorWindowController *ZPTableView::windowController() const
{
    return m_windowController;
}

ZPFieldEditor *ZPTableView::cellEditor() const
{
    return m_editingIndex.isValid() ? qobject_cast<ZPFieldEditor *>(indexWidget(m_editingIndex)) : nullptr;
}

// Calls the base closeEditor() by name, past the override below, so no text movement is sent and
// the selection stays put. The data must be committed before the editor closes, and the index is
// cleared last because cellEditor() depends on it.
void ZPTableView::commitCellEditor()
{
    if (ZPFieldEditor *editor = cellEditor()) {
        commitData(editor);
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    m_editingIndex = QPersistentModelIndex();
}

void ZPTableView::abandonCellEditor()
{
    if (ZPFieldEditor *editor = cellEditor())
        QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    m_editingIndex = QPersistentModelIndex();
}

// The base class reloads an open editor from the model when its cell is in the changed range,
// which would overwrite what the user has typed. Text, selection and cursor are therefore saved
// first and put back if the text differs.
void ZPTableView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles)
{
    ZPFieldEditor *editor = cellEditor();
    if (!editor) {
        HXTableView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    const QString text = editor->text();
    const int start = editor->hasSelectedText() ? editor->selectionStart() : -1;
    const int length = int(editor->selectedText().size());
    const int cursor = editor->cursorPosition();
    HXTableView::dataChanged(topLeft, bottomRight, roles);
    if (editor->text() == text)
        return;
    // setText() drops the selection and moves the cursor to the end, so one of the two has to be
    // restored as well.
    editor->setText(text);
    if (start >= 0)
        editor->setSelection(start, length);
    else
        editor->setCursorPosition(cursor);
}

bool ZPTableView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    const bool started = HXTableView::edit(index, trigger, event);
    // Remembered only if a widget really sits on the cell, since cellEditor() looks it up by this
    // index.
    if (started && indexWidget(index))
        m_editingIndex = index;
    return started;
}

void ZPTableView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Qt's own moves would edit the next cell by themselves; the controller makes its own.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    // Cleared before the movement is sent: the controller may start editing another cell at once,
    // and clearing later would erase that new index.
    m_editingIndex = QPersistentModelIndex();
    switch (hint) {
    case QAbstractItemDelegate::EditNextItem:
        textDidEndEditing(TabTextMovement);
        break;
    case QAbstractItemDelegate::EditPreviousItem:
        textDidEndEditing(BacktabTextMovement);
        break;
    // Qt's delegate sends this hint for Return and Enter. Escape and loss of focus arrive with
    // other hints and end as OtherTextMovement, which moves nothing on newer systems.
    case QAbstractItemDelegate::SubmitModelCache:
        textDidEndEditing(ReturnTextMovement);
        break;
    default:
        textDidEndEditing(OtherTextMovement);
        break;
    }
}

void ZPTableView::textDidEndEditing(int movement)
{
    if (!m_tableController)
        return;
    // On older systems the table controller receives every movement and decides alone. Otherwise
    // the window controller moves: Return goes to the next field in the Basic table and to the
    // next record in the other one.
    if (olderSystemRules()) {
        m_tableController->textDidEndEditing(movement);
        return;
    }
    if (!m_windowController)
        return;
    switch (movement) {
    case TabTextMovement:
        m_windowController->selectNextField();
        break;
    case BacktabTextMovement:
        m_windowController->selectPreviousField();
        break;
    case ReturnTextMovement:
        if (m_isBasicView)
            m_windowController->selectNextField();
        else
            m_windowController->selectNextRecord();
        break;
    default:
        break;
    }
}

bool ZPTableView::textViewClickedOnLink(const QString &url)
{
    // Parsed as a plain string: QUrl would lower-case the identifier in the host part.
    if (url.startsWith(QLatin1String("uuid://"))) {
        if (m_windowController) {
            const auto record = m_windowController->recordForIdentifier(url.mid(7));
            m_windowController->loadRecord(record);
            if (record)
                m_windowController->insertInViewedRecordList(record);
        }
        return true;
    }
    return HXWorkspace::openURL(QUrl(url, QUrl::StrictMode));
}

void ZPTableView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ZPTableView::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ZPTableView::dropEvent(QDropEvent *event)
{
    if (!m_tableController || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    // The controller decides by the drop position, the modifier keys and the source widget. A
    // refusal leaves the event ignored, so the source sees no completed drop.
    const bool accepted = m_tableController->acceptDrop(
        this, event->mimeData()->text(), event->position().toPoint(), event->modifiers(), event->source());
    if (!accepted) {
        event->ignore();
        return;
    }
    // The controller has moved the text itself; a move would make the source delete it once more.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ZPTableView::resizeEvent(QResizeEvent *event)
{
    // The base class handles the new size first, then the Basic rows are laid out again.
    HXTableView::resizeEvent(event);
    if (m_tableController && m_isBasicView)
        m_tableController->layoutBasicRows();
}

bool ZPTableView::eventFilter(QObject *watched, QEvent *event)
{
    // Mouse events of a header arrive at its viewport, which is why the filter sits there. The
    // press is reported and then passed on, not swallowed. Beyond the last section the column is
    // -1.
    if (watched == horizontalHeader()->viewport() && event->type() == QEvent::MouseButtonPress && m_tableController) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        const int column = horizontalHeader()->logicalIndexAt(mouse->position().toPoint());
        m_tableController->mouseDownInHeaderOfTableColumn(this, tableColumnAt(column), mouse->modifiers());
    }
    return HXTableView::eventFilter(watched, event);
}
