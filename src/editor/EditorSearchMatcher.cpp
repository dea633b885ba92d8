#include "EditorSearchMatcher.h"

#include "platform/HXParallel.h"

#include "datafile/DatafileRecordsData.h"
#include "datafile/RecordData.h"
#include "platform/HXValue.h"

#include <algorithm>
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

void EditorSearchIndex::beginSearch(const DatafileRecordsData &records)
{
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
    if (index >= int(m_slots.size())) {
        m_slots.resize(size_t(index) + 1);
    }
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
    return slot.resolved;
}

void EditorSearchIndex::resolve(const QStringList &selection, const DatafileRecordsData &records)
{
    const qsizetype count = selection.size();
    constexpr qsizetype pieceSize = 1024;
    // The lookups only read the collection: on several threads while this one waits (see HXParallel).
    if (count < 2 * pieceSize || !records.collection().isSharedWith(m_collection) || m_generation == 0)
        return;
    if (m_slots.size() < size_t(count))
        m_slots.resize(size_t(count));
    if (m_resolvedIn.size() < m_slots.size())
        m_resolvedIn.resize(m_slots.size(), 0);
    HXParallel::forEach(int((count + pieceSize - 1) / pieceSize), [&](int piece) {
        for (qsizetype i = piece * pieceSize, end = std::min(count, i + pieceSize); i < end; ++i) {
            Slot &slot = m_slots[size_t(i)];
            const QString &identifier = selection.at(i);
            if (m_resolvedIn[size_t(i)] == m_generation
                && (identifier.isSharedWith(slot.identifier) || identifier == slot.identifier))
                continue;
            slot.identifier = identifier;
            slot.resolved = records.recordForIdentifier(identifier);
            m_resolvedIn[size_t(i)] = m_generation;
        }
    });
}

void EditorSearchIndex::clear()
{
    m_slots.clear();
    m_resolvedIn.clear();
    m_collection.clear();
    m_generation = 0;
    m_narrow.clear();
    m_wide.clear();
    m_wasted = 0;
}

bool EditorSearchIndex::isCurrent(const Slot &slot, const std::shared_ptr<RecordData> &record) const
{
    // The slot's copies keep the old strings alive, so a record made anew at the same address cannot
    // share them: the pointer and the shared copies identify the content.
    return slot.length >= 0 && slot.pointer == record.get() && std::as_const(*record).fields().isSharedWith(slot.fields)
        && record->textString().isSharedWith(slot.text);
}

void EditorSearchIndex::dropIfMostlyStale()
{
    if (m_wasted > 16 * 1024 * 1024 && m_wasted > (m_narrow.size() + m_wide.size()) / 2) {
        // Mostly stale: drop the folded copies and let every slot be rebuilt as it is next searched.
        // The slots themselves stay, since the caller may hold a reference to a resolved record.
        m_narrow.clear();
        m_wide.clear();
        m_wasted = 0;
        for (Slot &each : m_slots)
            each.length = -1;
    }
}

QString EditorSearchIndex::folded(const RecordData &record)
{
    QString raw;
    const QVariantMap &fields = record.fields();
    qsizetype size = record.textString().size() + fields.size();
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        if (it.value().typeId() == QMetaType::QString)
            size += static_cast<const QString *>(it.value().constData())->size();
    raw.reserve(size);
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        raw.append(HXValue::toString(it.value()));
        raw.append(QChar(0)); // no key spans a value's end unnoticed: candidates are searched exactly
    }
    raw.append(record.textString());
    return EditorSearchMatcher::foldCase(raw);
}

void EditorSearchIndex::store(Slot &fresh, int index, const std::shared_ptr<RecordData> &record, const QString &folded)
{
    if (fresh.resolved != record) {
        fresh.resolved.reset();
        if (size_t(index) < m_resolvedIn.size())
            m_resolvedIn[size_t(index)] = 0;
    }
    fresh.pointer = record.get();
    fresh.fields = std::as_const(*record).fields();
    fresh.text = record->textString();
    fresh.length = folded.size();
    fresh.narrow = std::all_of(folded.cbegin(), folded.cend(), [](QChar c) { return c.unicode() < 0x100; });
    // Most text is Latin-1 once folded: kept a byte a unit, a search reads half the memory.
    if (fresh.narrow) {
        fresh.offset = m_narrow.size();
        m_narrow.append(folded.toLatin1());
    } else {
        fresh.offset = m_wide.size();
        m_wide.append(folded);
    }
}

const EditorSearchIndex::Slot &EditorSearchIndex::slotFor(int index, const std::shared_ptr<RecordData> &record)
{
    if (index >= int(m_slots.size()))
        m_slots.resize(size_t(index) + 1);
    if (isCurrent(m_slots[size_t(index)], record))
        return m_slots[size_t(index)];
    if (m_slots[size_t(index)].length >= 0)
        m_wasted += m_slots[size_t(index)].length;
    dropIfMostlyStale();
    Slot &fresh = m_slots[size_t(index)];
    store(fresh, index, record, folded(*record));
    return fresh;
}

