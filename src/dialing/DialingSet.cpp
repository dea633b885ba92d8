/*
 * Turns dialing sets into property-list dictionaries and back, and looks them up in the user
 * defaults. The lookups read the stored list afresh at each call and decode entries through
 * fromVariant(), so nothing is cached in between. They do not fall back to the built-in sets when
 * the list is missing.
 */
#include "DialingSet.h"

#include "platform/HXUserDefaults.h"
#include "platform/HXValue.h"

#include <QCoreApplication>

namespace {
// A value of another type is dropped, not converted: the integer 9 stored as a prefix reads as "",
// the text "9" as "9".
QString stringOf(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QString::fromLatin1(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}
} // namespace

bool DialingSet::fromVariant(const QVariant &entry, DialingSet *set)
{
    *set = DialingSet();
    if (entry.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap map = entry.toMap();
    set->setName = stringOf(map, "SetName");
    set->prefix = stringOf(map, "Prefix");
    set->suffix = stringOf(map, "Suffix");
    set->isDefault = HXValue::toBool(map.value(QStringLiteral("IsDefault")));
    return true;
}

QVariantMap DialingSet::dictionary() const
{
    return { { QStringLiteral("SetName"), setName }, { QStringLiteral("Prefix"), prefix },
        { QStringLiteral("Suffix"), suffix }, { QStringLiteral("IsDefault"), isDefault } };
}

QVariantList DialingSet::builtInSets()
{
    return {
        DialingSet { QCoreApplication::translate("Localizable", "Basic"), QString(), QString(), true }.dictionary(),
        DialingSet { QCoreApplication::translate("Localizable", "Long Distance"), QStringLiteral("1"), QString(), false }
            .dictionary(),
    };
}

QVariantList DialingSet::storedList(bool *stored)
{
    const QVariant value = HXUserDefaults::standardUserDefaults().objectForKey(ListKey);
    // A stored value that is not a list gives an empty list too, yet sets this true, unlike a
    // missing key.
    if (stored)
        *stored = value.isValid();
    return value.typeId() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

bool DialingSet::atPosition(qsizetype position, DialingSet *set)
{
    const QVariantList list = storedList();
    if (position < 0 || position >= list.size()) {
        *set = DialingSet();
        return false;
    }
    return fromVariant(list.at(position), set);
}

qsizetype DialingSet::firstDefaultPosition()
{
    bool stored = false;
    const QVariantList list = storedList(&stored);
    if (!stored)
        return -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        DialingSet set;
        // Entries that are not dictionaries are passed over but still counted, so the result fits
        // atPosition(): with such an entry at 0 and a default set at 1, the result is 1.
        if (fromVariant(list.at(i), &set) && set.isDefault)
            return i;
    }
    return -1;
}
