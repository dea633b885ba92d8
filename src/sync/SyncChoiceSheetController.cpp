/*
 * Wires the sheet's two buttons to the method each stands for. Either click ends in choose(),
 * which keeps the method for creationMethod(), writes it to the defaults when the box is checked,
 * and closes the sheet with okay().
 */
#include "sync/SyncChoiceSheetController.h"

#include "platform/HXUserDefaults.h"
#include "platform/HXWorkspace.h"

#include <QCheckBox>
#include <QPushButton>

void SyncChoiceSheetController::setup()
{
    m_mobileMeButton = outlet<QPushButton>("mobileMeButton");
    m_wifiButton = outlet<QPushButton>("wifiButton");
    m_alwaysUseCheckbox = outlet<QCheckBox>("alwaysUseCheckbox");
    connect(m_mobileMeButton, &QPushButton::clicked, this, [this] { mobileMeHit(); });
    connect(m_wifiButton, &QPushButton::clicked, this, [this] { wifiHit(); });
}

void SyncChoiceSheetController::beginSyncChoiceForWindow(QWidget *window, QObject *delegate, DidEnd didEnd)
{
    beginSheetModalForWindow(window, delegate, std::move(didEnd));
    m_wifiButton->setEnabled(true);
}

void SyncChoiceSheetController::mobileMeHit()
{
    choose(OnlineDisk, 3);
}

void SyncChoiceSheetController::wifiHit()
{
    choose(WiFi, 2);
}

// The two arguments use different numberings: the online disk is 1 as creation method but 3 as
// stored default, while Wi-Fi is 2 in both.
void SyncChoiceSheetController::choose(int method, int standingMethod)
{
    m_creationMethod = method;
    if (m_alwaysUseCheckbox->isChecked())
        HXUserDefaults::standardUserDefaults().setInteger(standingMethod, QStringLiteral("DefaultSynchMethod"));
    okay();
}

void SyncChoiceSheetController::help()
{
    HXWorkspace::openHelpPage(QStringLiteral("FileSync.html"));
}
