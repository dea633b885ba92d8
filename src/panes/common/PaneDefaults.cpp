/*
 * Compares values strictly, by validity, type and content, before writing, so that both storing
 * functions leave an unchanged key alone.
 */
#include "PaneDefaults.h"

#include "platform/HXUserDefaults.h"

namespace PaneDefaults {

bool same(const QVariant &a, const QVariant &b)
{
    // Two invalid values are the same, and an invalid one differs from a valid one.
    return a.isValid() == b.isValid() && (!a.isValid() || (a.typeId() == b.typeId() && a == b));
}

void storeIfChanged(const QString &key, const QVariant &value)
{
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    if (same(defaults.objectForKey(key), value))
        return;
    defaults.setObject(value, key);
}

QString string(const QString &key)
{
    const QVariant value = HXUserDefaults::standardUserDefaults().objectForKey(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

void ShownValues::refresh()
{
    HXUserDefaults::standardUserDefaults().refresh();
}

bool ShownValues::storeIfEdited(const QString &key, const QVariant &value)
{
    if (!edited(key, value))
        return false;
    // Noted even when already in force, so a second call with the same value returns false.
    m_shown.insert(key, value);
    storeIfChanged(key, value);
    return true;
}

} // namespace PaneDefaults
