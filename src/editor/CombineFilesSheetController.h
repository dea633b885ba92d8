#pragma once

#include "controllers/HXSheetController.h"

class QButtonGroup;

/// The combine-files sheet: asks how another datafile is merged into this one. Its modes: 0 add the
/// other records at the end and remove duplicate records, 1 insert them at the beginning in their
/// order, 2 add them at the end.
class CombineFilesSheetController : public HXSheetController
{
    Q_OBJECT

public:
    CombineFilesSheetController() = default;
    QString nibName() const override { return QStringLiteral("CombineFilesSheet"); }

    void beginCombineFilesForWindow(
        QWidget *window, QObject *delegate, DidEnd didEnd, const QVariant &contextInfo = QVariant());
    /// The id of the chosen mode's button (0, 1 or 2); the choice stays for the next use.
    int combiningMode() const;
    QButtonGroup *combineMatrix() const { return m_combineMatrix; }

protected:
    void setup() override;

private:
    QButtonGroup *m_combineMatrix = nullptr;
};
