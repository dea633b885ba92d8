#pragma once

#include "ImportOptionsSheetController.h"

class QPlainTextEdit;

/// Imports a text file divided into records by a delimiter the user types (line breaks included);
/// each piece becomes a record's free-form text.
class ImportCustomDelimitedController : public ImportOptionsSheetController
{
    Q_OBJECT

public:
    QString nibName() const override { return QStringLiteral("ImportCustomDelimited"); }

    void importCustomDelimitedFile(QObject *sender);
    void importCustomDelimitedFileAtPath(QObject *sender, const QString &path);
    void importCustomDelimitedFileDidEnd(int returnCode);
    /// The delimiter view's whole text (kept from one import to the next).
    QString delimiterText() const;
    QPlainTextEdit *delimiterTextView() const { return m_delimiterText; }

protected:
    void setup() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPlainTextEdit *m_delimiterText = nullptr;
    QString m_plainTextFileContent;
};
