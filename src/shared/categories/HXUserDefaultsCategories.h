#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

class HXUserDefaults;

/// Utilities on user defaults (the defaults utility category of the shared library).
namespace HXUserDefaultsCategories {

/// An opaque grey whose white level is the number stored under @p key (0, black, when missing).
QColor grayForKey(const HXUserDefaults &defaults, const QString &key);
/// Stores the white level of @p color (its luminance) as a single-precision number under @p key.
void setGray(HXUserDefaults &defaults, const QColor &color, const QString &key);

/// True when the current value of @p key differs (type-strictly) from its registered default. A key
/// with neither a value nor a default has not changed.
bool changedFromFactorySettingsForKey(const HXUserDefaults &defaults, const QString &key);
/// True when that holds for any of @p keys.
bool changedFromFactorySettingsForKeys(const HXUserDefaults &defaults, const QStringList &keys);
/// Removes the user's value of @p key, so that the registered default applies again.
void restoreFactorySettingsForKey(HXUserDefaults &defaults, const QString &key);
/// Removes the user's value of each of @p keys.
void restoreFactorySettingsForKeys(HXUserDefaults &defaults, const QStringList &keys);

} // namespace HXUserDefaultsCategories
