#pragma once

#include <QLineEdit>

/// A text field that takes a file or folder dropped on it and shows its path. Its action is the
/// text field's editingFinished(), emitted after a drop too.
class FilePathField : public QLineEdit
{
    Q_OBJECT

public:
    explicit FilePathField(QWidget *parent = nullptr);

    bool acceptsFiles() const { return m_acceptsFiles; }
    void setAcceptsFiles(bool accepts) { m_acceptsFiles = accepts; }
    bool acceptsDirectories() const { return m_acceptsDirectories; }
    void setAcceptsDirectories(bool accepts) { m_acceptsDirectories = accepts; }

    /// True between an accepted drag entering and the drag leaving or dropping.
    bool isHighlighted() const { return m_highlighted; }

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setHighlighted(bool highlighted);
    void abortEditing();

    bool m_acceptsFiles = true;
    bool m_acceptsDirectories = true;
    bool m_highlighted = false;
    QString m_textBeforeEditing;
};
