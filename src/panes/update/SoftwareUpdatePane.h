#pragma once

#include "PaneDefaults.h"
#include "controllers/HXPreferencePane.h"

#include <memory>

namespace Ui {
class SoftwareUpdatePane;
}

/// The software-update page of the preferences window: whether and how often the program looks for a
/// new version, which releases the user prefers, Check Now, and what the last check found. Meets the
/// application only through the user defaults and two notifications.
class SoftwareUpdatePane : public HXPreferencePane
{
    Q_OBJECT

public:
    static inline const QString CheckForUpdates = QStringLiteral("CheckForUpdates");
    static inline const QString HXUpdateResetStatus = QStringLiteral("HXUpdateResetStatus");

    explicit SoftwareUpdatePane(const HXPreferencePaneBundle &bundle);
    ~SoftwareUpdatePane() override;

    void willSelect() override;

    /// Stores the mode, frequency and level shown.
    void prefHit();
    /// Asks the program for a check now.
    void checkNowHit();
    /// Shows the last check's status, message and time.
    void showStatus();
    void helpButtonHit();

    Ui::SoftwareUpdatePane *ui() const { return m_ui.get(); }

protected:
    QWidget *makeMainView() override;

private:
    void enableControls();

    qint64 shownMode() const;

    std::unique_ptr<Ui::SoftwareUpdatePane> m_ui;
    PaneDefaults::ShownValues m_shown;
};
