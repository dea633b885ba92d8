/*
 * Turns a browser's bookmarks, given as a parsed property list or as HTML text, into a flat list
 * in file order, with the enclosing folders of a bookmark joined into one category string. The
 * property-list readers share one walk and differ in two callbacks: one decides when a title joins
 * a slash-separated path, the other handles nodes without children. The HTML reader moves an index
 * forward over the text, keeps the open folders as a category string beside a stack of name
 * lengths, and stops at the first piece cut short. Its titles, addresses and folder names are cut
 * out first and decoded afterwards; property-list strings are taken as they are.
 */
#include "BookmarkReaders.h"

#include <QVariantList>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace BookmarkReaders {

QString removeLastFolder(const QString &path)
{
    if (path.isEmpty())
        return path;
    // For "Bar/News/" the view becomes "Bar/News", the last slash is at 3, and "Bar" plus a new
    // slash is returned. The closing slash has to go first, or the search would find it instead of
    // the separator before "News".
    QStringView rest(path);
    if (rest.endsWith(QLatin1Char('/')))
        rest.chop(1);
    const qsizetype slash = rest.lastIndexOf(QLatin1Char('/'));
    // No slash left means a single folder, and a slash at 0 has no name before it; both give the
    // empty path.
    if (slash <= 0)
        return QString();
    return rest.left(slash).toString() + QLatin1Char('/');
}

namespace {

const QString ChildrenKey = QStringLiteral("Children");
const QString TitleKey = QStringLiteral("Title");

// Gives text only for a value stored as a string. A number, date or missing key yields an empty
// string instead of being converted.
QString stringValue(const QVariantMap &node, const QString &key)
{
    const QVariant value = node.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

// Tests the type, not just the key: an empty list still makes a folder, while "Children" holding
// something other than a list leaves the node a leaf.
bool hasChildren(const QVariantMap &node)
{
    return node.value(ChildrenKey).typeId() == QMetaType::QVariantList;
}

// Turns the walk's path into the category form, so "Bar/News/" becomes "Bar News " with the
// trailing space kept.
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
    // One open folder: its children and the index of the next one to visit. The index lives here
    // so that a parent resumes where it stopped once a subfolder is finished.
    struct Frame
    {
        QVariantList children;
        qsizetype next = 0;
    };
    QString path;
    std::vector<Frame> stack;
    // Pushing a folder only schedules its children; they are read by later turns of the loop. A
    // leaf gets the path by reference and may change it.
    const auto visit = [&](const QVariantMap &node) {
        if (hasChildren(node))
            stack.push_back(Frame { node.value(ChildrenKey).toList(), 0 });
        else
            visitLeaf(node, path);
    };
    // The root is visited without asking folderTitle, so its own title never enters a category. A
    // root without children goes straight to visitLeaf.
    visit(root);
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.next >= top.children.size()) {
            stack.pop_back();
            // Takes off the title added just before this folder was pushed, so its next sibling
            // starts from the parent's path. For the root the path is already empty and stays so.
            path = removeLastFolder(path);
            continue;
        }
        const QVariant child = top.children.at(top.next++);
        if (child.typeId() != QMetaType::QVariantMap)
            continue; // nothing to read in a child that is no dictionary
        const QVariantMap node = child.toMap();
        // The title must join the path before the visit, because a leaf reads the path during that
        // call and a folder's children read it afterwards.
        if (folderTitle(node))
            path += stringValue(node, TitleKey) + QLatin1Char('/');
        visit(node); // may push: `top` is not used again
    }
}

} // namespace

