#include "HXFileManagerCategories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace HXFileManagerCategories {

namespace {

bool existsItself(const QString &path, struct stat *info = nullptr)
{
    struct stat own
    {
    };
    return !path.isEmpty() && ::lstat(QFile::encodeName(path).constData(), info ? info : &own) == 0;
}

bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(QChar::Null);
}

// The name of a component without, and its extension with, the leading ".".
std::pair<QString, QString> splitExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0)
        return { name, QString() };
    return { name.left(dot), name.mid(dot) };
}

} // namespace

qint32 fileSizeAtPath(const QString &path)
{
    struct stat info
    {
    };
    if (!existsItself(path, &info))
        return 0;
    return qint32(std::min<qint64>(info.st_size, std::numeric_limits<qint32>::max()));
}

bool renameFileAtPath(const QString &path, const QString &filename, bool deleteExisting)
{
    if (!isPlainName(filename) || !existsItself(path))
        return false;
    const QFileInfo source(path);
    const QString target = source.dir().filePath(filename);
    if (QDir::cleanPath(source.absoluteFilePath()) == QDir::cleanPath(QFileInfo(target).absoluteFilePath()))
        return true;
    if (existsItself(target)) {
        if (!deleteExisting || !removeFileIfExistsAtPath(target))
            return false;
    }
    return QDir().rename(path, target);
}

bool renameWorkingFile(const QString &workingFile, bool success)
{
    if (!success) {
        removeFileIfExistsAtPath(workingFile);
        return false;
    }
    const QFileInfo working(workingFile);
    const auto [base, extension] = splitExtension(working.fileName());
    if (base.size() < 2)
        return false;
    const QString workingName = working.fileName();
    const QString targetName = base.chopped(1) + extension;
    const QString tildeName = base + u'~' + extension;
    const QDir folder = working.dir();

    if (!renameFileAtPath(workingFile, tildeName, true))
        return false;
    const QString target = folder.filePath(targetName);
    if (existsItself(target) && !renameFileAtPath(target, workingName, true))
        return false;
    return renameFileAtPath(folder.filePath(tildeName), targetName, true);
}

bool removeFileIfExistsAtPath(const QString &path)
{
    struct stat info
    {
    };
    if (!existsItself(path, &info))
        return true;
    if (S_ISDIR(info.st_mode))
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

} // namespace HXFileManagerCategories
