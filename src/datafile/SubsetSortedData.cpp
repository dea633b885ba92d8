/*
 * Keeps a catalog of entries with a current and a previous selection flag, and derives from it an
 * ordered list of the selected identifiers. A selection step turns the criteria into prepared
 * values, tests the records of the entries concerned, writes both flags and rebuilds the list.
 * Small edits instead patch the list through a rank per catalog position, and fall back to a
 * rebuild once the list is marked stale. The flags are the source of truth: list, ranks and hash
 * index are caches, so code that changes flags or the array directly has to mark them stale or
 * rebuild. Single-criterion tests by identifier run through the same two functions as the
 * selection step, so both give the same verdict.
 */
#include "SubsetSortedData.h"

#include "RecordData.h"
#include "SortValueReader.h"
#include "platform/HXNotificationCenter.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <limits>

namespace {

// A date that does not read counts as this one day, earlier than every day that reads.
constexpr qint64 unreadableDay = std::numeric_limits<qint64>::min();

bool found(const QString &text, const QString &value, Qt::CaseSensitivity cs)
{
    // An empty value is never found (QString::contains would find it everywhere).
    return !value.isEmpty() && text.contains(value, cs);
}

// The empty value is refused before comparing, so it does not even equal an empty text. The
// negated relation inverts this result and therefore passes for an empty value.
bool equalsText(const QString &text, const QString &value, Qt::CaseSensitivity cs)
{
    return !value.isEmpty() && text.compare(value, cs) == 0;
}

// Without the first test an empty value would be a prefix of every text, as startsWith() has it.
bool beginsWith(const QString &text, const QString &value, Qt::CaseSensitivity cs)
{
    return !value.isEmpty() && text.startsWith(value, cs);
}

// A missing record gives a null string, which the text tests treat like an empty one.
QString freeformText(const RecordData *record)
{
    return record ? record->textString() : QString();
}

/// The start of a moment's day in the moment's own time zone.
qint64 dayStart(const QDateTime &moment)
{
    if (!moment.isValid())
        return unreadableDay;
    // The calendar date is taken in the moment's own zone and turned back into an instant there,
    // so two moments of one day in one zone give the same number. With an offset of +01:00, 10:00
    // on the second day of the epoch gives that day's midnight, 23:00 UTC the day before, or
    // 82,800,000 ms.
    const QDate date = moment.date();
    QDateTime start;
    switch (moment.timeSpec()) {
    case Qt::LocalTime:
        start = date.startOfDay(Qt::LocalTime);
        break;
    case Qt::UTC:
        start = date.startOfDay(Qt::UTC);
        break;
    case Qt::OffsetFromUTC:
        start = date.startOfDay(Qt::OffsetFromUTC, moment.offsetFromUtc());
        break;
    case Qt::TimeZone:
        start = date.startOfDay(moment.timeZone());
        break;
    }
    // The start stays invalid when no day start could be formed; it then counts as unreadable
    // instead of yielding an arbitrary number.
    return start.isValid() ? start.toMSecsSinceEpoch() : unreadableDay;
}

/// A time stamp expressed in the time zone of `reference` (local time when it has none).
QDateTime inZoneOf(const QDateTime &stamp, const QDateTime &reference)
{
    // An invalid stamp is passed on as it is, so that dayStart() later maps it to the unreadable
    // day.
    if (!stamp.isValid())
        return stamp;
    if (!reference.isValid())
        return stamp.toLocalTime();
    // Only the zone in which the instant is expressed changes, not the instant. This matters
    // because dayStart() cuts the day in the zone it finds.
    switch (reference.timeSpec()) {
    case Qt::LocalTime:
        return stamp.toLocalTime();
    case Qt::UTC:
        return stamp.toUTC();
    case Qt::OffsetFromUTC:
        return stamp.toOffsetFromUtc(reference.offsetFromUtc());
    case Qt::TimeZone:
        return stamp.toTimeZone(reference.timeZone());
    }
    return stamp;
}

} // namespace

SubsetSortedData::SubsetSortedData() = default;
SubsetSortedData::~SubsetSortedData() = default;

std::shared_ptr<SubsetSortedData> SubsetSortedData::catalogWithSortedArray(const QVariantList &array,
    std::shared_ptr<DatafileRecordsData> records, std::shared_ptr<HXSortCriteriaData> criteria,
    std::shared_ptr<DatafileSettingsData> settings)
{
    auto catalog = std::make_shared<SubsetSortedData>();
    catalog->initWithSortedArray(array, std::move(records), std::move(criteria), std::move(settings));
    return catalog;
}

void SubsetSortedData::initWithSortedArray(const QVariantList &array, std::shared_ptr<DatafileRecordsData> records,
    std::shared_ptr<HXSortCriteriaData> criteria, std::shared_ptr<DatafileSettingsData> settings)
{
    // The base class has to take in the array and the criteria first, since selectAll() walks the
    // entries and asks for the criteria.
    SortedData::initWithSortedArray(array, std::move(records), std::move(criteria), std::move(settings));
    selectAll();
}

