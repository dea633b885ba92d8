#include "DatafileWriter.h"

#include "DatafileFile.h"
#include "DatafileRecordsData.h"
#include "DatafileSettingsData.h"
#include "RecordData.h"
#include "SortCriteriaData.h"
#include "SubsetSortedData.h"
#include "categories/HXFileManagerCategories.h"
#include "categories/HXStringCategories.h"
#include "platform/HXValue.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <numeric>
#include <tuple>
#include <vector>

namespace {

QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}

QString fieldIdentifier(const QVariant &definition)
{
    return definition.toMap().value(QStringLiteral("Identifier")).toString();
}

/// A value of another datafile as a field value: strings as they are, numbers as text, others none.
std::optional<QString> mergedFieldValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return value.toString();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return HXValue::toString(value);
    default:
        return std::nullopt;
    }
}

} // namespace

DatafileWriter::Hold::Hold(DatafileWriter *writer, Writing writing)
    : m_writer(writer)
    , m_writing(writing)
    , m_held(writer && writer->begin(writing))
{
}

DatafileWriter::Hold::~Hold()
{
    if (m_held)
        m_writer->end(m_writing);
}

DatafileWriter::DatafileWriter(std::shared_ptr<DatafileSettingsData> settings,
    std::shared_ptr<DatafileRecordsData> records, std::shared_ptr<SubsetSortedData> catalog)
{
    setModel(std::move(settings), std::move(records), std::move(catalog));
}

void DatafileWriter::setModel(std::shared_ptr<DatafileSettingsData> settings,
    std::shared_ptr<DatafileRecordsData> records, std::shared_ptr<SubsetSortedData> catalog)
{
    m_settings = std::move(settings);
    m_records = std::move(records);
    m_catalog = std::move(catalog);
}

bool DatafileWriter::begin(Writing writing)
{
    if (!mayBegin(writing))
        return false;
    m_writing = writing;
    // A copy: an observer may leave during the call.
    for (Observer *observer : QList<Observer *>(m_observers))
        if (m_observers.contains(observer))
            observer->writerDidChangeWriting(Writing::None);
    return true;
}

void DatafileWriter::end(Writing writing)
{
    if (writing == Writing::None || m_writing != writing)
        return;
    m_writing = Writing::None;
    for (Observer *observer : QList<Observer *>(m_observers))
        if (m_observers.contains(observer))
            observer->writerDidChangeWriting(writing);
}

void DatafileWriter::addObserver(Observer *observer)
{
    if (observer && !m_observers.contains(observer))
        m_observers.append(observer);
}

void DatafileWriter::removeObserver(Observer *observer)
{
    m_observers.removeAll(observer);
}

std::shared_ptr<RecordData> DatafileWriter::addImportedRecord()
{
    std::shared_ptr<RecordData> record = RecordData::record();
    m_records->setRecord(record, record->identifier());
    m_catalog->insertIdentifierAtEnd(record->identifier());
    return record;
}

QVariantList DatafileWriter::fieldDefinitions(const QStringList &names)
{
    QVariantList definitions;
    definitions.reserve(names.size());
    for (const QString &name : names) {
        QVariantMap definition;
        definition.insert(QStringLiteral("Identifier"), HXStringCategories::universallyUniqueIdentifier());
        definition.insert(QStringLiteral("Name"), RecordData::storableText(name));
        definition.insert(QStringLiteral("Width"), 150.0);
        definitions.append(definition);
    }
    return definitions;
}

void DatafileWriter::storeValues(RecordData &record, const QVariantList &fields, const QList<QStringView> &values)
{
    const qsizetype count = std::min(fields.size(), values.size());
    for (qsizetype i = 0; i < count; ++i)
        record.setFieldText(fieldIdentifier(fields.at(i)), values.at(i).toString());
}

void DatafileWriter::finishImport(bool merge, Observer *window)
{
    m_catalog->rebuildSelectedIdentifiers();
    selectAllRecords(window);
    if (merge)
        stripDuplicateRecords(window);
}

void DatafileWriter::selectAllRecords(Observer *window)
{
    if (window)
        window->writerWillSelectAllRecords();
    const auto criteria = m_settings->criteriaAs<SubsetSortCriteriaData>();
    m_catalog->resetSubsetCriteria(criteria);
    m_settings->setCriteria(criteria.get());
    m_catalog->selectWithCriteria(criteria, false);
    if (window)
        window->writerDidSelectAllRecords();
}

void DatafileWriter::sortByWholeRecord()
{
    auto criteria = SortCriteriaData::criteria();
    criteria->setCompareSelector(SortCriteriaData::CompareWholeRecord);
    m_catalog->setCriteria(criteria);
    m_catalog->sort();
}

