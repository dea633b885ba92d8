/*
 * Builds and checks the addresses of documents on the online disk, words HTTP statuses, and
 * carries transfers through a network module looked up at run time. A connection asks the module
 * for a transfer object, forwards its signals as its own and drives it by method name, so the
 * program needs no link to the module's classes. When no transfer object could be made, the
 * connection still exists, and get() or put() reports the failure through the same failed signal.
 */
#include "sync/OnlineDisk.h"

#include "platform/HXUserDefaults.h"

#include "platform/HXModules.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimer>

namespace {

// Milliseconds, shared by all connections and handed over at each get() or put().
int transferTimeout = 60000;

QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}

} // namespace

// Accepts a name or dotted address, or a bracketed IPv6 address, with an optional port. Slash,
// '@', '?' and '#' do not fit the pattern, so a host cannot bring a path, a user or a query into
// the address documentURL() builds from it.
bool OnlineDisk::isValidHost(const QString &host)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(?:[A-Za-z0-9](?:[A-Za-z0-9.-]*[A-Za-z0-9])?|\[[0-9A-Fa-f:.]+\])(?::([0-9]{1,5}))?$)"));
    const QRegularExpressionMatch match = pattern.match(host);
    if (!match.hasMatch())
        return false;
    const QString port = match.captured(1);
    // The pattern allows at most five digits, so toInt() cannot overflow. No port passes, 8080
    // passes, 0 and 70000 fail.
    return port.isEmpty() || (port.toInt() > 0 && port.toInt() <= 65535);
}

// A segment must stay one step of the path. Percent-encoding leaves dots as they are, so "." and
// ".." have to be refused here, or they could be resolved as moves within the path; a name such as
// "a..b" is fine.
bool OnlineDisk::isValidSegment(const QString &segment)
{
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String(".."))
        return false;
    for (const QChar c : segment)
        if (c == QLatin1Char('/') || c.category() == QChar::Other_Control)
            return false;
    return true;
}

// Returns an empty QUrl when any part is refused, so callers must test the result before using it.
QUrl OnlineDisk::documentURL(const QString &host, const QString &userName, const QString &displayName)
{
    if (!isValidHost(host) || !isValidSegment(userName) || !isValidSegment(displayName))
        return QUrl();
    // The host goes in unencoded because its colon and brackets are syntax. The other parts are
    // encoded, so "plan 1?" becomes "plan%201%3F" and its question mark cannot start a query. The
    // encoded bytes are plain ASCII, so fromLatin1 loses nothing.
    const QString address = QStringLiteral("https://") + host + QLatin1Char('/')
        + QString::fromLatin1(QUrl::toPercentEncoding(userName)) + QStringLiteral("/Documents/")
        + QString::fromLatin1(QUrl::toPercentEncoding(displayName));
    // Strict mode makes a malformed address invalid instead of letting QUrl repair it into
    // something else.
    QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return QUrl();
    return url;
}

// A valid host holds no slash, so the first slash always parts host from user. Nothing is
// normalised: the same host in other letter case gives another key, and so another entry.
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
    // Codes without wording of their own fall back to their class: 418 gives "client error" and
    // 299 "success", while 0 or 600 reach "unknown status".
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

OnlineDiskConnection::OnlineDiskConnection(const QUrl &url, QStringList *problems, QObject *parent)
    : QObject(parent)
{
    const auto make = HXModules::function<MakeOnlineDiskTransferFunction>(
        QStringLiteral("QuarlExchange"), "quarlMakeOnlineDiskTransfer");
    // The transfer becomes this object's child. It stays null when the module's function is not
    // found or makes nothing, and each method below tests for that.
    m_transfer = make ? make(url, problems, this) : nullptr;
    if (!m_transfer)
        return;
    // The module's signals are ours: connected by signature, as the module knows no class of the program.
    connect(m_transfer, SIGNAL(challenge(QAuthenticator *, int)), this, SIGNAL(challenge(QAuthenticator *, int)));
    // String signatures are matched only at run time: if one differs from the module's, connect()
    // warns and that signal never arrives.
    connect(m_transfer, SIGNAL(response(int, qint64)), this, SIGNAL(response(int, qint64)));
    connect(m_transfer, SIGNAL(data(QByteArray)), this, SIGNAL(data(QByteArray)));
    connect(m_transfer, SIGNAL(finished()), this, SIGNAL(finished()));
    connect(m_transfer, SIGNAL(failed(QString, bool)), this, SIGNAL(failed(QString, bool)));
}

OnlineDiskConnection::~OnlineDiskConnection()
{
    // Deleted here, ahead of QObject's own clean-up of children; a deleted child leaves its
    // parent's list, so it is not deleted twice.
    delete m_transfer;
}

// Affects later requests only; one already started keeps the value it was given.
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
    if (!m_transfer) {
        failWithoutNetwork();
        return;
    }
    // The direct connection runs the method before this call returns. Name and argument types must
    // match what the module declares as invokable, as the compiler cannot check them.
    QMetaObject::invokeMethod(m_transfer, "get", Qt::DirectConnection, Q_ARG(int, transferTimeout));
}

void OnlineDiskConnection::put(const QByteArray &body)
{
    if (!m_transfer) {
        failWithoutNetwork();
        return;
    }
    QMetaObject::invokeMethod(
        m_transfer, "put", Qt::DirectConnection, Q_ARG(QByteArray, body), Q_ARG(int, transferTimeout));
}

void OnlineDiskConnection::cancel()
{
    // The flag matters when there is no transfer: get() followed at once by cancel() then emits no
    // failure.
    m_cancelled = true;
    if (m_transfer)
        QMetaObject::invokeMethod(m_transfer, "cancel", Qt::DirectConnection);
}

void OnlineDiskConnection::answerChallenge(QAuthenticator *challenge, const QString &user, const QString &password)
{
    if (m_transfer)
        QMetaObject::invokeMethod(m_transfer, "answerChallenge", Qt::DirectConnection,
            Q_ARG(QAuthenticator *, challenge), Q_ARG(QString, user), Q_ARG(QString, password));
}

void OnlineDiskConnection::failWithoutNetwork()
{
    // Reported later, as a transfer's failure always is.
    m_cancelled = false;
    // The zero timer fires from the event loop, after get() or put() has returned. Having this
    // object as its context drops the call if the connection is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (!m_cancelled)
            emit failed(text("The online disk cannot be reached: the network is missing."), false);
    });
}
