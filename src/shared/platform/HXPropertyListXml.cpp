// The XML form: read over pugixml's in-place DOM, written by hand in the original platform's layout.
#include "HXPropertyListPrivate.h"

#include "HXParallel.h"

#include <QHash>
#include <QStringDecoder>

#include <pugixml.hpp>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace HXPropertyList::detail {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// QString::fromUtf8 drops a leading byte-order mark; in a value it is a character like any other.
QString stringFromUtf8(std::string_view s)
{
    if (s.size() >= 3 && std::memcmp(s.data(), "\xEF\xBB\xBF", 3) == 0) {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        return decoder(QByteArrayView(s.data(), qsizetype(s.size())));
    }
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Containers at the root and one level below it (a datafile's "Records" and "Catalog") with at least
// ParallelMinimum children are converted in pieces of at least ParallelPieceMinimum children.
constexpr int ParallelDepth = 2;
constexpr qsizetype ParallelMinimum = 512;
constexpr qsizetype ParallelPieceMinimum = 64;

// Whether a CDATA section or a comment starts in [from, to); it may end past `to`, up to `end`.
bool hasMarkupSection(const char *from, const char *to, const char *end)
{
    const auto isSection = [end](const char *p) {
        return (end - p >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0) || (end - p >= 4 && std::memcmp(p, "<!--", 4) == 0);
    };
    const char *p = from;
#ifdef __SSE2__
    // Sixteen places at a time: "<" here and "!" after it.
    for (; end - p >= 17 && p < to; p += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
        unsigned hits = unsigned(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8('<')), _mm_cmpeq_epi8(next, _mm_set1_epi8('!')))));
        while (hits) {
            const char *at = p + __builtin_ctz(hits);
            if (at < to && isSection(at))
                return true;
            hits &= hits - 1;
        }
    }
#endif
    for (; p < to && end - p >= 2; ++p)
        if (p[0] == '<' && p[1] == '!' && isSection(p))
            return true;
    return false;
}

class XmlReader
{
public:
    XmlReader(const char *begin, qsizetype size, ReadError *error, bool parallel = false)
        : m_begin(begin)
        , m_end(begin + size)
        , m_error(error)
        , m_parallel(parallel)
    {
        m_keys.reserve(256);
    }

    QVariant document(const pugi::xml_document &doc);
    /// The 1-based line of a position in the buffer; 0 for text outside it.
    int lineAt(const char *p) const;

private:
    enum class Tag { Dict, Array, String, Key, Integer, Real, Date, Data, True, False, Plist, Unknown };

    static Tag tagOf(const char *name);
    QVariant value(const pugi::xml_node &node, int depth);
    QVariant dict(const pugi::xml_node &node, int depth);
    QVariant array(const pugi::xml_node &node, int depth);
    bool parallelDict(const pugi::xml_node &node, int depth, QVariant &result);
    bool parallelArray(const pugi::xml_node &node, int depth, QVariant &result);
    template <class Item, class Convert>
    bool convertInPieces(const std::vector<Item> &items, std::vector<std::vector<QVariant>> &pieces,
        std::vector<std::vector<QString>> *keys, const Convert &convert);
    bool text(const pugi::xml_node &node, std::string_view &out);
    bool unescape(std::string_view raw, const char *where, std::string &out);
    QString keyString(std::string_view s);
    QString valueString(std::string_view s);
    QVariant integer(const pugi::xml_node &node);
    QVariant real(const pugi::xml_node &node);
    QVariant date(const pugi::xml_node &node);
    QVariant data(const pugi::xml_node &node);
    bool isEmptyElement(const pugi::xml_node &node);
    bool hasStrayText(const pugi::xml_node &element);

    int lineOf(const pugi::xml_node &node) const
    {
        return lineAt(node.type() == pugi::node_element ? node.name() : node.value());
    }
    QVariant failAt(const pugi::xml_node &node, const QString &message)
    {
        if (!m_failed) {
            m_failed = true;
            fail(m_error, message, lineOf(node));
        }
        return {};
    }

    QVariant failAt(const char *where, const QString &message)
    {
        if (!m_failed) {
            m_failed = true;
            fail(m_error, message, lineAt(where));
        }
        return {};
    }

    const char *m_begin;
    const char *m_end;
    ReadError *m_error;
    // Only the reader of the whole document splits its large containers; the readers of the pieces
    // convert theirs in one go.
    bool m_parallel;

public:
    /// Given the values of the containers a root dictionary holds as they are made (see ValueTransform).
    const ValueTransform *m_transform = nullptr;
    /// The root's key of the container being read, while one of a root dictionary is.
    QString m_containerKey;
    bool m_inRootEntry = false;

private:
    // Depth 2: the values inside the containers of a root dictionary.
    void transformed(int depth, QString &key, QVariant &v) const
    {
        if (m_transform && depth == 2 && m_inRootEntry && v.isValid())
            (*m_transform)(m_containerKey, key, v);
    }

public:
    /// Entries of one dictionary read apart from the document (see readInPieces): they stand right
    /// before the child `m_spliceAt`, in order.
    struct Spliced
    {
        std::vector<QString> keys;
        std::vector<QVariant> values;
    };
    pugi::xml_node m_spliceAt;
    const std::vector<Spliced> *m_spliced = nullptr;
    bool convertPiece(const pugi::xml_document &piece, int depth, Spliced &out);

private:
    void insertSpliced(QVariantMap &map) const
    {
        for (const Spliced &piece : *m_spliced)
            for (size_t i = 0; i < piece.keys.size(); ++i)
                map.insert(map.cend(), piece.keys[i], piece.values[i]);
    }
    bool m_failed = false;
    std::string m_scratch;
    // Keys repeat in every record ("Fields", "TextString"...): one shared QString per distinct short
    // key saves memory and time.
    QHash<QByteArray, QString> m_keys;
    // Short values repeat as well (the users of every record, a label), among many that do not: a
    // small table indexed by their bytes shares the recent ones at little cost for the rest.
    struct ShortValue
    {
        qsizetype size = -1;
        char bytes[24];
        QString string;
    };
    static constexpr size_t ShortValueSlots = 256;
    std::unique_ptr<ShortValue[]> m_values;
};

int XmlReader::lineAt(const char *p) const
{
    if (!p || p < m_begin || p > m_end)
        return 0;
    int line = 1;
    for (const char *q = m_begin; q < p; ++q)
        if (*q == '\n' || (*q == '\r' && (q + 1 == m_end || q[1] != '\n')))
            ++line;
    return line;
}

XmlReader::Tag XmlReader::tagOf(const char *n)
{
    switch (n[0]) {
    case 'a':
        return std::strcmp(n, "array") == 0 ? Tag::Array : Tag::Unknown;
    case 'd':
        if (std::strcmp(n, "dict") == 0)
            return Tag::Dict;
        if (std::strcmp(n, "date") == 0)
            return Tag::Date;
        return std::strcmp(n, "data") == 0 ? Tag::Data : Tag::Unknown;
    case 'f':
        return std::strcmp(n, "false") == 0 ? Tag::False : Tag::Unknown;
    case 'i':
        return std::strcmp(n, "integer") == 0 ? Tag::Integer : Tag::Unknown;
    case 'k':
        return std::strcmp(n, "key") == 0 ? Tag::Key : Tag::Unknown;
    case 'p':
        return std::strcmp(n, "plist") == 0 ? Tag::Plist : Tag::Unknown;
    case 'r':
        return std::strcmp(n, "real") == 0 ? Tag::Real : Tag::Unknown;
    case 's':
        return std::strcmp(n, "string") == 0 ? Tag::String : Tag::Unknown;
    case 't':
        return std::strcmp(n, "true") == 0 ? Tag::True : Tag::Unknown;
    default:
        return Tag::Unknown;
    }
}

