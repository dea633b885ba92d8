/*
 * Runs a plan as a small state machine: run() resets the position, the due time and the clock, and
 * step() then carries out entries until a wait lies in the future. The single-shot timer calls
 * step() again from there. Completion, a failed write or cancel() ends the run.
 */
#include "DialRunner.h"

#include "SerialPort.h"
#include "ToneSink.h"

DialRunner::DialRunner(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &DialRunner::step);
}

void DialRunner::run(const DialPlan &plan, SerialPort *port, Done done)
{
    cancel();
    m_plan = plan;
    m_next = 0;
    m_dueMs = 0;
    m_port = port;
    m_done = std::move(done);
    m_running = true;
    m_clock.start();
    step();
}

void DialRunner::cancel()
{
    m_timer.stop();
    m_running = false;
    m_done = {};
}

void DialRunner::step()
{
    while (m_running && m_next < m_plan.size()) {
        const DialStep &current = m_plan.at(m_next);
        if (current.kind == DialStep::Wait) {
            // Ticks of 1/60 s counted from the plan's start.
            m_dueMs += qint64(current.ticks) * 1000 / 60;
            ++m_next;
            // A wait already overdue is not slept again: with 1000 ms due and 1010 ms elapsed,
            // remaining is -10 and the next step follows at once.
            const qint64 remaining = m_dueMs - m_clock.elapsed();
            if (remaining > 0) {
                m_timer.start(int(remaining));
                return;
            }
            continue;
        }
        if (current.kind == DialStep::Write && m_port) {
            QString error;
            if (!m_port->writeToPort(current.bytes, &error)) {
                m_running = false;
                if (Done done = std::exchange(m_done, {}))
                    done(false, error);
                return;
            }
        } else if (current.kind == DialStep::Tones) {
            if (ToneSink *sink = ToneSink::shared())
                sink->play(ToneGenerator::render(current.digits));
        }
        ++m_next;
    }
    if (!m_running)
        return;
    // Cleared before the callback, which is itself moved out of m_done, so the callback may call
    // cancel() or run() while it executes.
    m_running = false;
    if (Done done = std::exchange(m_done, {}))
        done(true, QString());
}
