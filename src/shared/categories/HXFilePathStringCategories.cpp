/*
 * Takes path strings apart at their slashes and dots and joins them again. Most of this is plain
 * text work; only the two validating methods create folders on disk, and the file variant relies
 * on the directory one for that. Trailing slashes are dropped before the last component is sought,
 * and those loops stop at length one so that the root stays "/".
 */
#include "HXFilePathStringCategories.h"

#include "HXStringCategories.h"

#include <QDir>

namespace HXFilePathStringCategories {

namespace {

// The last component, ignoring trailing "/" (as "/a/b/" names b); the root is "/".
QString lastComponent(const QString &path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    const QString trimmed = path.left(end);
    if (trimmed == u"/")
        return trimmed;
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

// Where the extension of a component begins (its last "."), or -1 when it has none.
qsizetype extensionDot(const QString &component)
{
    const qsizetype dot = component.lastIndexOf(u'.');
    // A dot at index 0 starts no extension, so ".profile" gives -1; "a.tar.gz" gives 5, the last
    // dot only.
    return dot > 0 ? dot : -1;
}

QString standardized(const QString &path)
{
    QString expanded = path;
    // Only a bare "~" or "~/" is expanded; "~name/x" stays as it is.
    if (expanded == u"~" || expanded.startsWith(u"~/"))
        expanded = QDir::homePath() + expanded.mid(1);
    return QDir::cleanPath(expanded);
}

} // namespace

QString stringByCleaningFilenameWithDefault(const QString &name, const QString &defaultName)
{
    QString cleaned = HXStringCategories::stringByDeletingLeadingSpaces(name, true, true);
    for (QChar &c : cleaned)
        if (c == u'/' || c == u':' || c == QChar::Null)
            c = u'-';
    // Tested after the replacements: "/" has become "-" by now and is kept. The default is
    // returned as given, without cleaning.
    if (cleaned.isEmpty() || cleaned == u"." || cleaned == u"..")
        return defaultName;
    return cleaned;
}

QString stringByAppendingPathComponent(const QString &path, const QString &name, const QString &defaultName)
{
    const QString component = stringByCleaningFilenameWithDefault(name, defaultName);
    if (path.isEmpty())
        return component;
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    const QString base = path.left(end);
    return base == u"/" ? base + component : base + u'/' + component;
}

QString lastPathComponentWithoutExtension(const QString &path)
{
    const QString component = lastComponent(path);
    const qsizetype dot = extensionDot(component);
    return dot < 0 ? component : component.left(dot);
}

QString backupFilePath(const QString &path)
{
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    const QString trimmed = path.left(end);
    const qsizetype start = trimmed.lastIndexOf(u'/') + 1;
    const qsizetype dot = extensionDot(trimmed.mid(start));
    if (dot < 0)
        return trimmed + u'~';
    // For "/a.b/c.txt" start is 5 and dot is 1, so the "~" goes in at 6: "/a.b/c~.txt". Searching
    // the last component alone keeps a folder's dot from being taken for the extension.
    return trimmed.left(start + dot) + u'~' + trimmed.mid(start + dot);
}

QString validatedDirectoryPath(const QString &path)
{
    const QString directory = standardized(path);
    if (!directory.isEmpty())
        QDir().mkpath(directory);
    return directory;
}

QString validatedFilePath(const QString &path)
{
    const QString file = standardized(path);
    const qsizetype slash = file.lastIndexOf(u'/');
    if (slash < 0)
        return file;
    // With the slash at 0, left(0) would be empty and lose the root, so "/" is passed instead. The
    // root already ends in a slash, hence the separate join below.
    const QString folder = validatedDirectoryPath(slash == 0 ? QStringLiteral("/") : file.left(slash));
    return folder == u"/" ? folder + file.mid(slash + 1) : folder + u'/' + file.mid(slash + 1);
}

} // namespace HXFilePathStringCategories
