/*
 * Prepares a modem device for dialing, writes to it and restores it afterwards. openSerialPort
 * hands out a configured port and enters its path in a process-wide set; isOpen looks there, and
 * closeSerialPort takes the entry out. The descriptor tells open from closed, with -1 meaning
 * closed.
 */
#include "SerialPort.h"

#include "controllers/HXApplication.h"

#include <QWidget>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
QSet<QString> &openPaths()
{
    static QSet<QString> paths;
    return paths;
}

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Symbolic links are resolved so that two names of one device share one entry; a path that cannot
// be resolved stands for itself.
QString key(const QString &path)
{
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? path : canonical;
}
} // namespace

SerialPort *SerialPort::openSerialPort(const QString &path, QString *error)
{
    const QByteArray device = path.toUtf8();
    // No controlling terminal taken, and no wait for a carrier on a real line.
    const int fd = ::open(device.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (error)
            *error = systemError(errno);
        return nullptr;
    }
    struct termios original {};
    if (::tcgetattr(fd, &original) != 0) {
        // The reason is read before ::close, which may change errno.
        if (error)
            *error = systemError(errno);
        ::close(fd);
        return nullptr;
    }
    struct termios raw = original;
    raw.c_cflag |= (CREAD | CLOCAL);
    raw.c_lflag &= ~(ICANON | ECHO | ECHOE | ISIG);
    raw.c_oflag &= ~OPOST;
    raw.c_cc[VMIN] = 0;
    raw.c_cc[VTIME] = 10;
    if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
        if (error)
            *error = systemError(errno);
        ::close(fd);
        return nullptr;
    }
    auto *port = new SerialPort;
    port->m_path = path;
    port->m_fd = fd;
    port->m_originalTTYAttrs = original;
    openPaths().insert(key(path));
    // Without an application object, the restore rests on closeSerialPort or the destructor.
    if (HXApplication *app = HXApplication::sharedApplication())
        app->addClosingSteps(port, [port] { port->closeSerialPort(); });
    return port;
}

bool SerialPort::isOpen(const QString &path)
{
    return openPaths().contains(key(path));
}

SerialPort::~SerialPort()
{
    closeSerialPort();
}

bool SerialPort::writeToPort(const QByteArray &bytes, QString *error)
{
    if (m_fd < 0) {
        if (error)
            *error = systemError(EBADF);
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written > 0) {
            done += written;
            continue;
        }
        // A write that returns 0 sets no errno, so it is treated like a full output queue.
        const int code = written < 0 ? errno : EAGAIN;
        // The two seconds count from the start of the call, not from the last progress, and are
        // checked only when a write makes none.
        if ((code == EINTR || code == EAGAIN) && clock.elapsed() < 2000) {
            if (code == EAGAIN)
                QThread::msleep(5);
            continue;
        }
        if (error)
            *error = systemError(code);
        return false;
    }
    return true;
}

void SerialPort::closeSerialPort()
{
    if (m_fd < 0)
        return;
    ::tcsetattr(m_fd, TCSANOW, &m_originalTTYAttrs);
    ::close(m_fd);
    // This lets the destructor follow an explicit close without closing a descriptor number that
    // has since been reused.
    m_fd = -1;
    openPaths().remove(key(m_path));
}
