// Find-as-you-type over 100,000 records: two keys ANDed across ten fields and the free-form text.
// Prints the time of the first search (which builds the per-record folded text) and of the searches
// that follow as the user types, with no record matching, so every record is looked at.
#include "datafile/DatafileRecordsData.h"
#include "datafile/RecordData.h"
#include "editor/EditorSearchEngine.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>

#include <cstdio>
#include <vector>

using namespace EditorSearchEngine;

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
    // The second key as it is typed; from "tempe" on no record holds it ("tempor" is in every text).
    const QStringList typed = { QStringLiteral("tempe"), QStringLiteral("tempes"), QStringLiteral("tempest"),
        QStringLiteral("tempesta"), QStringLiteral("tempestas") };
    double worst = 0, total = 0;
    int searches = 0;
    double first = 0;
    for (const QString &second : typed) {
        // "dolor" is in every text, so every record is looked at for the second key.
        request.keys = { QStringLiteral("dolor"), second };
        ctx.position = PositionNone;
        QElapsedTimer timer;
        timer.start();
        index.beginSearch(records);
        index.resolve(selection, records);
        const auto match = searchForward(request, recordAt, ctx, &index);
        const double ms = timer.nsecsElapsed() / 1e6;
        if (match) {
            std::fprintf(stderr, "unexpected hit\n");
            return 1;
        }
        if (searches == 0)
            first = ms;
        else {
            worst = qMax(worst, ms);
            total += ms;
        }
        ++searches;
    }
    // One hit near the end, after the typed searches.
    request.keys = { QStringLiteral("DOLOR"), QStringLiteral("%1").arg(recordCount - 3) };
    QElapsedTimer timer;
    timer.start();
    index.beginSearch(records);
    index.resolve(selection, records);
    const auto match = searchForward(request, recordAt, ctx, &index);
    const double hitMs = timer.nsecsElapsed() / 1e6;

    std::printf("records: %d, fields: 10 + text, keys: 2 (ANDed, ignoring case)\n", recordCount);
    std::printf("first search (builds the folded index): %.1f ms\n", first);
    std::printf(
        "find-as-you-type, no hit: mean %.1f ms, worst %.1f ms (goal < 50 ms)\n", total / (searches - 1), worst);
    std::printf("search with a hit at record %d: %.1f ms\n", match ? match->recordIndex : -1, hitMs);

    // After one record changed, the next search rebuilds only that record's folded text.
    records.recordForIdentifier(selection.at(recordCount / 2))->fields()[ctx.fieldIdentifiers.at(0)]
        = QStringLiteral("tempestas");
    request.keys = { QStringLiteral("dolor"), QStringLiteral("tempestas") };
    ctx.position = PositionNone;
    timer.restart();
    index.beginSearch(records);
    index.resolve(selection, records);
    const auto changed = searchForward(request, recordAt, ctx, &index);
    std::printf("search after an edit, hit at record %d: %.1f ms\n", changed ? changed->recordIndex : -1,
        timer.nsecsElapsed() / 1e6);
    return 0;
}
