// The find box over 100,000 records: two keys ANDed across ten fields and the free-form text.
// As the window does when the find box takes the keyboard focus, the records' folded text is made on
// worker threads; the first search takes it over. Prints what starting that costs the main thread, the
// first search (once the folding is done, a tenth of a second after the focus, and at the very instant
// of it), the searches that follow as the user types, with no record matching so that every record is
// looked at, and a search after the selection's order changed. The caches are emptied before each
// search, as the user's pause between two keys leaves them.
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
    // Between two keystrokes the user's machine does other work: the caches are emptied before each
    // search, so that it reads the records and their folded copies from memory, as it does then.
    std::vector<char> elsewhere(256 * 1024 * 1024);
    const auto evictCaches = [&] {
        for (size_t i = 0; i < elsewhere.size(); i += 64)
            elsewhere[i] = char(elsewhere[i] + 1);
    };
    // As the find box's controller runs a search; returns its time in milliseconds.
    const auto search = [&](const QStringList &keys, std::optional<RecordMatch> *found = nullptr, bool evict = true) {
        if (evict)
            evictCaches();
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
    Figures snapshot, folded, first, fast, atOnce, later, reordered;
    for (int round = 0; round < rounds; ++round) {
        // The find box took the focus and the folding started; a user needs far longer to type a key
        // than it takes.
        index.clear();
        evictCaches();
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

        // A fast typist: one key and Return within a tenth of a second of the focus.
        index.clear();
        evictCaches();
        index.buildInBackground(selection, records);
        QThread::msleep(100);
        fast.add(search({ QStringLiteral("dolor"), typed.first() }, nullptr, false));

        // Return the instant the focus came, faster than anyone types: all the folding is waited for.
        index.clear();
        evictCaches();
        index.buildInBackground(selection, records);
        atOnce.add(search({ QStringLiteral("dolor"), typed.first() }, nullptr, false));
    }

    std::printf("records: %d, fields: 10 + text, keys: 2 (ANDed, ignoring case), the caches emptied before each "
                "search, best of %d (worst)\n",
        recordCount, rounds);
    std::printf("as the find box takes the focus, on the main thread: the selection's records looked up and their "
                "texts copied shallowly %.1f ms (%.1f); the folding on worker threads done %.1f ms (%.1f) after that\n",
        snapshot.best, snapshot.worst, folded.best, folded.worst);
    std::printf("first search, Return in the find box once the folding is done (takes the folded copies over, "
                "checks the selection's records, searches): %.1f ms (%.1f) (goal < 50 ms, %s)\n",
        first.best, first.worst, verdict(first.best));
    std::printf("first search, one key and Return 100 ms after the focus (also waits for what is left of the "
                "folding and helps with it): %.1f ms (%.1f) (goal < 50 ms, %s)\n",
        fast.best, fast.worst, verdict(fast.best));
    std::printf("Return the instant the find box took the focus, faster than anyone types (waits for the whole "
                "folding): %.1f ms (%.1f)\n",
        atOnce.best, atOnce.worst);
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

    // After the selection's order changed, the folded copies follow their records.
    for (int round = 0; round < rounds; ++round) {
        std::reverse(selection.begin(), selection.end());
        reordered.add(search({ QStringLiteral("dolor"), QStringLiteral("tempestad") }));
    }
    std::printf("search after the selection's order changed: %.1f ms (%.1f) (goal < 50 ms, %s)\n", reordered.best,
        reordered.worst, verdict(reordered.best));
    const bool met = first.best < goalMs && fast.best < goalMs && later.mean() < goalMs && reordered.best < goalMs;
    std::printf("%s\n", met ? "all goals met" : "SOME GOALS MISSED");
    return 0;
}
