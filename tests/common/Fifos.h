#pragma once

// A FIFO where a file is expected, without a hang: a reader that opens it and waits for a writer is let go.
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport {

/// A FIFO at `path` while it lives. When something opens it to read and waits for a writer, after
/// `releaseAfterMs` the watchdog's thread opens it to write and closes it again: the reader then finds
/// it empty and goes on, so a program that blocks on it is caught by the test's clock, not left hanging.
class FifoWithWatchdog
{
public:
    explicit FifoWithWatchdog(const QString &path, int releaseAfterMs = 4000)
        : m_path(QFile::encodeName(path))
    {
        m_made = ::mkfifo(m_path.constData(), 0644) == 0;
        if (!m_made)
            return;
        m_thread = std::thread([this, releaseAfterMs] {
            QElapsedTimer clock;
            clock.start();
            while (!m_stop.load()) {
                if (clock.elapsed() >= releaseAfterMs) {
                    // Opening to write without blocking succeeds only while a reader waits.
                    const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0) {
                        ::close(fd);
                        m_released.store(true);
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~FifoWithWatchdog()
    {
        m_stop.store(true);
        if (m_thread.joinable())
            m_thread.join();
        if (m_made)
            ::unlink(m_path.constData());
    }
    FifoWithWatchdog(const FifoWithWatchdog &) = delete;
    FifoWithWatchdog &operator=(const FifoWithWatchdog &) = delete;

    bool made() const { return m_made; }
    /// Whether a reader waited on the FIFO and had to be let go.
    bool released() const { return m_released.load(); }

private:
    QByteArray m_path;
    bool m_made = false;
    std::atomic<bool> m_stop { false };
    std::atomic<bool> m_released { false };
    std::thread m_thread;
};

} // namespace TestSupport
