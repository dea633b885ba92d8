/*
 * Makes datafile records from three sources: mailbox bytes, tab-delimited text and address book
 * people. The first two take one pass, adding a record through the writer and filling it before
 * going on to the next. The address book takes two: collect turns people into name and content
 * pairs while gathering the field names, and fillRecords stores those pairs once the datafile has
 * fields of these names. The name list in AddressBookImport links the two passes, and its first
 * item is a placeholder whose field definition fillRecords removes at the end.
 */
#include "RecordImports.h"

#include "DelimitedText.h"
#include "MailMessage.h"
#include "categories/HXTextReading.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/DatafileWriter.h"
#include "datafile/RecordData.h"

#include <QDateTime>
#include <QHash>

namespace RecordImports {

namespace {

// Holds index 0 of the field name list, which is why the reordering inserts at index 1 and
// fillRecords drops the first definition.
const QString Placeholder = QStringLiteral("   ");
const QString NoteProperty = QStringLiteral("Note");

/// The text of a single value: text as it is, numbers and dates by their description; none for data,
/// arrays and anything else.
std::optional<QString> singleContent(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Double:
        return value.toString();
    case QMetaType::QDateTime:
        return AddressBook::description(value.toDateTime());
    default:
        return std::nullopt;
    }
}

/// No field value and no text.
bool isEmptyRecord(const RecordData &record)
{
    const QVariantMap &fields = record.fields();
    for (auto it = fields.constBegin(); it != fields.constEnd(); ++it)
        if (!record.fieldValue(it.key()).isEmpty())
            return false;
    return record.textString().isEmpty();
}

} // namespace

int importMailbox(DatafileWriter &writer, QByteArrayView bytes, int client, const Steps &steps)
{
    const QVariantList fields = writer.settings()->fields();
    const QList<MailMessage::Span> spans = MailMessage::splitMailbox(bytes, client);
    int count = 0;
    for (const MailMessage::Span &span : spans) {
        if (steps.poll)
            steps.poll();
        std::shared_ptr<RecordData> record = writer.addImportedRecord();
        record->modified();
        ++count;
        if (steps.recordAdded)
            steps.recordAdded(count);
        // The record is already added and counted here, so `count` is this message's number
        // starting from 1. The span has to lie inside `bytes`, as sliced requires.
        MailMessage::createRecordFromMessage(
            bytes.sliced(span.start, span.length), span.length, *record, client, fields, QString(), count);
        // Asked only after the message is filled in, so a stop leaves no half-made record and the
        // returned count includes this one.
        if (steps.stop && steps.stop())
            break;
    }
    return count;
}

int importTabDelimited(
    DatafileWriter &writer, const QString &content, bool namesInFirstLine, bool *malformed, const Steps &steps)
{
    const QVariantList fields = writer.settings()->fields();
    const qsizetype fieldCount = fields.size();
    int made = 0;
    const QList<QStringView> lines = HXTextReading::lines(content);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (steps.poll)
            steps.poll();
        // The names line is still cut into values below, so too many values in it also set
        // `malformed`, but it makes no record and is not counted.
        const bool header = i == 0 && namesInFirstLine;
        std::shared_ptr<RecordData> record = header ? nullptr : writer.addImportedRecord();
        bool truncated = false;
        const QList<QStringView> values = DelimitedText::tabValues(lines.at(i), fieldCount, &truncated);
        // Only ever set to true here, so the caller has to initialise the flag to false before the
        // call.
        if (truncated && malformed)
            *malformed = true;
        if (!record)
            continue;
        DatafileWriter::storeValues(*record, fields, values);
        record->modified();
        ++made;
    }
    return made;
}

QString AddressBookImport::fieldNameForLabel(const QString &label, const QString &property)
{
    // "_$!<Home>!$_" with the property "Phone" becomes "Home ", then "Home  Phone", and the last
    // replacement leaves "Home Phone". A custom label such as "Boat" simply gives "Boat Phone".
    QString name = label;
    name.remove(QStringLiteral("_$!<"));
    name.replace(QStringLiteral(">!$_"), QStringLiteral(" "));
    if (name.isEmpty())
        return property;
    name += QLatin1Char(' ') + property;
    name.replace(QStringLiteral("  "), QStringLiteral(" "));
    return name;
}

void AddressBookImport::addEntryToFieldNameList(const QString &name)
{
    if (!m_fieldNameList.contains(name))
        m_fieldNameList.append(name);
}

void AddressBookImport::reorderFieldNameList()
{
    // Each name found is moved to index 1, pushing the earlier ones back, so the array is in
    // reverse: Title ends up first after the placeholder and Organization last of the group. For
    // example, placeholder, Last, Email, First becomes placeholder, First, Last, Email. The min
    // covers a list that is empty once the name is taken out.
    for (const char *name :
        { "Organization", "ABDepartment", "JobTitle", "Nickname", "Last", "Middle", "First", "Title" }) {
        const qsizetype index = m_fieldNameList.indexOf(QLatin1String(name));
        if (index < 0)
            continue;
        m_fieldNameList.removeAt(index);
        m_fieldNameList.insert(std::min<qsizetype>(1, m_fieldNameList.size()), QLatin1String(name));
    }
    // Appending in turn leaves those of these names that are present at the end of the list, in
    // this order.
    for (const char *name : { "Creation", "Modification", "UID" }) {
        const qsizetype index = m_fieldNameList.indexOf(QLatin1String(name));
        if (index < 0)
            continue;
        m_fieldNameList.removeAt(index);
        m_fieldNameList.append(QLatin1String(name));
    }
}

