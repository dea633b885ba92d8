// The network module: HTTP GETs and TCP connections over Qt Network, for HXNetworkFetch and HXTcpSocket.
#include "platform/HXNetworkFetch.h"
#include "platform/HXTcpSocket.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpSocket>

#include <type_traits>

namespace {
// A GET that starts in the constructor and gathers its body through take(), on each readyRead and
// once more at the end. A declared length or the bytes counted can lead to drop(), which fails the
// fetch for good.
class NetworkFetch : public HXNetworkFetch
{
public:
    NetworkFetch(const QUrl &address, const Options &options)
        : m_limit(options.limit)
    {
        if (!options.useProxy)
            m_manager.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest request(address);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
            options.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                    : QNetworkRequest::ManualRedirectPolicy);
        if (options.transferTimeoutMs > 0)
            request.setTransferTimeout(options.transferTimeoutMs);
        m_reply = m_manager.get(request);
        // Qt stops reading from the network while this much waits unread, so the part not yet
        // taken stays bounded too.
        m_reply->setReadBufferSize(64 * 1024);
        // Refuses an oversized reply before its body is taken. A reply without the header gives 0
        // and passes, so take() still has to count.
        connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
            if (m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > m_limit)
                drop();
        });
        connect(m_reply, &QNetworkReply::readyRead, this, &NetworkFetch::take);
        // Bytes still waiting at the end are taken before finished() is passed on, so listeners
        // see them in body().
        connect(m_reply, &QNetworkReply::finished, this, [this] {
            take();
            emit finished();
        });
    }
    ~NetworkFetch() override
    {
        // Disconnected first, since abort() emits finished() and the handler would otherwise run
        // on an object being destroyed. The reply is deleted before its manager, which goes with
        // the members.
        m_reply->disconnect(this);
        if (!m_reply->isFinished())
            m_reply->abort();
        delete m_reply;
    }

    bool isFinished() const override { return m_reply->isFinished(); }
    void abort() override { m_reply->abort(); }
    bool succeeded() const override
    {
        // A reply without an HTTP status gives 0 and fails. With redirects off, a 302 can finish
        // without an error and is refused by the 2xx range.
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return m_reply->isFinished() && !m_tooLarge && m_body.size() <= m_limit
            && m_reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    }
    QByteArray body() const override { return m_body; }

private:
    void drop()
    {
        // Set before abort(), whose finished() leads back into take(); the flag makes that call
        // return at once.
        m_tooLarge = true;
        m_reply->abort();
    }
    void take()
    {
        if (m_tooLarge || m_reply->bytesAvailable() <= 0)
            return;
        // Asks for one byte past the limit, to tell a full body from one too long: with a limit of
        // 100 and 90 held it reads at most 11, and a size of 101 calls drop().
        m_body += m_reply->read(m_limit + 1 - m_body.size());
        if (m_body.size() > m_limit)
            drop();
    }

    QNetworkAccessManager m_manager;
    QNetworkReply *m_reply = nullptr;
    qint64 m_limit = 0;
    QByteArray m_body;
    bool m_tooLarge = false;
};
} // namespace

extern "C" Q_DECL_EXPORT HXNetworkFetch *hxNetworkGet(const QUrl &address, const HXNetworkFetch::Options &options)
{
    // HXModules casts the symbol it finds without a check, so a signature that differs from the
    // header's has to fail here, at compile time.
    static_assert(std::is_same_v<decltype(&hxNetworkGet), HXNetworkGetFunction>);
    return new NetworkFetch(address, options);
}

namespace {
// Forwards the calls and signals of HXTcpSocket to a QTcpSocket, which it holds as a member and so
// closes with itself.
class TcpSocket : public HXTcpSocket
{
public:
    explicit TcpSocket(QObject *parent)
        : HXTcpSocket(parent)
    {
        connect(&m_socket, &QTcpSocket::connected, this, &HXTcpSocket::connected);
        connect(&m_socket, &QTcpSocket::bytesWritten, this, &HXTcpSocket::bytesWritten);
        connect(&m_socket, &QTcpSocket::readyRead, this, &HXTcpSocket::readyRead);
        connect(&m_socket, &QTcpSocket::disconnected, this, &HXTcpSocket::disconnected);
        connect(&m_socket, &QTcpSocket::errorOccurred, this, &HXTcpSocket::errorOccurred);
    }

    void connectToHost(const QString &host, quint16 port) override { m_socket.connectToHost(host, port); }
    // Returns how many bytes were accepted for sending, or -1 on an error; bytesWritten tells what
    // has gone out since.
    qint64 write(const QByteArray &data) override { return m_socket.write(data); }
    QByteArray readAll() override { return m_socket.readAll(); }
    void abort() override { m_socket.abort(); }
    bool isConnected() const override { return m_socket.state() == QAbstractSocket::ConnectedState; }
    bool remoteHostClosed() const override { return m_socket.error() == QAbstractSocket::RemoteHostClosedError; }
    QString errorString() const override { return m_socket.errorString(); }

private:
    QTcpSocket m_socket;
};
} // namespace

extern "C" Q_DECL_EXPORT HXTcpSocket *hxMakeTcpSocket(QObject *parent)
{
    static_assert(std::is_same_v<decltype(&hxMakeTcpSocket), HXMakeTcpSocketFunction>);
    return new TcpSocket(parent);
}
