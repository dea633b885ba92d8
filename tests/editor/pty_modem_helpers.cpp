#include "pty_modem_helpers.h"

#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

PtyModem::PtyModem()
{
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) {
        hangUp();
        return;
    }
    m_path = QString::fromLocal8Bit(::ptsname(m_master));
    // A pty starts cooked, as a real line does before a program sets it up.
    ::tcgetattr(m_master, &m_initial);
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PtyModem::readMaster);
    m_clock.start();
}

PtyModem::~PtyModem()
{
    hangUp();
}

void PtyModem::hangUp()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

struct termios PtyModem::attributes() const
{
    struct termios now {};
    ::tcgetattr(m_master, &now);
    return now;
}

bool PtyModem::isRaw() const
{
    const struct termios now = attributes();
    return !(now.c_lflag & (ICANON | ECHO | ISIG)) && !(now.c_oflag & OPOST) && now.c_cc[VTIME] == 10
        && now.c_cc[VMIN] == 0;
}

QByteArray PtyModem::received() const
{
    QByteArray all;
    for (const Chunk &chunk : m_chunks)
        all += chunk.bytes;
    return all;
}

void PtyModem::readMaster()
{
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        const QByteArray bytes(buffer, int(n));
        m_chunks.append({ m_clock.elapsed(), bytes });
        // Answered while the program holds the line raw: once it has put the line back (echo on), an
        // answer would only come back as its own echo.
        if (bytes.contains('\r') && !(attributes().c_lflag & ECHO))
            if (::write(m_master, "OK\r\n", 4) < 0) { }
    }
}