QVariant XmlReader::document(const pugi::xml_document &doc)
{
    pugi::xml_node root;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element) {
            if (root)
                return failAt(n, tr("The document has more than one root element"));
            root = n;
        } else if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
            if (!trimmed(n.value()).empty())
                return failAt(n, tr("Text outside the root element"));
        }
    }
    if (!root)
        return fail(m_error, tr("The document has no root element"));
    if (tagOf(root.name()) != Tag::Plist)
        return failAt(root, tr("The root element is <%1>, not <plist>").arg(QString::fromUtf8(root.name())));
    if (hasStrayText(root))
        return {};
    pugi::xml_node content;
    for (pugi::xml_node n = root.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element) {
            if (content)
                return failAt(n, tr("<plist> holds more than one value"));
            content = n;
        } else if (!trimmed(n.value()).empty()) {
            return failAt(n, tr("Unexpected text in <plist>"));
        }
    }
    if (!content)
        return failAt(root, tr("<plist> holds no value"));
    QVariant result = value(content, 0);
    return m_failed ? QVariant() : result;
}

// Text that pugixml keeps in the element itself (parse_embed_pcdata): only white space may stand
// between the children of a container.
bool XmlReader::hasStrayText(const pugi::xml_node &element)
{
    const char *v = element.value();
    if (!*v || trimmed(v).empty())
        return false;
    failAt(v, tr("Unexpected text in <%1>").arg(QString::fromUtf8(element.name())));
    return true;
}

bool XmlReader::isEmptyElement(const pugi::xml_node &node)
{
    if (hasStrayText(node))
        return false;
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_element) {
            failAt(n, tr("Unexpected <%1> in <%2>").arg(QString::fromUtf8(n.name()), QString::fromUtf8(node.name())));
            return false;
        }
        if (!trimmed(n.value()).empty()) {
            failAt(n, tr("Unexpected text in <%1>").arg(QString::fromUtf8(node.name())));
            return false;
        }
    }
    return true;
}

QVariant XmlReader::value(const pugi::xml_node &node, int depth)
{
    switch (tagOf(node.name())) {
    case Tag::Dict:
        return dict(node, depth);
    case Tag::Array:
        return array(node, depth);
    case Tag::String: {
        std::string_view s;
        if (!text(node, s))
            return {};
        return valueString(s);
    }
    case Tag::Integer:
        return integer(node);
    case Tag::Real:
        return real(node);
    case Tag::Date:
        return date(node);
    case Tag::Data:
        return data(node);
    case Tag::True:
        return isEmptyElement(node) ? QVariant(true) : QVariant();
    case Tag::False:
        return isEmptyElement(node) ? QVariant(false) : QVariant();
    case Tag::Key:
        return failAt(node, tr("<key> outside a <dict>"));
    case Tag::Plist:
    case Tag::Unknown:
        break;
    }
    return failAt(node, tr("Unknown tag <%1>").arg(QString::fromUtf8(node.name())));
}

QVariant XmlReader::dict(const pugi::xml_node &node, int depth)
{
    if (depth >= MaxDepth)
        return failAt(node, tr("Containers are nested too deeply"));
    if (hasStrayText(node))
        return {};
    if (QVariant result; m_parallel && depth < ParallelDepth && parallelDict(node, depth, result))
        return result;
    QVariantMap map;
    QString key;
    pugi::xml_node keyNode;
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
        if (n == m_spliceAt && m_spliced) {
            if (keyNode)
                return failAt(n, tr("Two keys in a row in <dict>"));
            insertSpliced(map);
        }
        if (n.type() != pugi::node_element) {
            if (!trimmed(n.value()).empty())
                return failAt(n, tr("Unexpected text in <dict>"));
            continue;
        }
        if (tagOf(n.name()) == Tag::Key) {
            if (keyNode)
                return failAt(n, tr("Two keys in a row in <dict>"));
            std::string_view s;
            if (!text(n, s))
                return {};
            key = keyString(s);
            keyNode = n;
            continue;
        }
        if (!keyNode)
            return failAt(n, tr("A value without a key in <dict>"));
        if (depth == 0 && m_transform) {
            m_containerKey = key;
            m_inRootEntry = true;
        }
        QVariant v = value(n, depth + 1);
        if (depth == 0)
            m_inRootEntry = false;
        if (m_failed)
            return {};
        transformed(depth + 1, key, v);
        // Keys arrive sorted in files written by the usual writers: the hint makes each insert constant.
        map.insert(map.cend(), key, v);
        keyNode = pugi::xml_node();
    }
    if (keyNode)
        return failAt(keyNode, tr("A key without a value in <dict>"));
    return map;
}

QVariant XmlReader::array(const pugi::xml_node &node, int depth)
{
    if (depth >= MaxDepth)
        return failAt(node, tr("Containers are nested too deeply"));
    if (hasStrayText(node))
        return {};
    if (QVariant result; m_parallel && depth < ParallelDepth && parallelArray(node, depth, result))
        return result;
    QVariantList list;
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) {
            if (!trimmed(n.value()).empty())
                return failAt(n, tr("Unexpected text in <array>"));
            continue;
        }
        QVariant v = value(n, depth + 1);
        if (m_failed)
            return {};
        QString none;
        transformed(depth + 1, none, v);
        list.append(std::move(v));
    }
    return list;
}

// The records of a datafile are independent of each other: the children of a large container near
// the root are converted in pieces on several threads (each piece by a reader of its own over the
// read-only document) and joined in document order. The structure of the container itself is checked
// here first, and of several faults the one earliest in the document is reported, as a reading in one
// go would.
template <class Item, class Convert>
bool XmlReader::convertInPieces(const std::vector<Item> &items, std::vector<std::vector<QVariant>> &pieces,
    std::vector<std::vector<QString>> *keys, const Convert &convert)
{
    const qsizetype total = qsizetype(items.size());
    const qsizetype pieceSize
        = std::max<qsizetype>(ParallelPieceMinimum, total / (qsizetype(HXParallel::threadCount()) * 4) + 1);
    const int count = int((total + pieceSize - 1) / pieceSize);
    pieces.resize(size_t(count));
    if (keys)
        keys->resize(size_t(count));
    std::vector<ReadError> errors(static_cast<size_t>(count));
    std::vector<char> failed(static_cast<size_t>(count), 0);
    HXParallel::forEach(count, [&](int piece) {
        XmlReader reader(m_begin, m_end - m_begin, &errors[size_t(piece)]);
        reader.m_transform = m_transform;
        reader.m_containerKey = m_containerKey;
        reader.m_inRootEntry = m_inRootEntry;
        const qsizetype from = piece * pieceSize, to = std::min(total, from + pieceSize);
        std::vector<QVariant> &values = pieces[size_t(piece)];
        values.reserve(size_t(to - from));
        if (keys)
            (*keys)[size_t(piece)].reserve(size_t(to - from));
        for (qsizetype i = from; i < to; ++i) {
            QVariant v = convert(reader, items[size_t(i)], keys ? &(*keys)[size_t(piece)] : nullptr);
            if (reader.m_failed) {
                failed[size_t(piece)] = 1;
                return;
            }
            values.push_back(std::move(v));
        }
    });
    for (int piece = 0; piece < count; ++piece) {
        if (failed[size_t(piece)]) {
            m_failed = true;
            if (m_error)
                *m_error = errors[size_t(piece)];
            return false;
        }
    }
    return true;
}

