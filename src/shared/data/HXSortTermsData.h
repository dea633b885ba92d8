#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

/// One pair of a term list: the sort key (a string, a number or a date) and the item it sorts.
class HXSortTermsBitData
{
public:
    HXSortTermsBitData() = default;
    HXSortTermsBitData(const QVariant &term, const QVariant &object);
    static HXSortTermsBitData sortTermWithTerm(const QVariant &term, const QVariant &object);

    const QVariant &term() const { return m_term; }
    const QVariant &object() const { return m_object; }

    /// Orders by the terms' own ordering (strings, numbers, dates); terms that cannot be compared are
    /// equal. Negative, zero or positive.
    int compare(const HXSortTermsBitData &other) const;
    /// As compare(), with strings compared ignoring case.
    int caseInsensitiveCompare(const HXSortTermsBitData &other) const;

    QString description() const;

private:
    QVariant m_term;
    QVariant m_object;
};

/// A list of (term, object) pairs that sorts its objects by their terms.
class HXSortTermsData
{
public:
    using TermFunction = std::function<QVariant(const QVariant &object)>;

    static std::shared_ptr<HXSortTermsData> sortTerms();

    /// Appends a pair; both must be present.
    void addTerm(const QVariant &term, const QVariant &object);
    /// Appends pairs from two lists of equal length, in step.
    void addTermsFromArray(const QVariantList &terms, const QVariantList &objects);

    bool sort() { return sortCaseSensitive(false); }
    /// Orders the pairs by their terms, ascending (stable); every key is prepared once beforehand.
    bool sortCaseSensitive(bool caseSensitive);

    QVariantList terms() const;
    QVariantList objects() const;
    int count() const { return int(m_collection.size()); }
    const QList<HXSortTermsBitData> &collection() const { return m_collection; }

    /// Adds a pair per object with the term `term` gives, sorts case-insensitively and returns the
    /// objects in sorted order.
    QVariantList sortObjectsFromArray(const QVariantList &array, const TermFunction &term);
    static QVariantList makeSortObjectsFromArray(const QVariantList &array, const TermFunction &term);

    QString description() const;

private:
    QList<HXSortTermsBitData> m_collection;
};
