#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QVariant>

/// User defaults: a registration domain kept in memory only, over the application domain stored as an
/// XML property list in the XDG config folder ("com.quarl.QuarlDesk.plist").
///
/// A registered value is never written to the file. Setters write to the application domain and mark
/// it changed; `synchronize` writes it atomically. Safe to use from the update thread. Every change
/// posts "HXUserDefaultsDidChangeNotification" (on the main thread).
class HXUserDefaults
{
public:
    static inline const QString DidChangeNotification = QStringLiteral("HXUserDefaultsDidChangeNotification");

    static HXUserDefaults &standardUserDefaults();

    /// The file of the application domain.
    QString storePath() const;
    /// Points the application domain at another file and reloads it (tests, and panes' own domains).
    void setStorePath(const QString &path);

    void registerDefaults(const QVariantMap &defaults);
    QVariantMap registeredDefaults() const;

    /// The value from the application domain, else the registration domain; invalid when neither has it.
    QVariant objectForKey(const QString &key) const;
    /// True when the application domain (not only the registration domain) holds the key.
    bool hasPersistentValue(const QString &key) const;

    QString stringForKey(const QString &key) const;
    bool boolForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    QVariantList arrayForKey(const QString &key) const;
    QVariantMap dictionaryForKey(const QString &key) const;
    QByteArray dataForKey(const QString &key) const;
    QDateTime dateForKey(const QString &key) const;
    /// The array's string elements only; empty when the value is not an array.
    QStringList stringArrayForKey(const QString &key) const;

    void setObject(const QVariant &value, const QString &key);
    void setString(const QString &value, const QString &key) { setObject(value, key); }
    void setBool(bool value, const QString &key) { setObject(value, key); }
    void setInteger(qint64 value, const QString &key) { setObject(value, key); }
    void setDouble(double value, const QString &key) { setObject(value, key); }
    void removeObjectForKey(const QString &key);

    /// Writes the application domain when it changed; false with the reason in the log on failure.
    bool synchronize();
    /// Drops the in-memory application domain and reads the file again.
    void reload();
    /// The application domain as stored (for tests and panes).
    QVariantMap persistentDomain() const;

private:
    HXUserDefaults();
    void loadLocked();
    void notifyChanged(const QString &key);

    mutable QMutex m_mutex;
    QString m_path;
    QVariantMap m_registered;
    QVariantMap m_application;
    bool m_dirty = false;
};