std::shared_ptr<HXSortCriteriaData> SubsetSortedData::sortCriteriaClass() const
{
    return SubsetSortCriteriaData::criteria();
}

HXSortedEntry SubsetSortedData::catalogDictionaryWithIdentifier(const QString &identifier) const
{
    return HXSortedEntry::makeEntry(identifier, true, true);
}

QString SubsetSortedData::selectedIdentifierAtIndex(int index) const
{
    return isValidSelectedIndex(index) ? m_selectedIdentifiers.at(index) : QString();
}

// There are two ways to the same answer: through the catalog position and its rank while the list
// is current, or through a hash of the list itself. The second also serves a stale list, and then
// answers for the list as it stands, not for the flags.
int SubsetSortedData::indexOfSelectedIdentifier(const QString &identifier) const
{
    if (identifier.isNull())
        return notFound;
    // A current list holds each identifier once at most, at the rank of its one entry.
    if (m_selectionCurrent && identifiersAreUnique()) {
        // In a catalog of A selected, B omitted and C selected the ranks are 0, 1, 1. C is found
        // at catalog index 2 and gives list index 1; B also has rank 1, so its flag must be
        // checked before the rank is used.
        const int index = indexOfIdentifier(identifier);
        if (index == notFound || !CatalogEntry::currentlySelected(sortedArray().at(index)))
            return notFound;
        return m_selectionRank[size_t(index)];
    }
    // The hash is filled on the first lookup that needs it, so even this const method writes to
    // the object. Whatever changes the list must clear the valid flag, or old positions would be
    // returned.
    if (!m_selectedIndexValid) {
        m_selectedIndex.clear();
        m_selectedIndex.reserve(m_selectedIdentifiers.size());
        // Walking back leaves each identifier at its first position.
        for (qsizetype i = m_selectedIdentifiers.size() - 1; i >= 0; --i)
            m_selectedIndex.insert(m_selectedIdentifiers.at(i), int(i));
        m_selectedIndexValid = true;
    }
    const auto it = m_selectedIndex.constFind(identifier);
    return it == m_selectedIndex.cend() ? notFound : *it;
}

bool SubsetSortedData::isSelectedIdentifier(const QString &identifier) const
{
    return indexOfSelectedIdentifier(identifier) != notFound;
}

const QStringList &SubsetSortedData::rebuildSelectedIdentifiers()
{
    // Reading every entry of a long list is bound by memory reads: each range collects its own part,
    // and the parts are moved together.
    const HXSortedArray &entries = sortedArray();
    const size_t n = size_t(entries.size());
    // One list per range, in catalog order. At least one range is needed even for an empty
    // catalog, because the first part is taken unconditionally below.
    std::vector<QStringList> parts(rangeCount(n));
    m_selectionRank.resize(n);
    // A call writes only to its own part and to the rank slots of its own range, so no range
    // depends on what another has done.
    forRanges(n, [&](size_t range, size_t from, size_t to) {
        QStringList &part = parts[range];
        // Reserves for the case that the whole range is selected, so appending does not
        // reallocate.
        part.reserve(qsizetype(to - from));
        // Two steps ahead: the entry's dictionary first, then the identifier string it points to,
        // whose reference count the copy below updates.
        constexpr size_t ahead = 16;
        // The two short loops cover the start of the range, which the main loop's look-ahead would
        // miss: 32 dictionaries and 16 identifiers.
        for (size_t i = from; i < std::min(from + 2 * ahead, to); ++i)
            entries.at(qsizetype(i)).prefetch();
        for (size_t i = from; i < std::min(from + ahead, to); ++i)
            entries.at(qsizetype(i)).prefetchIdentifier();
        for (size_t i = from; i < to; ++i) {
            // At step i the dictionary of entry i + 32 is requested and the identifier of entry i
            // + 16, whose own dictionary was requested 16 steps earlier. The bounds keep the
            // look-ahead inside the range.
            if (i + 2 * ahead < to)
                entries.at(qsizetype(i + 2 * ahead)).prefetch();
            if (i + ahead < to)
                entries.at(qsizetype(i + ahead)).prefetchIdentifier();
            // The rank within the range; the ranges before it are added below.
            m_selectionRank[i] = int(part.size());
            // The rank was stored before the flag is looked at, so omitted entries have one too:
            // it is the place they would take in the list if they were included.
            const HXSortedEntry &entry = entries.at(qsizetype(i));
            if (!CatalogEntry::currentlySelected(entry))
                continue;
            // A selected entry without an identifier adds nothing to the list, so the ranks count
            // list items rather than raised flags.
            if (const QString *id = entry.identifier())
                part.append(*id);
        }
    });
    // Turns ranks within a range into ranks within the catalog by adding the number of identifiers
    // collected in the ranges before.
    int before = 0;
    for (size_t r = 0; r < parts.size(); ++r) {
        if (before > 0) {
            // These bounds must match the way forRanges() splits the entries. For 10 entries in 3
            // ranges they are 0 to 3, 3 to 6 and 6 to 10, upper ends excluded; if the first range
            // collected 2 identifiers, the ranks at positions 3, 4 and 5 grow by 2.
            for (size_t i = n * r / parts.size(), to = n * (r + 1) / parts.size(); i < to; ++i)
                m_selectionRank[i] += before;
        }
        before += int(parts[r].size());
    }
    QStringList selected = std::move(parts.front());
    // The parts are joined in range order, which keeps the list in catalog order.
    for (size_t r = 1; r < parts.size(); ++r)
        selected.append(std::move(parts[r]));
    m_selectedIdentifiers = std::move(selected);
    // The hash still describes the replaced list and is made again on the next lookup that needs
    // it.
    m_selectedIndexValid = false;
    m_selectionCurrent = true;
    return m_selectedIdentifiers;
}

