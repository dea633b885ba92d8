#include "ImportAddressBookController.h"

#include "ImportFrame.h"
#include "ImportStopKeys.h"
#include "app/MainController.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"
#include "datafile/document/DatafileDocument.h"
#include "editor/EditorTableController.h"
#include "editor/EditorWindowController.h"
#include "platform/HXNotificationCenter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>

namespace {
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
} // namespace

std::unique_ptr<ImportAddressBookController> ImportAddressBookController::controller()
{
    return std::make_unique<ImportAddressBookController>();
}

QString ImportAddressBookController::fieldNameForLabel(const QString &label, const QString &property)
{
    QString name = label;
    name.remove(QStringLiteral("_$!<"));
    name.replace(QStringLiteral(">!$_"), QStringLiteral(" "));
    if (name.isEmpty())
        return property;
    name += QLatin1Char(' ') + property;
    name.replace(QStringLiteral("  "), QStringLiteral(" "));
    return name;
}

void ImportAddressBookController::addEntryToFieldNameList(const QString &name)
{
    if (!m_fieldNameList.contains(name))
        m_fieldNameList.append(name);
}

void ImportAddressBookController::reorderFieldNameList()
{
    for (const char *name :
        { "Organization", "ABDepartment", "JobTitle", "Nickname", "Last", "Middle", "First", "Title" }) {
        const qsizetype index = m_fieldNameList.indexOf(QLatin1String(name));
        if (index < 0)
            continue;
        m_fieldNameList.removeAt(index);
        m_fieldNameList.insert(std::min<qsizetype>(1, m_fieldNameList.size()), QLatin1String(name));
    }
    for (const char *name : { "Creation", "Modification", "UID" }) {
        const qsizetype index = m_fieldNameList.indexOf(QLatin1String(name));
        if (index < 0)
            continue;
        m_fieldNameList.removeAt(index);
        m_fieldNameList.append(QLatin1String(name));
    }
}

QList<ImportAddressBookController::Entry> ImportAddressBookController::entriesForPerson(
    const AddressBook::Person &person)
{
    QList<Entry> entries;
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

void ImportAddressBookController::importAddressBookFile(QObject *sender)
{
    Q_UNUSED(sender); // the new datafile is made by the application controller's own operation
    importPeople(AddressBook::people(AddressBook::folderPath()));
}

EditorWindowController *ImportAddressBookController::importPeople(const QList<AddressBook::Person> &people)
{
    m_fieldNameList.clear();
    ImportStopKeys::reset();
    if (AddressBook::personProperties().isEmpty()) {
        ImportFrame::showEmptyImportReport();
        return nullptr;
    }
    m_fieldNameList.append(Placeholder);
    QList<QList<Entry>> personEntries;
    personEntries.reserve(people.size());
    for (const AddressBook::Person &person : people) {
        if (ImportStopKeys::stopRequested())
            return nullptr; // stopped while collecting: nothing is made, nothing is reported
        personEntries.append(entriesForPerson(person));
    }
    if (people.isEmpty()) {
        ImportFrame::showEmptyImportReport();
        return nullptr;
    }

    reorderFieldNameList();
    EditorWindowController *target = MainController::createNewImportedDatafile(
        m_fieldNameList, QCoreApplication::translate("Localizable", "Note"));
    if (!target)
        return nullptr;
    QHash<QString, QStringList> identifiersByName;
    for (const QVariant &field : target->settings()->fields()) {
        const QVariantMap definition = field.toMap();
        identifiersByName[definition.value(QStringLiteral("Name")).toString()].append(
            definition.value(QStringLiteral("Identifier")).toString());
    }

    // Each person's record is made as the add command makes one at the end of the new datafile: new,
    // appended and selected, and an empty one taken again for the next person. The empty record the
    // datafile starts with is left alone until the finishing moves remove it. The add command itself
    // would update the window and the whole selection once per person.
    ImportFrame::resetFreeformTextView(target);
    std::shared_ptr<RecordData> record;
    for (const QList<Entry> &entries : std::as_const(personEntries)) {
        if (ImportStopKeys::stopRequested())
            break; // what was made so far is kept and saved
        if (!record || !EditorWindowController::isEmpty(record.get()))
            record = ImportFrame::addImportedRecord(target);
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

    DatafileSettingsData *settings = target->settings();
    QVariantList definitions = settings->fields();
    if (!definitions.isEmpty())
        definitions.removeFirst(); // the placeholder
    settings->setFields(definitions);
    HXNotificationCenter::defaultCenter().post(
        QStringLiteral("DatafileFieldFormatChangedNotification"), target->datafileDocument());
    target->catalog()->rebuildSelectedIdentifiers();
    target->selectAllRecords();
    if (EditorTableController *tables = target->editorTableController())
        tables->adjustAllColumnsToLargerOfFieldOrHeaderContent();
    // Leaving the empty first record removes it; the first person is shown.
    target->goToFirstRecord();
    target->goToNextRecord();
    target->goToFirstRecord();
    target->setDatafileChanged();
    ImportFrame::bringToFrontAndSave(target);
    return target;
}
