#include "sync/OnlineDisk.h"

#include "platform/HXUserDefaults.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSslCertificate>

namespace {

int transferTimeout = 60000;

QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}

} // namespace

bool OnlineDisk::isValidHost(const QString &host)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(?:[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?|\[[0-9A-Fa-f:.]+\])(?::([0-9]{1,5}))?$)"));
    const QRegularExpressionMatch match = pattern.match(host);
    if (!match.hasMatch())
        return false;
    const QString port = match.captured(1);
    return port.isEmpty() || (port.toInt() > 0 && port.toInt() <= 65535);
}

bool OnlineDisk::isValidSegment(const QString &segment)
{
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
        return false;
    for (const QChar c : segment)
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control)
            return false;
    return true;
}

QUrl OnlineDisk::documentURL(const QString &host, const QString &userName, const QString &displayName)
{
    if (!isValidHost(host) || !isValidSegment(userName) || !isValidSegment(displayName))
        return QUrl();
    const QString address = QStringLiteral("https://") + host + QLatin1Char('/')
        + QString::fromLatin1(QUrl::toPercentEncoding(userName)) + QStringLiteral("/Documents/")
        + QString::fromLatin1(QUrl::toPercentEncoding(displayName));
    QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QUrl();
    return url;
}

QString OnlineDisk::secretKey(const QString &host, const QString &userName)
{
    return host + QLatin1Char('/') + userName;
}

QString OnlineDisk::statusText(int status)
{
    switch (status) {
    case 200: return text("no error");
    case 201: return text("created");
    case 202: return text("accepted");
    case 203: return text("non-authoritative information");
    case 204: return text("no content");
    case 205: return text("reset content");
    case 206: return text("partial content");
    case 207: return text("multi-status");
    case 300: return text("multiple choices");
    case 301: return text("moved permanently");
    case 302: return text("found");
    case 303: return text("see other");
    case 304: return text("not modified");
    case 305: return text("needs proxy");
    case 307: return text("temporarily redirected");
    case 308: return text("permanently redirected");
    case 400: return text("bad request");
    case 401: return text("unauthorized");
    case 402: return text("payment required");
    case 403: return text("forbidden");
    case 404: return text("not found");
    case 405: return text("method not allowed");
    case 406: return text("unacceptable");
    case 407: return text("proxy authentication required");
    case 408: return text("request timed out");
    case 409: return text("conflict");
    case 410: return text("no longer exists");
    case 411: return text("length required");
    case 412: return text("precondition failed");
    case 413: return text("request too large");
    case 414: return text("requested URL too long");
    case 415: return text("unsupported media type");
    case 416: return text("requested range not satisfiable");
    case 417: return text("expectation failed");
    case 423: return text("locked");
    case 424: return text("failed dependency");
    case 429: return text("too many requests");
    case 500: return text("internal server error");
    case 501: return text("unimplemented");
    case 502: return text("bad gateway");
    case 503: return text("service unavailable");
    case 504: return text("gateway timed out");
    case 505: return text("unsupported version");
    case 507: return text("insufficient storage");
    default:
        break;
    }
    if (status >= 100 && status < 200)
        return text("informational");
    if (status >= 200 && status < 300)
        return text("success");
    if (status >= 300 && status < 400)
        return text("redirected");
    if (status >= 400 && status < 500)
        return text("client error");
    if (status >= 500 && status < 600)
        return text("server error");
    return text("unknown status");
}

QSslConfiguration OnlineDisk::sslConfiguration(QStringList *problems)
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    const QVariant listed = HXUserDefaults::standardUserDefaults().objectForKey(CAFilesKey);
    QStringList files = listed.typeId() == QMetaType::QString ? QStringList { listed.toString() } : QStringList();
    if (listed.typeId() == QMetaType::QVariantList || listed.typeId() == QMetaType::QStringList)
        files = listed.toStringList();
    QList<QSslCertificate> extra;
    for (const QString &path : std::as_const(files)) {
        if (path.isEmpty())
            continue;
        const QList<QSslCertificate> certificates = QSslCertificate::fromPath(path, QSsl::Pem);
        if (certificates.isEmpty() && problems)
            problems->append(QStringLiteral("No certificate read from %1").arg(path));
        extra += certificates;
    }
    if (!extra.isEmpty())
        ssl.addCaCertificates(extra);
    // The server is always checked: its name and its chain.
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    return ssl;
}