void SubsetSortedData::sortedArrayChanged()
{
    SortedData::sortedArrayChanged();
    // Only marks the list stale. The list and its hash keep their old content and still agree with
    // each other until someone rebuilds.
    m_selectionCurrent = false;
}

void SubsetSortedData::insertEntry(qsizetype position, const HXSortedEntry &entry)
{
    // The rank is read before the insertion, while the position still belongs to the entry that
    // will be pushed back. At the end of the catalog there is no such entry, and the rank is the
    // length of the list. With a stale list the value is not used.
    const int rank = m_selectionCurrent && position < qsizetype(m_selectionRank.size())
        ? m_selectionRank[size_t(position)]
        : countSelected();
    insertEntryAt(position, entry);
    if (!m_selectionCurrent)
        return;
    // Inserting selected X at position 1 into A selected, B omitted, C selected turns the ranks 0,
    // 1, 1 into 0, 1, 1, 1. The loop below then raises those behind X, giving 0, 1, 2, 2 and the
    // list A, X, C.
    m_selectionRank.insert(m_selectionRank.begin() + position, rank);
    const QString *id = entry.identifier();
    // An omitted entry needs its own rank slot but shifts nobody else's rank, so the work ends
    // here.
    if (!id || !CatalogEntry::currentlySelected(entry))
        return;
    m_selectedIdentifiers.insert(rank, *id);
    m_selectedIndexValid = false;
    for (size_t i = size_t(position) + 1; i < m_selectionRank.size(); ++i)
        ++m_selectionRank[i];
}

void SubsetSortedData::removeEntry(qsizetype position)
{
    // Copied, not referenced: the entry's flag and identifier are still needed after it has left
    // the array.
    const HXSortedEntry entry = sortedArray().at(position);
    removeEntryAt(position);
    if (!m_selectionCurrent)
        return;
    // The rank slot goes even for an omitted entry, because the ranks must stay aligned with the
    // catalog positions.
    const int rank = m_selectionRank[size_t(position)];
    m_selectionRank.erase(m_selectionRank.begin() + position);
    const QString *id = entry.identifier();
    if (!id || !CatalogEntry::currentlySelected(entry))
        return;
    // A flag changed behind the catalog's back leaves the list as it was: it is then read anew.
    if (rank >= countSelected() || m_selectedIdentifiers.at(rank) != *id) {
        m_selectionCurrent = false;
        return;
    }
    m_selectedIdentifiers.removeAt(rank);
    m_selectedIndexValid = false;
    // Starts at the position itself, not one past it, because the erase has already moved the
    // following ranks down by one.
    for (size_t i = size_t(position); i < m_selectionRank.size(); ++i)
        --m_selectionRank[i];
}

void SubsetSortedData::setEntrySelected(qsizetype position, bool selected, bool keepCurrent)
{
    const HXSortedEntry &entry = sortedArray().at(position);
    // An unchanged flag returns before the list can be marked stale, so repeating an include or
    // omit costs no rebuild.
    if (CatalogEntry::currentlySelected(entry) == selected)
        return;
    CatalogEntry::setCurrentlySelected(entry, selected);
    if (!m_selectionCurrent)
        return;
    const QString *id = entry.identifier();
    // With `keepCurrent` false the flag is changed and the list left to a later rebuild, which is
    // cheaper for large batches than shifting ranks for each entry.
    if (!keepCurrent || !id) {
        m_selectionCurrent = false;
        return;
    }
    // The entry's own rank counts what lies before it, so it is the same before and after the
    // change. It is the place to insert at or to remove from.
    const int rank = m_selectionRank[size_t(position)];
    if (selected) {
        m_selectedIdentifiers.insert(rank, *id);
    } else if (rank < countSelected() && m_selectedIdentifiers.at(rank) == *id) {
        m_selectedIdentifiers.removeAt(rank);
    } else {
        // The list does not hold this identifier where the rank says, so patching would remove the
        // wrong one. The caller has to rebuild.
        m_selectionCurrent = false;
        return;
    }
    m_selectedIndexValid = false;
    const int step = selected ? 1 : -1;
    // Only entries behind this one count it, so its own rank keeps its value.
    for (size_t i = size_t(position) + 1; i < m_selectionRank.size(); ++i)
        m_selectionRank[i] += step;
}

