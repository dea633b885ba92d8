#pragma once

#include "sync/RecordMerger.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

/// What a merge brought into a paired datafile while its peer (the phone, or the sync file on the online
/// disk) does not yet have the datafile back: for each record the phone added, its identifier in the
/// phone's copy and the one it got here; and the records changed here whose "NeedsSync" the exchange
/// cleared.
///
/// It lives in the user defaults under the datafile's sync identifier ("<SyncID>-UnconfirmedExchange"),
/// outside the file the peer receives. It is written to disk before the merged datafile is saved and
/// removed only once the peer has answered that it holds the datafile, so an exchange cut off in between
/// (a crash, a power cut, a kill) leaves it behind. The next merge with the same peer reads it first: the
/// copy's records that the datafile already holds under their new identifiers take those identifiers, so
/// that they are matched instead of being added a second time, and the changes made here are flagged
/// again, so that the phone's copy, which never received them, cannot overwrite them unseen.
class UnconfirmedExchange
{
public:
    static QString defaultsKey(const QString &syncID);

    /// The mark kept for `syncID`; empty when there is none.
    static UnconfirmedExchange load(const QString &syncID);
    /// Removes the mark of `syncID` and writes the defaults: the peer has the datafile. False when the
    /// removal could not be written (the mark then stays, and the next exchange checks its records again).
    [[nodiscard]] static bool clear(const QString &syncID);
    /// Adds records changed here (flags about to be cleared) to the mark of `syncID` and writes it;
    /// false when it could not be written to disk.
    static bool addChangedHere(const QString &syncID, const QStringList &identifiers);

    bool isEmpty() const { return m_added.isEmpty() && m_changedHere.isEmpty(); }
    /// Phone identifier to the identifier here.
    const QVariantMap &added() const { return m_added; }
    const QStringList &changedHere() const { return m_changedHere; }

    /// Before the merge: re-keys the copy's records that the datafile already holds from the unconfirmed
    /// exchange (records, catalog entries and "DeletedRecords" of the copy, in memory only) and raises
    /// "NeedsSync" again on the datafile's unconfirmed changes. Answers how many records were re-keyed.
    int applyTo(RecordMerger::Side datafile, RecordMerger::Side copy) const;

    /// Adds what `result` brought in and the records it found flagged here.
    void add(const RecordMerger::Result &result);
    /// Writes the mark of `syncID` to the defaults file at once; false when that fails.
    bool store(const QString &syncID) const;

private:
    void addChanged(const QStringList &identifiers);

    QVariantMap m_added;
    QStringList m_changedHere;
};
