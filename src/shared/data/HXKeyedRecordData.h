#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

/// A persistent record: identifier, name, two flags and the created, modified and viewed stamps
/// (time and full user name), over the property-list dictionary it was read from.
///
/// The dictionary read is kept (savedData) and is the starting point of the written form, so keys this
/// class does not know survive a read and a write unchanged. A known key whose value has an unexpected
/// type (a date that is a string, a flag that is an integer) is written back as it was read until its
/// setter is called; its getter gives a safe view meanwhile (the value's text, the flag's boolean reading,
/// or the default of a new record).
///
/// Records are shared: the collection and any caller hold the same object through a shared_ptr.
class HXKeyedRecordData
{
public:
    static inline const QString RecordIdentifierKey = QStringLiteral("RecordIdentifier");
    static inline const QString RecordNameKey = QStringLiteral("RecordName");
    static inline const QString NeedsSyncKey = QStringLiteral("NeedsSync");
    static inline const QString IsSumKey = QStringLiteral("IsSum");
    static inline const QString RecordCreatedDateKey = QStringLiteral("RecordCreatedDate");
    static inline const QString RecordModifiedDateKey = QStringLiteral("RecordModifiedDate");
    static inline const QString RecordViewedDateKey = QStringLiteral("RecordViewedDate");
    static inline const QString RecordCreatedByKey = QStringLiteral("RecordCreatedBy");
    static inline const QString RecordModifiedByKey = QStringLiteral("RecordModifiedBy");
    static inline const QString RecordViewedByKey = QStringLiteral("RecordViewedBy");

    /// A new record: a fresh UUID, empty name, both flags false, created, modified and viewed now (to the
    /// second, UTC) by the login user's full name; no savedData.
    HXKeyedRecordData();
    /// The defaults of a new record, then every known key present in `dictionary` (values taken as they
    /// are); the dictionary becomes savedData. Defaults of missing keys are made only when needed.
    explicit HXKeyedRecordData(QVariantMap dictionary);
    HXKeyedRecordData(const HXKeyedRecordData &) = default;
    HXKeyedRecordData &operator=(const HXKeyedRecordData &) = default;
    virtual ~HXKeyedRecordData();

    static std::shared_ptr<HXKeyedRecordData> record() { return std::make_shared<HXKeyedRecordData>(); }
    static std::shared_ptr<HXKeyedRecordData> recordWithDictionary(QVariantMap dictionary)
    {
        return std::make_shared<HXKeyedRecordData>(std::move(dictionary));
    }

    /// The property-list form: a copy of savedData with every known key set from the record.
    virtual QVariantMap mutableDictionary() const;
    /// As mutableDictionary(). A record that let go of its known keys (releaseKnownKeys()) keeps the
    /// dictionary made as its savedData from then on, so that later writes share it again. It changes
    /// the record, although const: call it on one thread at a time per record.
    QVariantMap dictionary() const;

    /// Lets go of the known keys of savedData whose values the record holds itself (all but those
    /// kept as read), so that a record read from a large datafile holds each value once. The written
    /// form stays the same: mutableDictionary() sets those keys from the record anyway. A subclass
    /// lets go of its own keys too. Changes savedData in place when nobody else holds it.
    virtual void releaseKnownKeys();

    /// Marks the record modified: modified now by the login user, needsSync true.
    void modified();
    /// Marks the record viewed: viewed now by the login user; needsSync unchanged.
    void viewed();

    QString identifier() const { return m_identifier; }
    void setIdentifier(const QString &identifier);
    QString name() const { return m_name; }
    void setName(const QString &name);
    bool needsSync() const { return m_needsSync; }
    void setNeedsSync(bool needsSync);
    bool isSum() const { return m_isSum; }
    void setIsSum(bool isSum);
    QDateTime createdDate() const { return m_createdDate; }
    void setCreatedDate(const QDateTime &date);
    QDateTime modifiedDate() const { return m_modifiedDate; }
    void setModifiedDate(const QDateTime &date);
    QDateTime viewedDate() const { return m_viewedDate; }
    void setViewedDate(const QDateTime &date);
    QString createdBy() const { return m_createdBy; }
    void setCreatedBy(const QString &user);
    QString modifiedBy() const { return m_modifiedBy; }
    void setModifiedBy(const QString &user);
    QString viewedBy() const { return m_viewedBy; }
    void setViewedBy(const QString &user);

