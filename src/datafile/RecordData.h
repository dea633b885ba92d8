#pragma once

#include "data/HXKeyedRecordData.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <memory>

/// One record of a datafile: the keyed record plus its field contents and free-form text.
///
/// The field map (field identifier to value string) is the record's own: callers change values in place
/// through fields() and then call modified(). A "Fields" value that is not a dictionary, or a field value
/// that is not a string, is kept as read and written back untouched; fieldValue() gives a safe text view.
class RecordData : public HXKeyedRecordData
{
public:
    static inline const QString FieldsKey = QStringLiteral("Fields");
    static inline const QString TextStringKey = QStringLiteral("TextString");
    static inline const QString TextRTFDKey = QStringLiteral("TextRTFD");

    /// A new record (see HXKeyedRecordData) with no field values, "" text and empty rich-text data.
    RecordData();
    /// A record read from a RecordDictionary; missing keys take the defaults of a new record. The
    /// dictionary is kept without a deep copy: pass it by move where it is not needed afterwards.
    explicit RecordData(QVariantMap dictionary);

    static std::shared_ptr<RecordData> record() { return std::make_shared<RecordData>(); }
    static std::shared_ptr<RecordData> recordWithDictionary(QVariantMap dictionary)
    {
        return std::make_shared<RecordData>(std::move(dictionary));
    }

    /// The RecordDictionary: the thirteen known keys over the keys read and not known here.
    QVariantMap mutableDictionary() const override;
    /// Lets go of the fields, the text and the rich-text data as well as the keys of every record.
    void releaseKnownKeys() override;

    /// The record's own field map; changes through the reference are the record's changes.
    QVariantMap &fields() { return m_fields; }
    const QVariantMap &fields() const { return m_fields; }
    /// The field map, its string values made storable (see storableText()).
    void setFields(const QVariantMap &fields);
    /// One field's value in fields(): `text` made storable (see storableText()).
    void setFieldText(const QString &fieldIdentifier, QString text)
    {
        m_fields.insert(fieldIdentifier, storableText(std::move(text)));
    }
    /// Before the field map is changed: the dictionary read stops holding the same map, so that the
    /// change is made in place instead of on a copy. The written form is the same either way.
    void releaseReadFields();
    /// Where releaseReadFields() would change the dictionary read: its entry holding the very map of
    /// fields(); none when there is nothing to release. Reads the record only, so a worker may look
    /// while nobody changes the record.
    std::optional<QVariantMap::const_iterator> readFieldsEntry() const;
    /// Erases the values at `values` (`count` places of fields()) in place. `readFields` is what
    /// readFieldsEntry() gave; both were found with nothing changing the record since. Where the
    /// dictionary read holds the same map, it then holds the map as changed: no copy is made, and the
    /// written form is the same as after releaseReadFields().
    void eraseFieldValues(
        const QVariantMap::const_iterator *values, int count, std::optional<QVariantMap::const_iterator> readFields);
    /// The value of one field as text: a string as is, a number in its plain text, "" for a missing
    /// field or a value without a text form.
    QString fieldValue(const QString &fieldIdentifier) const;

    /// Text as it enters a datafile (an import, a paste, a Service, a merge, a sync, an edit): each
    /// character XML 1.0 forbids, a C0 control other than tab, line feed and carriage return, and
    /// U+FFFE and U+FFFF, becomes U+FFFD, so that every reader takes the file written. Records read
    /// from a file keep their text as it stands.
    static QString storableText(QString text);
    /// A string value as storableText() makes it; any other value as it is.
    static QVariant storableValue(QVariant value);
    /// Whether storableValue() leaves `value` as it is.
    static bool isStorableValue(const QVariant &value);

    const QString &textString() const { return m_textString; }
    /// False for a record read from a dictionary without a "TextString" (until a text is given to it).
    bool hasTextString() const { return !m_textStringMissing; }
    /// The free-form text, made storable (see storableText()).
    void setTextString(const QString &text);
    QByteArray textRTFD() const { return m_textRTFD; }
    void setTextRTFD(const QByteArray &data);

protected:
    QString className() const override { return QStringLiteral("RecordData"); }

private:
    /// mutableDictionary() of a record that let go of its known keys: the same dictionary, made in key
    /// order so that every entry goes in at the end.
    QVariantMap releasedDictionary() const;

    enum : quint32 {
        RawFields = FirstSubclassRawBit << 0,
        RawTextString = FirstSubclassRawBit << 1,
        RawTextRTFD = FirstSubclassRawBit << 2,
    };

    QVariantMap m_fields;
    QString m_textString;
    QByteArray m_textRTFD;
    bool m_textStringMissing = false;
};

using RecordDataPtr = std::shared_ptr<RecordData>;
