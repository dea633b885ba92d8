#pragma once

#include <QColor>
#include <QLabel>

/// The colours of a clickable text, each made once and kept for the life of the process.
namespace ClickableTextColors {
/// Blue: a link not yet followed.
QColor basicClickableTextColor();
/// Red: while the mouse button is down over the link.
QColor trackingClickableTextColor();
/// Purple: a link followed once.
QColor visitedClickableTextColor();
} // namespace ClickableTextColors

/// A borderless, non-editable text that looks and behaves like a hyperlink: blue, red while pressed,
/// purple once followed. Releasing the button over it emits clicked(); releasing outside sends nothing.
class ClickableText : public QLabel
{
    Q_OBJECT

public:
    explicit ClickableText(QWidget *parent = nullptr);
    explicit ClickableText(const QString &text, QWidget *parent = nullptr);

    /// True while the mouse button is down after a press on the text.
    bool beingClicked() const { return m_beingClicked; }
    /// True once the link was followed; it stays so.
    bool beenClicked() const { return m_beenClicked; }
    QColor textColor() const;

signals:
    /// The control's action: the button went up over the text after a press on it.
    void clicked();

protected:
    void finishInitialization();
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setTextColor(const QColor &color);
    void track(const QPointF &position);

    bool m_beingClicked = false;
    bool m_beenClicked = false;
    bool m_inside = false;
};
