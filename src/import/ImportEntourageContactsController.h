#pragma once

#include "ImportOptionsSheetController.h"

/// Imports a tab-delimited contacts export: the first line names the columns, every further line is
/// one contact, and the last column holds the note, which becomes the record's free-form text.
class ImportEntourageContactsController : public ImportOptionsSheetController
{
    Q_OBJECT

public:
    QString nibName() const override { return QStringLiteral("ImportEntourageContactsSheet"); }

    /// Chooses the file, reads it and opens the options dialog (the report instead when the file
    /// holds no text).
    void importEntourageContactsFile(QObject *sender);
    /// The same with the file already chosen (the open panel's answer).
    void importEntourageContactsFileAtPath(QObject *sender, const QString &path);
    void importEntourageContactsFileDidEnd(int returnCode);
    /// Reads every line after the first into the target and finishes it; the number of records made.
    int convertEntourageContactsFile(ImportWindow *target);

    int incomingFieldCount() const { return m_incomingFieldCount; }

private:
    QString m_entourageContactsFileContent;
    int m_incomingFieldCount = 0;
};
