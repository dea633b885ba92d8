/*
 * Keeps a list of entries that name records, orders it by the sort criteria and finds entries by
 * identifier. sort() works in stages: it looks up the records, turns each entry's terms into one
 * text, number or date key, stable-sorts a list of positions by those keys, and rebuilds the entry
 * list from the positions. Identifier lookups go through an index made on first use; appending,
 * inserting and removing keep a valid index up to date or drop it, and sort() drops it. Records
 * stay in the shared collection and are handed around as borrowed pointers.
 */
#include "SortedData.h"

#include "DatafileRecordsData.h"
#include "DatafileSettingsData.h"
#include "RecordData.h"
#include "SortValueReader.h"
#include "platform/HXParallel.h"
#include "platform/HXUserDefaults.h"
#include "platform/HXValue.h"

#include <QLocale>

#include <algorithm>
#include <functional>
#include <vector>

namespace CatalogEntry {

// A null string stands for an entry without an identifier. indexOfIdentifier() answers null with
// notFound, so the result can be passed on unchecked.
QString identifier(const HXSortedEntry &entry)
{
    const QString *id = entry.identifier();
    return id ? *id : QString();
}

bool isEntry(const HXSortedEntry &entry)
{
    return entry.identifier() != nullptr;
}

bool currentlySelected(const HXSortedEntry &entry)
{
    return entry.flag(HXSortedEntry::CurrentlySelected);
}

bool previouslySelected(const HXSortedEntry &entry)
{
    return entry.flag(HXSortedEntry::PreviouslySelected);
}

// Takes a const reference and still changes the entry, so a selection can be set on entries of a
// list that is otherwise just read.
void setCurrentlySelected(const HXSortedEntry &entry, bool selected)
{
    entry.setFlag(HXSortedEntry::CurrentlySelected, selected);
}

void setPreviouslySelected(const HXSortedEntry &entry, bool selected)
{
    entry.setFlag(HXSortedEntry::PreviouslySelected, selected);
}

} // namespace CatalogEntry

namespace {

const QString textIdentifier = QStringLiteral("Text");
const QString createdDateIdentifier = QStringLiteral("CreatedDate");
const QString modifiedDateIdentifier = QStringLiteral("ModifiedDate");
const QString allFieldsIdentifier = QStringLiteral("AllFields");
const QString tab = QStringLiteral("\t");

// Time stamps compared as text are written in UTC, so that their text order stays their time order
// across a change of the clock's offset.
QString stampText(const QDateTime &stamp)
{
    // Null tells the caller that there is no date; sort() then uses its own text for a missing
    // one.
    if (!stamp.isValid())
        return QString();
    // 10:00 at +0100 is written as 09:00:00 +0000. readDateParts() can read this text back under
    // any ordering, because the four-digit first number fixes the sequence as year, month, day.
    return stamp.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
}

enum class KeyKind { Text, Number, Date };

// The text keys of one sort, side by side in one buffer: one allocation for all of them instead of
// one per entry. Keys are kept as offsets while the buffer grows and handed out as views at the end.
class TextKeys
{
public:
    explicit TextKeys(size_t count)
        : m_spans(count)
    {
    }

    void set(size_t i, QStringView text, bool fold)
    {
        m_spans[i] = { m_buffer.size(), 0 };
        append(i, text, fold);
    }

    /// Adds `text` to the end of key `i`, the last one set. Case folding goes character by character,
    /// so a key folded in pieces is the key folded whole.
    void append(size_t i, QStringView text, bool fold)
    {
        const size_t size = size_t(text.size());
        const size_t at = m_buffer.size();
        const char16_t *chars = text.utf16();
        if (!fold) {
            m_buffer.insert(m_buffer.end(), chars, chars + size);
            m_spans[i].length += size;
            return;
        }
        // ASCII folds by mapping A to Z alone; anything else takes the full case folding.
        m_buffer.resize(at + size);
        char16_t *out = m_buffer.data() + at;
        for (size_t k = 0; k < size; ++k) {
            const char16_t c = chars[k];
            if (c >= 0x80) {
                // Drops the ASCII part written so far and folds the whole piece again. Folding can
                // change the length, so the span grows by the folded size, not by the size of
                // `text`.
                m_buffer.resize(at);
                const QString folded = text.toString().toCaseFolded();
                m_buffer.insert(m_buffer.end(), folded.utf16(), folded.utf16() + folded.size());
                m_spans[i].length += size_t(folded.size());
                return;
            }
            out[k] = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
        }
        m_spans[i].length += size;
    }

