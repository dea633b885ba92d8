#pragma once

#include "controllers/HXSheetController.h"

class QIntValidator;
class QLabel;
class QLineEdit;

/// The go-to-record sheet: asks for a record number from 1 to the number of selected records.
class GotoRecordSheetController : public HXSheetController
{
    Q_OBJECT

public:
    GotoRecordSheetController() = default;
    QString nibName() const override { return QStringLiteral("GotoRecordSheet"); }

    /// Shows `maximum`, limits the number to 1 to `maximum`, then begins the sheet on `window`.
    void beginGotoSheetWithMaximum(
        int maximum, QWidget *window, QObject *delegate, DidEnd didEnd, const QVariant &contextInfo = QVariant());
    /// OK is enabled while the number field holds a number from 1 to the maximum.
    bool maintainButtons() override;
    /// The entered number minus one, a selection index; -1 when the field holds no number in range.
    int recordToGoTo() const;

    QLabel *lastGoToRecordField() const { return m_lastGoToRecord; }
    QLineEdit *recordToGoToField() const { return m_recordToGoTo; }

protected:
    void setup() override;

private:
    QLabel *m_lastGoToRecord = nullptr;
    QLineEdit *m_recordToGoTo = nullptr;
    QIntValidator *m_validator = nullptr;
    int m_maximum = 0;
};
