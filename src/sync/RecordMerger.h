#pragma once

#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include "data/HXSortedData.h"

#include <memory>

class DatafileRecordsData;
class DatafileSettingsData;
class RecordData;
class SubsetSortedData;

/// Brings the records that changed on the phone's copy of a paired datafile into the datafile: new
/// records arrive under fresh identifiers, records changed on the phone only are overwritten, records
/// changed on both sides are listed as conflicts, and the phone's deletions are applied where the
/// datafile's record did not change. Works on the model alone: the window that runs it shows the result.
class RecordMerger
{
public:
    /// One side of the merge: the three objects of an open datafile.
    struct Side {
        DatafileSettingsData *settings = nullptr;
        DatafileRecordsData *records = nullptr;
        SubsetSortedData *catalog = nullptr;
    };

    struct Result {
        /// Identifiers of the records changed on both sides, in the copy's catalog order.
        QStringList conflicts;
        /// Identifiers of the datafile's records that were overwritten or added.
        QStringList changed;
        /// Identifiers of the datafile's records deleted because the phone deleted them.
        QStringList deleted;
        /// Deletions refused because they would have left the datafile without a record.
        int refusedDeletions = 0;
        /// For each record the phone added: its identifier in the copy and the one it got here.
        QList<std::pair<QString, QString>> added;
        /// The datafile's records whose "NeedsSync" was on when the merge began.
        QStringList flaggedHere;
    };

    RecordMerger(Side datafile, Side copy);

    /// Runs the merge (the copy is only read) and empties the datafile's "DeletedRecords".
    Result merge();

    /// Copies `remote`'s free-form text and field values into `record`, field by field position;
    /// a value the remote record lacks leaves the datafile's value as it is. Clears "NeedsSync";
    /// nothing else of the record changes and it is not marked modified.
    static void overwriteRecord(RecordData &record, const QVariantList &existingFields, const RecordData &remote,
        const QVariantList &remoteFields);

    /// Clears "NeedsSync" on every record of the catalog, selected or not.
    static void resetSyncFlags(const SubsetSortedData &catalog, DatafileRecordsData &records);

    /// Puts the datafile back as it was before `merge()`, including the change flags that a later
    /// `resetSyncFlags` cleared: for an exchange that cannot be completed.
    void revert();

private:
    struct Placement {
        QString identifier;
        QString anchor; // the copy's entry before it; empty: none
        bool atBeginning = false;
    };
    void placeNewRecords(const QList<Placement> &placements);
    void applyDeletions(Result &result);

    Side m_datafile;
    Side m_copy;

    // What revert() needs: the catalog's list and flags, the overwritten records' text, values and
    // flag, the records added and deleted, the flagged records and "DeletedRecords".
    struct Overwritten {
        std::shared_ptr<RecordData> record;
        QString text;
        QVariantMap fields;
        bool needsSync = false;
    };
    bool m_merged = false;
    HXSortedArray m_savedArray;
    QList<std::pair<bool, bool>> m_savedFlags; // (currently, previously selected) per saved entry
    QList<Overwritten> m_overwritten;
    QStringList m_added;
    QList<std::shared_ptr<RecordData>> m_removed;
    QStringList m_flagged;
    QStringList m_savedDeletedIdentifiers;
};
