// The find box over 100,000 records: two keys ANDed across ten fields and the free-form text.
// As the window does when the find box takes the keyboard focus, the records' folded text is made on
// worker threads; the first search takes it over. Prints what starting that costs the main thread, the
// first search (once the folding is done, and typed at once while it is still under way), the
// searches that follow as the user types, with no record matching so that every record is looked at,
// and a search after the selection's order changed, which folds every record anew.
#include "datafile/DatafileRecordsData.h"
#include "datafile/RecordData.h"
#include "editor/EditorSearchEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace EditorSearchEngine;

namespace {

constexpr double goalMs = 50;

const char *verdict(double ms)
{
    return ms < goalMs ? "met" : "MISSED";
}

struct Figures
{
    double best = 1e9;
    double worst = 0;
    double total = 0;
    int count = 0;
    void add(double ms)
    {
        best = std::min(best, ms);
        worst = std::max(worst, ms);
        total += ms;
        ++count;
    }
    double mean() const { return count ? total / count : 0; }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int recordCount = 100000;
    const QStringList words = { QStringLiteral("apple"), QStringLiteral("Orange"), QStringLiteral("pear"),
        QStringLiteral("Main Street"), QStringLiteral("555-1234"), QStringLiteral("London"), QStringLiteral("meeting"),
        QStringLiteral("Friday"), QStringLiteral("notes"), QStringLiteral("project") };
    const QString paragraph = QStringLiteral(
        "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore "
        "et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut "
        "aliquip ex ea commodo consequat. Duis aute irure dolor in reprehenderit in voluptate velit esse.");

    SearchContext ctx;
    for (int f = 0; f < 10; ++f) {
        ctx.fieldIdentifiers.append(QStringLiteral("FIELD-%1").arg(f));
        ctx.fieldShown.append(true);
    }
    QRandomGenerator random(42);
    // The window finds the record at a selection index by its identifier in the records collection.
    DatafileRecordsData records;
    QStringList selection;
    selection.reserve(recordCount);
    for (int i = 0; i < recordCount; ++i) {
        auto record = RecordData::record();
        for (int f = 0; f < 10; ++f)
            record->fields().insert(
                ctx.fieldIdentifiers.at(f), words.at(int(random.bounded(quint32(words.size())))) + QString::number(i));
        record->setTextString(paragraph + QString::number(i));
        selection.append(record->identifier());
        records.setRecord(record, record->identifier());
    }

    EditorSearchIndex index;
    const std::shared_ptr<RecordData> none;
    const RecordAt recordAt = [&](int i) -> const std::shared_ptr<RecordData> & {
        return i >= 0 && i < selection.size() ? index.recordAt(i, selection.at(i), records) : none;
    };
    SearchRequest request;
    request.recordCount = recordCount;
    request.currentIndex = 0;
    request.currentField = 0;
    // As the find box's controller runs a search; returns its time in milliseconds.
    const auto search = [&](const QStringList &keys, std::optional<RecordMatch> *found = nullptr) {
        request.keys = keys;
        ctx.position = PositionNone;
        QElapsedTimer timer;
        timer.start();
        index.beginSearch(records);
        index.resolve(selection, records);
        const auto match = searchForward(request, recordAt, ctx, &index);
        const double ms = timer.nsecsElapsed() / 1e6;
        if (found)
            *found = match;
        else if (match) {
            std::fprintf(stderr, "unexpected hit\n");
            std::exit(1);
        }
        return ms;
    };
    // "dolor" is in every text, so every record is looked at for the second key; from "tempe" on no
    // record holds that ("tempor" is in every text).
    const QStringList typed = { QStringLiteral("tempe"), QStringLiteral("tempes"), QStringLiteral("tempest"),
        QStringLiteral("tempesta"), QStringLiteral("tempestas") };

    constexpr int rounds = 5;
    Figures snapshot, folded, first, atOnce, later, reordered;
    for (int round = 0; round < rounds; ++round) {
        // The find box took the focus and the folding started; a user needs far longer to type a key
        // than it takes.
        index.clear();
        QElapsedTimer focused;
        focused.start();
        index.buildInBackground(selection, records);
        snapshot.add(focused.nsecsElapsed() / 1e6);
        while (!index.pendingBuildDone())
            QThread::usleep(200);
        folded.add(focused.nsecsElapsed() / 1e6);
        first.add(search({ QStringLiteral("dolor"), typed.first() }));
        for (qsizetype t = 1; t < typed.size(); ++t)
            later.add(search({ QStringLiteral("dolor"), typed.at(t) }));

        // Return pressed at once, while the folding is still under way.
        index.clear();
        index.buildInBackground(selection, records);
        atOnce.add(search({ QStringLiteral("dolor"), typed.first() }));
    }

    std::printf(
        "records: %d, fields: 10 + text, keys: 2 (ANDed, ignoring case), best of %d (worst)\n", recordCount, rounds);
    std::printf("as the find box takes the focus, on the main thread: shallow copies of the selection's texts %.1f ms "
                "(%.1f); the folding on worker threads done %.1f ms (%.1f) after that\n",
        snapshot.best, snapshot.worst, folded.best, folded.worst);
    std::printf("first search, Return in the find box once the folding is done (takes the folded copies over, looks "
                "up the selection's records, searches): %.1f ms (%.1f) (goal < 50 ms, %s)\n",
        first.best, first.worst, verdict(first.best));
    std::printf("first search, Return pressed at once (also waits for the folding and helps with it): %.1f ms (%.1f) "
                "(goal < 50 ms, %s)\n",
        atOnce.best, atOnce.worst, verdict(atOnce.best));
    std::printf("find-as-you-type, no hit: mean %.1f ms, worst %.1f ms (goal < 50 ms, %s)\n", later.mean(), later.worst,
        verdict(later.mean()));

    // One hit near the end, after the typed searches.
    std::optional<RecordMatch> match;
    const double hitMs = search({ QStringLiteral("DOLOR"), QStringLiteral("%1").arg(recordCount - 3) }, &match);
    std::printf("search with a hit at record %d: %.1f ms\n", match ? match->recordIndex : -1, hitMs);

    // After one record changed, the next search folds only that record anew.
    records.recordForIdentifier(selection.at(recordCount / 2))->fields()[ctx.fieldIdentifiers.at(0)]
        = QStringLiteral("tempestas");
    std::optional<RecordMatch> changed;
    const double changedMs = search({ QStringLiteral("dolor"), QStringLiteral("tempestas") }, &changed);
    std::printf("search after an edit, hit at record %d: %.1f ms\n", changed ? changed->recordIndex : -1, changedMs);

    // After the selection's order changed, every record is folded anew by the search.
    for (int round = 0; round < rounds; ++round) {
        std::reverse(selection.begin(), selection.end());
        reordered.add(search({ QStringLiteral("dolor"), QStringLiteral("tempestad") }));
    }
    std::printf("search after the selection's order changed (folds every record anew): %.1f ms (%.1f)\n",
        reordered.best, reordered.worst);
    const bool met = first.best < goalMs && atOnce.best < goalMs && later.mean() < goalMs;
    std::printf("%s\n", met ? "all goals met" : "SOME GOALS MISSED");
    return 0;
}