void EditorSearchIndex::prepare(
    int count, const std::function<const std::shared_ptr<RecordData> &(int)> &recordAt, const Query &query)
{
    if (!query.m_filters || query.m_matchesNothing || count <= 0)
        return;
    // Which records need a folded copy: found here, on this thread, since resolving fills the slots.
    std::vector<std::pair<int, std::shared_ptr<RecordData>>> todo;
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<RecordData> &record = recordAt(i);
        if (record && (size_t(i) >= m_slots.size() || !isCurrent(m_slots[size_t(i)], record)))
            todo.emplace_back(i, record);
    }
    // A few records are folded as the search meets them.
    constexpr size_t pieceSize = 512;
    if (todo.size() < 2 * pieceSize)
        return;
    if (count > int(m_slots.size()))
        m_slots.resize(size_t(count));
    for (const auto &[i, record] : todo)
        if (m_slots[size_t(i)].length >= 0)
            m_wasted += m_slots[size_t(i)].length;
    dropIfMostlyStale();
    // Folding is pure work on text nobody changes meanwhile: on several threads (see HXParallel), each
    // piece of records into buffers of its own, which are then put at the ends of the index's, in
    // selection order.
    struct Folded
    {
        qsizetype offset = 0;
        qsizetype length = 0;
        bool narrow = true;
    };
    struct Piece
    {
        QByteArray narrow;
        QString wide;
        std::vector<Folded> records;
    };
    std::vector<Piece> pieces((todo.size() + pieceSize - 1) / pieceSize);
    HXParallel::forEach(int(pieces.size()), [&](int index) {
        Piece &piece = pieces[size_t(index)];
        const size_t from = size_t(index) * pieceSize, to = std::min(todo.size(), from + pieceSize);
        piece.records.reserve(to - from);
        for (size_t k = from; k < to; ++k) {
            const QString text = folded(*todo[k].second);
            Folded entry;
            entry.length = text.size();
            entry.narrow = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x100; });
            if (entry.narrow) {
                entry.offset = piece.narrow.size();
                piece.narrow.resize(entry.offset + entry.length);
                char *out = piece.narrow.data() + entry.offset;
                for (QChar c : text)
                    *out++ = char(c.unicode());
            } else {
                entry.offset = piece.wide.size();
                piece.wide.append(text);
            }
            piece.records.push_back(entry);
        }
    });
    // Each piece then copies its text into its place and fills its records' slots, again on several
    // threads: the places are known beforehand and every slot belongs to one piece.
    std::vector<qsizetype> narrowBase(pieces.size()), wideBase(pieces.size());
    qsizetype narrowSize = m_narrow.size(), wideSize = m_wide.size();
    for (size_t p = 0; p < pieces.size(); ++p) {
        narrowBase[p] = narrowSize;
        wideBase[p] = wideSize;
        narrowSize += pieces[p].narrow.size();
        wideSize += pieces[p].wide.size();
    }
    m_narrow.resize(narrowSize);
    m_wide.resize(wideSize);
    char *narrow = m_narrow.data();
    QChar *wide = m_wide.data();
    HXParallel::forEach(int(pieces.size()), [&](int index) {
        Piece &piece = pieces[size_t(index)];
        std::memcpy(narrow + narrowBase[size_t(index)], piece.narrow.constData(), size_t(piece.narrow.size()));
        std::memcpy(wide + wideBase[size_t(index)], piece.wide.constData(), size_t(piece.wide.size()) * sizeof(QChar));
        size_t k = size_t(index) * pieceSize;
        for (const Folded &entry : piece.records) {
            const auto &[slotIndex, record] = todo[k++];
            Slot &fresh = m_slots[size_t(slotIndex)];
            if (fresh.resolved != record) {
                fresh.resolved.reset();
                if (size_t(slotIndex) < m_resolvedIn.size())
                    m_resolvedIn[size_t(slotIndex)] = 0;
            }
            fresh.pointer = record.get();
            fresh.fields = std::as_const(*record).fields();
            fresh.text = record->textString();
            fresh.length = entry.length;
            fresh.narrow = entry.narrow;
            fresh.offset = (entry.narrow ? narrowBase[size_t(index)] : wideBase[size_t(index)]) + entry.offset;
        }
        piece = Piece();
    });
}

bool EditorSearchIndex::mayContainAll(int index, const std::shared_ptr<RecordData> &record, const Query &query)
{
    if (!record || index < 0 || query.m_matchesNothing)
        return false;
    if (!query.m_filters)
        return true;
    const Slot &slot = slotFor(index, record);
    for (const Query::Key &key : query.m_keys) {
        bool found;
        if (slot.narrow) {
            // A key with a wider unit cannot be in text whose units all fit a byte.
            found = key.narrow
                && narrowContains(m_narrow.constData() + slot.offset, slot.length, key.folded8.constData(),
                    key.folded8.size(), key.pivot);
        } else {
            found = horspoolContains(
                m_wide.utf16() + slot.offset, slot.length, key.folded.utf16(), key.folded.size(), key.shift);
        }
        if (!found)
            return false;
    }
    return true;
}
