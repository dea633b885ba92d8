/*
 * Keeps sort settings in the inherited keyed storage, with no members of its own, so each getter
 * and its setter must use the same key constant. A getter passes the default to use when its key
 * is absent.
 */
#include "SortCriteriaData.h"

namespace {
const QString primaryKey = QStringLiteral("SortPrimaryFieldIdentifier");
const QString secondaryKey = QStringLiteral("SortSecondaryFieldIdentifier");
const QString compareKey = QStringLiteral("SortCompareSelector");
const QString caseKey = QStringLiteral("SortCaseSensitive");
} // namespace

std::shared_ptr<SortCriteriaData> SortCriteriaData::criteria()
{
    return std::make_shared<SortCriteriaData>();
}

std::shared_ptr<SortCriteriaData> SortCriteriaData::criteriaWithDictionary(const QVariantMap &dictionary)
{
    return makeWithDictionary<SortCriteriaData>(dictionary);
}

QString SortCriteriaData::primaryFieldIdentifier() const
{
    return stringForKey(primaryKey, QStringLiteral("Text"));
}

void SortCriteriaData::setPrimaryFieldIdentifier(const QString &identifier)
{
    setString(identifier, primaryKey);
}

// The fallback is a null string rather than "", because null is what stands for no secondary term.
QString SortCriteriaData::secondaryFieldIdentifier() const
{
    return stringForKey(secondaryKey, QString());
}

void SortCriteriaData::setSecondaryFieldIdentifier(const QString &identifier)
{
    setString(identifier, secondaryKey);
}

// The number is not checked here against CompareKind, so callers must handle values outside 1 to
// 5.
int SortCriteriaData::compareSelector() const
{
    return integerForKey(compareKey, CompareText);
}

void SortCriteriaData::setCompareSelector(int kind)
{
    setInteger(kind, compareKey);
}

bool SortCriteriaData::caseSensitive() const
{
    return boolForKey(caseKey, false);
}

void SortCriteriaData::setCaseSensitive(bool caseSensitive)
{
    setBool(caseSensitive, caseKey);
}
