/*
 * Turns a saved dictionary into typed members and back, so that values nobody changed, or whose
 * type was not expected, go out as they were read. The constructor marks each value of an
 * unexpected type with a raw bit, the setters clear that bit, and both dictionary builders consult
 * it to choose between the member and the value read. Once the known keys have been let go, the
 * dictionary is rebuilt by merging instead of patched. Text given through the setters has its
 * forbidden characters replaced, while text read from a dictionary does not.
 */
#include "RecordData.h"

#include "platform/HXValue.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <iterator>

RecordData::RecordData()
    : m_textString(QLatin1String(""))
    , m_textRTFD(QByteArray(""))
{
}

RecordData::RecordData(QVariantMap dictionary)
    : HXKeyedRecordData(std::move(dictionary))
    , m_textString(QLatin1String(""))
    , m_textRTFD(QByteArray(""))
{
    // The results come back by position: found[0] belongs to "Fields", found[1] to "TextString"
    // and found[2] to "TextRTFD", with null for a key that is absent.
    static const QString *const keys[] = { &FieldsKey, &TextStringKey, &TextRTFDKey };
    const QVariant *found[3] = {};
    findKeys(*savedData(), keys, found, 3);
    if (const QVariant *fields = found[0]) {
        if (fields->typeId() == QMetaType::QVariantMap)
            m_fields = fields->toMap();
        else
            setRaw(RawFields, true);
    }
    // An absent text and an empty one both read as "", so the difference is kept here for
    // hasTextString().
    m_textStringMissing = !found[1];
    if (const QVariant *text = found[1]) {
        if (text->typeId() == QMetaType::QString) {
            m_textString = text->toString();
        } else {
            // The member gets only a text form to show; the raw bit keeps the value itself as the
            // one to be written back.
            setRaw(RawTextString, true);
            m_textString = HXValue::toString(*text, m_textString);
        }
    }
    if (const QVariant *rtfd = found[2]) {
        if (rtfd->typeId() == QMetaType::QByteArray)
            m_textRTFD = rtfd->toByteArray();
        else
            setRaw(RawTextRTFD, true);
    }
}

// Merges two sequences that are both in key order, the known keys and what the dictionary read
// still holds, in a single pass.
QVariantMap RecordData::releasedDictionary() const
{
    enum Key {
        Identifier,
        Name,
        NeedsSync,
        IsSum,
        CreatedDate,
        ModifiedDate,
        ViewedDate,
        CreatedBy,
        ModifiedBy,
        ViewedBy,
        Fields,
        Text,
        RTFD,
        Count
    };
    struct Known
    {
        const QString *key;
        quint32 bit;
        Key which;
    };
    static const std::array<Known, Count> known = [] {
        std::array<Known, Count> table { { { knownKeys()[0], RawIdentifier, Identifier },
            { knownKeys()[1], RawName, Name }, { knownKeys()[2], RawNeedsSync, NeedsSync },
            { knownKeys()[3], RawIsSum, IsSum }, { knownKeys()[4], RawCreatedDate, CreatedDate },
            { knownKeys()[5], RawModifiedDate, ModifiedDate }, { knownKeys()[6], RawViewedDate, ViewedDate },
            { knownKeys()[7], RawCreatedBy, CreatedBy }, { knownKeys()[8], RawModifiedBy, ModifiedBy },
            { knownKeys()[9], RawViewedBy, ViewedBy }, { &FieldsKey, RawFields, Fields },
            { &TextStringKey, RawTextString, Text }, { &TextRTFDKey, RawTextRTFD, RTFD } } };
        // The merge below compares these keys with those of a QVariantMap, so the table must
        // follow the same QString order. It is sorted once, on the first call.
        std::sort(table.begin(), table.end(), [](const Known &a, const Known &b) { return *a.key < *b.key; });
        return table;
    }();
    auto member = [this](Key which) -> QVariant {
        switch (which) {
        case Identifier:
            return identifier();
        case Name:
            return name();
        case NeedsSync:
            return needsSync();
        case IsSum:
            return isSum();
        case CreatedDate:
            return createdDate();
        case ModifiedDate:
            return modifiedDate();
        case ViewedDate:
            return viewedDate();
        case CreatedBy:
            return createdBy();
        case ModifiedBy:
            return modifiedBy();
        case ViewedBy:
            return viewedBy();
        case Fields:
            return m_fields;
        case Text:
            return m_textString;
        case RTFD:
            return m_textRTFD;
        case Count:
            break;
        }
        return {};
    };
    // As the general way: a known key is set from the record unless it keeps the value read (raw and
    // still there); fields of an unexpected type are written as read until the record has fields.
    static const QVariantMap none;
    const QVariantMap &saved = savedData() ? *savedData() : none;
    QVariantMap d;
    auto s = saved.cbegin();
    for (const Known &k : known) {
        // Keys not known here that sort before this known key go in first. With "Extra" and "Zone"
        // left over, "Extra" is copied ahead of "Fields", and "Zone" waits for the loop after this
        // one.
        for (; s != saved.cend() && s.key() < *k.key; ++s)
            d.insert(d.cend(), s.key(), s.value());
        const bool held = s != saved.cend() && s.key() == *k.key;
        // Without the raw bit the member wins. With it, "Fields" comes from the member only when
        // m_fields has entries, and another key only when the dictionary no longer holds it. Raw
        // fields that are empty and no longer held are left out altogether.
        const bool own = !isRaw(k.bit) || (k.which == Fields ? !m_fields.isEmpty() : !held);
        if (own)
            d.insert(d.cend(), *k.key, member(k.which));
        else if (held)
            d.insert(d.cend(), s.key(), s.value());
        // The entry is settled by now. Left in place, it would be copied by the next round and
        // overwrite the member's value with the old one.
        if (held)
            ++s;
    }
    for (; s != saved.cend(); ++s)
        d.insert(d.cend(), s.key(), s.value());
    return d;
}

