/*
 * Filters the application's events for a plain F1 aimed at the pane's view or a widget inside it,
 * and turns it into a click on Help.
 */
#include "PaneHelpKey.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

PaneHelpKey::PaneHelpKey(QWidget *view, QAbstractButton *helpButton)
    : QObject(view)
    , m_view(view)
    , m_helpButton(helpButton)
{
    qApp->installEventFilter(this);
}

PaneHelpKey::~PaneHelpKey()
{
    qApp->removeEventFilter(this);
}

bool PaneHelpKey::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // Both pointers turn null when their widget is destroyed; the key then passes through.
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !watched->isWidgetType() || !m_view
        || !m_helpButton)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    if (!m_view->isVisible() || (widget != m_view && !m_view->isAncestorOf(widget)))
        return false;
    // Accepting the override makes the key a key press for the widget instead of a shortcut.
    event->accept();
    // One stroke can arrive as an override and then as a press; clicking only on the press opens
    // help once.
    if (type == QEvent::KeyPress)
        m_helpButton->click();
    return type == QEvent::KeyPress;
}
