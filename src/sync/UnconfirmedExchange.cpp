/*
 * Keeps a small mark per sync identifier of what a merge did before the peer confirmed it, and
 * replays that mark on the next pair of datafiles. load fills the two members, a map of
 * identifiers and a list, from the user defaults; add and addChanged grow them, and store writes
 * both back or removes an empty mark. applyTo is where the mark takes effect: it changes the
 * records, catalog and deleted list handed to it and leaves the mark itself as it was. A caller
 * therefore has to run it before the merge compares identifiers.
 */
#include "sync/UnconfirmedExchange.h"

#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "platform/HXUserDefaults.h"

#include <QSet>

namespace {

const QString AddedKey = QStringLiteral("AddedRecords");
const QString ChangedKey = QStringLiteral("ChangedRecords");

} // namespace

QString UnconfirmedExchange::defaultsKey(const QString &syncID)
{
    return syncID + QStringLiteral("-UnconfirmedExchange");
}

UnconfirmedExchange UnconfirmedExchange::load(const QString &syncID)
{
    UnconfirmedExchange mark;
    if (syncID.isEmpty())
        return mark;
    // Another copy of the program may have written the mark since this one last read the file.
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    defaults.refresh();
    const QVariantMap stored = defaults.dictionaryForKey(defaultsKey(syncID));
    const QVariantMap added = stored.value(AddedKey).toMap();
    // Pairs with an empty side or a value that is not a string are dropped, so a damaged entry
    // gives a smaller mark instead of empty identifiers for applyTo to look up.
    for (auto it = added.cbegin(); it != added.cend(); ++it)
        if (it.value().typeId() == QMetaType::QString && !it.key().isEmpty() && !it.value().toString().isEmpty())
            mark.m_added.insert(it.key(), it.value());
    QStringList changed;
    for (const QVariant &identifier : stored.value(ChangedKey).toList())
        if (identifier.typeId() == QMetaType::QString)
            changed.append(identifier.toString());
    // Goes through addChanged and not straight into the member, so empty and repeated identifiers
    // in the stored list are dropped too.
    mark.addChanged(changed);
    return mark;
}

bool UnconfirmedExchange::clear(const QString &syncID)
{
    if (syncID.isEmpty())
        return true;
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    defaults.refresh();
    // Having nothing stored counts as success without a write: true means that no mark remains,
    // not that one was removed.
    if (!defaults.hasPersistentValue(defaultsKey(syncID)))
        return true;
    defaults.removeObjectForKey(defaultsKey(syncID));
    return defaults.synchronize();
}

bool UnconfirmedExchange::addChangedHere(const QString &syncID, const QStringList &identifiers)
{
    if (syncID.isEmpty())
        return true;
    // Starts from the stored mark because store replaces the whole entry; writing a fresh mark
    // would lose the added records and the earlier changes.
    UnconfirmedExchange mark = load(syncID);
    mark.addChanged(identifiers);
    return mark.store(syncID);
}

void UnconfirmedExchange::addChanged(const QStringList &identifiers)
{
    // The set is only for lookup, while the list keeps the order of arrival. A list of A, B given
    // B, C, C and an empty string becomes A, B, C.
    QSet<QString> known(m_changedHere.cbegin(), m_changedHere.cend());
    for (const QString &identifier : identifiers)
        if (!identifier.isEmpty() && !known.contains(identifier)) {
            known.insert(identifier);
            m_changedHere.append(identifier);
        }
}

void UnconfirmedExchange::add(const RecordMerger::Result &result)
{
    // A phone identifier already in the map gets the newer identifier here, so the latest merge
    // decides.
    for (const auto &[phone, here] : result.added)
        m_added.insert(phone, here);
    addChanged(result.flaggedHere);
}

bool UnconfirmedExchange::store(const QString &syncID) const
{
    if (syncID.isEmpty())
        return true;
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    // An empty mark is stored by removing the entry, so that an entry in the defaults stands for
    // something left to replay.
    if (isEmpty())
        return clear(syncID);
    defaults.setObject(
        QVariantMap { { AddedKey, m_added }, { ChangedKey, QVariant(m_changedHere) } }, defaultsKey(syncID));
    return defaults.synchronize();
}

int UnconfirmedExchange::applyTo(RecordMerger::Side datafile, RecordMerger::Side copy) const
{
    // Flags are raised whether or not anything gets re-keyed below; identifiers whose record is no
    // longer in the datafile are passed over.
    for (const QString &identifier : m_changedHere)
        if (const auto record = datafile.records->recordForIdentifier(identifier))
            record->setNeedsSync(true);

    // A phone record is re-keyed only where the datafile holds its twin and neither side already uses
    // the other identifier: a copy that has since received the datafile carries the new ones itself.
    const auto renamed = [&](const QString &phone) -> QString {
        const auto found = m_added.constFind(phone);
        if (found == m_added.cend())
            return QString();
        const QString here = found.value().toString();
        // With P1 mapped to D7, the answer is D7 only while the datafile holds D7 but not P1 and
        // the copy does not hold D7. An empty answer tells the callers to leave the identifier
        // alone.
        if (!datafile.records->recordForIdentifier(here) || datafile.records->recordForIdentifier(phone)
            || copy.records->recordForIdentifier(here))
            return QString();
        return here;
    };

    int count = 0;
    if (!m_added.isEmpty()) {
        // The renames are collected in a pass of their own, because renamed() consults the copy's
        // records and the next loop changes them.
        QHash<QString, QString> names;
        for (auto it = m_added.cbegin(); it != m_added.cend(); ++it)
            if (copy.records->recordForIdentifier(it.key()))
                if (const QString here = renamed(it.key()); !here.isEmpty())
                    names.insert(it.key(), here);
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            // The record is fetched before the removal, since the old identifier no longer finds
            // it afterwards. Its own identifier and the key it is filed under must change
            // together.
            const auto record = copy.records->recordForIdentifier(it.key());
            copy.records->removeRecordForIdentifier(it.key());
            record->setIdentifier(it.value());
            copy.records->setRecord(record, it.value());
        }
        if (!names.isEmpty()) {
            // Catalog entries refer to records by identifier, so they have to follow the re-keying
            // or they would point at identifiers the copy no longer holds. Entries without an
            // identifier are skipped.
            const HXSortedArray entries = copy.catalog->sortedArray();
            for (const HXSortedEntry &entry : entries)
                if (const QString *identifier = entry.identifier())
                    if (const auto found = names.constFind(*identifier); found != names.cend())
                        entry.setValue(HXSortedEntry::IdentifierKey, found.value());
            copy.catalog->setSortedArray(entries);
            copy.catalog->rebuildSelectedIdentifiers();
        }
        // Counts re-keyed records only; identifiers replaced in the deleted list below do not add
        // to it.
        count = int(names.size());

        // A record the phone added and then deleted again goes here too, under its identifier here.
        QStringList deleted = copy.settings->deletedIdentifiers();
        bool changed = false;
        // Runs after the re-keying on purpose of the same tests: if P1 has just become D7, the
        // copy now holds D7, so renamed() answers empty and a P1 in this list stays. Only a P1
        // that has no record in the copy under either identifier turns into D7, which lets the
        // deletion meet the datafile's record.
        for (QString &identifier : deleted)
            if (!copy.records->recordForIdentifier(identifier))
                if (const QString here = renamed(identifier); !here.isEmpty()) {
                    identifier = here;
                    changed = true;
                }
        if (changed)
            copy.settings->setDeletedIdentifiers(deleted);
    }
    return count;
}
