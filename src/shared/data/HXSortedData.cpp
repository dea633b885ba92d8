#include "HXSortedData.h"

#include "HXSortCriteriaData.h"

#include <algorithm>

namespace {

// QVariant's own == converts between types (true equals 1, "1" equals 1); list entries are equal
// only with the same types and contents, so that a stored value is never confused with another.
bool strictlyEqual(const QVariant &a, const QVariant &b)
{
    if (a.typeId() != b.typeId())
        return false;
    switch (a.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap ma = a.toMap();
        const QVariantMap mb = b.toMap();
        if (ma.size() != mb.size())
            return false;
        for (auto ia = ma.cbegin(), ib = mb.cbegin(); ia != ma.cend(); ++ia, ++ib) {
            if (ia.key() != ib.key() || !strictlyEqual(ia.value(), ib.value()))
                return false;
        }
        return true;
    }
    case QMetaType::QVariantList: {
        const QVariantList la = a.toList();
        const QVariantList lb = b.toList();
        if (la.size() != lb.size())
            return false;
        for (qsizetype i = 0; i < la.size(); ++i) {
            if (!strictlyEqual(la.at(i), lb.at(i)))
                return false;
        }
        return true;
    }
    default:
        return a == b;
    }
}

bool strictlyEqualMaps(const QVariantMap &ma, const QVariantMap &mb)
{
    if (ma.size() != mb.size())
        return false;
    for (auto ia = ma.cbegin(), ib = mb.cbegin(); ia != ma.cend(); ++ia, ++ib) {
        if (ia.key() != ib.key() || !strictlyEqual(ia.value(), ib.value()))
            return false;
    }
    return true;
}

} // namespace

HXSortedEntry HXSortedEntry::makeDictionary(const QVariantMap &dictionary)
{
    HXSortedEntry entry;
    entry.m_dictionary = std::make_shared<QVariantMap>(dictionary);
    return entry;
}

HXSortedEntry HXSortedEntry::fromVariant(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return makeDictionary(value.toMap());
    HXSortedEntry entry;
    entry.m_value = value;
    return entry;
}

QVariant HXSortedEntry::toVariant() const
{
    if (m_dictionary)
        return QVariant(*m_dictionary);
    return m_value;
}

bool HXSortedEntry::isSameObject(const HXSortedEntry &other) const
{
    if (m_dictionary || other.m_dictionary)
        return m_dictionary == other.m_dictionary;
    return strictlyEqual(m_value, other.m_value);
}

bool operator==(const HXSortedEntry &a, const HXSortedEntry &b)
{
    if (a.m_dictionary && b.m_dictionary)
        return a.m_dictionary == b.m_dictionary || strictlyEqualMaps(*a.m_dictionary, *b.m_dictionary);
    if (a.m_dictionary || b.m_dictionary)
        return false;
    return strictlyEqual(a.m_value, b.m_value);
}

HXSortedData::HXSortedData()
    : m_criteria(HXSortCriteriaData::criteria())
{
}

HXSortedData::HXSortedData(const HXSortedArray &array, std::shared_ptr<HXSortCriteriaData> criteria)
    : m_sortedArray(array)
    , m_criteria(criteria ? std::move(criteria) : HXSortCriteriaData::criteria())
{
}

HXSortedData::~HXSortedData() = default;

std::shared_ptr<HXSortedData> HXSortedData::sortedData()
{
    return std::make_shared<HXSortedData>();
}

std::shared_ptr<HXSortedData> HXSortedData::sortedDataWithArray(
    const HXSortedArray &array, std::shared_ptr<HXSortCriteriaData> criteria)
{
    auto data = std::make_shared<HXSortedData>(array, std::move(criteria));
    data->sort();
    return data;
}

std::shared_ptr<HXSortCriteriaData> HXSortedData::sortCriteriaClass() const
{
    return HXSortCriteriaData::criteria();
}

HXSortedEntry HXSortedData::objectAtIndex(int index) const
{
    return isValidIndex(index) ? m_sortedArray.at(index) : HXSortedEntry();
}

int HXSortedData::indexOfObject(const HXSortedEntry &object) const
{
    if (object.isNull())
        return notFound;
    for (qsizetype i = 0; i < m_sortedArray.size(); ++i) {
        if (m_sortedArray.at(i) == object)
            return int(i);
    }
    return notFound;
}

void HXSortedData::setSortedArray(const HXSortedArray &array)
{
    m_sortedArray = array;
    sortedArrayChanged();
}

QVariantList HXSortedData::sortedArrayPropertyList() const
{
    QVariantList list;
    list.reserve(m_sortedArray.size());
    for (const HXSortedEntry &entry : m_sortedArray)
        list.append(entry.toVariant());
    return list;
}

void HXSortedData::setCriteria(std::shared_ptr<HXSortCriteriaData> criteria)
{
    m_criteria = std::move(criteria);
}

void HXSortedData::reverseIfNeeded()
{
    if (m_criteria && m_criteria->descending()) {
        std::reverse(m_sortedArray.begin(), m_sortedArray.end());
        sortedArrayChanged();
    }
}

bool HXSortedData::sort()
{
    // The entries' own ordering: their property-list values compared where comparable, else equal.
    std::vector<QVariant> keys;
    keys.reserve(m_sortedArray.size());
    for (const HXSortedEntry &entry : m_sortedArray)
        keys.push_back(entry.toVariant());
    std::vector<qsizetype> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return QVariant::compare(keys[size_t(a)], keys[size_t(b)]) == QPartialOrdering::Less;
    });
    HXSortedArray sorted;
    sorted.reserve(m_sortedArray.size());
    for (qsizetype i : order)
        sorted.append(m_sortedArray.at(i));
    m_sortedArray = std::move(sorted);
    sortedArrayChanged();
    reverseIfNeeded();
    return true;
}
