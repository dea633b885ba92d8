/*
 * Keeps a property-list file of settings in memory, layered over registered defaults that are
 * never written out. Getters look in the file's values first, then in the registered ones, after a
 * rate-limited check for changes made by other processes. Setters and removals change memory only
 * and record the key as pending; synchronize merges the pending keys into the file's current
 * contents under a lock file and writes the result. One mutex guards this state, and methods
 * ending in Locked expect it to be held. Changes from either side are announced as notifications,
 * one per key.
 */
#include "HXUserDefaults.h"

#include "HXNotificationCenter.h"
#include "HXPropertyList.h"
#include "HXSystemLog.h"
#include "HXValue.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {
// Reads look at the file at most this often; a set, a removal, a write and `refresh` always do.
constexpr qint64 readCheckIntervalMs = 250;
// Another copy holds the lock only while it reads and writes the file.
constexpr int lockTimeoutMs = 5000;
} // namespace

HXUserDefaults &HXUserDefaults::standardUserDefaults()
{
    static HXUserDefaults defaults;
    return defaults;
}

HXUserDefaults::HXUserDefaults()
{
    QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (folder.isEmpty())
        folder = QDir::homePath() + QStringLiteral("/.config");
    m_path = folder + QStringLiteral("/com.quarl.QuarlDesk.plist");
    loadLocked();
}

QString HXUserDefaults::storePath() const
{
    QMutexLocker lock(&m_mutex);
    return m_path;
}

void HXUserDefaults::setStorePath(const QString &path)
{
    QMutexLocker lock(&m_mutex);
    m_path = path;
    loadLocked();
}

// A missing file, or one that cannot be examined, gives the default stamp, with exists not set
// here.
HXUserDefaults::FileStamp HXUserDefaults::stampLocked() const
{
    FileStamp stamp;
    struct stat info;
    if (::stat(QFile::encodeName(m_path).constData(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = quint64(info.st_dev);
    stamp.inode = quint64(info.st_ino);
    stamp.size = qint64(info.st_size);
    // Seconds and nanoseconds are joined into one count, so 2 s and 5 ns become 2000000005. Two
    // writes within the same second can then still differ.
    stamp.modified = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

QVariantMap HXUserDefaults::readFileLocked() const
{
    // Taken just before: the file is not looked at a second time.
    if (!m_stamp.exists)
        return {};
    HXPropertyList::ReadError error;
    const QVariant root = HXPropertyList::readFile(m_path, &error);
    // A root that is not a dictionary is treated like a failed read: it is logged and gives an
    // empty map.
    if (root.typeId() == QMetaType::QVariantMap)
        return root.toMap();
    HXSystemLog::log(QStringLiteral("Ignoring unreadable defaults file %1: %2").arg(m_path, error.message));
    return {};
}

// Starts afresh from the file at m_path. Sets and removals not yet synchronized are dropped, and
// no notification is sent.
void HXUserDefaults::loadLocked()
{
    m_setKeys.clear();
    m_removedKeys.clear();
    // The stamp must come before the read: if the file changes between the two, the stored stamp
    // is the older one and the next check reads again.
    m_stamp = stampLocked();
    m_application = readFileLocked();
    m_lastCheck.start();
}

// Brings m_application up to date with the file and returns the keys whose values differ from
// before, which the caller has to announce. An unchanged stamp ends it early unless force is set.
QStringList HXUserDefaults::refreshLocked(bool force) const
{
    m_lastCheck.start();
    const FileStamp stamp = stampLocked();
    if (!force && stamp == m_stamp)
        return {};
    m_stamp = stamp;
    QVariantMap domain = readFileLocked();
    // Pending local changes win over the file. With A=1 pending and a file holding A=0 and B=2,
    // the result is A=1 and B=2, and only B is reported if it is new.
    for (const QString &key : m_setKeys)
        domain.insert(key, m_application.value(key));
    for (const QString &key : m_removedKeys)
        domain.remove(key);
    QStringList changed;
    for (auto it = domain.cbegin(); it != domain.cend(); ++it) {
        const auto old = m_application.constFind(it.key());
        if (old == m_application.cend() || !HXPropertyList::strictEqual(old.value(), it.value()))
            changed.append(it.key());
    }
    // The loop above sees only keys that still exist, so keys that vanished from the file are
    // gathered here.
    for (auto it = m_application.cbegin(); it != m_application.cend(); ++it)
        if (!domain.contains(it.key()))
            changed.append(it.key());
    m_application = std::move(domain);
    return changed;
}

void HXUserDefaults::refreshForReadLocked() const
{
    // A read 100 ms after the last check uses memory as it is; one at 250 ms examines the file
    // again. Every refreshLocked call restarts this clock.
    if (m_lastCheck.isValid() && m_lastCheck.elapsed() < readCheckIntervalMs)
        return;
    notifyChangedLater(refreshLocked());
}

void HXUserDefaults::refresh()
{
    QMutexLocker lock(&m_mutex);
    notifyChangedLater(refreshLocked());
}

void HXUserDefaults::reload()
{
    QMutexLocker lock(&m_mutex);
    loadLocked();
}

void HXUserDefaults::registerDefaults(const QVariantMap &defaults)
{
    QMutexLocker lock(&m_mutex);
    // Repeated calls add up: a key registered again takes the newer value, and the other keys
    // stay.
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariantMap HXUserDefaults::registeredDefaults() const
{
    QMutexLocker lock(&m_mutex);
    return m_registered;
}

QVariant HXUserDefaults::objectForKey(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    refreshForReadLocked();
    auto it = m_application.constFind(key);
    if (it != m_application.cend())
        return it.value();
    return m_registered.value(key);
}

// Ignores registered defaults, so this can be false while objectForKey still returns a value.
bool HXUserDefaults::hasPersistentValue(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
    refreshForReadLocked();
    return m_application.contains(key);
}

QString HXUserDefaults::stringForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QString ? v.toString() : HXValue::toString(v);
}

bool HXUserDefaults::boolForKey(const QString &key) const
{
    return HXValue::toBool(objectForKey(key), false);
}

qint64 HXUserDefaults::integerForKey(const QString &key) const
{
    return HXValue::toInteger(objectForKey(key), 0);
}

double HXUserDefaults::doubleForKey(const QString &key) const
{
    return HXValue::toDouble(objectForKey(key), 0.0);
}

// Like the dictionary, data and date getters, this does not convert: a value of another type gives
// an empty result.
QVariantList HXUserDefaults::arrayForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QVariantList ? v.toList() : QVariantList();
}

QVariantMap HXUserDefaults::dictionaryForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QVariantMap ? v.toMap() : QVariantMap();
}

QByteArray HXUserDefaults::dataForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QByteArray ? v.toByteArray() : QByteArray();
}

QDateTime HXUserDefaults::dateForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    return v.typeId() == QMetaType::QDateTime ? v.toDateTime() : QDateTime();
}

