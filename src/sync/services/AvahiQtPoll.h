#pragma once

#include <avahi-common/watch.h>

#include <QObject>

/// Avahi's event-loop interface (`AvahiPoll`) over Qt's: file-descriptor watches become `QSocketNotifier`s and
/// time-outs single-shot `QTimer`s, so every Avahi callback runs on the thread that owns this object,
/// inside its event loop. Outlives every client made over `api()`.
class AvahiQtPoll : public QObject
{
    Q_OBJECT

public:
    explicit AvahiQtPoll(QObject *parent = nullptr);
    ~AvahiQtPoll() override;

    const ::AvahiPoll *api() const { return &m_api; }

private:
    ::AvahiPoll m_api {};
};
