#pragma once

#include <QList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class HXSortCriteriaData;

/// One element of a sorted list. A dictionary element is shared by reference: every list and caller
/// holding the same element sees changes made through any of them. An element that is not a
/// dictionary (as a malformed file may hold) is kept exactly as it was read, so it is written back
/// unchanged.
class HXSortedEntry
{
public:
    HXSortedEntry() = default;

    /// A new dictionary element holding `dictionary`.
    static HXSortedEntry makeDictionary(const QVariantMap &dictionary = {});
    /// A new element for a stored value: dictionaries become shared dictionary elements, any other
    /// value is kept as it is.
    static HXSortedEntry fromVariant(const QVariant &value);

    bool isNull() const { return !m_dictionary && !m_value.isValid(); }
    bool isDictionary() const { return m_dictionary != nullptr; }
    /// The shared dictionary, or nullptr for an element that is not one.
    QVariantMap *dictionary() const { return m_dictionary.get(); }
    /// The property-list form of the element.
    QVariant toVariant() const;

    /// True when both refer to the same shared dictionary (or are equal plain values).
    bool isSameObject(const HXSortedEntry &other) const;
    /// Type-strict content equality: the same keys with values of the same types and contents.
    friend bool operator==(const HXSortedEntry &a, const HXSortedEntry &b);
    friend bool operator!=(const HXSortedEntry &a, const HXSortedEntry &b) { return !(a == b); }

private:
    std::shared_ptr<QVariantMap> m_dictionary;
    QVariant m_value;
};

using HXSortedArray = QList<HXSortedEntry>;

/// An ordered mutable list of shared entries with the criteria that sorting uses.
class HXSortedData
{
public:
    /// The index that lookups give when nothing is found: the largest signed 32-bit integer.
    static constexpr int notFound = 2147483647;

    HXSortedData();
    HXSortedData(const HXSortedArray &array, std::shared_ptr<HXSortCriteriaData> criteria);
    virtual ~HXSortedData();

    HXSortedData(const HXSortedData &) = delete;
    HXSortedData &operator=(const HXSortedData &) = delete;

    static std::shared_ptr<HXSortedData> sortedData();
    /// A new list over `array` (copied; the entries stay shared), sorted by `criteria`.
    static std::shared_ptr<HXSortedData> sortedDataWithArray(
        const HXSortedArray &array, std::shared_ptr<HXSortCriteriaData> criteria);

    /// A new criteria object of the kind this list sorts by, every key at its default.
    virtual std::shared_ptr<HXSortCriteriaData> sortCriteriaClass() const;

    int count() const { return int(m_sortedArray.size()); }
    /// The entry at `index`; a null entry outside 0 to count-1.
    HXSortedEntry objectAtIndex(int index) const;
    bool isValidIndex(int index) const { return index >= 0 && index < count(); }
    /// Index of the first entry equal to `object`; `notFound` for a null entry or none equal.
    int indexOfObject(const HXSortedEntry &object) const;
    const HXSortedArray &objectEnumerator() const { return m_sortedArray; }

    const HXSortedArray &sortedArray() const { return m_sortedArray; }
    /// Stores a copy of the list; the entries themselves stay shared with the caller.
    virtual void setSortedArray(const HXSortedArray &array);
    /// The list in property-list form.
    QVariantList sortedArrayPropertyList() const;

    std::shared_ptr<HXSortCriteriaData> criteria() const { return m_criteria; }
    void setCriteria(std::shared_ptr<HXSortCriteriaData> criteria);

    /// Reverses the list when the criteria ask for descending order.
    void reverseIfNeeded();

    /// Sorts the entries by their own ordering, then reverses when needed.
    virtual bool sort();

protected:
    /// The list itself, for subclasses that change it in place; they must call sortedArrayChanged().
    HXSortedArray &mutableSortedArray() { return m_sortedArray; }
    /// Called after every change of the order or the membership of the list.
    virtual void sortedArrayChanged() { }

private:
    HXSortedArray m_sortedArray;
    std::shared_ptr<HXSortCriteriaData> m_criteria;
};
