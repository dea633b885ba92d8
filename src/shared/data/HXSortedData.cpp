/*
 * Implements list entries that share their dictionaries and the ordered list that holds them. An
 * entry is either a handle to a dictionary or a plain value. Writes by key name pass through one
 * routing step that picks typed storage or the map, and reads put the two back together. The list
 * copies handles, so reordering leaves the dictionaries shared and unchanged. Sorting compares the
 * property-list forms, then reverses when the criteria ask for descending order, and a hook runs
 * after each reordering so that subclasses can react.
 */
#include "HXSortedData.h"

#include "HXSortCriteriaData.h"
#include "platform/HXPropertyList.h"
#include "platform/HXValue.h"

#include <algorithm>

namespace {

// The index 0 or 1 used in the flag loops is the enum value itself, so the enum order and the
// slots of hasFlag and flags must agree.
const QString &flagKey(HXSortedEntry::Flag flag)
{
    return flag == HXSortedEntry::CurrentlySelected ? HXSortedEntry::CurrentlySelectedKey
                                                    : HXSortedEntry::PreviouslySelectedKey;
}

} // namespace

// Keeps each key in one place: in its typed member or in `others`, but not both. dictionary(),
// value() and operator== rely on this. An invalid value clears both places.
void HXSortedEntry::assign(Data &data, const QString &key, const QVariant &value)
{
    const bool remove = !value.isValid();
    if (key == IdentifierKey) {
        data.hasIdentifier = !remove && value.typeId() == QMetaType::QString;
        data.identifier = data.hasIdentifier ? value.toString() : QString();
        // A null string is stored as an empty one, so the identifier counts as present but empty;
        // makeEntry() does the same.
        if (data.hasIdentifier && data.identifier.isNull())
            data.identifier = QStringLiteral("");
        // Storing a string also drops a value of another type left under this key by an earlier
        // call.
        if (data.hasIdentifier || remove)
            data.others.remove(key);
        else
            data.others.insert(key, value);
        return;
    }
    for (int f = 0; f < 2; ++f) {
        if (key != flagKey(Flag(f)))
            continue;
        // For example, the integer 1 under "CurrentlySelected" leaves hasFlag false and goes to
        // `others` as an integer, so it is written back as 1 and not as true.
        data.hasFlag[f] = !remove && value.typeId() == QMetaType::Bool;
        data.flags[f] = data.hasFlag[f] && value.toBool();
        if (data.hasFlag[f] || remove)
            data.others.remove(key);
        else
            data.others.insert(key, value);
        return;
    }
    if (remove)
        data.others.remove(key);
    else
        data.others.insert(key, value);
}

// An empty map still allocates the shared data, so the result is an empty dictionary element and
// not a null entry.
HXSortedEntry HXSortedEntry::makeDictionary(const QVariantMap &dictionary)
{
    HXSortedEntry entry;
    entry.m_data = std::make_shared<Data>();
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        assign(*entry.m_data, it.key(), it.value());
    return entry;
}

HXSortedEntry HXSortedEntry::makeEntry(const QString &identifier)
{
    HXSortedEntry entry;
    entry.m_data = std::make_shared<Data>();
    entry.m_data->identifier = identifier.isNull() ? QStringLiteral("") : identifier;
    entry.m_data->hasIdentifier = true;
    return entry;
}

HXSortedEntry HXSortedEntry::makeEntry(const QString &identifier, bool currentlySelected, bool previouslySelected)
{
    HXSortedEntry entry = makeEntry(identifier);
    // Slot 0 is CurrentlySelected and slot 1 is PreviouslySelected, as in the enum. Both count as
    // present even when false, so dictionary() writes them out.
    entry.m_data->hasFlag[0] = entry.m_data->hasFlag[1] = true;
    entry.m_data->flags[0] = currentlySelected;
    entry.m_data->flags[1] = previouslySelected;
    return entry;
}

// A map is copied into new shared data, so later changes to the entry do not reach the caller's
// map. A variant that holds an entry gives back a handle to the same data. An invalid value yields
// a null entry.
HXSortedEntry HXSortedEntry::fromVariant(const QVariant &value)
{
    if (value.typeId() == QMetaType::QVariantMap)
        return makeDictionary(value.toMap());
    if (value.metaType() == QMetaType::fromType<HXSortedEntry>())
        return *static_cast<const HXSortedEntry *>(value.constData());
    HXSortedEntry entry;
    entry.m_value = value;
    return entry;
}

QVariantMap HXSortedEntry::dictionary() const
{
    if (!m_data)
        return {};
    // Starts from the untyped keys and adds the typed ones; no insert overwrites anything, because
    // a key held in a typed member is absent from `others`.
    QVariantMap map = m_data->others;
    if (m_data->hasIdentifier)
        map.insert(IdentifierKey, m_data->identifier);
    for (int f = 0; f < 2; ++f) {
        if (m_data->hasFlag[f])
            map.insert(flagKey(Flag(f)), m_data->flags[f]);
    }
    return map;
}

QVariant HXSortedEntry::toVariant() const
{
    return m_data ? QVariant(dictionary()) : m_value;
}

