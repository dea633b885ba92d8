// The address block of a record at a position of the selection.

#include "DatafileDocument.h"

#include "datafile/AddressBlock.h"
#include "datafile/DatafileRecordsData.h"
#include "datafile/DatafileSettingsData.h"
#include "datafile/SubsetSortedData.h"

namespace {
// The editing window shows the document's own catalog, so its selection indexes are this catalog's.
std::shared_ptr<RecordData> recordAt(const DatafileDocument &document, int index)
{
    // A position outside the selection, or a missing catalog or records object, gives null. The
    // index is checked before the identifier is looked up, so that lookup gets only positions the
    // catalog accepts.
    SubsetSortedData *catalog = document.catalog();
    if (!catalog || !document.records() || !catalog->isValidSelectedIndex(index))
        return nullptr;
    return document.records()->recordForIdentifier(catalog->selectedIdentifierAtIndex(index));
}
} // namespace

QString DatafileDocument::addressBlockAtIndex(int index) const
{
    if (m_settings->addressInText()) {
        // The shared pointer is held in a local so that the record stays alive while the raw
        // pointer from get() is in use.
        const std::shared_ptr<RecordData> record = recordAt(*this, index);
        return freeformAddressBlockForRecord(record.get());
    }
    return fieldBasedAddressBlockForRecord(index);
}

QString DatafileDocument::freeformAddressBlockForRecord(const RecordData *record) const
{
    // Without a record the layout runs on an empty text, so the block still comes from
    // AddressBlock and the settings.
    return AddressBlock::freeformAddressBlock(*m_settings, record ? record->textString() : QString());
}

QString DatafileDocument::fieldBasedAddressBlockForRecord(int index) const
{
    const std::shared_ptr<RecordData> record = recordAt(*this, index);
    return AddressBlock::fieldBasedAddressBlock(*m_settings, record.get());
}

std::optional<QString> DatafileDocument::contentOfField(const QString &name, int index) const
{
    // With no record at the index, the search still runs, with a null record beside the field
    // list.
    const std::shared_ptr<RecordData> record = recordAt(*this, index);
    return AddressBlock::contentOfField(m_settings->fields(), name, record.get());
}

int DatafileDocument::lineFollowingLineWithString(const QString &marker, const QString &text)
{
    return AddressBlock::lineFollowingLineWithString(marker, text);
}