    // The views point into m_buffer, so they are good until the next set() or append() and no
    // longer than this object lives.
    std::vector<QStringView> views() const
    {
        std::vector<QStringView> keys;
        keys.reserve(m_spans.size());
        for (const Span &span : m_spans)
            keys.emplace_back(m_buffer.data() + span.offset, qsizetype(span.length));
        return keys;
    }

private:
    struct Span
    {
        size_t offset = 0;
        size_t length = 0;
    };
    std::vector<Span> m_spans;
    std::vector<char16_t> m_buffer;
};

// Sorts positions and leaves the keys where they are. Entries with equal keys keep the order they
// had in the list. Text compares by character code, not by the locale's collation, and number keys
// must not be NaN, which readNumber() does not produce.
template <typename Key> void orderBy(std::vector<qsizetype> &order, const std::vector<Key> &keys)
{
    std::stable_sort(
        order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) { return keys[size_t(a)] < keys[size_t(b)]; });
}

} // namespace

size_t SortedData::rangeCount(size_t count)
{
    // Fewer than 16384 entries make one range, 20000 make two, and from 65536 on there are eight.
    constexpr size_t minimumPerRange = 8192;
    return std::min({ size_t(8), std::max(size_t(1), count / minimumPerRange) });
}

void SortedData::forRanges(size_t count, const std::function<void(size_t range, size_t from, size_t to)> &work)
{
    // The work runs on this thread, range after range: like every datafile operation it stays on the
    // main thread, while each range still reads its records together.
    const size_t ranges = rangeCount(count);
    // Each range ends where the next begins, so rounding leaves no gap: 20001 entries in two
    // ranges give 0 to 10000 and 10000 to 20001. An empty list gets one call with an empty range.
    // sort() appends its text keys to one shared buffer, which relies on the ranges running one
    // after another.
    for (size_t r = 0; r < ranges; ++r)
        work(r, count * r / ranges, count * (r + 1) / ranges);
}

SortedData::SortedData() = default;
SortedData::~SortedData() = default;

std::shared_ptr<SortedData> SortedData::catalogWithSortedArray(const QVariantList &array,
    std::shared_ptr<DatafileRecordsData> records, std::shared_ptr<HXSortCriteriaData> criteria,
    std::shared_ptr<DatafileSettingsData> settings)
{
    auto catalog = std::make_shared<SortedData>();
    catalog->initWithSortedArray(array, std::move(records), std::move(criteria), std::move(settings));
    return catalog;
}

void SortedData::initWithSortedArray(const QVariantList &array, std::shared_ptr<DatafileRecordsData> records,
    std::shared_ptr<HXSortCriteriaData> criteria, std::shared_ptr<DatafileSettingsData> settings)
{
    HXSortedArray entries;
    entries.reserve(array.size());
    for (const QVariant &element : array)
        entries.append(HXSortedEntry::fromVariant(element));
    // Each entry holds its record's own identifier string rather than a copy read apart. The entries
    // are nobody else's yet, and the records are only looked at (see HXParallel).
    if (records) {
        constexpr qsizetype piece = 4096;
        const DatafileRecordsData::Collection &collection = records->collection();
        // The piece count is rounded up: 5000 entries make two pieces, one of 4096 and one of 904.
        HXParallel::forEach(int((entries.size() + piece - 1) / piece), [&](int p) {
            for (qsizetype i = p * piece, end = std::min(entries.size(), i + piece); i < end; ++i) {
                const HXSortedEntry &entry = entries.at(i);
                if (const QString *id = entry.identifier())
                    if (const auto it = collection.constFind(*id); it != collection.cend())
                        entry.shareIdentifier(it.key());
            }
        });
    }
    setSortedArray(entries);
    setCriteria(criteria ? std::move(criteria) : sortCriteriaClass());
    m_records = std::move(records);
    m_settings = std::move(settings);
    // Comes last because rebuildCatalog() reads m_records and sort() reads the criteria. An array
    // that is not empty keeps the order it was given in.
    if (array.isEmpty())
        rebuildCatalog(true);
}