// A typed key whose member is not set falls through to `others`, where a value of another type is
// found, or an invalid variant if the key is missing.
QVariant HXSortedEntry::value(const QString &key) const
{
    if (!m_data)
        return {};
    if (key == IdentifierKey && m_data->hasIdentifier)
        return m_data->identifier;
    for (int f = 0; f < 2; ++f) {
        if (key == flagKey(Flag(f)) && m_data->hasFlag[f])
            return m_data->flags[f];
    }
    return m_data->others.value(key);
}

// Const because the change goes to the shared data and not to this handle.
void HXSortedEntry::setValue(const QString &key, const QVariant &value) const
{
    if (m_data)
        assign(*m_data, key, value);
}

bool HXSortedEntry::flag(Flag flag) const
{
    if (!m_data)
        return false;
    if (m_data->hasFlag[flag])
        return m_data->flags[flag];
    // Skips building an iterator and comparing keys in the common case where the typed members
    // hold everything.
    if (m_data->others.isEmpty())
        return false;
    // Reached when the flag is missing or was stored with another type; the latter is converted
    // here without changing what is stored.
    const auto it = m_data->others.constFind(flagKey(flag));
    return it != m_data->others.cend() && HXValue::toBool(*it, false);
}

void HXSortedEntry::setFlag(Flag flag, bool value) const
{
    if (!m_data)
        return;
    // Drops a value of another type before the typed one takes over. Left behind, it would make
    // this entry unequal to one with the same visible contents, since operator== compares `others`
    // too.
    if (!m_data->hasFlag[flag] && !m_data->others.isEmpty())
        m_data->others.remove(flagKey(flag));
    m_data->hasFlag[flag] = true;
    m_data->flags[flag] = value;
}

// Dictionaries are compared by pointer, so two separate ones with equal contents are not the same
// object, and a dictionary never matches a plain value.
bool HXSortedEntry::isSameObject(const HXSortedEntry &other) const
{
    if (m_data || other.m_data)
        return m_data == other.m_data;
    return HXPropertyList::strictEqual(m_value, other.m_value);
}

bool operator==(const HXSortedEntry &a, const HXSortedEntry &b)
{
    if (a.m_data && b.m_data) {
        if (a.m_data == b.m_data)
            return true;
        const HXSortedEntry::Data &x = *a.m_data;
        const HXSortedEntry::Data &y = *b.m_data;
        // Presence is compared before content, so a missing identifier differs from an empty one.
        // The flags below follow the same rule: a missing flag is not equal to a stored false.
        if (x.hasIdentifier != y.hasIdentifier || (x.hasIdentifier && x.identifier != y.identifier))
            return false;
        for (int f = 0; f < 2; ++f) {
            if (x.hasFlag[f] != y.hasFlag[f] || (x.hasFlag[f] && x.flags[f] != y.flags[f]))
                return false;
        }
        // The maps are compared in full only when both have keys; if just one is empty, the first
        // test already gives false.
        return x.others.isEmpty() == y.others.isEmpty()
            && (x.others.isEmpty() || HXPropertyList::strictEqual(x.others, y.others));
    }
    if (a.m_data || b.m_data)
        return false;
    return HXPropertyList::strictEqual(a.m_value, b.m_value);
}

HXSortedData::HXSortedData()
    : m_criteria(HXSortCriteriaData::criteria())
{
}

// A null `criteria` is replaced by default criteria, unlike in setCriteria(), which stores null as
// given.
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
    // The criteria must be in place before sort(), which reads them to decide whether to reverse.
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

// Scans from the front by content, not by identity, so with duplicates the lowest index wins, and
// an entry built separately can match.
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

// Keeps the order given; the caller must call sort() if it wants the list ordered.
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
    // Criteria may be null after setCriteria(), in which case the list stays ascending. Each call
    // reverses again, so a second call under descending criteria undoes the first.
    if (m_criteria && m_criteria->descending()) {
        std::reverse(m_sortedArray.begin(), m_sortedArray.end());
        sortedArrayChanged();
    }
}

bool HXSortedData::sort()
{
    // The entries' own ordering: their property-list values compared where comparable, else equal.
    std::vector<QVariant> keys;
    // Each key is built once, because toVariant() assembles a new map for a dictionary and the
    // comparator runs many times.
    keys.reserve(m_sortedArray.size());
    for (const HXSortedEntry &entry : m_sortedArray)
        keys.push_back(entry.toVariant());
    std::vector<qsizetype> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    // Sorts indices instead of entries, so the keys stay lined up with the list. For the plain
    // strings "b", "a", "c" the order 0, 1, 2 becomes 1, 0, 2, which gives "a", "b", "c". Entries
    // that compare equal keep their earlier order.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return QVariant::compare(keys[size_t(a)], keys[size_t(b)]) == QPartialOrdering::Less;
    });
    HXSortedArray sorted;
    sorted.reserve(m_sortedArray.size());
    for (qsizetype i : order)
        sorted.append(m_sortedArray.at(i));
    m_sortedArray = std::move(sorted);
    sortedArrayChanged();
    // Under descending criteria "a", "b", "c" becomes "c", "b", "a", and equal entries end up in
    // the opposite of their earlier order. The change hook then runs a second time, so an override
    // must cope with both calls.
    reverseIfNeeded();
    return true;
}
