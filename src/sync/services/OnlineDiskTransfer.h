#pragma once

#include "sync/OnlineDisk.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

/// OnlineDiskConnection's transfer: one GET or PUT to the online disk over a network access manager of its own, so that
/// no credential outlives it. Its signals come on the main thread in the order of the transfer: at most one `challenge`
/// per authentication round (answered before the handler returns), one `response`, `data` as it arrives, then
/// `finished` or `failed` — never `failed` for a status already given by `response`.
class OnlineDiskTransfer : public QObject
{
    Q_OBJECT

public:
    OnlineDiskTransfer(const QUrl &url, QStringList *problems, QObject *parent = nullptr);
    ~OnlineDiskTransfer() override;

    Q_INVOKABLE void get(int transferTimeoutMs);
    Q_INVOKABLE void put(const QByteArray &body, int transferTimeoutMs);
    /// Stops the transfer; no signal follows.
    Q_INVOKABLE void cancel();

    /// Fills the challenge being answered; without a call the challenge is cancelled.
    Q_INVOKABLE void answerChallenge(QAuthenticator *challenge, const QString &user, const QString &password);

signals:
    void challenge(QAuthenticator *challenge, int previousFailureCount);
    void response(int status, qint64 expectedLength);
    void data(const QByteArray &chunk);
    void finished();
    /// `refused`: the server turned the credentials down (or there were none to give).
    void failed(const QString &description, bool refused);

private:
    void start(QNetworkReply *reply);
    void onMetaData();
    void onFinished();

    QUrl m_url;
    QSslConfiguration m_ssl;
    QNetworkAccessManager *m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    int m_challenges = 0;
    bool m_answered = false;
    bool m_refused = false;
    bool m_responded = false;
    bool m_failedAtResponse = false;
};
