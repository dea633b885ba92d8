// Times the catalog's sorts, a selection step and a batch delete on 100,000 generated records, and
// compares each sort with a plain std::stable_sort of the same keys, prepared beforehand.

#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SortValueReader.h"
#include "datafile/SubsetSortedData.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLocale>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

namespace {

constexpr int recordCount = 100000;
const QString nameField = QStringLiteral("NAME");
const QString amountField = QStringLiteral("AMOUNT");
const QString dateField = QStringLiteral("DATE");

double seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e9;
}

template <typename Key> double plainSort(const std::vector<Key> &keys)
{
    // The best of three, as for the catalog's own sorts, each from the keys' own order.
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        std::vector<qsizetype> order(keys.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = qsizetype(i);
        best = std::min(best, seconds([&] {
            std::stable_sort(order.begin(), order.end(),
                [&keys](qsizetype a, qsizetype b) { return keys[size_t(a)] < keys[size_t(b)]; });
        }));
    }
    return best;
}

bool report(const char *what, double ours, double plain = -1.0)
{
    const bool fast = ours < 0.5;
    if (plain >= 0) {
        const bool close = ours <= 3.0 * plain;
        std::printf("%-34s %8.3f s (%s)   plain std::stable_sort of the keys %8.3f s   ratio %5.2f (%s)\n", what, ours,
            fast ? "under 0.5 s" : "OVER 0.5 s", plain, ours / plain, close ? "within 3x" : "NOT within 3x");
        return fast;
    }
    std::printf("%-34s %8.3f s (%s)\n", what, ours, fast ? "under 0.5 s" : "OVER 0.5 s");
    return fast;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    std::mt19937 random(20231);
    const QStringList words { u"alpha"_qs, u"Bravo"_qs, u"charlie"_qs, u"Delta"_qs, u"echo"_qs, u"Foxtrot"_qs,
        u"golf"_qs, u"Hotel"_qs, u"india"_qs, u"Juliet"_qs, u"kilo"_qs, u"Lima"_qs };
    auto records = std::make_shared<DatafileRecordsData>();
    QVariantList stored;
    stored.reserve(recordCount);
    for (int i = 0; i < recordCount; ++i) {
        auto record = std::make_shared<RecordData>();
        const QString id = record->identifier();
        QVariantMap fields;
        fields.insert(nameField,
            words.at(int(random() % 12)) + QLatin1Char(' ') + words.at(int(random() % 12)) + QLatin1Char(' ')
                + QString::number(random() % 100000));
        fields.insert(
            amountField, QStringLiteral("$%1.%2").arg(random() % 100000).arg(random() % 100, 2, 10, QLatin1Char('0')));
        fields.insert(dateField,
            QStringLiteral("%1/%2/%3").arg(1 + random() % 12).arg(1 + random() % 28).arg(1950 + random() % 75));
        record->setFields(fields);
        record->setTextString(QStringLiteral("Record %1").arg(i));
        records->setRecord(record, id);
        stored.append(QVariantMap {
            { u"Identifier"_qs, id }, { u"CurrentlySelected"_qs, true }, { u"PreviouslySelected"_qs, true } });
    }
    // The stored order is unrelated to the order the records were made in, as after any earlier sort.
    std::shuffle(stored.begin(), stored.end(), random);
    auto settings = std::make_shared<DatafileSettingsData>();
    auto catalog = SubsetSortedData::catalogWithSortedArray(stored, records, {}, settings);
    std::printf("%d records, %d selected\n", catalog->count(), catalog->countSelected());

    bool ok = true;
    // Every timing is the best of three runs, each sort starting from the same unsorted order: the
    // machine is shared, and a single run mostly measures its neighbours.
    const HXSortedArray unsorted = catalog->sortedArray();
    const auto sortBy = [&](const QString &field, int kind) {
        auto criteria = SortCriteriaData::criteria();
        criteria->setPrimaryFieldIdentifier(field);
        criteria->setCompareSelector(kind);
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            catalog->popCatalog(unsorted);
            catalog->setCriteria(criteria);
            best = std::min(best, seconds([&] { catalog->sort(); }));
        }
        return best;
    };

    // The same keys the catalog computes, read straight from the records in catalog order, then
    // ordered by a plain std::stable_sort: the first figure is the sort's floor, the sum of both the
    // cost of any sort that reads its terms from these records.
    const QLocale locale;
    const QString ordering = SortValueReader::dateOrdering(locale);
    const SortValueReader::NumberNotation notation(locale);
    const auto keysOf = [&](auto make) {
        using Key = decltype(make(static_cast<const RecordData *>(nullptr)));
        std::vector<Key> keys;
        keys.reserve(size_t(catalog->count()));
        for (const HXSortedEntry &entry : catalog->sortedArray())
            keys.push_back(make(catalog->recordForEntry(entry)));
        return keys;
    };
    // The least any sort reading its terms from the records must do: find each entry's record and
    // the field's value in it, in catalog order, reading nothing further. The records are all looked
    // up first, then their fields, so that the memory reads of many entries overlap.
    const auto findingValues = [&](const QString &field) {
        catalog->popCatalog(unsorted);
        const HXSortedArray &entries = catalog->sortedArray();
        std::vector<const RecordData *> found(size_t(entries.size()));
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            qsizetype values = 0;
            best = std::min(best, seconds([&] {
                for (qsizetype i = 0; i < entries.size(); ++i)
                    found[size_t(i)] = catalog->recordForEntry(entries.at(i));
                for (const RecordData *record : found)
                    values += record && record->fields().constFind(field) != record->fields().cend();
            }));
            if (values != catalog->count())
                std::printf("a value was not found\n");
        }
        return best;
    };
    const auto compare = [&](const char *what, const QString &field, int kind, auto make) {
        std::vector<decltype(make(static_cast<const RecordData *>(nullptr)))> keys;
        catalog->popCatalog(unsorted);
        double computing = 1e9;
        for (int run = 0; run < 3; ++run)
            computing = std::min(computing, seconds([&] { keys = keysOf(make); }));
        const double plain = plainSort(keys);
        const double ours = sortBy(field, kind);
        const double finding = findingValues(field);
        ok &= report(what, ours, plain);
        std::printf("%-34s %8.3f s   plain key computation + stable_sort %8.3f s   ratio %5.2f\n", "", ours,
            computing + plain, ours / (computing + plain));
        std::printf("%-34s only finding each record and its value %8.3f s = %5.2fx the plain sort\n", "", finding,
            finding / plain);
    };
    compare("sort by a text field", nameField, SortCriteriaData::CompareText,
        [&](const RecordData *record) { return SortedData::fieldValue(record, nameField).toCaseFolded(); });
    compare("sort by a number field", amountField, SortCriteriaData::CompareNumbers, [&](const RecordData *record) {
        return SortValueReader::readNumber(SortedData::fieldValue(record, amountField), notation);
    });
    compare("sort by a date field", dateField, SortCriteriaData::CompareStandardDates, [&](const RecordData *record) {
        return SortValueReader::readDate(SortedData::fieldValue(record, dateField), ordering, locale)
            .toMSecsSinceEpoch();
    });

    auto criteria = SubsetSortCriteriaData::criteria();
    criteria->setSelectAllRecords(false);
    criteria->setAndSelect(true);
    criteria->setWherePopup1(SubsetSortCriteriaData::Contains);
    criteria->setBasedOnIdentifier1(nameField);
    criteria->setWhereField1(QStringLiteral("delta"));
    criteria->setWherePopup2(SubsetSortCriteriaData::IsGreaterThan);
    criteria->setBasedOnIdentifier2(amountField);
    criteria->setWhereField2(QStringLiteral("25000"));
    double selecting = 1e9;
    for (int run = 0; run < 3; ++run) {
        catalog->selectAll(); // resets the catalog's criteria, which after a run are these
        criteria->setSelectAllRecords(false);
        criteria->setAndSelect(true);
        selecting = std::min(selecting, seconds([&] { catalog->selectWithCriteria(criteria, false); }));
    }
    ok &= report("two-criterion selection", selecting);
    std::printf("%-34s %8d selected\n", "", catalog->countSelected());

    double deleting = 1e9;
    for (int run = 0; run < 3; ++run) {
        catalog->popCatalog(unsorted);
        catalog->selectAll();
        QStringList everyOther;
        for (int i = 0; i < catalog->countSelected(); i += 2)
            everyOther.append(catalog->selectedIdentifierAtIndex(i));
        deleting = std::min(deleting, seconds([&] { catalog->deleteIdentifiers(everyOther); }));
    }
    ok &= report("delete every other selected record", deleting);
    std::printf("%-34s %8d left\n", "", catalog->count());

    QStringList ids = catalog->selectedIdentifiers();
    ok &= report("100,000 lookups by identifier", seconds([&] {
        int found = 0;
        for (int i = 0; i < recordCount; ++i)
            found += catalog->indexOfIdentifier(ids.at(i % ids.size())) != SortedData::notFound;
        if (found != recordCount)
            std::printf("lookup missed\n");
    }));
    return ok ? 0 : 1;
}
