#include "EditorSearchMatcher.h"

#include "platform/HXParallel.h"

#include "datafile/DatafileRecordsData.h"
#include "datafile/RecordData.h"
#include "platform/HXValue.h"

#include <QThreadPool>
#include <QVarLengthArray>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <cstring>

namespace EditorSearchMatcher {

QStringList targetStringList(const QString &findText)
{
    QStringList keys;
    if (findText.isEmpty())
        return keys;
    qsizetype start = 0;
    for (;;) {
        const qsizetype at = findText.indexOf(keySeparator, start);
        if (at < 0)
            break;
        keys.append(findText.mid(start, at - start));
        start = at + keySeparator.size();
    }
    if (start < findText.size())
        keys.append(findText.mid(start));
    return keys;
}

namespace {

bool isAlphanumericAt(QStringView value, qsizetype index, bool before)
{
    // Look at the whole code point next to the occurrence, so that letters outside the BMP count.
    char32_t ch = value.at(index).unicode();
    if (before && QChar::isLowSurrogate(ch) && index > 0 && value.at(index - 1).isHighSurrogate())
        ch = QChar::surrogateToUcs4(value.at(index - 1), value.at(index));
    else if (!before && QChar::isHighSurrogate(ch) && index + 1 < value.size() && value.at(index + 1).isLowSurrogate())
        ch = QChar::surrogateToUcs4(value.at(index), value.at(index + 1));
    return QChar::isLetterOrNumber(ch) || QChar::isMark(ch);
}

} // namespace

bool isWholeWord(QStringView value, qsizetype position, qsizetype length)
{
    if (position > 0 && isAlphanumericAt(value, position - 1, true))
        return false;
    const qsizetype end = position + length;
    if (end < value.size() && isAlphanumericAt(value, end, false))
        return false;
    return true;
}

qsizetype findForward(QStringView value, QStringView key, qsizetype from, Qt::CaseSensitivity cs, bool wholeWord)
{
    if (key.isEmpty() || from < 0)
        return -1;
    while (from <= value.size() - key.size()) {
        const qsizetype at = value.indexOf(key, from, cs);
        if (at < 0)
            return -1;
        if (!wholeWord || isWholeWord(value, at, key.size()))
            return at;
        from = at + 1;
    }
    return -1;
}

qsizetype findBackward(QStringView value, QStringView key, qsizetype end, Qt::CaseSensitivity cs)
{
    if (key.isEmpty())
        return -1;
    end = qMin(end, value.size());
    if (end < key.size())
        return -1;
    return value.first(end).lastIndexOf(key, end - key.size(), cs);
}

int replaceAll(QString &value, QStringView key, QStringView replacement, Qt::CaseSensitivity cs, bool wholeWord)
{
    if (key.isEmpty() || value.isEmpty())
        return 0;
    int changes = 0;
    qsizetype end = value.size();
    while (end >= key.size()) {
        const qsizetype at = findBackward(value, key, end, cs);
        if (at < 0)
            break;
        if (wholeWord && !isWholeWord(value, at, key.size())) {
            // Try the occurrences that start before this one.
            end = at + key.size() - 1;
            continue;
        }
        value.replace(at, key.size(), replacement.toString());
        ++changes;
        end = at;
    }
    return changes;
}

QString foldCase(QStringView text)
{
    QString folded;
    folded.resize(text.size());
    QChar *out = folded.data();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            out[i] = QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            const char32_t folded32 = QChar::toCaseFolded(QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            out[i] = QChar(QChar::highSurrogate(folded32));
            out[i + 1] = QChar(QChar::lowSurrogate(folded32));
            ++i;
        } else {
            out[i] = QChar(char16_t(QChar::toCaseFolded(char32_t(c))));
        }
    }
    return folded;
}

} // namespace EditorSearchMatcher

