/*
 * Runs a sheet that asks for one field and one value. setup looks up the two widgets,
 * beginWithFields resets them and starts the sheet, and the getters read the choice back. A
 * missing widget is tolerated: the line edit is tested before each use, and the FieldNamesPopup
 * functions accept a null box.
 */
#include "FieldValueSheetController.h"

#include "FieldNamesPopup.h"
#include "platform/HXWorkspace.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

void FieldValueSheetController::setup()
{
    m_fieldNamesPopup = outlet<QComboBox>("fieldNamesPopup");
    m_replacementText = outlet<QLineEdit>("replacementText");
    // Return presses OK only.
    for (QPushButton *button : contentWidget()->findChildren<QPushButton *>())
        button->setAutoDefault(button == okayButton);
}

void FieldValueSheetController::beginWithFields(
    QWidget *window, const QVariantList &fields, QObject *delegate, DidEnd didEnd, const QVariant &contextInfo)
{
    addFieldsToPopup(fields);
    if (m_replacementText)
        m_replacementText->clear();
    // didEnd is moved from here, so it must not be used afterwards. The focus is set only once the
    // sheet has begun.
    beginSheetModalForWindow(window, delegate, std::move(didEnd), contextInfo);
    if (m_replacementText)
        m_replacementText->setFocus();
}

void FieldValueSheetController::addFieldsToPopup(const QVariantList &fields)
{
    FieldNamesPopup::addFieldsToPopup(m_fieldNamesPopup, fields);
}

QString FieldValueSheetController::selectedFieldIdentifier() const
{
    return FieldNamesPopup::selectedFieldIdentifier(m_fieldNamesPopup);
}

QString FieldValueSheetController::replacementText() const
{
    return m_replacementText ? m_replacementText->text() : QString();
}

void FieldValueSheetController::help()
{
    HXWorkspace::openHelpPage(QStringLiteral("EditFields.html"));
}
