// The exchange's module, online-disk half: one GET or PUT over Qt Network for OnlineDiskConnection.
#include "sync/services/OnlineDiskTransfer.h"

#include "sync/OnlineDisk.h"

#include "platform/HXUserDefaults.h"

#include <QAuthenticator>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>

#include <type_traits>

namespace {

QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}

// The system's certificate authorities plus those of the PEM files named by `OnlineDiskCAFiles`;
// `problems` gets a line for each file that gave none.
QSslConfiguration sslConfiguration(QStringList *problems)
{
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    const QVariant listed = HXUserDefaults::standardUserDefaults().objectForKey(OnlineDisk::CAFilesKey);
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

} // namespace

OnlineDiskTransfer::OnlineDiskTransfer(const QUrl &url, QStringList *problems, QObject *parent)
    : QObject(parent), m_url(url), m_ssl(sslConfiguration(problems)), m_manager(new QNetworkAccessManager(this))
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

OnlineDiskTransfer::~OnlineDiskTransfer()
{
    cancel();
}

void OnlineDiskTransfer::get(int transferTimeoutMs)
{
    QNetworkRequest request(m_url);
    request.setSslConfiguration(m_ssl);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Only within the same server: a challenge elsewhere would be answered with this account.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setTransferTimeout(transferTimeoutMs);
    start(m_manager->get(request));
}

void OnlineDiskTransfer::put(const QByteArray &body, int transferTimeoutMs)
{
    QNetworkRequest request(m_url);
    request.setSslConfiguration(m_ssl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/octet-stream"));
    // A redirected upload could arrive as a GET without its body and still read as success: a
    // redirection is a failure reply here.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(transferTimeoutMs);
    start(m_manager->put(request, body));
}

void OnlineDiskTransfer::start(QNetworkReply *reply)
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

void OnlineDiskTransfer::answerChallenge(QAuthenticator *challenge, const QString &user, const QString &password)
{
    challenge->setUser(user);
    challenge->setPassword(password);
    m_answered = true;
}

void OnlineDiskTransfer::onMetaData()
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

void OnlineDiskTransfer::onFinished()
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

void OnlineDiskTransfer::cancel()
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

extern "C" Q_DECL_EXPORT QObject *quarlMakeOnlineDiskTransfer(const QUrl &url, QStringList *problems, QObject *parent)
{
    static_assert(std::is_same_v<decltype(&quarlMakeOnlineDiskTransfer), MakeOnlineDiskTransferFunction>);
    return new OnlineDiskTransfer(url, problems, parent);
}