namespace {

// A Horspool scan: compares the key's last unit against the text and skips by a table, so a key of
// m units reads about one unit in m of the text. Units wider than a byte share table slots by their
// low byte, where the smallest shift wins, which stays safe.
template <typename Unit>
bool horspoolContains(const Unit *hay, qsizetype n, const Unit *key, qsizetype m, const std::array<quint16, 256> &shift)
{
    if (m > n || m == 0)
        return false;
    const Unit lastUnit = key[m - 1];
    if (m == 1)
        return std::find(hay, hay + n, lastUnit) != hay + n;
    for (qsizetype pos = 0; pos <= n - m;) {
        const Unit c = hay[pos + m - 1];
        if (c == lastUnit && std::equal(key, key + m - 1, hay + pos))
            return true;
        pos += shift[quint8(c)];
    }
    return false;
}

// How common a byte is in ordinary text (lower is rarer): letters by their frequency in English.
int commonness(char c)
{
    static constexpr char byFrequency[] = "etaoinshrdlcumwfgypbvkjxqz";
    if (c == ' ')
        return 40;
    for (int i = 0; i < 26; ++i)
        if (byFrequency[i] == c)
            return 26 - i;
    return (c >= '0' && c <= '9') ? 5 : 0;
}

// A vectorised scan (memchr) for the key's rarest byte, each candidate then compared whole: faster
// than a table-driven scan, whose every step waits for the one before.
bool narrowContainsByPivot(const char *hay, qsizetype n, const char *key, qsizetype m, qsizetype pivot)
{
    if (m > n || m == 0)
        return false;
    const char rare = key[pivot];
    const char *end = hay + n - (m - 1 - pivot); // the pivot byte of the last possible start
    const char *from = hay + pivot;
    while (from < end) {
        const auto *at = static_cast<const char *>(std::memchr(from, rare, size_t(end - from)));
        if (!at)
            return false;
        const char *start = at - pivot;
        if (std::memcmp(start, key, size_t(m)) == 0)
            return true;
        from = at + 1;
    }
    return false;
}

bool narrowContains(const char *hay, qsizetype n, const char *key, qsizetype m, qsizetype pivot)
{
#ifdef __SSE2__
    // Sixteen starts at a time: a start is a candidate when both the key's first and last bytes match
    // there, which few positions do; candidates are then compared whole.
    if (m >= 2 && m <= n) {
        const __m128i first = _mm_set1_epi8(key[0]);
        const __m128i last = _mm_set1_epi8(key[m - 1]);
        qsizetype i = 0;
        for (; i + m - 1 + 16 <= n; i += 16) {
            const __m128i atFirst = _mm_loadu_si128(reinterpret_cast<const __m128i *>(hay + i));
            const __m128i atLast = _mm_loadu_si128(reinterpret_cast<const __m128i *>(hay + i + m - 1));
            unsigned mask = unsigned(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(atFirst, first), _mm_cmpeq_epi8(atLast, last))));
            while (mask) {
                const int bit = __builtin_ctz(mask);
                if (std::memcmp(hay + i + bit + 1, key + 1, size_t(m - 2)) == 0)
                    return true;
                mask &= mask - 1;
            }
        }
        return narrowContainsByPivot(hay + i, n - i, key, m, pivot < m ? pivot : 0);
    }
#endif
    return narrowContainsByPivot(hay, n, key, m, pivot);
}

} // namespace

EditorSearchIndex::Query::Query(const QStringList &keys, Qt::CaseSensitivity cs)
{
    for (const QString &key : keys) {
        if (key.isEmpty())
            m_matchesNothing = true;
    }
    // Exact-case searching is fast enough on the values themselves; keys with surrogates (where Qt's
    // folding depends on the neighbouring code unit) go straight to the exact search too.
    m_filters = cs == Qt::CaseInsensitive;
    for (const QString &key : keys)
        for (QChar c : key)
            if (c.isSurrogate())
                m_filters = false;
    if (!m_filters || m_matchesNothing)
        return;
    for (const QString &key : keys) {
        Key prepared;
        prepared.folded = EditorSearchMatcher::foldCase(key);
        const qsizetype m = prepared.folded.size();
        prepared.shift.fill(quint16(qMin<qsizetype>(m, 0xFFFF)));
        for (qsizetype i = 0; i + 1 < m; ++i) {
            quint16 &slot = prepared.shift[quint8(prepared.folded.at(i).unicode())];
            slot = qMin(slot, quint16(qMin<qsizetype>(m - 1 - i, 0xFFFF)));
        }
        prepared.narrow = true;
        for (QChar c : std::as_const(prepared.folded))
            prepared.narrow = prepared.narrow && c.unicode() < 0x100;
        if (prepared.narrow) {
            prepared.folded8 = prepared.folded.toLatin1();
            for (qsizetype i = 1; i < prepared.folded8.size(); ++i)
                if (commonness(prepared.folded8.at(i)) < commonness(prepared.folded8.at(prepared.pivot)))
                    prepared.pivot = i;
        }
        m_keys.append(prepared);
    }
}

