#pragma once

#include "SortValueReader.h"
#include "SortedData.h"
#include "SubsetSortCriteriaData.h"

#include <QDateTime>
#include <QLocale>

#include <vector>

/// The catalog of a datafile: entries carrying the two selection flags, the selection list (the
/// identifiers of the selected entries in catalog order, a cache as of its last rebuild), and the
/// operations that insert, move, delete, include, omit and select.
///
/// While the selection list is current (rebuilt, and changed since only by the operations that
/// rebuild it), those operations change it in place by the position of the entry they touch instead of
/// reading every entry again; the list is then exactly what a rebuild would give.
///
/// Record positions handed around the program are indexes into the selection list.
class SubsetSortedData : public SortedData
{
public:
    static inline const QString SelectionWouldBeEmptyErrorNotification
        = QStringLiteral("SelectionWouldBeEmptyErrorNotification");

    SubsetSortedData();
    ~SubsetSortedData() override;

    static std::shared_ptr<SubsetSortedData> catalogWithSortedArray(const QVariantList &array,
        std::shared_ptr<DatafileRecordsData> records, std::shared_ptr<HXSortCriteriaData> criteria = {},
        std::shared_ptr<DatafileSettingsData> settings = {});
    /// Also selects everything, so a stored "CurrentlySelected" becomes the previous selection.
    void initWithSortedArray(const QVariantList &array, std::shared_ptr<DatafileRecordsData> records,
        std::shared_ptr<HXSortCriteriaData> criteria, std::shared_ptr<DatafileSettingsData> settings) override;

    std::shared_ptr<HXSortCriteriaData> sortCriteriaClass() const override;
    /// A new entry with both flags true.
    HXSortedEntry catalogDictionaryWithIdentifier(const QString &identifier) const override;

    // The selection list.
    int countSelected() const { return int(m_selectedIdentifiers.size()); }
    /// A null QString outside 0 to countSelected-1.
    QString selectedIdentifierAtIndex(int index) const;
    bool isValidSelectedIndex(int index) const { return index >= 0 && index < countSelected(); }
    /// `notFound` for a null identifier or one not in the list.
    int indexOfSelectedIdentifier(const QString &identifier) const;
    bool isSelectedIdentifier(const QString &identifier) const;
    const QStringList &selectedIdentifierEnumerator() const { return m_selectedIdentifiers; }
    const QStringList &selectedIdentifiers() const { return m_selectedIdentifiers; }
    const QStringList &rebuildSelectedIdentifiers();

    // Changing the catalog. Lookups find the first entry carrying an identifier.
    /// After the first entry of `afterIdentifier`; at the end when there is none. Rebuilds.
    void insertIdentifier(const QString &identifier, const QString &afterIdentifier);
    /// At the end, without rebuilding the selection list (callers inserting many rebuild once).
    void insertIdentifierAtEnd(const QString &identifier);
    /// At index 0. Rebuilds.
    void insertIdentifierAtBeginning(const QString &identifier);
    /// Moves the identifier's first entry (and every entry equal to it) to `index`, counted without it;
    /// outside 0 to the remaining count: to the end. Rebuilds.
    void moveIdentifier(const QString &identifier, int index);
    /// Removes the identifier's first entry and every entry equal to it. Rebuilds.
    void deleteIdentifier(const QString &identifier);
    /// deleteIdentifier() for many identifiers in one pass, rebuilding once.
    void deleteIdentifiers(const QStringList &identifiers);
    void includeIdentifier(const QString &identifier, bool rebuild);
    void omitIdentifier(const QString &identifier, bool rebuild);
    /// omitIdentifier() for many identifiers, rebuilding at most once.
    void omitIdentifiers(const QStringList &identifiers, bool rebuild);
    /// Swaps the current and previous selections; when that leaves nothing selected in a non-empty
    /// catalog, swaps back. Always true.
    bool revertToPrevious();
    /// Selects exactly the entries that were not selected; false (nothing changes) when every entry
    /// is selected or there is none.
    bool switchToOmitted();
    /// A select-all selection step with the catalog's own criteria.
    void selectAll();
    /// Sets select-all on (AND and OR off) and makes `criteria` the catalog's criteria.
    void resetSubsetCriteria(const std::shared_ptr<SubsetSortCriteriaData> &criteria);
    /// The selection step: `criteria` become the catalog's; with `fromOmitted` the omitted entries are
    /// tested and the passing ones added, else the selected entries are tested and the failing ones
    /// dropped. Every entry's previous flag takes its former current one. When nothing would remain
    /// selected, posts SelectionWouldBeEmptyErrorNotification (object: this catalog) and reverts.
    bool selectWithCriteria(const std::shared_ptr<SubsetSortCriteriaData> &criteria, bool fromOmitted);
    /// Sorts the full order, then rebuilds the selection list.
    bool sort() override;

