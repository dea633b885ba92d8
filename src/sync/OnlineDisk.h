#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>

class QAuthenticator;
// The challenge is handed on, never read, where Qt Network is not linked.
Q_DECLARE_OPAQUE_POINTER(QAuthenticator *)

/// The online disk: a WebDAV server reached over HTTPS, holding the sync file in the account's
/// "Documents" folder under the datafile's display name.
namespace OnlineDisk {

inline const QString HostKey = QStringLiteral("OnlineDiskHost");
inline const QString CAFilesKey = QStringLiteral("OnlineDiskCAFiles");
inline const QString UserNameKey = QStringLiteral("MobileMeUserName");
inline const QString SavePasswordKey = QStringLiteral("SaveMobileMePassword");
inline const QString PasswordKey = QStringLiteral("MobileMePassword");

/// "host", "host:port" or "[v6]:port"; nothing that could carry a path, a user or a scheme.
bool isValidHost(const QString &host);
/// A user name or display name that stays one path segment: not empty, no '/', no control
/// characters, not "." or "..".
bool isValidSegment(const QString &segment);
/// "https://<host>/<user>/Documents/<name>", each segment percent-encoded; an invalid URL when any
/// part is refused.
QUrl documentURL(const QString &host, const QString &userName, const QString &displayName);
/// The secret store's key of an account.
QString secretKey(const QString &host, const QString &userName);
/// The short text of an HTTP status ("not found"); HTTP/2 replies carry no reason phrase.
QString statusText(int status);
} // namespace OnlineDisk

/// One GET or PUT to the online disk over a network access manager of its own, so that no
/// credential outlives it. Its signals come on the main thread in the order of the transfer: at
/// most one `challenge` per authentication round (answered before the handler returns), one
/// `response`, `data` as it arrives, then `finished` or `failed` — never `failed` for a status
/// already given by `response`.
///
/// The transfer itself, over Qt Network, is in the exchange's module (src/sync/services/OnlineDiskTransfer,
/// libQuarlExchange.so), opened at the first connection; this object forwards to it and passes on its
/// signals.
class OnlineDiskConnection : public QObject
{
    Q_OBJECT

public:
    /// The server is checked against the system's certificate authorities plus those of the PEM files
    /// named by `OnlineDiskCAFiles`; `problems` gets a line for each file that gave none.
    OnlineDiskConnection(const QUrl &url, QStringList *problems, QObject *parent = nullptr);
    ~OnlineDiskConnection() override;

    void get();
    void put(const QByteArray &body);
    /// Stops the transfer; no signal follows.
    void cancel();

    /// Fills the challenge being answered; without a call the challenge is cancelled.
    void answerChallenge(QAuthenticator *challenge, const QString &user, const QString &password);

    /// Time without progress after which a transfer fails (60 s); tests shorten it.
    static void setTransferTimeoutMs(int ms);
    static int transferTimeoutMs();

signals:
    void challenge(QAuthenticator *challenge, int previousFailureCount);
    void response(int status, qint64 expectedLength);
    void data(const QByteArray &chunk);
    void finished();
    /// `refused`: the server turned the credentials down (or there were none to give).
    void failed(const QString &description, bool refused);

private:
    void failWithoutNetwork();

    QPointer<QObject> m_transfer;
    bool m_cancelled = false;
};

/// The exchange module's entry point, "quarlMakeOnlineDiskTransfer": an OnlineDiskTransfer, a child of
/// `parent`.
using MakeOnlineDiskTransferFunction = QObject *(*)(const QUrl &url, QStringList *problems, QObject *parent);
