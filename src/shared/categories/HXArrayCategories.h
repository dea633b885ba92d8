#pragma once

#include "platform/HXPropertyList.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <concepts>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <type_traits>

/// Utilities on arrays (the array utility category of the shared library), for any QList.
///
/// Lookups never throw: an index outside the array or a missing match gives none (a default-made
/// element: nullptr, an invalid QVariant) or `NotFound`. Indexes are qsizetype, so `NotFound + 1`
/// is a large positive index (never a signed overflow) and lands past the end like any index above
/// the count. Elements compare with `isEqual`: type-strict for QVariants, operator== otherwise.
///
/// A "selector" is any callable taking an element, e.g. a pointer to a member function
/// (`&QAction::text` for a list of QAction pointers) or a lambda.
namespace HXArrayCategories {

/// The index that means "not found": the largest signed 32-bit integer.
inline constexpr qsizetype NotFound = std::numeric_limits<qint32>::max();

template <class T> bool isEqual(const T &a, const T &b)
{
    if constexpr (std::is_same_v<T, QVariant>)
        return HXPropertyList::strictEqual(a, b);
    else
        return a == b;
}

/// True when @p index lies in 0 to count-1.
template <class T> bool isValidIndex(const QList<T> &array, qsizetype index)
{
    return index >= 0 && index < array.size();
}

/// The first element that is a dictionary whose value for @p key equals @p object; elements that
/// are not dictionaries, or lack the key, are skipped. None when nothing matches.
QVariant objectMatching(const QVariantList &array, const QVariant &object, const QString &key);
/// The index of that element (same rule); `NotFound` when nothing matches.
qsizetype indexOfObjectMatching(const QVariantList &array, const QVariant &object, const QString &key);

/// The first element whose @p selector result equals @p object; none when nothing matches.
template <class T, class V, class Selector>
requires std::invocable<const Selector &, const T &> T objectMatching(
    const QList<T> &array, const V &object, const Selector &selector)
{
    for (const T &element : array)
        if (isEqual<V>(std::invoke(selector, element), object))
            return element;
    return T {};
}

/// The first element whose @p selector result equals @p object; failing that the last element whose
/// result equals @p defaultObject (when given); failing that the first element when @p orFirst;
/// else none.
template <class T, class V, class Selector>
requires std::invocable<const Selector &, const T &> T objectMatching(const QList<T> &array, const V &object,
    const std::optional<std::type_identity_t<V>> &defaultObject, bool orFirst, const Selector &selector)
{
    for (const T &element : array)
        if (isEqual<V>(std::invoke(selector, element), object))
            return element;
    if (defaultObject) {
        for (auto it = array.crbegin(); it != array.crend(); ++it)
            if (isEqual<V>(std::invoke(selector, *it), *defaultObject))
                return *it;
    }
    if (orFirst && !array.isEmpty())
        return array.first();
    return T {};
}

/// Every element whose @p selector result equals @p object, in order.
template <class T, class V, class Selector>
requires std::invocable<const Selector &, const T &> QList<T> arrayWithObjectsMatching(
    const QList<T> &array, const V &object, const Selector &selector)
{
    QList<T> matching;
    for (const T &element : array)
        if (isEqual<V>(std::invoke(selector, element), object))
            matching.append(element);
    return matching;
}

/// Every element's @p selector result, in order.
template <class T, class Selector>
requires std::invocable<const Selector &, const T &>
auto arrayUsingSelector(const QList<T> &array, const Selector &selector)
{
    QList<std::decay_t<std::invoke_result_t<const Selector &, const T &>>> results;
    results.reserve(array.size());
    for (const T &element : array)
        results.append(std::invoke(selector, element));
    return results;
}

/// The first element; none when the array is empty.
template <class T> T firstObject(const QList<T> &array)
{
    return array.isEmpty() ? T {} : array.first();
}

/// The element before the last; none when there are fewer than two.
template <class T> T penultimateObject(const QList<T> &array)
{
    return array.size() < 2 ? T {} : array.at(array.size() - 2);
}

/// A copy whose nested arrays and dictionaries are copies too.
QVariantList deepCopy(const QVariantList &array);

/// The elements at the @p indexes (any range of integers), in that order; indexes outside the
/// array are skipped.
template <class T, class Indexes> QList<T> arrayWithIndexEnumerator(const QList<T> &array, const Indexes &indexes)
{
    QList<T> picked;
    for (auto index : indexes)
        if (isValidIndex(array, qsizetype(index)))
            picked.append(array.at(qsizetype(index)));
    return picked;
}

/// The elements in reverse order.
template <class T> QList<T> reverseArray(const QList<T> &array)
{
    return QList<T>(array.crbegin(), array.crend());
}

/// A copy without every element equal to one of @p others.
template <class T> QList<T> arrayByRemovingObjectsInArray(const QList<T> &array, const QList<T> &others)
{
    QList<T> kept;
    for (const T &element : array) {
        bool found = false;
        for (const T &other : others)
            if ((found = isEqual(element, other)))
                break;
        if (!found)
            kept.append(element);
    }
    return kept;
}

/// True when the very object @p object points to (not an equal one) is an element.
template <class T>
requires std::is_pointer_v<T>
bool containsObjectIdenticalTo(const QList<T> &array, const T &object)
{
    return array.contains(object);
}
template <class T>
bool containsObjectIdenticalTo(const QList<std::shared_ptr<T>> &array, const std::shared_ptr<T> &object)
{
    for (const auto &element : array)
        if (element.get() == object.get())
            return true;
    return false;
}

// ---- Changing an array

/// Inserts @p object at @p index when it lies in 0 to count (count appends); otherwise at the end
/// when @p orEnd, else at 0. Returns the index used.
template <class T> qsizetype insertObject(QList<T> &array, const T &object, qsizetype index, bool orEnd)
{
    if (index < 0 || index > array.size())
        index = orEnd ? array.size() : 0;
    array.insert(index, object);
    return index;
}

/// Inserts @p objects in order at @p index, index+1 and so on; at the end when @p index lies outside
/// 0 to count.
template <class T> void insertObjectsFromArray(QList<T> &array, const QList<T> &objects, qsizetype index)
{
    if (index < 0 || index > array.size())
        index = array.size();
    for (const T &object : objects)
        array.insert(index++, object);
}

/// For each of @p objects already in the array, removes the first equal element (an element before
/// @p index lowers it by one); then inserts the objects in order at the index, or appends them when
/// the index is not valid for the array as it now is.
template <class T> void insertOrMoveObjectsFromArray(QList<T> &array, const QList<T> &objects, qsizetype index)
{
    for (const T &object : objects) {
        for (qsizetype i = 0; i < array.size(); ++i) {
            if (isEqual(array.at(i), object)) {
                array.removeAt(i);
                if (i < index)
                    --index;
                break;
            }
        }
    }
    if (!isValidIndex(array, index))
        index = array.size();
    for (const T &object : objects)
        array.insert(index++, object);
}

/// `insertOrMoveObjectsFromArray` at the end.
template <class T> void addOrMoveObjectsFromArray(QList<T> &array, const QList<T> &objects)
{
    insertOrMoveObjectsFromArray(array, objects, -1);
}

/// Removes every element equal to one of the elements at the @p indexes (any range of integers;
/// indexes outside the array are skipped).
template <class T, class Indexes> void removeObjectsFromIndexEnumerator(QList<T> &array, const Indexes &indexes)
{
    const QList<T> doomed = arrayWithIndexEnumerator(array, indexes);
    array = arrayByRemovingObjectsInArray(array, doomed);
}

} // namespace HXArrayCategories
