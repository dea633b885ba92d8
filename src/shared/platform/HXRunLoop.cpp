/*
 * Runs a function once after a delay on a Qt timer, putting it off while an application-modal
 * window is visible.
 */
#include "HXRunLoop.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <cmath>

namespace HXRunLoop {

namespace {
// How often a call that found a modal window up looks again.
constexpr int modalRetryMs = 100;
} // namespace

bool applicationModalWindowIsUp()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const auto windows = QGuiApplication::topLevelWindows();
    for (const QWindow *window : windows)
        if (window->isVisible() && window->modality() == Qt::ApplicationModal)
            return true;
    return false;
}

QTimer *afterDelay(double seconds, std::function<void()> fn, QObject *context)
{
    auto *timer = new QTimer(context ? context : QCoreApplication::instance());
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // The timer is also the connection's context, so deleting it or its parent drops the pending
    // call.
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fn = std::move(fn)] {
        if (applicationModalWindowIsUp()) {
            timer->start(modalRetryMs);
            return;
        }
        // Deferred, because deleting the timer here would destroy the lambda, and fn with it,
        // while it runs.
        timer->deleteLater();
        fn();
    });
    // Negative delays become 0; 0.25 seconds gives 250 ms.
    timer->start(int(std::llround(std::max(0.0, seconds) * 1000.0)));
    return timer;
}

} // namespace HXRunLoop
