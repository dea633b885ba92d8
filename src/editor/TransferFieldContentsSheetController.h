#pragma once

#include "controllers/HXSheetController.h"

#include <QVariantList>

class QButtonGroup;
class QComboBox;
class QRadioButton;

/// The transfer sheet: a field, copy or move, and where its value goes in the free-form text.
class TransferFieldContentsSheetController : public HXSheetController
{
    Q_OBJECT

public:
    TransferFieldContentsSheetController() = default;
    QString nibName() const override { return QStringLiteral("TransferFieldContentsSheetController"); }

    /// Fills the pop-up and chooses copy and the first placement.
    void beginTransferFieldContentsForWindow(QWidget *window, const QVariantList &fields, QObject *delegate,
        DidEnd didEnd, const QVariant &contextInfo = QVariant());
    void addFieldsToPopup(const QVariantList &fields);
    QString selectedFieldIdentifier() const;
    /// 0 copy, 1 move.
    int transferMethod() const;
    /// 0 to 2 at the start (then a space, a line break, an empty line), 3 to 5 at the end (after one).
    int placement() const;
    void help() override;

    QComboBox *fieldNamesPopup() const { return m_fieldNamesPopup; }
    /// Button ids are the tags.
    QButtonGroup *transferMatrix() const { return m_transferMatrix; }
    QButtonGroup *placementMatrix() const { return m_placementMatrix; }

protected:
    void setup() override;

private:
    QComboBox *m_fieldNamesPopup = nullptr;
    QButtonGroup *m_transferMatrix = nullptr;
    QButtonGroup *m_placementMatrix = nullptr;
    QRadioButton *m_beginningBlankRadio = nullptr;
    QRadioButton *m_beginningReturnRadio = nullptr;
    QRadioButton *m_endBlankRadio = nullptr;
    QRadioButton *m_endReturnRadio = nullptr;
};
