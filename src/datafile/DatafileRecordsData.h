#pragma once

#include "RecordData.h"
#include "data/HXKeyedCollectionData.h"

/// The records of one datafile by identifier, read from and written to the "Records" dictionary.
class DatafileRecordsData : public HXKeyedCollectionData<RecordData>
{
public:
    DatafileRecordsData() = default;
    /// The records of a "Records" dictionary (identifier to RecordDictionary).
    explicit DatafileRecordsData(const QVariantMap &dictionary)
        : HXKeyedCollectionData<RecordData>(dictionary)
    {
    }

    static std::shared_ptr<DatafileRecordsData> makeCollection() { return std::make_shared<DatafileRecordsData>(); }
    static std::shared_ptr<DatafileRecordsData> collectionWithDictionary(const QVariantMap &dictionary)
    {
        return std::make_shared<DatafileRecordsData>(dictionary);
    }

protected:
    QString className() const override { return QStringLiteral("DatafileRecordsData"); }
};

using DatafileRecordsDataPtr = std::shared_ptr<DatafileRecordsData>;
