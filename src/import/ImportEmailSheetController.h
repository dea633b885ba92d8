#pragma once

#include "ImportOptionsSheetController.h"

#include <QByteArrayView>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <QVariantList>

class RecordData;

/// Imports mail, one record per message: a mailbox file of one of the mail clients (read whole, split at
/// the client's separator), or a folder of message files (.emlx files framed by their byte count, or a
/// maildir's cur and new). Eight fields from the header lines, the text as the free-form text.
class ImportEmailSheetController : public ImportOptionsSheetController
{
    Q_OBJECT

public:
    QString nibName() const override { return QStringLiteral("ImportEmailSheet"); }

    /// The fields of a datafile made for mail, in the order the values go by position.
    static QStringList fieldNames();

    int emailClient() const { return m_emailClient; }
    void setEmailClient(int client) { m_emailClient = client; }

    /// Chooses a mailbox file (or a folder holding one) and opens the options dialog.
    void importEmailFile(int client, QObject *sender);
    /// Chooses a folder of message files and opens the options dialog.
    void importEmailFolder(int client, QObject *sender);
    /// The same with the path already chosen (the panel's answer); nothing is read yet.
    void importEmailFileAtPath(int client, QObject *sender, const QString &path);
    void importEmailFolderAtPath(int client, QObject *sender, const QString &path);
    void importEmailFileDidEnd(int returnCode);
    void importEmailFolderDidEnd(int returnCode);

    /// The mailbox reader: `arguments` are the client code and the path. Returns the number of messages
    /// read; -1 when the file could not be read or was empty (the report is then due). The system's
    /// error is then kept for that report; ENOMEM also when a message could not be held.
    int convertEmailFile(const QVariantList &arguments, ImportWindow *controller);
    /// The folder reader: `arguments` are the client code and the folder. Returns the number of messages
    /// read.
    int convertLionEmailFolder(const QVariantList &arguments, ImportWindow *controller);
    /// Appends the folder's message files to the list: a maildir's (a folder holding "cur") files of
    /// cur and new, else every .emlx file of the folder and, depth first, of its subfolders, each
    /// folder visited once however links reach it.
    void buildLionEmailFileArray(const QString &folderPath);
    const QStringList &emlxFileArray() const { return m_emlxFileArray; }

    static void createRecordFromMessage(QByteArrayView message, qsizetype size, RecordData &record, int client,
        const QVariantList &fieldInfoArray, const QString &fileName, int msgIndex);

    /// Where each panel starts: the original platform's mail folder when it exists, else the folder the
    /// last mail panel ended in, else home.
    static QString panelStartFolder(int client);

    QString emailFilePath() const { return m_emailFilePath; }
    QString emailFolderPath() const { return m_emailFolderPath; }

private:
    void beginDialog(QObject *sender, bool folder);
    void runImport(bool folder);
    void walkFolder(const QString &folderPath, QSet<QPair<quint64, quint64>> &visited);

    int m_emailClient = 0;
    QString m_emailFilePath;
    QString m_emailFolderPath;
    QStringList m_emlxFileArray;
    int m_readError = 0; ///< the last mailbox's read error: its open's, or ENOMEM
};
