/*
 * Merges a copy's flagged records into a datafile in memory and can take the merge back. merge()
 * first saves what revert() needs, then walks the copy's catalog to add, overwrite or report
 * records, places the new ones in the datafile's catalog and finally applies the copy's deletions.
 * "NeedsSync" decides the case for a record both sides hold: on in the copy alone it is
 * overwritten, on in both it is a conflict and stays untouched. revert() works from the saved
 * state and does nothing unless a merge came before it.
 */
#include "sync/RecordMerger.h"

#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"

#include <QHash>
#include <QSet>

#include <algorithm>

// The pointers are kept but not owned; merge() and revert() use them without a null check, so the
// objects must outlive the last call.
RecordMerger::RecordMerger(Side datafile, Side copy)
    : m_datafile(datafile)
    , m_copy(copy)
{
}

void RecordMerger::overwriteRecord(RecordData &record, const QVariantList &existingFields, const RecordData &remote,
    const QVariantList &remoteFields)
{
    record.setTextString(remote.textString());
    // Fields pair up by position, not by identifier. With three fields here and two in the copy,
    // common is 2: the first two take the copy's values and the third keeps its own.
    const qsizetype common = std::min(existingFields.size(), remoteFields.size());
    const QString identifierKey = QStringLiteral("Identifier");
    QVariantMap &fields = record.fields();
    const QVariantMap &remoteValues = remote.fields();
    for (qsizetype k = 0; k < common; ++k) {
        const QString remoteIdentifier = remoteFields.at(k).toMap().value(identifierKey).toString();
        const auto value = remoteValues.constFind(remoteIdentifier);
        if (value == remoteValues.constEnd())
            continue;
        fields.insert(existingFields.at(k).toMap().value(identifierKey).toString(), RecordData::storableValue(*value));
    }
    // Left on, the flag would make the next merge take this record for one changed here and report
    // a conflict.
    record.setNeedsSync(false);
}

// merge() leaves the flags of records changed here switched on; this clears them. It does not
// touch the merger's saved list, so revert() can still switch them on again.
void RecordMerger::resetSyncFlags(const SubsetSortedData &catalog, DatafileRecordsData &records)
{
    for (const HXSortedEntry &entry : catalog.sortedArray()) {
        const QString *identifier = entry.identifier();
        if (!identifier)
            continue;
        if (const auto record = records.recordForIdentifier(*identifier))
            record->setNeedsSync(false);
    }
}

