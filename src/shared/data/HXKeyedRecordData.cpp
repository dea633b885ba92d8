/*
 * Keeps a record's ten known values as typed members over the dictionary they were read from, and
 * merges them back when the record is written. Reading sets a raw bit for a known key whose value
 * cannot be taken as it is, and writing leaves that value alone until a setter clears the bit.
 * mutableDictionary() hands back the saved dictionary itself while the members still match it, and
 * otherwise writes them over a copy. releaseKnownKeys() drops the entries held twice, and
 * dictionary() later puts a full dictionary back in their place.
 */
#include "HXKeyedRecordData.h"

#include "categories/HXStringCategories.h"
#include "platform/HXClock.h"
#include "platform/HXSystemInfo.h"
#include "platform/HXValue.h"

#include <iterator>

namespace {

// Lazily made defaults of one record read from a dictionary: a complete dictionary makes none of them
// (no UUID, no clock read), which keeps reading a large datafile fast.
struct ReadDefaults
{
    // Reads the clock on the first call and repeats that value afterwards, so all dates missing
    // from one dictionary get the same stamp. The call inside is qualified because a plain now()
    // would name this method and recurse.
    QDateTime now()
    {
        if (!m_now.isValid())
            m_now = HXKeyedRecordData::now();
        return m_now;
    }
    QDateTime m_now;
};

// The order of knownKeys().
enum { Identifier, Name, NeedsSync, IsSum, CreatedDate, ModifiedDate, ViewedDate, CreatedBy, ModifiedBy, ViewedBy };

// The type must be a real bool: after setNeedsSync(true), a saved integer 1 does not match and is
// replaced by a bool.
bool isSameBool(const QVariant *saved, bool own)
{
    return saved->typeId() == QMetaType::Bool && *static_cast<const bool *>(saved->constData()) == own;
}

// A date read is kept in UTC; one read with another kind of time is written back converted.
bool isSameDate(const QVariant *saved, const QDateTime &own)
{
    if (saved->typeId() != QMetaType::QDateTime)
        return false;
    const QDateTime &date = *static_cast<const QDateTime *>(saved->constData());
    // Equality of QDateTime compares instants, so 12:00 at UTC+2 equals 10:00 UTC; the kind of
    // time therefore needs its own test.
    return date.timeSpec() == Qt::UTC && date == own;
}

} // namespace

const QString *const *HXKeyedRecordData::knownKeys()
{
    // The order must match the enum above and the bit list in releaseKnownKeys(), because found[]
    // and bits[] are indexed by position in this list.
    static const QString *const keys[KnownKeyCount] = { &RecordIdentifierKey, &RecordNameKey, &NeedsSyncKey, &IsSumKey,
        &RecordCreatedDateKey, &RecordModifiedDateKey, &RecordViewedDateKey, &RecordCreatedByKey, &RecordModifiedByKey,
        &RecordViewedByKey };
    return keys;
}

bool HXKeyedRecordData::isSameString(const QVariant *saved, const QString &own)
{
    if (saved->typeId() != QMetaType::QString)
        return false;
    const QString &s = *static_cast<const QString *>(saved->constData());
    // Operator == treats a null and an empty string as equal, so nullness is compared separately.
    if (s.size() != own.size() || s.isNull() != own.isNull())
        return false;
    // A string still sharing its storage since the read matches by pointer alone. Equal text in
    // separate storage matches too, so setting a name to the text it already had leaves the saved
    // dictionary reusable.
    return s.constData() == own.constData() || s == own;
}

bool HXKeyedRecordData::isSameData(const QVariant *saved, const QByteArray &own)
{
    if (saved->typeId() != QMetaType::QByteArray)
        return false;
    const QByteArray &b = *static_cast<const QByteArray *>(saved->constData());
    // A null and an empty array are also equal to ==, so they are told apart here.
    if (b.size() != own.size() || b.isNull() != own.isNull())
        return false;
    return b.constData() == own.constData() || b == own;
}

