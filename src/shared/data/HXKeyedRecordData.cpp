#include "HXKeyedRecordData.h"

#include "categories/HXStringCategories.h"
#include "platform/HXClock.h"
#include "platform/HXSystemInfo.h"
#include "platform/HXValue.h"

namespace {

// Lazily made defaults of one record read from a dictionary: a complete dictionary makes none of them
// (no UUID, no clock read), which keeps reading a large datafile fast.
struct ReadDefaults
{
    QDateTime now()
    {
        if (!m_now.isValid())
            m_now = HXKeyedRecordData::now();
        return m_now;
    }
    QDateTime m_now;
};

} // namespace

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
    const QVariantMap &d = *m_savedData;
    ReadDefaults defaults;

    auto readString = [&](const QString &key, quint32 bit, QString &out, auto makeDefault) {
        const auto it = d.constFind(key);
        if (it == d.constEnd()) {
            out = makeDefault();
        } else if (it->typeId() == QMetaType::QString) {
            out = it->toString();
        } else {
            setRaw(bit, true);
            out = HXValue::toString(*it);
        }
    };
    auto readBool = [&](const QString &key, quint32 bit, bool &out) {
        const auto it = d.constFind(key);
        if (it == d.constEnd()) {
            out = false;
        } else if (it->typeId() == QMetaType::Bool) {
            out = it->toBool();
        } else {
            setRaw(bit, true);
            out = HXValue::toBool(*it);
        }
    };
    auto readDate = [&](const QString &key, quint32 bit, QDateTime &out) {
        const auto it = d.constFind(key);
        if (it != d.constEnd() && it->typeId() == QMetaType::QDateTime && it->toDateTime().isValid()) {
            out = it->toDateTime().toUTC();
            return;
        }
        if (it != d.constEnd())
            setRaw(bit, true);
        out = defaults.now();
    };

    readString(RecordIdentifierKey, RawIdentifier, m_identifier,
        [] { return HXStringCategories::universallyUniqueIdentifier(); });
    readString(RecordNameKey, RawName, m_name, [] { return QString(QLatin1String("")); });
    readBool(NeedsSyncKey, RawNeedsSync, m_needsSync);
    readBool(IsSumKey, RawIsSum, m_isSum);
    readDate(RecordCreatedDateKey, RawCreatedDate, m_createdDate);
    readDate(RecordModifiedDateKey, RawModifiedDate, m_modifiedDate);
    readDate(RecordViewedDateKey, RawViewedDate, m_viewedDate);
    readString(RecordCreatedByKey, RawCreatedBy, m_createdBy, [] { return loginUserName(); });
    readString(RecordModifiedByKey, RawModifiedBy, m_modifiedBy, [] { return loginUserName(); });
    readString(RecordViewedByKey, RawViewedBy, m_viewedBy, [] { return loginUserName(); });
}

HXKeyedRecordData::~HXKeyedRecordData() = default;

QDateTime HXKeyedRecordData::now()
{
    return QDateTime::fromSecsSinceEpoch(HXClock::now().toSecsSinceEpoch(), Qt::UTC);
}

QString HXKeyedRecordData::loginUserName()
{
    static const QString name = HXSystemInfo::fullUserName();
    return name;
}

void HXKeyedRecordData::writeKey(QVariantMap &dictionary, const QString &key, quint32 bit, const QVariant &value) const
{
    if (!isRaw(bit) || !dictionary.contains(key))
        dictionary.insert(key, value);
}

QVariantMap HXKeyedRecordData::mutableDictionary() const
{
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
    setRaw(RawIdentifier, false);
}

void HXKeyedRecordData::adoptCollectionKey(const QString &key)
{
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
    const int result = description().compare(other.description());
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

QString HXKeyedRecordData::description() const
{
    return QStringLiteral("%1 %2: name = %3").arg(className(), m_identifier, m_name);
}
