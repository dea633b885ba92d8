#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QTimer>

/// The software-update component: its user defaults and the timer chain of the automatic check.
/// The check itself (the request to the update server) is not built yet: a started check is only
/// counted.
class HXUpdateController : public QObject
{
    Q_OBJECT

public:
    /// Request kinds handed to a check.
    enum Kind { AutomaticKind = 2, FirstAutomaticKind = 3, NotificationKind = 7, ToolbarKind = 8, MenuKind = 9 };

    static HXUpdateController &sharedUpdateController();

    /// Stores SoftwareUpdateDefaultLevel (1 for a pre-release build) and registers
    /// SoftwareUpdateMode 1, SoftwareUpdateFrequency 1, SoftwareUpdateStatus 0 and SoftwareUpdateLevel.
    void setupDefaultPrefs();
    /// The timer's action: starts an automatic check when one is due, then arms the next run a day later.
    void automaticUpdateCheck();
    /// Arms a one-shot automatic run `seconds` from now (waiting out application-modal windows).
    QTimer *scheduleAutomaticCheck(double seconds);
    /// The pending automatic run; none when there is none.
    QTimer *pendingTimer() const { return m_timer; }

    /// Starts a check of `kind` (on a worker thread when `inNewThread`).
    void checkForUpdates(int kind, bool inNewThread);
    /// Whether a started check asks the update server; until it does, Check for Updates is disabled
    /// rather than doing nothing a user could see.
    static bool checksTheServer() { return false; }
    int startedChecks() const { return m_startedChecks; }
    int lastCheckKind() const { return m_lastCheckKind; }

    /// The application's own version string (CFBundleVersion).
    static QString applicationVersion();
    /// A version string not exactly 4 characters long is a pre-release build.
    static bool isPreReleaseVersion(const QString &version);

private:
    HXUpdateController() = default;
    QPointer<QTimer> m_timer;
    int m_startedChecks = 0;
    int m_lastCheckKind = 0;
};
