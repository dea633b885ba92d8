#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

/// Keeps secrets (the online disk's password) out of every file the program writes: the desktop's
/// secret service holds them, or nothing does. Each call answers once, later, on the main thread.
class SecretStore
{
public:
    enum class Status {
        Ok,
        NotFound,
        /// No secure store can be reached (no secret service on the session bus): nothing is kept.
        Unavailable,
        Failed
    };
    using ReadDone = std::function<void(Status status, const QString &secret)>;
    using Done = std::function<void(Status status)>;

    virtual ~SecretStore() = default;

    /// The service name the program's items carry in the store.
    static QString serviceName() { return QStringLiteral("Quarl Desk online disk"); }

    /// `done` is not called once `context` has been destroyed.
    virtual void read(const QString &key, QObject *context, ReadDone done) = 0;
    virtual void write(const QString &key, const QString &secret, QObject *context, Done done) = 0;
    /// Removing an item that is not there succeeds.
    virtual void remove(const QString &key, QObject *context, Done done) = 0;

    /// The program's store: the desktop's secret service unless one was set.
    static SecretStore &shared();
    static void setShared(std::unique_ptr<SecretStore> store);
};

/// The exchange module's entry point, "quarlMakeKeychainSecretStore".
using MakeSecretStoreFunction = SecretStore *(*)();

/// The desktop's secret service through QtKeychain (libsecret), never with a clear-text fallback. QtKeychain
/// is in the exchange's module (src/sync/services), opened at the first call; where that module cannot be
/// loaded every call answers `Unavailable`.
class KeychainSecretStore : public SecretStore
{
public:
    void read(const QString &key, QObject *context, ReadDone done) override;
    void write(const QString &key, const QString &secret, QObject *context, Done done) override;
    void remove(const QString &key, QObject *context, Done done) override;

private:
    SecretStore *store();
    std::unique_ptr<SecretStore> m_store;
};

/// A store that lives as long as the process: for tests, and to stand in where writing must fail.
class MemorySecretStore : public SecretStore
{
public:
    void read(const QString &key, QObject *context, ReadDone done) override;
    void write(const QString &key, const QString &secret, QObject *context, Done done) override;
    void remove(const QString &key, QObject *context, Done done) override;

    /// While unavailable, every call answers `Unavailable` and nothing changes.
    void setAvailable(bool available) { m_available = available; }
    QHash<QString, QString> &items() { return m_items; }

private:
    QHash<QString, QString> m_items;
    bool m_available = true;
};
