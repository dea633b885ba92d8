/*
 * Extends a line edit so that a local path can be dropped on it. Entering drags are checked once,
 * and the outcome is kept in m_highlighted, which answers the later moves and makes paintEvent()
 * draw a frame; leaving or dropping clears it. Only the first local path is used.
 */
#include "views/FilePathField.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPainter>

namespace {

// The local paths among the dragged URLs, in their order.
QStringList draggedPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

} // namespace

FilePathField::FilePathField(QWidget *parent)
    : QLineEdit(parent)
{
    setAcceptDrops(true);
    setAccessibleName(QCoreApplication::translate("Shared", "Path"));
}

void FilePathField::dragEnterEvent(QDragEnterEvent *event)
{
    const QStringList paths = draggedPaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    // A path that no longer exists counts as a file.
    const bool isDirectory = QFileInfo(paths.first()).isDir();
    // The kind of the first path selects the flag that must be set; further paths are not checked.
    if (isDirectory ? !m_acceptsDirectories : !m_acceptsFiles) {
        event->ignore();
        return;
    }
    // A focused field may hold a half-typed path. The drag ends that edit and is itself refused,
    // so the field is not highlighted.
    if (hasFocus()) {
        abortEditing();
        event->ignore();
        return;
    }
    setHighlighted(true);
    event->acceptProposedAction();
}

void FilePathField::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_highlighted)
        event->acceptProposedAction();
    else
        event->ignore();
}

void FilePathField::dragLeaveEvent(QDragLeaveEvent *event)
{
    setHighlighted(false);
    event->accept();
}

void FilePathField::dropEvent(QDropEvent *event)
{
    setHighlighted(false);
    const QStringList paths = draggedPaths(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    setText(paths.first());
    event->acceptProposedAction();
    // setText() does not emit this signal, so it is sent here for listeners to treat a drop like
    // finished typing.
    emit editingFinished();
}

void FilePathField::focusInEvent(QFocusEvent *event)
{
    // Saved on each focus gain, as abortEditing() restores this text.
    m_textBeforeEditing = text();
    QLineEdit::focusInEvent(event);
}

void FilePathField::abortEditing()
{
    // The typed text is discarded: the field goes back to the value it had when editing began.
    setText(m_textBeforeEditing);
    clearFocus();
}

void FilePathField::setHighlighted(bool highlighted)
{
    // Avoids a repaint when nothing changes, as in a drag that was refused and then leaves.
    if (m_highlighted == highlighted)
        return;
    m_highlighted = highlighted;
    update();
}

void FilePathField::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    if (!m_highlighted)
        return;
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Highlight), 2);
    painter.setPen(pen);
    // A pen 2 wide is centred on its line, so insetting by 1 keeps the whole stroke inside the
    // widget.
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}
