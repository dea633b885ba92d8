// The exchange's module, keyring half: SecretStore over QtKeychain (libsecret).
#include "sync/SecretStore.h"

#include <QPointer>

#include <qt6keychain/keychain.h>

#include <type_traits>

namespace {

// Folds the backend's error codes into the four statuses callers know. A code not listed, such as
// a denied access, becomes Failed.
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

// Takes over a job made with new: it deletes itself after its finished signal, so callers must not
// keep or delete it. The job's own type is a parameter so that `finish` can read its results.
template <class JobType, class Finish> void startJob(JobType *job, const QString &key, QObject *context, Finish finish)
{
    job->setAutoDelete(true);
    // Without a keyring the job must fail, not fall back to storing the secret in plain text.
    job->setInsecureFallback(false);
    job->setKey(key);
    QPointer<QObject> guard(context);
    // A null context and a destroyed one both leave `guard` null. With this flag, no context means
    // `finish` runs regardless, and a destroyed one means it is skipped.
    const bool guarded = context != nullptr;
    QObject::connect(job, &QKeychain::Job::finished, job, [guard, guarded, finish](QKeychain::Job *ended) {
        if (guarded && !guard)
            return;
        finish(static_cast<JobType *>(ended));
    });
    job->start();
}

class QtKeychainStore : public SecretStore
{
public:
    void read(const QString &key, QObject *context, ReadDone done) override;
    void write(const QString &key, const QString &secret, QObject *context, Done done) override;
    void remove(const QString &key, QObject *context, Done done) override;
};

void QtKeychainStore::read(const QString &key, QObject *context, ReadDone done)
{
    startJob(new QKeychain::ReadPasswordJob(serviceName()), key, context,
        [done](QKeychain::ReadPasswordJob *job) { done(statusOf(job), job->error() ? QString() : job->textData()); });
}

void QtKeychainStore::write(const QString &key, const QString &secret, QObject *context, Done done)
{
    auto *job = new QKeychain::WritePasswordJob(serviceName());
    job->setTextData(secret);
    startJob(job, key, context, [done](QKeychain::WritePasswordJob *ended) { done(statusOf(ended)); });
}

void QtKeychainStore::remove(const QString &key, QObject *context, Done done)
{
    startJob(new QKeychain::DeletePasswordJob(serviceName()), key, context, [done](QKeychain::DeletePasswordJob *job) {
        const SecretStore::Status status = statusOf(job);
        // A key that is already absent counts as removed, so removing twice succeeds.
        done(status == SecretStore::Status::NotFound ? SecretStore::Status::Ok : status);
    });
}

} // namespace

extern "C" Q_DECL_EXPORT SecretStore *quarlMakeKeychainSecretStore()
{
    // Fails the build if this signature and the declared function type drift apart.
    static_assert(std::is_same_v<decltype(&quarlMakeKeychainSecretStore), MakeSecretStoreFunction>);
    return new QtKeychainStore;
}
