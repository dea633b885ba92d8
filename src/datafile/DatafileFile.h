#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <memory>

class DatafileSettingsData;
class DatafileRecordsData;
class SubsetSortedData;

/// The datafile file format: one property list whose root dictionary (DatafileContents) holds
/// "Settings" (dictionary), "Records" (record identifier to record dictionary) and, optionally,
/// "Catalog" (array of catalog entries in catalog order).
///
/// Reading accepts any property-list form and checks the shape of the root before anything is built
/// from it; writing produces the XML form, atomically, so that a failed or interrupted write leaves the
/// previous file intact. No widgets here: importers, exporters and benchmarks use it as well.
namespace DatafileFile {

/// The document type name and the file-name extension of a datafile.
inline const QString TypeName = QStringLiteral("Quarl Mobile Datafile");
inline const QString Extension = QStringLiteral("qmx");

inline const QString SettingsKey = QStringLiteral("Settings");
inline const QString RecordsKey = QStringLiteral("Records");
inline const QString CatalogKey = QStringLiteral("Catalog");

/// The three objects a datafile is read into.
struct Contents
{
    std::shared_ptr<DatafileSettingsData> settings;
    std::shared_ptr<DatafileRecordsData> records;
    std::shared_ptr<SubsetSortedData> catalog;
};

/// A root dictionary that an import copies whole into a new datafile, made to hold what text entering a
/// datafile holds (RecordData::storableText()): in its records' field values and free-form texts and
/// its fields' names. Nothing else changes; a root that holds nothing to change is not copied.
void makeStorable(QVariantMap &root);

/// Reads the file's root dictionary. False with the reason in `error` when the file cannot be read
/// or its root is not a dictionary.
bool readContentsDictionary(const QString &path, QVariantMap *root, QString *error);

/// Builds settings, records and catalog from a root dictionary. Fails (with `error`) when "Settings"
/// is missing or not a dictionary, when "Records" is missing, not a dictionary or holds a value that
/// is not a dictionary, or when the settings' "DataFormat" is newer than this program reads. A
/// "Catalog" that is not an array of dictionaries is treated as missing: the catalog is then rebuilt
/// from the records and sorted by the stored criteria.
bool makeContents(const QVariantMap &root, Contents *contents, QString *error);

/// `readContentsDictionary` followed by `makeContents`.
bool read(const QString &path, Contents *contents, QString *error);

/// The root dictionary of a full write: the settings' dictionary (stamped "DataFormat" 1), the
/// records' dictionary and the catalog's entries in catalog order, and nothing else.
QVariantMap contentsDictionary(
    DatafileSettingsData &settings, const DatafileRecordsData &records, const SubsetSortedData &catalog);

/// Writes a root dictionary as an XML property list, atomically. False with the write's own error
/// text in `error` on failure; the previous file is intact then.
bool writeContentsDictionary(const QString &path, const QVariantMap &root, QString *error);

/// The whole datafile: `contentsDictionary` then `writeContentsDictionary`.
bool write(const QString &path, DatafileSettingsData &settings, const DatafileRecordsData &records,
    const SubsetSortedData &catalog, QString *error);

/// The settings-only write of a datafile whose record changes were declined: reads the file again and,
/// when it reads and holds "Records", writes a new root of the given settings, the disk's "Records"
/// and the disk's "Catalog" when it has one. "DeletedRecords" is taken from the disk copy's settings,
/// since the records deleted in memory are still in the file. Nothing is written (false, `error`
/// says why) when the disk copy cannot be read, has no "Records" or has settings of a newer format.
bool writeSettingsOnly(const QString &path, DatafileSettingsData &settings, QString *error);

/// What a full write left in its file, so that the next full write of the same file can take from it
/// the bytes that have not changed.
struct WrittenContents
{
    QVariantMap root;
    QByteArray fileState; // device, inode, size and modification time right after the write
};

/// `writeContentsDictionary`, for a file whose last full write is `previous`. When the file is still
/// as that write left it and `root` holds the same "Records" and "Catalog" (the same types and values
/// all the way down), their bytes are copied from the file and only "Settings", which the writer puts
/// last, is encoded anew. The bytes written are the same either way. On success `written` (when given)
/// describes the new file.
bool rewriteContentsDictionary(const QString &path, const QVariantMap &root, const WrittenContents &previous,
    QString *error, WrittenContents *written = nullptr);

/// The state `WrittenContents::fileState` records; empty when the file cannot be read.
QByteArray writtenFileState(const QString &path);

} // namespace DatafileFile