namespace {

// Latin-1 units folded as foldCase folds them; above 0xFF where the folded unit needs more than a byte.
const std::array<quint16, 256> latin1Folding = [] {
    std::array<quint16, 256> table {};
    for (char32_t c = 0; c < 256; ++c)
        table[c] = c < 0x80 ? quint16(c >= U'A' && c <= U'Z' ? c + 32 : c) : quint16(QChar::toCaseFolded(c));
    return table;
}();

// Writes `text` folded as foldCase folds it, a byte a unit, to `out`; false (with `out` partly
// written) when some folded unit does not fit a byte.
bool foldNarrow(QStringView text, char *&out)
{
    const char16_t *in = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
    const auto one = [&](char16_t c) {
        char32_t folded;
        if (c < 0x100)
            folded = latin1Folding[c];
        else if (QChar::isSurrogate(c))
            return false; // folds to units of a surrogate pair, or stays a lone surrogate
        else
            folded = QChar::toCaseFolded(char32_t(c));
        if (folded > 0xFF)
            return false;
        *out++ = char(folded);
        return true;
    };
#ifdef __SSE2__
    // Eight units at a time while they are ASCII: lowered and packed to bytes.
    const __m128i nonAscii = _mm_set1_epi16(short(0xFF80));
    const __m128i beforeA = _mm_set1_epi16('A' - 1), afterZ = _mm_set1_epi16('Z' + 1);
    const __m128i caseBit = _mm_set1_epi16(0x20);
    while (i + 8 <= n) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, nonAscii), _mm_setzero_si128())) == 0xFFFF) {
            const __m128i upper = _mm_and_si128(_mm_cmpgt_epi16(units, beforeA), _mm_cmplt_epi16(units, afterZ));
            const __m128i lowered = _mm_or_si128(units, _mm_and_si128(upper, caseBit));
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(lowered, lowered));
            out += 8;
        } else {
            for (qsizetype k = 0; k < 8; ++k)
                if (!one(in[i + k]))
                    return false;
        }
        i += 8;
    }
#endif
    for (; i < n; ++i)
        if (!one(in[i]))
            return false;
    return true;
}

// Where one record's folded text went in the buffers it was folded into.
struct FoldedPlace
{
    qsizetype offset = 0;
    qsizetype length = -1; // -1: no record
    bool narrow = true;
};

// Folds a record's searchable text, each field value followed by a NUL (so that no key spans a
// value's end unnoticed: candidates are searched exactly) and then the free-form text, to the end of
// `narrow` as Latin-1 bytes when every folded unit fits a byte, else to the end of `wide`.
FoldedPlace foldRecord(const QVariantMap &fields, const QString &text, QByteArray &narrow, QString &wide)
{
    QVarLengthArray<QString, 4> converted; // the values that are not strings, as text
    qsizetype size = text.size() + fields.size();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (it.value().typeId() == QMetaType::QString) {
            size += static_cast<const QString *>(it.value().constData())->size();
        } else {
            converted.append(HXValue::toString(it.value()));
            size += converted.back().size();
        }
    }
    FoldedPlace place;
    place.offset = narrow.size();
    place.length = size;
    narrow.resize(place.offset + size);
    char *out = narrow.data() + place.offset;
    bool fits = true;
    qsizetype next = 0;
    for (auto it = fields.cbegin(); fits && it != fields.cend(); ++it) {
        const QString &value = it.value().typeId() == QMetaType::QString
            ? *static_cast<const QString *>(it.value().constData())
            : converted[next++];
        fits = foldNarrow(value, out);
        *out++ = 0;
    }
    if (fits && foldNarrow(text, out))
        return place;
    narrow.resize(place.offset);
    QString raw;
    raw.reserve(size);
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        raw.append(HXValue::toString(it.value()));
        raw.append(QChar(0));
    }
    raw.append(text);
    place.narrow = false;
    place.offset = wide.size();
    wide.append(EditorSearchMatcher::foldCase(raw));
    return place;
}

// Addresses to positions, filled on several threads at once: open addressing, where a thread takes
// an empty place with one atomic exchange. Read only once every insert has returned.
class AddressTable
{
public:
    explicit AddressTable(qsizetype count)
    {
        while (m_mask + 1 < size_t(2 * count))
            m_mask = 2 * m_mask + 1;
        m_keys.reset(new std::atomic<const void *>[m_mask + 1]);
        m_values.reset(new qsizetype[m_mask + 1]);
        for (size_t i = 0; i <= m_mask; ++i)
            m_keys[i].store(nullptr, std::memory_order_relaxed);
    }
    /// The first value given for a key stays.
    void insert(const void *key, qsizetype value)
    {
        for (size_t at = place(key);; at = (at + 1) & m_mask) {
            const void *found = nullptr;
            if (m_keys[at].compare_exchange_strong(found, key, std::memory_order_relaxed)) {
                m_values[at] = value;
                return;
            }
            if (found == key)
                return;
        }
    }
    /// -1 for a key never inserted.
    qsizetype find(const void *key) const
    {
        for (size_t at = place(key);; at = (at + 1) & m_mask) {
            const void *found = m_keys[at].load(std::memory_order_relaxed);
            if (!found)
                return -1;
            if (found == key)
                return m_values[at];
        }
    }

private:
    size_t place(const void *key) const { return size_t((quintptr(key) >> 3) * 0x9E3779B97F4A7C15ull >> 20) & m_mask; }

