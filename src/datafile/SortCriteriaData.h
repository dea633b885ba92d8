#pragma once

#include "data/HXSortCriteriaData.h"

/// Criteria of a catalog sort: what the primary and secondary terms are taken from, how they
/// compare, case and direction.
class SortCriteriaData : public HXSortCriteriaData
{
public:
    /// Compare kinds ("SortCompareSelector"); any other value sorts as text.
    enum CompareKind {
        CompareText = 1,
        CompareNumbers = 2,
        CompareStandardDates = 3,
        CompareEmailDates = 4,
        CompareWholeRecord = 5,
    };

    static std::shared_ptr<SortCriteriaData> criteria();
    static std::shared_ptr<SortCriteriaData> criteriaWithDictionary(const QVariantMap &dictionary);

    /// "SortPrimaryFieldIdentifier", default "Text".
    QString primaryFieldIdentifier() const;
    void setPrimaryFieldIdentifier(const QString &identifier);
    /// "SortSecondaryFieldIdentifier"; a null string means no secondary term (and removes the key).
    QString secondaryFieldIdentifier() const;
    void setSecondaryFieldIdentifier(const QString &identifier);
    /// "SortCompareSelector", default 1.
    int compareSelector() const;
    void setCompareSelector(int kind);
    /// "SortCaseSensitive", default NO.
    bool caseSensitive() const;
    void setCaseSensitive(bool caseSensitive);
};
