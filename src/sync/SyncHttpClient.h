#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <functional>

class HXTcpSocket;

/// A small HTTP/1.1 client over a TCP socket (HXTcpSocket) for the phone's Wi-Fi server.
///
/// Qt's network manager normalises request paths ("//My%20Data" becomes "/My%20Data"), which asks the
/// phone for another file; this client sends the path exactly as given. One request per client at a
/// time; the answer comes once, on the thread of the client, through the completion function.
class SyncHttpClient : public QObject
{
    Q_OBJECT

public:
    static inline const int DefaultTimeoutMs = 60000;
    static inline const qint64 MaxBodyBytes = qint64(256) * 1024 * 1024;

    // Error codes in the style of the URL system the phone exchange was written against.
    static inline const int ErrorTimedOut = -1001;
    static inline const int ErrorCannotConnect = -1004;
    static inline const int ErrorConnectionLost = -1005;
    static inline const int ErrorBadServerResponse = -1011;
    static inline const int ErrorTooLarge = -1103;

    struct Reply {
        /// A whole HTTP reply came back (whatever its status).
        bool complete = false;
        int status = 0;
        QByteArray body;
        QString errorDescription;
        QString errorReason;
        int errorCode = 0;
    };
    using Completion = std::function<void(const Reply &)>;

    explicit SyncHttpClient(QObject *parent = nullptr);
    ~SyncHttpClient() override;

    /// Time allowed for the whole exchange without progress; tests shorten it.
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }

    /// GET of `path` (already percent-encoded, sent as is). A 3xx answer is followed once, to the same
    /// host and port.
    void get(const QString &host, quint16 port, const QByteArray &path, Completion done);
    /// POST of `body` to `path`; a 3xx answer is not followed.
    void post(const QString &host, quint16 port, const QByteArray &path, const QByteArray &contentType,
              const QByteArray &body, Completion done);
    /// Drops the request in progress; its completion never runs.
    void abort();
    bool busy() const { return m_socket != nullptr; }

    /// The request's bytes: request line, Host, Content-Type and Content-Length when given, the body.
    static QByteArray requestBytes(const QByteArray &method, const QString &host, quint16 port,
                                   const QByteArray &path, const QByteArray &contentType, const QByteArray &body);

private:
    void start();
    void onReadyRead();
    void onDisconnected();
    void onError();
    void onTimeout();
    /// Parses what has come so far; true when the reply is complete.
    bool parse(bool atEnd);
    void fail(int code, const QString &description, const QString &reason);
    void finish(Reply reply);
    void closeSocket();

    QString m_host;
    quint16 m_port = 0;
    QByteArray m_method;
    QByteArray m_path;
    QByteArray m_contentType;
    QByteArray m_body;
    bool m_followRedirect = false;
    Completion m_done;
    int m_timeoutMs = DefaultTimeoutMs;
    QTimer m_timer;
    HXTcpSocket *m_socket = nullptr;
    QByteArray m_in;
    bool m_sawHeaders = false;
    int m_status = 0;
    qint64 m_contentLength = -1;
    bool m_chunked = false;
    QByteArray m_location;
    qsizetype m_bodyStart = 0;
    QByteArray m_decoded;
    qsizetype m_chunkPos = 0;
};
