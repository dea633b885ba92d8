#include "controllers/HXProgressPump.h"

#include "controllers/HXStopKeyMap.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QThread>
#include <QTimer>

HXProgressPump::HXProgressPump(Input input)
    : m_input(input)
{
    m_sinceLast.start();
    if (m_input == Input::StopKeys)
        if (QCoreApplication *app = QCoreApplication::instance())
            app->installEventFilter(this);
}

HXProgressPump::~HXProgressPump()
{
    if (m_input == Input::StopKeys) {
        if (QCoreApplication *app = QCoreApplication::instance())
            app->removeEventFilter(this);
        return;
    }
    // The input that waited reaches a stop-key pump, which drops it.
    HXProgressPump dropInput(Input::StopKeys);
    dropInput.pumpNow();
}

bool HXProgressPump::poll()
{
    if (m_sinceLast.elapsed() < Interval)
        return false;
    pumpNow();
    return true;
}

void HXProgressPump::pumpNow()
{
    if (m_input == Input::StopKeys) {
        // The user's input comes through to this pump's filter, a few milliseconds of it at a time.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    } else {
        // Events sent or posted by the program itself still come through: a key press among them is
        // taken as the stop-key test takes it, and goes nowhere else.
        deliverThrough(&HXStopKeyMap::shared(), QEventLoop::ExcludeUserInputEvents);
    }
    m_sinceLast.start();
}

bool HXProgressPump::pumpAndCheck()
{
    pumpNow();
    return m_stopRequested;
}

void HXProgressPump::repaintNow()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void HXProgressPump::deliverThrough(QObject *filter, QEventLoop::ProcessEventsFlags flags)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    app->installEventFilter(filter);
    QCoreApplication::processEvents(flags);
    app->removeEventFilter(filter);
}

void HXProgressPump::waitTicks(int ticks)
{
    const qint64 duration = qint64(ticks) * 1000 / TicksPerSecond;
    QElapsedTimer wait;
    wait.start();
    while (wait.elapsed() < duration) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        QThread::msleep(10);
    }
}

bool HXProgressPump::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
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
        // No command or click reaches the program while the work runs.
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

HXProgressPump::Wait::Wait(int limitMs)
    : m_limitMs(limitMs)
    , m_loop(std::make_unique<QEventLoop>())
{
}

HXProgressPump::Wait::~Wait() = default;

std::function<void()> HXProgressPump::Wait::ender() const
{
    QPointer<QEventLoop> loop(m_loop.get());
    return [loop] {
        if (loop)
            loop->quit();
    };
}

bool HXProgressPump::Wait::runUntil(const std::function<bool()> &ended)
{
    if (ended())
        return true;
    // A reply or a sound that never says it ended does not hold the program for ever.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, m_loop.get(), &QEventLoop::quit);
    limit.start(m_limitMs);
    m_loop->exec(QEventLoop::ExcludeUserInputEvents);
    return ended();
}
