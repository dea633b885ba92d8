/*
 * Runs a sheet that asks for a field, for copy or move, and for one of six places in the text.
 * setup() binds the widgets and gathers the radio buttons into two groups whose button ids carry
 * the meaning. beginTransferFieldContentsForWindow() fills the pop-up, resets both choices and
 * opens the sheet. The caller then reads the answer through selectedFieldIdentifier(),
 * transferMethod() and placement().
 */
#include "TransferFieldContentsSheetController.h"

#include "FieldNamesPopup.h"
#include "platform/HXWorkspace.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

void TransferFieldContentsSheetController::setup()
{
    m_fieldNamesPopup = outlet<QComboBox>("fieldNamesPopup");
    auto *copy = outlet<QRadioButton>("copyRadio");
    auto *move = outlet<QRadioButton>("moveRadio");
    m_beginningBlankRadio = outlet<QRadioButton>("beginningBlankRadio");
    m_beginningReturnRadio = outlet<QRadioButton>("beginningReturnRadio");
    auto *beginningEmptyLine = outlet<QRadioButton>("beginningEmptyLineRadio");
    m_endBlankRadio = outlet<QRadioButton>("endBlankRadio");
    m_endReturnRadio = outlet<QRadioButton>("endReturnRadio");
    auto *endEmptyLine = outlet<QRadioButton>("endEmptyLineRadio");
    m_transferMatrix = new QButtonGroup(this);
    m_transferMatrix->setObjectName(QStringLiteral("transferMatrix"));
    m_transferMatrix->addButton(copy, 0);
    m_transferMatrix->addButton(move, 1);
    m_placementMatrix = new QButtonGroup(this);
    m_placementMatrix->setObjectName(QStringLiteral("placementMatrix"));
    // The ids follow the order of this list and are what placement() returns, so reordering it
    // changes the meaning of the result. For example, endEmptyLine comes last and gets 5.
    int tag = 0;
    for (QRadioButton *radio : { m_beginningBlankRadio, m_beginningReturnRadio, beginningEmptyLine, m_endBlankRadio,
             m_endReturnRadio, endEmptyLine })
        m_placementMatrix->addButton(radio, tag++);
    // Return presses OK only.
    for (QPushButton *button : contentWidget()->findChildren<QPushButton *>())
        button->setAutoDefault(button == okayButton);
}

void TransferFieldContentsSheetController::beginTransferFieldContentsForWindow(
    QWidget *window, const QVariantList &fields, QObject *delegate, DidEnd didEnd, const QVariant &contextInfo)
{
    addFieldsToPopup(fields);
    // Both groups are used without a check here, so setup() must have run. The groups are
    // exclusive, so checking id 0 also clears the choice left from an earlier run.
    if (QAbstractButton *copy = m_transferMatrix->button(0))
        copy->setChecked(true);
    if (QAbstractButton *first = m_placementMatrix->button(0))
        first->setChecked(true);
    beginSheetModalForWindow(window, delegate, std::move(didEnd), contextInfo);
    if (m_fieldNamesPopup)
        m_fieldNamesPopup->setFocus();
}

void TransferFieldContentsSheetController::addFieldsToPopup(const QVariantList &fields)
{
    FieldNamesPopup::addFieldsToPopup(m_fieldNamesPopup, fields);
}

QString TransferFieldContentsSheetController::selectedFieldIdentifier() const
{
    return FieldNamesPopup::selectedFieldIdentifier(m_fieldNamesPopup);
}

int TransferFieldContentsSheetController::transferMethod() const
{
    // Gives 0 before setup() has made the group, and -1 from checkedId() when no button is
    // checked.
    return m_transferMatrix ? m_transferMatrix->checkedId() : 0;
}

int TransferFieldContentsSheetController::placement() const
{
    return m_placementMatrix ? m_placementMatrix->checkedId() : 0;
}

void TransferFieldContentsSheetController::help()
{
    HXWorkspace::openHelpPage(QStringLiteral("EditFields.html"), QStringLiteral("Transfer_Field_Content"));
}
