#pragma once

#include <QObject>

/// Lets the user stop a long loop that runs on the main thread: while it is installed, the user's
/// keyboard and mouse input to the program is swallowed, and Escape or Ctrl+period is noted. The loop
/// lets events through now and then (`processEvents`) and asks `stopRequested()` between items.
class HXStopKeyFilter : public QObject
{
    Q_OBJECT

public:
    /// Installs itself on the application for its lifetime.
    HXStopKeyFilter();
    ~HXStopKeyFilter() override;

    /// Delivers pending events (repaints, timers, and the user's input to this filter); then answers
    /// whether a stop key was pressed since the filter was made.
    bool processEventsAndCheck();
    bool stopRequested() const { return m_stopRequested; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_stopRequested = false;
};