std::shared_ptr<HXSortCriteriaData> SortedData::sortCriteriaClass() const
{
    return SortCriteriaData::criteria();
}

HXSortedEntry SortedData::catalogDictionaryWithIdentifier(const QString &identifier) const
{
    return HXSortedEntry::makeEntry(identifier);
}

QString SortedData::identifierAtIndex(int index) const
{
    return CatalogEntry::identifier(objectAtIndex(index));
}

// Marks the index as stale; the next lookup makes it again, so several changes in a row cost one
// rebuild.
void SortedData::sortedArrayChanged()
{
    m_indexValid = false;
}

// The index has two levels: the hash gives a slot, and m_indexPositions gives that slot's place in
// the list. Inserting and removing can then shift plain integers instead of rewriting the hash's
// values. For the identifiers A, B, A the slots are A = 0 and B = 1, their positions 0 and 1, and
// the duplicate flag is set.
void SortedData::ensureIndex() const
{
    if (m_indexValid)
        return;
    m_identifierIndex.clear();
    m_indexPositions.clear();
    m_indexHasDuplicates = false;
    const HXSortedArray &entries = sortedArray();
    m_identifierIndex.reserve(entries.size());
    m_indexPositions.reserve(size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString *id = entries.at(i).identifier();
        if (!id)
            continue;
        // The first entry keeps the identifier; a later one only marks the duplicate.
        const qsizetype before = m_identifierIndex.size();
        // operator[] inserts a new identifier, so comparing the sizes tells new from known with a
        // single lookup.
        int &slot = m_identifierIndex[*id];
        if (m_identifierIndex.size() == before) {
            m_indexHasDuplicates = true;
            continue;
        }
        slot = int(m_indexPositions.size());
        m_indexPositions.push_back(int(i));
    }
    m_indexValid = true;
}

bool SortedData::identifiersAreUnique() const
{
    ensureIndex();
    return !m_indexHasDuplicates;
}

int SortedData::indexOfIdentifier(const QString &identifier) const
{
    if (identifier.isNull())
        return notFound;
    ensureIndex();
    auto it = m_identifierIndex.constFind(identifier);
    if (it == m_identifierIndex.cend())
        return notFound;
    // Entries are shared: a caller may have changed an "Identifier" in place since the index was made.
    const int index = m_indexPositions[size_t(*it)];
    if (CatalogEntry::identifier(sortedArray().at(index)) != identifier) {
        m_indexValid = false;
        ensureIndex();
        it = m_identifierIndex.constFind(identifier);
        // One rebuild is enough: the new index was just read from the list, so its answer needs no
        // second check.
        return it == m_identifierIndex.cend() ? notFound : m_indexPositions[size_t(*it)];
    }
    return index;
}

// Expects the entry to be in the list and the other positions to be shifted already. For a
// duplicate the smaller position wins, which is the one ensureIndex() would find going from the
// front.
void SortedData::indexEntry(const HXSortedEntry &entry, int position)
{
    const QString *id = entry.identifier();
    if (!id)
        return;
    const qsizetype before = m_identifierIndex.size();
    int &slot = m_identifierIndex[*id];
    if (m_identifierIndex.size() != before) {
        slot = int(m_indexPositions.size());
        m_indexPositions.push_back(position);
    } else {
        m_indexHasDuplicates = true;
        int &first = m_indexPositions[size_t(slot)];
        first = std::min(first, position);
    }
}

void SortedData::appendEntry(const HXSortedEntry &entry)
{
    mutableSortedArray().append(entry);
    if (m_indexValid)
        indexEntry(entry, count() - 1);
}

void SortedData::insertEntryAt(qsizetype position, const HXSortedEntry &entry)
{
    mutableSortedArray().insert(position, entry);
    if (!m_indexValid)
        return;
    const int from = int(position);
    // Shifting comes before indexEntry(), or the new entry's own position would move too.
    // Inserting at 1 turns the positions 0, 1, 2 into 0, 2, 3. Free slots hold -1 and keep it,
    // because `from` is not negative.
    for (int &index : m_indexPositions)
        index += index >= from ? 1 : 0;
    indexEntry(entry, from);
}