bool XmlReader::parallelDict(const pugi::xml_node &node, int depth, QVariant &result)
{
    struct Pair
    {
        pugi::xml_node key, value;
    };
    std::vector<Pair> pairs;
    pugi::xml_node keyNode, faultNode;
    const char *fault = nullptr;
    size_t spliceIndex = std::numeric_limits<size_t>::max();
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
        if (n == m_spliceAt && m_spliced) {
            if (keyNode) {
                faultNode = n;
                fault = "Two keys in a row in <dict>";
                break;
            }
            spliceIndex = pairs.size();
        }
        if (n.type() != pugi::node_element) {
            if (!trimmed(n.value()).empty()) {
                faultNode = n;
                fault = "Unexpected text in <dict>";
                break;
            }
            continue;
        }
        if (tagOf(n.name()) == Tag::Key) {
            if (keyNode) {
                faultNode = n;
                fault = "Two keys in a row in <dict>";
                break;
            }
            keyNode = n;
            continue;
        }
        if (!keyNode) {
            faultNode = n;
            fault = "A value without a key in <dict>";
            break;
        }
        pairs.push_back({ keyNode, n });
        keyNode = pugi::xml_node();
    }
    if (!fault && keyNode) {
        faultNode = keyNode;
        fault = "A key without a value in <dict>";
    }
    if (!fault && qsizetype(pairs.size()) < ParallelMinimum && spliceIndex == std::numeric_limits<size_t>::max())
        return false;

    std::vector<std::vector<QVariant>> values;
    std::vector<std::vector<QString>> keys;
    const bool converted = convertInPieces(pairs, values, &keys,
        [depth](XmlReader &reader, const Pair &pair, std::vector<QString> *pieceKeys) -> QVariant {
            std::string_view s;
            if (!reader.text(pair.key, s))
                return {};
            // The keys of a large dictionary (record identifiers) rarely repeat: none is kept to share.
            pieceKeys->push_back(stringFromUtf8(s));
            QVariant v = reader.value(pair.value, depth + 1);
            if (!reader.m_failed)
                reader.transformed(depth + 1, pieceKeys->back(), v);
            return v;
        });
    if (!converted) {
        result = QVariant();
        return true;
    }
    if (fault) {
        // A key read before the fault is read first, as in one go.
        std::string_view s;
        if (keyNode && !text(keyNode, s)) {
            result = QVariant();
            return true;
        }
        result = failAt(faultNode, tr(fault));
        return true;
    }
    QVariantMap map;
    size_t index = 0;
    for (size_t piece = 0; piece < values.size(); ++piece) {
        for (size_t i = 0; i < values[piece].size(); ++i, ++index) {
            if (index == spliceIndex)
                insertSpliced(map);
            map.insert(map.cend(), keys[piece][i], values[piece][i]);
        }
    }
    if (index == spliceIndex)
        insertSpliced(map);
    result = std::move(map);
    return true;
}

bool XmlReader::parallelArray(const pugi::xml_node &node, int depth, QVariant &result)
{
    std::vector<pugi::xml_node> items;
    pugi::xml_node faultNode;
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) {
            if (!trimmed(n.value()).empty()) {
                faultNode = n;
                break;
            }
            continue;
        }
        items.push_back(n);
    }
    if (!faultNode && qsizetype(items.size()) < ParallelMinimum)
        return false;
    std::vector<std::vector<QVariant>> values;
    const bool converted = convertInPieces(
        items, values, nullptr, [depth](XmlReader &reader, const pugi::xml_node &item, std::vector<QString> *) {
            QVariant v = reader.value(item, depth + 1);
            QString none;
            if (!reader.m_failed)
                reader.transformed(depth + 1, none, v);
            return v;
        });
    if (!converted) {
        result = QVariant();
        return true;
    }
    if (faultNode) {
        result = failAt(faultNode, tr("Unexpected text in <array>"));
        return true;
    }
    QVariantList list;
    list.reserve(qsizetype(items.size()));
    for (std::vector<QVariant> &piece : values)
        for (QVariant &v : piece)
            list.append(std::move(v));
    result = std::move(list);
    return true;
}

// The top level of a piece cut out of a dictionary's entries: keys and values in turn, white space
// between them. False at anything else; the caller then reads the document in one go.
bool XmlReader::convertPiece(const pugi::xml_document &piece, int depth, Spliced &out)
{
    pugi::xml_node keyNode;
    for (pugi::xml_node n = piece.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element) {
            if (n.type() != pugi::node_pcdata || !trimmed(n.value()).empty())
                return false;
            continue;
        }
        const bool isKey = tagOf(n.name()) == Tag::Key;
        if (isKey == bool(keyNode))
            return false;
        if (isKey) {
            keyNode = n;
            continue;
        }
        std::string_view s;
        if (!text(keyNode, s))
            return false;
        out.keys.push_back(stringFromUtf8(s));
        QVariant v = value(n, depth);
        if (m_failed)
            return false;
        transformed(depth, out.keys.back(), v);
        out.values.push_back(std::move(v));
        keyNode = pugi::xml_node();
    }
    return !keyNode && !out.keys.empty();
}

QString XmlReader::keyString(std::string_view s)
{
    // Up to the length of an identifier: the fields of a datafile's records are keyed by theirs.
    if (s.size() > 64)
        return stringFromUtf8(s);
    const QByteArray probe = QByteArray::fromRawData(s.data(), qsizetype(s.size()));
    auto it = m_keys.constFind(probe);
    if (it != m_keys.cend())
        return it.value();
    QString key = stringFromUtf8(s);
    if (m_keys.size() < 4096)
        m_keys.insert(QByteArray(s.data(), qsizetype(s.size())), key);
    return key;
}

QString XmlReader::valueString(std::string_view s)
{
    if (s.empty() || s.size() > sizeof(ShortValue::bytes))
        return stringFromUtf8(s);
    quint32 hash = 2166136261u;
    for (char c : s)
        hash = (hash ^ quint8(c)) * 16777619u;
    if (!m_values)
        m_values.reset(new ShortValue[ShortValueSlots]);
    ShortValue &slot = m_values[(hash ^ (hash >> 16)) % ShortValueSlots];
    if (slot.size != qsizetype(s.size()) || std::memcmp(slot.bytes, s.data(), s.size()) != 0) {
        slot.size = qsizetype(s.size());
        std::memcpy(slot.bytes, s.data(), s.size());
        slot.string = stringFromUtf8(s);
    }
    return slot.string;
}

// The text of a leaf element: its character data and CDATA sections joined, entities decoded.
bool XmlReader::text(const pugi::xml_node &node, std::string_view &out)
{
    // pugixml keeps the first character data in the element itself; CDATA sections and any text
    // after them follow as children.
    const char *embedded = node.value();
    pugi::xml_node first = node.first_child();
    if (!first) {
        if (!std::strchr(embedded, '&')) {
            out = embedded;
            return true;
        }
        m_scratch.clear();
        if (!unescape(embedded, embedded, m_scratch))
            return false;
        out = m_scratch;
        return true;
    }
    m_scratch.clear();
    if (!unescape(embedded, embedded, m_scratch))
        return false;
    for (pugi::xml_node n = first; n; n = n.next_sibling()) {
        switch (n.type()) {
        case pugi::node_cdata:
            m_scratch.append(n.value());
            break;
        case pugi::node_pcdata:
            if (!unescape(n.value(), n.value(), m_scratch))
                return false;
            break;
        case pugi::node_element:
            failAt(n, tr("Unexpected <%1> in <%2>").arg(QString::fromUtf8(n.name()), QString::fromUtf8(node.name())));
            return false;
        default:
            break;
        }
    }
    out = m_scratch;
    return true;
}