RecordMerger::Result RecordMerger::merge()
{
    Result result;
    m_merged = true;
    m_savedArray = m_datafile.catalog->sortedArray();
    m_savedFlags.reserve(m_savedArray.size());
    // Copied out as plain values, in the order of the saved array, because revert() writes each
    // pair back to the entry at the same index.
    for (const HXSortedEntry &entry : m_savedArray)
        m_savedFlags.append({ entry.flag(HXSortedEntry::CurrentlySelected), entry.flag(HXSortedEntry::PreviouslySelected) });
    const auto &collection = m_datafile.records->collection();
    for (auto it = collection.cbegin(); it != collection.cend(); ++it)
        if (it.value()->needsSync())
            m_flagged.append(it.key());
    m_savedDeletedIdentifiers = m_datafile.settings->deletedIdentifiers();
    result.flaggedHere = m_flagged;

    const QVariantList fields = m_datafile.settings->fields();
    const QVariantList remoteFields = m_copy.settings->fields();
    const bool newAtBeginning = m_datafile.settings->newRecordLocation() == 1;

    // Where each new record goes, decided against the catalog as it stands before any insertion;
    // placed in one pass afterwards.
    QList<Placement> placements;
    // Most of the copy did not change: its changed records are found first, in one walk of its
    // records, so that the catalog walk only asks a small table.
    QHash<QString, std::shared_ptr<RecordData>> changedOnPhone;
    const auto &copyRecords = m_copy.records->collection();
    for (auto it = copyRecords.cbegin(); it != copyRecords.cend(); ++it)
        if (it.value()->needsSync())
            changedOnPhone.insert(it.key(), it.value());
    QString previous;
    for (const HXSortedEntry &entry : m_copy.catalog->sortedArray()) {
        const QString *entryIdentifier = entry.identifier();
        if (!entryIdentifier)
            continue; // not an entry: nothing to merge, and it is no one's predecessor
        const QString &identifier = *entryIdentifier;
        const auto found = changedOnPhone.constFind(identifier);
        if (found != changedOnPhone.cend()) {
            const std::shared_ptr<RecordData> &remote = found.value();
            const auto local = m_datafile.records->recordForIdentifier(identifier);
            if (!local) {
                // The new record has an identifier of its own, so the copy's identifier never
                // enters the datafile; result.added keeps the pair.
                auto made = RecordData::record();
                overwriteRecord(*made, fields, *remote, remoteFields);
                const QString madeIdentifier = made->identifier();
                m_datafile.records->setRecord(made, madeIdentifier);
                m_added.append(madeIdentifier);
                result.added.append({ identifier, madeIdentifier });
                // The anchor is an identifier of the copy. If the copy lists A, X, Y, B and X and
                // Y are new, X is anchored to A, but Y is anchored to X, which the datafile knows
                // under another identifier, so Y goes to the end: A, X, B, Y.
                placements.append({ madeIdentifier, newAtBeginning ? QString() : previous, newAtBeginning });
                result.changed.append(madeIdentifier);
            } else if (local->needsSync()) {
                result.conflicts.append(identifier);
            } else {
                // Saved before the overwrite, which changes this same shared record in place.
                m_overwritten.append({ local, local->textString(), local->fields(), local->needsSync() });
                overwriteRecord(*local, fields, *remote, remoteFields);
                result.changed.append(identifier);
            }
        }
        previous = identifier;
    }
    // New records are placed before deletions so that they count as present. If the datafile holds
    // only A, and the phone deleted A and added X, the count is 2 and A can go.
    placeNewRecords(placements);
    applyDeletions(result);
    if (!m_datafile.settings->deletedIdentifiers().isEmpty())
        m_datafile.settings->setDeletedIdentifiers({});
    return result;
}

void RecordMerger::placeNewRecords(const QList<Placement> &placements)
{
    if (placements.isEmpty())
        return;
    SubsetSortedData &catalog = *m_datafile.catalog;

    // Each insertion goes right after its anchor's first entry, so a later one after the same anchor
    // stands before an earlier one; likewise at the beginning. An anchor not in the catalog sends the
    // record to the end, which keeps the order of arrival.
    QHash<QString, QStringList> after;
    QStringList beginning;
    QStringList end;
    for (const Placement &placement : placements) {
        if (placement.atBeginning)
            beginning.prepend(placement.identifier);
        else if (placement.anchor.isEmpty() || catalog.indexOfIdentifier(placement.anchor) == SubsetSortedData::notFound)
            end.append(placement.identifier);
        else
            after[placement.anchor].prepend(placement.identifier);
    }

    HXSortedArray array;
    array.reserve(catalog.count() + placements.size());
    for (const QString &identifier : beginning)
        array.append(catalog.catalogDictionaryWithIdentifier(identifier));
    // A catalog may list an identifier more than once; only its first entry takes the insertions,
    // or the new records would be listed twice.
    QSet<QString> placed;
    for (const HXSortedEntry &entry : catalog.sortedArray()) {
        array.append(entry);
        const QString *identifier = entry.identifier();
        if (!identifier || placed.contains(*identifier))
            continue;
        const auto found = after.constFind(*identifier);
        if (found == after.cend())
            continue;
        placed.insert(*identifier);
        for (const QString &inserted : *found)
            array.append(catalog.catalogDictionaryWithIdentifier(inserted));
    }
    for (const QString &identifier : end)
        array.append(catalog.catalogDictionaryWithIdentifier(identifier));
    catalog.setSortedArray(array);
    catalog.rebuildSelectedIdentifiers();
}

