/*
 * Sends one HTTP request over a raw socket and gathers the answer until it is whole. get() and
 * post() store the request and call start(), which resets the parsing state and connects; the
 * bytes go out once the socket is connected. Incoming data collects in m_in, and parse() runs over
 * it after each read and once more when the connection closes. Replies and failures alike leave
 * through finish(), which closes the socket before it calls the completion. A null m_socket means
 * idle, so the socket and timer slots return at once when it is null.
 */
#include "sync/SyncHttpClient.h"

#include "platform/HXTcpSocket.h"

#include <QTimer>
#include <QUrl>

SyncHttpClient::SyncHttpClient(QObject *parent) : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SyncHttpClient::onTimeout);
}

SyncHttpClient::~SyncHttpClient()
{
    // Cleared so that no completion can run while the client is being destroyed.
    m_done = nullptr;
    closeSocket();
}

QByteArray SyncHttpClient::requestBytes(const QByteArray &method, const QString &host, quint16 port,
                                        const QByteArray &path, const QByteArray &contentType, const QByteArray &body)
{
    QByteArray out;
    out.reserve(body.size() + 256);
    out += method + ' ' + path + " HTTP/1.1\r\n";
    out += "Host: " + host.toUtf8() + ':' + QByteArray::number(port) + "\r\n";
    out += "Accept: */*\r\n";
    // The phone is asked to close after its answer, which also marks the end of a body sent
    // without a length.
    out += "Connection: close\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    // A POST with an empty body still sends "Content-Length: 0", so the receiver does not wait for
    // one; a GET without a body sends no such header.
    if (method == "POST" || !body.isEmpty())
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "\r\n";
    out += body;
    return out;
}

void SyncHttpClient::get(const QString &host, quint16 port, const QByteArray &path, Completion done)
{
    // Drops an earlier request and its completion before the fields below are overwritten.
    abort();
    m_host = host;
    m_port = port;
    m_method = "GET";
    m_path = path;
    m_contentType.clear();
    m_body.clear();
    m_followRedirect = true;
    m_done = std::move(done);
    start();
}

void SyncHttpClient::post(const QString &host, quint16 port, const QByteArray &path, const QByteArray &contentType,
                          const QByteArray &body, Completion done)
{
    abort();
    m_host = host;
    m_port = port;
    m_method = "POST";
    m_path = path;
    m_contentType = contentType;
    m_body = body;
    m_followRedirect = false;
    m_done = std::move(done);
    start();
}

void SyncHttpClient::abort()
{
    m_done = nullptr;
    m_timer.stop();
    closeSocket();
}

// Also used by parse() to follow a redirect, so it resets only what belongs to the answer; the
// request fields and m_done stay as they were.
void SyncHttpClient::start()
{
    closeSocket();
    m_in.clear();
    m_decoded.clear();
    m_sawHeaders = false;
    m_status = 0;
    m_contentLength = -1;
    m_chunked = false;
    m_location.clear();
    m_bodyStart = 0;
    m_chunkPos = 0;

    m_socket = HXTcpSocket::make(this);
    if (!m_socket) {
        // No network module: reported later, as a refused connection would be.
        QTimer::singleShot(0, this, [this] {
            fail(ErrorCannotConnect, tr("Could not connect to the server."), tr("The network cannot be reached."));
        });
        return;
    }
    connect(m_socket, &HXTcpSocket::connected, this, [this] {
        m_socket->write(requestBytes(m_method, m_host, m_port, m_path, m_contentType, m_body));
    });
    // Progress in either direction restarts the timer, so the timeout limits silence and not the
    // length of the whole transfer.
    connect(m_socket, &HXTcpSocket::bytesWritten, this, [this] { m_timer.start(m_timeoutMs); });
    connect(m_socket, &HXTcpSocket::readyRead, this, &SyncHttpClient::onReadyRead);
    connect(m_socket, &HXTcpSocket::disconnected, this, &SyncHttpClient::onDisconnected);
    connect(m_socket, &HXTcpSocket::errorOccurred, this, &SyncHttpClient::onError);
    m_timer.start(m_timeoutMs);
    m_socket->connectToHost(m_host, m_port);
}