// Counts entries that pass isEntry(), selected or not. Compared with countSelected() it tells an
// empty selection from a catalog with nothing to select.
int SubsetSortedData::wellFormedCount() const
{
    int entries = 0;
    for (const HXSortedEntry &entry : sortedArray()) {
        if (CatalogEntry::isEntry(entry))
            ++entries;
    }
    return entries;
}

void SubsetSortedData::insertIdentifier(const QString &identifier, const QString &afterIdentifier)
{
    const int after = indexOfIdentifier(afterIdentifier);
    // Inserting at `after` + 1 puts the new entry directly behind the found one. An identifier
    // already in the catalog is not looked for, so it gets a further entry.
    insertEntry(after == notFound ? count() : qsizetype(after) + 1, catalogDictionaryWithIdentifier(identifier));
    if (!m_selectionCurrent)
        rebuildSelectedIdentifiers();
}

void SubsetSortedData::insertIdentifierAtEnd(const QString &identifier)
{
    appendEntry(catalogDictionaryWithIdentifier(identifier));
    // Until the caller rebuilds, countSelected() and the list positions leave out the new entry.
    m_selectionCurrent = false;
}

void SubsetSortedData::insertIdentifierAtBeginning(const QString &identifier)
{
    insertEntry(0, catalogDictionaryWithIdentifier(identifier));
    if (!m_selectionCurrent)
        rebuildSelectedIdentifiers();
}

void SubsetSortedData::moveIdentifier(const QString &identifier, int index)
{
    const int from = indexOfIdentifier(identifier);
    if (from == notFound)
        return;
    // The copy keeps the entry, flags included, so that it can be put back after its removal.
    const HXSortedEntry entry = sortedArray().at(from);
    if (identifiersAreUnique()) {
        // The entry at `from` is the only one carrying the identifier, so the only one equal to it.
        removeEntry(from);
        // count() is read after the removal, so the index refers to the remaining entries. Moving
        // A to 2 in A, B, C leaves B, C with a count of 2 and gives B, C, A; an index of 3 is past
        // the count and also ends there.
        insertEntry(index < 0 || index > count() ? count() : index, entry);
        if (!m_selectionCurrent)
            rebuildSelectedIdentifiers();
        return;
    }
    // With repeated identifiers, entries equal to the moved one are dropped together and a single
    // one is put back. Entries with the same identifier but other content stay where they are.
    HXSortedArray &entries = mutableSortedArray();
    entries.removeIf([&](const HXSortedEntry &e) {
        const QString *id = e.identifier();
        return id && *id == identifier && e == entry;
    });
    if (index < 0 || index > entries.size())
        entries.append(entry);
    else
        entries.insert(index, entry);
    // The array was edited directly, so the change has to be announced before anything relies on
    // lookups or ranks again.
    sortedArrayChanged();
    rebuildSelectedIdentifiers();
}

void SubsetSortedData::deleteIdentifier(const QString &identifier)
{
    deleteIdentifiers({ identifier });
}

namespace {
// Up to this many identifiers are changed one by one; more are done in one pass over the catalog.
constexpr qsizetype smallBatch = 16;
} // namespace

void SubsetSortedData::deleteIdentifiers(const QStringList &identifiers)
{
    // Changing entries singly shifts the ranks behind each one, which pays off only for few
    // identifiers. Uniqueness is required because this path removes one entry per identifier and
    // would leave equal copies behind.
    if (identifiers.size() <= smallBatch && identifiersAreUnique()) {
        bool removed = false;
        for (const QString &identifier : identifiers) {
            // Looked up anew in each round because the previous removal moved the entries behind
            // it. An identifier given twice is not found the second time and is skipped.
            const int index = indexOfIdentifier(identifier);
            if (index != notFound) {
                removeEntry(index);
                removed = true;
            }
        }
        if (removed && !m_selectionCurrent)
            rebuildSelectedIdentifiers();
        return;
    }
    // The first entry of each identifier, found before anything moves; then one pass drops every
    // entry equal to one of them (an equal entry carries the same identifier).
    QHash<QString, HXSortedEntry> targets;
    targets.reserve(identifiers.size());
    for (const QString &identifier : identifiers) {
        const int index = indexOfIdentifier(identifier);
        if (index != notFound)
            targets.insert(identifier, sortedArray().at(index));
    }
    // When no identifier is in the catalog, the array, its lookups and the selection list stay
    // untouched.
    if (targets.isEmpty())
        return;
    mutableSortedArray().removeIf([&](const HXSortedEntry &e) {
        const QString *id = e.identifier();
        if (!id)
            return false;
        // The hash narrows the test to the one possible target, so the full comparison of entries
        // runs only when the identifiers agree.
        const auto it = targets.constFind(*id);
        return it != targets.cend() && e == *it;
    });
    sortedArrayChanged();
    rebuildSelectedIdentifiers();
}

