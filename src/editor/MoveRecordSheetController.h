#pragma once

#include "controllers/HXSheetController.h"

class QIntValidator;
class QLabel;
class QLineEdit;

/// The move-after sheet: asks for the record number, from 1 to the number of selected records, that the
/// shown record is to become.
class MoveRecordSheetController : public HXSheetController
{
    Q_OBJECT

public:
    MoveRecordSheetController() = default;
    QString nibName() const override { return QStringLiteral("MoveRecordSheet"); }

    /// Shows `maximum`, limits the number to 1 to `maximum`, then begins the sheet on `window`. The number
    /// field keeps what it held from the last use.
    void beginMoveAfterSheetWithMaximum(
        int maximum, QWidget *window, QObject *delegate, DidEnd didEnd, const QVariant &contextInfo = QVariant());
    /// OK is enabled while the number field holds a number from 1 to the maximum.
    bool maintainButtons() override;
    /// The typed number minus one: the selection index the record moves to; -1 when the field holds no
    /// number in range.
    int recordToMoveAfter() const;

    QLabel *lastMoveAfterRecordField() const { return m_lastMoveAfterRecord; }
    QLineEdit *recordToMoveAfterField() const { return m_recordToMoveAfter; }

protected:
    void setup() override;

private:
    QLabel *m_lastMoveAfterRecord = nullptr;
    QLineEdit *m_recordToMoveAfter = nullptr;
    QIntValidator *m_validator = nullptr;
    int m_maximum = 0;
};
