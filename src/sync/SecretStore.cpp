#include "sync/SecretStore.h"

#include <QPointer>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {

std::unique_ptr<SecretStore> &storage()
{
    static std::unique_ptr<SecretStore> store;
    return store;
}

SecretStore::Status statusOf(const QKeychain::Job *job)
{
    switch (job->error()) {
    case QKeychain::NoError:
        return SecretStore::Status::Ok;
    case QKeychain::EntryNotFound:
        return SecretStore::Status::NotFound;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return SecretStore::Status::Unavailable;
    default:
        return SecretStore::Status::Failed;
    }
}

template <class JobType, class Finish> void startJob(JobType *job, const QString &key, QObject *context, Finish finish)
{
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    QPointer<QObject> guard(context);
    const bool guarded = context != nullptr;
    QObject::connect(job, &QKeychain::Job::finished, job, [guard, guarded, finish](QKeychain::Job *ended) {
        if (guarded && !guard)
            return;
        finish(static_cast<JobType *>(ended));
    });
    job->start();
}

// Answers later, as the real store does, so that callers never depend on an answer inside the call.
void later(QObject *context, std::function<void()> answer)
{
    QPointer<QObject> guard(context);
    const bool guarded = context != nullptr;
    QTimer::singleShot(0, [guard, guarded, answer = std::move(answer)] {
        if (!guarded || guard)
            answer();
    });
}

} // namespace

SecretStore &SecretStore::shared()
{
    if (!storage())
        storage() = std::make_unique<KeychainSecretStore>();
    return *storage();
}

void SecretStore::setShared(std::unique_ptr<SecretStore> store)
{
    storage() = std::move(store);
}

void KeychainSecretStore::read(const QString &key, QObject *context, ReadDone done)
{
    startJob(new QKeychain::ReadPasswordJob(serviceName()), key, context,
        [done](QKeychain::ReadPasswordJob *job) { done(statusOf(job), job->error() ? QString() : job->textData()); });
}

void KeychainSecretStore::write(const QString &key, const QString &secret, QObject *context, Done done)
{
    auto *job = new QKeychain::WritePasswordJob(serviceName());
    job->setTextData(secret);
    startJob(job, key, context, [done](QKeychain::WritePasswordJob *ended) { done(statusOf(ended)); });
}

void KeychainSecretStore::remove(const QString &key, QObject *context, Done done)
{
    startJob(new QKeychain::DeletePasswordJob(serviceName()), key, context, [done](QKeychain::DeletePasswordJob *job) {
        const Status status = statusOf(job);
        done(status == Status::NotFound ? Status::Ok : status);
    });
}

void MemorySecretStore::read(const QString &key, QObject *context, ReadDone done)
{
    Status status = Status::Unavailable;
    QString secret;
    if (m_available) {
        status = m_items.contains(key) ? Status::Ok : Status::NotFound;
        secret = m_items.value(key);
    }
    later(context, [done, status, secret] { done(status, secret); });
}

void MemorySecretStore::write(const QString &key, const QString &secret, QObject *context, Done done)
{
    if (m_available)
        m_items.insert(key, secret);
    const Status status = m_available ? Status::Ok : Status::Unavailable;
    later(context, [done, status] { done(status); });
}

void MemorySecretStore::remove(const QString &key, QObject *context, Done done)
{
    if (m_available)
        m_items.remove(key);
    const Status status = m_available ? Status::Ok : Status::Unavailable;
    later(context, [done, status] { done(status); });
}