void SubsetSortedData::includeIdentifier(const QString &identifier, bool rebuild)
{
    const int index = indexOfIdentifier(identifier);
    // `rebuild` also decides whether the list is patched in place. Without it a changed flag
    // leaves the list stale until the caller rebuilds.
    if (index != notFound)
        setEntrySelected(index, true, rebuild);
    // Runs even for an unknown identifier, so a call with `rebuild` set ends with a current list
    // in either case.
    if (rebuild && !m_selectionCurrent)
        rebuildSelectedIdentifiers();
}

void SubsetSortedData::omitIdentifier(const QString &identifier, bool rebuild)
{
    omitIdentifiers({ identifier }, rebuild);
}

void SubsetSortedData::omitIdentifiers(const QStringList &identifiers, bool rebuild)
{
    // Beyond 16 identifiers the first changed flag marks the list stale, the later ones only set
    // flags, and one rebuild at the end replaces all the rank shifting.
    const bool oneByOne = rebuild && identifiers.size() <= smallBatch;
    for (const QString &identifier : identifiers) {
        const int index = indexOfIdentifier(identifier);
        if (index != notFound)
            setEntrySelected(index, false, oneByOne);
    }
    if (rebuild && !m_selectionCurrent)
        rebuildSelectedIdentifiers();
}

bool SubsetSortedData::revertToPrevious()
{
    // Exchanges the two flags of each well-formed entry, so running it twice restores the state
    // before the first run. The rebuild belongs to it because the test for an empty selection
    // reads the list.
    const auto swapAll = [this] {
        for (const HXSortedEntry &entry : sortedArray()) {
            if (!CatalogEntry::isEntry(entry))
                continue;
            const bool current = CatalogEntry::currentlySelected(entry);
            CatalogEntry::setCurrentlySelected(entry, CatalogEntry::previouslySelected(entry));
            CatalogEntry::setPreviouslySelected(entry, current);
        }
        rebuildSelectedIdentifiers();
    };
    swapAll();
    // With A and B currently selected and neither selected before, the first swap selects nothing,
    // and the second brings A and B back.
    if (countSelected() == 0 && wellFormedCount() > 0)
        swapAll();
    return true;
}

bool SubsetSortedData::switchToOmitted()
{
    // Compares against the length of the list, not the flags, so the list should be current when
    // this is called. An empty catalog gives 0 on both sides and ends here too.
    if (wellFormedCount() == countSelected())
        return false;
    for (const HXSortedEntry &entry : sortedArray()) {
        // The previous flags are not written, so revertToPrevious() afterwards does not return to
        // the selection before this switch.
        if (CatalogEntry::isEntry(entry))
            CatalogEntry::setCurrentlySelected(entry, !CatalogEntry::currentlySelected(entry));
    }
    rebuildSelectedIdentifiers();
    return true;
}

void SubsetSortedData::selectAll()
{
    // The catalog's criteria may be absent or of another type; a fresh subset criteria object then
    // takes their place.
    auto criteria = std::dynamic_pointer_cast<SubsetSortCriteriaData>(this->criteria());
    if (!criteria)
        criteria = SubsetSortCriteriaData::criteria();
    // The reset must come first: the selection step reads the select-all flag and would otherwise
    // test records against the old criteria.
    resetSubsetCriteria(criteria);
    selectWithCriteria(criteria, false);
}

void SubsetSortedData::resetSubsetCriteria(const std::shared_ptr<SubsetSortCriteriaData> &criteria)
{
    if (!criteria)
        return;
    criteria->setSelectAllRecords(true);
    criteria->setAndSelect(false);
    criteria->setOrSelect(false);
    setCriteria(criteria);
}

