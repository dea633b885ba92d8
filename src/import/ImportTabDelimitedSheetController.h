#pragma once

#include "ImportOptionsSheetController.h"

class QCheckBox;

/// Imports a text file with one record per line and values separated by tabs; the first line may
/// name the fields.
class ImportTabDelimitedSheetController : public ImportOptionsSheetController
{
    Q_OBJECT

public:
    QString nibName() const override { return QStringLiteral("ImportTabDelimitedSheet"); }

    /// Chooses the file, reads it and opens the options dialog (the report instead when the file
    /// holds no text).
    void importTabDelimitedFile(QObject *sender);
    /// The same with the file already chosen (the open panel's answer).
    void importTabDelimitedFileAtPath(QObject *sender, const QString &path);
    void importTabDelimitedFileDidEnd(int returnCode);
    /// Reads every line into the target; `*malformed` set when a line had more values than the
    /// target has fields. Returns the number of records made.
    int convertTabDelimitedFile(ImportWindow *target, bool *malformed);

    bool namesInFirstRecordIsOn() const;
    QCheckBox *namesInFirstRecordButton() const { return m_namesInFirstRecord; }
    int incomingFieldCount() const { return m_incomingFieldCount; }

protected:
    void setup() override;

private:
    QCheckBox *m_namesInFirstRecord = nullptr;
    QString m_tabDelimitedFileContent;
    int m_incomingFieldCount = 0;
};
