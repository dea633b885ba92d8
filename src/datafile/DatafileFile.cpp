#include "DatafileFile.h"

#include "DatafileRecordsData.h"
#include "DatafileSettingsData.h"
#include "RecordData.h"
#include "SubsetSortCriteriaData.h"
#include "SubsetSortedData.h"

#include "platform/HXPropertyList.h"
#include "platform/HXValue.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <malloc.h>
#include <new>

namespace DatafileFile {

namespace {

QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}

void setError(QString *error, const QString &message)
{
    if (error)
        *error = message;
}

// A datafile of this many records or more gives the memory freed while it was read back to the system.
constexpr int TrimRecordCount = 5000;

bool isDictionary(const QVariant &value)
{
    return value.typeId() == QMetaType::QVariantMap;
}

// A record or a catalog entry that the reading made from its dictionary (see read()).
bool isMadeRecord(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<RecordDataPtr>();
}

bool isMadeEntry(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<HXSortedEntry>();
}

// A stored catalog keeps its order, and any element that is not an entry is kept as it stands (every
// scan of the catalog skips it); only a catalog that is not an array, or holds no entry at all, is rebuilt.
bool isUsableCatalog(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList elements = value.toList();
    return std::any_of(elements.cbegin(), elements.cend(), [](const QVariant &element) {
        if (isMadeEntry(element))
            return static_cast<const HXSortedEntry *>(element.constData())
                ->value(HXSortedEntry::IdentifierKey)
                .isValid();
        return isDictionary(element) && element.toMap().contains(QStringLiteral("Identifier"));
    });
}

bool checkRecords(const QVariant &records, QString *error)
{
    if (!records.isValid()) {
        setError(error, text("The file is not a datafile: it has no records."));
        return false;
    }
    if (!isDictionary(records)) {
        setError(error, text("The datafile is damaged: its records are not a dictionary."));
        return false;
    }
    const QVariantMap map = records.toMap();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        if (!isDictionary(it.value()) && !isMadeRecord(it.value())) {
            setError(error, text("The datafile is damaged: the record “%1” is not a dictionary.").arg(it.key()));
            return false;
        }
    }
    return true;
}

bool checkSettings(const QVariant &settings, QString *error)
{
    if (!settings.isValid()) {
        setError(error, text("The file is not a datafile: it has no settings."));
        return false;
    }
    if (!isDictionary(settings)) {
        setError(error, text("The datafile is damaged: its settings are not a dictionary."));
        return false;
    }
    return true;
}

QString tooNewText()
{
    return text("The datafile was written by a newer version of the application and cannot be opened.");
}

// Whether a file's value can be a datafile's root, a dictionary; if not, `error` says why.
bool isDatafileRoot(const QVariant &value, const HXPropertyList::ReadError &readError, QString *error)
{
    if (!value.isValid()) {
        setError(error, text("The file could not be read as a datafile: %1").arg(readError.message));
        return false;
    }
    if (!isDictionary(value)) {
        setError(error, text("The file is not a datafile: its contents are not a dictionary."));
        return false;
    }
    return true;
}

} // namespace

namespace {

bool isStorableMapValue(const QVariant &map, const QString &key)
{
    return !isDictionary(map)
        || RecordData::isStorableValue(static_cast<const QVariantMap *>(map.constData())->value(key));
}

// A record dictionary whose field values and text are storable.
bool isStorableRecord(const QVariant &record)
{
    if (!isDictionary(record))
        return true;
    const QVariantMap &map = *static_cast<const QVariantMap *>(record.constData());
    if (!RecordData::isStorableValue(map.value(RecordData::TextStringKey)))
        return false;
    const QVariant fields = map.value(RecordData::FieldsKey);
    if (!isDictionary(fields))
        return true;
    const QVariantMap &values = *static_cast<const QVariantMap *>(fields.constData());
    return std::all_of(values.cbegin(), values.cend(), RecordData::isStorableValue);
}

QVariant storableRecord(const QVariant &record)
{
    QVariantMap map = record.toMap();
    const auto text = map.find(RecordData::TextStringKey);
    if (text != map.end())
        *text = RecordData::storableValue(*text);
    const auto fields = map.find(RecordData::FieldsKey);
    if (fields != map.end() && isDictionary(*fields)) {
        QVariantMap values = fields->toMap();
        for (auto value = values.begin(); value != values.end(); ++value)
            *value = RecordData::storableValue(*value);
        *fields = values;
    }
    return map;
}

} // namespace

void makeStorable(QVariantMap &root)
{
    const auto records = root.find(RecordsKey);
    if (records != root.end() && isDictionary(*records)) {
        const QVariantMap &held = *static_cast<const QVariantMap *>(records->constData());
        if (!std::all_of(held.cbegin(), held.cend(), isStorableRecord)) {
            QVariantMap changed = held;
            for (auto record = changed.begin(); record != changed.end(); ++record)
                if (!isStorableRecord(*record))
                    *record = storableRecord(*record);
            *records = changed;
        }
    }
    const auto settings = root.find(SettingsKey);
    if (settings == root.end() || !isDictionary(*settings))
        return;
    const QVariant fields = static_cast<const QVariantMap *>(settings->constData())->value(QStringLiteral("Fields"));
    if (fields.typeId() != QMetaType::QVariantList)
        return;
    const QString nameKey = QStringLiteral("Name");
    QVariantList definitions = fields.toList();
    if (std::all_of(definitions.cbegin(), definitions.cend(),
            [&](const QVariant &definition) { return isStorableMapValue(definition, nameKey); }))
        return;
    for (QVariant &definition : definitions) {
        if (isStorableMapValue(definition, nameKey))
            continue;
        QVariantMap map = definition.toMap();
        map.insert(nameKey, RecordData::storableValue(map.value(nameKey)));
        definition = map;
    }
    QVariantMap changed = settings->toMap();
    changed.insert(QStringLiteral("Fields"), definitions);
    *settings = changed;
}