// Takes one of three ways: the merge after a release, the dictionary read itself when nothing
// differs from it, or the base class's dictionary with this class's keys put on top.
QVariantMap RecordData::mutableDictionary() const
{
    if (savedKeysReleased())
        return releasedDictionary();
    // A record unchanged since it was read gives the dictionary read, shared rather than copied.
    if (const std::optional<QVariantMap> &saved = savedData()) {
        static const QString *const keys[] = { knownKeys()[0], knownKeys()[1], knownKeys()[2], knownKeys()[3],
            knownKeys()[4], knownKeys()[5], knownKeys()[6], knownKeys()[7], knownKeys()[8], knownKeys()[9], &FieldsKey,
            &TextStringKey, &TextRTFDKey };
        static_assert(std::size(keys) == KnownKeyCount + 3);
        const QVariant *found[std::size(keys)] = {};
        findKeys(*saved, keys, found, int(std::size(keys)));
        // Skips the base class's keys, so own[0] to own[2] are "Fields", "TextString" and
        // "TextRTFD".
        const QVariant *const *own = found + KnownKeyCount;
        // A missing key makes its flag false, so a record read without "TextString" is built the
        // long way. A raw value counts as unchanged, for the fields only while m_fields is empty.
        const bool fieldsHeld = own[0] && (isRaw(RawFields) ? m_fields.isEmpty() : isSameMap(own[0], m_fields));
        const bool textHeld = own[1] && (isRaw(RawTextString) || isSameString(own[1], m_textString));
        const bool rtfdHeld = own[2] && (isRaw(RawTextRTFD) || isSameData(own[2], m_textRTFD));
        if (fieldsHeld && textHeld && rtfdHeld && savedDataHoldsKnownKeys(found))
            return *saved;
    }
    QVariantMap d = HXKeyedRecordData::mutableDictionary();
    // A "Fields" value of an unexpected type stays as read until fields are given to the record.
    if (!isRaw(RawFields) || !m_fields.isEmpty())
        d.insert(FieldsKey, m_fields);
    writeKey(d, TextStringKey, RawTextString, m_textString);
    writeKey(d, TextRTFDKey, RawTextRTFD, m_textRTFD);
    return d;
}

void RecordData::releaseKnownKeys()
{
    // The order of knownKeys(), then this class's keys: one pass over the dictionary.
    static const QString *const keys[] = { knownKeys()[0], knownKeys()[1], knownKeys()[2], knownKeys()[3],
        knownKeys()[4], knownKeys()[5], knownKeys()[6], knownKeys()[7], knownKeys()[8], knownKeys()[9], &FieldsKey,
        &TextStringKey, &TextRTFDKey };
    // Each bit belongs to the key at the same index above. The assertion below checks only the
    // lengths, so a change of order must be made in both arrays.
    static const quint32 bits[] = { RawIdentifier, RawName, RawNeedsSync, RawIsSum, RawCreatedDate, RawModifiedDate,
        RawViewedDate, RawCreatedBy, RawModifiedBy, RawViewedBy, RawFields, RawTextString, RawTextRTFD };
    static_assert(std::size(keys) == KnownKeyCount + 3 && std::size(bits) == std::size(keys));
    releaseSavedKeys(keys, bits, int(std::size(keys)));
}

void RecordData::releaseReadFields()
{
    // A raw "Fields" value exists nowhere but in the dictionary, so it must not be erased.
    if (!savedData() || isRaw(RawFields))
        return;
    // Taken out and put back, so that the record's hold is the dictionary's only one where it can be.
    std::optional<QVariantMap> saved = savedData();
    // Drops the record's own reference; with two of them, the erase below would copy the whole
    // dictionary.
    setSavedData(std::nullopt);
    const auto it = saved->constFind(FieldsKey);
    if (it != saved->cend() && isSameMap(&*it, m_fields))
        saved->erase(it);
    // Put back even when nothing was erased, since the dictionary also carries the keys not known
    // here.
    setSavedData(std::move(saved));
}

