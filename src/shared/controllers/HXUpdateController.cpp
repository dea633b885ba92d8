#include "HXUpdateController.h"

#include "platform/HXBundle.h"
#include "platform/HXClock.h"
#include "platform/HXRunLoop.h"
#include "platform/HXSystemLog.h"
#include "platform/HXUserDefaults.h"

#include <QTimer>

namespace {
const QString modeKey = QStringLiteral("SoftwareUpdateMode");
const QString frequencyKey = QStringLiteral("SoftwareUpdateFrequency");
const QString statusKey = QStringLiteral("SoftwareUpdateStatus");
const QString levelKey = QStringLiteral("SoftwareUpdateLevel");
const QString defaultLevelKey = QStringLiteral("SoftwareUpdateDefaultLevel");
const QString lastCheckKey = QStringLiteral("SoftwareUpdateLastCheck");
constexpr double dailyRunSeconds = 86400;
} // namespace

HXUpdateController &HXUpdateController::sharedUpdateController()
{
    static HXUpdateController *controller = new HXUpdateController;
    return *controller;
}

QString HXUpdateController::applicationVersion()
{
    return HXBundle::objectForInfoDictionaryKey(QStringLiteral("CFBundleVersion")).toString();
}

bool HXUpdateController::isPreReleaseVersion(const QString &version)
{
    return version.size() != 4;
}

void HXUpdateController::setupDefaultPrefs()
{
    auto &defaults = HXUserDefaults::standardUserDefaults();
    const bool preRelease = isPreReleaseVersion(applicationVersion());
    if (!defaults.hasPersistentValue(defaultLevelKey))
        defaults.setInteger(preRelease ? 1 : 0, defaultLevelKey);
    else if (defaults.integerForKey(defaultLevelKey) == 0 && preRelease)
        defaults.setInteger(1, defaultLevelKey);
    defaults.registerDefaults({ { modeKey, qint64(1) }, { frequencyKey, qint64(1) }, { statusKey, qint64(0) },
        { levelKey, defaults.integerForKey(defaultLevelKey) } });
}

QTimer *HXUpdateController::scheduleAutomaticCheck(double seconds)
{
    if (m_timer)
        m_timer->deleteLater();
    m_timer = HXRunLoop::afterDelay(
        seconds, [this] { automaticUpdateCheck(); }, this);
    return m_timer;
}

void HXUpdateController::automaticUpdateCheck()
{
    auto &defaults = HXUserDefaults::standardUserDefaults();
    if (defaults.integerForKey(modeKey) == 1) {
        const QDateTime lastCheck = defaults.dateForKey(lastCheckKey);
        if (lastCheck.isValid()) {
            const qint64 frequency = defaults.integerForKey(frequencyKey);
            const qint64 interval = frequency == 0 ? 86400 : frequency == 2 ? 2419200 : 604800;
            if (lastCheck.secsTo(HXClock::now()) > interval)
                checkForUpdates(AutomaticKind, true);
        } else {
            checkForUpdates(FirstAutomaticKind, true);
        }
    }
    scheduleAutomaticCheck(dailyRunSeconds);
}

void HXUpdateController::checkForUpdates(int kind, bool)
{
    ++m_startedChecks;
    m_lastCheckKind = kind;
    HXSystemLog::log(
        QStringLiteral("Software-update check of kind %1 requested; the check is not available").arg(kind));
}
