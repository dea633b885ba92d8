#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <type_traits>

/// Typed get-with-default and set access by key over one property-list dictionary, with a data-format
/// stamp ("DataFormat") and the refusal of a dictionary of a newer format.
///
/// Values are stored with their property-list types: booleans as bool, integers as 32-bit values held in
/// a qint64, reals as single-precision values held in a double, strings, arrays, dictionaries and data as
/// themselves. Typed reads convert the stored value with the platform's string rules (HXValue): "YES"
/// is true, "12abc" is 12. A value of a type that cannot be converted (a dictionary read as a bool) reads
/// as the default. Getters never store anything, so a default never reaches a file by being read.
///
/// Subclasses may override currentVersion() and currentFormat(). An accessor made from a dictionary
/// goes through makeWithDictionary(), which gives none for a dictionary of a newer format.
class HXKeyedAccessorData
{
public:
    static inline const QString DataFormatKey = QStringLiteral("DataFormat");
    static inline const QString DataVersionKey = QStringLiteral("DataVersion");

    /// An accessor over an empty dictionary.
    HXKeyedAccessorData() = default;
    HXKeyedAccessorData(const HXKeyedAccessorData &) = default;
    HXKeyedAccessorData &operator=(const HXKeyedAccessorData &) = default;
    virtual ~HXKeyedAccessorData();

    /// A new accessor of class T over a shallow copy of `dictionary`; none (after the system-log message
    /// naming both formats) when the dictionary's "DataFormat" is above T's currentFormat().
    template <class T> static std::shared_ptr<T> makeWithDictionary(const QVariantMap &dictionary)
    {
        static_assert(std::is_base_of_v<HXKeyedAccessorData, T>, "T must be a keyed accessor");
        auto accessor = std::make_shared<T>();
        if (!accessor->initWithDictionary(dictionary))
            return nullptr;
        return accessor;
    }

    /// Takes a shallow copy of `dictionary` and checks its format. False, after writing the
    /// "data is too new" message to the system log, when its "DataFormat" is above currentFormat();
    /// the caller must then discard the accessor. A missing "DataFormat" means currentFormat().
    bool initWithDictionary(const QVariantMap &dictionary);

    virtual int currentVersion() const { return 1; }
    virtual int currentFormat() const { return 1; }

    /// Stamps "DataFormat" with currentFormat() into the accessor's own dictionary (the stamp stays) and
    /// hands out that dictionary itself, so changes made through the reference reach the accessor.
    QVariantMap &dictionary();
    /// The accessor's own dictionary, not stamped.
    QVariantMap &mutableDictionary() { return m_dictionary; }
    const QVariantMap &mutableDictionary() const { return m_dictionary; }
    /// Replaces the dictionary by a shallow copy of `dictionary` (no format check).
    void setDictionary(const QVariantMap &dictionary) { m_dictionary = dictionary; }

    int dataVersion() const { return integerForKey(DataVersionKey, currentVersion()); }
    void setDataVersion(int version) { setInteger(version, DataVersionKey); }
    int dataFormat() const { return integerForKey(DataFormatKey, currentFormat()); }
    void setDataFormat(int format) { setInteger(format, DataFormatKey); }

    /// A hook for subclasses that keep more state than the dictionary; does nothing here.
    virtual void removeAllObjects() { }

    bool settingExistsForKey(const QString &key) const { return m_dictionary.contains(key); }

    bool boolForKey(const QString &key, bool defaultValue) const;
    /// The stored value as a 32-bit integer: numbers are truncated to 32 bits, numeric strings are read
    /// by their leading digits and clamped to the 32-bit range.
    int integerForKey(const QString &key, int defaultValue) const;
    float floatForKey(const QString &key, float defaultValue) const;
    /// The stored value as is (any type), or the default.
    QVariant numberForKey(const QString &key, const QVariant &defaultValue) const;
    /// A stored string as is, a stored number in its plain text; the default when missing or when the
    /// value has no text form (a dictionary, an array, data, a date).
    QString stringForKey(const QString &key, const QString &defaultValue) const;
    /// The stored value (a copy; QVariant containers are implicitly shared), or the default.
    QVariant objectForKey(const QString &key, const QVariant &defaultValue) const;
    /// The stored value itself, so that a change through the reference changes the stored value; when
    /// the key is missing, a scratch value holding `defaultValue` that is never stored. The reference is
    /// valid until the dictionary is next changed, copied out or this is called again.
    QVariant &objectForKey(const QString &key, const QVariant &defaultValue);
    /// A copy of the stored array, or of the default when missing or not an array; changing it leaves
    /// the stored one alone.
    QVariantList arrayForKey(const QString &key, const QVariantList &defaultValue) const;
    /// A copy of the stored dictionary, or of the default when missing or not a dictionary.
    QVariantMap dictionaryForKey(const QString &key, const QVariantMap &defaultValue) const;
    /// The stored data, or the default when missing or not data.
    QByteArray dataForKey(const QString &key, const QByteArray &defaultValue) const;

    /// The setters do nothing when the key is empty.
    void setBool(bool value, const QString &key);
    void setInteger(int value, const QString &key);
    /// Stored at single precision, as the file format keeps reals.
    void setFloat(float value, const QString &key);
    /// Stores the value itself; an invalid QVariant removes the key.
    void setNumber(const QVariant &value, const QString &key) { setObject(value, key); }
    /// Stores the string; a null QString (none) removes the key, an empty one is stored.
    void setString(const QString &value, const QString &key);
    /// Stores the value itself; an invalid QVariant removes the key.
    void setObject(const QVariant &value, const QString &key);
    void setArray(const QVariantList &value, const QString &key) { setObject(value, key); }
    void setDictionary(const QVariantMap &value, const QString &key) { setObject(value, key); }
    /// Stores the data; a null QByteArray (none) removes the key.
    void setData(const QByteArray &value, const QString &key);
    void removeObjectForKey(const QString &key);

    /// A new accessor of class T made from the dictionary stored under `key` (an empty one when missing
    /// or not a dictionary); none when that accessor refuses it (newer format). Changes to it reach this
    /// dictionary only through setKeyedAccessor().
    template <class T> std::shared_ptr<T> keyedAccessorForKey(const QString &key) const
    {
        return makeWithDictionary<T>(dictionaryForKey(key, QVariantMap()));
    }
    /// Stores a copy of the accessor's dictionary stamped with its "DataFormat" under `key`; none removes
    /// the key. Does nothing when the key is empty.
    void setKeyedAccessor(const HXKeyedAccessorData *accessor, const QString &key);

private:
    QVariantMap m_dictionary;
    QVariant m_scratch;
};