bool SubsetSortedData::selectWithCriteria(const std::shared_ptr<SubsetSortCriteriaData> &criteria, bool fromOmitted)
{
    const std::shared_ptr<SubsetSortCriteriaData> used = criteria ? criteria : SubsetSortCriteriaData::criteria();
    setCriteria(used);

    // Selecting all looks at no record, so the date ordering, the field list and both criteria are
    // not prepared.
    const bool all = used->selectAllRecords();
    const QString ordering = all ? QString() : dateOrdering();
    const QStringList fields = all ? QStringList() : fieldIdentifiers();
    const bool second = used->andSelect() || used->orSelect();
    // Prepared once before the loop, so the value is not parsed again as a number or date for each
    // record.
    const Criterion first = all
        ? Criterion()
        : prepareCriterion(used->wherePopup1(), used->basedOnPopup1(), used->basedOnIdentifier1(), used->whereField1(),
            used->treatAsPopup1() == SubsetSortCriteriaData::TreatAsCaseSensitiveText, ordering);
    const Criterion other = !second || all
        ? Criterion()
        : prepareCriterion(used->wherePopup2(), used->basedOnPopup2(), used->basedOnIdentifier2(), used->whereField2(),
            used->treatAsPopup2() == SubsetSortCriteriaData::TreatAsCaseSensitiveText, ordering);

    for (const HXSortedEntry &entry : sortedArray()) {
        if (!CatalogEntry::isEntry(entry))
            continue;
        // Narrowing (`fromOmitted` false) tests an entry whose flag is true and leaves an omitted
        // one omitted. Adding (`fromOmitted` true) tests an entry whose flag is false and keeps a
        // selected one. Hence equality of the two flags means no test.
        const bool current = CatalogEntry::currentlySelected(entry);
        bool next;
        if (all)
            next = true;
        else if (current == fromOmitted)
            next = current; // selected and adding from the omitted, or omitted and narrowing: untested
        else
            next = testRecord(recordForEntry(entry), *used, first, other, fields, ordering);
        // Written for untested entries too; otherwise a later revert would mix flags from
        // different steps.
        CatalogEntry::setPreviouslySelected(entry, current);
        CatalogEntry::setCurrentlySelected(entry, next);
    }
    rebuildSelectedIdentifiers();

    if (countSelected() == 0 && wellFormedCount() > 0) {
        // Posted before the revert, while the flags still describe the empty result. The return
        // value is true in this case as well, so the notification is what tells a caller about it.
        HXNotificationCenter::defaultCenter().post(SelectionWouldBeEmptyErrorNotification, this);
        revertToPrevious();
    }
    return true;
}

bool SubsetSortedData::sort()
{
    SortedData::sort();
    // The list follows catalog order, so a new order makes it and its ranks wrong even though no
    // flag has changed.
    rebuildSelectedIdentifiers();
    return true;
}

SubsetSortedData::Criterion SubsetSortedData::prepareCriterion(int relation, int basedOn,
    const QString &fieldIdentifier, const QString &value, bool caseSensitive, const QString &dateOrdering) const
{
    Criterion criterion;
    criterion.relation = relation;
    criterion.basedOn = basedOn;
    criterion.fieldIdentifier = fieldIdentifier;
    criterion.value = value;
    criterion.caseSensitive = caseSensitive;
    // Relies on the number relations being consecutive values in the enumeration, as the date
    // relations must be below. A relation placed between them would have its value parsed as well,
    // and one placed outside would be compared with 0.
    if (relation >= SubsetSortCriteriaData::IsLessThan && relation <= SubsetSortCriteriaData::NumberDoesNotEqual)
        criterion.number = SortValueReader::readNumber(value, criterion.notation);
    if (relation >= SubsetSortCriteriaData::DateEquals && relation <= SubsetSortCriteriaData::IsEarlierThan) {
        criterion.date = SortValueReader::readDate(value, dateOrdering, criterion.locale);
        // A value that does not read as a date gets the unreadable day and so equals the day of
        // records whose date does not read either.
        criterion.day = dayStart(criterion.date);
    }
    return criterion;
}

bool SubsetSortedData::testRecord(const RecordData *record, const SubsetSortCriteriaData &criteria,
    const Criterion &first, const Criterion &second, const QStringList &fields, const QString &dateOrdering) const
{
    // The second criterion is tested only when the first leaves the result open: after a pass for
    // AND, after a failure for OR. With neither set it is ignored.
    const bool passesFirst = testCriterion(first, record, fields, dateOrdering);
    if (criteria.andSelect())
        return passesFirst && testCriterion(second, record, fields, dateOrdering);
    if (criteria.orSelect())
        return passesFirst || testCriterion(second, record, fields, dateOrdering);
    return passesFirst;
}