    size_t m_mask = 1023;
    std::unique_ptr<std::atomic<const void *>[]> m_keys;
    std::unique_ptr<qsizetype[]> m_values;
};

constexpr int foldPieceSize = 512; // records folded by one worker at a time
constexpr int passPieceSize = 1024; // records looked at by one worker at a time

} // namespace

// The folding of the slots' snapshot, in pieces taken by worker threads and, once a search wants the
// result, by the searching thread too. The workers only read the slots' shallow copies, which nobody
// changes until the build is taken over or cancelled, and both wait for the pieces under way; each
// piece folds into buffers of its own, which the main thread reads once every piece is done.
struct EditorSearchIndex::Build
{
    struct Piece
    {
        Chunk chunk;
        std::vector<FoldedPlace> places;
    };
    const Slot *snapshot = nullptr; // the slots, by selection index
    qsizetype count = 0;
    std::vector<Piece> pieces;
    std::mutex mutex;
    std::condition_variable changed;
    int next = 0; // the next piece to fold; these three are guarded by mutex
    int running = 0;
    int remaining = 0;

    void work()
    {
        for (;;) {
            int p;
            {
                const std::lock_guard lock(mutex);
                if (next >= int(pieces.size()))
                    return;
                p = next++;
                ++running;
            }
            fold(pieces[size_t(p)], qsizetype(p) * foldPieceSize);
            const std::lock_guard lock(mutex);
            --running;
            --remaining;
            changed.notify_all();
        }
    }
    void fold(Piece &piece, qsizetype from) const
    {
        const qsizetype to = std::min(count, from + foldPieceSize);
        piece.places.reserve(size_t(to - from));
        for (qsizetype i = from; i < to; ++i) {
            const Slot &slot = snapshot[i];
            piece.places.push_back(slot.pointer
                    ? foldRecord(slot.fields, slot.text, piece.chunk.narrow, piece.chunk.wide)
                    : FoldedPlace());
        }
    }
    void wait()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return remaining == 0; });
    }
    bool done()
    {
        const std::lock_guard lock(mutex);
        return remaining == 0;
    }
    /// No piece starts any more; returns once those under way are done.
    void cancel()
    {
        std::unique_lock lock(mutex);
        next = int(pieces.size());
        changed.wait(lock, [this] { return running == 0; });
    }
};

EditorSearchIndex::EditorSearchIndex() = default;

EditorSearchIndex::~EditorSearchIndex()
{
    cancelBuild();
}

void EditorSearchIndex::cancelBuild()
{
    if (m_build) {
        m_build->cancel();
        m_build.reset();
    }
}

void EditorSearchIndex::buildInBackground(const QStringList &selection, const DatafileRecordsData &records)
{
    clear();
    const qsizetype count = selection.size();
    if (count < 2 * foldPieceSize)
        return; // a first search folds so few records at once
    m_slots.resize(size_t(count));
    m_resolvedIn.assign(size_t(count), 0);
    m_collection = records.collection();
    ++m_generation;
    // The records are only read here, on several threads while this one waits (see HXParallel): each
    // slot looks its record up and takes shallow copies of its fields and text.
    HXParallel::forEach(int((count + passPieceSize - 1) / passPieceSize), [&](int piece) {
        for (qsizetype i = piece * passPieceSize, end = std::min(count, i + passPieceSize); i < end; ++i) {
            Slot &slot = m_slots[size_t(i)];
            slot.identifier = selection.at(i);
            if (const auto it = m_collection.constFind(slot.identifier); it != m_collection.constEnd())
                slot.resolved = it.value();
            m_resolvedIn[size_t(i)] = m_generation;
            if (!slot.resolved)
                continue;
            const RecordData &record = *slot.resolved;
            slot.pointer = &record;
            slot.fields = record.fields();
            slot.text = record.textString();
        }
    });
    auto build = std::make_shared<Build>();
    build->snapshot = m_slots.data();
    build->count = count;
    build->pieces.resize(size_t((count + foldPieceSize - 1) / foldPieceSize));
    build->remaining = int(build->pieces.size());
    m_build = build;
    // Folding is pure work on the snapshot (see HXParallel): on pool threads, while this thread goes on.
    const int helpers = std::max(1, std::min(int(build->pieces.size()), HXParallel::threadCount() - 1));
    for (int h = 0; h < helpers; ++h)
        QThreadPool::globalInstance()->start([build] { build->work(); });
}

bool EditorSearchIndex::pendingBuildDone() const
{
    return !m_build || m_build->done();
}