OnlineDiskConnection::OnlineDiskConnection(const QUrl &url, const QSslConfiguration &ssl, QObject *parent)
    : QObject(parent), m_url(url), m_ssl(ssl), m_manager(new QNetworkAccessManager(this))
{
    connect(m_manager, &QNetworkAccessManager::authenticationRequired, this,
        [this](QNetworkReply *reply, QAuthenticator *authenticator) {
            if (reply != m_reply)
                return;
            m_answered = false;
            emit challenge(authenticator, m_challenges++);
            if (!m_answered)
                m_refused = true;
        });
}

OnlineDiskConnection::~OnlineDiskConnection()
{
    cancel();
}

void OnlineDiskConnection::setTransferTimeoutMs(int ms)
{
    transferTimeout = ms;
}

int OnlineDiskConnection::transferTimeoutMs()
{
    return transferTimeout;
}

void OnlineDiskConnection::get()
{
    QNetworkRequest request(m_url);
    request.setSslConfiguration(m_ssl);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Only within the same server: a challenge elsewhere would be answered with this account.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(transferTimeout);
    start(m_manager->get(request));
}

void OnlineDiskConnection::put(const QByteArray &body)
{
    QNetworkRequest request(m_url);
    request.setSslConfiguration(m_ssl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    // A redirected upload could arrive as a GET without its body and still read as success: a
    // redirection is a failure reply here.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(transferTimeout);
    start(m_manager->put(request, body));
}

void OnlineDiskConnection::start(QNetworkReply *reply)
{
    m_reply = reply;
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { onMetaData(); });
    connect(reply, &QNetworkReply::readyRead, this, [this] {
        if (!m_reply || m_failedAtResponse)
            return;
        if (!m_responded)
            onMetaData();
        const QByteArray chunk = m_reply->readAll();
        if (!chunk.isEmpty() && !m_failedAtResponse && !m_refused)
            emit data(chunk);
    });
    connect(reply, &QNetworkReply::finished, this, [this] { onFinished(); });
}

void OnlineDiskConnection::answerChallenge(QAuthenticator *challenge, const QString &user, const QString &password)
{
    challenge->setUser(user);
    challenge->setPassword(password);
    m_answered = true;
}

void OnlineDiskConnection::onMetaData()
{
    if (!m_reply || m_responded)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    // A refused challenge ends as a failure of its own, not as a reply.
    if (m_refused && status.toInt() == 401)
        return;
    m_responded = true;
    const int code = status.toInt();
    m_failedAtResponse = code < 200 || code > 299;
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    emit response(code, length.isValid() ? length.toLongLong() : -1);
}

void OnlineDiskConnection::onFinished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    if (!m_responded)
        onMetaData();
    if (!m_reply)
        return; // the response's handler stopped the connection
    m_reply = nullptr;
    reply->disconnect(this);
    reply->deleteLater();
    if (m_failedAtResponse)
        return;
    const QByteArray rest = reply->readAll();
    if (!rest.isEmpty() && !m_refused && reply->error() == QNetworkReply::NoError)
        emit data(rest);
    if (m_refused) {
        emit failed(text("The online disk refused the user name or password."), true);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError
            || reply->error() == QNetworkReply::TimeoutError;
        emit failed(timedOut ? text("The online disk did not answer in time.") : reply->errorString(), false);
        return;
    }
    emit finished();
}

void OnlineDiskConnection::cancel()
{
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        // Not inside the reply's own signal: aborting there makes it report its end twice.
        QMetaObject::invokeMethod(
            reply,
            [reply] {
                reply->abort();
                reply->deleteLater();
            },
            Qt::QueuedConnection);
    }
}
