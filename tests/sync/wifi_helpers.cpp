/*
 * Plays the phone's side of the exchange inside the test process. A small HTTP server gathers each
 * connection's bytes until a request is complete, then the chosen fault decides whether it answers
 * properly, wrongly or not at all; what one POST stores is what the next GET receives. Beside it,
 * a fake discovery reports fixed phones from timers, and a capture object diverts standard error
 * into a file. Server and discovery work through signals and timers, so a test has to keep the
 * event loop running while it waits.
 */
#include "wifi_helpers.h"

#include "sync/PortNumberSheetController.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace WiFiTesting {

PortNumberSheetController *shownChoice()
{
    for (HXSheetController *sheet : HXSheetController::pool())
        if (auto *choice = qobject_cast<PortNumberSheetController *>(sheet); choice && choice->isVisible())
            return choice;
    return nullptr;
}

// Points descriptor 2 itself at the file, so output that bypasses stdio is caught too. The file
// name holds only the process id, so keep one capture alive at a time.
StandardErrorCapture::StandardErrorCapture()
    : m_path(QDir::temp().filePath(QStringLiteral("quarl-stderr-%1").arg(getpid())))
{
    // Text buffered before this point belongs to the old destination and must leave before the
    // descriptor changes.
    std::fflush(stderr);
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return;
    // Keeps the old destination open for the destructor. If the file could not be opened, m_saved
    // stays -1 and nothing is put back.
    m_saved = ::dup(STDERR_FILENO);
    ::dup2(fd, STDERR_FILENO);
    ::close(fd);
}

StandardErrorCapture::~StandardErrorCapture()
{
    // Pushes the last buffered text into the file while descriptor 2 still leads there.
    std::fflush(stderr);
    if (m_saved >= 0) {
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
    }
    // What was held back still reaches the test's log.
    const QByteArray held = text();
    std::fwrite(held.constData(), 1, size_t(held.size()), stderr);
    QFile::remove(m_path);
}

QByteArray StandardErrorCapture::text() const
{
    std::fflush(stderr);
    return fileContents(m_path);
}

// The exchange makes the connection on the first call only, so listening again does not run the
// handler twice. While the server already listens, the call returns true without looking at the
// address.
bool FakePhone::listen(const QString &address)
{
    if (!std::exchange(m_connected, true))
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
        });
    return m_server.isListening() || m_server.listen(QHostAddress(address), 8088);
}

void FakePhone::onRead(QTcpSocket *socket)
{
    // A request may arrive in several pieces, so each socket has its own buffer and every piece
    // starts the check again.
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    if (postHeadersArrived && buffer.startsWith("POST ")) {
        requests << buffer.left(end + 4);
        postHeadersArrived();
        socket->abort();
        return;
    }
    qint64 length = 0;
    // Without this header the length stays 0, as for a plain GET, and the request is complete at
    // its blank line. 15 is the length of "content-length:".
    for (const QByteArray &line : buffer.left(end).split('\n'))
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    // With the blank line at 100 and a length of 50, 154 bytes are needed: 100, the 4 of the
    // separator and the body.
    if (buffer.size() < end + 4 + length)
        return;
    const QByteArray request = buffer;
    requests << request;
    const bool isGet = request.startsWith("GET ");
    auto answer = [socket](const QByteArray &status, const QByteArray &body) {
        socket->write(
            "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
    };
    if (isGet) {
        if (fault == GetStalled)
            return;
        if (fault == GetHeldBack) {
            // The body is fixed now, so a later change to the stored copy does not alter this
            // answer. With the socket as context, the timer is dropped if the socket is destroyed
            // first.
            const QByteArray body = stored.isEmpty() ? QByteArray("File not found") : stored;
            QTimer::singleShot(5000, socket, [answer, body] { answer("200 OK", body); });
            return;
        }
        if (fault == GetDropped) {
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + stored.left(stored.size() / 2));
            socket->disconnectFromHost();
        } else if (fault == GetHtml) {
            answer("200 OK", "<html>busy</html>");
        } else if (fault == Get500) {
            answer("500 Internal Server Error", "");
        } else if (fault == GetBroken) {
            // Looks like the phone's copy, but is cut short: no reader can take it.
            answer("200 OK", stored.left(stored.indexOf("<key>CurrentlySelected</key>") + 40));
        } else {
            answer("200 OK", stored.isEmpty() ? QByteArray("File not found") : stored);
        }
        // The phone's server page is closed before the upload: the connection is refused.
        if (fault == PostRefused)
            m_server.close();
        return;
    }
    if (fault == PostStalled)
        return;
    if (fault == PostDropped) {
        socket->abort();
        return;
    }
    if (fault == Post500) {
        answer("500 Internal Server Error", "");
        return;
    }
    // Store the file part: after the second part's header, up to the closing boundary line.
    const QByteArray body = request.mid(end + 4);
    const QByteArray header = "Content-Type: application/octet-stream\r\n\r\n";
    // The header is 42 bytes long: found at 200, the file starts at 242, and a closing boundary at
    // 1242 gives 1000 bytes. Searching for the boundary from the end keeps the same bytes inside
    // the data from cutting it short.
    const qsizetype start = body.indexOf(header) + header.size();
    const qsizetype stop = body.lastIndexOf("\r\n--0xKhTmLbOuNdArY--\r\n");
    stored = body.mid(start, stop - start);
    if (postStored)
        postStored();
    answer("200 OK", "ok");
}

FakeDiscovery::FakeDiscovery(QObject *parent, QList<Phone> phones)
    : ServiceDiscovery(parent)
    , m_phones(std::move(phones))
{
}

// The timer delivers the phones after browse() has returned. The flag says whether more follow:
// three phones give true, true, false.
void FakeDiscovery::browse(const QString &)
{
    QTimer::singleShot(10, this, [this] {
        for (int i = 0; i < m_phones.size(); ++i)
            emit serviceFound(m_phones.at(i).name, i + 1 < m_phones.size());
    });
}

// Success gives two addresses, with the IPv6 loopback ahead of the phone's own, so the receiver
// has to cope with both. A name that is not in the list gets no signal at all.
void FakeDiscovery::resolve(const QString &name, int timeout)
{
    QTimer::singleShot(10, this, [this, name] {
        for (const Phone &phone : std::as_const(m_phones))
            if (phone.name == name && phone.resolves)
                emit serviceResolved(name, { QStringLiteral("::1"), phone.address }, phone.port);
    });
    // A phone that never answers the resolve, as the daemon reports it when the time is up.
    for (const Phone &phone : std::as_const(m_phones))
        if (phone.name == name && !phone.resolves)
            QTimer::singleShot(timeout, this, [this, name] { emit resolveFailed(name); });
}

} // namespace WiFiTesting
