#pragma once

#include "controllers/HXSheetController.h"

class QCheckBox;

/// Asks how a datafile is exchanged with the phone: through the online disk or over Wi-Fi, with a box
/// that makes the choice the standing one (`DefaultSynchMethod`).
class SyncChoiceSheetController : public HXSheetController
{
    Q_OBJECT

public:
    enum CreationMethod { OnlineDisk = 1, WiFi = 2 };

    QString nibName() const override { return QStringLiteral("SyncChoiceSheet"); }

    /// Begins the sheet on `window` with no context.
    void beginSyncChoiceForWindow(QWidget *window, QObject *delegate, DidEnd didEnd);

    int creationMethod() const { return m_creationMethod; }
    void setCreationMethod(int method) { m_creationMethod = method; }

    void mobileMeHit();
    void wifiHit();
    void help() override;

    QPushButton *mobileMeButton() const { return m_mobileMeButton; }
    QPushButton *wifiButton() const { return m_wifiButton; }
    QCheckBox *alwaysUseCheckbox() const { return m_alwaysUseCheckbox; }

protected:
    void setup() override;

private:
    void choose(int method, int standingMethod);

    QPushButton *m_mobileMeButton = nullptr;
    QPushButton *m_wifiButton = nullptr;
    QCheckBox *m_alwaysUseCheckbox = nullptr;
    int m_creationMethod = 0;
};
