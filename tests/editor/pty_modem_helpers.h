#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <termios.h>

/// A modem on a pseudo-terminal: the program opens the slave's path; the test reads what arrives on
/// the master, with the time of each chunk, and answers "OK" to every command sent while the program
/// holds the line raw.
class PtyModem : public QObject
{
    Q_OBJECT

public:
    struct Chunk
    {
        qint64 ms;
        QByteArray bytes;
    };

    PtyModem();
    ~PtyModem() override;
    bool isValid() const { return m_master >= 0; }
    QString path() const { return m_path; }
    /// The slave's attributes as the program left them (read through the master).
    struct termios attributes() const;
    /// The attributes before the program opened the port.
    const struct termios &initialAttributes() const { return m_initial; }
    bool isRaw() const;
    /// Everything received so far.
    QByteArray received() const;
    const QList<Chunk> &chunks() const { return m_chunks; }
    void startClock() { m_clock.start(); }
    /// Closes the master: writes to the slave then fail.
    void hangUp();

private:
    void readMaster();

    int m_master = -1;
    QString m_path;
    struct termios m_initial {};
    QSocketNotifier *m_notifier = nullptr;
    QList<Chunk> m_chunks;
    QElapsedTimer m_clock;
};
