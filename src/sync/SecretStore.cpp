/*
 * Gives the program one replaceable store for secrets, whose answers come through a callback. The
 * shared store is made on first use and passes each call to an implementation from a loadable
 * module, or answers `Unavailable` when there is none. The in-memory store does its work at once
 * and delays only the answer, so both keep the same timing for callers.
 */
#include "sync/SecretStore.h"

#include "platform/HXModules.h"

#include <QPointer>
#include <QTimer>


namespace {

std::unique_ptr<SecretStore> &storage()
{
    static std::unique_ptr<SecretStore> store;
    return store;
}

// Answers later, as the real store does, so that callers never depend on an answer inside the call.
void later(QObject *context, std::function<void()> answer)
{
    QPointer<QObject> guard(context);
    // Tells a null context, where the answer is still given, from one destroyed in the meantime,
    // where it is dropped; the guard is null in both cases.
    const bool guarded = context != nullptr;
    QTimer::singleShot(0, [guard, guarded, answer = std::move(answer)] {
        if (!guarded || guard)
            answer();
    });
}

} // namespace

SecretStore &SecretStore::shared()
{
    // Also true after setShared() was given null, so the next call makes the default store again.
    if (!storage())
        storage() = std::make_unique<KeychainSecretStore>();
    return *storage();
}

void SecretStore::setShared(std::unique_ptr<SecretStore> store)
{
    // Destroys the previous store, so a reference obtained from shared() must not be kept across
    // this call.
    storage() = std::move(store);
}

// The desktop's secret service is reached through the exchange's module (QtKeychain and libsecret),
// opened at the first call.
SecretStore *KeychainSecretStore::store()
{
    if (!m_store) {
        const auto make = HXModules::function<MakeSecretStoreFunction>(
            QStringLiteral("QuarlExchange"), "quarlMakeKeychainSecretStore");
        // When the module or its object is not to be had, the pointer stays empty and the next
        // call tries again.
        if (make)
            m_store.reset(make());
    }
    return m_store.get();
}

void KeychainSecretStore::read(const QString &key, QObject *context, ReadDone done)
{
    if (SecretStore *keychain = store())
        keychain->read(key, context, std::move(done));
    else
        later(context, [done] { done(Status::Unavailable, QString()); });
}

void KeychainSecretStore::write(const QString &key, const QString &secret, QObject *context, Done done)
{
    if (SecretStore *keychain = store())
        keychain->write(key, secret, context, std::move(done));
    else
        later(context, [done] { done(Status::Unavailable); });
}

void KeychainSecretStore::remove(const QString &key, QObject *context, Done done)
{
    if (SecretStore *keychain = store())
        keychain->remove(key, context, std::move(done));
    else
        later(context, [done] { done(Status::Unavailable); });
}

void MemorySecretStore::read(const QString &key, QObject *context, ReadDone done)
{
    Status status = Status::Unavailable;
    QString secret;
    if (m_available) {
        // Status and secret are settled here, so a write made before the answer arrives does not
        // alter it.
        status = m_items.contains(key) ? Status::Ok : Status::NotFound;
        secret = m_items.value(key);
    }
    later(context, [done, status, secret] { done(status, secret); });
}

void MemorySecretStore::write(const QString &key, const QString &secret, QObject *context, Done done)
{
    // Takes effect at once: a read right after this call finds the secret, even before `done` has
    // run.
    if (m_available)
        m_items.insert(key, secret);
    const Status status = m_available ? Status::Ok : Status::Unavailable;
    later(context, [done, status] { done(status); });
}

void MemorySecretStore::remove(const QString &key, QObject *context, Done done)
{
    // Removing a missing key changes nothing and still answers `Ok`.
    if (m_available)
        m_items.remove(key);
    const Status status = m_available ? Status::Ok : Status::Unavailable;
    later(context, [done, status] { done(status); });
}
