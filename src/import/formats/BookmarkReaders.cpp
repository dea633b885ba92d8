#include "BookmarkReaders.h"

#include <QVariantList>

#include <array>
#include <vector>

namespace BookmarkReaders {

QString removeLastFolder(const QString &path)
{
    if (path.isEmpty())
        return path;
    QStringView rest(path);
    if (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    const qsizetype slash = rest.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0)
        return QString();
    return rest.left(slash).toString() + QLatin1Char('/');
}

namespace {

const QString ChildrenKey = QStringLiteral("Children");
const QString TitleKey = QStringLiteral("Title");

QString stringValue(const QVariantMap &node, const QString &key)
{
    const QVariant value = node.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool hasChildren(const QVariantMap &node)
{
    return node.value(ChildrenKey).typeId() == QMetaType::QVariantList;
}

QString categoryOf(const QString &path)
{
    QString category = path;
    category.replace(QLatin1Char('/'), QLatin1Char(' '));
    return category;
}

/// Both walks over an explicit stack, so that a deeply nested file cannot overflow the call stack.
/// `folderTitle` says whether a child names a folder on the path; `visitLeaf` handles a node without
/// children (and may drop the last folder, as the Safari walk does for nodes that are no bookmark).
template <typename FolderTitle, typename VisitLeaf>
void walk(const QVariantMap &root, FolderTitle folderTitle, VisitLeaf visitLeaf)
{
    struct Frame
    {
        QVariantList children;
        qsizetype next = 0;
    };
    QString path;
    std::vector<Frame> stack;
    const auto visit = [&](const QVariantMap &node) {
        if (hasChildren(node))
            stack.push_back(Frame { node.value(ChildrenKey).toList(), 0 });
        else
            visitLeaf(node, path);
    };
    visit(root);
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.next >= top.children.size()) {
            stack.pop_back();
            path = removeLastFolder(path);
            continue;
        }
        const QVariant child = top.children.at(top.next++);
        if (child.typeId() != QMetaType::QVariantMap)
            continue; // nothing to read in a child that is no dictionary
        const QVariantMap node = child.toMap();
        if (folderTitle(node))
            path += stringValue(node, TitleKey) + QLatin1Char('/');
        visit(node); // may push: `top` is not used again
    }
}

} // namespace

QList<Bookmark> processSafariBookmarks(const QVariantMap &root)
{
    static const QString uriDictionaryKey = QStringLiteral("URIDictionary");
    QList<Bookmark> bookmarks;
    walk(
        root, [](const QVariantMap &node) { return node.contains(TitleKey); },
        [&](const QVariantMap &node, QString &path) {
            if (node.contains(uriDictionaryKey)) {
                const QVariantMap uri = node.value(uriDictionaryKey).toMap();
                bookmarks.append(Bookmark { categoryOf(path), stringValue(uri, QStringLiteral("title")),
                    stringValue(node, QStringLiteral("URLString")) });
            } else {
                path = removeLastFolder(path);
            }
        });
    return bookmarks;
}

QList<Bookmark> processCaminoDemeterBookmarks(const QVariantMap &root)
{
    QList<Bookmark> bookmarks;
    walk(
        root, [](const QVariantMap &node) { return hasChildren(node) && node.contains(TitleKey); },
        [&](const QVariantMap &node, QString &path) {
            bookmarks.append(
                Bookmark { categoryOf(path), stringValue(node, TitleKey), stringValue(node, QStringLiteral("URL")) });
        });
    return bookmarks;
}

namespace {

/// The scanner's state over one text: every search stays before the last character's index L, so
/// nothing outside the text is ever read.
class HtmlScanner
{
public:
    HtmlScanner(const QString &text, bool omniWeb)
        : m_text(text)
        , m_last(text.size() - 1)
        , m_item(omniWeb ? u"dt>" : u"DT>")
        , m_listClose(omniWeb ? u"/dl>" : u"/DL>")
        , m_listStart(omniWeb ? u"dl>" : u"DL>")
        , m_anchor(omniWeb ? u'a' : u'A')
        , m_header(omniWeb ? u'h' : u'H')
        , m_omniWeb(omniWeb)
    {
    }

    QList<Bookmark> scan()
    {
        qsizetype position = 0;
        while (position < m_last) {
            const qsizetype open = find(u'<', position);
            if (open < 0)
                break;
            if (follows(open, m_item)) {
                position = item(open + 1 + m_item.size());
                if (position < 0)
                    break;
            } else if (!m_inFolder) {
                position = open + 1;
            } else if (follows(open, m_listClose)) {
                closeFolder();
                position = open + 1 + m_listClose.size() + 1; // the character behind the tag is passed over
            } else if (follows(open, m_listStart)) {
                position = open + 1 + m_listStart.size() + 1;
            } else {
                position = open + 1;
            }
        }
        return std::move(m_bookmarks);
    }

private:
    static constexpr qsizetype StackSize = 16;

    /// The next `c` at or after `from` and before L; -1 when there is none.
    qsizetype find(QChar c, qsizetype from) const
    {
        if (from >= m_last)
            return -1;
        return QStringView(m_text).left(m_last).indexOf(c, from);
    }

