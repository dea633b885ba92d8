#pragma once

#include "views/HXTableView.h"

#include <QMimeData>
#include <QPointer>

/// A table from which rows are deleted by dragging them out of it: a drag that ends outside the
/// table's visible rectangle asks the data source to delete what the drag carried.
class HXDragDeleteTableView : public HXTableView
{
    Q_OBJECT

public:
    /// The data-source question: delete the rows the drag's data describes.
    using DeleteWithPasteboardHandler = std::function<void(HXDragDeleteTableView *, const QMimeData *pasteboard)>;

    explicit HXDragDeleteTableView(QWidget *parent = nullptr);

    void setDeleteWithPasteboardHandler(DeleteWithPasteboardHandler handler) { m_deleteHandler = std::move(handler); }
    /// The data of the row drag in progress or last made; not owned.
    const QMimeData *dragPasteboard() const { return m_dragPasteboard; }

    /// The end of a row drag: the mouse's position now (not the drag's own end point) decides; the
    /// drop action is not looked at.
    virtual void draggedImageEndedAt(Qt::DropAction operation);

protected:
    void startDrag(Qt::DropActions supportedActions) override;

private:
    QPointer<const QMimeData> m_dragPasteboard;
    DeleteWithPasteboardHandler m_deleteHandler;
};