// Makes the same tests as releaseReadFields() without changing anything. The place returned is
// good only while the dictionary read stays unchanged.
std::optional<QVariantMap::const_iterator> RecordData::readFieldsEntry() const
{
    if (!savedData() || isRaw(RawFields))
        return std::nullopt;
    const auto it = savedData()->constFind(FieldsKey);
    if (it == savedData()->cend() || !isSameMap(&*it, m_fields))
        return std::nullopt;
    return it;
}

void RecordData::eraseFieldValues(
    const QVariantMap::const_iterator *values, int count, std::optional<QVariantMap::const_iterator> readFields)
{
    // The dictionary read, held by this record alone, lets go of the map for the time of the change,
    // so that the map is changed in place where nobody else holds it.
    QVariant *held = nullptr;
    // The write below goes around the map's copy on write, so it is allowed only while no other
    // holder shares the dictionary.
    if (readFields && savedData()->isDetached()) {
        held = const_cast<QVariant *>(&**readFields);
        *held = QVariant();
    }
    // Erasing one entry leaves the other places valid as long as the map is not shared.
    if (m_fields.isDetached()) {
        for (int i = 0; i < count; ++i)
            m_fields.erase(values[i]);
    } else {
        // The places point into a map that others hold too, and the first removal moves this
        // record to its own copy. The keys are therefore collected before anything is removed.
        QStringList keys;
        for (int i = 0; i < count; ++i)
            keys.append(values[i].key());
        for (const QString &key : std::as_const(keys))
            m_fields.remove(key);
    }
    // Both share one map again, so mutableDictionary() can still find the fields unchanged against
    // the dictionary.
    if (held)
        *held = QVariant(m_fields);
}

namespace {

// Judges a single UTF-16 unit: 0x0B is forbidden, while 0x09 and 0x20 pass.
bool isForbiddenInXml(QChar c)
{
    const char16_t u = c.unicode();
    return (u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0xFFFE || u == 0xFFFF;
}

} // namespace

QString RecordData::storableText(QString text)
{
    const QChar *begin = text.constData();
    const QChar *end = begin + text.size();
    const QChar *found = std::find_if(begin, end, isForbiddenInXml);
    if (found == end)
        return text; // nothing to change: no copy is made
    // Kept as an offset because data() may move the text to a new buffer, which would leave
    // `found` pointing into the old one. For "ab", 0x01, "c" it is 2, and the length stays 4.
    const qsizetype from = found - begin;
    QChar *p = text.data() + from;
    for (QChar *last = text.data() + text.size(); p < last; ++p)
        if (isForbiddenInXml(*p))
            *p = QChar::ReplacementCharacter;
    return text;
}

bool RecordData::isStorableValue(const QVariant &value)
{
    if (value.typeId() != QMetaType::QString)
        return true;
    // Reads the string inside the variant without copying it, which is valid only after the type
    // check above.
    const QString &text = *static_cast<const QString *>(value.constData());
    return std::none_of(text.cbegin(), text.cend(), isForbiddenInXml);
}

QVariant RecordData::storableValue(QVariant value)
{
    return isStorableValue(value) ? value : QVariant(storableText(value.toString()));
}

// Shares the caller's map at first; the non-const begin() detaches it before a value is replaced,
// so the caller's map stays as it was.
void RecordData::setFields(const QVariantMap &fields)
{
    m_fields = fields;
    // Only a map that holds such a value is copied.
    if (!std::all_of(m_fields.cbegin(), m_fields.cend(), isStorableValue))
        for (auto it = m_fields.begin(); it != m_fields.end(); ++it)
            *it = storableValue(*it);
    // From here even an empty map is written, in place of a "Fields" value kept as read.
    setRaw(RawFields, false);
}

QString RecordData::fieldValue(const QString &fieldIdentifier) const
{
    const auto it = m_fields.constFind(fieldIdentifier);
    return it == m_fields.constEnd() ? QString(QLatin1String("")) : HXValue::toString(*it, QLatin1String(""));
}

void RecordData::setTextString(const QString &text)
{
    m_textString = storableText(text);
    m_textStringMissing = false;
    // With the bit left set, mutableDictionary() would take the text as unchanged and lose the new
    // one.
    setRaw(RawTextString, false);
}

// The bytes are stored as given; clearing the bit makes them replace a value kept as read.
void RecordData::setTextRTFD(const QByteArray &data)
{
    m_textRTFD = data;
    setRaw(RawTextRTFD, false);
}