bool HXKeyedRecordData::isSameMap(const QVariant *saved, const QVariantMap &own)
{
    // Only sharing proves a map unchanged: QVariant's own comparison is too loose (true equals 1).
    if (saved->typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap &map = *static_cast<const QVariantMap *>(saved->constData());
    // Two separately built maps with equal entries give false, since their contents are not
    // compared.
    return map.isSharedWith(own) || (map.isEmpty() && own.isEmpty());
}

bool HXKeyedRecordData::savedDataHoldsKnownKeys(const QVariant *const found[]) const
{
    // A missing key fails at once, which also sends a record whose keys were released to the full
    // write. A raw key needs only to be present, because writeKey() would leave its value alone
    // anyway.
    auto held = [&](int index, quint32 bit, auto same) { return found[index] && (isRaw(bit) || same(found[index])); };
    return held(Identifier, RawIdentifier, [&](const QVariant *v) { return isSameString(v, m_identifier); })
        && held(Name, RawName, [&](const QVariant *v) { return isSameString(v, m_name); })
        && held(NeedsSync, RawNeedsSync, [&](const QVariant *v) { return isSameBool(v, m_needsSync); })
        && held(IsSum, RawIsSum, [&](const QVariant *v) { return isSameBool(v, m_isSum); })
        && held(CreatedDate, RawCreatedDate, [&](const QVariant *v) { return isSameDate(v, m_createdDate); })
        && held(ModifiedDate, RawModifiedDate, [&](const QVariant *v) { return isSameDate(v, m_modifiedDate); })
        && held(ViewedDate, RawViewedDate, [&](const QVariant *v) { return isSameDate(v, m_viewedDate); })
        && held(CreatedBy, RawCreatedBy, [&](const QVariant *v) { return isSameString(v, m_createdBy); })
        && held(ModifiedBy, RawModifiedBy, [&](const QVariant *v) { return isSameString(v, m_modifiedBy); })
        && held(ViewedBy, RawViewedBy, [&](const QVariant *v) { return isSameString(v, m_viewedBy); });
}

// The modified and viewed stamps are copied from the created ones, so all three agree exactly.
// This relies on m_createdDate and m_createdBy being declared before the members that copy them,
// as members are initialised in declaration order.
HXKeyedRecordData::HXKeyedRecordData()
    : m_identifier(HXStringCategories::universallyUniqueIdentifier())
    , m_name(QLatin1String(""))
    , m_createdDate(now())
    , m_modifiedDate(m_createdDate)
    , m_viewedDate(m_createdDate)
    , m_createdBy(loginUserName())
    , m_modifiedBy(m_createdBy)
    , m_viewedBy(m_createdBy)
{
}

HXKeyedRecordData::HXKeyedRecordData(QVariantMap dictionary)
    : m_savedData(std::move(dictionary))
{
    const QVariant *found[KnownKeyCount] = {};
    // The pointers go into m_savedData, not into the parameter, which has been moved from. Keys
    // the dictionary lacks stay null from the initialiser above, and the readers below take null
    // to mean missing.
    findKeys(*m_savedData, knownKeys(), found, KnownKeyCount);
    ReadDefaults defaults;

    // A missing string gets its default without a raw bit, so the default is written out later.
    // For another type the member holds the text while the original stays in the saved dictionary:
    // an integer under RecordName sets RawName and goes back as that integer until setName() is
    // called.
    auto readString = [&](int index, quint32 bit, QString &out, auto makeDefault) {
        const QVariant *value = found[index];
        if (!value) {
            out = makeDefault();
        } else if (value->typeId() == QMetaType::QString) {
            out = value->toString();
        } else {
            setRaw(bit, true);
            out = HXValue::toString(*value);
        }
    };
    auto readBool = [&](int index, quint32 bit, bool &out) {
        const QVariant *value = found[index];
        if (!value) {
            out = false;
        } else if (value->typeId() == QMetaType::Bool) {
            out = value->toBool();
        } else {
            setRaw(bit, true);
            out = HXValue::toBool(*value);
        }
    };
    // Unlike the strings and flags, a date of another type is not converted: a date stored as text
    // is marked raw and the member shows the default stamp. A QDateTime that is invalid is treated
    // the same way.
    auto readDate = [&](int index, quint32 bit, QDateTime &out) {
        const QVariant *value = found[index];
        if (value && value->typeId() == QMetaType::QDateTime) {
            out = value->toDateTime();
            if (out.isValid()) {
                // The raw bit stays clear here, so the next write stores the converted date.
                if (out.timeSpec() != Qt::UTC)
                    out = out.toUTC();
                return;
            }
        }
        if (value)
            setRaw(bit, true);
        out = defaults.now();
    };

    readString(
        Identifier, RawIdentifier, m_identifier, [] { return HXStringCategories::universallyUniqueIdentifier(); });
    readString(Name, RawName, m_name, [] { return QString(QLatin1String("")); });
    readBool(NeedsSync, RawNeedsSync, m_needsSync);
    readBool(IsSum, RawIsSum, m_isSum);
    readDate(CreatedDate, RawCreatedDate, m_createdDate);
    readDate(ModifiedDate, RawModifiedDate, m_modifiedDate);
    readDate(ViewedDate, RawViewedDate, m_viewedDate);
    readString(CreatedBy, RawCreatedBy, m_createdBy, [] { return loginUserName(); });
    readString(ModifiedBy, RawModifiedBy, m_modifiedBy, [] { return loginUserName(); });
    readString(ViewedBy, RawViewedBy, m_viewedBy, [] { return loginUserName(); });
}

void HXKeyedRecordData::findKeys(
    const QVariantMap &dictionary, const QString *const keys[], const QVariant *found[], int count)
{
    // One pass over the dictionary, comparing lengths first: far fewer string comparisons than a lookup
    // per key, which matters when a large datafile is read.
    for (auto it = dictionary.constBegin(); it != dictionary.constEnd(); ++it) {
        const QString &key = it.key();
        for (int i = 0; i < count; ++i) {
            if (keys[i]->size() == key.size() && *keys[i] == key) {
                // The pointer is good only while the dictionary is neither changed nor destroyed,
                // so callers use found[] before they touch the map.
                found[i] = &it.value();
                break;
            }
        }
    }
}

HXKeyedRecordData::~HXKeyedRecordData() = default;

QVariantMap HXKeyedRecordData::dictionary() const
{
    // The call is virtual, so the result kept below can include the keys of a subclass.
    QVariantMap d = mutableDictionary();
    // Once the new dictionary is kept, the next comparison succeeds quickly, as its strings share
    // storage with the members. Without a release, savedData stays as it was read, even if setters
    // have changed the record.
    if (m_savedReleased) {
        m_savedData = d;
        m_savedReleased = false;
    }
    return d;
}

void HXKeyedRecordData::releaseSavedKeys(const QString *const keys[], const quint32 bits[], int count)
{
    // The released flag stays clear here, so dictionary() does not give a new record a savedData
    // it never had.
    if (!m_savedData || m_savedData->isEmpty())
        return;
    QVariantMap &saved = *m_savedData;
    // A non-const begin() detaches a shared map, so another holder of the same dictionary keeps
    // its entries.
    for (auto it = saved.begin(); it != saved.end();) {
        const QString &key = it.key();
        bool release = false;
        for (int i = 0; i < count; ++i) {
            if (keys[i]->size() == key.size() && *keys[i] == key) {
                // A raw value exists only in the saved dictionary, so erasing it would lose the
                // original. Keys outside the list never reach this line and stay as well.
                release = !isRaw(bits[i]);
                break;
            }
        }
        it = release ? saved.erase(it) : std::next(it);
    }
    if (saved.isEmpty())
        saved = QVariantMap(); // holds no storage
    m_savedReleased = true;
}

void HXKeyedRecordData::releaseKnownKeys()
{
    // Bit i belongs to key i of knownKeys(); a pair out of step would erase one key because of
    // another key's state.
    static const quint32 bits[KnownKeyCount] = { RawIdentifier, RawName, RawNeedsSync, RawIsSum, RawCreatedDate,
        RawModifiedDate, RawViewedDate, RawCreatedBy, RawModifiedBy, RawViewedBy };
    releaseSavedKeys(knownKeys(), bits, KnownKeyCount);
}

QDateTime HXKeyedRecordData::now()
{
    // Going through whole seconds drops the fraction: 10:15:30.750 is stamped 10:15:30.
    return QDateTime::fromSecsSinceEpoch(HXClock::now().toSecsSinceEpoch(), Qt::UTC);
}

QString HXKeyedRecordData::loginUserName()
{
    static const QString name = HXSystemInfo::fullUserName();
    return name;
}

void HXKeyedRecordData::writeKey(QVariantMap &dictionary, const QString &key, quint32 bit, const QVariant &value) const
{
    // A raw key that is absent is still written, from the typed member; this can happen after
    // setSavedData() has put in another dictionary.
    if (!isRaw(bit) || !dictionary.contains(key))
        dictionary.insert(key, value);
}

QVariantMap HXKeyedRecordData::mutableDictionary() const
{
    // A record unchanged since it was read gives the dictionary read, shared rather than copied.
    if (m_savedData) {
        const QVariant *found[KnownKeyCount] = {};
        findKeys(*m_savedData, knownKeys(), found, KnownKeyCount);
        if (savedDataHoldsKnownKeys(found))
            return *m_savedData;
    }
    // The copy shares storage with m_savedData until the first insert detaches it, so the saved
    // dictionary is not altered by the writes below.
    QVariantMap d = m_savedData.value_or(QVariantMap());
    writeKey(d, RecordIdentifierKey, RawIdentifier, m_identifier);
    writeKey(d, RecordNameKey, RawName, m_name);
    writeKey(d, NeedsSyncKey, RawNeedsSync, m_needsSync);
    writeKey(d, IsSumKey, RawIsSum, m_isSum);
    writeKey(d, RecordCreatedDateKey, RawCreatedDate, m_createdDate);
    writeKey(d, RecordModifiedDateKey, RawModifiedDate, m_modifiedDate);
    writeKey(d, RecordViewedDateKey, RawViewedDate, m_viewedDate);
    writeKey(d, RecordCreatedByKey, RawCreatedBy, m_createdBy);
    writeKey(d, RecordModifiedByKey, RawModifiedBy, m_modifiedBy);
    writeKey(d, RecordViewedByKey, RawViewedBy, m_viewedBy);
    return d;
}

// Going through the setters clears the raw bits of these three keys, so values kept as read are
// replaced at the next write. The created and viewed stamps keep theirs.
void HXKeyedRecordData::modified()
{
    setModifiedDate(now());
    setModifiedBy(loginUserName());
    setNeedsSync(true);
}

void HXKeyedRecordData::viewed()
{
    setViewedDate(now());
    setViewedBy(loginUserName());
}

void HXKeyedRecordData::setIdentifier(const QString &identifier)
{
    m_identifier = identifier;
    // From here on the member wins over a value kept as read, since writeKey() overwrites it at
    // the next write. The other setters follow the same pattern.
    setRaw(RawIdentifier, false);
}

void HXKeyedRecordData::adoptCollectionKey(const QString &key)
{
    // RawIdentifier is left as it stands, unlike in setIdentifier(): while it is set, writeKey()
    // keeps the value that was read.
    m_identifier = key;
}

void HXKeyedRecordData::setName(const QString &name)
{
    m_name = name;
    setRaw(RawName, false);
}

void HXKeyedRecordData::setNeedsSync(bool needsSync)
{
    m_needsSync = needsSync;
    setRaw(RawNeedsSync, false);
}

void HXKeyedRecordData::setIsSum(bool isSum)
{
    m_isSum = isSum;
    setRaw(RawIsSum, false);
}

void HXKeyedRecordData::setCreatedDate(const QDateTime &date)
{
    // Held in UTC like the dates read, which isSameDate() counts on when it decides whether the
    // saved dictionary can be reused. The other date setters convert too.
    m_createdDate = date.toUTC();
    setRaw(RawCreatedDate, false);
}

void HXKeyedRecordData::setModifiedDate(const QDateTime &date)
{
    m_modifiedDate = date.toUTC();
    setRaw(RawModifiedDate, false);
}

void HXKeyedRecordData::setViewedDate(const QDateTime &date)
{
    m_viewedDate = date.toUTC();
    setRaw(RawViewedDate, false);
}

void HXKeyedRecordData::setCreatedBy(const QString &user)
{
    m_createdBy = user;
    setRaw(RawCreatedBy, false);
}

void HXKeyedRecordData::setModifiedBy(const QString &user)
{
    m_modifiedBy = user;
    setRaw(RawModifiedBy, false);
}

void HXKeyedRecordData::setViewedBy(const QString &user)
{
    m_viewedBy = user;
    setRaw(RawViewedBy, false);
}

int HXKeyedRecordData::compare(const HXKeyedRecordData &other) const
{
    // QString::compare() may return any negative or positive number, so the result is reduced to
    // -1, 0 or 1. The class name and identifier come first in the text and so weigh more than the
    // name.
    const int result = description().compare(other.description());
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

QString HXKeyedRecordData::description() const
{
    // One arg() call with all three strings replaces the markers in a single pass, so a name that
    // contains "%1" is left as it is.
    return QStringLiteral("%1 %2: name = %3").arg(className(), m_identifier, m_name);
}
