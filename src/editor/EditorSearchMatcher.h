#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariantMap>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class DatafileRecordsData;
class RecordData;

/// The text matching under the find box and the find-and-replace commands: keys, occurrences of one
/// key in one value (forward, backward, whole words) and replacing every occurrence in a value.
/// Positions and lengths are UTF-16 code units of the value. An empty key never matches.
namespace EditorSearchMatcher {

/// The separator that joins several keys in the find box.
inline constexpr QStringView keySeparator = u"'&'";

/// The find text cut at every separator; the piece after the last separator counts only when it is
/// not empty, so "a'&'" is one key and "'&'" is one empty key (which matches nothing).
QStringList targetStringList(const QString &findText);

/// True when the characters around [position, position + length) are not alphanumeric.
bool isWholeWord(QStringView value, qsizetype position, qsizetype length);

/// The first occurrence of `key` in `value` at or after `from`; -1 when none. With `wholeWord`, an
/// occurrence that is not a whole word is skipped and the search goes on just after its start.
qsizetype findForward(QStringView value, QStringView key, qsizetype from, Qt::CaseSensitivity cs, bool wholeWord);

/// The last occurrence of `key` lying wholly within the first `end` characters of `value`; -1 when none.
qsizetype findBackward(QStringView value, QStringView key, qsizetype end, Qt::CaseSensitivity cs);

/// Replaces every occurrence of `key` in `value`, working from the end so that earlier offsets stay
/// valid and replaced text is never searched again. Returns the number of replacements.
int replaceAll(QString &value, QStringView key, QStringView replacement, Qt::CaseSensitivity cs, bool wholeWord);

/// Case folding per code point, exactly as Qt's case-insensitive comparison folds, so that a key
/// found case-insensitively in a value is found exactly in the folded value.
QString foldCase(QStringView text);

} // namespace EditorSearchMatcher

/// A folded copy of each record's searchable text (field values and free-form text), used to skip
/// records that cannot hold every key before the exact, field-by-field search runs. A slot is
/// rebuilt when its record's fields or text changed: it holds shallow copies of them, so any change
/// detaches the record's own copy and is noticed.
///
/// The copies can be made on worker threads before the first search (buildInBackground), from
/// shallow copies of the records' fields and texts; the first search takes them over whole, helping
/// to finish them when they are not done yet.
class EditorSearchIndex
{
public:
    /// The keys of one search, folded and prepared once.
    class Query
    {
    public:
        Query(const QStringList &keys, Qt::CaseSensitivity cs);

    private:
        friend class EditorSearchIndex;
        struct Key
        {
            QString folded;
            QByteArray folded8; // the folded key in Latin-1, when it fits
            qsizetype pivot = 0; // the byte of folded8 scanned for: the rarest in ordinary text
            bool narrow = false;
            std::array<quint16, 256> shift; // skip table of a Horspool scan, by the low byte
        };
        QList<Key> m_keys;
        bool m_filters = false; // false: every record must be searched exactly
        bool m_matchesNothing = false;
    };

    EditorSearchIndex();
    ~EditorSearchIndex();
    EditorSearchIndex(const EditorSearchIndex &) = delete;
    EditorSearchIndex &operator=(const EditorSearchIndex &) = delete;

    /// Drops what the index holds and starts folding the records of `selection` on worker threads.
    /// The records are looked up and their fields and texts copied shallowly now, on the calling
    /// thread; a record changed afterwards no longer shares them and is folded anew by the search that
    /// meets it, and a change of the collection voids the lookups (see beginSearch).
    void buildInBackground(const QStringList &selection, const DatafileRecordsData &records);
    /// True when nothing is folded nor being folded.
    bool isEmpty() const { return m_slots.empty() && !m_build; }
    /// True while a background build has not been taken over yet.
    bool hasPendingBuild() const { return bool(m_build); }
    /// True when the background build has nothing left to fold (or there is none).
    bool pendingBuildDone() const;