void EditorSearchIndex::takeOverBuild()
{
    const std::shared_ptr<Build> build = std::move(m_build);
    m_build.reset();
    build->work(); // the pieces no worker has taken yet
    build->wait();
    const size_t firstChunk = m_chunks.size();
    m_chunks.reserve(firstChunk + build->pieces.size());
    for (Build::Piece &piece : build->pieces)
        m_chunks.push_back(std::move(piece.chunk)); // the text stays where it is
    // Each piece fills its own slots (see HXParallel).
    std::vector<qsizetype> stored(build->pieces.size(), 0);
    HXParallel::forEach(int(build->pieces.size()), [&](int p) {
        const Chunk &chunk = m_chunks[firstChunk + size_t(p)];
        const std::vector<FoldedPlace> &places = build->pieces[size_t(p)].places;
        for (size_t k = 0; k < places.size(); ++k) {
            const FoldedPlace &place = places[k];
            if (place.length < 0)
                continue;
            Slot &slot = m_slots[size_t(p) * foldPieceSize + k];
            slot.folded = place.narrow ? static_cast<const void *>(chunk.narrow.constData() + place.offset)
                                       : static_cast<const void *>(chunk.wide.utf16() + place.offset);
            slot.length = place.length;
            slot.narrow = place.narrow;
            stored[size_t(p)] += place.length;
        }
    });
    for (qsizetype units : stored)
        m_stored += units;
}

void EditorSearchIndex::beginSearch(const DatafileRecordsData &records)
{
    if (m_build)
        takeOverBuild();
    ++m_search;
    m_verdicts.clear();
    if (!records.collection().isSharedWith(m_collection)) {
        m_collection = records.collection();
        ++m_generation;
    }
}

const std::shared_ptr<RecordData> &EditorSearchIndex::recordAt(
    int index, const QString &identifier, const DatafileRecordsData &records)
{
    static const std::shared_ptr<RecordData> none;
    if (index < 0)
        return none;
    if (m_build)
        takeOverBuild();
    if (index >= int(m_slots.size()))
        m_slots.resize(size_t(index) + 1);
    if (m_resolvedIn.size() < m_slots.size())
        m_resolvedIn.resize(m_slots.size(), 0);
    // A search walks the selection in order: ask for the records a few steps ahead now, so that
    // reading them later does not wait for memory.
    constexpr int ahead = 8;
    if (size_t(index) + ahead < m_slots.size()) {
        if (const RecordData *next = m_slots[size_t(index) + ahead].resolved.get()) {
            __builtin_prefetch(next);
            __builtin_prefetch(&next->fields());
            __builtin_prefetch(&next->textString());
        }
    }
    Slot &slot = m_slots[size_t(index)];
    if (m_resolvedIn[size_t(index)] == m_generation && m_generation != 0
        && (identifier.isSharedWith(slot.identifier) || identifier == slot.identifier))
        return slot.resolved;
    slot.identifier = identifier;
    slot.resolved = records.recordForIdentifier(identifier);
    m_resolvedIn[size_t(index)] = records.collection().isSharedWith(m_collection) ? m_generation : 0;
    if (size_t(index) < m_verdicts.size())
        m_verdicts[size_t(index)] = Check; // judged for another record
    return slot.resolved;
}

void EditorSearchIndex::resolve(const QStringList &selection, const DatafileRecordsData &records)
{
    if (m_build)
        takeOverBuild();
    const qsizetype count = selection.size();
    if (!records.collection().isSharedWith(m_collection) || m_generation == 0)
        return;
    if (m_slots.size() < size_t(count))
        m_slots.resize(size_t(count));
    if (m_resolvedIn.size() < m_slots.size())
        m_resolvedIn.resize(m_slots.size(), 0);
    // The positions whose slot was made for another identifier, found on several threads: the slots
    // are only read.
    const auto fits = [&](qsizetype i) {
        const QString &identifier = selection.at(i);
        const Slot &slot = m_slots[size_t(i)];
        return m_resolvedIn[size_t(i)] == m_generation
            && (identifier.isSharedWith(slot.identifier) || identifier == slot.identifier);
    };
    std::vector<std::vector<int>> movedIn(size_t((count + passPieceSize - 1) / passPieceSize));
    HXParallel::forEach(int(movedIn.size()), [&](int piece) {
        for (qsizetype i = piece * passPieceSize, end = std::min(count, i + passPieceSize); i < end; ++i)
            if (!fits(i))
                movedIn[size_t(piece)].push_back(int(i));
    });
    std::vector<int> moved;
    for (const std::vector<int> &piece : movedIn)
        moved.insert(moved.end(), piece.begin(), piece.end());
    if (moved.size() >= 2 * size_t(passPieceSize))
        followMovedSlots(selection, moved);
    // The lookups only read the collection: on several threads while this one waits (see HXParallel).
    const qsizetype movedCount = qsizetype(moved.size());
    HXParallel::forEach(int((movedCount + passPieceSize - 1) / passPieceSize), [&](int piece) {
        for (qsizetype k = piece * passPieceSize, end = std::min(movedCount, k + passPieceSize); k < end; ++k) {
            const int i = moved[size_t(k)];
            if (fits(i))
                continue;
            Slot &slot = m_slots[size_t(i)];
            slot.identifier = selection.at(i);
            slot.resolved = records.recordForIdentifier(slot.identifier);
            m_resolvedIn[size_t(i)] = m_generation;
        }
    });
    m_resolvedForSearch = m_search;
    m_resolvedCount = count;
}

