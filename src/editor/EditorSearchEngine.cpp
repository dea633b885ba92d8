/*
 * Finds the nearest record in which every key occurs, in a field value or in the free-form text.
 * The two search functions walk the selection from the current record and may wrap; tryRecord
 * drops records that the index rules out, and matchRecord then runs the exact search key by key.
 * ctx.position carries the state: it says where the first record resumes, and a miss resets it so
 * that the next record is searched whole.
 */
#include "EditorSearchEngine.h"

#include "datafile/RecordData.h"
#include "platform/HXValue.h"

#include <optional>

namespace EditorSearchEngine {

namespace {

QString fieldValue(const RecordData &record, const QString &identifier)
{
    return HXValue::toString(record.fields().value(identifier));
}

// Any value below 1001 counts as a field index, even one past the last field, so callers still
// have to check it against the field count.
bool isSingleField(int scope)
{
    return scope >= 0 && scope < ScopeFreeformOnly;
}

} // namespace

bool searchForwardInRecord(
    const RecordData &record, QStringView key, bool isCurrentRecord, SearchContext &ctx, KeyHit *hit)
{
    *hit = KeyHit();
    const int p = ctx.position;
    const int n = ctx.fieldCount();

    if (isSingleField(ctx.scope) && p == ctx.scope && ctx.cellSelectionLength > 0) {
        // That field's hit is already shown: go on with the next record.
        ctx.position = PositionNone;
        return false;
    }

    if (n > 0 && ctx.scope != ScopeFreeformOnly && ctx.scope != n) {
        // Forward order is fields, then text. From position 2 of 5 fields, 3 and 4 are left; from
        // the text, none are. PositionFreeform is -2, so without its own case it would be clamped
        // to field 0 and restart the fields.
        int first = p == PositionFreeform ? n : p + 1;
        int last = n - 1;
        if (isSingleField(ctx.scope)) {
            first = ctx.scope;
            last = ctx.scope;
        }
        for (int f = qMax(first, 0); f <= last && f < n; ++f) {
            const QString value = fieldValue(record, ctx.fieldIdentifiers.at(f));
            if (value.isEmpty())
                continue;
            // Always from the start of the value: a field gives one hit at most, and the next
            // search moves on to another field.
            const qsizetype at = EditorSearchMatcher::findForward(value, key, 0, ctx.caseSensitivity, ctx.wholeWord);
            if (at >= 0) {
                hit->field = f;
                hit->location = at;
                hit->length = key.size();
                hit->showInListView = ctx.fieldShown.value(f, true);
                return true;
            }
        }
    }

    if (ctx.scope == ScopeFreeformOnly || ctx.scope == ScopeEverything) {
        const QString text = record.textString();
        if (!text.isEmpty()) {
            // Resume after the selection only where the last search stood in this text. The
            // selection may reach past this text, so it is clamped: an end of 40 in 25 units
            // starts at 25 and finds nothing.
            const qsizetype start = isCurrentRecord && (p == PositionFreeform || n == 0)
                ? qBound(qsizetype(0), ctx.textSelectionEnd, text.size())
                : 0;
            const qsizetype at = EditorSearchMatcher::findForward(text, key, start, ctx.caseSensitivity, ctx.wholeWord);
            if (at >= 0) {
                hit->field = n;
                hit->location = at;
                hit->length = key.size();
                hit->inFreeform = true;
                ctx.position = PositionFreeform;
                return true;
            }
        }
    }
    return false;
}

bool searchBackwardInRecord(
    const RecordData &record, QStringView key, bool isCurrentRecord, SearchContext &ctx, KeyHit *hit)
{
    *hit = KeyHit();
    const int p = ctx.position;
    const int n = ctx.fieldCount();

    const bool textInScope = ctx.scope == ScopeFreeformOnly || ctx.scope == ScopeEverything || n == 0;
    // The text comes last going forward, so it comes first going backward. A position on a field
    // means the text has already been passed.
    if (textInScope && (p == PositionNone || p == PositionFreeform)) {
        const QString text = record.textString();
        if (!text.isEmpty()) {
            const qsizetype selectionLength = ctx.textSelectionEnd - ctx.textSelectionStart;
            // A hit must end at or before the selection's start: with a selection from 10 and a
            // key of 4 units, the last start tried is 6.
            const qsizetype end = isCurrentRecord && selectionLength > 0 ? ctx.textSelectionStart : text.size();
            const qsizetype at = EditorSearchMatcher::findBackward(text, key, end, ctx.caseSensitivity);
            if (at >= 0) {
                hit->field = n;
                hit->location = at;
                hit->length = key.size();
                hit->inFreeform = true;
                ctx.position = PositionFreeform;
                return true;
            }
        }
    }
    if (ctx.scope == ScopeFreeformOnly || n == 0)
        return false;

    int first = (p == PositionNone || p == PositionFreeform) ? n - 1 : p - 1;
    int last = 0;
    if (isSingleField(ctx.scope)) {
        // The field is at or after the position, so this record has nothing left: scope 3 at
        // position 3 gives first = 2.
        if (ctx.scope > first || ctx.scope >= n)
            return false;
        first = ctx.scope;
        last = ctx.scope;
    }
    for (int f = qMin(first, n - 1); f >= last; --f) {
        const QString value = fieldValue(record, ctx.fieldIdentifiers.at(f));
        if (value.isEmpty())
            continue;
        const qsizetype at = EditorSearchMatcher::findBackward(value, key, value.size(), ctx.caseSensitivity);
        if (at >= 0) {
            hit->field = f;
            hit->location = at;
            hit->length = key.size();
            hit->showInListView = ctx.fieldShown.value(f, true);
            return true;
        }
    }
    return false;
}

bool matchRecord(const RecordData &record, const QStringList &keys, bool forward, bool isCurrentRecord,
    SearchContext &ctx, RecordMatch *match)
{
    const int startPosition = ctx.position;
    // Collected locally, so that a miss on a later key leaves the caller's match untouched.
    RecordMatch result;
    int positionAfter = startPosition;
    for (const QString &key : keys) {
        // A text hit by an earlier key moves the position; without this reset the next key would
        // skip the fields.
        ctx.position = startPosition;
        KeyHit hit;
        const bool found = forward ? searchForwardInRecord(record, key, isCurrentRecord, ctx, &hit)
                                   : searchBackwardInRecord(record, key, isCurrentRecord, ctx, &hit);
        if (!found) {
            ctx.position = PositionNone;
            return false;
        }
        // Field hits leave the position alone, so one text hit among the keys is enough to end at
        // the text.
        if (ctx.position != startPosition)
            positionAfter = ctx.position;
        result.hits.append(hit);
    }
    ctx.position = positionAfter;
    const int n = ctx.fieldCount();
    // Hits in fields 4, 2 and 2 give shownFieldHit 1: the strict comparison keeps the earlier key
    // on a tie.
    for (int i = 0; i < result.hits.size(); ++i) {
        const KeyHit &hit = result.hits.at(i);
        if (hit.inFreeform)
            result.shownTextHit = i;
        else if (hit.field < n && (result.shownFieldHit < 0 || hit.field < result.hits.at(result.shownFieldHit).field))
            result.shownFieldHit = i;
    }
    *match = result;
    return true;
}

namespace {

// The records a search looks at, with what the index prepared for it.
struct Walk
{
    const QStringList &keys;
    const EditorSearchIndex::Query &query;
    const RecordAt &recordAt;
    EditorSearchIndex *searchIndex;
    bool prepared; // the index judged every record for this search
};

// Goes from cheap to costly: the prepared verdict, the record itself, its folded text, then the
// exact match.
bool tryRecord(int index, bool forward, bool isCurrent, const Walk &walk, SearchContext &ctx, RecordMatch *match)
{
    EditorSearchIndex *searchIndex = walk.searchIndex;
    if (walk.prepared && searchIndex->knownToMiss(index)) {
        // The position belongs to the record the search started in; kept after a miss, it would
        // make the next record skip fields.
        ctx.position = PositionNone;
        return false;
    }
    const std::shared_ptr<RecordData> &record = walk.recordAt(index);
    if (!record) {
        ctx.position = PositionNone;
        return false;
    }
    // This only rules records out. The folded text ignores scope, position and whole words, so a
    // record that passes still needs matchRecord.
    if (searchIndex && !searchIndex->mayContainAll(index, record, walk.query)) {
        ctx.position = PositionNone;
        return false;
    }
    if (!matchRecord(*record, walk.keys, forward, isCurrent, ctx, match))
        return false;
    match->recordIndex = index;
    return true;
}

} // namespace

std::optional<RecordMatch> searchForward(
    const SearchRequest &request, const RecordAt &recordAt, SearchContext &ctx, EditorSearchIndex *index)
{
    // With no keys, matchRecord would accept any record.
    if (request.keys.isEmpty())
        return std::nullopt;
    const EditorSearchIndex::Query folded(request.keys, ctx.caseSensitivity);
    const int n = ctx.fieldCount();
    const int cur = request.currentIndex;
    RecordMatch match;
    // Judging the whole selection is wasted on a single record; tryRecord then asks the index
    // about that one alone.
    const bool prepared = index && !request.limitToCurrentRecord;
    if (prepared)
        index->prepare(request.recordCount, recordAt, folded);
    const Walk walk { request.keys, folded, recordAt, index, prepared };

    if (request.limitToCurrentRecord) {
        if (tryRecord(cur, true, true, walk, ctx, &match))
            return match;
        ctx.position = PositionNone;
        return std::nullopt;
    }
    for (int r = qMax(cur, 0); r < request.recordCount; ++r) {
        if (tryRecord(r, true, r == cur, walk, ctx, &match))
            return match;
    }
    const bool atVeryBeginning = n > 0 && request.currentField <= 0 && cur == 0;
    if (request.okayToWrap && !atVeryBeginning) {
        // Includes the current record again, now without a position, to reach what lies before the
        // starting point. With 5 records and index 3 the order is 3, 4, then 0, 1, 2, 3.
        for (int r = 0; r <= cur && r < request.recordCount; ++r) {
            if (tryRecord(r, true, false, walk, ctx, &match))
                return match;
        }
    }
    ctx.position = PositionNone;
    return std::nullopt;
}

std::optional<RecordMatch> searchBackward(
    const SearchRequest &request, const RecordAt &recordAt, SearchContext &ctx, EditorSearchIndex *index)
{
    if (request.keys.isEmpty())
        return std::nullopt;
    const EditorSearchIndex::Query folded(request.keys, ctx.caseSensitivity);
    const int cur = request.currentIndex;
    RecordMatch match;
    if (index)
        index->prepare(request.recordCount, recordAt, folded);
    const Walk walk { request.keys, folded, recordAt, index, index != nullptr };
    for (int r = qMin(cur, request.recordCount - 1); r >= 0; --r) {
        if (tryRecord(r, false, r == cur, walk, ctx, &match))
            return match;
    }
    if (cur >= 0 && cur < request.recordCount) {
        // Mirrors the forward wrap: from index 1 of 5 the order is 1, 0, then 4, 3, 2, 1, the last
        // visit covering the current record whole.
        for (int r = request.recordCount - 1; r >= cur; --r) {
            if (tryRecord(r, false, false, walk, ctx, &match))
                return match;
        }
    }
    ctx.position = PositionNone;
    return std::nullopt;
}

} // namespace EditorSearchEngine
