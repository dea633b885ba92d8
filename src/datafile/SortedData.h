#pragma once

#include "SortCriteriaData.h"
#include "data/HXSortedData.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <vector>

class DatafileRecordsData;
class DatafileSettingsData;
class RecordData;

/// The keys of a catalog entry, and typed reads of them that skip elements that are not entries.
namespace CatalogEntry {
inline const QString IdentifierKey = QStringLiteral("Identifier");
inline const QString CurrentlySelectedKey = QStringLiteral("CurrentlySelected");
inline const QString PreviouslySelectedKey = QStringLiteral("PreviouslySelected");

/// The entry's "Identifier"; a null QString when the element is not a dictionary or its "Identifier"
/// is missing or not a string. Every scan of the catalog skips such elements.
QString identifier(const HXSortedEntry &entry);
bool isEntry(const HXSortedEntry &entry);
/// A missing flag reads as false.
bool currentlySelected(const HXSortedEntry &entry);
bool previouslySelected(const HXSortedEntry &entry);
void setCurrentlySelected(const HXSortedEntry &entry, bool selected);
void setPreviouslySelected(const HXSortedEntry &entry, bool selected);
} // namespace CatalogEntry

/// A list of catalog entries over the records of one datafile: makes entries for record identifiers,
/// rebuilds the list from the records, sorts it by terms taken from the records, and can set the list
/// aside and put it back.
///
/// Lookups by identifier go through an index (identifier to the position of its first entry), made
/// when first needed after the list changed wholesale and kept current through single inserts and
/// removals.
class SortedData : public HXSortedData
{
public:
    SortedData();
    ~SortedData() override;

    /// A new catalog over `array` (the stored "Catalog", empty for none) of `records`, with `criteria`
    /// (none: the defaults) and the settings of the same datafile, whose field definitions make the
    /// whole-record text. An empty array is rebuilt from the records and sorted.
    static std::shared_ptr<SortedData> catalogWithSortedArray(const QVariantList &array,
        std::shared_ptr<DatafileRecordsData> records, std::shared_ptr<HXSortCriteriaData> criteria = {},
        std::shared_ptr<DatafileSettingsData> settings = {});
    /// The initialiser behind catalogWithSortedArray(); subclasses extend it.
    virtual void initWithSortedArray(const QVariantList &array, std::shared_ptr<DatafileRecordsData> records,
        std::shared_ptr<HXSortCriteriaData> criteria, std::shared_ptr<DatafileSettingsData> settings);

    std::shared_ptr<HXSortCriteriaData> sortCriteriaClass() const override;
    /// A new entry for `identifier`.
    virtual HXSortedEntry catalogDictionaryWithIdentifier(const QString &identifier) const;

    std::shared_ptr<DatafileRecordsData> records() const { return m_records; }
    void setRecords(std::shared_ptr<DatafileRecordsData> records) { m_records = std::move(records); }
    /// The settings of the catalog's own datafile (field definitions for the whole-record text).
    std::shared_ptr<DatafileSettingsData> settings() const { return m_settings; }
    void setSettings(std::shared_ptr<DatafileSettingsData> settings) { m_settings = std::move(settings); }

    /// The identifier of the entry at `index` of the full order; a null QString outside it or for an
    /// element that is not an entry.
    QString identifierAtIndex(int index) const;
    /// Position of the first entry carrying `identifier`; `notFound` when there is none.
    int indexOfIdentifier(const QString &identifier) const;

    /// Replaces the list by new entries for every record; sorts when `sort` is true.
    void rebuildCatalog(bool sort);
    /// Sets the current list aside and returns it; the catalog then holds new entries for every record,
    /// unsorted. The selection list is not rebuilt.
    HXSortedArray pushCatalog();
    /// Puts back a list returned by pushCatalog(). The selection list is not rebuilt.
    void popCatalog(const HXSortedArray &array);

    /// Sorts the full order by the catalog's criteria, each term computed once per entry.
    bool sort() override;

