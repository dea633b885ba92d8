#pragma once

#include "editor/EditorSearchMatcher.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class RecordData;

/// The record-by-record search under the find box and the find panels, free of any window: the
/// window's controller fills a SearchContext from its state, runs the search and shows the hit.
namespace EditorSearchEngine {

/// Search scopes besides a single field index.
inline constexpr int ScopeFreeformOnly = 1001;
inline constexpr int ScopeEverything = 1002;

/// Search positions besides a field index.
inline constexpr int PositionNone = -1;
inline constexpr int PositionFreeform = -2;

struct SearchContext
{
    QStringList fieldIdentifiers; ///< the field definitions' identifiers, in order
    QList<bool> fieldShown; ///< each definition's "Show" flag (absent meaning shown)
    int position = PositionNone; ///< the search position; updated as the search goes
    qsizetype cellSelectionLength = 0; ///< length of the range last selected in a cell
    qsizetype textSelectionStart = 0; ///< the free-form text view's selection, in the record's text
    qsizetype textSelectionEnd = 0;
    Qt::CaseSensitivity caseSensitivity = Qt::CaseInsensitive;
    bool wholeWord = false;
    int scope = ScopeEverything;

    int fieldCount() const { return int(fieldIdentifiers.size()); }
};

/// What one key found in one record.
struct KeyHit
{
    int field = -1; ///< a field index, or the number of fields for the free-form text
    qsizetype location = 0;
    qsizetype length = 0;
    bool inFreeform = false;
    bool showInListView = true;
};

/// The record that every key hit, with the hits to show.
struct RecordMatch
{
    int recordIndex = -1;
    QList<KeyHit> hits; ///< one per key, in key order
    int shownFieldHit = -1; ///< index into `hits` of the lowest field hit (first key on a tie); -1: none
    int shownTextHit = -1; ///< index into `hits` of the last key that hit the free-form text; -1: none
};

/// The record at a selection index (none outside the selection). The reference needs to stay valid
/// only until the next call, so no record changes hands on the way.
using RecordAt = std::function<const std::shared_ptr<RecordData> &(int)>;

/// One key, forward, in one record. Sets `ctx.position` as a hit in the free-form text or a skipped
/// single-field hit does.
bool searchForwardInRecord(
    const RecordData &record, QStringView key, bool isCurrentRecord, SearchContext &ctx, KeyHit *hit);
/// One key, backward, in one record (whole words are never tested backward).
bool searchBackwardInRecord(
    const RecordData &record, QStringView key, bool isCurrentRecord, SearchContext &ctx, KeyHit *hit);

/// Every key, in one record, each searched from the position the record started with, so the
/// result does not depend on the order of the keys. False (and the position none) when a key misses.
bool matchRecord(const RecordData &record, const QStringList &keys, bool forward, bool isCurrentRecord,
    SearchContext &ctx, RecordMatch *match);

struct SearchRequest
{
    QStringList keys;
    int recordCount = 0; ///< records in the selection
    int currentIndex = 0; ///< the current record's index in the selection
    int currentField = -1; ///< the table controller's current field
    bool okayToWrap = true;
    bool limitToCurrentRecord = false;
};

/// Searches forward from the current record, wrapping as allowed. Returns the first record that
/// every key hits; none leaves `ctx.position` at none.
std::optional<RecordMatch> searchForward(
    const SearchRequest &request, const RecordAt &recordAt, SearchContext &ctx, EditorSearchIndex *index = nullptr);
/// Searches backward from the current record, always wrapping.
std::optional<RecordMatch> searchBackward(
    const SearchRequest &request, const RecordAt &recordAt, SearchContext &ctx, EditorSearchIndex *index = nullptr);

} // namespace EditorSearchEngine
