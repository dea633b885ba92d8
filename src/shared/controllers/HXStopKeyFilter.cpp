/*
 * Swallows keyboard and mouse input for the whole application while a long main-thread loop runs,
 * and notes a stop key. The loop calls processEventsAndCheck() between items, which sends pending
 * events through eventFilter(). The flag is not cleared, so each loop needs its own filter object.
 */
#include "controllers/HXStopKeyFilter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>

HXStopKeyFilter::HXStopKeyFilter()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

HXStopKeyFilter::~HXStopKeyFilter()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool HXStopKeyFilter::processEventsAndCheck()
{
    // Five milliseconds bound the time spent on events, so a busy queue cannot stall the loop.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return m_stopRequested;
}

bool HXStopKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Other modifiers may be held as well: Ctrl+Shift+period also stops.
        const bool period = key->key() == Qt::Key_Period && (key->modifiers() & Qt::ControlModifier);
        if (key->key() == Qt::Key_Escape || period)
            m_stopRequested = true;
        return true;
    }
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
        // No command or click reaches the program while the loop runs.
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}
