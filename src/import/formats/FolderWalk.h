#pragma once

#include <QSet>
#include <QString>

#include <functional>
#include <utility>

/// The recursive walk of the older products' folders, in the three forms their conversions take:
///
/// |                                   | Plus          | version 3          | version 2        |
/// |-----------------------------------|---------------|--------------------|------------------|
/// | missing folder, empty listing     | returns       | ends that folder   | returns          |
/// | entry names beginning with "."    | skipped       | skipped            | walked, tried    |
/// | subfolders                        | mirror folder | walked, none made  | mirror folder    |
/// | files counted and handed on       | every file    | every file         | ".quarl" only    |
/// | stop requests                     | heeded        | none               | none             |
///
/// In every form a subfolder whose name without extension begins with "." is skipped, "__MACOSX"
/// folders (an unzip's fork companions) are passed over, links are followed (chains too; a broken
/// link is handed on as the file it names), no folder is walked twice (so a link to an ancestor
/// ends), and a walk that makes mirror folders never walks the datafiles folder, which holds them.
/// Folders are listed by name, ignoring case.
class FolderWalk
{
public:
    enum class Kind { PlusFolder, Quarl3Folder, Quarl2Folder };

    struct File
    {
        QString path; ///< the entry's path, its link resolved
        QString mirrorFolder; ///< the mirror folder of the folder holding it; "" for the top
        int count = 0; ///< the file's number in its folder, from 1
    };

    explicit FolderWalk(Kind kind, QString datafilesFolder = QString());

    /// Each file handed on, in walk order.
    std::function<void(const File &)> onFile;
    /// After the walk of a folder that had entries (the top folder included).
    std::function<void(const QString &folder)> onFolderWalked;
    /// Asked after each file of a walk that heeds stop requests.
    std::function<bool()> stopRequested;

    /// Walks `folder` and its subfolders. Answers false when the walk was stopped.
    bool walk(const QString &folder);

    /// A name without its extension: "a.b" for "a.b.c", ".hidden" and "plain" unchanged.
    static QString withoutExtension(const QString &name);
    /// The extension after the last dot of a name ("" when there is none, or only a leading dot).
    static QString extension(const QString &name);
    /// `text` with every `what`, compared ignoring case, replaced by `with`.
    static QString replacedIgnoringCase(QString text, const QString &what, const QString &with);

private:
    bool walkFolder(const QString &folder, const QString &mirror);
    bool makesMirrors() const { return m_kind != Kind::Quarl3Folder; }

    Kind m_kind;
    QString m_datafilesFolder;
    QSet<std::pair<quint64, quint64>> m_visited;
    bool m_stopped = false;
};
