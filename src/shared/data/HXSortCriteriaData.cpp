/*
 * Makes sort criteria, either with default values or over a stored dictionary, and hands them out
 * under shared ownership.
 */
#include "HXSortCriteriaData.h"

HXSortCriteriaData::~HXSortCriteriaData() = default;

std::shared_ptr<HXSortCriteriaData> HXSortCriteriaData::criteria()
{
    return std::make_shared<HXSortCriteriaData>();
}

std::shared_ptr<HXSortCriteriaData> HXSortCriteriaData::criteriaWithDictionary(const QVariantMap &dictionary)
{
    return makeWithDictionary<HXSortCriteriaData>(dictionary);
}