    /// Called once before a search of `records`: the cached records stay valid while the collection
    /// is unchanged (the index holds a shallow copy of it, so any change detaches the original).
    void beginSearch(const DatafileRecordsData &records);
    /// Looks up the records of the whole selection at once, on several threads when it is long, as
    /// recordAt() would one by one. The search's recordAt must answer the records of this selection.
    void resolve(const QStringList &selection, const DatafileRecordsData &records);
    /// The record with `identifier` at selection index `index`: from the cache when the collection
    /// is unchanged and the slot was made for the same identifier, else looked up in `records`.
    /// The reference stays valid until the next call of recordAt() or clear().
    const std::shared_ptr<RecordData> &recordAt(
        int index, const QString &identifier, const DatafileRecordsData &records);

    /// False only when the record at selection index `index` certainly holds no occurrence of some
    /// key of `query`; true means "search it exactly".
    bool mayContainAll(int index, const std::shared_ptr<RecordData> &record, const Query &query);

    /// Makes the folded copies of the records at selection indexes [0, count) that have none or an
    /// outdated one, and tells for each whether it certainly misses a key (knownToMiss), on several
    /// threads when there are many, so that a first search runs as fast as the later ones.
    /// `recordAt` is called on the calling thread only.
    void prepare(
        int count, const std::function<const std::shared_ptr<RecordData> &(int)> &recordAt, const Query &query);
    /// After prepare() in the same search: true when the record at `index` certainly misses a key of
    /// the query prepared for, so the search need not look at it.
    bool knownToMiss(int index) const
    {
        return index >= 0 && size_t(index) < m_verdicts.size() && m_verdicts[size_t(index)] == Miss;
    }

    void clear();

private:
    struct Slot
    {
        QString identifier; // what `resolved` was looked up by
        std::shared_ptr<RecordData> resolved; // valid while the collection is unchanged
        const RecordData *pointer = nullptr;
        QVariantMap fields; // shallow copies of what the folded text was made from
        QString text;
        const void *folded = nullptr; // Latin-1 bytes when narrow, else UTF-16 units
        qsizetype length = -1;
        bool narrow = true;
    };
    /// Storage of folded text: never resized once a slot points into it.
    struct Chunk
    {
        QByteArray narrow;
        QString wide;
    };
    struct Build;
    enum Verdict : quint8 { Check, Miss };

    const Slot &slotFor(int index, const std::shared_ptr<RecordData> &record);
    static bool isCurrent(const Slot &slot, const RecordData *record);
    static bool containsAll(const Slot &slot, const Query &query);
    void dropIfMostlyStale();
    void forget(Slot &slot);
    /// Copies one record's folded text into the block records folded one at a time share.
    const void *storeInTail(const void *units, qsizetype length, bool narrow);
    /// Moves the slots of the positions `moved` to where their identifiers stand in `selection` now.
    void followMovedSlots(const QStringList &selection, const std::vector<int> &moved);
    void takeOverBuild();
    void cancelBuild();

    std::vector<Slot> m_slots;
    QHash<QString, std::shared_ptr<RecordData>> m_collection; // shallow copy of the searched collection
    quint64 m_generation = 0; // bumped when the collection changed: earlier resolutions are void
    std::vector<quint64> m_resolvedIn;
    quint64 m_search = 0; // bumped by beginSearch
    quint64 m_resolvedForSearch = 0; // the search whose selection resolve() looked up
    qsizetype m_resolvedCount = 0; // the length of that selection
    std::vector<Verdict> m_verdicts; // of the query last prepared for
    std::vector<Chunk> m_chunks;
    Chunk m_tail; // where records folded one at a time go, up to its capacity
    qsizetype m_tailNarrow = 0, m_tailWide = 0;
    qsizetype m_stored = 0; // units of folded text stored, current or not
    qsizetype m_wasted = 0; // of them, units no current slot points to
    std::shared_ptr<Build> m_build;
};