void EditorSearchIndex::followMovedSlots(const QStringList &selection, const std::vector<int> &moved)
{
    // The selection's order changed: each slot moves with its identifier, so that its record is neither
    // looked up nor folded anew. The catalog's strings are the ones the slots were made with, and a
    // slot holds its string, so no other string has that address meanwhile. The slots are taken out
    // and put back on several threads (see HXParallel): every piece moves slots of its own.
    const qsizetype count = qsizetype(moved.size());
    const int pieces = int((count + passPieceSize - 1) / passPieceSize);
    std::vector<Slot> taken(moved.size());
    std::vector<quint64> takenIn(moved.size());
    std::vector<const QChar *> names(moved.size());
    HXParallel::forEach(pieces, [&](int piece) {
        for (qsizetype k = piece * passPieceSize, end = std::min(count, k + passPieceSize); k < end; ++k) {
            Slot &slot = m_slots[size_t(moved[size_t(k)])];
            names[size_t(k)] = slot.identifier.isEmpty() ? nullptr : slot.identifier.constData();
            taken[size_t(k)] = std::move(slot);
            slot = Slot();
            takenIn[size_t(k)] = m_resolvedIn[size_t(moved[size_t(k)])];
            m_resolvedIn[size_t(moved[size_t(k)])] = 0;
        }
    });
    AddressTable byName(count);
    HXParallel::forEach(pieces, [&](int piece) {
        for (qsizetype k = piece * passPieceSize, end = std::min(count, k + passPieceSize); k < end; ++k)
            if (names[size_t(k)])
                byName.insert(names[size_t(k)], k);
    });
    // An identifier that stands twice in the selection: one of its places gets the slot.
    std::unique_ptr<std::atomic<bool>[]> claimed(new std::atomic<bool>[size_t(count)]);
    for (qsizetype k = 0; k < count; ++k)
        claimed[size_t(k)].store(false, std::memory_order_relaxed);
    std::vector<qsizetype> left(size_t(pieces), 0);
    HXParallel::forEach(pieces, [&](int piece) {
        for (qsizetype n = piece * passPieceSize, end = std::min(count, n + passPieceSize); n < end; ++n) {
            const int i = moved[size_t(n)];
            const QString &identifier = selection.at(i);
            if (identifier.isEmpty())
                continue;
            const qsizetype k = byName.find(identifier.constData());
            if (k < 0 || claimed[size_t(k)].exchange(true))
                continue;
            Slot &from = taken[size_t(k)];
            if (!identifier.isSharedWith(from.identifier))
                continue;
            m_resolvedIn[size_t(i)] = takenIn[size_t(k)];
            m_slots[size_t(i)] = std::move(from);
            from = Slot();
        }
    });
    // What no place took is stale.
    HXParallel::forEach(pieces, [&](int piece) {
        for (qsizetype k = piece * passPieceSize, end = std::min(count, k + passPieceSize); k < end; ++k)
            if (taken[size_t(k)].length >= 0)
                left[size_t(piece)] += taken[size_t(k)].length;
    });
    for (qsizetype units : left)
        m_wasted += units;
}

void EditorSearchIndex::clear()
{
    cancelBuild();
    m_slots.clear();
    m_resolvedIn.clear();
    m_collection.clear();
    m_generation = 0;
    m_resolvedForSearch = 0;
    m_resolvedCount = 0;
    m_verdicts.clear();
    m_chunks.clear();
    m_tail = Chunk();
    m_tailNarrow = m_tailWide = 0;
    m_stored = 0;
    m_wasted = 0;
}

bool EditorSearchIndex::isCurrent(const Slot &slot, const RecordData *record)
{
    // The slot's copies keep the old strings alive, so a record made anew at the same address cannot
    // share them: the pointer and the shared copies identify the content.
    return slot.length >= 0 && slot.pointer == record && record->fields().isSharedWith(slot.fields)
        && record->textString().isSharedWith(slot.text);
}