bool XmlReader::unescape(std::string_view raw, const char *where, std::string &out)
{
    out.reserve(out.size() + raw.size());
    size_t i = 0;
    while (i < raw.size()) {
        const size_t amp = raw.find('&', i);
        if (amp == std::string_view::npos) {
            out.append(raw.substr(i));
            break;
        }
        out.append(raw.substr(i, amp - i));
        const size_t semi = raw.find(';', amp);
        auto bad = [&]() {
            if (!m_failed) {
                m_failed = true;
                const std::string_view ref = raw.substr(amp, semi == std::string_view::npos ? 8 : semi - amp + 1);
                fail(m_error, tr("Unknown entity \"%1\"").arg(QString::fromUtf8(ref.data(), qsizetype(ref.size()))),
                    lineAt(where + amp));
            }
            return false;
        };
        if (semi == std::string_view::npos || semi - amp > 12)
            return bad();
        const std::string_view name = raw.substr(amp + 1, semi - amp - 1);
        if (name == "amp")
            out += '&';
        else if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() >= 2 && name[0] == '#') {
            const bool hex = name[1] == 'x';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            unsigned long code = 0;
            const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), code, hex ? 16 : 10);
            if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || code > 0x10FFFF
                || (code >= 0xD800 && code <= 0xDFFF))
                return bad();
            appendUtf8(out, char32_t(code));
        } else {
            return bad();
        }
        i = semi + 1;
    }
    return true;
}

QVariant XmlReader::integer(const pugi::xml_node &node)
{
    std::string_view s;
    if (!text(node, s))
        return {};
    const std::string_view original = s;
    s = trimmed(s);
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    quint64 magnitude = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    const quint64 limit
        = negative ? quint64(std::numeric_limits<qint64>::max()) + 1 : quint64(std::numeric_limits<qint64>::max());
    auto shown = [&] { return QString::fromUtf8(original.data(), qsizetype(original.size())); };
    if (s.empty() || end != s.data() + s.size() || (ec != std::errc() && ec != std::errc::result_out_of_range))
        return failAt(node, tr("Invalid integer \"%1\"").arg(shown()));
    if (ec == std::errc::result_out_of_range || magnitude > limit)
        return failAt(node, tr("Integer out of range: \"%1\"").arg(shown()));
    const qint64 v = negative ? qint64(quint64(0) - magnitude) : qint64(magnitude);
    return QVariant::fromValue<qint64>(v);
}

QVariant XmlReader::real(const pugi::xml_node &node)
{
    std::string_view s;
    if (!text(node, s))
        return {};
    const std::string_view original = s;
    s = trimmed(s);
    bool negative = false;
    std::string_view body = s;
    if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    auto is = [&](const char *word) {
        const size_t n = std::strlen(word);
        if (body.size() != n)
            return false;
        for (size_t i = 0; i < n; ++i)
            if ((body[i] | 0x20) != word[i])
                return false;
        return true;
    };
    double v = 0;
    if (is("nan")) {
        v = std::numeric_limits<double>::quiet_NaN();
    } else if (is("inf") || is("infinity")) {
        v = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    } else {
        const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v);
        // Underflow to zero or a denormal is a value; only a malformed text is refused.
        if (body.empty() || end != body.data() + body.size()
            || (ec != std::errc() && ec != std::errc::result_out_of_range)
            || !(body[0] == '.' || (body[0] >= '0' && body[0] <= '9')))
            return failAt(
                node, tr("Invalid real \"%1\"").arg(QString::fromUtf8(original.data(), qsizetype(original.size()))));
        if (ec == std::errc::result_out_of_range) {
            // from_chars leaves v unchanged here: tell overflow from underflow by the exponent's sign.
            const size_t e = body.find_first_of("eE");
            const bool tiny = e != std::string_view::npos && e + 1 < body.size() && body[e + 1] == '-';
            v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
        }
        if (negative)
            v = -v;
    }
    return v;
}

QVariant XmlReader::date(const pugi::xml_node &node)
{
    std::string_view s;
    if (!text(node, s))
        return {};
    const std::string_view original = s;
    s = trimmed(s);
    // YYYY-MM-DDTHH:MM:SSZ
    auto digits = [&](size_t at, size_t n, int &out) {
        out = 0;
        for (size_t i = at; i < at + n; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return false;
            out = out * 10 + (s[i] - '0');
        }
        return true;
    };
    int y, mo, d, h, mi, sec;
    static const unsigned daysIn[] = { 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const bool ok = s.size() == 20 && s[4] == '-' && s[7] == '-' && s[10] == 'T' && s[13] == ':' && s[16] == ':'
        && s[19] == 'Z' && digits(0, 4, y) && digits(5, 2, mo) && digits(8, 2, d) && digits(11, 2, h)
        && digits(14, 2, mi) && digits(17, 2, sec) && y >= 1 && mo >= 1 && mo <= 12 && d >= 1
        && unsigned(d) <= daysIn[mo - 1] && (mo != 2 || d < 29 || (y % 4 == 0 && (y % 100 != 0 || y % 400 == 0)))
        && h < 24 && mi < 60 && sec < 60;
    if (!ok)
        return failAt(
            node, tr("Invalid date \"%1\"").arg(QString::fromUtf8(original.data(), qsizetype(original.size()))));
    const qint64 secs = daysFromCivil(y, unsigned(mo), unsigned(d)) * 86400 + h * 3600 + mi * 60 + sec;
    return utcFromMSecs(secs * 1000);
}

QVariant XmlReader::data(const pugi::xml_node &node)
{
    std::string_view s;
    if (!text(node, s))
        return {};
    // Most data in a datafile is empty (a record's rich text): it takes no storage then.
    if (trimmed(s).empty())
        return QByteArray("");
    QByteArray out;
    out.resize(qsizetype(s.size() / 4 * 3 + 3));
    char *o = out.data();
    quint32 acc = 0;
    int bits = 0, count = 0, padding = 0;
    for (char c : s) {
        if (isSpace(c))
            continue;
        if (c == '=') {
            ++padding;
            continue;
        }
        const int v = base64Value(c);
        if (v < 0 || padding)
            return failAt(node, tr("Invalid base64 data"));
        acc = (acc << 6) | quint32(v);
        bits += 6;
        ++count;
        if (bits >= 8) {
            bits -= 8;
            *o++ = char((acc >> bits) & 0xFF);
        }
    }
    if (count % 4 == 1 || padding > 2 || (padding && (count + padding) % 4 != 0))
        return failAt(node, tr("Invalid base64 data"));
    out.truncate(o - out.constData());
    return out;
}

// --- writer ---------------------------------------------------------------------------------------

class XmlWriter
{
public:
    QByteArray m_out;
    QString m_error;
    qsizetype m_size = 0;
    // With a sink, the text goes out in pieces of about FlushSize bytes instead of one growing buffer.
    static constexpr qsizetype FlushSize = 4 * 1024 * 1024;
    const XmlSink *m_sink = nullptr;
    bool m_sinkFailed = false;

    bool flushIfFull()
    {
        if (!m_sink || m_size < FlushSize)
            return true;
        return flush();
    }
    bool flush()
    {
        if (m_size > 0 && !(*m_sink)(m_out.constData(), m_size)) {
            m_sinkFailed = true;
            return false;
        }
        m_size = 0;
        return true;
    }

    void reserve(qsizetype n)
    {
        if (m_size + n > m_out.size())
            m_out.resize(std::max(m_out.size() * 2, m_size + n + 4096));
    }
    void put(const char *s, qsizetype n)
    {
        reserve(n);
        std::memcpy(m_out.data() + m_size, s, size_t(n));
        m_size += n;
    }
    template <qsizetype N> void put(const char (&s)[N]) { put(s, N - 1); }
    void indent(int depth)
    {
        reserve(depth);
        std::memset(m_out.data() + m_size, '\t', size_t(depth));
        m_size += depth;
    }
    void escaped(const QString &s);
    bool value(const QVariant &v, int depth);
    void dictEntries(const QVariantMap &map, int depth, bool &ok);
    void dictEntry(const QVariantMap::const_iterator &it, int depth, bool &ok);
    void arrayItem(const QVariant &item, int depth, bool &ok);
    template <class Iterator, class Write>
    bool writeInPieces(Iterator begin, qsizetype count, int depth, const Write &write);
    void integer(qint64 v);
    void date(const QDateTime &dt);
    void data(const QByteArray &bytes, int depth);
};

void XmlWriter::escaped(const QString &s)
{
    const char16_t *p = reinterpret_cast<const char16_t *>(s.utf16());
    const char16_t *end = p + s.size();
    // At most 6 bytes per UTF-16 unit ("&#13;" is 5, a surrogate pair gives 4 bytes for 2 units).
    reserve(s.size() * 6);
    char *o = m_out.data() + m_size;
    while (p < end) {
#ifdef __SSE2__
        // Eight units at a time while they are ASCII needing no reference: most text is.
        while (end - p >= 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            // A control below U+0020 other than tab and line feed (carriage return and NUL among them)
            // stops the run; the signed compare also takes units from U+8000 on, which stop it anyway.
            const __m128i control = _mm_andnot_si128(
                _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('\t')), _mm_cmpeq_epi16(v, _mm_set1_epi16('\n'))),
                _mm_cmplt_epi16(v, _mm_set1_epi16(0x20)));
            const __m128i special = _mm_or_si128(
                _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('&')), _mm_cmpeq_epi16(v, _mm_set1_epi16('<'))),
                _mm_or_si128(_mm_cmpeq_epi16(v, _mm_set1_epi16('>')), control));
            const __m128i wide = _mm_cmpeq_epi16(_mm_and_si128(v, _mm_set1_epi16(short(0xFF80))), _mm_setzero_si128());
            const unsigned stop
                = unsigned(_mm_movemask_epi8(_mm_or_si128(special, _mm_xor_si128(wide, _mm_set1_epi8(-1)))));
            _mm_storel_epi64(reinterpret_cast<__m128i *>(o), _mm_packus_epi16(v, v));
            if (stop == 0) {
                o += 8;
                p += 8;
                continue;
            }
            const int plain = __builtin_ctz(stop) / 2;
            o += plain;
            p += plain;
            break;
        }
        if (p == end)
            break;
