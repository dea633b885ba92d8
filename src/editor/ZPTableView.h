#pragma once

#include "views/HXTableView.h"

#include <QLineEdit>
#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QUrl>

#include <functional>

class EditorTableController;
class EditorWindowController;

/// The editor of a table cell: one line of text whose marked web addresses and record links follow a
/// click.
class ZPFieldEditor : public QLineEdit
{
    Q_OBJECT
public:
    struct Link
    {
        int location = 0;
        int length = 0;
        QString url;
    };

    explicit ZPFieldEditor(QWidget *parent = nullptr);

    const QList<Link> &links() const { return m_links; }
    void setLinks(const QList<Link> &links) { m_links = links; }
    /// The link over character @p index; none when no link covers it.
    const Link *linkAt(int index) const;

    /// Whether a drag of the editor's text may be under way (the editor is inside its own event
    /// handling, where Qt runs the drag).
    bool mayBeDragging() const { return m_handlingDepth > 0; }
    /// Runs @p step once the editor's event handling (and so its drag) has returned; the editor must
    /// not be closed while its drag still runs.
    void afterDrag(std::function<void()> step) { m_afterDrag = std::move(step); }

signals:
    /// A click on a link; a slot that handles it sets @p handled.
    void clickedOnLink(const QString &url, int index, bool *handled);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    template <class F> void handling(F base);

    QList<Link> m_links;
    int m_handlingDepth = 0;
    std::function<void()> m_afterDrag;
};

/// The table of both editor views. Editing starts only through its controller (no edit triggers);
/// the end of a cell edit sends the controller's own moves on Tab, Backtab and Return; dropped text,
/// header clicks, resized columns and the cell menu go to the controller.
class ZPTableView : public HXTableView
{
    Q_OBJECT

public:
    /// The text movements that end an edit.
    enum TextMovement {
        OtherTextMovement = 0,
        ReturnTextMovement = 16,
        TabTextMovement = 17,
        BacktabTextMovement = 18
    };

    explicit ZPTableView(QWidget *parent = nullptr);

    using HXTableView::edit;

    /// Stores the controller, takes the window controller from it and whether this is the Basic table
    /// from the controller's current mode.
    void setTableViewController(EditorTableController *controller);
    EditorTableController *tableController() const;
    EditorWindowController *windowController() const;
    void setIsBasicView(bool basic) { m_isBasicView = basic; }
    bool isBasicView() const { return m_isBasicView; }

    /// The editor of the cell being edited; none while no cell is edited.
    ZPFieldEditor *cellEditor() const;
    QModelIndex editingIndex() const { return m_editingIndex; }
    /// Stores the open editor's text in its cell and closes it.
    void commitCellEditor();
    /// Closes the open editor without storing its text.
    void abandonCellEditor();

    /// A click on a link in the edited cell: a "uuid://" link shows that record, any other is opened.
    bool textViewClickedOnLink(const QString &url);
    /// The end of a cell edit with its text movement.
    void textDidEndEditing(int movement);

protected:
    /// Refreshing cells keeps the text of the cell being edited: it is the user's until the edit ends.
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<EditorTableController> m_tableController;
    QPointer<EditorWindowController> m_windowController;
    bool m_isBasicView = false;
    QPersistentModelIndex m_editingIndex;
};