void RecordMerger::applyDeletions(Result &result)
{
    // The phone's deletions, where the datafile's record did not change since the last exchange;
    // the datafile never loses its last record.
    const int present = m_datafile.catalog->count();
    QSet<QString> doomed;
    for (const QString &identifier : m_copy.settings->deletedIdentifiers()) {
        if (doomed.contains(identifier))
            continue;
        // A record already gone needs no deletion, and one changed here is kept in spite of the
        // phone's deletion.
        const auto record = m_datafile.records->recordForIdentifier(identifier);
        if (!record || record->needsSync())
            continue;
        // With two records listed and both deleted on the phone, the first passes (2 - 0 = 2) and
        // the second is refused (2 - 1 = 1). A record missing from the catalog is not held back by
        // this limit.
        if (m_datafile.catalog->indexOfIdentifier(identifier) != SubsetSortedData::notFound
            && present - int(doomed.size()) <= 1) {
            ++result.refusedDeletions;
            continue;
        }
        doomed.insert(identifier);
        result.deleted.append(identifier);
    }
    if (result.deleted.isEmpty())
        return;
    m_datafile.catalog->deleteIdentifiers(result.deleted);
    for (const QString &identifier : result.deleted) {
        // Fetched before the removal; the shared pointer keeps the record alive for revert().
        m_removed.append(m_datafile.records->recordForIdentifier(identifier));
        m_datafile.records->removeRecordForIdentifier(identifier);
    }
}

void RecordMerger::revert()
{
    if (!m_merged)
        return;
    // Added records go first, so that the search for unlisted records further down does not take
    // them for the user's own.
    for (const QString &identifier : std::as_const(m_added))
        m_datafile.records->removeRecordForIdentifier(identifier);
    for (const auto &record : std::as_const(m_removed))
        m_datafile.records->setRecord(record, record->identifier());
    for (const Overwritten &saved : std::as_const(m_overwritten)) {
        saved.record->setTextString(saved.text);
        saved.record->setFields(saved.fields);
        saved.record->setNeedsSync(saved.needsSync);
    }
    // Only switches flags on, so a record flagged since the merge keeps its flag. One that has
    // been removed since is skipped.
    for (const QString &identifier : std::as_const(m_flagged))
        if (const auto record = m_datafile.records->recordForIdentifier(identifier))
            record->setNeedsSync(true);
    for (qsizetype i = 0; i < m_savedArray.size(); ++i) {
        m_savedArray.at(i).setFlag(HXSortedEntry::CurrentlySelected, m_savedFlags.at(i).first);
        m_savedArray.at(i).setFlag(HXSortedEntry::PreviouslySelected, m_savedFlags.at(i).second);
    }
    // Records made since the merge (by the user, while the conflicts were open) stay, at the end.
    HXSortedArray restored = m_savedArray;
    QSet<QString> listed;
    for (const HXSortedEntry &entry : std::as_const(restored))
        if (const QString *identifier = entry.identifier())
            listed.insert(*identifier);
    const auto &collection = m_datafile.records->collection();
    // What the saved list lacks at this point gets a new catalog entry; without one the record
    // would exist but not be listed.
    for (auto it = collection.cbegin(); it != collection.cend(); ++it)
        if (!listed.contains(it.key()))
            restored.append(m_datafile.catalog->catalogDictionaryWithIdentifier(it.key()));
    m_datafile.catalog->setSortedArray(restored);
    m_datafile.catalog->rebuildSelectedIdentifiers();
    m_datafile.settings->setDeletedIdentifiers(m_savedDeletedIdentifiers);
    // A second revert() without a new merge() does nothing.
    m_merged = false;
}