#endif
        const char16_t c = *p++;
        if (c < 0x80) {
            switch (c) {
            case '&':
                std::memcpy(o, "&amp;", 5);
                o += 5;
                break;
            case '<':
                std::memcpy(o, "&lt;", 4);
                o += 4;
                break;
            case '>':
                std::memcpy(o, "&gt;", 4);
                o += 4;
                break;
            case '\r':
                // Conforming readers turn a raw carriage return into a line feed.
                std::memcpy(o, "&#13;", 5);
                o += 5;
                break;
            case '\t':
            case '\n':
                *o++ = char(c);
                break;
            default:
                if (c < 0x20) {
                    // XML 1.0 has no form, raw or referenced, for the other C0 controls.
                    std::memcpy(o, "\xEF\xBF\xBD", 3);
                    o += 3;
                } else {
                    *o++ = char(c);
                }
            }
        } else if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isHighSurrogate(c) && p < end && QChar::isLowSurrogate(*p)) {
            const char32_t u = QChar::surrogateToUcs4(c, *p++);
            *o++ = char(0xF0 | (u >> 18));
            *o++ = char(0x80 | ((u >> 12) & 0x3F));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        } else {
            // A lone surrogate has no UTF-8 form and XML 1.0 forbids U+FFFE and U+FFFF: each becomes U+FFFD.
            const char16_t u = QChar::isSurrogate(c) || c >= 0xFFFE ? char16_t(0xFFFD) : c;
            *o++ = char(0xE0 | (u >> 12));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        }
    }
    m_size = o - m_out.constData();
}

void XmlWriter::integer(qint64 v)
{
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    put("<integer>");
    put(buf, r.ptr - buf);
    put("</integer>\n");
}

void XmlWriter::date(const QDateTime &dt)
{
    const qint64 ms = dt.toMSecsSinceEpoch();
    const qint64 secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const qint64 days = secs >= 0 ? secs / 86400 : -((-secs + 86399) / 86400);
    const qint64 rest = secs - days * 86400;
    qint64 y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    const int hour = int(rest / 3600), minute = int(rest / 60 % 60), second = int(rest % 60);
    if (y < 0 || y > 9999) {
        char buf[48];
        const int n = std::snprintf(buf, sizeof buf, "<date>%04lld-%02u-%02uT%02d:%02d:%02dZ</date>\n", (long long)y, m,
            d, hour, minute, second);
        put(buf, n);
        return;
    }
    // The common four-digit year without printf, which is slow for the many stamps of a large datafile.
    char buf[] = "<date>0000-00-00T00:00:00Z</date>\n";
    auto two = [&buf](int at, unsigned v) {
        buf[at] = char('0' + v / 10);
        buf[at + 1] = char('0' + v % 10);
    };
    two(6, unsigned(y / 100));
    two(8, unsigned(y % 100));
    two(11, m);
    two(14, d);
    two(17, unsigned(hour));
    two(20, unsigned(minute));
    two(23, unsigned(second));
    put(buf, qsizetype(sizeof buf - 1));
}

void XmlWriter::data(const QByteArray &bytes, int depth)
{
    // The original wraps base64 at 76 columns, counting each tab of indentation as 8, and indents
    // at most 8 tabs.
    static const char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    put("<data>\n");
    const int tabs = std::min(depth, 8);
    const qsizetype lineChars = 76 - 8 * tabs;
    const qsizetype lineBytes = lineChars / 4 * 3;
    const uchar *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype at = 0; at < n; at += lineBytes) {
        const qsizetype chunk = std::min(lineBytes, n - at);
        indent(tabs);
        reserve(lineChars + 2);
        char *o = m_out.data() + m_size;
        qsizetype i = 0;
        for (; i + 3 <= chunk; i += 3) {
            const quint32 v = (quint32(p[at + i]) << 16) | (quint32(p[at + i + 1]) << 8) | p[at + i + 2];
            *o++ = table[v >> 18];
            *o++ = table[(v >> 12) & 63];
            *o++ = table[(v >> 6) & 63];
            *o++ = table[v & 63];
        }
        if (i < chunk) {
            const quint32 v = (quint32(p[at + i]) << 16) | (i + 1 < chunk ? quint32(p[at + i + 1]) << 8 : 0);
            *o++ = table[v >> 18];
            *o++ = table[(v >> 12) & 63];
            *o++ = i + 1 < chunk ? table[(v >> 6) & 63] : '=';
            *o++ = '=';
        }
        *o++ = '\n';
        m_size = o - m_out.constData();
    }
    indent(depth);
    put("</data>\n");
}

void XmlWriter::dictEntry(const QVariantMap::const_iterator &it, int depth, bool &ok)
{
    indent(depth + 1);
    put("<key>");
    escaped(it.key());
    put("</key>\n");
    indent(depth + 1);
    ok = value(it.value(), depth + 1) && flushIfFull();
}

void XmlWriter::arrayItem(const QVariant &item, int depth, bool &ok)
{
    indent(depth + 1);
    ok = value(item, depth + 1) && flushIfFull();
}