bool SubsetSortedData::testCriterion(
    const Criterion &c, const RecordData *record, const QStringList &fields, const QString &dateOrdering) const
{
    using S = SubsetSortCriteriaData;
    const Qt::CaseSensitivity cs = c.caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // A field without a value reads as empty text, so the tests below need no separate case for
    // it.
    const auto field = [&] {
        QString value = fieldValue(record, c.fieldIdentifier);
        return value.isNull() ? QStringLiteral("") : value;
    };
    // The whole record: the free-form text, else each field in the order of the definitions.
    const auto anyPart = [&](auto match) {
        if (match(freeformText(record)))
            return true;
        for (const QString &id : fields) {
            if (match(fieldValue(record, id)))
                return true;
        }
        return false;
    };

    switch (c.relation) {
    case S::Contains:
    case S::DoesNotContain: {
        // The negated relation inverts the result for the whole record: it passes when no part
        // contains the value, not when some part lacks it. With an empty value nothing is found,
        // so "does not contain" passes.
        const auto match = [&](const QString &text) { return found(text, c.value, cs); };
        bool pass;
        if (c.basedOn == S::BasedOnWholeRecord)
            pass = anyPart(match);
        else if (c.basedOn == S::BasedOnText)
            pass = match(freeformText(record));
        else
            pass = match(field());
        return c.relation == S::Contains ? pass : !pass;
    }
    case S::TextEquals:
    case S::TextDoesNotEqual: {
        // For the whole record one equal part is enough; the parts are not joined before
        // comparing.
        const auto match = [&](const QString &text) { return equalsText(text, c.value, cs); };
        bool pass;
        if (c.basedOn == S::BasedOnWholeRecord)
            pass = anyPart(match);
        else if (c.basedOn == S::BasedOnText)
            pass = match(freeformText(record));
        else
            pass = match(field());
        return c.relation == S::TextEquals ? pass : !pass;
    }
    case S::BeginsWith:
    case S::DoesNotBeginWith: {
        // For the whole record the beginning is that of the free-form text; the other fields are
        // not tried.
        const bool onText = c.basedOn == S::BasedOnWholeRecord || c.basedOn == S::BasedOnText;
        const bool pass = beginsWith(onText ? freeformText(record) : field(), c.value, cs);
        return c.relation == S::BeginsWith ? pass : !pass;
    }
    case S::IsEmpty:
    case S::IsNotEmpty: {
        const bool pass = (c.basedOn == S::BasedOnText ? freeformText(record) : field()).isEmpty();
        return c.relation == S::IsEmpty ? pass : !pass;
    }
    case S::IsLessThan:
    case S::IsGreaterThan:
    case S::NumberEquals:
    case S::NumberDoesNotEqual: {
        const QString text = field();
        if (text.isEmpty())
            return false; // an empty value fails every number relation, negated ones included
        // Reads the record's number with the notation kept in the criterion. The comparisons that
        // follow are exact, without a tolerance.
        const double number = SortValueReader::readNumber(text, c.notation);
        switch (c.relation) {
        case S::IsLessThan:
            return number < c.number;
        case S::IsGreaterThan:
            return number > c.number;
        case S::NumberEquals:
            return number == c.number;
        default:
            return number != c.number;
        }
    }
    case S::DateEquals:
    case S::DateDoesNotEqual:
    case S::IsLaterThan:
    case S::IsEarlierThan: {
        QDateTime examined;
        // Stamps are moved into the zone of the criterion's date before the day is cut. If that
        // zone is two hours ahead of UTC, a stamp of 23:30 UTC on the 4th becomes 01:30 on the 5th
        // and equals a criterion for the 5th.
        if (c.basedOn == S::BasedOnCreatedDate)
            examined = record ? inZoneOf(record->createdDate(), c.date) : QDateTime();
        else if (c.basedOn == S::BasedOnModifiedDate)
            examined = record ? inZoneOf(record->modifiedDate(), c.date) : QDateTime();
        else if (c.basedOn == S::BasedOnWholeRecord || c.basedOn == S::BasedOnText)
            examined = SortValueReader::readDate(freeformText(record), dateOrdering, c.locale);
        else
            examined = SortValueReader::readDate(field(), dateOrdering, c.locale);
        // A missing or unreadable date becomes the smallest number. Against a criterion that
        // reads, such a record passes "earlier than" and "does not equal" and fails the other two.
        const qint64 day = dayStart(examined);
        switch (c.relation) {
        case S::DateEquals:
            return day == c.day;
        case S::DateDoesNotEqual:
            return day != c.day;
        case S::IsLaterThan:
            return day > c.day;
        default:
            return day < c.day;
        }
    }
    default:
        // A relation outside the known ones passes no record.
        return false;
    }
}

bool SubsetSortedData::recordPassesCriteria(
    const QString &identifier, const SubsetSortCriteriaData &criteria, const QString &dateOrdering) const
{
    // Both criteria are prepared on each call, even when the second is not joined. For many
    // records the selection step prepares them once instead.
    const Criterion first = prepareCriterion(criteria.wherePopup1(), criteria.basedOnPopup1(),
        criteria.basedOnIdentifier1(), criteria.whereField1(),
        criteria.treatAsPopup1() == SubsetSortCriteriaData::TreatAsCaseSensitiveText, dateOrdering);
    const Criterion second = prepareCriterion(criteria.wherePopup2(), criteria.basedOnPopup2(),
        criteria.basedOnIdentifier2(), criteria.whereField2(),
        criteria.treatAsPopup2() == SubsetSortCriteriaData::TreatAsCaseSensitiveText, dateOrdering);
    // The select-all flag is not consulted here; the criteria are tested even when it is set.
    return testRecord(recordForIdentifier(identifier), criteria, first, second, fieldIdentifiers(), dateOrdering);
}

