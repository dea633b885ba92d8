#pragma once

#include "DialPlan.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class SerialPort;

/// Carries out a dial plan without blocking the event loop: each step runs when the waits before it
/// have passed since the plan began (timers corrected by the elapsed time, so delays do not add up).
class DialRunner : public QObject
{
    Q_OBJECT

public:
    /// `ok` false when a write failed (`error` the reason); the plan stops there.
    using Done = std::function<void(bool ok, const QString &error)>;

    explicit DialRunner(QObject *parent = nullptr);

    /// Runs `plan`: writes go to `port` (none: writes are skipped), tones to the shared tone sink.
    void run(const DialPlan &plan, SerialPort *port, Done done);
    /// Stops at once; `done` is not called.
    void cancel();
    bool isRunning() const { return m_running; }

private:
    void step();

    DialPlan m_plan;
    qsizetype m_next = 0;
    qint64 m_dueMs = 0;
    QPointer<SerialPort> m_port;
    Done m_done;
    QElapsedTimer m_clock;
    QTimer m_timer;
    bool m_running = false;
};
