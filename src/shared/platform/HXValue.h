#pragma once

#include <QString>
#include <QVariant>

/// Typed reads of property-list values, converting as the original platform did rather than as
/// QVariant does (QVariant("no").toBool() is true there, false here).
namespace HXValue {
/// bool as is; numbers are true when non-zero; a string is true when its first significant
/// character (after white space, an optional sign and leading zeros) is Y, y, T, t or 1-9.
bool toBool(const QVariant &value, bool fallback = false);
/// integers as is; reals truncated; bools 0/1; strings read their leading (signed) digits, else 0.
qint64 toInteger(const QVariant &value, qint64 fallback = 0);
/// reals as is; integers widened; bools 0/1; strings read their leading number, else 0.
double toDouble(const QVariant &value, double fallback = 0.0);
/// strings as is; numbers in their plain text; anything else: `fallback`.
QString toString(const QVariant &value, const QString &fallback = QString());
/// True for the value types a property list can hold.
bool isPropertyListType(const QVariant &value);
}
