#pragma once

#include "ImportOptionsSheetController.h"

#include <QStringList>

/// Imports every text file lying directly in a folder as one record whose free-form text is the
/// file's text; the second command also puts each file's path, without its extension, into the
/// first field.
class ImportTextFilesController : public ImportOptionsSheetController
{
    Q_OBJECT

public:
    QString nibName() const override { return QStringLiteral("ImportTextFilesSheet"); }

    /// Chooses the folder and opens the options dialog; `iPodNotes` does not change the import.
    void importFolderOfTextFiles(QObject *sender, bool iPodNotes);
    void importFolderOfTextFilesWithFileNames(QObject *sender);
    /// The same with the folder already chosen (the folder panel's answer). The folder is not read
    /// before the dialog ends.
    void importFolderOfTextFilesAtPath(QObject *sender, const QString &folderPath, bool withFileNames);
    void importFolderOfTextFilesDidEnd(int returnCode);
    void importFolderOfTextFilesWithFileNamesDidEnd(int returnCode);

    /// The folder held while the dialog is up; empty otherwise.
    QString folderPath() const { return m_folderPath; }

    /// Whether a folder entry's name makes it a text file: its extension is "txt" or "text",
    /// exactly (upper case does not count).
    static bool isTextFileName(const QString &name);
    /// The folder's own entries that are text files, listed by name case-insensitively.
    static QStringList textFileNames(const QString &folderPath);
    /// A record's file-name value: the folder path, "/" and the name up to its last dot.
    static QString fileNameValue(const QString &folderPath, const QString &name);

private:
    /// The folder panel (directories only, links not followed); empty when cancelled.
    static QString chooseFolder();
    void beginDialog(QObject *sender, bool withFileNames);
    void importTexts(bool withFileNames);

    QString m_folderPath;
};
