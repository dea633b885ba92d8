// The binary form ("bplist00"): read only. Every offset, count and reference is checked against the
// file before use, and objects under construction are marked, so a damaged or hostile file gives an
// error, never a crash or an endless loop.
#include "HXPropertyListPrivate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace HXPropertyList::detail {

namespace {

// One reader serves one document. read() checks the trailer and sizes the per-object tables, then
// object() and decode() call each other down the tree from the top object. After the first error
// m_failed stays set and every level returns an invalid value. The reader keeps a bare pointer
// into the caller's bytes, so these must outlive it.
class BinaryReader
{
public:
    BinaryReader(const QByteArray &data, ReadError *error)
        : m_data(reinterpret_cast<const uchar *>(data.constData()))
        , m_size(quint64(data.size()))
        , m_error(error)
    {
    }

    QVariant read();

private:
    enum State : uchar { Unread, Reading, Done };

    // Big-endian, so 01 02 gives 258. There is no bounds check here: callers pass at most 8 bytes,
    // in a range already checked by span() or the trailer test.
    quint64 uintAt(quint64 at, int bytes) const
    {
        quint64 v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | m_data[at + quint64(i)];
        return v;
    }
    // Only the first error is reported, since later ones are usually its consequences. The
    // constant false lets a check fail and return in one statement.
    bool bad(const QString &message)
    {
        if (!m_failed) {
            m_failed = true;
            fail(m_error, message);
        }
        return false;
    }
    QVariant object(quint64 index, int depth);
    QVariant decode(quint64 offset, int depth);
    bool count(quint64 &at, uchar info, quint64 &out);
    bool span(quint64 at, quint64 count, quint64 unit);
    bool ref(quint64 at, quint64 &index);
    /// Adds the size of the object just read to a container's total, within the limit.
    bool grow(quint64 &total)
    {
        total += m_decodedSize;
        if (total > m_sizeLimit)
            return bad(tr("The binary property list expands beyond any real file"));
        return true;
    }

    const uchar *m_data;
    quint64 m_size;
    ReadError *m_error;
    bool m_failed = false;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_objectCount = 0;
    quint64 m_tableOffset = 0;
    std::vector<QVariant> m_objects;
    std::vector<uchar> m_state;
    // Objects may be shared, so a small file can describe a tree of astronomical size; every reader
    // and writer after this one walks the tree. The number of values in the tree is held to what a
    // real file of this size could hold.
    std::vector<quint64> m_sizes;
    // Tree size of the object that object() returned last. The next object() call overwrites it,
    // so grow() must run right after each one.
    quint64 m_decodedSize = 0;
    quint64 m_sizeLimit = 0;
};

QVariant BinaryReader::read()
{
    if (m_size < 8 || std::memcmp(m_data, "bplist00", 8) != 0) {
        bad(tr("Unsupported binary property list version"));
        return {};
    }
    // The smallest document: 8 header bytes, one object byte, one offset table byte and the
    // 32-byte trailer.
    if (m_size < 8 + 1 + 1 + 32) {
        bad(tr("The binary property list is truncated"));
        return {};
    }
    const quint64 trailer = m_size - 32;
    m_offsetSize = m_data[trailer + 6];
    m_refSize = m_data[trailer + 7];
    m_objectCount = uintAt(trailer + 8, 8);
    const quint64 top = uintAt(trailer + 16, 8);
    m_tableOffset = uintAt(trailer + 24, 8);
    // Dividing the room for the table avoids the overflow that count times entry size could have.
    // Passing this also bounds the three vectors below by the file's size, and lets object() read
    // any table entry whose index is below m_objectCount.
    if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8 || m_objectCount == 0
        || top >= m_objectCount || m_tableOffset < 9 || m_tableOffset >= trailer
        || m_objectCount > (trailer - m_tableOffset) / quint64(m_offsetSize)) {
        bad(tr("The binary property list has a damaged trailer"));
        return {};
    }
    m_objects.resize(m_objectCount);
    m_state.assign(m_objectCount, Unread);
    m_sizes.assign(m_objectCount, 0);
    // Files up to 125000 bytes get the flat million; above that the limit is eight values per
    // byte.
    m_sizeLimit = std::max<quint64>(1000000, 8 * m_size);
    QVariant result = object(top, 0);
    return m_failed ? QVariant() : result;
}

// The first test keeps the subtraction from wrapping, and the division keeps a huge n from
// overflowing. With at 10, the table at 20 and a unit of 2, n may be 5 but not 6.
bool BinaryReader::span(quint64 at, quint64 n, quint64 unit)
{
    // [at, at + n * unit) must lie before the offset table.
    if (at > m_tableOffset || (unit && n > (m_tableOffset - at) / unit))
        return bad(tr("An object of the binary property list runs past its end"));
    return true;
}

