/*
 * Makes a label act as a hyperlink by following the left button from press to release. The press
 * starts tracking, moves recolour the text as the pointer leaves and re-enters it, and the release
 * position decides whether the click counts. The handlers share m_beingClicked, which gates moves
 * and releases, while m_beenClicked picks the colour shown when the pointer is outside.
 */
#include "views/ClickableText.h"

#include <QMouseEvent>

namespace ClickableTextColors {

QColor basicClickableTextColor()
{
    static const QColor color = QColor::fromRgbF(0, 0, 1, 1);
    return color;
}

QColor trackingClickableTextColor()
{
    static const QColor color = QColor::fromRgbF(1, 0, 0, 1);
    return color;
}

QColor visitedClickableTextColor()
{
    static const QColor color = QColor::fromRgbF(0.4f, 0.2f, 0.7f, 1);
    return color;
}

} // namespace ClickableTextColors

using namespace ClickableTextColors;

ClickableText::ClickableText(QWidget *parent)
    : QLabel(parent)
{
    finishInitialization();
}

ClickableText::ClickableText(const QString &text, QWidget *parent)
    : QLabel(text, parent)
{
    finishInitialization();
}

void ClickableText::finishInitialization()
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(false);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setEnabled(true);
    setTextColor(basicClickableTextColor());
}

QColor ClickableText::textColor() const
{
    return palette().color(QPalette::WindowText);
}

void ClickableText::setTextColor(const QColor &color)
{
    QPalette colors = palette();
    colors.setColor(QPalette::WindowText, color);
    colors.setColor(QPalette::Text, color);
    setPalette(colors);
}

// Qt keeps sending moves to the widget that took the press, so the position may lie outside the
// label.
void ClickableText::track(const QPointF &position)
{
    m_inside = rect().contains(position.toPoint());
    if (m_inside)
        setTextColor(trackingClickableTextColor());
    else
        setTextColor(m_beenClicked ? visitedClickableTextColor() : basicClickableTextColor());
}

void ClickableText::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_beingClicked = true;
    m_inside = true;
    setTextColor(trackingClickableTextColor());
    event->accept();
}

void ClickableText::mouseMoveEvent(QMouseEvent *event)
{
    if (m_beingClicked)
        track(event->position());
    event->accept();
}

void ClickableText::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing another button during a press leaves m_beingClicked set, and tracking goes on.
    if (!m_beingClicked || event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // Tests the release point itself, since m_inside may date from an earlier position.
    track(event->position());
    m_beingClicked = false;
    event->accept();
    if (m_inside) {
        // The state is final before the signal, so a connected slot sees beenClicked() true and
        // beingClicked() false.
        m_beenClicked = true;
        setTextColor(visitedClickableTextColor());
        emit clicked();
    }
}