void SortedData::removeEntryAt(qsizetype position)
{
    // Copied first, because the identifier is still needed after the entry has left the list.
    const HXSortedEntry entry = sortedArray().at(position);
    mutableSortedArray().remove(position);
    if (!m_indexValid)
        return;
    const int at = int(position);
    if (const QString *id = entry.identifier()) {
        // With duplicates the identifier's next entry would have to be searched for; an identifier
        // changed in place no longer names its position. Free slots are gathered when the index is
        // made again.
        const auto it = m_identifierIndex.constFind(*id);
        // The last condition limits the free slots: with 100 identifiers in the hash, the index is
        // dropped once there are more than 1224 slots.
        if (m_indexHasDuplicates || it == m_identifierIndex.cend() || m_indexPositions[size_t(*it)] != at
            || m_indexPositions.size() > 2 * size_t(m_identifierIndex.size()) + 1024) {
            m_indexValid = false;
            return;
        }
        // The slot is marked free, not erased, since the hash holds slot numbers and erasing one
        // would shift those after it.
        m_indexPositions[size_t(*it)] = -1;
        m_identifierIndex.erase(it);
    }
    for (int &index : m_indexPositions)
        index -= index > at ? 1 : 0;
}

// Makes one new entry per record in the collection's own order, so flags set on the previous
// entries are not carried over. Without records the list becomes empty.
void SortedData::rebuildCatalog(bool sort)
{
    HXSortedArray entries;
    if (m_records) {
        const auto &collection = m_records->collection();
        entries.reserve(collection.size());
        for (auto it = collection.constBegin(); it != collection.constEnd(); ++it)
            entries.append(catalogDictionaryWithIdentifier(it.key()));
    }
    setSortedArray(entries);
    if (sort)
        this->sort();
}

// Hands back the current list and puts an unsorted one of the whole collection in its place. The
// caller has to keep the returned array for popCatalog(), as it is not stored here.
HXSortedArray SortedData::pushCatalog()
{
    HXSortedArray current = sortedArray();
    rebuildCatalog(false);
    return current;
}

void SortedData::popCatalog(const HXSortedArray &array)
{
    setSortedArray(array);
}

// The pointer is borrowed from the collection and must not be used after the record has left it.
// Null covers absent records, a null identifier and an unknown one.
const RecordData *SortedData::recordForIdentifier(const QString &identifier) const
{
    if (!m_records || identifier.isNull())
        return nullptr;
    const auto &collection = m_records->collection();
    const auto it = collection.constFind(identifier);
    return it == collection.cend() ? nullptr : it->get();
}

const RecordData *SortedData::recordForEntry(const HXSortedEntry &entry) const
{
    const QString *id = entry.identifier();
    return id ? recordForIdentifier(*id) : nullptr;
}

QStringList SortedData::fieldIdentifiers() const
{
    QStringList identifiers;
    if (!m_settings)
        return identifiers;
    for (const QVariant &definition : m_settings->fields()) {
        const QVariant id = definition.toMap().value(CatalogEntry::IdentifierKey);
        identifiers.append(HXValue::toString(id, QStringLiteral("")));
    }
    return identifiers;
}

// A null result means that the record or the field is missing, an empty one that the field is
// there without text. sort() depends on the difference: a missing number is keyed as -399999999,
// an empty one as -400000000.
QString SortedData::fieldValue(const RecordData *record, const QString &fieldIdentifier)
{
    if (!record)
        return QString();
    const QVariantMap &fields = record->fields();
    const auto it = fields.constFind(fieldIdentifier);
    if (it == fields.cend())
        return QString();
    QString value
        = it->typeId() == QMetaType::QString ? *static_cast<const QString *>(it->constData()) : HXValue::toString(*it);
    if (value.isNull())
        value = QStringLiteral("");
    return value;
}

// Null covers a missing field as well as a value that is not a string. sort() then falls back on
// fieldValue() or term(), which convert the value or report it missing.
const QString *SortedData::storedFieldText(const RecordData *record, const QString &fieldIdentifier)
{
    if (!record)
        return nullptr;
    const QVariantMap &fields = record->fields();
    const auto it = fields.constFind(fieldIdentifier);
    if (it == fields.cend() || it->typeId() != QMetaType::QString)
        return nullptr;
    return static_cast<const QString *>(it->constData());
}