bool SubsetSortedData::handleCriterion(const QString &identifier, int wherePopup, int basedOnPopup,
    const QString &fieldIdentifier, const QString &whereField, int treatAsPopup, const QString &dateOrdering) const
{
    const Criterion c = prepareCriterion(wherePopup, basedOnPopup, fieldIdentifier, whereField,
        treatAsPopup == SubsetSortCriteriaData::TreatAsCaseSensitiveText, dateOrdering);
    // Tests one criterion alone, without the AND or OR that may join it to another.
    return testCriterion(c, recordForIdentifier(identifier), fieldIdentifiers(), dateOrdering);
}

bool SubsetSortedData::handleContainsCriterion(const QString &identifier, int basedOnPopup,
    const QString &fieldIdentifier, const QString &whereField, bool caseSensitive, bool negative) const
{
    const Criterion c
        = prepareCriterion(negative ? SubsetSortCriteriaData::DoesNotContain : SubsetSortCriteriaData::Contains,
            basedOnPopup, fieldIdentifier, whereField, caseSensitive, QString());
    // The ordering is left empty because a text relation reads no date. The field list is needed,
    // since a whole-record test walks the fields.
    return testCriterion(c, recordForIdentifier(identifier), fieldIdentifiers(), QString());
}

bool SubsetSortedData::handleTextEqualsCriterion(const QString &identifier, int basedOnPopup,
    const QString &fieldIdentifier, const QString &whereField, bool caseSensitive, bool negative) const
{
    const Criterion c
        = prepareCriterion(negative ? SubsetSortCriteriaData::TextDoesNotEqual : SubsetSortCriteriaData::TextEquals,
            basedOnPopup, fieldIdentifier, whereField, caseSensitive, QString());
    return testCriterion(c, recordForIdentifier(identifier), fieldIdentifiers(), QString());
}

bool SubsetSortedData::handleBeginsWithCriterion(const QString &identifier, int basedOnPopup,
    const QString &fieldIdentifier, const QString &whereField, bool caseSensitive, bool negative) const
{
    const Criterion c
        = prepareCriterion(negative ? SubsetSortCriteriaData::DoesNotBeginWith : SubsetSortCriteriaData::BeginsWith,
            basedOnPopup, fieldIdentifier, whereField, caseSensitive, QString());
    // The field list stays empty because this relation looks at one text, either the free-form
    // text or the named field.
    return testCriterion(c, recordForIdentifier(identifier), {}, QString());
}

bool SubsetSortedData::handleIsEmptyCriterion(
    const QString &identifier, int basedOnPopup, const QString &fieldIdentifier, bool negative) const
{
    const Criterion c
        = prepareCriterion(negative ? SubsetSortCriteriaData::IsNotEmpty : SubsetSortCriteriaData::IsEmpty,
            basedOnPopup, fieldIdentifier, QString(), false, QString());
    return testCriterion(c, recordForIdentifier(identifier), {}, QString());
}

bool SubsetSortedData::handleIsLessThanCriterion(const QString &identifier, int basedOnPopup,
    const QString &fieldIdentifier, const QString &whereField, bool negative) const
{
    // "negative" asks for greater than: equal numbers fail both.
    const Criterion c
        = prepareCriterion(negative ? SubsetSortCriteriaData::IsGreaterThan : SubsetSortCriteriaData::IsLessThan,
            basedOnPopup, fieldIdentifier, whereField, false, QString());
    return testCriterion(c, recordForIdentifier(identifier), {}, QString());
}

bool SubsetSortedData::handleNumberEqualsCriterion(const QString &identifier, int basedOnPopup,
    const QString &fieldIdentifier, const QString &whereField, bool negative) const
{
    const Criterion c
        = prepareCriterion(negative ? SubsetSortCriteriaData::NumberDoesNotEqual : SubsetSortCriteriaData::NumberEquals,
            basedOnPopup, fieldIdentifier, whereField, false, QString());
    // An empty field fails with `negative` true as well as false, so the two calls are not exact
    // opposites.
    return testCriterion(c, recordForIdentifier(identifier), {}, QString());
}

bool SubsetSortedData::handleDateComparison(const QString &identifier, int basedOnPopup, const QString &fieldIdentifier,
    const QString &whereField, int desiredResult, bool negative, const QString &dateOrdering) const
{
    // Only the sign of `desiredResult` counts: 5 acts like 1.
    int relation = SubsetSortCriteriaData::DateEquals;
    if (desiredResult < 0)
        relation = SubsetSortCriteriaData::IsEarlierThan;
    else if (desiredResult > 0)
        relation = SubsetSortCriteriaData::IsLaterThan;
    const Criterion c = prepareCriterion(relation, basedOnPopup, fieldIdentifier, whereField, false, dateOrdering);
    const bool pass = testCriterion(c, recordForIdentifier(identifier), {}, dateOrdering);
    // Negation turns "later" into "same day or earlier". For a record on the criterion's day,
    // `desiredResult` 1 fails the test and passes negated; so does a record whose date does not
    // read.
    return negative ? !pass : pass;
}
