#pragma once

#include "ImportOptionsSheetController.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <optional>

/// Imports every text file lying directly in a folder as one record whose free-form text is the
/// file's text; the second command also puts each file's path, without its extension, into the
/// first field.
class ImportTextFilesController : public ImportOptionsSheetController
{
    Q_OBJECT

public:
    QString nibName() const override { return QStringLiteral("ImportTextFilesSheet"); }

    /// A text file of the folder: its name as the file system holds it, and as text (U+FFFD in place of
    /// each byte that is not UTF-8).
    struct TextFile
    {
        QString name;
        QByteArray nativeName;
        bool operator==(const TextFile &other) const = default;
    };

    /// Chooses the folder and opens the options dialog; `iPodNotes` does not change the import.
    void importFolderOfTextFiles(QObject *sender, bool iPodNotes);
    void importFolderOfTextFilesWithFileNames(QObject *sender);
    /// The same with the folder already chosen (the folder panel's answer). A folder that cannot be
    /// listed is refused with an alert naming it; otherwise its files are not read before the dialog ends.
    void importFolderOfTextFilesAtPath(QObject *sender, const QString &folderPath, bool withFileNames);
    void importFolderOfTextFilesDidEnd(int returnCode);
    void importFolderOfTextFilesWithFileNamesDidEnd(int returnCode);

    /// The folder held while the dialog is up; empty otherwise.
    QString folderPath() const { return m_folderPath; }

    /// Whether a folder entry's name makes it a text file: its extension is "txt" or "text",
    /// exactly (upper case does not count).
    static bool isTextFileName(const QString &name);
    /// The folder's own entries (other than folders) that are text files, by name case-insensitively;
    /// none, with the reason in `error` (an errno value), when the folder cannot be listed.
    static std::optional<QList<TextFile>> textFiles(const QString &folderPath, int *error = nullptr);
    /// A record's file-name value: the folder path, "/" and the name up to its last dot.
    static QString fileNameValue(const QString &folderPath, const QString &name);

private:
    /// The folder panel (directories only, links not followed); empty when cancelled.
    static QString chooseFolder();
    void beginDialog(QObject *sender, bool withFileNames);
    void importTexts(bool withFileNames);

    QString m_folderPath;
};