void EditorSearchIndex::forget(Slot &slot)
{
    if (slot.length >= 0)
        m_wasted += slot.length;
    slot.length = -1;
    slot.folded = nullptr;
}

void EditorSearchIndex::dropIfMostlyStale()
{
    if (m_wasted > 16 * 1024 * 1024 && m_wasted > m_stored / 2) {
        // Mostly stale: drop the folded copies and let every slot be rebuilt as it is next searched.
        // The slots themselves stay, since the caller may hold a reference to a resolved record.
        m_chunks.clear();
        m_tail = Chunk();
        m_tailNarrow = m_tailWide = 0;
        m_stored = 0;
        m_wasted = 0;
        for (Slot &each : m_slots) {
            each.length = -1;
            each.folded = nullptr;
        }
    }
}

const void *EditorSearchIndex::storeInTail(const void *units, qsizetype length, bool narrow)
{
    if (length == 0)
        return nullptr;
    // Records folded one at a time share blocks, which are never moved while slots point into them.
    constexpr qsizetype blockSize = 256 * 1024;
    if (narrow) {
        if (m_tail.narrow.size() - m_tailNarrow < length) {
            if (m_tailNarrow > 0)
                m_chunks.push_back(Chunk { std::move(m_tail.narrow), QString() });
            m_tail.narrow = QByteArray(std::max(blockSize, length), Qt::Uninitialized);
            m_tailNarrow = 0;
        }
        char *at = m_tail.narrow.data() + m_tailNarrow;
        std::memcpy(at, units, size_t(length));
        m_tailNarrow += length;
        return at;
    }
    if (m_tail.wide.size() - m_tailWide < length) {
        if (m_tailWide > 0)
            m_chunks.push_back(Chunk { QByteArray(), std::move(m_tail.wide) });
        m_tail.wide = QString(std::max(blockSize / 2, length), Qt::Uninitialized);
        m_tailWide = 0;
    }
    QChar *at = m_tail.wide.data() + m_tailWide;
    std::memcpy(static_cast<void *>(at), units, size_t(length) * sizeof(QChar));
    m_tailWide += length;
    return at;
}

const EditorSearchIndex::Slot &EditorSearchIndex::slotFor(int index, const std::shared_ptr<RecordData> &record)
{
    if (index >= int(m_slots.size()))
        m_slots.resize(size_t(index) + 1);
    if (m_resolvedIn.size() < m_slots.size())
        m_resolvedIn.resize(m_slots.size(), 0);
    Slot &slot = m_slots[size_t(index)];
    if (isCurrent(slot, record.get()))
        return slot;
    forget(slot);
    dropIfMostlyStale();
    QByteArray narrow;
    QString wide;
    const FoldedPlace place = foldRecord(std::as_const(*record).fields(), record->textString(), narrow, wide);
    if (slot.resolved != record) {
        slot.resolved.reset();
        m_resolvedIn[size_t(index)] = 0;
    }
    slot.pointer = record.get();
    slot.fields = std::as_const(*record).fields();
    slot.text = record->textString();
    slot.narrow = place.narrow;
    slot.folded = place.narrow ? storeInTail(narrow.constData(), place.length, true)
                               : storeInTail(wide.constData(), place.length, false);
    slot.length = place.length;
    m_stored += place.length;
    if (size_t(index) < m_verdicts.size())
        m_verdicts[size_t(index)] = Check;
    return slot;
}

