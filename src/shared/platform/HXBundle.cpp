/*
 * Finds the Contents folder and its Info.plist once and answers the other lookups from that cache.
 * The public functions take the mutex and call loadLocked(), which does the work on the first
 * call; the folder helpers only append to contentsPath(). reset() makes the next call look again.
 */
#include "HXBundle.h"

#include "HXPropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>

namespace HXBundle {

namespace {
QMutex cacheMutex;
bool cached = false;
QString cachedContents;
QVariantMap cachedInfo;

// Call with cacheMutex held. The mutex is not recursive, so nothing called from here may come back
// into HXBundle's public functions.
void loadLocked()
{
    if (cached)
        return;
    // Set before the search, so a failed one is kept as well. Without the override, the first call
    // must come after the QCoreApplication exists, or the empty answer stays until reset().
    cached = true;
    const QString override = qEnvironmentVariable("QUARL_BUNDLE_DIR");
    if (!override.isEmpty()) {
        cachedContents = QDir(override).absoluteFilePath(QStringLiteral("Contents"));
    } else if (QCoreApplication::instance()) {
        // bin/ sits directly in Contents/.
        QDir dir(QCoreApplication::applicationDirPath());
        // For /opt/QuarlDesk/Contents/bin/app this gives /opt/QuarlDesk/Contents, and only if
        // Info.plist is there; the override is taken without that test.
        if (dir.cdUp() && QFileInfo::exists(dir.filePath(QStringLiteral("Info.plist"))))
            cachedContents = dir.absolutePath();
    }
    cachedContents = QDir::cleanPath(cachedContents);
    if (cachedContents == QLatin1String("."))
        cachedContents.clear();
    if (!cachedContents.isEmpty()) {
        const QVariant root = HXPropertyList::readFile(cachedContents + QStringLiteral("/Info.plist"));
        // A failed read or a root that is not a dictionary leaves the information empty but keeps
        // the folder.
        if (root.typeId() == QMetaType::QVariantMap)
            cachedInfo = root.toMap();
    }
}
} // namespace

QString contentsPath()
{
    QMutexLocker lock(&cacheMutex);
    loadLocked();
    return cachedContents;
}

QString resourcesPath()
{
    const QString contents = contentsPath();
    return contents.isEmpty() ? QString() : contents + QStringLiteral("/Resources");
}

QString preferencePanesPath()
{
    const QString contents = contentsPath();
    return contents.isEmpty() ? QString() : contents + QStringLiteral("/PreferencePanes");
}

QString helpBookPath()
{
    const QString resources = resourcesPath();
    return resources.isEmpty() ? QString() : resources + QStringLiteral("/help");
}

QVariantMap infoDictionary()
{
    QMutexLocker lock(&cacheMutex);
    loadLocked();
    return cachedInfo;
}

QVariant objectForInfoDictionaryKey(const QString &key)
{
    return infoDictionary().value(key);
}

void reset()
{
    QMutexLocker lock(&cacheMutex);
    cached = false;
    cachedContents.clear();
    cachedInfo.clear();
}

} // namespace HXBundle
