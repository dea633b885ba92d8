#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QVariantMap>

/// The readers of the browser bookmarks import: the two walks of a property-list bookmarks file and
/// the one-pass scanner of an HTML bookmarks file. Each gives the bookmarks in file order; the
/// importer turns them into records.
namespace BookmarkReaders {

struct Bookmark
{
    QString category; ///< the enclosing folders' names, outermost first, each followed by a space
    QString title;
    QString url;
    /// False for an HTML bookmark outside any folder, whose record gets no category field at all.
    bool hasCategory = true;

    bool operator==(const Bookmark &) const = default;
};

/// Drops the last folder of a walk's path ("Bar/News/" gives "Bar/", "Bar/" gives ""); the empty
/// path stays empty.
QString removeLastFolder(const QString &path);

/// The Safari walk: folders are nodes with "Children" whose children's "Title" names them; a
/// bookmark is a node with "URIDictionary" ("URLString", and "title" inside the dictionary).
QList<Bookmark> processSafariBookmarks(const QVariantMap &root);
/// The walk of Camino and Demeter: a folder is a node with "Children" and "Title"; every node
/// without children is a bookmark ("URL", "Title"), separators included.
QList<Bookmark> processCaminoDemeterBookmarks(const QVariantMap &root);

/// Scans an HTML bookmarks file: upper-case tags (DT, DL, A, H), or the lower-case ones OmniWeb
/// writes, where a folder's name is the text of the tag after its header tag. Titles, folder names
/// and addresses have their character references decoded. Reads nothing outside `text` and stops at
/// the first place where it is cut short, keeping what it found.
QList<Bookmark> scanHtmlBookmarks(const QString &text, bool omniWeb);

/// `text` with its HTML character references decoded: the numeric &#N; and &#xH; (of any character
/// but NUL and the surrogates), HTML 4's named ones (&amp; &lt; &gt; &quot; &nbsp; &eacute; and the
/// rest) and &apos;. An unknown name, a number of no character, or a reference without its semicolon
/// stays as written.
QString decodeCharacterReferences(QStringView text);

} // namespace BookmarkReaders
