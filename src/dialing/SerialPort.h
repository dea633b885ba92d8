#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <termios.h>

/// A modem's serial device, opened for dialing and put back as it was when closed.
///
/// Opening keeps the device's speeds, input flags and control characters, and sets what dialing
/// needs: the receiver on, modem control lines ignored, raw input (no canonical mode, echo or
/// signals), no output processing and a one-second read timeout. The attributes found at the open
/// belong to this port and are restored whenever it closes: by `closeSerialPort`, its destruction or
/// the application's quit. One dial at a time per device.
class SerialPort : public QObject
{
    Q_OBJECT

public:
    ~SerialPort() override;

    /// Opens and configures `path`; none, with the system's reason in `error`, when it cannot be
    /// opened or is not a terminal (nothing is then written to it).
    static SerialPort *openSerialPort(const QString &path, QString *error = nullptr);
    /// Whether a port on `path` is open in this process (a dial on it is under way).
    static bool isOpen(const QString &path);

    QString path() const { return m_path; }
    int fileDescriptor() const { return m_fd; }
    /// Writes all of `bytes`, repeating short and interrupted writes for up to two seconds; false
    /// with the reason when the device refuses them.
    bool writeToPort(const QByteArray &bytes, QString *error = nullptr);
    /// Restores the attributes found at the open and closes the device (nothing when closed).
    void closeSerialPort();

private:
    SerialPort() = default;
    QString m_path;
    int m_fd = -1;
    struct termios m_originalTTYAttrs {};
};
