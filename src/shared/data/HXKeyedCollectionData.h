#pragma once

#include "HXKeyedRecordData.h"
#include "platform/HXAssert.h"
#include "platform/HXParallel.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <algorithm>
#include <memory>
#include <type_traits>
#include <vector>

/// A map from record identifier to a shared record object of class Record, convertible to and from a
/// dictionary of record dictionaries.
///
/// The key a record is stored under is the one used for lookups and for the written form; it is normally
/// the record's own identifier, and nothing checks that the two agree. A record dictionary without a
/// usable "RecordIdentifier" (missing, empty or not a string) takes the key it is stored under as its
/// identifier, so that links, deletions and the catalog find it. Lookups never throw: a missing
/// identifier gives none. An entry that is not a dictionary makes no record and is written back as read.
template <class Record> class HXKeyedCollectionData
{
    static_assert(std::is_base_of_v<HXKeyedRecordData, Record>, "Record must be a keyed record");
    static_assert(std::is_constructible_v<Record, QVariantMap>, "Record must be constructible from a dictionary");

public:
    using RecordPtr = std::shared_ptr<Record>;
    using Collection = QHash<QString, RecordPtr>;

    /// An empty collection.
    HXKeyedCollectionData() = default;
    /// One record per entry of `dictionary` (identifier to record dictionary), made from the entry's
    /// value and stored under its key. The records share the values' data: nothing is deep-copied.
    /// An entry may also hold its record already, as recordForEntry() made it.
    explicit HXKeyedCollectionData(const QVariantMap &dictionary) { load(dictionary); }
    virtual ~HXKeyedCollectionData() = default;

    /// As the constructor; reports a programming error and gives an empty collection when `dictionary`
    /// is not a dictionary (none).
    void initWithDictionary(const QVariant &dictionary)
    {
        m_collection.clear();
        m_unreadable.clear();
        if (dictionary.typeId() != QMetaType::QVariantMap) {
            HX_FAIL(this, QStringLiteral("HXKeyedCollectionData -initWithDictionary:forClass: - missing dictionary"));
            return;
        }
        load(dictionary.toMap());
    }

    /// Makes the record of one entry of a dictionary read (key, record dictionary) while it is read,
    /// on any thread: `value` then holds the record (a RecordPtr), which the constructor takes as it is.
    /// The record takes the dictionary over and lets go of the keys it holds itself (releaseKnownKeys),
    /// so the dictionary read is not kept twice; a key equal to the record's identifier becomes the
    /// identifier's own string. A value that is not a dictionary is left as it is.
    static void recordForEntry(QString &key, QVariant &value)
    {
        if (value.typeId() != QMetaType::QVariantMap)
            return;
        RecordPtr record = makeRecord(key, std::move(*static_cast<QVariantMap *>(value.data())));
        record->releaseKnownKeys();
        if (const QString identifier = record->identifier(); identifier == key)
            key = identifier;
        value = QVariant::fromValue(std::move(record));
    }

    /// The property-list form: every record's dictionary under its key.
    QVariantMap mutableDictionary() const
    {
        // In key order, each entry goes in at the end without a search: far quicker for a large collection
        // than inserting in the hash's order.
        // The sort compares the keys' first eight UTF-16 units, kept beside each entry, and reads whole
        // keys only where those agree.
        struct Entry
        {
            quint64 prefix[2];
            typename Collection::const_iterator it;
        };
        std::vector<Entry> entries;
        entries.reserve(size_t(m_collection.size()));
        for (auto it = m_collection.constBegin(); it != m_collection.constEnd(); ++it) {
            Entry entry { { 0, 0 }, it };
            const QString &key = it.key();
            for (qsizetype i = 0; i < std::min<qsizetype>(key.size(), 8); ++i)
                entry.prefix[i / 4] |= quint64(key.at(i).unicode()) << (48 - 16 * (i % 4));
            entries.push_back(entry);
        }
        std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
            if (a.prefix[0] != b.prefix[0])
                return a.prefix[0] < b.prefix[0];
            if (a.prefix[1] != b.prefix[1])
                return a.prefix[1] < b.prefix[1];
            return a.it.key() < b.it.key();
        });
        // The records' dictionaries are made on several threads: each reads its own record only, while
        // the caller waits (see HXParallel).
        std::vector<QVariantMap> dictionaries(entries.size());
        forEachPiece(qsizetype(entries.size()),
            [&](qsizetype i) { dictionaries[size_t(i)] = entries[size_t(i)].it.value()->dictionary(); });
        QVariantMap result = m_unreadable;
        for (size_t i = 0; i < entries.size(); ++i)
            result.insert(result.cend(), entries[i].it.key(), std::move(dictionaries[i]));
        return result;
    }
    QVariantMap dictionary() const { return mutableDictionary(); }

    /// Stores or replaces the record under `identifier`; nothing for no record or an empty identifier.
    void setRecord(const RecordPtr &record, const QString &identifier)
    {
        if (record && !identifier.isEmpty())
            m_collection.insert(identifier, record);
    }
    void removeRecordForIdentifier(const QString &identifier)
    {
        if (!identifier.isEmpty()) {
            m_collection.remove(identifier);
            m_unreadable.remove(identifier);
        }
    }
    /// Removes the entry holding this very record object; nothing when it is absent or none.
    void removeRecord(const RecordPtr &record)
    {
        if (!record)
            return;
        const QString key = identifierForRecord(record);
        if (!key.isNull())
            m_collection.remove(key);
    }
    /// The key under which this very record object is stored; a null QString when absent.
    QString identifierForRecord(const RecordPtr &record) const
    {
        if (!record)
            return QString();
        // The normal case, a record stored under its own identifier, needs no scan.
        const QString own = record->identifier();
        if (const auto it = m_collection.constFind(own); it != m_collection.constEnd() && it.value() == record)
            return it.key();
        for (auto it = m_collection.constBegin(); it != m_collection.constEnd(); ++it) {
            if (it.value() == record)
                return it.key();
        }
        return QString();
    }
    /// The record stored under `identifier`, or none.
    RecordPtr recordForIdentifier(const QString &identifier) const
    {
        return identifier.isNull() ? RecordPtr() : m_collection.value(identifier);
    }
    /// Each record's own identifier, in the same order.
    QStringList identifiersForRecords(const QList<RecordPtr> &records) const
    {
        QStringList result;
        result.reserve(records.size());
        for (const RecordPtr &record : records)
            result.append(record ? record->identifier() : QString());
        return result;
    }
    /// The record of each identifier, in the same order; none for an identifier without a record.
    QList<RecordPtr> recordsForIdentifiers(const QStringList &identifiers) const
    {
        QList<RecordPtr> result;
        result.reserve(identifiers.size());
        for (const QString &identifier : identifiers)
            result.append(m_collection.value(identifier));
        return result;
    }
    /// All keys and all records, in no defined order.
    QStringList allIdentifiers() const { return m_collection.keys(); }
    QList<RecordPtr> allRecords() const { return m_collection.values(); }
    int count() const { return int(m_collection.size()); }

    /// The underlying map; iterate it instead of taking allIdentifiers() of a large collection.
    const Collection &collection() const { return m_collection; }
    Collection &collection() { return m_collection; }
    void setCollection(const Collection &collection) { m_collection = collection; }

    /// "<class>: contains <count> records".
    QString description() const { return QStringLiteral("%1: contains %2 records").arg(className()).arg(count()); }