// Here a title joins the path for leaves too. A leaf titled "History" without "URIDictionary"
// turns "Bar/" into "Bar/History/", and the leaf callback cuts it back to "Bar/" without adding a
// bookmark.
QList<Bookmark> processSafariBookmarks(const QVariantMap &root)
{
    static const QString uriDictionaryKey = QStringLiteral("URIDictionary");
    QList<Bookmark> bookmarks;
    walk(
        root, [](const QVariantMap &node) { return node.contains(TitleKey); },
        [&](const QVariantMap &node, QString &path) {
            if (node.contains(uriDictionaryKey)) {
                // A value that is no dictionary converts to an empty map, which leaves the
                // bookmark with an empty title but keeps its address.
                const QVariantMap uri = node.value(uriDictionaryKey).toMap();
                bookmarks.append(Bookmark { categoryOf(path), stringValue(uri, QStringLiteral("title")),
                    stringValue(node, QStringLiteral("URLString")) });
            } else {
                path = removeLastFolder(path);
            }
        });
    return bookmarks;
}

// A title joins the path only when the node also has children. The leaf callback here never
// shortens the path, so a bookmark's own title must stay out of it.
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
    // Picks the tag spellings once, so the scanning code is the same for both kinds of file. The
    // text is held by reference and has to outlive the scanner; the tag views point at string
    // literals.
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

    // Good for one call per scanner, since the result is moved out and the folder state is not
    // reset. The position grows with every turn, which is what ends the loop.
    QList<Bookmark> scan()
    {
        qsizetype position = 0;
        while (position < m_last) {
            const qsizetype open = find(u'<', position);
            if (open < 0)
                break;
            // Items are recognised inside and outside folders, because a bookmark may stand before
            // the first folder header. List tags count only once a header has been met.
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
                // An opening list changes no state: the depth is raised by the folder header, not
                // by the list that follows it.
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
        // Cutting the view at L leaves indexes unchanged, so a result can be used on m_text
        // directly. As a hit is at most L - 1, the character after it can always be read.
        return QStringView(m_text).left(m_last).indexOf(c, from);
    }

    /// Whether the characters after the "<" at `open` are `tag`, all of them within the text.
    bool follows(qsizetype open, QStringView tag) const
    {
        // The sum is the index of the tag's last character: with "<" at 4, "DT>" fills 5 to 7, so
        // 7 may equal L but not pass it.
        return open + tag.size() <= m_last && QStringView(m_text).mid(open + 1, tag.size()) == tag;
    }

    /// A close met at depth 0 (possible after a header with an empty name) removes nothing.
    void closeFolder()
    {
        if (m_depth == 0) {
            m_inFolder = false;
            return;
        }
        // The depth is lowered first because a header stores its length at the old depth and then
        // raises it. After "News" at depth 1, slot 1 holds 5 and the depth is 2; the close returns
        // to 1 and chops "News " off the category.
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
        // One letter decides the kind, so "H1" and "H3" are treated alike. Any other tag is
        // stepped over and scanning resumes behind its first letter.
        const QChar kind = m_text.at(open + 1);
        if (kind == m_anchor)
            return bookmark(open + 1);
        if (kind == m_header)
            return folderHeader(open + 1);
        return open + 2;
    }

    // Takes the first quoted text after the anchor letter as the address and the text between the
    // tag's ">" and the next "<" as the title. In A HREF="u">T</A> that gives "u" and "T". A
    // missing delimiter gives -1, and no partial bookmark is added.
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
        // Decoding comes after the cut: a title's &lt; or an address's &quot; turns into the very
        // character that would otherwise have ended it.
        bookmark.title = decodeCharacterReferences(QStringView(m_text).mid(tagEnd + 1, titleEnd - tagEnd - 1));
        bookmark.url = decodeCharacterReferences(QStringView(m_text).mid(quote + 1, urlEnd - quote - 1));
        m_bookmarks.append(std::move(bookmark));
        return titleEnd + 1;
    }

    // Appends a folder's name to the category and records how much to remove when its list closes.
    // The name is the text between a tag's ">" and the next "<", so attributes of the tag are
    // skipped.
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
        // A name of references only is never empty once decoded: each stands for a character.
        const QString name = decodeCharacterReferences(QStringView(m_text).mid(tagEnd + 1, nameEnd - tagEnd - 1));
        if (!name.isEmpty()) {
            // A folder nested deeper than the stack holds is counted only: a name that could not be
            // removed again would stay in every later category.
            if (m_depth < StackSize) {
                m_category += name;
                m_category += QLatin1Char(' ');
                // Counts the decoded name plus its space, since that is what was appended:
                // "R&amp;D" adds four characters, not eight.
                m_lengths[m_depth] = name.size() + 1;
            }
            ++m_depth;
        }
        // Set even for an empty name, so list tags are honoured from the first header on.
        m_inFolder = true;
        return nameEnd + 1;
    }

    const QString &m_text;
    // Slot 0 belongs to the outermost list, which leaves 15 slots for named folders nested in it.
    const qsizetype m_last;
    const QStringView m_item;
    const QStringView m_listClose;
    const QStringView m_listStart;
    const QChar m_anchor;
    const QChar m_header;
    const bool m_omniWeb;

    QString m_category;
    // Entry i is the number of characters the folder opened at depth i added to m_category.
    // Entries at or above m_depth are leftovers and get overwritten by the next header at that
    // depth.
    std::array<qsizetype, StackSize> m_lengths {};
    // Starts at 1 for the outermost list, whose slot keeps length 0. Its close brings the depth to
    // 0, removes nothing and ends the folder state.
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