int DatafileWriter::stripDuplicateRecords(Observer *window)
{
    DatafileRecordsData *records = m_records.get();
    SubsetSortedData *catalog = m_catalog.get();
    if (!records || !catalog)
        return 0;

    // Every record of the datafile, in the catalog's order, then the records no entry names: the first
    // of equal records in this order is the one kept (the original, which links and sync pairing name).
    QStringList order;
    QSet<QString> taken;
    order.reserve(records->count());
    taken.reserve(records->count());
    for (int i = 0; i < catalog->count(); ++i) {
        const QString identifier = catalog->identifierAtIndex(i);
        if (!identifier.isNull() && !taken.contains(identifier) && records->recordForIdentifier(identifier)) {
            taken.insert(identifier);
            order.append(identifier);
        }
    }
    QStringList unnamed;
    for (auto it = records->collection().constBegin(); it != records->collection().constEnd(); ++it)
        if (!taken.contains(it.key()))
            unnamed.append(it.key());
    std::sort(unnamed.begin(), unnamed.end());
    order += unnamed;

    // Exact duplicates, grouped by a hash of their whole key (each value in definition order, then the
    // text) and compared in full within a group, so every exact copy is found wherever it lies.
    QStringList fieldIdentifiers;
    for (const QVariant &field : m_settings->fields())
        fieldIdentifiers.append(fieldIdentifier(field));
    const auto equalRecords = [&](const RecordData &a, const RecordData &b) {
        if (a.textString() != b.textString())
            return false;
        for (const QString &field : std::as_const(fieldIdentifiers))
            if (a.fieldValue(field) != b.fieldValue(field))
                return false;
        return true;
    };
    // Hash to the first kept record with it; further kept records with the same hash follow in a chain.
    QHash<size_t, qsizetype> firstWithHash;
    firstWithHash.reserve(order.size());
    std::vector<qsizetype> nextWithHash(size_t(order.size()), -1);
    std::vector<const RecordData *> recordAt(size_t(order.size()), nullptr);
    QStringList kept;
    QStringList removed;
    kept.reserve(order.size());
    for (qsizetype i = 0; i < order.size(); ++i) {
        const QString &identifier = order.at(i);
        const RecordData *record = records->recordForIdentifier(identifier).get();
        recordAt[size_t(i)] = record;
        // A record without any free-form text never matches another.
        if (!record->hasTextString()) {
            kept.append(identifier);
            continue;
        }
        size_t hash = qHash(record->textString(), size_t(fieldIdentifiers.size()));
        for (const QString &field : std::as_const(fieldIdentifiers))
            hash = qHash(record->fieldValue(field), hash);
        const auto first = firstWithHash.constFind(hash);
        bool duplicate = false;
        qsizetype last = -1;
        for (qsizetype k = first == firstWithHash.cend() ? -1 : *first; k >= 0 && !duplicate;
             k = nextWithHash[size_t(k)]) {
            duplicate = equalRecords(*recordAt[size_t(k)], *record);
            last = k;
        }
        if (duplicate) {
            removed.append(identifier);
            continue;
        }
        if (last < 0)
            firstWithHash.insert(hash, i);
        else
            nextWithHash[size_t(last)] = i;
        kept.append(identifier);
    }

    if (removed.isEmpty()) {
        // The catalog keeps its entries, order and selection; it takes the whole-record criteria as a
        // sort would have set them.
        auto criteria = SortCriteriaData::criteria();
        criteria->setCompareSelector(SortCriteriaData::CompareWholeRecord);
        catalog->setCriteria(criteria);
        catalog->rebuildSelectedIdentifiers();
        return 0;
    }
    // The records kept, every one selected, in whole-record order; a stable sort keeps equal texts in
    // catalog order.
    HXSortedArray fresh;
    fresh.reserve(kept.size());
    for (const QString &identifier : std::as_const(kept))
        fresh.append(catalog->catalogDictionaryWithIdentifier(identifier));
    catalog->setSortedArray(fresh);
    sortByWholeRecord();

    for (const QString &identifier : std::as_const(removed))
        records->removeRecordForIdentifier(identifier);
    if (window)
        window->writerDidRemoveRecords(removed);
    return int(removed.size());
}

