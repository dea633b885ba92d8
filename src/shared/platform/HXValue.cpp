/*
 * Converts loosely typed property-list values to C++ types by rules of its own. Each converter
 * tests the stored type branch by branch, and the first match decides; a type without a branch,
 * such as a list, a map or an invalid value, gives the caller's fallback. In the bool and numeric
 * conversions a string does not reach the fallback: text without a usable number gives false or 0.
 * The functions keep no state, so they can be called in any order.
 */
#include "HXValue.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace HXValue {

namespace {

// Covers integer types only. Bool and the floating-point types are left out, so the converters
// test for them separately.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isReal(const QVariant &v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

qsizetype skipSpace(const QString &s, qsizetype i)
{
    while (i < s.size() && s.at(i).isSpace())
        ++i;
    return i;
}

} // namespace

bool toBool(const QVariant &value, bool fallback)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isNumber(value))
        return value.toLongLong() != 0;
    if (isReal(value))
        return value.toDouble() != 0.0;
    if (value.typeId() == QMetaType::QString) {
        const QString s = value.toString();
        qsizetype i = skipSpace(s, 0);
        if (i < s.size() && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
            ++i;
        // Skipping zeros lets the first other character decide: "007" is true through its 7, "0.5"
        // stops at the point and is false, and "0", "-" or an empty string runs off the end and is
        // false.
        while (i < s.size() && s.at(i) == QLatin1Char('0'))
            ++i;
        if (i >= s.size())
            return false;
        const QChar c = s.at(i);
        return c == QLatin1Char('Y') || c == QLatin1Char('y') || c == QLatin1Char('T') || c == QLatin1Char('t')
            || (c >= QLatin1Char('1') && c <= QLatin1Char('9'));
    }
    return fallback;
}

qint64 toInteger(const QVariant &value, qint64 fallback)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    if (isNumber(value))
        return value.toLongLong();
    if (isReal(value)) {
        const double d = value.toDouble();
        // NaN compares false with both limits below, so it has to be caught here; converting it to
        // an integer is undefined.
        if (std::isnan(d))
            return 0;
        // The literal is 2^63, one more than the largest qint64, which a double cannot hold
        // exactly. Values from there on are clamped, because the cast below is undefined outside
        // the range.
        if (d >= 9.2233720368547758e18)
            return std::numeric_limits<qint64>::max();
        if (d <= -9.2233720368547758e18)
            return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    if (value.typeId() == QMetaType::QString) {
        const QString s = value.toString();
        qsizetype i = skipSpace(s, 0);
        bool negative = false;
        if (i < s.size() && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-'))) {
            negative = s.at(i) == QLatin1Char('-');
            ++i;
        }
        qint64 result = 0;
        bool overflow = false;
        // isDigit() also accepts digits of other scripts; the bound of 128 keeps to ASCII, where
        // subtracting '0' gives the digit's value.
        for (; i < s.size() && s.at(i).isDigit() && s.at(i).unicode() < 128; ++i) {
            const int digit = s.at(i).unicode() - '0';
            // Tests before multiplying, as signed overflow is undefined. With 922337203685477580
            // read so far, a next digit 7 still fits, but for 8 the limit drops to
            // 922337203685477579 and the result is clamped.
            if (result > (std::numeric_limits<qint64>::max() - digit) / 10) {
                overflow = true;
                break;
            }
            result = result * 10 + digit;
        }
        if (overflow)
            return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
        return negative ? -result : result;
    }
    return fallback;
}

double toDouble(const QVariant &value, double fallback)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1.0 : 0.0;
    if (isNumber(value) || isReal(value))
        return value.toDouble();
    if (value.typeId() == QMetaType::QString) {
        const QString s = value.toString();
        qsizetype start = skipSpace(s, 0);
        qsizetype i = start;
        if (i < s.size() && (s.at(i) == QLatin1Char('+') || s.at(i) == QLatin1Char('-')))
            ++i;
        bool digits = false;
        while (i < s.size() && s.at(i).unicode() < 128 && s.at(i).isDigit()) {
            ++i;
            digits = true;
        }
        if (i < s.size() && s.at(i) == QLatin1Char('.')) {
            ++i;
            while (i < s.size() && s.at(i).unicode() < 128 && s.at(i).isDigit()) {
                ++i;
                digits = true;
            }
        }
        // At least one digit is needed on either side of the point: "5." and ".5" pass, while "."
        // or "-" gives 0.
        if (!digits)
            return 0.0;
        // The exponent counts only when a digit follows it, so "2e" is read as 2 and "1.5e3x" as
        // 1500.
        if (i < s.size() && (s.at(i) == QLatin1Char('e') || s.at(i) == QLatin1Char('E'))) {
            qsizetype j = i + 1;
            if (j < s.size() && (s.at(j) == QLatin1Char('+') || s.at(j) == QLatin1Char('-')))
                ++j;
            if (j < s.size() && s.at(j).unicode() < 128 && s.at(j).isDigit()) {
                while (j < s.size() && s.at(j).unicode() < 128 && s.at(j).isDigit())
                    ++j;
                i = j;
            }
        }
        bool ok = false;
        const double d = s.mid(start, i - start).toDouble(&ok);
        return ok ? d : 0.0;
    }
    return fallback;
}

QString toString(const QVariant &value, const QString &fallback)
{
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (isNumber(value))
        return QString::number(value.toLongLong());
    // Seventeen significant digits are enough to read the same double back, at the price of longer
    // text: 0.1 becomes 0.10000000000000001.
    if (isReal(value))
        return QString::number(value.toDouble(), 'g', 17);
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    return fallback;
}

// Matches exact types: a plain int is refused although toInteger() reads it. Lists and maps pass
// without a look at their elements.
bool isPropertyListType(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
    case QMetaType::QDateTime:
    case QMetaType::QByteArray:
    case QMetaType::QVariantList:
    case QMetaType::QVariantMap:
        return true;
    default:
        return false;
    }
}

} // namespace HXValue
