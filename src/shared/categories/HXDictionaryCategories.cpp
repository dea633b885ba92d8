/*
 * Reads, stores, copies and converts property-list dictionaries. Lookups fall back only when the
 * key is absent, so a stored invalid value is returned as it is. The setters instead judge the
 * object handed in, treating an invalid one as none. Deep copying alternates with the array
 * version to reach every level of nested lists and maps.
 */
#include "HXDictionaryCategories.h"

#include "HXArrayCategories.h"
#include "platform/HXValue.h"

namespace HXDictionaryCategories {

QVariant objectForKeyOrInt(const QVariantMap &dictionary, const QString &key, qint64 value)
{
    const auto found = dictionary.constFind(key);
    // fromValue keeps the 64-bit integer type, which matters where variants are compared
    // type-strictly.
    return found == dictionary.constEnd() ? QVariant::fromValue(value) : found.value();
}

QVariant objectForKeyOrBool(const QVariantMap &dictionary, const QString &key, bool flag)
{
    const auto found = dictionary.constFind(key);
    return found == dictionary.constEnd() ? QVariant(flag) : found.value();
}

QVariant objectForKeyDefaultValue(const QVariantMap &dictionary, const QString &key, const QVariant &defaultValue)
{
    return dictionary.value(key, defaultValue);
}

QVariant &objectForKeyDefaultValue(QVariantMap &dictionary, const QString &key, QVariant &defaultValue)
{
    const auto found = dictionary.find(key);
    // The default is not inserted, so a change through the result then alters the caller's
    // variable. The reference must not outlive that variable or, for a found key, the entry.
    return found == dictionary.end() ? defaultValue : found.value();
}

QVariant emptyStringOrObjectForKey(const QVariantMap &dictionary, const QString &key)
{
    return dictionary.value(key, QVariant(QStringLiteral("")));
}

void setObjectDefaultValue(
    QVariantMap &dictionary, const QVariant &object, const QString &key, const QVariant &defaultValue)
{
    if (object.isValid())
        dictionary.insert(key, object);
    else if (defaultValue.isValid())
        dictionary.insert(key, defaultValue);
}

void setObjectRemoveIfNil(QVariantMap &dictionary, const QVariant &object, const QString &key, bool removeIfNil)
{
    if (object.isValid())
        dictionary.insert(key, object);
    else if (removeIfNil)
        dictionary.remove(key);
}

QVariantMap deepCopy(const QVariantMap &dictionary)
{
    QVariantMap copy;
    for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it) {
        const QVariant &value = it.value();
        // The exact type decides: only QVariantList and QVariantMap are descended into, and other
        // values are copied as ordinary variants.
        if (value.typeId() == QMetaType::QVariantList)
            copy.insert(it.key(), QVariant(HXArrayCategories::deepCopy(value.toList())));
        else if (value.typeId() == QMetaType::QVariantMap)
            copy.insert(it.key(), QVariant(deepCopy(value.toMap())));
        else
            copy.insert(it.key(), value);
    }
    return copy;
}

QVariantMap dictionaryWithArrayOfDictionaries(const QVariantList &array, const QString &key)
{
    QVariantMap byValue;
    if (key.isNull())
        return byValue;
    for (const QVariant &element : array) {
        if (element.typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap map = element.toMap();
        const auto found = map.constFind(key);
        // Keys are text, so two different values with the same text share one entry and the later
        // element wins.
        if (found != map.constEnd())
            byValue.insert(HXValue::toString(found.value()), element);
    }
    return byValue;
}

QVariantMap dictionaryWithColor(const QColor &color)
{
    // The colour may be held in another model such as HSV; converting first makes all four
    // components come from one RGB form.
    const QColor rgb = color.toRgb();
    // Widening changes the stored type, not the precision: a float 0.1 is stored as about
    // 0.1000000015.
    auto single = [](float component) { return QVariant(double(component)); };
    return {
        { QStringLiteral("Red"), single(rgb.redF()) },
        { QStringLiteral("Green"), single(rgb.greenF()) },
        { QStringLiteral("Blue"), single(rgb.blueF()) },
        { QStringLiteral("Alpha"), single(rgb.alphaF()) },
    };
}

QColor color(const QVariantMap &dictionary)
{
    auto component = [&](const char *key, double missing) {
        const auto found = dictionary.constFind(QLatin1String(key));
        const double value = found == dictionary.constEnd() ? missing : HXValue::toDouble(found.value());
        // An alpha outside 0 to 1 would make fromRgbF return an invalid colour, so 1.7 becomes 1.0
        // and -0.2 becomes 0.0.
        return float(std::clamp(value, 0.0, 1.0));
    };
    return QColor::fromRgbF(
        component("Red", 0.0), component("Green", 0.0), component("Blue", 0.0), component("Alpha", 1.0));
}

} // namespace HXDictionaryCategories
