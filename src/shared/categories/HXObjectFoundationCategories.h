#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <type_traits>

class QMetaObject;
class QObject;

/// Utilities on objects (the object utility category of the shared library).
///
/// A "selector" here is any callable, already bound to its receiver (a lambda, std::function or
/// std::bind). An empty std::function or a null function pointer is "no selector".
namespace HXObjectFoundationCategories {

namespace detail {
template <class T> bool isNone(const T &value)
{
    if constexpr (std::is_pointer_v<T>)
        return value == nullptr;
    else if constexpr (requires { value.isValid(); })
        return !value.isValid();
    else if constexpr (requires { value.isNull(); })
        return value.isNull();
    else if constexpr (requires { static_cast<bool>(value); })
        return !static_cast<bool>(value);
    else
        return false;
}

template <class F> bool isGiven(const F &selector)
{
    if constexpr (std::is_pointer_v<F> || std::is_member_pointer_v<F> || std::is_constructible_v<bool, const F &>)
        return static_cast<bool>(selector);
    else
        return true;
}
} // namespace detail

/// Stores @p value in @p field; setting a field to the value it already holds keeps it.
template <class T> void set(T &field, T value)
{
    field = std::move(value);
}

/// The same, except that nothing changes when @p value is none (null, invalid or empty) and
/// @p nilAllowed is false.
template <class T> void set(T &field, T value, bool nilAllowed)
{
    if (!nilAllowed && detail::isNone(value))
        return;
    field = std::move(value);
}

/// Calls @p selector with the arguments and returns its result as an integer (a bool gives 0 or 1,
/// a call without result gives 0); 0 when there is no selector.
template <class F, class... Args> int performIntegerSelector(const F &selector, Args &&...arguments)
{
    if (!detail::isGiven(selector))
        return 0;
    using Result = std::invoke_result_t<const F &, Args...>;
    if constexpr (std::is_void_v<Result>) {
        std::invoke(selector, std::forward<Args>(arguments)...);
        return 0;
    } else {
        return int(std::invoke(selector, std::forward<Args>(arguments)...));
    }
}

/// Sends a sheet's did-end callback: the sheet, the return code and the opener's context. Nothing
/// when there is no callback.
template <class F, class Sheet, class Context>
void performSelector(const F &didEnd, Sheet *sheet, int returnCode, const Context &contextInfo)
{
    if (detail::isGiven(didEnd))
        std::invoke(didEnd, sheet, returnCode, contextInfo);
}

/// Calls @p selector once for each element of @p array, in order.
template <class F, class T> void performSelectorWithEachObjectInArray(const F &selector, const QList<T> &array)
{
    for (const T &element : array)
        std::invoke(selector, element);
}
/// Calls @p selector once for each value of @p dictionary.
template <class F, class K, class V>
void performSelectorWithEachObjectInDictionary(const F &selector, const QMap<K, V> &dictionary)
{
    for (const V &value : dictionary)
        std::invoke(selector, value);
}
template <class F, class K, class V>
void performSelectorWithEachObjectInDictionary(const F &selector, const QHash<K, V> &dictionary)
{
    for (const V &value : dictionary)
        std::invoke(selector, value);
}
/// Calls @p selector once for each member of @p set.
template <class F, class T> void performSelectorWithEachObjectInSet(const F &selector, const QSet<T> &set)
{
    for (const T &member : set)
        std::invoke(selector, member);
}

/// True when @p object is an instance of a strict subclass of @p metaObject's class (a kind of it,
/// but not of exactly that class).
bool isReallySubclassOfClass(const QObject *object, const QMetaObject &metaObject);

} // namespace HXObjectFoundationCategories