DatafileWriter::MergeSource DatafileWriter::readMergeSource(const QString &path, const QString &ownPath) const
{
    MergeSource source;
    source.ownFieldCount = int(m_settings->fields().size());
    if (path == ownPath) {
        source.refusal = MergeSource::IntoItself;
        return source;
    }
    // Only the records, the catalog and the field list are read. A file that does not read is refused
    // with the reason: the system's, or the reader's.
    QString error;
    if (const int openError = HXFileManagerCategories::regularFileReadError(path); openError != 0)
        error = HXFileManagerCategories::readErrorText(openError);
    else if (!DatafileFile::readContentsDictionary(path, &source.root, &error) && error.isEmpty())
        error = text("The file could not be read as a datafile.");
    if (!error.isEmpty()) {
        source.refusal = MergeSource::CannotRead;
        source.error = error;
        source.root.clear();
        return source;
    }
    source.records = source.root.value(QStringLiteral("Records")).toMap();
    source.catalog = source.root.value(QStringLiteral("Catalog")).toList();
    source.fields = source.root.value(QStringLiteral("Settings")).toMap().value(QStringLiteral("Fields")).toList();
    source.sourceFieldCount = int(source.fields.size());
    if (source.sourceFieldCount != source.ownFieldCount) {
        source.refusal = MergeSource::FieldCountDiffers;
        return source;
    }

    // The source's records in its catalog order, once each, then those its catalog does not name; an
    // entry naming no record adds nothing.
    QSet<QString> taken;
    for (const QVariant &entry : std::as_const(source.catalog)) {
        const QString identifier = entry.toMap().value(QStringLiteral("Identifier")).toString();
        if (!identifier.isEmpty() && !taken.contains(identifier)
            && source.records.value(identifier).typeId() == QMetaType::QVariantMap) {
            taken.insert(identifier);
            source.order.append(identifier);
        }
    }
    QStringList unnamed;
    for (auto it = source.records.constBegin(); it != source.records.constEnd(); ++it)
        if (!taken.contains(it.key()) && it.value().typeId() == QMetaType::QVariantMap)
            unnamed.append(it.key());
    source.order += unnamed; // the map lists them by identifier already
    return source;
}

int DatafileWriter::mergeRecords(MergeSource &&source, int mode, const std::function<void(double)> &progress)
{
    const QVariantList fields = m_settings->fields();
    const int n = int(fields.size());
    const int m = int(source.order.size());
    QStringList sourceFieldIds;
    for (const QVariant &field : std::as_const(source.fields))
        sourceFieldIds.append(fieldIdentifier(field));
    QStringList ownFieldIds;
    for (const QVariant &field : fields)
        ownFieldIds.append(fieldIdentifier(field));
    // The own fields in the order of their identifiers, so that each record's values go in at the end of
    // its map; of two definitions with one identifier the later still wins.
    std::vector<int> byIdentifier(static_cast<size_t>(n));
    std::iota(byIdentifier.begin(), byIdentifier.end(), 0);
    std::stable_sort(
        byIdentifier.begin(), byIdentifier.end(), [&](int a, int b) { return ownFieldIds.at(a) < ownFieldIds.at(b); });
    HXSortedArray block;
    block.reserve(m);
    for (int i = 0; i < m; ++i) {
        std::shared_ptr<RecordData> record = RecordData::record();
        m_records->setRecord(record, record->identifier());
        if (mode == 1)
            block.append(m_catalog->catalogDictionaryWithIdentifier(record->identifier()));
        else
            m_catalog->insertIdentifierAtEnd(record->identifier());
        const QVariantMap values = source.records.value(source.order.at(i)).toMap();
        const QVariant text = values.value(QStringLiteral("TextString"));
        record->setTextString(text.typeId() == QMetaType::QString ? text.toString() : QStringLiteral(""));
        const QVariantMap fieldValues = values.value(QStringLiteral("Fields")).toMap();
        QVariantMap &recordFields = record->fields();
        for (const int j : byIdentifier) {
            const auto it = fieldValues.constFind(sourceFieldIds.at(j));
            if (it == fieldValues.constEnd())
                continue;
            if (const std::optional<QString> value = mergedFieldValue(*it))
                recordFields.insert(recordFields.cend(), ownFieldIds.at(j), RecordData::storableText(*value));
        }
        record->modified();
        if (progress)
            progress(95.0 / m);
    }
    // The source's tree is nobody else's now (the merged values hold their own references): it is
    // freed on a worker thread while the merge goes on.
    auto tree = std::make_shared<std::tuple<QVariantMap, QVariantMap, QVariantList, QVariantList>>(
        std::move(source.root), std::move(source.records), std::move(source.catalog), std::move(source.fields));
    QThreadPool::globalInstance()->start([tree = std::move(tree)]() mutable { tree.reset(); });
    if (mode == 1) {
        // The merged block, in its order, before every record already here: one insertion.
        block += m_catalog->sortedArray();
        m_catalog->setSortedArray(block);
    }
    m_catalog->rebuildSelectedIdentifiers();
    return m;
}

DatafileWriter::MergeResult DatafileWriter::mergeDatafile(const QString &path, int mode, const QString &ownPath)
{
    MergeResult result;
    MergeSource source = readMergeSource(path, ownPath);
    result.refusal = source.refusal;
    result.error = source.error;
    if (source.refusal != MergeSource::None)
        return result;
    selectAllRecords();
    result.added = mergeRecords(std::move(source), mode);
    result.removed = mode == 0 ? stripDuplicateRecords() : 0;
    result.added -= result.removed;
    return result;
}
