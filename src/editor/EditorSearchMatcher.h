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
/// records that cannot hold every key before the exact, field-by-field search runs. The copies of all
/// records lie in one buffer in selection order, so a search reads memory front to back. A slot is
/// rebuilt when its record's fields or text changed: it holds shallow copies of them, so any change
/// detaches the record's own copy and is noticed.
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

    /// Called once before a search of `records`: the cached records stay valid while the collection
    /// is unchanged (the index holds a shallow copy of it, so any change detaches the original).
    void beginSearch(const DatafileRecordsData &records);
    /// Looks up the records of the whole selection at once, on several threads when it is long, as
    /// recordAt() would one by one.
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
    /// outdated one, on several threads when there are many, so that a first search runs as fast as
    /// the later ones. `recordAt` is called on the calling thread only.
    void prepare(int count, const std::function<const std::shared_ptr<RecordData> &(int)> &recordAt,
        const Query &query);

    void clear();

private:
    struct Slot
    {
        QString identifier; // what `resolved` was looked up by
        std::shared_ptr<RecordData> resolved; // valid while the collection is unchanged
        const RecordData *pointer = nullptr;
        QVariantMap fields; // shallow copies of what the folded text was made from
        QString text;
        qsizetype offset = 0;
        qsizetype length = -1;
        bool narrow = true; // the folded text lies in m_narrow (Latin-1), else in m_wide
    };
    const Slot &slotFor(int index, const std::shared_ptr<RecordData> &record);
    bool isCurrent(const Slot &slot, const std::shared_ptr<RecordData> &record) const;
    void dropIfMostlyStale();
    /// Fills `slot` for `record` with a folded copy (already made, in `folded`) stored at the ends of
    /// the buffers.
    void store(Slot &slot, int index, const std::shared_ptr<RecordData> &record, const QString &folded);
    static QString folded(const RecordData &record);

    std::vector<Slot> m_slots;
    QHash<QString, std::shared_ptr<RecordData>> m_collection; // shallow copy of the searched collection
    quint64 m_generation = 0; // bumped when the collection changed: earlier resolutions are void
    std::vector<quint64> m_resolvedIn;
    QByteArray m_narrow;
    QString m_wide;
    qsizetype m_wasted = 0;
};
