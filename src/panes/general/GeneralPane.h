#pragma once

#include "PaneDefaults.h"
#include "controllers/HXPreferencePane.h"

#include <QHash>

#include <memory>

class QCheckBox;

namespace Ui {
class GeneralPane;
}

/// The General page of the preferences window: finding, editing, the date stamp and quitting after
/// the last datafile window. Each switch is stored as it is clicked; the datafile windows read the
/// keys when they use them. Meets the application only through the user defaults and the
/// "UseAlternatingColorChanged" notification.
class GeneralPane : public HXPreferencePane
{
    Q_OBJECT

public:
    static inline const QString UseAlternatingColorChanged = QStringLiteral("UseAlternatingColorChanged");

    explicit GeneralPane(const HXPreferencePaneBundle &bundle);
    ~GeneralPane() override;

    void willSelect() override;

    /// Stores the switch's key (inverted where the key says "off").
    void checkHit(QCheckBox *check);
    /// Stores the date format shown.
    void dateFormatHit();
    void helpButtonHit();

    Ui::GeneralPane *ui() const { return m_ui.get(); }

protected:
    QWidget *makeMainView() override;

private:
    struct Switch
    {
        QString key;
        bool inverted = false;
    };
    void enableControls();

    std::unique_ptr<Ui::GeneralPane> m_ui;
    PaneDefaults::ShownValues m_shown;
    QHash<QCheckBox *, Switch> m_switches;
};
