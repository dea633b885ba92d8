/*
 * Opens the program's modules on demand and looks up functions in them. resolve() keeps one
 * QLibrary for each name under a mutex, loads it on the first request and never unloads it, so the
 * pointers it returns stay usable.
 */
#include "HXModules.h"

#include "HXSystemLog.h"

#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QMutex>

#include <dlfcn.h>

namespace HXModules {

namespace {
QMutex mutex;

QHash<QString, QLibrary *> &libraries()
{
    static QHash<QString, QLibrary *> opened;
    return opened;
}

// The folder this library was loaded from: the modules are built and installed beside it.
QString libraryFolder()
{
    static const QString folder = [] {
        Dl_info info {};
        // Asks the dynamic linker which file holds this very function, which gives this library's
        // folder even when the executable lies elsewhere.
        if (dladdr(reinterpret_cast<void *>(&libraryFolder), &info) && info.dli_fname)
            return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).canonicalPath();
        return QString();
    }();
    return folder;
}
} // namespace

QString path(const QString &name)
{
    return libraryFolder() + QStringLiteral("/lib") + name + QStringLiteral(".so");
}

QFunctionPointer resolve(const QString &name, const char *symbol)
{
    QMutexLocker lock(&mutex);
    // A reference to the hash's own slot, null for a new name. The library is stored even if
    // loading fails, so later calls return null without another attempt or log line.
    QLibrary *&library = libraries()[name];
    if (!library) {
        library = new QLibrary(path(name));
        if (!library->load())
            HXSystemLog::log(QStringLiteral("The module %1 cannot be loaded: %2").arg(name, library->errorString()));
    }
    if (!library->isLoaded())
        return nullptr;
    const QFunctionPointer function = library->resolve(symbol);
    if (!function)
        HXSystemLog::log(QStringLiteral("The module %1 has no %2").arg(name, QString::fromLatin1(symbol)));
    return function;
}

bool isLoaded(const QString &name)
{
    QMutexLocker lock(&mutex);
    // value() adds no entry, so asking never opens a module.
    const QLibrary *library = libraries().value(name);
    return library && library->isLoaded();
}

} // namespace HXModules