    // The criteria test. `dateOrdering` is the ordering string dates are read with.
    /// The whole test of one record: criterion 1, and criterion 2 joined by AND (which wins) or OR.
    bool recordPassesCriteria(
        const QString &identifier, const SubsetSortCriteriaData &criteria, const QString &dateOrdering) const;
    bool handleCriterion(const QString &identifier, int wherePopup, int basedOnPopup, const QString &fieldIdentifier,
        const QString &whereField, int treatAsPopup, const QString &dateOrdering) const;
    bool handleContainsCriterion(const QString &identifier, int basedOnPopup, const QString &fieldIdentifier,
        const QString &whereField, bool caseSensitive, bool negative) const;
    bool handleTextEqualsCriterion(const QString &identifier, int basedOnPopup, const QString &fieldIdentifier,
        const QString &whereField, bool caseSensitive, bool negative) const;
    bool handleBeginsWithCriterion(const QString &identifier, int basedOnPopup, const QString &fieldIdentifier,
        const QString &whereField, bool caseSensitive, bool negative) const;
    bool handleIsEmptyCriterion(
        const QString &identifier, int basedOnPopup, const QString &fieldIdentifier, bool negative) const;
    bool handleIsLessThanCriterion(const QString &identifier, int basedOnPopup, const QString &fieldIdentifier,
        const QString &whereField, bool negative) const;
    bool handleNumberEqualsCriterion(const QString &identifier, int basedOnPopup, const QString &fieldIdentifier,
        const QString &whereField, bool negative) const;
    /// `desiredResult`: -1 earlier, 0 same day, 1 later.
    bool handleDateComparison(const QString &identifier, int basedOnPopup, const QString &fieldIdentifier,
        const QString &whereField, int desiredResult, bool negative, const QString &dateOrdering) const;

private:
    /// One criterion with its value read once for every record it tests.
    struct Criterion
    {
        int relation = 0;
        int basedOn = 0;
        QString fieldIdentifier;
        QString value;
        bool caseSensitive = false;
        double number = 0.0;
        QDateTime date; // the value read as a date; invalid when it does not read
        qint64 day = 0; // start of the value's day
        // The user's locale and its number notation, looked up once for all the records tested.
        QLocale locale;
        SortValueReader::NumberNotation notation;
    };
    Criterion prepareCriterion(int relation, int basedOn, const QString &fieldIdentifier, const QString &value,
        bool caseSensitive, const QString &dateOrdering) const;
    bool testCriterion(const Criterion &criterion, const RecordData *record, const QStringList &fields,
        const QString &dateOrdering) const;
    bool testRecord(const RecordData *record, const SubsetSortCriteriaData &criteria, const Criterion &first,
        const Criterion &second, const QStringList &fields, const QString &dateOrdering) const;
    int wellFormedCount() const;
    void sortedArrayChanged() override;
    /// Inserts an entry into the catalog, keeping a current selection list current.
    void insertEntry(qsizetype position, const HXSortedEntry &entry);
    /// Removes the entry at `position`, keeping a current selection list current.
    void removeEntry(qsizetype position);
    /// Sets the entry's current flag; a current selection list stays current when `keepCurrent`,
    /// else it becomes stale when the flag changed.
    void setEntrySelected(qsizetype position, bool selected, bool keepCurrent);

    QStringList m_selectedIdentifiers;
    // Whether the selection list is what a rebuild would give now; while it is, m_selectionRank holds
    // for each catalog position how many selected entries come before it.
    bool m_selectionCurrent = false;
    std::vector<int> m_selectionRank;
    // Identifier to its first position in the selection list, made when first asked after a rebuild.
    mutable QHash<QString, int> m_selectedIndex;
    mutable bool m_selectedIndexValid = false;
};