bool readContentsDictionary(const QString &path, QVariantMap *root, QString *error)
{
    HXPropertyList::ReadError readError;
    const QVariant value = HXPropertyList::readFile(path, &readError);
    if (!isDatafileRoot(value, readError, error))
        return false;
    *root = value.toMap();
    return true;
}

bool makeContents(const QVariantMap &root, Contents *contents, QString *error)
{
    const QVariant settingsValue = root.value(SettingsKey);
    const QVariant recordsValue = root.value(RecordsKey);
    if (!checkSettings(settingsValue, error) || !checkRecords(recordsValue, error))
        return false;

    auto settings = DatafileSettingsData::settingsWithDictionary(settingsValue.toMap());
    if (!settings) {
        setError(error, tooNewText());
        return false;
    }
    auto records = DatafileRecordsData::collectionWithDictionary(recordsValue.toMap());
    const QVariant catalogValue = root.value(CatalogKey);
    const QVariantList storedCatalog = isUsableCatalog(catalogValue) ? catalogValue.toList() : QVariantList();
    auto catalog = SubsetSortedData::catalogWithSortedArray(
        storedCatalog, records, settings->criteria(), settings);

    contents->settings = std::move(settings);
    contents->records = std::move(records);
    contents->catalog = std::move(catalog);
    return true;
}

namespace {

bool readOrThrow(const QString &path, Contents *contents, QString *error)
{
    // The records and the catalog's entries are made on the reading threads as their dictionaries are
    // read, so that a large datafile is never held whole as dictionaries and again as records.
    const HXPropertyList::ValueTransform make = [](const QString &container, QString &key, QVariant &value) {
        if (container == RecordsKey)
            DatafileRecordsData::recordForEntry(key, value);
        else if (container == CatalogKey && isDictionary(value))
            value = QVariant::fromValue(HXSortedEntry::fromVariant(value));
    };
    HXPropertyList::ReadError readError;
    QVariant value = HXPropertyList::readFile(path, make, &readError);
    if (!isDatafileRoot(value, readError, error))
        return false;
    const QVariantMap root = value.toMap();
    value = QVariant();
    if (!makeContents(root, contents, error))
        return false;
    // Reading a large file frees much memory between what stays (its parse trees, the dictionaries the
    // records let go of) on every reading thread; the system gets it back at once, on a thread of the
    // pool, rather than keeping it mapped for allocations that may never come.
    if (contents->records->count() >= TrimRecordCount)
        QThreadPool::globalInstance()->start([] { malloc_trim(0); });
    return true;
}

} // namespace

bool read(const QString &path, Contents *contents, QString *error)
{
    // Memory that runs out while the records are made fails the read as a file that cannot be read
    // does; what was made so far is freed on the way out.
    try {
        return readOrThrow(path, contents, error);
    } catch (const std::bad_alloc &) {
        *contents = Contents();
        setError(error, text("The file could not be read as a datafile: %1").arg(qt_error_string(ENOMEM)));
        return false;
    }
}

QVariantMap contentsDictionary(
    DatafileSettingsData &settings, const DatafileRecordsData &records, const SubsetSortedData &catalog)
{
    QVariantMap root;
    root.insert(SettingsKey, settings.dictionary());
    root.insert(RecordsKey, records.dictionary());
    root.insert(CatalogKey, catalog.sortedArrayPropertyList());
    return root;
}

bool writeContentsDictionary(const QString &path, const QVariantMap &root, QString *error)
{
    QString writeError;
    if (HXPropertyList::writeFile(path, root, &writeError))
        return true;
    setError(error, writeError.isEmpty() ? text("The datafile could not be written.") : writeError);
    return false;
}

bool write(const QString &path, DatafileSettingsData &settings, const DatafileRecordsData &records,
    const SubsetSortedData &catalog, QString *error)
{
    return writeContentsDictionary(path, contentsDictionary(settings, records, catalog), error);
}

bool writeSettingsOnly(const QString &path, DatafileSettingsData &settings, QString *error)
{
    QVariantMap disk;
    if (!readContentsDictionary(path, &disk, error))
        return false;
    if (!checkRecords(disk.value(RecordsKey), error))
        return false;
    const QVariantMap diskSettings = disk.value(SettingsKey).toMap();
    // Settings written by a newer version belong with records of that version: leave the file alone.
    if (HXValue::toInteger(diskSettings.value(QStringLiteral("DataFormat")), 1) > 1) {
        setError(error, tooNewText());
        return false;
    }

    QVariantMap newSettings = settings.dictionary();
    const QString deletedKey = QStringLiteral("DeletedRecords");
    if (diskSettings.contains(deletedKey))
        newSettings.insert(deletedKey, diskSettings.value(deletedKey));
    else
        newSettings.remove(deletedKey);

    QVariantMap root;
    root.insert(SettingsKey, newSettings);
    root.insert(RecordsKey, disk.value(RecordsKey));
    if (disk.contains(CatalogKey))
        root.insert(CatalogKey, disk.value(CatalogKey));
    return writeContentsDictionary(path, root, error);
}

} // namespace DatafileFile
