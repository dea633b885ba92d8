/*
 * Reads and writes typed values in one property-list map, and turns away a map whose format stamp
 * is above the one the class knows. Reads look the key up and fall back to the caller's default
 * when it is missing; scalar reads hand the same default to HXValue for a value it cannot convert,
 * while container and data reads demand the exact stored type. Writes widen numbers to the stored
 * types. Loading comes first and its result decides whether the object may be used.
 */
#include "HXKeyedAccessorData.h"

#include "platform/HXSystemLog.h"
#include "platform/HXValue.h"

#include <limits>

HXKeyedAccessorData::~HXKeyedAccessorData() = default;

bool HXKeyedAccessorData::initWithDictionary(const QVariantMap &dictionary)
{
    // Stored before the check because dataFormat() reads from m_dictionary, so a refused accessor
    // still holds the refused map.
    m_dictionary = dictionary;
    const int format = dataFormat();
    if (format > currentFormat()) {
        HXSystemLog::log(QStringLiteral("The data is too new for this version of the application.  (Data format is "
                                        "%1, latest the app knowns about is format %2.)")
                             .arg(format)
                             .arg(currentFormat()));
        return false;
    }
    return true;
}

QVariantMap &HXKeyedAccessorData::dictionary()
{
    // Replaces any older stamp: a map read with format 1 by a class whose currentFormat() is 2
    // leaves here marked 2.
    m_dictionary.insert(DataFormatKey, qint64(currentFormat()));
    return m_dictionary;
}

bool HXKeyedAccessorData::boolForKey(const QString &key, bool defaultValue) const
{
    const auto it = m_dictionary.constFind(key);
    return it == m_dictionary.constEnd() ? defaultValue : HXValue::toBool(*it, defaultValue);
}

int HXKeyedAccessorData::integerForKey(const QString &key, int defaultValue) const
{
    const auto it = m_dictionary.constFind(key);
    if (it == m_dictionary.constEnd())
        return defaultValue;
    const qint64 value = HXValue::toInteger(*it, defaultValue);
    // Text and numbers overflow differently: the string "4294967297" is clamped to 2147483647,
    // while the stored number 4294967297 keeps its low 32 bits and reads as 1.
    if (it->typeId() == QMetaType::QString)
        return int(qBound(qint64(std::numeric_limits<int>::min()), value, qint64(std::numeric_limits<int>::max())));
    return int(quint32(quint64(value)));
}

float HXKeyedAccessorData::floatForKey(const QString &key, float defaultValue) const
{
    const auto it = m_dictionary.constFind(key);
    return it == m_dictionary.constEnd() ? defaultValue : float(HXValue::toDouble(*it, defaultValue));
}

QVariant HXKeyedAccessorData::numberForKey(const QString &key, const QVariant &defaultValue) const
{
    return m_dictionary.value(key, defaultValue);
}

QString HXKeyedAccessorData::stringForKey(const QString &key, const QString &defaultValue) const
{
    const auto it = m_dictionary.constFind(key);
    return it == m_dictionary.constEnd() ? defaultValue : HXValue::toString(*it, defaultValue);
}

QVariant HXKeyedAccessorData::objectForKey(const QString &key, const QVariant &defaultValue) const
{
    return m_dictionary.value(key, defaultValue);
}

QVariant &HXKeyedAccessorData::objectForKey(const QString &key, const QVariant &defaultValue)
{
    // The non-const find() detaches a map shared with other copies first, so writing through the
    // returned reference changes this accessor alone.
    const auto it = m_dictionary.find(key);
    if (it != m_dictionary.end())
        return *it;
    // Reset on each miss, so what a caller wrote into an earlier scratch value does not show up as
    // a later default.
    m_scratch = defaultValue;
    return m_scratch;
}

QVariantList HXKeyedAccessorData::arrayForKey(const QString &key, const QVariantList &defaultValue) const
{
    const auto it = m_dictionary.constFind(key);
    // The type test comes before toList(), which would also convert other types: a stored
    // QStringList reads as the default.
    if (it == m_dictionary.constEnd() || it->typeId() != QMetaType::QVariantList)
        return defaultValue;
    return it->toList();
}

QVariantMap HXKeyedAccessorData::dictionaryForKey(const QString &key, const QVariantMap &defaultValue) const
{
    const auto it = m_dictionary.constFind(key);
    if (it == m_dictionary.constEnd() || it->typeId() != QMetaType::QVariantMap)
        return defaultValue;
    return it->toMap();
}

QByteArray HXKeyedAccessorData::dataForKey(const QString &key, const QByteArray &defaultValue) const
{
    const auto it = m_dictionary.constFind(key);
    // Without this test toByteArray() would turn a stored string or number into bytes.
    if (it == m_dictionary.constEnd() || it->typeId() != QMetaType::QByteArray)
        return defaultValue;
    return it->toByteArray();
}

void HXKeyedAccessorData::setBool(bool value, const QString &key)
{
    if (!key.isEmpty())
        m_dictionary.insert(key, value);
}

void HXKeyedAccessorData::setInteger(int value, const QString &key)
{
    if (!key.isEmpty())
        m_dictionary.insert(key, qint64(value));
}

void HXKeyedAccessorData::setFloat(float value, const QString &key)
{
    // Widening keeps the single-precision rounding: 0.1f is stored as about 0.100000001.
    if (!key.isEmpty())
        m_dictionary.insert(key, double(value));
}

void HXKeyedAccessorData::setString(const QString &value, const QString &key)
{
    if (value.isNull())
        removeObjectForKey(key);
    else if (!key.isEmpty())
        m_dictionary.insert(key, value);
}

void HXKeyedAccessorData::setObject(const QVariant &value, const QString &key)
{
    if (!value.isValid())
        removeObjectForKey(key);
    else if (!key.isEmpty())
        m_dictionary.insert(key, value);
}

void HXKeyedAccessorData::setData(const QByteArray &value, const QString &key)
{
    if (value.isNull())
        removeObjectForKey(key);
    else if (!key.isEmpty())
        m_dictionary.insert(key, value);
}

void HXKeyedAccessorData::removeObjectForKey(const QString &key)
{
    if (!key.isEmpty())
        m_dictionary.remove(key);
}

void HXKeyedAccessorData::setKeyedAccessor(const HXKeyedAccessorData *accessor, const QString &key)
{
    if (key.isEmpty())
        return;
    if (!accessor) {
        m_dictionary.remove(key);
        return;
    }
    // The stamp goes into a copy, leaving the const source unchanged; its format comes from the
    // source's own class, not from this one.
    QVariantMap stored = accessor->m_dictionary;
    stored.insert(DataFormatKey, qint64(accessor->currentFormat()));
    m_dictionary.insert(key, stored);
}
