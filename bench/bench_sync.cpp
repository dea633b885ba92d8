// The record merge of a synchronisation at the floor: two big copies of one datafile, a tenth of the
// records changed on each side (a thousand of them on both), a thousand new and a thousand deleted on
// the phone. Timed: the merge alone, and reading the phone's copy, merging and saving the datafile.
#include "datafile/DatafileFile.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "sync/RecordMerger.h"

#include "categories/HXStringCategories.h"
#include "platform/HXPropertyList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Generates two property-list roots that share field identifiers, record identifiers and one
// SyncID, writes both to a temporary directory and then repeatedly reads, merges and saves them.
// makePair decides which records differ, measure runs the tries and keeps the shortest times, and
// main compares two sizes. Besides the absolute goals, doubling the record count must not cost
// much more than double the time. A failed read or write leaves the figures marked as not ok, and
// main then stops before it computes anything from them.
struct Pair {
    QVariantMap desktop;
    QVariantMap phone;
};

// The two roots. Records i < count are on both sides; the phone changed every tenth, the desktop every
// tenth shifted by five, both of them a thousand; the phone added a thousand and deleted a thousand.
Pair makePair(int count)
{
    QStringList fieldIdentifiers;
    QVariantList definitions;
    for (int f = 0; f < 10; ++f) {
        fieldIdentifiers.append(HXStringCategories::universallyUniqueIdentifier());
        definitions.append(QVariantMap { { u"Identifier"_s, fieldIdentifiers.last() },
            { u"Name"_s, u"Field %1"_s.arg(f + 1) }, { u"Width"_s, 150.0 } });
    }
    const QString paragraph = u"The quick brown fox jumps over the lazy dog while the committee discusses next "
                              "year's budget; the garden needs watering before the weekend."_s;
    const QDateTime stamp(QDate(2009, 3, 7), QTime(12, 30, 5), Qt::UTC);
    const QString pairing = HXStringCategories::universallyUniqueIdentifier();
    // All records carry the same three dates, so a changed record is told apart by its NeedsSync
    // flag and, where the side differs, by its field values, not by a later modification date.
    auto makeRecord = [&](const QString &id, int i, const QString &side, bool flagged) {
        QVariantMap fields;
        for (int f = 0; f < 10; ++f)
            fields.insert(fieldIdentifiers.at(f), u"Value %1 of %2 %3"_s.arg(f + 1).arg(i + 1).arg(side));
        return QVariantMap { { u"RecordIdentifier"_s, id }, { u"NeedsSync"_s, flagged }, { u"IsSum"_s, false },
            { u"RecordCreatedDate"_s, stamp }, { u"RecordModifiedDate"_s, stamp }, { u"RecordViewedDate"_s, stamp },
            { u"Fields"_s, fields }, { u"TextString"_s, u"Record %1. "_s.arg(i + 1) + paragraph } };
    };
    QVariantMap desktopRecords, phoneRecords;
    QVariantList desktopCatalog, phoneCatalog, deleted;
    auto entry = [](const QString &id) {
        return QVariantMap { { u"Identifier"_s, id }, { u"CurrentlySelected"_s, true }, { u"PreviouslySelected"_s, true } };
    };
    int both = 0;
    for (int i = 0; i < count; ++i) {
        const QString id = HXStringCategories::universallyUniqueIdentifier();
        const bool phoneChanged = i % 10 == 0;
        // The first thousand records the phone changed, i = 0, 10 up to 9990, are flagged here as
        // well. The comma expression counts them and yields true; it runs only while both is under
        // 1000, so the record at i = 10000 is flagged on the phone alone.
        const bool desktopChanged = i % 10 == 5 || (phoneChanged && both < 1000 && (++both, true));
        desktopRecords.insert(id, makeRecord(id, i, u"desktop"_s, desktopChanged));
        desktopCatalog.append(entry(id));
        // Takes i = 3, 13 up to 9993. Neither side flags these records, so no deletion meets a
        // change; the desktop keeps the record and the phone only lists its identifier as deleted.
        if (i % 10 == 3 && deleted.size() < 1000) {
            deleted.append(id); // gone on the phone
            continue;
        }
        // An unflagged record gets the text "desktop" on both sides. For i = 5 the two copies
        // therefore hold the same values and differ only in the desktop's NeedsSync flag.
        phoneRecords.insert(id, makeRecord(id, i, phoneChanged ? u"phone"_s : u"desktop"_s, phoneChanged));
        phoneCatalog.append(entry(id));
        // With 100,000 records the step is 100, so i = 7, 107, 207 and so on each add one record,
        // a thousand in all. These indexes never end in 3, so the continue above skips none of
        // them. A count under 1000 would make the divisor zero.
        if (i % (count / 1000) == 7) {
            const QString added = HXStringCategories::universallyUniqueIdentifier();
            phoneRecords.insert(added, makeRecord(added, i, u"new"_s, true));
            phoneCatalog.append(entry(added));
        }
    }
    auto settings = [&](const QVariantList &deletedRecords) {
        return QVariantMap { { u"Fields"_s, definitions }, { u"SyncID"_s, pairing },
            { u"DeletedRecords"_s, deletedRecords } };
    };
    // Only the phone's settings list deleted records; the desktop's list is empty.
    return { { { u"Settings"_s, settings({}) }, { u"Records"_s, desktopRecords }, { u"Catalog"_s, desktopCatalog } },
        { { u"Settings"_s, settings(deleted) }, { u"Records"_s, phoneRecords }, { u"Catalog"_s, phoneCatalog } } };
}