QStringList HXUserDefaults::stringArrayForKey(const QString &key) const
{
    QStringList result;
    // Elements that are not strings are skipped, so a list of "a", 1, "b" gives "a", "b".
    for (const QVariant &v : arrayForKey(key))
        if (v.typeId() == QMetaType::QString)
            result.append(v.toString());
    return result;
}

void HXUserDefaults::setObject(const QVariant &value, const QString &key)
{
    // An invalid variant means removal, so it is never stored as a value.
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        // Compared with what the file holds now: a value equal to this process's older view of it may
        // still undo what another process wrote since.
        notifyChangedLater(refreshLocked());
        auto it = m_application.constFind(key);
        if (it != m_application.cend() && HXPropertyList::strictEqual(it.value(), value))
            return;
        m_application.insert(key, value);
        m_setKeys.insert(key);
        // A key is pending either as set or as removed, not both; otherwise the next refresh would
        // insert it and then remove it again.
        m_removedKeys.remove(key);
    }
    // Posted once the mutex is released, so the lock is not held while the notification centre
    // runs.
    notifyChanged(key);
}

void HXUserDefaults::removeObjectForKey(const QString &key)
{
    {
        QMutexLocker lock(&m_mutex);
        notifyChangedLater(refreshLocked());
        // An absent key leaves nothing to record or announce. After a real removal, getters fall
        // back to the registered default.
        if (!m_application.remove(key))
            return;
        m_setKeys.remove(key);
        m_removedKeys.insert(key);
    }
    notifyChanged(key);
}

bool HXUserDefaults::synchronize()
{
    QMutexLocker lock(&m_mutex);
    // With nothing pending the file is only checked for outside changes, not written.
    if (m_setKeys.isEmpty() && m_removedKeys.isEmpty()) {
        notifyChangedLater(refreshLocked());
        return true;
    }
    // The lock file sits beside the defaults file, so the folder has to exist before the lock can
    // be taken.
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // Every copy of the program writes under this lock, each only its own keys, into what the file holds
    // at that moment: no copy undoes what another wrote.
    QLockFile fileLock(m_path + QStringLiteral(".lock"));
    if (!fileLock.tryLock(lockTimeoutMs)) {
        HXSystemLog::log(QStringLiteral("Could not write the defaults file %1: its lock %1.lock could not be taken (%2)")
                             .arg(m_path)
                             .arg(int(fileLock.error())));
        // The pending keys are kept, so a later synchronize tries them again.
        return false;
    }
    // Forced, so the merge starts from what the file holds under the lock even if its stamp looks
    // unchanged.
    const QStringList changed = refreshLocked(true);
    QString error;
    if (!HXPropertyList::writeFile(m_path, m_application, &error)) {
        HXSystemLog::log(QStringLiteral("Could not write the defaults file %1: %2").arg(m_path, error));
        // The refresh has already taken these outside changes into memory, so a later one would
        // not report them again. The pending keys stay for another attempt.
        notifyChangedLater(changed);
        return false;
    }
    // Records the file just written, so the next check does not take this write for an outside
    // change.
    m_stamp = stampLocked();
    m_setKeys.clear();
    m_removedKeys.clear();
    notifyChangedLater(changed);
    return true;
}

QVariantMap HXUserDefaults::persistentDomain() const
{
    QMutexLocker lock(&m_mutex);
    refreshForReadLocked();
    return m_application;
}

void HXUserDefaults::notifyChanged(const QString &key)
{
    HXNotificationCenter::defaultCenter().postOnMainThread(DidChangeNotification, this,
                                                           {{QStringLiteral("Key"), key}});
}

void HXUserDefaults::notifyChangedLater(const QStringList &keys) const
{
    // Posted from the event loop, never from inside the call that found the change (a getter may run
    // in the middle of an observer's own work).
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object there is no event loop to post to, so the notifications are
    // dropped.
    if (keys.isEmpty() || !app)
        return;
    // Passed on only to identify the sender; the queued lambda does not dereference it.
    const void *sender = this;
    QMetaObject::invokeMethod(
        app,
        [sender, keys] {
            for (const QString &key : keys)
                HXNotificationCenter::defaultCenter().post(DidChangeNotification, sender, { { QStringLiteral("Key"), key } });
        },
        Qt::QueuedConnection);
}