    /// Whether the characters after the "<" at `open` are `tag`, all of them within the text.
    bool follows(qsizetype open, QStringView tag) const
    {
        return open + tag.size() <= m_last && QStringView(m_text).mid(open + 1, tag.size()) == tag;
    }

    /// A close met at depth 0 (possible after a header with an empty name) removes nothing.
    void closeFolder()
    {
        if (m_depth == 0) {
            m_inFolder = false;
            return;
        }
        --m_depth;
        if (m_depth < StackSize && m_lengths[m_depth] > 0)
            m_category.chop(m_lengths[m_depth]);
        if (m_depth == 0)
            m_inFolder = false;
    }

    /// An item behind its tag at `position`: a bookmark, a folder header or anything else. Returns
    /// where scanning goes on, or -1 to stop reading.
    qsizetype item(qsizetype position)
    {
        if (position >= m_last)
            return -1;
        const qsizetype open = find(u'<', position);
        if (open < 0 || open >= m_last - 1)
            return -1;
        const QChar kind = m_text.at(open + 1);
        if (kind == m_anchor)
            return bookmark(open + 1);
        if (kind == m_header)
            return folderHeader(open + 1);
        return open + 2;
    }

    qsizetype bookmark(qsizetype anchor)
    {
        const qsizetype quote = find(u'"', anchor + 1);
        if (quote < 0 || quote + 1 >= m_last)
            return -1;
        const qsizetype urlEnd = find(u'"', quote + 1);
        const qsizetype tagEnd = find(u'>', quote + 1);
        if (urlEnd < 0 || tagEnd < 0 || tagEnd + 1 >= m_last)
            return -1;
        const qsizetype titleEnd = find(u'<', tagEnd + 1);
        if (titleEnd < 0)
            return -1;
        Bookmark bookmark;
        bookmark.hasCategory = !m_category.isEmpty();
        bookmark.category = m_category;
        bookmark.title = m_text.mid(tagEnd + 1, titleEnd - tagEnd - 1);
        bookmark.url = decodeCharacterReferences(QStringView(m_text).mid(quote + 1, urlEnd - quote - 1));
        m_bookmarks.append(std::move(bookmark));
        return titleEnd + 1;
    }

    qsizetype folderHeader(qsizetype header)
    {
        qsizetype from = header;
        if (m_omniWeb) {
            // OmniWeb names the folder in the tag after its header tag.
            from = find(u'<', header + 1);
            if (from < 0)
                return -1;
        }
        const qsizetype tagEnd = find(u'>', from);
        if (tagEnd < 0 || tagEnd + 1 >= m_last)
            return -1;
        const qsizetype nameEnd = find(u'<', tagEnd + 1);
        if (nameEnd < 0)
            return -1;
        const QStringView name = QStringView(m_text).mid(tagEnd + 1, nameEnd - tagEnd - 1);
        if (!name.isEmpty()) {
            // A folder nested deeper than the stack holds is counted only: a name that could not be
            // removed again would stay in every later category.
            if (m_depth < StackSize) {
                m_category += name;
                m_category += QLatin1Char(' ');
                m_lengths[m_depth] = name.size() + 1;
            }
            ++m_depth;
        }
        m_inFolder = true;
        return nameEnd + 1;
    }

    const QString &m_text;
    const qsizetype m_last;
    const QStringView m_item;
    const QStringView m_listClose;
    const QStringView m_listStart;
    const QChar m_anchor;
    const QChar m_header;
    const bool m_omniWeb;

    QString m_category;
    std::array<qsizetype, StackSize> m_lengths {};
    qsizetype m_depth = 1;
    bool m_inFolder = false;
    QList<Bookmark> m_bookmarks;
};

} // namespace

QList<Bookmark> scanHtmlBookmarks(const QString &text, bool omniWeb)
{
    if (text.isEmpty())
        return {};
    return HtmlScanner(text, omniWeb).scan();
}

QString decodeCharacterReferences(QStringView text)
{
    if (!text.contains(QLatin1Char('&')))
        return text.toString();
    static const std::array<std::pair<QStringView, QChar>, 5> named { {
        { u"amp", u'&' },
        { u"lt", u'<' },
        { u"gt", u'>' },
        { u"quot", u'"' },
        { u"apos", u'\'' },
    } };
    QString decoded;
    decoded.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        const qsizetype semicolon = c == u'&' ? text.indexOf(u';', i + 1) : -1;
        if (semicolon < 0 || semicolon - i > 10) {
            decoded += c;
            ++i;
            continue;
        }
        const QStringView name = text.mid(i + 1, semicolon - i - 1);
        bool known = false;
        if (name.startsWith(u'#') && name.size() > 1) {
            const bool hex = name.at(1) == u'x' || name.at(1) == u'X';
            bool ok = false;
            const uint code = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t character = code;
                decoded += QString::fromUcs4(&character, 1);
                known = true;
            }
        } else {
            for (const auto &[entity, character] : named)
                if (name == entity) {
                    decoded += character;
                    known = true;
                    break;
                }
        }
        if (known) {
            i = semicolon + 1;
        } else {
            decoded += c;
            ++i;
        }
    }
    return decoded;
}

} // namespace BookmarkReaders
