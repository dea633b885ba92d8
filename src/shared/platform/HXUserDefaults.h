#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QVariant>

/// User defaults: a registration domain kept in memory only, over the application domain stored as an
/// XML property list in the XDG config folder ("com.quarl.QuarlDesk.plist").
///
/// A registered value is never written to the file. Setters change the application domain in memory and
/// remember the key; `synchronize` takes the file's current contents under a lock file beside it
/// ("<file>.lock"), applies only the keys this process set or removed since its last write, and writes
/// the result atomically. Another copy of the program may write the same file at any time: a domain
/// whose file has changed is read again (checked on each set or removal, at most every quarter second
/// on reads, and at once through `refresh`), keeping the changes not yet written. Safe to use from the
/// update thread. Every change posts "HXUserDefaultsDidChangeNotification" (on the main thread); a
/// change another process wrote is posted once the event loop runs again.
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

    /// Writes this process's changes into the file's current contents when there are any; false with
    /// the reason in the log on failure (the changes are then kept for the next write).
    bool synchronize();
    /// Reads the file again when it has changed since it was last read or written, keeping this
    /// process's changes not yet written. For a read that must see what another process wrote.
    void refresh();
    /// Drops the in-memory application domain, unwritten changes included, and reads the file again.
    void reload();
    /// The application domain as stored (for tests and panes).
    QVariantMap persistentDomain() const;

private:
    /// What tells one version of the file from another: an atomic write makes a new file.
    struct FileStamp
    {
        bool exists = false;
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modified = 0; // nanoseconds
        bool operator==(const FileStamp &) const = default;
    };

    HXUserDefaults();
    FileStamp stampLocked() const;
    /// The file's dictionary; empty when `m_stamp` found no file, and with a log line when it is unreadable.
    QVariantMap readFileLocked() const;
    void loadLocked();
    /// Reads the file again when its stamp changed (always when `force`), over it this process's
    /// unwritten changes; answers the keys whose value changed.
    QStringList refreshLocked(bool force = false) const;
    /// Throttled form for reads.
    void refreshForReadLocked() const;
    void notifyChanged(const QString &key);
    void notifyChangedLater(const QStringList &keys) const;

    mutable QMutex m_mutex;
    QString m_path;
    QVariantMap m_registered;
    mutable QVariantMap m_application;
    /// The keys set (their values are those of `m_application`) and removed since the last write.
    QSet<QString> m_setKeys;
    QSet<QString> m_removedKeys;
    mutable FileStamp m_stamp;
    mutable QElapsedTimer m_lastCheck;
};
