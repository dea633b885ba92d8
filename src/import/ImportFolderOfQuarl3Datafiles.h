#pragma once

#include <QString>

#include <memory>

/// The conversion of a folder the user chooses: every version-3 datafile ("qu3") in it and its
/// subfolders gets a current datafile beside it, "SyncID" emptied; a file whose twin exists is passed
/// over. Nothing is reported.
class ImportFolderOfQuarl3Datafiles
{
public:
    static std::unique_ptr<ImportFolderOfQuarl3Datafiles> controller();

    /// The folder panel; "" when cancelled.
    static QString chooseFolder();
    void importFolderOfQuarl3Datafiles(const QString &folder);
    void convertData3Directory(const QString &folder);
    void convertSingleQuarl3File(const QString &path);
    /// The target beside the file: ".qu3" (any case) made ".qmx" in the file's name.
    static QString targetPath(const QString &path);
};