QString SortedData::wholeRecordText(const RecordData *record) const
{
    return wholeRecordText(record, fieldIdentifiers());
}

QString SortedData::wholeRecordText(const RecordData *record, const QStringList &fields) const
{
    QString text;
    for (const QString &field : fields) {
        text += fieldValue(record, field);
        // A missing field still gets its tab, so the columns stay aligned: "Ann", a missing second
        // field and the text "note" give "Ann", two tabs and "note".
        text += tab;
    }
    if (record)
        text += record->textString();
    return text;
}

QString SortedData::termForField(const QString &fieldIdentifier, const RecordData *record) const
{
    return termForField(fieldIdentifier, record, nullptr);
}

// Settles once what the identifier stands for, so that term() switches on a kind for each record
// instead of comparing strings. A null or empty identifier means the record's text.
SortedData::TermSource SortedData::termSource(const QString &fieldIdentifier)
{
    if (fieldIdentifier == createdDateIdentifier)
        return { TermSource::CreatedDate, QString() };
    if (fieldIdentifier == modifiedDateIdentifier)
        return { TermSource::ModifiedDate, QString() };
    if (fieldIdentifier == allFieldsIdentifier)
        return { TermSource::AllFields, QString() };
    if (fieldIdentifier.isEmpty() || fieldIdentifier == textIdentifier)
        return { TermSource::Text, QString() };
    return { TermSource::Field, fieldIdentifier };
}

QString SortedData::termForField(
    const QString &fieldIdentifier, const RecordData *record, const QStringList *fields) const
{
    return term(termSource(fieldIdentifier), record, fields);
}

QString SortedData::term(const TermSource &source, const RecordData *record, const QStringList *fields) const
{
    if (!record)
        return QString();
    switch (source.kind) {
    case TermSource::CreatedDate:
        return stampText(record->createdDate());
    case TermSource::ModifiedDate:
        return stampText(record->modifiedDate());
    case TermSource::AllFields:
        return fields ? wholeRecordText(record, *fields) : wholeRecordText(record);
    case TermSource::Text: {
        QString text = record->textString();
        if (text.isNull())
            text = QStringLiteral("");
        return text;
    }
    case TermSource::Field:
        break;
    }
    return fieldValue(record, source.field);
}

QString SortedData::getShortDateFormat() const
{
    return QLocale().dateFormat(QLocale::ShortFormat);
}

QString SortedData::dateOrdering() const
{
    return SortValueReader::dateOrdering(getShortDateFormat());
}

QVariantMap SortedData::defaultDateLocale() const
{
    const auto sortCriteria = std::dynamic_pointer_cast<SortCriteriaData>(criteria());
    const int kind = sortCriteria ? sortCriteria->compareSelector() : SortCriteriaData::CompareText;
    if (kind == SortCriteriaData::CompareStandardDates || kind == SortCriteriaData::CompareEmailDates)
        return { { QStringLiteral("DateTimeOrdering"), dateOrdering() } };
    QVariantMap defaults = HXUserDefaults::standardUserDefaults().registeredDefaults();
    const QVariantMap persistent = HXUserDefaults::standardUserDefaults().persistentDomain();
    // Persistent values replace registered ones of the same name.
    for (auto it = persistent.constBegin(); it != persistent.constEnd(); ++it)
        defaults.insert(it.key(), it.value());
    return defaults;
}

