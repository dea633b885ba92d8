/*
 * Uses Qt's meta-objects to test for a strict subclass; inherits() also accepts the class itself,
 * so that case is ruled out first.
 */
#include "HXObjectFoundationCategories.h"

#include <QObject>

namespace HXObjectFoundationCategories {

bool isReallySubclassOfClass(const QObject *object, const QMetaObject &metaObject)
{
    if (!object)
        return false;
    const QMetaObject *own = object->metaObject();
    return own != &metaObject && own->inherits(&metaObject);
}

} // namespace HXObjectFoundationCategories
