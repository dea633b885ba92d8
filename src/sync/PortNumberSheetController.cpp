/*
 * Keeps the caller's service names until the sheet prepares, then lists them in order, so the
 * popup's index is also an index into that list.
 */
#include "sync/PortNumberSheetController.h"

#include <QComboBox>

void PortNumberSheetController::setup()
{
    m_serviceNamesPopup = outlet<QComboBox>("serviceNamesPopup");
}

void PortNumberSheetController::beginPortNumberSheetForWindow(QWidget *window, const QStringList &services,
                                                              QObject *delegate, DidEnd didEnd)
{
    // Set before the sheet begins, since prepare() fills the popup from it.
    m_services = services;
    beginSheetModalForWindow(window, delegate, std::move(didEnd));
}

bool PortNumberSheetController::prepare()
{
    m_serviceNamesPopup->clear();
    m_serviceNamesPopup->addItems(m_services);
    return true;
}

int PortNumberSheetController::theServiceIndex() const
{
    // Also -1 before setup() has found the popup.
    return m_serviceNamesPopup ? m_serviceNamesPopup->currentIndex() : -1;
}