void EditorSearchIndex::prepare(
    int count, const std::function<const std::shared_ptr<RecordData> &(int)> &recordAt, const Query &query)
{
    if (m_build)
        takeOverBuild();
    m_verdicts.clear();
    if (!query.m_filters || query.m_matchesNothing || count <= 0)
        return;
    if (size_t(count) > m_slots.size())
        m_slots.resize(size_t(count));
    if (m_resolvedIn.size() < m_slots.size())
        m_resolvedIn.resize(m_slots.size(), 0);
    m_verdicts.assign(size_t(count), Check);
    // The records resolve() looked up for this search are judged on several threads: the slots and
    // the records are only read, while this thread waits (see HXParallel), and each piece writes its
    // own verdicts. The others are looked up here, since resolving fills the slots.
    const bool resolved = m_resolvedForSearch == m_search && m_generation != 0;
    struct Pass
    {
        std::vector<int> stale;
        std::vector<int> unresolved;
    };
    std::vector<Pass> passes(size_t((count + passPieceSize - 1) / passPieceSize));
    HXParallel::forEach(int(passes.size()), [&](int p) {
        Pass &pass = passes[size_t(p)];
        for (int i = p * passPieceSize, end = std::min(count, i + passPieceSize); i < end; ++i) {
            const Slot &slot = m_slots[size_t(i)];
            if (!resolved || i >= m_resolvedCount || m_resolvedIn[size_t(i)] != m_generation) {
                pass.unresolved.push_back(i);
            } else if (!slot.resolved) {
                m_verdicts[size_t(i)] = Miss; // no record: no hit
            } else if (!isCurrent(slot, slot.resolved.get())) {
                pass.stale.push_back(i);
            } else if (!containsAll(slot, query)) {
                m_verdicts[size_t(i)] = Miss;
            }
        }
    });
    std::vector<std::pair<int, std::shared_ptr<RecordData>>> todo;
    for (const Pass &pass : passes) {
        for (int i : pass.unresolved) {
            const std::shared_ptr<RecordData> &record = recordAt(i);
            if (!record)
                m_verdicts[size_t(i)] = Miss;
            else if (!isCurrent(m_slots[size_t(i)], record.get()))
                todo.emplace_back(i, record);
        }
        for (int i : pass.stale)
            todo.emplace_back(i, m_slots[size_t(i)].resolved);
    }
    // A few records are folded as the search meets them.
    if (todo.size() < 2 * size_t(foldPieceSize))
        return;
    for (const auto &[i, record] : todo)
        forget(m_slots[size_t(i)]);
    dropIfMostlyStale();
    // Folding is pure work on text nobody changes meanwhile: on several threads (see HXParallel), each
    // piece of records into buffers of its own, which the index then keeps as they are.
    struct Piece
    {
        Chunk chunk;
        std::vector<FoldedPlace> places;
    };
    std::vector<Piece> pieces((todo.size() + foldPieceSize - 1) / foldPieceSize);
    HXParallel::forEach(int(pieces.size()), [&](int index) {
        Piece &piece = pieces[size_t(index)];
        const size_t from = size_t(index) * foldPieceSize, to = std::min(todo.size(), from + foldPieceSize);
        piece.places.reserve(to - from);
        for (size_t k = from; k < to; ++k) {
            const RecordData &record = *todo[k].second;
            piece.places.push_back(
                foldRecord(record.fields(), record.textString(), piece.chunk.narrow, piece.chunk.wide));
        }
    });
    const size_t firstChunk = m_chunks.size();
    m_chunks.reserve(firstChunk + pieces.size());
    for (Piece &piece : pieces)
        m_chunks.push_back(std::move(piece.chunk));
    // Each piece then fills its records' slots and judges them, again on several threads: every slot
    // belongs to one piece.
    std::vector<qsizetype> stored(pieces.size(), 0);
    HXParallel::forEach(int(pieces.size()), [&](int index) {
        const Chunk &chunk = m_chunks[firstChunk + size_t(index)];
        size_t k = size_t(index) * foldPieceSize;
        for (const FoldedPlace &place : pieces[size_t(index)].places) {
            const auto &[slotIndex, record] = todo[k++];
            Slot &fresh = m_slots[size_t(slotIndex)];
            if (fresh.resolved != record) {
                fresh.resolved.reset();
                m_resolvedIn[size_t(slotIndex)] = 0;
            }
            fresh.pointer = record.get();
            fresh.fields = std::as_const(*record).fields();
            fresh.text = record->textString();
            fresh.folded = place.narrow ? static_cast<const void *>(chunk.narrow.constData() + place.offset)
                                        : static_cast<const void *>(chunk.wide.utf16() + place.offset);
            fresh.length = place.length;
            fresh.narrow = place.narrow;
            stored[size_t(index)] += place.length;
            m_verdicts[size_t(slotIndex)] = containsAll(fresh, query) ? Check : Miss;
        }
    });
    for (qsizetype units : stored)
        m_stored += units;
}

bool EditorSearchIndex::containsAll(const Slot &slot, const Query &query)
{
    for (const Query::Key &key : query.m_keys) {
        bool found;
        if (slot.narrow) {
            // A key with a wider unit cannot be in text whose units all fit a byte.
            found = key.narrow
                && narrowContains(static_cast<const char *>(slot.folded), slot.length, key.folded8.constData(),
                    key.folded8.size(), key.pivot);
        } else {
            found = horspoolContains(static_cast<const ushort *>(slot.folded), slot.length, key.folded.utf16(),
                key.folded.size(), key.shift);
        }
        if (!found)
            return false;
    }
    return true;
}

bool EditorSearchIndex::mayContainAll(int index, const std::shared_ptr<RecordData> &record, const Query &query)
{
    if (m_build)
        takeOverBuild();
    if (!record || index < 0 || query.m_matchesNothing)
        return false;
    if (!query.m_filters)
        return true;
    return containsAll(slotFor(index, record), query);
}