    /// The text term of `record` (none: a missing record) for one field identifier: "CreatedDate" and
    /// "ModifiedDate" as UTC text, "AllFields" the whole-record text, "Text" (or empty) the free-form
    /// text, else the field's value. A null QString when the value is missing.
    QString termForField(const QString &fieldIdentifier, const RecordData *record) const;
    /// The whole-record text: every field's value (by the datafile's field definitions, in order),
    /// each followed by a tab, then the free-form text.
    QString wholeRecordText(const RecordData *record) const;
    /// The field identifiers of the catalog's datafile, in display order.
    QStringList fieldIdentifiers() const;

    /// The date-parsing locale of a sort: the ordering string under "DateTimeOrdering" for the date
    /// kinds, otherwise the user defaults.
    QVariantMap defaultDateLocale() const;
    /// The user's short date pattern.
    virtual QString getShortDateFormat() const;
    /// The ordering string for reading dates, from getShortDateFormat().
    QString dateOrdering() const;

    /// The value of one field of `record`: a null QString when missing (or no record), else its text.
    static QString fieldValue(const RecordData *record, const QString &fieldIdentifier);

    /// The record an entry names, or nullptr.
    const RecordData *recordForEntry(const HXSortedEntry &entry) const;
    const RecordData *recordForIdentifier(const QString &identifier) const;

protected:
    /// Where a term comes from, resolved once per sort rather than once per entry.
    struct TermSource
    {
        enum Kind { CreatedDate, ModifiedDate, AllFields, Text, Field } kind;
        QString field;
    };
    static TermSource termSource(const QString &fieldIdentifier);
    /// The stored string of one field, without a copy: fieldValue() without its empty text for a null
    /// string. nullptr when there is no record, no value or a value of another type.
    static const QString *storedFieldText(const RecordData *record, const QString &fieldIdentifier);
    QString term(const TermSource &source, const RecordData *record, const QStringList *fields) const;
    QString wholeRecordText(const RecordData *record, const QStringList &fields) const;
    QString termForField(const QString &fieldIdentifier, const RecordData *record, const QStringList *fields) const;
    void sortedArrayChanged() override;
    /// Runs `work` over [0, count) in rangeCount(count) contiguous ranges, numbered in order, one after
    /// the other on the calling thread; each range writes only its own outputs.
    static void forRanges(size_t count, const std::function<void(size_t range, size_t from, size_t to)> &work);
    static size_t rangeCount(size_t count);
    /// Makes the lookup index current.
    void ensureIndex() const;
    /// Appends an entry and keeps the index current without a rebuild.
    void appendEntry(const HXSortedEntry &entry);
    /// Inserts an entry at `position` (0 to count) and keeps the index current without a rebuild.
    /// Unlike a change through mutableSortedArray(), sortedArrayChanged() is not called.
    void insertEntryAt(qsizetype position, const HXSortedEntry &entry);
    /// Removes the entry at `position` (0 to count-1), keeping the index current where it can (else
    /// it is made again when next needed). sortedArrayChanged() is not called.
    void removeEntryAt(qsizetype position);
    /// True when no identifier is carried by more than one entry; makes the index current first.
    bool identifiersAreUnique() const;

private:
    /// Adds an entry now at `position` to a current index.
    void indexEntry(const HXSortedEntry &entry, int position);

private:
    std::shared_ptr<DatafileRecordsData> m_records;
    std::shared_ptr<DatafileSettingsData> m_settings;
    // Identifier to a slot of m_indexPositions, which holds the position of the identifier's first
    // entry (-1: a slot left free by a removal). An insert or removal moves the later positions in
    // that plain array, leaving the hash alone.
    mutable QHash<QString, int> m_identifierIndex;
    mutable std::vector<int> m_indexPositions;
    mutable bool m_indexValid = false;
    // Some identifier is carried by two entries or more (as of the index).
    mutable bool m_indexHasDuplicates = false;
};
