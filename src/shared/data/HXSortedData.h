#pragma once

#include <QList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class HXSortCriteriaData;

/// One element of a sorted list: a dictionary shared by reference, so that every list and caller
/// holding the same element sees changes made through any of them. An element that is not a
/// dictionary (as a malformed file may hold) is kept exactly as it was read and written back unchanged.
///
/// The catalog reads "Identifier", "CurrentlySelected" and "PreviouslySelected" of every element in
/// every scan, so an "Identifier" string and boolean flags are held as typed members beside the other
/// keys instead of being looked up in a map each time. A value of another type under one of these
/// keys stays among the other keys, exactly as read.
class HXSortedEntry
{
public:
    enum Flag { CurrentlySelected, PreviouslySelected };
    static inline const QString IdentifierKey = QStringLiteral("Identifier");
    static inline const QString CurrentlySelectedKey = QStringLiteral("CurrentlySelected");
    static inline const QString PreviouslySelectedKey = QStringLiteral("PreviouslySelected");

    HXSortedEntry() = default;

    /// A new dictionary element holding `dictionary`.
    static HXSortedEntry makeDictionary(const QVariantMap &dictionary = {});
    /// A new dictionary element with a string "Identifier" and, when given, the two flags.
    static HXSortedEntry makeEntry(const QString &identifier);
    static HXSortedEntry makeEntry(const QString &identifier, bool currentlySelected, bool previouslySelected);
    /// A new element for a stored value: dictionaries become shared dictionary elements, a value holding
    /// an element (made while reading) gives that element, any other value is kept as it is.
    static HXSortedEntry fromVariant(const QVariant &value);

    bool isNull() const { return !m_data && !m_value.isValid(); }
    bool isDictionary() const { return m_data != nullptr; }

    /// The dictionary form (a copy); empty for an element that is not a dictionary.
    QVariantMap dictionary() const;
    /// The property-list form of the element.
    QVariant toVariant() const;
    /// One key of a dictionary element; invalid when missing.
    QVariant value(const QString &key) const;
    /// Sets one key of a dictionary element (an invalid value removes it); nothing for other elements.
    /// The element is shared, so every holder sees the change.
    void setValue(const QString &key, const QVariant &value) const;

    /// The "Identifier" string, or nullptr when the element is not a dictionary or its "Identifier" is
    /// missing or not a string.
    const QString *identifier() const { return m_data && m_data->hasIdentifier ? &m_data->identifier : nullptr; }
    /// Holds `same`, a string equal to the "Identifier" string, instead of its own: equal strings held
    /// elsewhere (the records' identifiers) are then held once. Nothing when they differ.
    void shareIdentifier(const QString &same) const
    {
        if (m_data && m_data->hasIdentifier && m_data->identifier == same)
            m_data->identifier = same;
    }
    /// A flag read as a boolean (missing: false).
    bool flag(Flag flag) const;
    /// Stores a boolean flag; nothing for an element that is not a dictionary.
    void setFlag(Flag flag, bool value) const;

    /// Hints the processor to fetch the shared dictionary, for loops that will read many entries in
    /// an order unrelated to where they lie in memory. Changes nothing.
    void prefetch() const
    {
        if (m_data)
            __builtin_prefetch(m_data.get());
    }
    /// As prefetch(), for the "Identifier" string's own storage; call it once the dictionary itself
    /// has been fetched.
    void prefetchIdentifier() const
    {
        if (m_data && m_data->hasIdentifier)
            __builtin_prefetch(m_data->identifier.data_ptr().d_ptr());
    }

    /// True when both refer to the same shared dictionary (or are equal plain values).
    bool isSameObject(const HXSortedEntry &other) const;
    /// Type-strict content equality: the same keys with values of the same types and contents.
    friend bool operator==(const HXSortedEntry &a, const HXSortedEntry &b);
    friend bool operator!=(const HXSortedEntry &a, const HXSortedEntry &b) { return !(a == b); }

private:
    struct Data
    {
        QString identifier;
        bool hasIdentifier = false;
        // Per flag: whether a boolean is held, and its value. A flag of another type is in `others`.
        bool hasFlag[2] = { false, false };
        bool flags[2] = { false, false };
        QVariantMap others;
    };
    static void assign(Data &data, const QString &key, const QVariant &value);

    std::shared_ptr<Data> m_data;
    QVariant m_value;
};

// A shared pointer and a QVariant move as plain bytes, so inserting into a long list is one memmove.
Q_DECLARE_TYPEINFO(HXSortedEntry, Q_RELOCATABLE_TYPE);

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
