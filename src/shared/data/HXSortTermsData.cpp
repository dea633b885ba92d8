/*
 * Sorts objects by separate terms: pairs of a term and an object are collected, ordered by term
 * and read back as two parallel lists. Pairs enter through addTerm(), which turns away invalid
 * values, and sortCaseSensitive() then puts the collection in order. Terms that are all strings,
 * all numbers or all dates are sorted through plain keys, and other lists through the comparison
 * of the pairs. Both routes use a stable sort.
 */
#include "HXSortTermsData.h"

#include "platform/HXAssert.h"

#include <QDateTime>

#include <algorithm>
#include <vector>

namespace {

enum class TermKind { String, Number, Date, Other };

// Integers and floating-point values form one kind, so an int 3 and a double 2.5 can be ordered
// against each other. Types not listed, bool among them, become Other and have no order here.
TermKind kindOf(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QString:
        return TermKind::String;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return TermKind::Number;
    case QMetaType::QDateTime:
        return TermKind::Date;
    default:
        return TermKind::Other;
    }
}

// Needs only operator< of the type. For 3.0 and 2.5 the first test fails, the second holds and the
// result is 1.
template <typename T> int threeWay(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareTerms(const QVariant &a, const QVariant &b, Qt::CaseSensitivity cs)
{
    const TermKind ka = kindOf(a);
    // A result of 0 here means that there is no order between the two kinds, not that the values
    // are equal.
    if (ka != kindOf(b))
        return 0;
    switch (ka) {
    case TermKind::String:
        // QString::compare() may return any magnitude; comparing it with 0 keeps just the sign, so
        // -7 becomes -1.
        return threeWay(QString::compare(a.toString(), b.toString(), cs), 0);
    case TermKind::Number:
        return threeWay(a.toDouble(), b.toDouble());
    case TermKind::Date:
        return threeWay(a.toDateTime().toMSecsSinceEpoch(), b.toDateTime().toMSecsSinceEpoch());
    case TermKind::Other:
        return 0;
    }
    return 0;
}

// Sorts positions rather than the keys, so the caller can rearrange its pairs afterwards. Keys {3,
// 1, 2} give {1, 2, 0}: the first item of the result comes from old position 1. Positions start in
// ascending order, so equal keys keep the order they had.
template <typename Key> std::vector<qsizetype> orderByKeys(const std::vector<Key> &keys)
{
    std::vector<qsizetype> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = qsizetype(i);
    std::stable_sort(
        order.begin(), order.end(), [&keys](qsizetype a, qsizetype b) { return keys[size_t(a)] < keys[size_t(b)]; });
    return order;
}

} // namespace

HXSortTermsBitData::HXSortTermsBitData(const QVariant &term, const QVariant &object)
    : m_term(term)
    , m_object(object)
{
}

HXSortTermsBitData HXSortTermsBitData::sortTermWithTerm(const QVariant &term, const QVariant &object)
{
    return HXSortTermsBitData(term, object);
}

int HXSortTermsBitData::compare(const HXSortTermsBitData &other) const
{
    return compareTerms(m_term, other.m_term, Qt::CaseSensitive);
}

int HXSortTermsBitData::caseInsensitiveCompare(const HXSortTermsBitData &other) const
{
    return compareTerms(m_term, other.m_term, Qt::CaseInsensitive);
}

QString HXSortTermsBitData::description() const
{
    return QStringLiteral("HXSortTermsBitData: term = \"%1\", object = \"%2\"")
        .arg(m_term.toString(), m_object.toString());
}

std::shared_ptr<HXSortTermsData> HXSortTermsData::sortTerms()
{
    return std::make_shared<HXSortTermsData>();
}

void HXSortTermsData::addTerm(const QVariant &term, const QVariant &object)
{
    // A pair is dropped whole when either half is invalid, so terms() and objects() stay equal in
    // length.
    if (!term.isValid()) {
        HX_FAIL(this, QStringLiteral("-addTerm:forObject: -- The term is missing."));
        return;
    }
    if (!object.isValid()) {
        HX_FAIL(this, QStringLiteral("-addTerm:forObject: -- The object is missing."));
        return;
    }
    m_collection.append(HXSortTermsBitData(term, object));
}

void HXSortTermsData::addTermsFromArray(const QVariantList &terms, const QVariantList &objects)
{
    // Tested before anything is added, so a mismatch leaves the collection as it was. Without the
    // test, at(i) could run past the end of a shorter objects list.
    if (terms.size() != objects.size()) {
        HX_FAIL(this,
            QStringLiteral(
                "-addTermsFromArray:forObjectsFromArray: -- The number of terms and objects does not match."));
        return;
    }
    for (qsizetype i = 0; i < terms.size(); ++i)
        addTerm(terms.at(i), objects.at(i));
}

