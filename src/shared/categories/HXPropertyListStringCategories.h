#pragma once

#include <QPointF>
#include <QString>

/// Points written in and read from the text of a property-list value.
namespace HXPropertyListStringCategories {

/// @p point as "x, y", each with six decimals ("12.000000, 3.500000").
QString stringWithPoint(const QPointF &point);
/// The point written by `stringWithPoint`: the parts before and after ", " read as numbers (a part
/// that is missing or not a number reads as 0).
QPointF pointValue(const QString &string);

} // namespace HXPropertyListStringCategories
