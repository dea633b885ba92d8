#include "PaneDefaults.h"

#include "platform/HXUserDefaults.h"

namespace PaneDefaults {

void storeIfChanged(const QString &key, const QVariant &value)
{
    HXUserDefaults &defaults = HXUserDefaults::standardUserDefaults();
    const QVariant current = defaults.objectForKey(key);
    // QVariant's own equality converts (true equals 1): compare the types first.
    if (current.isValid() && current.typeId() == value.typeId() && current == value)
        return;
    defaults.setObject(value, key);
}

QString string(const QString &key)
{
    const QVariant value = HXUserDefaults::standardUserDefaults().objectForKey(key);
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

} // namespace PaneDefaults
