/*
 * Turns a point into text and back; both directions depend on the same comma-and-space separator,
 * so a text with a bare comma reads with y as 0.
 */
#include "HXPropertyListStringCategories.h"

#include "platform/HXValue.h"

namespace HXPropertyListStringCategories {

QString stringWithPoint(const QPointF &point)
{
    return QString::asprintf("%f, %f", point.x(), point.y());
}

QPointF pointValue(const QString &string)
{
    const QStringList parts = string.split(QStringLiteral(", "));
    const double x = HXValue::toDouble(parts.value(0));
    const double y = parts.size() > 1 ? HXValue::toDouble(parts.at(1)) : 0.0;
    return QPointF(x, y);
}

} // namespace HXPropertyListStringCategories