// The entries of a large container near the root (a datafile's records) are written in pieces on
// several threads, each by a writer of its own, and the pieces go out in order: the same bytes as
// written in one go. A wave of pieces at a time bounds the text held at once.
template <class Iterator, class Write>
bool XmlWriter::writeInPieces(Iterator begin, qsizetype count, int depth, const Write &write)
{
    const int threads = HXParallel::threadCount();
    // Pieces of the same size however many entries there are, so that the waits at the end of each
    // wave come as often per entry in a small container as in a large one; small enough that a wave
    // is little text to hold, and that a few thousand entries still keep every thread busy.
    const qsizetype pieceSize = std::clamp<qsizetype>(count / (qsizetype(threads) * 2), ParallelPieceMinimum, 400);
    std::vector<Iterator> starts;
    Iterator it = begin;
    for (qsizetype at = 0; at < count; at += pieceSize) {
        starts.push_back(it);
        std::advance(it, std::min(pieceSize, count - at));
    }
    const int pieces = int(starts.size());
    const int wave = std::min(pieces, std::max(1, threads * 2));
    // Into a file, a wave goes out on a thread of its own while the next one is made, so that the
    // disk's writing and the making overlap; one wave is written at a time, in order. The two waves'
    // writers are made once and reused, which keeps their buffers warm and the memory held steady.
    std::vector<XmlWriter> writers[2];
    writers[0].resize(size_t(wave));
    if (m_sink && pieces > wave)
        writers[1].resize(size_t(wave));
    std::thread output;
    bool outputOk = true;
    const auto finishOutput = [&] {
        if (output.joinable())
            output.join();
        return outputOk;
    };
    for (int first = 0, round = 0; first < pieces; first += wave, ++round) {
        const int inWave = std::min(wave, pieces - first);
        std::vector<XmlWriter> &set = writers[m_sink ? round % 2 : 0];
        std::vector<char> written(static_cast<size_t>(inWave), 0);
        HXParallel::forEach(inWave, [&](int i) {
            const int piece = first + i;
            XmlWriter &w = set[size_t(i)];
            w.m_size = 0;
            if (w.m_out.isEmpty())
                w.m_out.resize(256 * 1024);
            const qsizetype from = piece * pieceSize, n = std::min(pieceSize, count - from);
            Iterator at = starts[size_t(piece)];
            bool ok = true;
            for (qsizetype k = 0; k < n && ok; ++k, ++at)
                write(w, at, ok);
            written[size_t(i)] = ok;
        });
        for (int i = 0; i < inWave; ++i) {
            if (!written[size_t(i)]) {
                m_error = set[size_t(i)].m_error;
                finishOutput();
                return false;
            }
        }
        if (m_sink) {
            if (!finishOutput() || !flush()) {
                m_sinkFailed = true;
                return false;
            }
            output = std::thread([this, &outputOk, &set, inWave] {
                for (int i = 0; i < inWave; ++i) {
                    const XmlWriter &w = set[size_t(i)];
                    if (w.m_size > 0 && !(*m_sink)(w.m_out.constData(), w.m_size)) {
                        outputOk = false;
                        return;
                    }
                }
            });
            continue;
        }
        qsizetype waveSize = 0;
        for (int i = 0; i < inWave; ++i)
            waveSize += set[size_t(i)].m_size;
        if (round == 0 && inWave < pieces) {
            // The first wave tells how long the whole will be: room for it at once spares the
            // buffer's repeated doubling, each a copy of all written so far. Room never written to
            // takes no memory.
            const qsizetype written = qsizetype(inWave) * pieceSize;
            const double perEntry = double(waveSize) / double(written);
            const qsizetype expected = m_size + waveSize + qsizetype(perEntry * 1.05 * double(count - written)) + 65536;
            if (expected > m_out.size())
                m_out.resize(expected);
        }
        reserve(waveSize);
        for (int i = 0; i < inWave; ++i)
            put(set[size_t(i)].m_out.constData(), set[size_t(i)].m_size);
    }
    if (!finishOutput()) {
        m_sinkFailed = true;
        return false;
    }
    return true;
}

void XmlWriter::dictEntries(const QVariantMap &map, int depth, bool &ok)
{
    if (depth < ParallelDepth && map.size() >= ParallelMinimum) {
        ok = writeInPieces(map.cbegin(), map.size(), depth,
            [depth](XmlWriter &w, const QVariantMap::const_iterator &entry, bool &good) {
                w.dictEntry(entry, depth, good);
            });
        return;
    }
    for (auto it = map.cbegin(); it != map.cend() && ok; ++it)
        dictEntry(it, depth, ok);
}

bool XmlWriter::value(const QVariant &v, int depth)
{
    switch (v.typeId()) {
    case QMetaType::QString: {
        const QString &s = *static_cast<const QString *>(v.constData());
        put("<string>");
        escaped(s);
        put("</string>\n");
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap &map = *static_cast<const QVariantMap *>(v.constData());
        if (map.isEmpty()) {
            put("<dict/>\n");
            return true;
        }
        put("<dict>\n");
        bool ok = true;
        dictEntries(map, depth, ok);
        if (!ok)
            return false;
        indent(depth);
        put("</dict>\n");
        return true;
    }
    case QMetaType::QVariantHash: {
        // Sorted like a map's keys.
        const QVariantHash &hash = *static_cast<const QVariantHash *>(v.constData());
        QVariantMap map;
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            map.insert(it.key(), it.value());
        return value(map, depth);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list
            = v.typeId() == QMetaType::QVariantList ? *static_cast<const QVariantList *>(v.constData()) : v.toList();
        if (list.isEmpty()) {
            put("<array/>\n");
            return true;
        }
        put("<array>\n");
        if (depth < ParallelDepth && list.size() >= ParallelMinimum) {
            const bool ok = writeInPieces(list.cbegin(), list.size(), depth,
                [depth](XmlWriter &w, QVariantList::const_iterator item, bool &good) {
                    w.arrayItem(*item, depth, good);
                });
            if (!ok)
                return false;
        } else {
            for (const QVariant &item : list) {
                bool ok = true;
                arrayItem(item, depth, ok);
                if (!ok)
                    return false;
            }
        }
        indent(depth);
        put("</array>\n");
        return true;
    }
    case QMetaType::Bool:
        if (v.toBool())
            put("<true/>\n");
        else
            put("<false/>\n");
        return true;
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        integer(v.toLongLong());
        return true;
    case QMetaType::ULongLong:
    case QMetaType::ULong: {
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v.toULongLong());
        put("<integer>");
        put(buf, r.ptr - buf);
        put("</integer>\n");
        return true;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        put("<real>");
        if (std::isnan(d)) {
            put("nan");
        } else if (std::isinf(d)) {
            if (d > 0)
                put("+infinity");
            else
                put("-infinity");
        } else {
            // The shortest text that reads back as the same double.
            char buf[40];
            const auto r = std::to_chars(buf, buf + sizeof buf, d);
            put(buf, r.ptr - buf);
        }
        put("</real>\n");
        return true;
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid()) {
            m_error = tr("Cannot write an invalid date");
            return false;
        }
        date(dt);
        return true;
    }
    case QMetaType::QByteArray:
        data(*static_cast<const QByteArray *>(v.constData()), depth);
        return true;
    default:
        break;
    }
    m_error = v.isValid()
        ? tr("Cannot write a value of type %1 in a property list").arg(QString::fromLatin1(v.typeName()))
        : tr("Cannot write an empty value in a property list");
    return false;
}


// Parsing is the one step of reading that pugixml does on one thread. A large document in the usual
// layout is therefore cut into pieces at the record keys of its "Records" dictionary (a line of two
// tabs and "<key>"), each piece parsed as a fragment and converted on a thread of its own, its parse
// tree dropped at once, and the rest of the document (before the first cut and after the last) read
// as a whole with the pieces' entries put in their place. Only well-formed pieces of keys and values
// are taken: anything else, a fault included, is left to the reading in one go, which then reports it
// as always. The pieces are parsed from copies, so that the buffer stays as read for that reading;
// or, when the buffer's bytes can be had again from the file, in place, each piece's memory given
// back once it is converted, and the buffer restored from the file before a reading in one go.
constexpr qsizetype SplitMinimum = 1024 * 1024;
// Small pieces hold little parse tree at a time; a document of a few megabytes still gets a few dozen.
constexpr qsizetype SplitPieceMaximum = 512 * 1024;
constexpr qsizetype SplitPieceMinimum = 64 * 1024;

