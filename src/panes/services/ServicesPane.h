#pragma once

#include "PaneDefaults.h"
#include "controllers/HXPreferencePane.h"

#include <QStringList>

#include <memory>

class QComboBox;
class QFileSystemWatcher;
class QTimer;

namespace Ui {
class ServicesPane;
}

/// The Services page of the preferences window: the datafile each Service adds its record to, and
/// the sounds of success and failure. Meets the application only through the user defaults.
class ServicesPane : public HXPreferencePane
{
    Q_OBJECT

public:
    explicit ServicesPane(const HXPreferencePaneBundle &bundle);
    ~ServicesPane() override;

    /// The datafiles of the datafiles folder and its folders, by name as the Datafiles menu lists them.
    static QStringList folderDatafiles();
    /// The sound names offered: the desktop theme's standard ones and those installed.
    static QStringList soundNames();

    void willSelect() override;
    void didUnselect() override;

    /// Stores the datafile chosen in `popup` under `key`.
    void datafileHit(QComboBox *popup, const QString &key);
    /// Lets the user pick a datafile for `popup` with an open panel, then stores it.
    void chooseDatafile(QComboBox *popup, const QString &key);
    /// Stores the sound chosen in `popup` under `key` and plays it.
    void soundHit(QComboBox *popup, const QString &key);
    void helpButtonHit();

    Ui::ServicesPane *ui() const { return m_ui.get(); }

protected:
    QWidget *makeMainView() override;

private:
    /// Fills every list from the defaults in force and the datafiles folder, and notes what they show.
    void fill();
    void watchFolder();
    void folderDidChange();
    void fillDatafiles(QComboBox *popup, const QString &key);
    void fillSounds(QComboBox *popup, const QString &key);

    std::unique_ptr<Ui::ServicesPane> m_ui;
    PaneDefaults::ShownValues m_shown;
    QFileSystemWatcher *m_folderWatcher = nullptr;
    QTimer *m_refillTimer = nullptr;
};