bool SortedData::sort()
{
    const auto sortCriteria = std::dynamic_pointer_cast<SortCriteriaData>(criteria());
    const SortCriteriaData defaults;
    const SortCriteriaData &c = sortCriteria ? *sortCriteria : defaults;
    const int compareKind = c.compareSelector();
    const QString primary = c.primaryFieldIdentifier();
    const QString secondary = c.secondaryFieldIdentifier();
    const bool caseSensitive = c.caseSensitive();
    const bool dates
        = compareKind == SortCriteriaData::CompareStandardDates || compareKind == SortCriteriaData::CompareEmailDates;

    KeyKind kind = KeyKind::Text;
    // Number and date keys hold a single value, so a secondary field makes the key text even when
    // the criteria compare numbers; "10" then comes before "9".
    if (compareKind != SortCriteriaData::CompareWholeRecord && secondary.isNull()) {
        if (compareKind == SortCriteriaData::CompareNumbers)
            kind = KeyKind::Number;
        else if (dates)
            kind = KeyKind::Date;
    }

    const HXSortedArray &entries = sortedArray();
    const size_t n = size_t(entries.size());
    // term() gets a pointer to this list and so does not ask the settings itself; the list must be
    // filled whenever a key takes in all fields.
    const QStringList fields = compareKind == SortCriteriaData::CompareWholeRecord || primary == allFieldsIdentifier
            || secondary == allFieldsIdentifier
        ? fieldIdentifiers()
        : QStringList();
    const QString ordering = kind == KeyKind::Date ? dateOrdering() : QString();
    const TermSource primarySource = termSource(primary);
    const TermSource secondarySource = termSource(secondary);
    const QLocale locale;
    const SortValueReader::NumberNotation notation(locale);
    const qint64 noDateKey = SortValueReader::noDate().toMSecsSinceEpoch();
    // Whatever the ordering, a date key made from this is 1 January 100. With the year last it
    // reads as that date; otherwise 0100 lands on the day or the month, the reading fails and
    // noDateKey is used.
    const QString missingDate = QStringLiteral("01/01/0100");
    const QString missingNumber = QStringLiteral("-399999999");
    const QString empty = QStringLiteral("");

    TextKeys textKeys(kind == KeyKind::Text ? n : 0);
    std::vector<double> numberKeys;
    std::vector<qint64> dateKeys;
    switch (kind) {
    case KeyKind::Text:
        break;
    case KeyKind::Number:
        numberKeys.resize(n);
        break;
    case KeyKind::Date:
        dateKeys.resize(n);
        break;
    }

    // Every term once per entry; the ordering below compares ready keys only. A range first looks
    // up all its records, then reads all their terms: with the two apart, the memory reads of many
    // entries overlap instead of waiting on one lookup after another.
    std::vector<const RecordData *> records(n);
    // Dates in local time get their zone offset afterwards, on this thread, through one cache of the
    // months' offsets; the ranges only read the dates.
    struct LocalDate
    {
        SortValueReader::DateParts parts;
        int year = 0;
        int month = 0;
    };
    std::vector<LocalDate> localDates(kind == KeyKind::Date ? n : 0);
    std::vector<char> isLocal(kind == KeyKind::Date ? n : 0);
    // A date with a zone gets its final key here. A local one leaves its wall-clock value in
    // dateKeys and sets isLocal, and the pass after the ranges turns that value into the real key.
    const auto takeDate = [&](size_t i, const SortValueReader::DateParts &parts) {
        if (parts.zone != SortValueReader::DateParts::Local) {
            dateKeys[i] = SortValueReader::DateKeys::fixedZoneKey(parts);
            return;
        }
        LocalDate &local = localDates[i];
        local.parts = parts;
        parts.date.getDate(&local.year, &local.month, nullptr);
        dateKeys[i] = SortValueReader::DateKeys::wallClockKey(parts);
        isLocal[i] = 1;
    };
    const auto computeKeys = [&](size_t, size_t from, size_t to) {
        const QLocale readingLocale = locale;
        for (size_t i = from; i < to; ++i)
            records[i] = recordForEntry(entries.at(qsizetype(i)));
        for (size_t i = from; i < to; ++i) {
            const RecordData *record = records[i];
            if (compareKind == SortCriteriaData::CompareWholeRecord) {
                // wholeRecordText(), written straight into the key.
                textKeys.set(i, QStringView(), !caseSensitive);
                for (const QString &field : fields) {
                    if (const QString *stored = storedFieldText(record, field))
                        textKeys.append(i, *stored, !caseSensitive);
                    else
                        textKeys.append(i, fieldValue(record, field), !caseSensitive);
                    textKeys.append(i, tab, false);
                }
                if (record)
                    textKeys.append(i, record->textString(), !caseSensitive);
                continue;
            }
            // A field's stored string is read in place, without a copy.
            if (primarySource.kind == TermSource::Field && (kind != KeyKind::Text || secondary.isNull())) {
                if (const QString *stored = storedFieldText(record, primarySource.field)) {
                    if (kind == KeyKind::Text) {
                        textKeys.set(i, *stored, !caseSensitive);
                    } else if (kind == KeyKind::Number) {
                        // An empty field sorts below a missing one, and a text that does not read
                        // gets 0 from readNumber() and so sorts with the zeros.
                        numberKeys[i]
                            = stored->isEmpty() ? -400000000.0 : SortValueReader::readNumber(*stored, notation);
                    } else {
                        SortValueReader::DateParts parts;
                        if (stored->isEmpty()
                            || !SortValueReader::readDateParts(*stored, ordering, readingLocale, &parts))
                            dateKeys[i] = noDateKey;
                        else
                            takeDate(i, parts);
                    }
                    continue;
                }
            }
            QString term = this->term(primarySource, record, &fields);
            // Tests `dates`, not `kind`, so a date sort with a secondary field also gets the text
            // for a missing date in its joined key.
            if (term.isNull())
                term = dates ? missingDate : compareKind == SortCriteriaData::CompareNumbers ? missingNumber : empty;
            switch (kind) {
            case KeyKind::Text:
                if (!secondary.isNull()) {
                    // The tab ends the primary term and is lower than any printable character, so
                    // "Smith" with whatever follows comes before "Smithson".
                    term += tab;
                    term += this->term(secondarySource, record, &fields);
                }
                textKeys.set(i, term, !caseSensitive);
                break;
            case KeyKind::Number:
                numberKeys[i] = term.isEmpty() ? -400000000.0 : SortValueReader::readNumber(term, notation);
                break;
            case KeyKind::Date: {
                SortValueReader::DateParts parts;
                if (term.isEmpty() || !SortValueReader::readDateParts(term, ordering, readingLocale, &parts)) {
                    dateKeys[i] = noDateKey;
                } else {
                    takeDate(i, parts);
                }
                break;
            }
            }
        }
    };
    forRanges(n, computeKeys);
    if (kind == KeyKind::Date) {
        // Lives for one sort, so offsets remembered here are not reused after a later change of
        // the system's time zone.
        SortValueReader::DateKeys dateKeyMaker;
        for (size_t i = 0; i < n; ++i) {
            if (isLocal[i]) {
                const LocalDate &local = localDates[i];
                dateKeys[i] = dateKeyMaker.localKey(local.parts, local.year, local.month, dateKeys[i]);
            }
        }
    }

    // After sorting, order[k] is the old position of the entry that belongs at k.
    std::vector<qsizetype> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = qsizetype(i);
    switch (kind) {
    case KeyKind::Text:
        orderBy(order, textKeys.views());
        break;
    case KeyKind::Number:
        orderBy(order, numberKeys);
        break;
    case KeyKind::Date:
        orderBy(order, dateKeys);
        break;
    }

    // The entries are moved when the list is not shared with a caller's copy, which spares a
    // reference-count update on every entry; a shared list is copied in ranges.
    HXSortedArray &current = mutableSortedArray();
    HXSortedArray sorted { HXSortedArray(qsizetype(n)) };
    HXSortedEntry *out = sorted.data();
    if (current.isDetached()) {
        HXSortedEntry *in = current.data();
        // Each position occurs once in `order`, so no entry is moved from twice.
        for (size_t k = 0; k < n; ++k)
            out[k] = std::move(in[order[k]]);
    } else {
        const HXSortedEntry *in = std::as_const(current).constData();
        forRanges(n, [&](size_t, size_t from, size_t to) {
            // The first loop fetches up to 16 entries; after that each step asks for the one 16
            // places on, so that it is likely to be in the cache when its turn comes. The bound
            // keeps the index inside the range.
            constexpr size_t ahead = 16;
            for (size_t k = from; k < std::min(from + ahead, to); ++k)
                in[order[k]].prefetch();
            for (size_t k = from; k < to; ++k) {
                if (k + ahead < to)
                    in[order[k + ahead]].prefetch();
                out[k] = in[order[k]];
            }
        });
    }
    current = std::move(sorted);
    // The entries have new places, so positions in an index made before the sort are wrong.
    sortedArrayChanged();
    reverseIfNeeded();
    return true;
}
