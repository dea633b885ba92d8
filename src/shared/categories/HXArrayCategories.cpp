/*
 * Searches a list of dictionaries by the value under one key, and copies nested lists and
 * dictionaries. Both searches share one loop, and the copy works together with its dictionary
 * counterpart to reach every depth.
 */
#include "HXArrayCategories.h"

#include "HXDictionaryCategories.h"

namespace HXArrayCategories {

namespace {

// A dictionary element's value for the key, when the element is a dictionary that holds the key.
const QVariant *valueOf(const QVariant &element, const QString &key)
{
    // The exact type is checked first because the cast below reads the map in place, without
    // copying it. The returned pointer is therefore valid only while the element is.
    if (element.typeId() != QMetaType::QVariantMap)
        return nullptr;
    const auto &map = *static_cast<const QVariantMap *>(element.constData());
    const auto found = map.constFind(key);
    return found == map.constEnd() ? nullptr : &found.value();
}

} // namespace

QVariant objectMatching(const QVariantList &array, const QVariant &object, const QString &key)
{
    const qsizetype index = indexOfObjectMatching(array, object, key);
    return index == NotFound ? QVariant() : array.at(index);
}

// The first match wins; elements that are not dictionaries or lack the key are passed over.
qsizetype indexOfObjectMatching(const QVariantList &array, const QVariant &object, const QString &key)
{
    for (qsizetype i = 0; i < array.size(); ++i)
        if (const QVariant *value = valueOf(array.at(i), key); value && HXPropertyList::strictEqual(*value, object))
            return i;
    return NotFound;
}

QVariantList deepCopy(const QVariantList &array)
{
    QVariantList copy;
    copy.reserve(array.size());
    for (const QVariant &element : array) {
        // The copied list is wrapped in a QVariant to stay one element; appended bare, [1, [2, 3]]
        // would become [1, 2, 3].
        if (element.typeId() == QMetaType::QVariantList)
            copy.append(QVariant(deepCopy(element.toList())));
        else if (element.typeId() == QMetaType::QVariantMap)
            copy.append(QVariant(HXDictionaryCategories::deepCopy(element.toMap())));
        else
            copy.append(element);
    }
    return copy;
}

} // namespace HXArrayCategories
