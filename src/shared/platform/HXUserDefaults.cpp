#include "HXUserDefaults.h"

#include "HXNotificationCenter.h"
#include "HXPropertyList.h"
#include "HXSystemLog.h"
#include "HXValue.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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

void HXUserDefaults::loadLocked()
{
    m_application.clear();
    m_dirty = false;
    if (!QFileInfo::exists(m_path))
        return;
    HXPropertyList::ReadError error;
    const QVariant root = HXPropertyList::readFile(m_path, &error);
    if (root.typeId() == QMetaType::QVariantMap)
        m_application = root.toMap();
    else
        HXSystemLog::log(QStringLiteral("Ignoring unreadable defaults file %1: %2").arg(m_path, error.message));
}

void HXUserDefaults::reload()
{
    QMutexLocker lock(&m_mutex);
    loadLocked();
}

void HXUserDefaults::registerDefaults(const QVariantMap &defaults)
{
    QMutexLocker lock(&m_mutex);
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
    auto it = m_application.constFind(key);
    if (it != m_application.cend())
        return it.value();
    return m_registered.value(key);
}

bool HXUserDefaults::hasPersistentValue(const QString &key) const
{
    QMutexLocker lock(&m_mutex);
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
    for (const QVariant &v : arrayForKey(key))
        if (v.typeId() == QMetaType::QString)
            result.append(v.toString());
    return result;
}

void HXUserDefaults::setObject(const QVariant &value, const QString &key)
{
    if (!value.isValid()) {
        removeObjectForKey(key);
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_application.constFind(key);
        if (it != m_application.cend() && HXPropertyList::strictEqual(it.value(), value))
            return;
        m_application.insert(key, value);
        m_dirty = true;
    }
    notifyChanged(key);
}

void HXUserDefaults::removeObjectForKey(const QString &key)
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_application.remove(key))
            return;
        m_dirty = true;
    }
    notifyChanged(key);
}

bool HXUserDefaults::synchronize()
{
    QMutexLocker lock(&m_mutex);
    if (!m_dirty)
        return true;
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QString error;
    if (!HXPropertyList::writeFile(m_path, m_application, &error)) {
        HXSystemLog::log(QStringLiteral("Could not write the defaults file %1: %2").arg(m_path, error));
        return false;
    }
    m_dirty = false;
    return true;
}

QVariantMap HXUserDefaults::persistentDomain() const
{
    QMutexLocker lock(&m_mutex);
    return m_application;
}

void HXUserDefaults::notifyChanged(const QString &key)
{
    HXNotificationCenter::defaultCenter().postOnMainThread(DidChangeNotification, this,
                                                           {{QStringLiteral("Key"), key}});
}