namespace {

// One char16_t is enough because every character in the table lies below 0x10000. New entries must
// keep the order by code unit, digits before capitals before small letters, as the lookup is a
// binary search; names are case-sensitive, "Dagger" and "dagger" being different signs.
struct NamedReference
{
    QStringView name;
    char16_t character;
};

/// HTML 4's 252 named character references, and &apos;, sorted by name.
constexpr NamedReference NamedReferences[] = {
    { u"AElig", 0x00C6 }, { u"Aacute", 0x00C1 }, { u"Acirc", 0x00C2 }, { u"Agrave", 0x00C0 }, { u"Alpha", 0x0391 },
    { u"Aring", 0x00C5 }, { u"Atilde", 0x00C3 }, { u"Auml", 0x00C4 }, { u"Beta", 0x0392 }, { u"Ccedil", 0x00C7 },
    { u"Chi", 0x03A7 }, { u"Dagger", 0x2021 }, { u"Delta", 0x0394 }, { u"ETH", 0x00D0 }, { u"Eacute", 0x00C9 },
    { u"Ecirc", 0x00CA }, { u"Egrave", 0x00C8 }, { u"Epsilon", 0x0395 }, { u"Eta", 0x0397 }, { u"Euml", 0x00CB },
    { u"Gamma", 0x0393 }, { u"Iacute", 0x00CD }, { u"Icirc", 0x00CE }, { u"Igrave", 0x00CC }, { u"Iota", 0x0399 },
    { u"Iuml", 0x00CF }, { u"Kappa", 0x039A }, { u"Lambda", 0x039B }, { u"Mu", 0x039C }, { u"Ntilde", 0x00D1 },
    { u"Nu", 0x039D }, { u"OElig", 0x0152 }, { u"Oacute", 0x00D3 }, { u"Ocirc", 0x00D4 }, { u"Ograve", 0x00D2 },
    { u"Omega", 0x03A9 }, { u"Omicron", 0x039F }, { u"Oslash", 0x00D8 }, { u"Otilde", 0x00D5 }, { u"Ouml", 0x00D6 },
    { u"Phi", 0x03A6 }, { u"Pi", 0x03A0 }, { u"Prime", 0x2033 }, { u"Psi", 0x03A8 }, { u"Rho", 0x03A1 },
    { u"Scaron", 0x0160 }, { u"Sigma", 0x03A3 }, { u"THORN", 0x00DE }, { u"Tau", 0x03A4 }, { u"Theta", 0x0398 },
    { u"Uacute", 0x00DA }, { u"Ucirc", 0x00DB }, { u"Ugrave", 0x00D9 }, { u"Upsilon", 0x03A5 }, { u"Uuml", 0x00DC },
    { u"Xi", 0x039E }, { u"Yacute", 0x00DD }, { u"Yuml", 0x0178 }, { u"Zeta", 0x0396 }, { u"aacute", 0x00E1 },
    { u"acirc", 0x00E2 }, { u"acute", 0x00B4 }, { u"aelig", 0x00E6 }, { u"agrave", 0x00E0 }, { u"alefsym", 0x2135 },
    { u"alpha", 0x03B1 }, { u"amp", 0x0026 }, { u"and", 0x2227 }, { u"ang", 0x2220 }, { u"apos", 0x0027 },
    { u"aring", 0x00E5 }, { u"asymp", 0x2248 }, { u"atilde", 0x00E3 }, { u"auml", 0x00E4 }, { u"bdquo", 0x201E },
    { u"beta", 0x03B2 }, { u"brvbar", 0x00A6 }, { u"bull", 0x2022 }, { u"cap", 0x2229 }, { u"ccedil", 0x00E7 },
    { u"cedil", 0x00B8 }, { u"cent", 0x00A2 }, { u"chi", 0x03C7 }, { u"circ", 0x02C6 }, { u"clubs", 0x2663 },
    { u"cong", 0x2245 }, { u"copy", 0x00A9 }, { u"crarr", 0x21B5 }, { u"cup", 0x222A }, { u"curren", 0x00A4 },
    { u"dArr", 0x21D3 }, { u"dagger", 0x2020 }, { u"darr", 0x2193 }, { u"deg", 0x00B0 }, { u"delta", 0x03B4 },
    { u"diams", 0x2666 }, { u"divide", 0x00F7 }, { u"eacute", 0x00E9 }, { u"ecirc", 0x00EA }, { u"egrave", 0x00E8 },
    { u"empty", 0x2205 }, { u"emsp", 0x2003 }, { u"ensp", 0x2002 }, { u"epsilon", 0x03B5 }, { u"equiv", 0x2261 },
    { u"eta", 0x03B7 }, { u"eth", 0x00F0 }, { u"euml", 0x00EB }, { u"euro", 0x20AC }, { u"exist", 0x2203 },
    { u"fnof", 0x0192 }, { u"forall", 0x2200 }, { u"frac12", 0x00BD }, { u"frac14", 0x00BC }, { u"frac34", 0x00BE },
    { u"frasl", 0x2044 }, { u"gamma", 0x03B3 }, { u"ge", 0x2265 }, { u"gt", 0x003E }, { u"hArr", 0x21D4 },
    { u"harr", 0x2194 }, { u"hearts", 0x2665 }, { u"hellip", 0x2026 }, { u"iacute", 0x00ED }, { u"icirc", 0x00EE },
    { u"iexcl", 0x00A1 }, { u"igrave", 0x00EC }, { u"image", 0x2111 }, { u"infin", 0x221E }, { u"int", 0x222B },
    { u"iota", 0x03B9 }, { u"iquest", 0x00BF }, { u"isin", 0x2208 }, { u"iuml", 0x00EF }, { u"kappa", 0x03BA },
    { u"lArr", 0x21D0 }, { u"lambda", 0x03BB }, { u"lang", 0x2329 }, { u"laquo", 0x00AB }, { u"larr", 0x2190 },
    { u"lceil", 0x2308 }, { u"ldquo", 0x201C }, { u"le", 0x2264 }, { u"lfloor", 0x230A }, { u"lowast", 0x2217 },
    { u"loz", 0x25CA }, { u"lrm", 0x200E }, { u"lsaquo", 0x2039 }, { u"lsquo", 0x2018 }, { u"lt", 0x003C },
    { u"macr", 0x00AF }, { u"mdash", 0x2014 }, { u"micro", 0x00B5 }, { u"middot", 0x00B7 }, { u"minus", 0x2212 },
    { u"mu", 0x03BC }, { u"nabla", 0x2207 }, { u"nbsp", 0x00A0 }, { u"ndash", 0x2013 }, { u"ne", 0x2260 },
    { u"ni", 0x220B }, { u"not", 0x00AC }, { u"notin", 0x2209 }, { u"nsub", 0x2284 }, { u"ntilde", 0x00F1 },
    { u"nu", 0x03BD }, { u"oacute", 0x00F3 }, { u"ocirc", 0x00F4 }, { u"oelig", 0x0153 }, { u"ograve", 0x00F2 },
    { u"oline", 0x203E }, { u"omega", 0x03C9 }, { u"omicron", 0x03BF }, { u"oplus", 0x2295 }, { u"or", 0x2228 },
    { u"ordf", 0x00AA }, { u"ordm", 0x00BA }, { u"oslash", 0x00F8 }, { u"otilde", 0x00F5 }, { u"otimes", 0x2297 },
    { u"ouml", 0x00F6 }, { u"para", 0x00B6 }, { u"part", 0x2202 }, { u"permil", 0x2030 }, { u"perp", 0x22A5 },
    { u"phi", 0x03C6 }, { u"pi", 0x03C0 }, { u"piv", 0x03D6 }, { u"plusmn", 0x00B1 }, { u"pound", 0x00A3 },
    { u"prime", 0x2032 }, { u"prod", 0x220F }, { u"prop", 0x221D }, { u"psi", 0x03C8 }, { u"quot", 0x0022 },
    { u"rArr", 0x21D2 }, { u"radic", 0x221A }, { u"rang", 0x232A }, { u"raquo", 0x00BB }, { u"rarr", 0x2192 },
    { u"rceil", 0x2309 }, { u"rdquo", 0x201D }, { u"real", 0x211C }, { u"reg", 0x00AE }, { u"rfloor", 0x230B },
    { u"rho", 0x03C1 }, { u"rlm", 0x200F }, { u"rsaquo", 0x203A }, { u"rsquo", 0x2019 }, { u"sbquo", 0x201A },
    { u"scaron", 0x0161 }, { u"sdot", 0x22C5 }, { u"sect", 0x00A7 }, { u"shy", 0x00AD }, { u"sigma", 0x03C3 },
    { u"sigmaf", 0x03C2 }, { u"sim", 0x223C }, { u"spades", 0x2660 }, { u"sub", 0x2282 }, { u"sube", 0x2286 },
    { u"sum", 0x2211 }, { u"sup", 0x2283 }, { u"sup1", 0x00B9 }, { u"sup2", 0x00B2 }, { u"sup3", 0x00B3 },
    { u"supe", 0x2287 }, { u"szlig", 0x00DF }, { u"tau", 0x03C4 }, { u"there4", 0x2234 }, { u"theta", 0x03B8 },
    { u"thetasym", 0x03D1 }, { u"thinsp", 0x2009 }, { u"thorn", 0x00FE }, { u"tilde", 0x02DC },
    { u"times", 0x00D7 }, { u"trade", 0x2122 }, { u"uArr", 0x21D1 }, { u"uacute", 0x00FA }, { u"uarr", 0x2191 },
    { u"ucirc", 0x00FB }, { u"ugrave", 0x00F9 }, { u"uml", 0x00A8 }, { u"upsih", 0x03D2 }, { u"upsilon", 0x03C5 },
    { u"uuml", 0x00FC }, { u"weierp", 0x2118 }, { u"xi", 0x03BE }, { u"yacute", 0x00FD }, { u"yen", 0x00A5 },
    { u"yuml", 0x00FF }, { u"zeta", 0x03B6 }, { u"zwj", 0x200D }, { u"zwnj", 0x200C },
};

// Bounds the search for a semicolon after a stray "&". A longer name added to the table would not
// be found until this grows with it.
constexpr qsizetype LongestName = 8; // "thetasym"

std::optional<char16_t> namedReference(QStringView name)
{
    const auto found = std::lower_bound(std::begin(NamedReferences), std::end(NamedReferences), name,
        [](const NamedReference &reference, QStringView sought) { return reference.name < sought; });
    // The search gives the first name not below the one sought, which need not be equal: "amq"
    // lands on "and". An empty name, from "&;", fails here too.
    if (found == std::end(NamedReferences) || found->name != name)
        return std::nullopt;
    return found->character;
}

// Accepts ASCII digits only and returns -1 for anything else, which ends the number: "f" is 15 in
// base 16 and -1 in base 10.
int digitValue(QChar c, int base)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (base == 16 && u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (base == 16 && u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

bool isNameCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

/// The character of the reference at the "&" at `at` and the index of its semicolon; none when no
/// known, complete reference starts there.
std::optional<std::pair<char32_t, qsizetype>> referenceAt(QStringView text, qsizetype at)
{
    qsizetype end = at + 1;
    if (end < text.size() && text[end] == u'#') {
        ++end;
        const int base = end < text.size() && (text[end] == u'x' || text[end] == u'X') ? 16 : 10;
        if (base == 16)
            ++end;
        const qsizetype digits = end;
        // "&#233;" builds 2, 23, 233 and "&#xE9;" builds 14, 233. As each step is capped at
        // 0x110000, the largest value computed is 0x110000 * 16 + 15, which fits in 32 bits
        // however many digits follow.
        char32_t code = 0;
        for (int digit; end < text.size() && (digit = digitValue(text[end], base)) >= 0; ++end)
            code = std::min<char32_t>(code * base + digit, 0x110000); // past the last character: stays
        // Refuses a number without digits or semicolon, NUL, anything past Unicode's last
        // character, and the surrogates, which would put half a pair into the string.
        if (end == digits || end >= text.size() || text[end] != u';' || code == 0 || code > 0x10FFFF
            || (code >= 0xD800 && code <= 0xDFFF))
            return std::nullopt;
        return std::pair { code, end };
    }
    // The length test lets "thetasym" through in full and stops there, so the semicolon must come
    // at that point at the latest.
    while (end < text.size() && end - at - 1 < LongestName && isNameCharacter(text[end]))
        ++end;
    if (end >= text.size() || text[end] != u';')
        return std::nullopt;
    const std::optional<char16_t> character = namedReference(text.sliced(at + 1, end - at - 1));
    if (!character)
        return std::nullopt;
    return std::pair { char32_t(*character), end };
}

} // namespace

QString decodeCharacterReferences(QStringView text)
{
    qsizetype at = text.indexOf(u'&');
    if (at < 0)
        return text.toString();
    QString decoded;
    // The input's size suffices, because no reference decodes to more code units than it is
    // written with.
    decoded.reserve(text.size());
    qsizetype copied = 0; // text[copied..] is not yet in `decoded`
    // In "A&amp;B" the "&" at 1 first copies "A", then adds "&" and moves both indexes to 6; the
    // rest, "B", is copied after the loop. Decoded characters are not read again, so "&amp;lt;"
    // gives "&lt;" and not "<".
    for (; at >= 0; at = text.indexOf(u'&', at)) {
        const std::optional<std::pair<char32_t, qsizetype>> reference = referenceAt(text, at);
        if (!reference) {
            // Only the search moves on; the copy index stays, so the "&" is copied as written
            // later. In "&&amp;" the second "&" still gets its turn, giving "&&".
            ++at;
            continue;
        }
        decoded += text.sliced(copied, at - copied);
        const char32_t character = reference->first;
        // A character above 0xFFFF is appended as its two surrogates.
        decoded += QStringView(QChar::fromUcs4(character));
        at = copied = reference->second + 1;
    }
    decoded += text.sliced(copied);
    return decoded;
}

} // namespace BookmarkReaders