enum class PieceText { Entries, LeavesContainer, Other };

// Whether [from, to) can be read as entries of one container: no comment, CDATA, declaration or
// instruction, and no line of a single tab and a tag, which ends the container (or holds the root's
// next key) in the usual layout.
PieceText pieceText(const char *from, const char *to)
{
    PieceText found = PieceText::Entries;
    for (const char *p = from; (p = static_cast<const char *>(std::memchr(p, '<', size_t(to - p))));) {
        if (p - from >= 2 && p[-1] == '\t' && p[-2] == '\n')
            found = PieceText::LeavesContainer;
        if (++p < to && (*p == '!' || *p == '?'))
            return PieceText::Other;
    }
    return found;
}

// pugixml takes the encoding a declaration names; the pieces are parsed as UTF-8.
bool declaresUtf8(const char *begin, qsizetype size)
{
    const std::string_view head(begin, size_t(std::min<qsizetype>(size, 512)));
    const size_t close = head.find("?>");
    const size_t at = head.substr(0, close).find("encoding");
    if (close == std::string_view::npos || head.substr(0, 5) != "<?xml" || at == std::string_view::npos)
        return head.substr(0, 5) == "<?xml" && close != std::string_view::npos;
    const size_t quote = head.find_first_of("\"'", at);
    if (quote == std::string_view::npos || quote > close)
        return false;
    std::string_view name = head.substr(quote + 1, 5);
    return name.size() == 5 && (name[0] | 0x20) == 'u' && (name[1] | 0x20) == 't' && (name[2] | 0x20) == 'f'
        && name[3] == '-' && name[4] == '8' && quote + 6 < head.size() && head[quote + 6] == head[quote];
}

// Gives the pages wholly inside [from, to) back to the system: they read as zeros afterwards.
void releasePages(char *from, char *to)
{
    static const uintptr_t page = uintptr_t(::sysconf(_SC_PAGESIZE));
    const uintptr_t first = (uintptr_t(from) + page - 1) & ~(page - 1);
    const uintptr_t last = uintptr_t(to) & ~(page - 1);
    if (last > first)
        ::madvise(reinterpret_cast<void *>(first), size_t(last - first), MADV_DONTNEED);
}

// With `consume`, the pieces are parsed in place in the buffer and their pages given back once they
// are converted, so that the buffer shrinks as the values grow; [changedFrom, changedTo) then says
// which bytes no longer hold the document, for the caller to restore before a reading in one go.
bool readInPieces(char *begin, qsizetype size, unsigned flags, pugi::xml_encoding encoding, bool consume,
    qsizetype &changedFrom, qsizetype &changedTo, const ValueTransform *transform, QVariant &out)
{
    if (size < SplitMinimum || encoding != pugi::encoding_auto || !declaresUtf8(begin, size))
        return false;
    static const char cut[] = "\n\t\t<key>";
    const std::string_view text(begin, size_t(size));
    std::vector<qsizetype> cuts;
    // Several pieces for every thread, so that they share the work evenly however large the document;
    // small pieces also hold little parse tree at a time.
    const qsizetype pieceSize = std::clamp(size / (qsizetype(HXParallel::threadCount()) * 8 + 24),
        SplitPieceMinimum, SplitPieceMaximum);
    for (qsizetype target = pieceSize; target < size; target += pieceSize) {
        if (!cuts.empty() && cuts.back() >= target)
            continue;
        const size_t found = text.find(cut, size_t(target));
        if (found == std::string_view::npos)
            break;
        cuts.push_back(qsizetype(found) + 3);
    }
    if (cuts.size() < 3)
        return false;
    // The pieces taken lie in one container: the longest run of them that leaves none.
    std::vector<PieceText> kinds(cuts.size() - 1);
    HXParallel::forEach(int(kinds.size()), [&](int piece) {
        kinds[size_t(piece)] = pieceText(begin + cuts[size_t(piece)], begin + cuts[size_t(piece) + 1]);
    });
    if (std::find(kinds.cbegin(), kinds.cend(), PieceText::Other) != kinds.cend())
        return false;
    size_t runStart = 0, runEnd = 0;
    for (size_t first = 0; first < kinds.size();) {
        size_t last = first;
        while (last < kinds.size() && kinds[last] == PieceText::Entries)
            ++last;
        if (last - first > runEnd - runStart)
            runStart = first, runEnd = last;
        first = last + 1;
    }
    if (runEnd - runStart < 2)
        return false;
    cuts.erase(cuts.begin() + qsizetype(runEnd) + 1, cuts.end());
    cuts.erase(cuts.begin(), cuts.begin() + qsizetype(runStart));

    // The rest of the document (before the first cut and after the last) first: it is read whole, and
    // its parse tree is dropped before the pieces' values are made. Its element at the cut, the first
    // entry after the pieces, must start right there, in a dictionary under the root, which shows that
    // the cut lies between two entries and not inside a tag, an instruction or a declaration.
    const qsizetype head = cuts.front(), tail = cuts.back();
    QVariant value;
    QString containerKey;
    {
        QByteArray rest;
        rest.reserve(head + size - tail + 1);
        rest.append(begin, head);
        rest.append(begin + tail, size - tail);
        pugi::xml_document doc;
        if (!doc.load_buffer_inplace(rest.data(), size_t(rest.size()), flags, encoding))
            return false;
        const char *atCut = rest.constData() + head + 1;
        pugi::xml_node spliceAt;
        for (pugi::xml_node plist = doc.first_child(); plist && !spliceAt; plist = plist.next_sibling())
            for (pugi::xml_node root = plist.first_child(); root && !spliceAt; root = root.next_sibling())
                for (pugi::xml_node records = root.first_child(); records && !spliceAt;
                     records = records.next_sibling())
                    for (pugi::xml_node n = records.first_child(); n; n = n.next_sibling())
                        if (n.type() == pugi::node_element && n.name() == atCut) {
                            spliceAt = n;
                            break;
                        }
        if (!spliceAt || std::strcmp(spliceAt.parent().name(), "dict") != 0
            || std::strcmp(spliceAt.parent().parent().name(), "dict") != 0)
            return false;
        // The container's key in the root, which the pieces' values are put under afterwards: a plain
        // text that no other key of the root repeats, so that the container read is the one kept.
        const pugi::xml_node container = spliceAt.parent();
        pugi::xml_node keyNode = container.previous_sibling();
        while (keyNode && keyNode.type() != pugi::node_element)
            keyNode = keyNode.previous_sibling();
        if (!keyNode || std::strcmp(keyNode.name(), "key") != 0 || keyNode.first_child())
            return false;
        for (pugi::xml_node n = container.parent().first_child(); n; n = n.next_sibling())
            if (n != keyNode && n.type() == pugi::node_element && std::strcmp(n.name(), "key") == 0
                && (n.first_child() || std::strcmp(n.value(), keyNode.value()) == 0))
                return false;
        containerKey = stringFromUtf8(keyNode.value());
        // Read with an empty splice, which checks the place of the pieces' entries as a reading in one
        // go would (no key may wait for its value there).
        static const std::vector<XmlReader::Spliced> none;
        XmlReader reader(rest.constData(), rest.size(), nullptr, true);
        reader.m_transform = transform;
        reader.m_spliceAt = spliceAt;
        reader.m_spliced = &none;
        value = reader.document(doc);
        if (!value.isValid() || value.typeId() != QMetaType::QVariantMap)
            return false;
    }

    using Spliced = XmlReader::Spliced;
    const int pieces = int(cuts.size()) - 1;
    std::vector<Spliced> spliced(static_cast<size_t>(pieces));
    std::vector<char> taken(static_cast<size_t>(pieces), 0);
    std::atomic<bool> refused { false };
    if (consume) {
        changedFrom = cuts.front();
        changedTo = cuts.back();
    }
    // The entries lie two levels below the root: their values are read at depth 2.
    HXParallel::forEach(pieces, [&](int piece) {
        // Once one piece is refused the document is read in one go: the others need no work.
        if (refused.load(std::memory_order_relaxed))
            return;
        char *from = begin + cuts[size_t(piece)], *to = begin + cuts[size_t(piece) + 1];
        {
            pugi::xml_document doc;
            const unsigned pieceFlags = flags | pugi::parse_fragment;
            const bool parsed = consume
                ? bool(doc.load_buffer_inplace(from, size_t(to - from), pieceFlags, pugi::encoding_utf8))
                : bool(doc.load_buffer(from, size_t(to - from), pieceFlags, pugi::encoding_utf8));
            XmlReader reader(nullptr, 0, nullptr);
            reader.m_transform = transform;
            reader.m_containerKey = containerKey;
            reader.m_inRootEntry = true;
            taken[size_t(piece)] = parsed && reader.convertPiece(doc, 2, spliced[size_t(piece)]);
        }
        if (!taken[size_t(piece)])
            refused.store(true, std::memory_order_relaxed);
        else if (consume)
            releasePages(from, to);
    });
    if (std::find(taken.cbegin(), taken.cend(), 0) != taken.cend())
        return false;

    // The pieces' entries go where they stood, between the container's entries before and after them.
    // A key met twice is left to the reading in one go, which keeps the last one as always.
    QVariantMap &root = *static_cast<QVariantMap *>(value.data());
    const auto entry = root.find(containerKey);
    if (entry == root.end() || entry->typeId() != QMetaType::QVariantMap)
        return false;
    QVariantMap &map = *static_cast<QVariantMap *>(entry->data());
    qsizetype count = map.size();
    for (const Spliced &piece : spliced) {
        if (piece.keys.empty())
            continue;
        const auto after = map.lowerBound(piece.keys.front());
        for (size_t i = 0; i < piece.keys.size(); ++i)
            map.insert(after, piece.keys[i], piece.values[i]);
        count += qsizetype(piece.keys.size());
    }
    if (map.size() != count)
        return false;
    out = std::move(value);
    return true;
}

} // namespace