protected:
    virtual QString className() const { return QStringLiteral("HXKeyedCollectionData"); }

private:
    void load(const QVariantMap &dictionary)
    {
        m_collection.reserve(dictionary.size());
        std::vector<typename QVariantMap::const_iterator> entries;
        entries.reserve(size_t(dictionary.size()));
        for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it)
            entries.push_back(it);
        // The records are made on several threads, each from its own dictionary, into a collection
        // nobody holds yet (see HXParallel); they are stored here, on the caller's thread.
        std::vector<RecordPtr> records(entries.size());
        // Where a record's identifier is its key, the collection is keyed by the identifier's own
        // string, and the key read is let go with the dictionary read: one copy of each instead of two.
        std::vector<char> keyedByIdentifier(entries.size(), 0);
        static const QMetaType made = QMetaType::fromType<RecordPtr>();
        forEachPiece(qsizetype(entries.size()), [&](qsizetype i) {
            const QVariant &value = entries[size_t(i)].value();
            RecordPtr record;
            if (value.metaType() == made)
                record = *static_cast<const RecordPtr *>(value.constData());
            else if (value.typeId() == QMetaType::QVariantMap)
                record = makeRecord(entries[size_t(i)].key(), value.toMap());
            if (!record)
                return;
            keyedByIdentifier[size_t(i)] = record->identifier() == entries[size_t(i)].key();
            records[size_t(i)] = std::move(record);
        });
        for (size_t i = 0; i < entries.size(); ++i) {
            if (records[i] && keyedByIdentifier[i])
                m_collection.insert(records[i]->identifier(), std::move(records[i]));
            else if (records[i])
                m_collection.insert(entries[i].key(), std::move(records[i]));
            else // not a record: kept aside and written back as read rather than turned into a new record
                m_unreadable.insert(entries[i].key(), entries[i].value());
        }
    }

    /// A record made from a record dictionary stored under `key`; one without a usable identifier
    /// (missing, empty or not a string) takes the key as its identifier.
    static RecordPtr makeRecord(const QString &key, QVariantMap dictionary)
    {
        const auto id = dictionary.constFind(HXKeyedRecordData::RecordIdentifierKey);
        const bool usable = id != dictionary.constEnd() && id->typeId() == QMetaType::QString
            && !static_cast<const QString *>(id->constData())->isEmpty();
        auto record = std::make_shared<Record>(std::move(dictionary));
        if (!usable)
            record->adoptCollectionKey(key);
        return record;
    }

    /// Calls `each(i)` for every i in [0, count), in pieces on several threads when there are many.
    template <class Each> static void forEachPiece(qsizetype count, const Each &each)
    {
        constexpr qsizetype pieceSize = 256;
        if (count < 2 * pieceSize) {
            for (qsizetype i = 0; i < count; ++i)
                each(i);
            return;
        }
        HXParallel::forEach(int((count + pieceSize - 1) / pieceSize), [&](int piece) {
            for (qsizetype i = piece * pieceSize, end = std::min(count, i + pieceSize); i < end; ++i)
                each(i);
        });
    }

    Collection m_collection;
    QVariantMap m_unreadable; // entries of the dictionary read that are not record dictionaries
};