// Lengths up to 14 sit in the marker's low half; 15 means an integer object follows with the real
// length. `at` ends on the first content byte: for 5F 10 14 the length is 20 and `at` moves on by
// 2. The length itself is unchecked, so callers pass it to span().
bool BinaryReader::count(quint64 &at, uchar info, quint64 &out)
{
    if (info != 0x0F) {
        out = info;
        return true;
    }
    if (!span(at, 1, 1))
        return false;
    const uchar marker = m_data[at];
    if ((marker >> 4) != 0x1 || (marker & 0x0F) > 3)
        return bad(tr("The binary property list has a bad object length"));
    const int bytes = 1 << (marker & 0x0F);
    if (!span(at + 1, quint64(bytes), 1))
        return false;
    out = uintAt(at + 1, bytes);
    at += 1 + quint64(bytes);
    return true;
}

// The caller has already checked the bytes at `at`. The range test is what lets object() index its
// vectors directly.
bool BinaryReader::ref(quint64 at, quint64 &index)
{
    index = uintAt(at, m_refSize);
    if (index >= m_objectCount)
        return bad(tr("The binary property list refers to a missing object"));
    return true;
}

QVariant BinaryReader::object(quint64 index, int depth)
{
    // A shared object is decoded once, but its full size counts at each use: an array holding the
    // same three-string array twice has size 1 + 4 + 4 = 9.
    if (m_state[index] == Done) {
        m_decodedSize = m_sizes[index];
        return m_objects[index];
    }
    if (m_state[index] == Reading) {
        bad(tr("The binary property list contains itself"));
        return {};
    }
    // Each container level costs a nested object() and decode() call, so this bounds the stack
    // used.
    if (depth >= MaxDepth) {
        bad(tr("Containers are nested too deeply"));
        return {};
    }
    const quint64 offset = uintAt(m_tableOffset + index * quint64(m_offsetSize), m_offsetSize);
    // The offset must point past the header and before the table, so decode() can read the marker
    // byte unchecked.
    if (offset < 8 || offset >= m_tableOffset) {
        bad(tr("The binary property list has a bad object offset"));
        return {};
    }
    // Must be set before decode(), which may come back to this index through a reference; that is
    // how a cycle is seen.
    m_state[index] = Reading;
    // A scalar keeps this 1; a container replaces it with its total once its children are read.
    m_decodedSize = 1;
    QVariant v = decode(offset, depth);
    if (!v.isValid() && !m_failed)
        bad(tr("The binary property list is damaged"));
    if (m_failed)
        return {};
    m_state[index] = Done;
    m_objects[index] = v;
    m_sizes[index] = m_decodedSize;
    return v;
}