QVariant readXml(QByteArray &buffer, ReadError *error, const XmlRefill &refill, const ValueTransform *transform)
{
    // UTF-16 and UTF-32 documents become UTF-8 first, so that the scans below and the line numbers
    // of errors work on one encoding.
    pugi::xml_encoding encoding = pugi::encoding_auto;
    if (const auto found = QStringConverter::encodingForData(buffer, u'<')) {
        switch (*found) {
        case QStringConverter::Utf16:
        case QStringConverter::Utf16LE:
        case QStringConverter::Utf16BE:
        case QStringConverter::Utf32:
        case QStringConverter::Utf32LE:
        case QStringConverter::Utf32BE: {
            QStringDecoder decoder(*found);
            const QString text = decoder(buffer);
            if (decoder.hasError())
                return fail(error,
                    tr("The document is not valid %1 text")
                        .arg(QString::fromLatin1(QStringConverter::nameForEncoding(*found))));
            buffer = text.toUtf8();
            encoding = pugi::encoding_utf8;
            break;
        }
        default:
            break;
        }
    }
    // A CDATA section or a comment next to white space inside a string: keep every white-space
    // node then, since pugixml otherwise drops white space that has a sibling.
    // (pugixml's single-node rule wins when both flags are given, so give one.)
    unsigned whiteSpace = pugi::parse_ws_pcdata_single;
    const char *begin = buffer.constData();
    const qsizetype size = buffer.size();
    // Both scans run over the whole buffer: in pieces, on several threads.
    constexpr qsizetype ScanPiece = 4 * 1024 * 1024;
    const int scanPieces = int((size + ScanPiece - 1) / ScanPiece);
    std::vector<qsizetype> nulAt(size_t(scanPieces), -1);
    std::vector<char> markup(size_t(scanPieces), 0);
    HXParallel::forEach(scanPieces, [&](int piece) {
        const char *from = begin + piece * ScanPiece;
        const char *to = begin + std::min(size, (piece + 1) * ScanPiece);
        const char *end = begin + size;
        if (const void *nul = std::memchr(from, 0, size_t(to - from)))
            nulAt[size_t(piece)] = static_cast<const char *>(nul) - begin;
        markup[size_t(piece)] = hasMarkupSection(from, to, end);
    });
    if (std::find(markup.cbegin(), markup.cend(), 1) != markup.cend())
        whiteSpace = pugi::parse_ws_pcdata;
    // pugixml stops at a NUL byte, which would cut the document short silently.
    for (qsizetype at : nulAt)
        if (at >= 0)
            return fail(error, tr("A NUL byte in the document"), XmlReader(begin, size, nullptr).lineAt(begin + at));
    const unsigned flags = pugi::parse_cdata | pugi::parse_embed_pcdata | whiteSpace;
    if (whiteSpace == pugi::parse_ws_pcdata_single) {
        // A buffer held by nobody else whose bytes can be had again from their source is read in place.
        const bool consume = refill && encoding == pugi::encoding_auto && buffer.isDetached();
        char *pieces = consume ? buffer.data() : const_cast<char *>(begin); // written to only when consumed
        qsizetype changedFrom = 0, changedTo = 0;
        if (QVariant value;
            readInPieces(pieces, size, flags, encoding, consume, changedFrom, changedTo, transform, value))
            return value;
        if (changedTo > changedFrom && !refill(changedFrom, pieces + changedFrom, changedTo - changedFrom))
            return fail(error, tr("The document changed while it was read"));
    }
    pugi::xml_document doc;
    char *data = buffer.data(); // detaches: the buffer is ours
    const pugi::xml_parse_result result = doc.load_buffer_inplace(data, size_t(size), flags, encoding);
    XmlReader reader(data, size, error, true);
    reader.m_transform = transform;
    if (!result) {
        const int line = result.offset >= 0 && result.offset <= size ? reader.lineAt(data + result.offset) : 0;
        if (result.status == pugi::status_no_document_element)
            return fail(error, tr("The document has no root element"));
        return fail(error, tr("Malformed XML (%1)").arg(QString::fromUtf8(result.description())), line);
    }
    return reader.document(doc);
}

} // namespace HXPropertyList::detail

namespace HXPropertyList {

namespace {

bool encodeXml(detail::XmlWriter &w, const QVariant &root, QString *error)
{
    w.put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
          "<plist version=\"1.0\">\n");
    if (!w.value(root, 0)) {
        if (error)
            *error = w.m_error;
        return false;
    }
    w.put("</plist>\n");
    if (error)
        error->clear();
    return true;
}

} // namespace

QByteArray writeXml(const QVariant &root, QString *error)
{
    detail::XmlWriter w;
    w.m_out.resize(64 * 1024);
    if (!encodeXml(w, root, error))
        return {};
    w.m_out.truncate(w.m_size);
    return std::move(w.m_out);
}

namespace detail {

XmlSinkResult writeXml(const QVariant &root, const XmlSink &sink, QString *error)
{
    XmlWriter w;
    w.m_out.resize(XmlWriter::FlushSize + 64 * 1024);
    w.m_sink = &sink;
    if (!encodeXml(w, root, error))
        return w.m_sinkFailed ? XmlSinkResult::SinkFailed : XmlSinkResult::EncodingFailed;
    return w.flush() ? XmlSinkResult::Written : XmlSinkResult::SinkFailed;
}

} // namespace detail

} // namespace HXPropertyList
