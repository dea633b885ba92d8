/*
 * Keeps the settings of a one- or two-part record selection as typed values in the key dictionary
 * of the base class, next to the sort keys. Each getter reads one key and passes a fallback for
 * when it is absent; each setter writes that same key, so no state is held outside the dictionary.
 * The accessors neither check codes against the enums nor adjust related keys, so keeping the
 * settings consistent is up to the caller.
 */
#include "SubsetSortCriteriaData.h"

namespace {
// These strings are the storage format: changing one makes values already saved under the old key
// read as their fallbacks.
const QString basedOn1Key = QStringLiteral("SubsetBasedOnPopup1");
const QString basedOn2Key = QStringLiteral("SubsetBasedOnPopup2");
// The stored key names carry a doubled "i"; files depend on them as written.
const QString identifier1Key = QStringLiteral("SubsetBasedOnIdentifiier1");
const QString identifier2Key = QStringLiteral("SubsetBasedOnIdentifiier2");
const QString treatAs1Key = QStringLiteral("SubsetTreatAsPopup1");
const QString treatAs2Key = QStringLiteral("SubsetTreatAsPopup2");
const QString where1Key = QStringLiteral("SubsetWherePopup1");
const QString where2Key = QStringLiteral("SubsetWherePopup2");
const QString whereField1Key = QStringLiteral("SubsetWhereField1");
const QString whereField2Key = QStringLiteral("SubsetWhereField2");
const QString andKey = QStringLiteral("SubsetAndSelect");
const QString orKey = QStringLiteral("SubsetOrSelect");
const QString selectAllKey = QStringLiteral("SubsetSelectAll");
} // namespace

std::shared_ptr<SubsetSortCriteriaData> SubsetSortCriteriaData::criteria()
{
    return std::make_shared<SubsetSortCriteriaData>();
}

std::shared_ptr<SubsetSortCriteriaData> SubsetSortCriteriaData::criteriaWithDictionary(const QVariantMap &dictionary)
{
    return makeWithDictionary<SubsetSortCriteriaData>(dictionary);
}

// The fallback 0 lies outside the named codes, which start at 1000, so an unset popup reads as a
// field position and not as BasedOnWholeRecord.
int SubsetSortCriteriaData::basedOnPopup1() const
{
    return integerForKey(basedOn1Key, 0);
}
void SubsetSortCriteriaData::setBasedOnPopup1(int code)
{
    setInteger(code, basedOn1Key);
}
int SubsetSortCriteriaData::basedOnPopup2() const
{
    return integerForKey(basedOn2Key, 0);
}
void SubsetSortCriteriaData::setBasedOnPopup2(int code)
{
    setInteger(code, basedOn2Key);
}
QString SubsetSortCriteriaData::basedOnIdentifier1() const
{
    return stringForKey(identifier1Key, QStringLiteral(""));
}
void SubsetSortCriteriaData::setBasedOnIdentifier1(const QString &identifier)
{
    setString(identifier, identifier1Key);
}
QString SubsetSortCriteriaData::basedOnIdentifier2() const
{
    return stringForKey(identifier2Key, QStringLiteral(""));
}
void SubsetSortCriteriaData::setBasedOnIdentifier2(const QString &identifier)
{
    setString(identifier, identifier2Key);
}
// With no stored code this gives 0, which equals neither TreatAsCaseInsensitiveText (1000) nor
// TreatAsCaseSensitiveText (1001).
int SubsetSortCriteriaData::treatAsPopup1() const
{
    return integerForKey(treatAs1Key, 0);
}
void SubsetSortCriteriaData::setTreatAsPopup1(int code)
{
    setInteger(code, treatAs1Key);
}
int SubsetSortCriteriaData::treatAsPopup2() const
{
    return integerForKey(treatAs2Key, 0);
}
void SubsetSortCriteriaData::setTreatAsPopup2(int code)
{
    setInteger(code, treatAs2Key);
}
QString SubsetSortCriteriaData::whereField1() const
{
    return stringForKey(whereField1Key, QStringLiteral(""));
}
void SubsetSortCriteriaData::setWhereField1(const QString &value)
{
    setString(value, whereField1Key);
}
QString SubsetSortCriteriaData::whereField2() const
{
    return stringForKey(whereField2Key, QStringLiteral(""));
}
void SubsetSortCriteriaData::setWhereField2(const QString &value)
{
    setString(value, whereField2Key);
}
// No Relation has the value 0, so code that switches on the result needs a branch for a relation
// that was never set.
int SubsetSortCriteriaData::wherePopup1() const
{
    return integerForKey(where1Key, 0);
}
void SubsetSortCriteriaData::setWherePopup1(int code)
{
    setInteger(code, where1Key);
}
int SubsetSortCriteriaData::wherePopup2() const
{
    return integerForKey(where2Key, 0);
}
void SubsetSortCriteriaData::setWherePopup2(int code)
{
    setInteger(code, where2Key);
}
// AND and OR are two separate flags, not one choice: both can read false, as they do when neither
// key is stored.
bool SubsetSortCriteriaData::andSelect() const
{
    return boolForKey(andKey, false);
}
// Leaves the OR flag as it is, so switching from OR to AND takes a setOrSelect(false) as well.
void SubsetSortCriteriaData::setAndSelect(bool flag)
{
    setBool(flag, andKey);
}
bool SubsetSortCriteriaData::orSelect() const
{
    return boolForKey(orKey, false);
}
void SubsetSortCriteriaData::setOrSelect(bool flag)
{
    setBool(flag, orKey);
}
// The one flag here that falls back to true: a dictionary without this key means select-all, even
// if it holds criteria.
bool SubsetSortCriteriaData::selectAllRecords() const
{
    return boolForKey(selectAllKey, true);
}
void SubsetSortCriteriaData::setSelectAllRecords(bool flag)
{
    setBool(flag, selectAllKey);
}

// The stored criteria survive, so a later setSelectAllRecords(false) brings the former selection
// back into force.
void SubsetSortCriteriaData::resetSubsetCriteria()
{
    setSelectAllRecords(true);
}
