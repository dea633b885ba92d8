#pragma once

#include <QColor>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

/// Utilities on dictionaries (the dictionary utility category of the shared library) for
/// property-list dictionaries. "None" is an invalid QVariant; numbers made here are property-list
/// numbers (qint64, bool, double).
namespace HXDictionaryCategories {

/// The value for @p key, or an integer holding @p value when the key is missing.
QVariant objectForKeyOrInt(const QVariantMap &dictionary, const QString &key, qint64 value);
/// The value for @p key, or a boolean holding @p flag when the key is missing.
QVariant objectForKeyOrBool(const QVariantMap &dictionary, const QString &key, bool flag);
/// The value for @p key, or @p defaultValue when the key is missing.
QVariant objectForKeyDefaultValue(const QVariantMap &dictionary, const QString &key, const QVariant &defaultValue);
/// The same as a reference: to the stored value itself when the key is present (a change through it
/// changes the dictionary), else to @p defaultValue.
QVariant &objectForKeyDefaultValue(QVariantMap &dictionary, const QString &key, QVariant &defaultValue);
/// The value for @p key, or the empty string when the key is missing.
QVariant emptyStringOrObjectForKey(const QVariantMap &dictionary, const QString &key);

/// Stores @p object under @p key; when it is none stores @p defaultValue; nothing when both are none.
void setObjectDefaultValue(
    QVariantMap &dictionary, const QVariant &object, const QString &key, const QVariant &defaultValue);
/// Stores @p object under @p key; when it is none, removes the key if @p removeIfNil, else leaves
/// the dictionary as it is.
void setObjectRemoveIfNil(QVariantMap &dictionary, const QVariant &object, const QString &key, bool removeIfNil);

/// A copy whose nested arrays and dictionaries are copies too.
QVariantMap deepCopy(const QVariantMap &dictionary);

/// A dictionary from each element's value for @p key (as text) to that element; a later element
/// replaces an earlier one with the same value; elements that are not dictionaries or lack the key
/// are left out. Empty when @p key is null.
QVariantMap dictionaryWithArrayOfDictionaries(const QVariantList &array, const QString &key);

/// @p color in RGB as "Red", "Green", "Blue" and "Alpha", single-precision values in 0 to 1.
QVariantMap dictionaryWithColor(const QColor &color);
/// The colour made from "Red", "Green", "Blue" and "Alpha" (alpha 1.0 when missing, other
/// components 0.0), each clamped to 0 to 1.
QColor color(const QVariantMap &dictionary);

} // namespace HXDictionaryCategories