QVariant BinaryReader::decode(quint64 at, int depth)
{
    const uchar marker = m_data[at++];
    const uchar info = marker & 0x0F;
    switch (marker >> 4) {
    case 0x0:
        if (marker == 0x08)
            return false;
        if (marker == 0x09)
            return true;
        break;
    case 0x1: {
        if (info > 4)
            break;
        const int bytes = 1 << info;
        if (!span(at, quint64(bytes), 1))
            return {};
        if (bytes == 16) {
            // 128-bit: only values that fit 64 signed bits are accepted.
            const quint64 high = uintAt(at, 8), low = uintAt(at + 8, 8);
            // The high half must merely repeat the sign of the low half: all zeros for a value
            // from 0 up, all ones for a negative one.
            if ((high == 0 && low <= quint64(std::numeric_limits<qint64>::max()))
                || (high == ~quint64(0) && low > quint64(std::numeric_limits<qint64>::max())))
                return QVariant::fromValue<qint64>(qint64(low));
            bad(tr("Integer out of range in the binary property list"));
            return {};
        }
        // One byte FF therefore gives 255, while eight bytes FF give -1.
        const quint64 v = uintAt(at, bytes);
        // 1, 2 and 4 bytes are unsigned; 8 bytes signed.
        return QVariant::fromValue<qint64>(qint64(v));
    }
    case 0x2: {
        if (info == 2) {
            if (!span(at, 4, 1))
                return {};
            const quint32 bits = quint32(uintAt(at, 4));
            float f;
            std::memcpy(&f, &bits, 4);
            return double(f);
        }
        if (info == 3) {
            if (!span(at, 8, 1))
                return {};
            const quint64 bits = uintAt(at, 8);
            double d;
            std::memcpy(&d, &bits, 8);
            return d;
        }
        break;
    }
    case 0x3: {
        // When span() fails, the break leads to the unknown-type error below, which bad() ignores
        // because the first message stands.
        if (marker != 0x33 || !span(at, 8, 1))
            break;
        const quint64 bits = uintAt(at, 8);
        double secs;
        std::memcpy(&secs, &bits, 8);
        // Seconds since 2001-01-01 UTC; anything beyond the years 1 to 9999 is damage.
        if (!std::isfinite(secs) || secs < -63113904000.0 || secs > 252423993600.0) {
            bad(tr("Invalid date in the binary property list"));
            return {};
        }
        // floor() rounds dates before 2001 in the same direction as later ones: -0.0005 s becomes
        // -1 ms, where a plain cast would give 0.
        return utcFromMSecs(qint64(std::floor(secs * 1000.0)) + ReferenceDateOffset * 1000);
    }
    case 0x4: {
        quint64 n;
        if (!count(at, info, n) || !span(at, n, 1))
            return {};
        return QByteArray(reinterpret_cast<const char *>(m_data + at), qsizetype(n));
    }
    case 0x5: {
        quint64 n;
        if (!count(at, info, n) || !span(at, n, 1))
            return {};
        // Without this test fromLatin1() would accept a byte such as E9 and turn it into an
        // accented letter.
        for (quint64 i = 0; i < n; ++i)
            if (m_data[at + i] >= 0x80) {
                bad(tr("A non-ASCII byte in an ASCII string of the binary property list"));
                return {};
            }
        return QString::fromLatin1(reinterpret_cast<const char *>(m_data + at), qsizetype(n));
    }
    case 0x6: {
        quint64 n;
        // n counts 16-bit units, not bytes. Surrogate pairs are copied as two units, as QString
        // holds them.
        if (!count(at, info, n) || !span(at, n, 2))
            return {};
        QString s(qsizetype(n), Qt::Uninitialized);
        char16_t *o = reinterpret_cast<char16_t *>(s.data());
        for (quint64 i = 0; i < n; ++i)
            o[i] = char16_t((m_data[at + 2 * i] << 8) | m_data[at + 2 * i + 1]);
        return s;
    }
    case 0x8: {
        // A keyed archive's reference, as the XML form spells it.
        const int bytes = info + 1;
        if (bytes > 8 || !span(at, quint64(bytes), 1))
            break;
        QVariantMap uid;
        uid.insert(QStringLiteral("CF$UID"), QVariant::fromValue<qint64>(qint64(uintAt(at, bytes))));
        return uid;
    }
    case 0xA: {
        quint64 n;
        if (!count(at, info, n) || !span(at, n, quint64(m_refSize)))
            return {};
        QVariantList list;
        list.reserve(qsizetype(n));
        quint64 total = 1;
        for (quint64 i = 0; i < n; ++i) {
            quint64 index;
            if (!ref(at + i * quint64(m_refSize), index))
                return {};
            QVariant v = object(index, depth + 1);
            if (m_failed || !grow(total))
                return {};
            list.append(std::move(v));
        }
        m_decodedSize = total;
        return list;
    }
    case 0xD: {
        quint64 n;
        if (!count(at, info, n))
            return {};
        // Keeps 2 * n below from wrapping: an n of 2^63 would double to 0 and pass span().
        if (n > m_tableOffset) {
            bad(tr("An object of the binary property list runs past its end"));
            return {};
        }
        if (!span(at, 2 * n, quint64(m_refSize)))
            return {};
        QVariantMap map;
        quint64 total = 1;
        // All key references come first, then all values. With n = 3, two-byte references and `at`
        // 100, entry 1 has its key at 102 and its value at 108.
        const quint64 values = at + n * quint64(m_refSize);
        for (quint64 i = 0; i < n; ++i) {
            quint64 k, v;
            if (!ref(at + i * quint64(m_refSize), k) || !ref(values + i * quint64(m_refSize), v))
                return {};
            const QVariant key = object(k, depth + 1);
            if (m_failed || !grow(total))
                return {};
            if (key.typeId() != QMetaType::QString) {
                bad(tr("A dictionary key of the binary property list is not a string"));
                return {};
            }
            QVariant value = object(v, depth + 1);
            if (m_failed || !grow(total))
                return {};
            // For a repeated key the later value wins, though both count towards the total.
            map.insert(key.toString(), value);
        }
        m_decodedSize = total;
        return map;
    }
    default:
        break;
    }
    bad(tr("Unknown object type 0x%1 in the binary property list").arg(marker, 2, 16, QLatin1Char('0')));
    return {};
}

} // namespace

QVariant readBinary(const QByteArray &data, ReadError *error)
{
    // Strings and data are copied out of the buffer, so the result does not depend on `data`
    // afterwards.
    return BinaryReader(data, error).read();
}

} // namespace HXPropertyList::detail