struct Figures {
    int records = 0;
    double merge = 0;
    double whole = 0;
    int changed = 0;
    int conflicts = 0;
    int deleted = 0;
    // Set only after every try has finished, so any early return from measure reports failure.
    bool ok = false;
};

double best(const std::vector<double> &runs)
{
    // The list must not be empty, since the smallest element is dereferenced unchecked; measure
    // therefore needs at least one try.
    return *std::min_element(runs.begin(), runs.end());
}

Figures measure(int count, int tries)
{
    Figures figures;
    figures.records = count;
    QTemporaryDir dir;
    const Pair pair = makePair(count);
    const QString desktopPath = dir.filePath(u"My Data.qmx"_s);
    const QString phonePath = dir.filePath(u"copy.qmx"_s);
    QString error;
    if (!HXPropertyList::writeFile(desktopPath, pair.desktop, &error) || !HXPropertyList::writeFile(phonePath, pair.phone, &error)) {
        std::fprintf(stderr, "cannot write the datafiles: %s\n", qPrintable(error));
        return figures;
    }
    std::vector<double> merges, wholes;
    for (int t = 0; t < tries; ++t) {
        // Read afresh for each try and before the clock starts, because the merge and the steps
        // after it work on these objects and the next try needs the unmerged state again.
        DatafileFile::Contents desktop;
        if (!DatafileFile::read(desktopPath, &desktop, &error)) {
            std::fprintf(stderr, "cannot read the datafile: %s\n", qPrintable(error));
            return figures;
        }
        // This clock encloses the merge clock below, so the whole time includes the merge time.
        QElapsedTimer whole;
        whole.start();
        DatafileFile::Contents phone;
        if (!DatafileFile::read(phonePath, &phone, &error)) {
            std::fprintf(stderr, "cannot read the copy: %s\n", qPrintable(error));
            return figures;
        }
        QElapsedTimer merge;
        merge.start();
        // The merger gets bare pointers. Both contents are declared before it in the loop body and
        // so are destroyed after it.
        RecordMerger merger({ desktop.settings.get(), desktop.records.get(), desktop.catalog.get() },
            { phone.settings.get(), phone.records.get(), phone.catalog.get() });
        const RecordMerger::Result result = merger.merge();
        // Selecting all records counts as part of the merge time; resetting the flags and saving
        // count only towards the whole.
        desktop.catalog->selectAll();
        merges.push_back(merge.nsecsElapsed() / 1e9);
        RecordMerger::resetSyncFlags(*desktop.catalog, *desktop.records);
        // Saved under a third name, so both source files stay as they were for the next try.
        if (!DatafileFile::write(dir.filePath(u"saved.qmx"_s), *desktop.settings, *desktop.records, *desktop.catalog, &error)) {
            std::fprintf(stderr, "cannot save: %s\n", qPrintable(error));
            return figures;
        }
        wholes.push_back(whole.nsecsElapsed() / 1e9);
        // These counts come from the last try; every try starts from the same two files.
        figures.changed = int(result.changed.size());
        figures.conflicts = int(result.conflicts.size());
        figures.deleted = int(result.deleted.size());
    }
    figures.merge = best(merges);
    figures.whole = best(wholes);
    figures.ok = true;
    return figures;
}

const char *verdict(bool met)
{
    return met ? "met" : "MISSED";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Figures small = measure(100000, 3);
    const Figures big = measure(200000, 2);
    if (!small.ok || !big.ok)
        return 1;
    const bool mergeMet = small.merge < 0.4;
    const bool wholeMet = small.whole < 7.0;
    // Twice the records may take at most 2.2 times as long: if the small run takes 3 s, the big
    // one may take 6.6 s. The check above matters here, because a failed measurement leaves its
    // time at zero.
    const double ratio = big.whole / small.whole;
    const bool linearMet = ratio <= 2.2;
    std::printf("%d records: %d merged in, %d in conflict, %d deleted\n", small.records, small.changed, small.conflicts,
        small.deleted);
    std::printf("merge %.3f s (goal 0.4 s, %s); reading the copy, merging and saving %.3f s (goal 7 s, %s)\n",
        small.merge, verdict(mergeMet), small.whole, verdict(wholeMet));
    std::printf("%d records: merge %.3f s, reading, merging and saving %.3f s = %.2f x (goal within 2.2 x, %s)\n",
        big.records, big.merge, big.whole, ratio, verdict(linearMet));
    const bool all = mergeMet && wholeMet && linearMet;
    std::printf("%s\n", all ? "all goals met" : "SOME GOALS MISSED");
    // A missed goal gives the same exit code as a failed measurement.
    return all ? 0 : 1;
}
