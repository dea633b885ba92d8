/*
 * Stores greys as plain numbers and compares or clears values against the registered defaults. The
 * functions work on the defaults object passed in and keep no state.
 */
#include "HXUserDefaultsCategories.h"

#include "platform/HXPropertyList.h"
#include "platform/HXUserDefaults.h"

#include <algorithm>

namespace HXUserDefaultsCategories {

QColor grayForKey(const HXUserDefaults &defaults, const QString &key)
{
    // Stored numbers outside the range are held at its ends: 1.7 reads as white, -0.2 as black.
    const float white = std::clamp(float(defaults.doubleForKey(key)), 0.0f, 1.0f);
    return QColor::fromRgbF(white, white, white, 1.0f);
}

void setGray(HXUserDefaults &defaults, const QColor &color, const QString &key)
{
    const QColor rgb = color.toRgb();
    // The weights add up to 1, so a grey of 0.5 stays 0.5, while pure red becomes 0.299. Alpha is
    // not part of the result and is lost.
    const float white = 0.299f * rgb.redF() + 0.587f * rgb.greenF() + 0.114f * rgb.blueF();
    defaults.setDouble(double(white), key);
}

bool changedFromFactorySettingsForKey(const HXUserDefaults &defaults, const QString &key)
{
    const QVariant current = defaults.objectForKey(key);
    const QVariant factory = defaults.registeredDefaults().value(key);
    if (!current.isValid() && !factory.isValid())
        return false;
    return !HXPropertyList::strictEqual(current, factory);
}

bool changedFromFactorySettingsForKeys(const HXUserDefaults &defaults, const QStringList &keys)
{
    return std::any_of(keys.cbegin(), keys.cend(),
        [&](const QString &key) { return changedFromFactorySettingsForKey(defaults, key); });
}

void restoreFactorySettingsForKey(HXUserDefaults &defaults, const QString &key)
{
    defaults.removeObjectForKey(key);
}

void restoreFactorySettingsForKeys(HXUserDefaults &defaults, const QStringList &keys)
{
    for (const QString &key : keys)
        defaults.removeObjectForKey(key);
}

} // namespace HXUserDefaultsCategories