    /// The dictionary the record was made from; none for a record made here. After releaseKnownKeys()
    /// it holds the other keys only, until dictionary() makes the whole one again.
    const std::optional<QVariantMap> &savedData() const { return m_savedData; }
    void setSavedData(std::optional<QVariantMap> savedData) { m_savedData = std::move(savedData); }

    /// Orders two records by their description() text.
    int compare(const HXKeyedRecordData &other) const;
    QString searchableString() const { return m_name; }
    /// "<class> <identifier>: name = <name>".
    QString description() const;

    /// Gives the record the key it is stored under in a collection as its identifier, for a dictionary
    /// without a usable "RecordIdentifier". A value that was read (of an unexpected type) is still
    /// written back unchanged; a missing one is written as the key.
    void adoptCollectionKey(const QString &key);

    /// "Now" as records stamp it: HXClock's time in UTC, to the second.
    static QDateTime now();
    /// The login user's full name, read once per run.
    static QString loginUserName();

protected:
    virtual QString className() const { return QStringLiteral("HXKeyedRecordData"); }

    /// Keys of the record's dictionary whose read value had an unexpected type and is written back as
    /// read: a bit per key, cleared by the key's setter. Subclasses use bits from FirstSubclassRawBit.
    enum RawBit : quint32 {
        RawIdentifier = 1u << 0,
        RawName = 1u << 1,
        RawNeedsSync = 1u << 2,
        RawIsSum = 1u << 3,
        RawCreatedDate = 1u << 4,
        RawModifiedDate = 1u << 5,
        RawViewedDate = 1u << 6,
        RawCreatedBy = 1u << 7,
        RawModifiedBy = 1u << 8,
        RawViewedBy = 1u << 9,
        FirstSubclassRawBit = 1u << 16,
    };
    bool isRaw(quint32 bit) const { return m_rawKeys & bit; }
    /// Whether releaseKnownKeys() let go of the known keys and dictionary() has not made them again.
    bool savedKeysReleased() const { return m_savedReleased; }
    void setRaw(quint32 bit, bool raw) { m_rawKeys = raw ? (m_rawKeys | bit) : (m_rawKeys & ~bit); }
    /// Points found[i] at the value of keys[i] in `dictionary` (left as is when missing).
    static void findKeys(
        const QVariantMap &dictionary, const QString *const keys[], const QVariant *found[], int count);
    /// Erases from savedData the entries of keys[i] whose bits[i] is not raw, in one pass over it.
    void releaseSavedKeys(const QString *const keys[], const quint32 bits[], int count);
    /// Writes `value` under `key` into `dictionary` unless the key keeps its raw read value.
    void writeKey(QVariantMap &dictionary, const QString &key, quint32 bit, const QVariant &value) const;

    /// The ten keys of this class, in the order savedDataHoldsKnownKeys() takes their values.
    static constexpr int KnownKeyCount = 10;
    static const QString *const *knownKeys();
    /// Whether writing this class's keys over savedData would leave it as it is: each key is present and
    /// either keeps its raw read value or holds the record's own value, unchanged since the read.
    /// `found` holds the values of knownKeys() in savedData (from findKeys()).
    bool savedDataHoldsKnownKeys(const QVariant *const found[]) const;
    /// Whether a dictionary value is the very string, byte array or map `own` was read from: `own` shares
    /// its data (a change through a reference detaches it), or both are empty of the same kind.
    static bool isSameString(const QVariant *saved, const QString &own);
    static bool isSameData(const QVariant *saved, const QByteArray &own);
    static bool isSameMap(const QVariant *saved, const QVariantMap &own);

private:
    QString m_identifier;
    QString m_name;
    QDateTime m_createdDate;
    QDateTime m_modifiedDate;
    QDateTime m_viewedDate;
    QString m_createdBy;
    QString m_modifiedBy;
    QString m_viewedBy;
    // Made again by dictionary() after releaseKnownKeys(), which m_savedReleased tells.
    mutable std::optional<QVariantMap> m_savedData;
    mutable bool m_savedReleased = false;
    quint32 m_rawKeys = 0;
    bool m_isSum = false;
    bool m_needsSync = false;
};

using HXKeyedRecordDataPtr = std::shared_ptr<HXKeyedRecordData>;