bool HXSortTermsData::sortCaseSensitive(bool caseSensitive)
{
    // This also guards first() below, which needs a list that is not empty.
    if (m_collection.size() < 2)
        return true;

    // Terms of one kind (the usual case) are turned into plain keys once and ordered by index;
    // a mixed list falls back to the pairs' own comparison.
    const TermKind kind = kindOf(m_collection.first().term());
    // Terms that are all Other have no plain key, so they take the fallback as well, where each
    // comparison gives 0 and the order stays as it was.
    bool uniform = kind != TermKind::Other;
    for (const HXSortTermsBitData &bit : std::as_const(m_collection)) {
        if (kindOf(bit.term()) != kind) {
            uniform = false;
            break;
        }
    }

    std::vector<qsizetype> order;
    if (uniform && kind == TermKind::String) {
        std::vector<QString> keys;
        keys.reserve(size_t(m_collection.size()));
        // Folding once per term saves folding in each comparison. For {"B", "a"} the folded keys
        // are {"b", "a"} and the order is {1, 0}; case-sensitively "B" sorts before "a" and the
        // order is {0, 1}. The terms themselves keep their case.
        for (const HXSortTermsBitData &bit : std::as_const(m_collection))
            keys.push_back(caseSensitive ? bit.term().toString() : bit.term().toString().toCaseFolded());
        order = orderByKeys(keys);
    } else if (uniform && kind == TermKind::Number) {
        std::vector<double> keys;
        keys.reserve(size_t(m_collection.size()));
        for (const HXSortTermsBitData &bit : std::as_const(m_collection))
            keys.push_back(bit.term().toDouble());
        order = orderByKeys(keys);
    } else if (uniform && kind == TermKind::Date) {
        std::vector<qint64> keys;
        keys.reserve(size_t(m_collection.size()));
        // Milliseconds since the epoch order dates by instant, whatever time zone each one
        // carries.
        for (const HXSortTermsBitData &bit : std::as_const(m_collection))
            keys.push_back(bit.term().toDateTime().toMSecsSinceEpoch());
        order = orderByKeys(keys);
    } else {
        order.resize(size_t(m_collection.size()));
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = qsizetype(i);
        // The sort wants a "comes before" test, so only a negative comparison counts as true; 0
        // leaves the two as they stand.
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            const HXSortTermsBitData &x = m_collection.at(a);
            const HXSortTermsBitData &y = m_collection.at(b);
            return (caseSensitive ? x.compare(y) : x.caseInsensitiveCompare(y)) < 0;
        });
    }

    // The positions refer to the old list, so the result is built apart and replaces m_collection
    // only after the last copy.
    QList<HXSortTermsBitData> sorted;
    sorted.reserve(m_collection.size());
    for (qsizetype i : order)
        sorted.append(m_collection.at(i));
    m_collection = std::move(sorted);
    return true;
}

QVariantList HXSortTermsData::terms() const
{
    QVariantList list;
    list.reserve(m_collection.size());
    for (const HXSortTermsBitData &bit : m_collection)
        list.append(bit.term());
    return list;
}

// Walks the pairs in the same order as terms(), so index i in both lists belongs to one pair.
QVariantList HXSortTermsData::objects() const
{
    QVariantList list;
    list.reserve(m_collection.size());
    for (const HXSortTermsBitData &bit : m_collection)
        list.append(bit.object());
    return list;
}

// Nothing is cleared first, so pairs already in the list are sorted along and appear in the
// result. An object whose term comes back invalid is dropped by addTerm(), which makes the result
// shorter than the input. Case is ignored.
QVariantList HXSortTermsData::sortObjectsFromArray(const QVariantList &array, const TermFunction &term)
{
    for (const QVariant &object : array)
        addTerm(term(object), object);
    sortCaseSensitive(false);
    return objects();
}

// Uses a list of its own, so the result holds objects from this array alone.
QVariantList HXSortTermsData::makeSortObjectsFromArray(const QVariantList &array, const TermFunction &term)
{
    HXSortTermsData list;
    return list.sortObjectsFromArray(array, term);
}

QString HXSortTermsData::description() const
{
    QStringList bits;
    for (const HXSortTermsBitData &bit : m_collection)
        bits.append(bit.description());
    // The joined text goes in last, so any place markers inside the terms are not replaced by a
    // later arg().
    return QStringLiteral("HXSortTermsData: collection contains %1 terms:\n%2")
        .arg(m_collection.size())
        .arg(bits.join(QLatin1Char('\n')));
}