void SyncHttpClient::closeSocket()
{
    if (!m_socket)
        return;
    // The member is cleared and the signals are disconnected before abort(), so closing cannot
    // re-enter the slots. The object is deleted later because this may run inside one of the
    // socket's own signals.
    HXTcpSocket *socket = m_socket;
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void SyncHttpClient::onReadyRead()
{
    if (!m_socket)
        return;
    m_timer.start(m_timeoutMs);
    m_in += m_socket->readAll();
    // m_in also holds chunk framing and, before the headers are parsed, the header bytes, hence
    // the 65536 bytes of slack. parse() applies the exact limit to the body.
    if (m_in.size() - m_bodyStart > MaxBodyBytes + 65536) {
        fail(ErrorTooLarge, tr("The phone's reply is too large."), tr("The reply is larger than 256 MB."));
        return;
    }
    parse(false);
}

void SyncHttpClient::onDisconnected()
{
    if (!m_socket)
        return;
    // The last bytes may arrive together with the close, so they are read before the final parse.
    // If that still leaves the reply incomplete, a promised length or a closing chunk never came.
    m_in += m_socket->readAll();
    if (parse(true))
        return;
    if (m_socket)
        fail(ErrorConnectionLost, tr("The network connection was lost."),
             tr("The phone closed the connection before its reply was complete."));
}

void SyncHttpClient::onError()
{
    if (!m_socket)
        return;
    // A close by the phone can be the regular end of a reply, so it is parsed as such before
    // anything counts as an error.
    if (m_socket->remoteHostClosed()) {
        onDisconnected();
        return;
    }
    // m_sawHeaders covers a socket that no longer reports itself connected although the phone had
    // already answered.
    const bool connected = m_socket->isConnected() || m_sawHeaders;
    const QString reason = m_socket->errorString();
    if (connected)
        fail(ErrorConnectionLost, tr("The network connection was lost."), reason);
    else
        fail(ErrorCannotConnect, tr("Could not connect to the server."), reason);
}

void SyncHttpClient::onTimeout()
{
    if (!m_socket)
        return;
    fail(ErrorTimedOut, tr("The request timed out."), tr("The phone did not answer in time."));
}

// Returns true when nothing more is to be read for this attempt: the reply was delivered, the
// request failed, or a redirect started a new one. False means wait for more bytes; the parsing
// position is kept in members between calls.
bool SyncHttpClient::parse(bool atEnd)
{
    // Interim answers (1xx) are passed over in place, in one loop, and dropped together: a reply that
    // holds many of them costs time in its length.
    for (qsizetype start = 0; !m_sawHeaders;) {
        const qsizetype end = m_in.indexOf("\r\n\r\n", start);
        if (end < 0) {
            m_in.remove(0, start);
            if (atEnd)
                fail(m_in.isEmpty() ? ErrorConnectionLost : ErrorBadServerResponse,
                     m_in.isEmpty() ? tr("The network connection was lost.") : tr("The server's reply was not HTTP."),
                     tr("The phone closed the connection without a complete reply."));
            return atEnd;
        }
        const QList<QByteArray> lines = m_in.sliced(start, end - start).split('\n');
        const QList<QByteArray> statusLine = lines.value(0).trimmed().split(' ');
        bool ok = false;
        // "HTTP/1.1 200 OK" splits into three parts, and part 1 gives 200. value() yields an empty
        // array for a missing part, so a short line ends as malformed instead of reading out of
        // range.
        m_status = statusLine.value(1).toInt(&ok);
        if (!statusLine.value(0).startsWith("HTTP/1.") || !ok || m_status < 100 || m_status > 999) {
            fail(ErrorBadServerResponse, tr("The server's reply was not HTTP."), tr("The status line is malformed."));
            return true;
        }
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                m_contentLength = value.toLongLong(&ok);
                if (!ok || m_contentLength < 0) {
                    fail(ErrorBadServerResponse, tr("The server's reply was not HTTP."),
                         tr("The content length is malformed."));
                    return true;
                }
            } else if (name == "transfer-encoding") {
                m_chunked = value.toLower().contains("chunked");
            } else if (name == "location") {
                m_location = value;
            }
        }
        if (m_status >= 100 && m_status < 200) {
            // An interim answer: the real one follows.
            start = end + 4;
            // A length or chunking named in the interim answer must not be applied to the real
            // one.
            m_contentLength = -1;
            m_chunked = false;
            continue;
        }
        m_bodyStart = end + 4;
        m_chunkPos = m_bodyStart;
        m_sawHeaders = true;
        // Refused on the announced length alone, before any memory is reserved for it.
        if (m_contentLength > MaxBodyBytes) {
            fail(ErrorTooLarge, tr("The phone's reply is too large."), tr("The reply is larger than 256 MB."));
            return true;
        }
        if (m_contentLength > 0)
            m_in.reserve(m_bodyStart + m_contentLength);
    }

    Reply reply;
    reply.status = m_status;
    // These two statuses carry no body, whatever the headers say, so nothing is waited for.
    if (m_status == 204 || m_status == 304) {
        reply.complete = true;
    } else if (m_chunked) {
        // Takes whole chunks only. With "5\r\nhello\r\n0\r\n\r\n" the size line ends at offset 1,
        // the data starts at 3, and m_chunkPos moves to 1 + 2 + 5 + 2 = 10, where the size 0 ends
        // the body. A partly received chunk leaves m_chunkPos in place, so the next call resumes
        // there.
        for (;;) {
            const qsizetype lineEnd = m_in.indexOf("\r\n", m_chunkPos);
            if (lineEnd < 0)
                break;
            QByteArray sizeText = m_in.mid(m_chunkPos, lineEnd - m_chunkPos);
            // A size line may carry an extension after a semicolon: "1a;x" is read as hexadecimal
            // 1a, 26 bytes.
            if (const qsizetype semi = sizeText.indexOf(';'); semi >= 0)
                sizeText.truncate(semi);
            bool ok = false;
            const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0 || m_decoded.size() + size > MaxBodyBytes) {
                if (ok && size >= 0)
                    fail(ErrorTooLarge, tr("The phone's reply is too large."), tr("The reply is larger than 256 MB."));
                else
                    fail(ErrorBadServerResponse, tr("The server's reply was not HTTP."),
                         tr("A chunk size is malformed."));
                return true;
            }
            if (size == 0) {
                reply.complete = true;
                reply.body = m_decoded;
                break;
            }
            if (m_in.size() < lineEnd + 2 + size + 2)
                break;
            m_decoded += m_in.mid(lineEnd + 2, size);
            m_chunkPos = lineEnd + 2 + size + 2;
        }
    } else if (m_contentLength >= 0) {
        if (m_in.size() - m_bodyStart >= m_contentLength) {
            reply.complete = true;
            reply.body = m_in.mid(m_bodyStart, m_contentLength);
        }
    } else if (atEnd) {
        // With neither a length nor chunks, only the close of the connection shows where the body
        // ends.
        reply.complete = true;
        reply.body = m_in.mid(m_bodyStart);
        if (reply.body.size() > MaxBodyBytes) {
            fail(ErrorTooLarge, tr("The phone's reply is too large."), tr("The reply is larger than 256 MB."));
            return true;
        }
    }
    if (!reply.complete)
        return false;

    if (m_followRedirect && m_status >= 300 && m_status < 400 && !m_location.isEmpty()) {
        // Cleared before the restart, so a second 3xx answer is handed to the completion as it is.
        m_followRedirect = false;
        QByteArray path;
        // A location starting with "//" names a host, not a path, so it goes through the host
        // check below. Without a scheme it fails there, as a relative "b.html" does, and the 3xx
        // reply is delivered unfollowed.
        if (m_location.startsWith('/') && !m_location.startsWith("//")) {
            path = m_location;
        } else {
            const QUrl target = QUrl::fromEncoded(m_location);
            const QUrl base(QStringLiteral("http://%1:%2/").arg(m_host).arg(m_port));
            if (target.isValid() && target.scheme() == QLatin1String("http")
                && target.host() == base.host() && target.port(80) == m_port) {
                const QByteArray encoded = target.toEncoded();
                const qsizetype authorityEnd = encoded.indexOf('/', encoded.indexOf("//") + 2);
                path = authorityEnd < 0 ? QByteArray("/") : encoded.mid(authorityEnd);
            }
        }
        if (!path.isEmpty()) {
            m_path = path;
            start();
            return true;
        }
    }
    finish(reply);
    return true;
}

// The reply keeps complete false; its status is 0 unless a status line had already been read.
void SyncHttpClient::fail(int code, const QString &description, const QString &reason)
{
    Reply reply;
    reply.errorCode = code;
    reply.errorDescription = description;
    reply.errorReason = reason;
    reply.status = m_status;
    finish(reply);
}

void SyncHttpClient::finish(Reply reply)
{
    m_timer.stop();
    closeSocket();
    // Moved out and cleared before the call, so the completion runs at most once and may itself
    // start a new request on this client.
    Completion done = std::move(m_done);
    m_done = nullptr;
    if (done)
        done(reply);
}
