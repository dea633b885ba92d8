/*
 * Walks a folder tree depth first and hands its files to the callbacks, which are set before
 * `walk` is called. `walk` clears the state of the last run, enters the datafiles folder as
 * visited where mirrors are made, and leaves the rest to the recursive `walkFolder`. The set of
 * visited folders is shared by all levels of the recursion, and a false answer passes up through
 * them to end the whole walk.
 */
#include "FolderWalk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <optional>

namespace {

// Device and inode number tell a folder whatever path leads to it: stat follows links, so a link
// and its target give the same pair. None when the path cannot be reached.
std::optional<std::pair<quint64, quint64>> identity(const QString &path)
{
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return std::pair<quint64, quint64>(quint64(status.st_dev), quint64(status.st_ino));
}

/// A link's final target (chains resolved); the path itself when it is no link or the link is broken.
QString resolved(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString target = info.canonicalFilePath();
    return target.isEmpty() ? path : target;
}

} // namespace

FolderWalk::FolderWalk(Kind kind, QString datafilesFolder)
    : m_kind(kind)
    , m_datafilesFolder(std::move(datafilesFolder))
{
}

QString FolderWalk::withoutExtension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

QString FolderWalk::extension(const QString &name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.mid(dot + 1) : QString();
}

QString FolderWalk::replacedIgnoringCase(QString text, const QString &what, const QString &with)
{
    return text.replace(what, with, Qt::CaseInsensitive);
}

bool FolderWalk::walk(const QString &folder)
{
    m_visited.clear();
    m_stopped = false;
    if (makesMirrors()) {
        // The mirror folders go into the datafiles folder: walking it would convert it into itself.
        if (m_datafilesFolder.isEmpty())
            return true;
        // Marked before the walk starts, so it is turned away by identity even when a link leads
        // to it.
        if (const auto datafiles = identity(m_datafilesFolder))
            m_visited.insert(*datafiles);
    }
    walkFolder(folder, QString());
    return !m_stopped;
}

bool FolderWalk::walkFolder(const QString &given, const QString &mirror)
{
    QString folder = given;
    if (m_kind != Kind::Quarl3Folder) {
        if (!QFileInfo::exists(folder))
            return true;
        folder = resolved(folder); // a folder given as a link is walked as the folder it names
    }
    const std::optional<std::pair<quint64, quint64>> self = identity(folder);
    // A missing or already visited folder answers true, since false means a stop and would end the
    // parent's walk too.
    if (!self || m_visited.contains(*self))
        return true;
    // Has to come before the entries are read: a link inside that leads back here then finds the
    // folder visited.
    m_visited.insert(*self);

    const QStringList names = QDir(folder).entryList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    int count = 0;
    for (const QString &name : names) {
        if (m_kind != Kind::Quarl2Folder && name.startsWith(QLatin1Char('.')))
            continue;
        const QString path = resolved(folder + QLatin1Char('/') + name);
        const QFileInfo info(path);
        if (info.isDir()) {
            // The name tested here is the link target's; the test above saw the entry's own. A
            // link "x" to ".cache" passes the first and is skipped here.
            const QString folderName = withoutExtension(info.fileName());
            if (folderName.startsWith(QLatin1Char('.')) || info.fileName() == QLatin1String("__MACOSX"))
                continue;
            QString subMirror;
            if (makesMirrors()) {
                // `walkFolder` makes the same check, but only after the mirror folder would have
                // been created for a folder that is then not walked.
                const auto sub = identity(path);
                if (!sub || m_visited.contains(*sub))
                    continue;
                // Mirrors lie side by side in the datafiles folder whatever the depth:
                // "a/Notes.old" and "b/Notes" both map to "Notes".
                subMirror = folderName;
                QDir(m_datafilesFolder).mkdir(subMirror);
            }
            if (!walkFolder(path, subMirror))
                return false;
            continue;
        }
        if (m_kind == Kind::Quarl2Folder && extension(info.fileName()) != QLatin1String("quarl"))
            continue;
        // Subfolders and skipped entries take no number.
        ++count;
        if (onFile)
            onFile(File { path, mirror, count });
        // Asked once the file has been handed on. A stop leaves the open folders at every level
        // without their `onFolderWalked` call.
        if (m_kind == Kind::PlusFolder && stopRequested && stopRequested()) {
            m_stopped = true;
            return false;
        }
    }
    // Judged by the unfiltered listing, so a folder whose entries were all skipped is still
    // reported, after its subfolders.
    if (!names.isEmpty() && onFolderWalked)
        onFolderWalked(folder);
    return true;
}
