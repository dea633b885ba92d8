#include "HXStringCategories.h"

#include <QUuid>

namespace HXStringCategories {

QString universallyUniqueIdentifier()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace HXStringCategories
