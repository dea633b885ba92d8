/*
 * Checks and normalises file paths, follows symbolic links and names file types. Nothing is kept
 * between calls, so each answer holds only for the moment it was given. Existence is tested
 * through links, so a dangling link counts as missing.
 */
#include "HXCarbonStringCategories.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

namespace HXCarbonStringCategories {

namespace {
constexpr qsizetype pathBufferSize = 1024;
constexpr int maximumLinks = 32;
} // namespace

QString stringWithFSRef(const QString &fileReference)
{
    if (fileReference.isEmpty() || !QFileInfo::exists(fileReference))
        return QString();
    // The limit counts bytes, not characters: 600 two-byte letters take 1200 bytes and are
    // refused.
    if (fileReference.toUtf8().size() >= pathBufferSize)
        return QString();
    return fileReference;
}

bool getFSRef(const QString &path, QString *fileReference)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    if (fileReference)
        *fileReference = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return true;
}

QString resolveAliasFile(const QString &path)
{
    if (path.isEmpty())
        return QString();
    QFileInfo info(path);
    if (!info.isSymLink())
        return info.exists() ? path : QString();
    // The hop limit ends a loop of links. A chain of 32 links resolves; with 33 the item reached
    // is still a link, so the result is null.
    for (int hops = 0; hops < maximumLinks && info.isSymLink(); ++hops)
        info.setFile(info.symLinkTarget());
    if (info.isSymLink() || !info.exists())
        return QString();
    return QDir::cleanPath(info.absoluteFilePath());
}

bool getFSSpec(const QString &path, QString *fileSpecification, bool createIfMissing)
{
    if (path.isEmpty())
        return false;
    if (!QFileInfo::exists(path)) {
        if (!createIfMissing)
            return false;
        QFile file(path);
        // NewOnly refuses a path that is already taken, including by a dangling link, which the
        // existence test above reports as missing.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return false;
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // QFile buffers the byte, so a failed write may show only at the flush.
        if (file.write(" ", 1) != 1 || !file.flush())
            return false;
    }
    if (fileSpecification)
        *fileSpecification = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return true;
}

QString pathFileKind(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return QStringLiteral("???");
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    if (!type.isValid() || type.isDefault() || type.comment().isEmpty())
        return QStringLiteral("unknown");
    return type.comment();
}

} // namespace HXCarbonStringCategories
