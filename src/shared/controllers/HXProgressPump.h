#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

/// The one way events reach the program while long work holds the main thread: a loop over records,
/// messages or datafiles, or a wait (a number of ticks, or until a reply or a sound ends). Only what the
/// screen and the work itself need is delivered: exposures and repaints (the progress sheet's among
/// them), timers (the busy indicator's, the wait's own) and the events the program posts itself. The
/// user's input never reaches a window meanwhile:
/// - a pump that holds the input (`Input::Held`, and every wait) leaves it in the window system's queue
///   and, when the pump ends, takes what waited and drops it, so nothing typed or clicked during the
///   work acts on a window after it;
/// - a pump that watches for the stop keys (`Input::StopKeys`) takes the input itself at each delivery:
///   Escape or Ctrl+period is noted as a stop (`stopRequested()`), every other key, click and wheel turn
///   goes nowhere.
/// A stop key held down is also read from the keyboard itself (`HXStopKeyMap`), which the importers ask
/// once per item.
///
/// Modal panels and message boxes run their own loops and are not pumps; a worker thread's own event
/// loop is not either.
class HXProgressPump : public QObject
{
    Q_OBJECT

public:
    static constexpr int Interval = 100; // milliseconds
    static constexpr int TicksPerSecond = 60;

    enum class Input { Held, StopKeys };

    explicit HXProgressPump(Input input = Input::Held);
    ~HXProgressPump() override;
    HXProgressPump(const HXProgressPump &) = delete;
    HXProgressPump &operator=(const HXProgressPump &) = delete;

    /// Delivers the pending events when the last delivery is at least `Interval` ago; answers whether
    /// it did.
    bool poll();
    /// Delivers them now.
    void pumpNow();
    /// Delivers them now; then answers whether a stop key was pressed since the pump was made.
    bool pumpAndCheck();
    bool stopRequested() const { return m_stopRequested; }

    /// One delivery of the pending events other than the user's input, for a step of long work that
    /// runs without a pump of its own (a sheet shown before the work, a progress increment).
    static void repaintNow();
    /// Delivers the pending events allowed by `flags` through `filter`, installed on the application
    /// meanwhile: the stop-key test without an X server reads the waiting key presses so.
    static void deliverThrough(QObject *filter, QEventLoop::ProcessEventsFlags flags);

    /// Holds the main thread for `ticks` sixtieths of a second, painting but taking no input.
    static void waitTicks(int ticks);

    /// A wait on the main thread for something that says when it ends (a reply, a sound), at most
    /// `limitMs`, painting but taking no input.
    class Wait
    {
    public:
        explicit Wait(int limitMs);
        ~Wait();
        Wait(const Wait &) = delete;
        Wait &operator=(const Wait &) = delete;

        /// Ends the wait when `sender` emits `signal`.
        template <typename Sender, typename Signal> void endOn(const Sender *sender, Signal signal)
        {
            QObject::connect(sender, signal, m_loop.get(), &QEventLoop::quit);
        }
        /// A function that ends the wait; called after the wait is over, it does nothing.
        std::function<void()> ender() const;
        /// Waits unless `ended` answers yes already; then answers `ended`.
        bool runUntil(const std::function<bool()> &ended);

    private:
        int m_limitMs;
        std::unique_ptr<QEventLoop> m_loop;
    };

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Input m_input;
    QElapsedTimer m_sinceLast;
    bool m_stopRequested = false;
};
