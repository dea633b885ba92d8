#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <functional>

/// The software-update component: its user defaults, the timer chain of the automatic check, and the
/// check itself: on a worker thread of its own it asks the update server for a property list naming
/// the newest release, records the outcome in the user defaults and, when there is something to say,
/// shows an alert on the main thread that may open the download or notes page.
class HXUpdateController : public QObject
{
    Q_OBJECT

public:
    /// Request kinds handed to a check.
    enum Kind { AutomaticKind = 2, FirstAutomaticKind = 3, NotificationKind = 7, ToolbarKind = 8, MenuKind = 9 };
    /// A reply larger than this (in bytes) counts as no answer: the next address is asked.
    static constexpr qint64 MaximumReplySize = 1024 * 1024;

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

    /// Starts a check of `kind` (on a worker thread when `inNewThread`, else on the calling thread).
    void checkForUpdates(int kind, bool inNewThread);
    /// Whether a started check asks the update server.
    static bool checksTheServer() { return true; }
    /// Stores SoftwareUpdateStatus and SoftwareUpdateLastMessage; with `notify`, posts
    /// "HXUpdateResetStatus" on the main thread.
    static void setStatus(int status, const QString &message, bool notify);
    /// The check itself, on the calling thread.
    static void _checkForUpdates(int kind, const QList<QUrl> &addresses);
    /// The addresses a check asks, in order: info.php, then the language's .vers file twice.
    static QList<QUrl> updateAddresses(const QString &productNumber);
    /// Whether `release` is an update for the application's `version`: the strings differ and the
    /// application's dotted numbers are not above those of the release.
    static bool isUpdate(const QString &version, const QString &release);
    /// A version ending in "b" or "a".
    static bool isBetaVersion(const QString &version);

    /// An alert the check shows (on the main thread).
    struct Alert
    {
        bool critical = false;
        QString title, message, defaultButton, alternateButton, otherButton;
    };
    /// Tests answer the alerts through this (called on the main thread, answering 1, 0 or -1);
    /// without it they run as application-modal alerts.
    static void setAlertHandler(std::function<int(const Alert &)> handler);
    /// A request gives up after this many milliseconds (30 s unless a test shortens it).
    static void setRequestTimeout(int milliseconds);
    int startedChecks() const { return m_startedChecks; }
    /// Checks under way on worker threads.
    static int runningChecks();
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