QList<AddressBookImport::Entry> AddressBookImport::entriesForPerson(const AddressBook::Person &person)
{
    QList<Entry> entries;
    // Empty content makes neither an entry nor a field name, so a property that is blank for all
    // people gets no field. A note makes an entry but no field name, because fillRecords stores it
    // as the record's text.
    const auto add = [&](const QString &name, const QString &content) {
        if (content.isEmpty())
            return;
        entries.append({ name, content });
        if (name != NoteProperty)
            addEntryToFieldNameList(name);
    };
    for (const QString &property : AddressBook::personProperties()) {
        if (property == QLatin1String("ABPersonFlags"))
            continue;
        const QVariant value = person.valueForProperty(property);
        if (!value.isValid())
            continue;
        if (value.typeId() != qMetaTypeId<AddressBook::MultiValue>()) {
            if (const std::optional<QString> content = singleContent(value))
                add(property, *content);
            continue;
        }
        for (const AddressBook::MultiValue::Element &element : value.value<AddressBook::MultiValue>().elements) {
            const QString name = fieldNameForLabel(element.label, property);
            // A dictionary gives one entry per key: label "Home", property "Address" and key
            // "City" make the field name "Home Address: City". A part that is not a string still
            // makes an entry, with a fixed text.
            if (element.value.typeId() == qMetaTypeId<AddressBook::Dictionary>()) {
                for (const auto &[key, part] : element.value.value<AddressBook::Dictionary>().entries)
                    add(name + QStringLiteral(": ") + key,
                        part.typeId() == QMetaType::QString ? part.toString() : QStringLiteral("Something else"));
            } else if (element.value.typeId() == QMetaType::QString) {
                add(name, element.value.toString());
            } // dates and anything else of a multi-value make no entry
        }
    }
    return entries;
}

std::optional<QList<QList<AddressBookImport::Entry>>> AddressBookImport::collect(
    const QList<AddressBook::Person> &people, const std::function<bool()> &stop)
{
    // The list is not cleared first: unless clearFieldNameList ran, names from an earlier collect
    // stay and a second placeholder joins them.
    m_fieldNameList.append(Placeholder);
    QList<QList<Entry>> personEntries;
    personEntries.reserve(people.size());
    for (const AddressBook::Person &person : people) {
        if (stop && stop())
            return std::nullopt; // stopped while collecting: nothing is made
        personEntries.append(entriesForPerson(person));
    }
    if (!people.isEmpty())
        reorderFieldNameList();
    return personEntries;
}

int AddressBookImport::fillRecords(
    DatafileWriter &writer, const QList<QList<Entry>> &personEntries, const std::function<bool()> &stop)
{
    DatafileSettingsData *settings = writer.settings();
    QHash<QString, QStringList> identifiersByName;
    // Fields may share a name, so each name keeps its identifiers in field order; the filling
    // below tries them in that order.
    for (const QVariant &field : settings->fields()) {
        const QVariantMap definition = field.toMap();
        identifiersByName[definition.value(QStringLiteral("Name")).toString()].append(
            definition.value(QStringLiteral("Identifier")).toString());
    }

    // Each person's record is made as the add command makes one at the end of the new datafile: new,
    // appended and selected, and an empty one taken again for the next person. The empty record the
    // datafile starts with is left alone until the finishing moves remove it.
    int made = 0;
    std::shared_ptr<RecordData> record;
    for (const QList<Entry> &entries : personEntries) {
        if (stop && stop())
            break; // what was made so far is kept
        // If the second of three people has no entries, the record made for them is still empty
        // and the third person fills it: two records are made, not three. An empty record left by
        // the last person stays and is counted.
        if (!record || !isEmptyRecord(*record)) {
            record = writer.addImportedRecord();
            ++made;
        }
        QVariantMap &fields = record->fields();
        for (const Entry &entry : entries) {
            if (entry.fieldName == NoteProperty) {
                record->setTextString(entry.fieldContent);
                continue;
            }
            // The first field of that name still empty; a second value under one name is dropped.
            for (const QString &identifier : identifiersByName.value(entry.fieldName)) {
                if (fields.value(identifier).toString().isEmpty()) {
                    record->setFieldText(identifier, entry.fieldContent);
                    break;
                }
            }
        }
        record->modified();
    }

    // Reached after a stop as well, so a partly filled datafile loses its placeholder field too.
    QVariantList definitions = settings->fields();
    if (!definitions.isEmpty())
        definitions.removeFirst(); // the placeholder
    settings->setFields(definitions);
    return made;
}

} // namespace RecordImports
