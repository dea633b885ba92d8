#pragma once

// Small datafiles for the catalog, sorting and selection tests: records named by short identifiers.

#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/RecordData.h"
#include "datafile/SubsetSortedData.h"

#include <QDateTime>
#include <QStringList>
#include <QVariantMap>

namespace CatalogFixtures {

/// One record: its identifier, free-form text, field values ("F1", "F2"... as field identifiers; a
/// missing key is a missing value) and creation and modification stamps.
struct Row
{
    QString id = {};
    QString text = {};
    QVariantMap fields = {};
    QDateTime created = QDateTime(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC);
    QDateTime modified = created;
};

inline std::shared_ptr<DatafileRecordsData> records(const QList<Row> &rows)
{
    auto records = std::make_shared<DatafileRecordsData>();
    for (const Row &row : rows) {
        auto record = std::make_shared<RecordData>();
        record->setIdentifier(row.id);
        record->setTextString(row.text);
        record->setFields(row.fields);
        record->setCreatedDate(row.created);
        record->setModifiedDate(row.modified);
        records->setRecord(record, row.id);
    }
    return records;
}

/// Settings whose field definitions carry the given identifiers, in order.
inline std::shared_ptr<DatafileSettingsData> settings(const QStringList &fieldIdentifiers)
{
    auto settings = std::make_shared<DatafileSettingsData>();
    QVariantList fields;
    for (const QString &id : fieldIdentifiers) {
        QVariantMap definition = DatafileSettingsData::newFieldDefinition(id);
        definition.insert(QStringLiteral("Identifier"), id);
        fields.append(definition);
    }
    settings->setFields(fields);
    return settings;
}

inline QVariantMap entry(const QString &id, bool current, bool previous)
{
    return { { QStringLiteral("Identifier"), id }, { QStringLiteral("CurrentlySelected"), current },
        { QStringLiteral("PreviouslySelected"), previous } };
}

/// The identifiers of the full order (elements that are not entries as "?").
inline QStringList order(const SortedData &catalog)
{
    QStringList ids;
    for (int i = 0; i < catalog.count(); ++i) {
        const QString id = catalog.identifierAtIndex(i);
        ids.append(id.isNull() ? QStringLiteral("?") : id);
    }
    return ids;
}

inline QStringList split(const QString &ids)
{
    return ids.isEmpty() ? QStringList() : ids.split(QLatin1Char(' '));
}

} // namespace CatalogFixtures
