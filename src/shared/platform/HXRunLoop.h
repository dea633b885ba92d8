#pragma once

#include <QObject>

#include <functional>

class QTimer;

/// Timers of the main run loop in its default mode.
///
/// Qt timers also fire inside the nested loop of an application-modal dialog; these calls wait
/// until no application-modal window is up, as the original run loop's default mode did.
namespace HXRunLoop {
/// Calls `fn` once, `seconds` from now (on the main thread), but never while an application-modal
/// window is shown: then the call waits until it is gone. When `context` is destroyed first, nothing
/// is called. Deleting the returned timer cancels the call.
QTimer *afterDelay(double seconds, std::function<void()> fn, QObject *context = nullptr);
/// True while an application-modal window is visible.
bool applicationModalWindowIsUp();
} // namespace HXRunLoop
