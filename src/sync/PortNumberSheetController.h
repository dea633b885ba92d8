#pragma once

#include "controllers/HXSheetController.h"

#include <QStringList>

class QComboBox;

/// Asks which of several phones found on the network to talk to: a popup of their names, OK (1) and
/// Cancel (0).
class PortNumberSheetController : public HXSheetController
{
    Q_OBJECT

public:
    QString nibName() const override { return QStringLiteral("PortNumberSheet"); }
    /// Fills the popup with `services` in order and begins the sheet on `window` with no context.
    void beginPortNumberSheetForWindow(QWidget *window, const QStringList &services, QObject *delegate, DidEnd didEnd);
    /// The popup's selected index; -1 when none.
    int theServiceIndex() const;
    void setTheServiceIndex(int index) { m_theServiceIndex = index; }
    QComboBox *serviceNamesPopup() const { return m_serviceNamesPopup; }

protected:
    void setup() override;
    bool prepare() override;

private:
    QComboBox *m_serviceNamesPopup = nullptr;
    int m_theServiceIndex = 0;
    QStringList m_services;
};
