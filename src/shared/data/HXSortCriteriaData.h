#pragma once

#include "HXKeyedAccessorData.h"

#include <memory>

/// Criteria of a sort, typed values by key over one dictionary. This level knows only the direction.
class HXSortCriteriaData : public HXKeyedAccessorData
{
public:
    static inline const QString DescendingKey = QStringLiteral("HXSortDescending");

    HXSortCriteriaData() = default;
    ~HXSortCriteriaData() override;

    /// New criteria with every key at its default.
    static std::shared_ptr<HXSortCriteriaData> criteria();
    /// New criteria over a copy of a stored dictionary; none when its "DataFormat" is newer than 1.
    static std::shared_ptr<HXSortCriteriaData> criteriaWithDictionary(const QVariantMap &dictionary);

    /// "HXSortDescending", default NO: reverse the order after sorting.
    bool descending() const { return boolForKey(DescendingKey, false); }
    void setDescending(bool descending) { setBool(descending, DescendingKey); }
};
