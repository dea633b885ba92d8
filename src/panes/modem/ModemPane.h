#pragma once

#include "PaneDefaults.h"
#include "controllers/HXPreferencePane.h"

#include <QStringList>

#include <memory>

namespace Ui {
class ModemPane;
}

/// The modem page of the preferences window: the serial device the dialers open, and the start and
/// end strings and dialing delay they read. Meets the application only through the user defaults.
class ModemPane : public HXPreferencePane
{
    Q_OBJECT

public:
    explicit ModemPane(const HXPreferencePaneBundle &bundle);
    ~ModemPane() override;

    /// The serial devices of this computer (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM*), in name order.
    static QStringList serialDevices(const QString &folder = QStringLiteral("/dev"));

    void willSelect() override;
    void didUnselect() override;

    /// Stores the device path typed or chosen (and its name) when the user changed it; empty means no modem.
    void modemPathHit();
    /// Stores the start and end strings and the delay the user changed.
    void commandsHit();
    void helpButtonHit();

    Ui::ModemPane *ui() const { return m_ui.get(); }

protected:
    QWidget *makeMainView() override;

private:
    /// Fills the controls from the defaults in force, and notes what they show.
    void fill();
    void showPathNote();

    std::unique_ptr<Ui::ModemPane> m_ui;
    PaneDefaults::ShownValues m_shown;
};
