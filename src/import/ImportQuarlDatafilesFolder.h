#pragma once

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

class DurableWriteBatch;
class ImportWindow;

/// The conversion of the older Plus edition's folder ("Quarl Datafiles" beside the datafiles folder)
/// and its subfolders: every file that reads as non-empty text becomes a datafile in the datafiles
/// folder, each subfolder's files in a mirror folder there. No window is shown; Escape or Ctrl+period
/// stops it after the file being read.
class ImportQuarlDatafilesFolder
{
public:
    static std::unique_ptr<ImportQuarlDatafilesFolder> controller();

    /// The whole conversion.
    void importQuarlDatafilesFolder();
    /// The same as the did-end of a sheet (return code 1), without clearing the stop flag.
    void convertAllPlusDatafilesDidEnd(int returnCode);
    /// The Plus folder: the datafiles folder with "Quarl 3 Datafiles" (any case) made "Quarl Datafiles".
    static QString plusFolderPath();

    void convertDataPlusDirectory(const QString &folder);
    /// Converts one file into `mirrorFolder` of the datafiles folder ("" for the folder itself).
    void convertSingleQuarlPlusDatafile(const QString &path, const QString &mirrorFolder = QString());
    /// The hidden datafile for `names`, its records read from `text`, written to `target`, then closed.
    void createNewImportedDatafile(const QStringList &names, const QString &text, const QString &target);
    static QVariantList arrayForFieldNames(const QStringList &names);
    /// The record loop of the conversion into the datafile of `controller`.
    void processQuarlPlusFile(const QString &text, ImportWindow *controller);

    bool aborted() const { return g_abort; }

private:
    void convertFolder();

    bool g_abort = false;
    /// During a folder's conversion its datafiles wait here to be made durable together.
    DurableWriteBatch *m_writes = nullptr;
};
