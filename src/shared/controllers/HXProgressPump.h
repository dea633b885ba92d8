#pragma once

#include <QElapsedTimer>

/// Keeps the windows of a long loop on the main thread painted: `poll()` costs next to nothing, and
/// about every 100 ms it delivers the pending events other than the user's input (exposures, repaints,
/// the timer that moves a busy indicator). The user's input waits meanwhile, and what waited is dropped
/// when the pump ends, so nothing typed or clicked during the loop acts on a window after it (a stop
/// key is read from the keyboard itself, not from its events).
class HXProgressPump
{
public:
    static constexpr int Interval = 100; // milliseconds

    HXProgressPump();
    ~HXProgressPump();
    HXProgressPump(const HXProgressPump &) = delete;
    HXProgressPump &operator=(const HXProgressPump &) = delete;

    /// Delivers the pending events when the last delivery is at least `Interval` ago; answers whether
    /// it did.
    bool poll();
    /// Delivers them now.
    void pumpNow();

private:
    QElapsedTimer m_sinceLast;
    bool m_delivered = false;
};
