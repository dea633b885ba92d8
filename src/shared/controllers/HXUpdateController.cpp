/*
 * Asks the product's web server whether a newer version exists and tells the user. A timer wakes
 * automaticUpdateCheck() once a day, which decides from the saved mode, frequency and last check
 * date; checkForUpdates() gathers the addresses on the calling thread and runs _checkForUpdates()
 * there or on a worker. That function fetches a property list, compares versions, and passes
 * alerts and page openings to the main thread, waiting for each. Progress and results are kept in
 * the user defaults, and a notification tells observers to read them.
 */
#include "HXUpdateController.h"

#include "platform/HXBundle.h"
#include "platform/HXClock.h"
#include "platform/HXNetworkFetch.h"
#include "platform/HXRunLoop.h"
#include "platform/HXSystemLog.h"
#include "platform/HXUserDefaults.h"

#include "HXAlert.h"
#include "HXSharedController.h"
#include "platform/HXNotificationCenter.h"
#include "platform/HXPropertyList.h"
#include "platform/HXWorkspace.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLocale>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>
#include <optional>

namespace {
const QString modeKey = QStringLiteral("SoftwareUpdateMode");
const QString frequencyKey = QStringLiteral("SoftwareUpdateFrequency");
const QString statusKey = QStringLiteral("SoftwareUpdateStatus");
const QString levelKey = QStringLiteral("SoftwareUpdateLevel");
const QString defaultLevelKey = QStringLiteral("SoftwareUpdateDefaultLevel");
const QString lastCheckKey = QStringLiteral("SoftwareUpdateLastCheck");
const QString lastAttemptKey = QStringLiteral("SoftwareUpdateLastAttempt");
const QString lastMessageKey = QStringLiteral("SoftwareUpdateLastMessage");
// How often the timer looks whether a check is due; the saved frequency decides whether one is
// made.
constexpr double dailyRunSeconds = 86400;

QString shared(const char *text)
{
    return QCoreApplication::translate("Shared", text);
}

// The handler has no lock. showAlert() reads it on the main thread, so it has to be set there too.
std::function<int(const HXUpdateController::Alert &)> &alertHandler()
{
    static std::function<int(const HXUpdateController::Alert &)> handler;
    return handler;
}

std::atomic<int> &runningCount()
{
    static std::atomic<int> count { 0 };
    return count;
}

std::atomic<int> &requestTimeout()
{
    static std::atomic<int> milliseconds { 30000 };
    return milliseconds;
}

// The numbers of a dotted version: each part's leading digits, a trailing letter ignored.
QList<qint64> versionParts(const QString &version)
{
    // "3.10b" gives 3 and 10; an empty string gives a single 0, and so does a part that starts
    // with a letter.
    QList<qint64> parts;
    for (const QString &part : version.split(QLatin1Char('.'))) {
        qint64 number = 0;
        for (QChar c : part) {
            // isDigit() also accepts the digits of other scripts, which subtracting '0' could not
            // convert.
            if (!c.isDigit() || c.unicode() > '9')
                break;
            // The cap of 2^40 keeps the next multiplication by ten within 64 bits, however many
            // digits follow.
            number = qMin<qint64>(number * 10 + (c.unicode() - '0'), qint64(1) << 40);
        }
        parts.append(number);
    }
    return parts;
}

// Runs `fn` on the main thread and waits for it (directly when already there).
void onMainThread(const std::function<void()> &fn)
{
    // A blocking queued call to the caller's own thread would wait for itself forever, hence the
    // direct call. From a worker, the main thread must be running its event loop and must not be
    // waiting for that worker.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        fn();
    else
        QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

int showAlert(const HXUpdateController::Alert &alert)
{
    int answer = HXAlert::AlternateReturn;
    onMainThread([&] {
        if (alertHandler()) {
            answer = alertHandler()(alert);
            return;
        }
        answer = HXAlert::runModal(alert.critical ? HXAlert::Critical : HXAlert::Informational, alert.title,
            alert.message, alert.defaultButton, alert.alternateButton, alert.otherButton);
    });
    return answer;
}

// Opens an address of the reply; the reply is not authenticated, so only web pages are opened.
void openAddress(const QString &address)
{
    const QUrl url(address);
    const QString scheme = url.scheme().toLower();
    // An entry missing from the reply arrives as an empty string, which is not a valid URL, so it
    // too ends in the log.
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        HXSystemLog::log(QStringLiteral("Software update: refused to open %1 (not a web address)").arg(address));
        return;
    }
    onMainThread([url] { HXWorkspace::openURL(url); });
}

// One GET; the reply's property-list dictionary, or none (no answer, a failed status, not a
// dictionary, a reply larger than the limit, or no answer within the time limit). The body is read as
// it arrives and the request is dropped once it passes the limit, so a server cannot fill the memory.
std::optional<QVariantMap> fetchDictionary(const QUrl &address)
{
    if (!address.isValid())
        return std::nullopt;
    HXNetworkFetch::Options options;
    options.limit = HXUpdateController::MaximumReplySize;
    options.transferTimeoutMs = requestTimeout().load();
    const std::unique_ptr<HXNetworkFetch> fetch = HXNetworkFetch::get(address, options);
    if (!fetch)
        return std::nullopt;
    // The worker has no event loop running, so a local one delivers the network events until the
    // fetch ends. If the fetch finished before the connection was made, the signal would not come
    // again and exec() would not return, hence the test.
    QEventLoop loop;
    QObject::connect(fetch.get(), &HXNetworkFetch::finished, &loop, &QEventLoop::quit);
    if (!fetch->isFinished())
        loop.exec();
    if (!fetch->succeeded())
        return std::nullopt;
    const QByteArray body = fetch->body();
    const QVariant root = HXPropertyList::read(body);
    if (root.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return root.toMap();
}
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
    // Only the length counts: exactly four characters make a release; any other length, an empty
    // version included, makes a pre-release.
    return version.size() != 4;
}

void HXUpdateController::setupDefaultPrefs()
{
    auto &defaults = HXUserDefaults::standardUserDefaults();
    const bool preRelease = isPreReleaseVersion(applicationVersion());
    // A pre-release raises the default level from 0 to 1, but nothing here lowers it, so it stays
    // 1 after a move to a release.
    if (!defaults.hasPersistentValue(defaultLevelKey))
        defaults.setInteger(preRelease ? 1 : 0, defaultLevelKey);
    else if (defaults.integerForKey(defaultLevelKey) == 0 && preRelease)
        defaults.setInteger(1, defaultLevelKey);
    // Comes last because the fallback for the level is the default level settled above.
    defaults.registerDefaults({ { modeKey, qint64(1) }, { frequencyKey, qint64(1) }, { statusKey, qint64(0) },
        { levelKey, defaults.integerForKey(defaultLevelKey) } });
}

QTimer *HXUpdateController::scheduleAutomaticCheck(double seconds)
{
    // The new timer replaces the old one, so checks do not multiply. automaticUpdateCheck() gets
    // here from the timer's own callback, so the old timer is deleted later, from the event loop.
    if (m_timer)
        m_timer->deleteLater();
    m_timer = HXRunLoop::afterDelay(
        seconds, [this] { automaticUpdateCheck(); }, this);
    return m_timer;
}

// Starts a check when one is due and re-arms the timer even with the mode off, so switching the
// mode on takes effect within a day without a restart.
void HXUpdateController::automaticUpdateCheck()
{
    auto &defaults = HXUserDefaults::standardUserDefaults();
    if (defaults.integerForKey(modeKey) == 1) {
        const QDateTime lastCheck = defaults.dateForKey(lastCheckKey);
        if (lastCheck.isValid()) {
            const qint64 frequency = defaults.integerForKey(frequencyKey);
            // In seconds: 0 means one day, 2 means 28 days, anything else a week. With a weekly
            // setting and a last check 8 days ago, 691200 exceeds 604800 and a check starts; at
            // exactly 7 days it does not yet.
            const qint64 interval = frequency == 0 ? 86400 : frequency == 2 ? 2419200 : 604800;
            if (lastCheck.secsTo(HXClock::now()) > interval)
                checkForUpdates(AutomaticKind, true);
        } else {
            checkForUpdates(FirstAutomaticKind, true);
        }
    }
    scheduleAutomaticCheck(dailyRunSeconds);
}

void HXUpdateController::checkForUpdates(int kind, bool inNewThread)
{
    ++m_startedChecks;
    m_lastCheckKind = kind;
    // The addresses come from the application controller, which belongs to the main thread.
    QString productNumber = QStringLiteral("0");
    if (HXSharedController *controller = HXSharedController::mainController())
        productNumber = controller->productNumberString();
    const QList<QUrl> addresses = updateAddresses(productNumber);
    if (!inNewThread) {
        _checkForUpdates(kind, addresses);
        return;
    }
    // Counted before the thread starts, so runningChecks() cannot miss a worker that has been
    // started but has not run yet. Checks on the calling thread are not counted.
    ++runningCount();
    // The worker gets copies of the kind and the addresses and calls a static function, so it
    // touches no member of the controller.
    QThread *worker = QThread::create([kind, addresses] {
        _checkForUpdates(kind, addresses);
        --runningCount();
    });
    worker->setObjectName(QStringLiteral("HXUpdateCheck"));
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

int HXUpdateController::runningChecks()
{
    return runningCount().load();
}

void HXUpdateController::setAlertHandler(std::function<int(const Alert &)> handler)
{
    alertHandler() = std::move(handler);
}

void HXUpdateController::setRequestTimeout(int milliseconds)
{
    requestTimeout().store(milliseconds);
}

QList<QUrl> HXUpdateController::updateAddresses(const QString &productNumber)
{
    const QString base = HXSharedController::productWebAddress();
    // The translation of "en" serves as the language code; untranslated it stays "en", and product
    // number 7 then gives updates/7-en.vers.
    const QString language = QCoreApplication::translate("Shared", "en");
    const QUrl vers(base + QStringLiteral("updates/") + productNumber + QLatin1Char('-') + language
        + QStringLiteral(".vers"));
    // Tried in this order; the .vers address stands twice, so it gets a second try before the
    // check fails.
    return { QUrl(base + QStringLiteral("updates/info.php")), vers, vers };
}

bool HXUpdateController::isBetaVersion(const QString &version)
{
    return version.endsWith(QLatin1Char('b')) || version.endsWith(QLatin1Char('a'));
}

bool HXUpdateController::isUpdate(const QString &version, const QString &release)
{
    if (version == release)
        return false;
    // Dotted numbers compared part by part, so that 3.10 is newer than 3.9.1.
    const QList<qint64> mine = versionParts(version);
    const QList<qint64> theirs = versionParts(release);
    for (qsizetype i = 0; i < qMax(mine.size(), theirs.size()); ++i) {
        // A missing part counts as 0: 3.1 against 3.1.2 compares 0 with 2 in the third place and
        // is an update. An empty release also counts as 0, so it is no update for a version with a
        // number above 0.
        const qint64 a = mine.value(i), b = theirs.value(i);
        if (a != b)
            return a < b;
    }
    return true; // equal numbers, different strings: 3.0.1b → 3.0.1
}

void HXUpdateController::setStatus(int status, const QString &message, bool notify)
{
    auto &defaults = HXUserDefaults::standardUserDefaults();
    // Stored before the notification goes out, so an observer reads the new values. Status 1 is a
    // check under way, 2 a completed one with or without an update, 3 a failed one.
    defaults.setInteger(status, statusKey);
    defaults.setString(message, lastMessageKey);
    if (notify)
        HXNotificationCenter::defaultCenter().postOnMainThread(QStringLiteral("HXUpdateResetStatus"));
}

void HXUpdateController::_checkForUpdates(int kind, const QList<QUrl> &addresses)
{
    auto &defaults = HXUserDefaults::standardUserDefaults();
    // Automatic checks show no alert on failure or when nothing is new; an update found is shown
    // for every kind.
    const bool interactive = kind != AutomaticKind && kind != FirstAutomaticKind;
    defaults.setObject(HXClock::now(), lastAttemptKey);
    setStatus(1, shared("Checking for new software..."), true);

    const QString version = applicationVersion();
    const bool beta = isBetaVersion(version);

    // An empty dictionary is an answer too (one without "General").
    std::optional<QVariantMap> dictionary;
    // The first dictionary ends the search, even one without "General"; the next address is tried
    // only when no dictionary came back.
    for (const QUrl &address : addresses) {
        dictionary = fetchDictionary(address);
        if (dictionary)
            break;
    }
    // Both failure returns leave the last check date alone, so a failed automatic check is due
    // again at the next daily run.
    if (!dictionary) {
        setStatus(3, shared("Failed. Could not connect to the internet."), true);
        if (interactive)
            showAlert({ true, shared("Unable to check for updates"),
                shared("An error occurred while checking for an update.  Check that you have an internet connection "
                       "and try again, or visit the product web site."),
                shared("OK"), QString(), QString() });
        defaults.synchronize();
        return;
    }
    const QVariantMap reply = *dictionary;
    const QVariant generalValue = reply.value(QStringLiteral("General"));
    if (generalValue.typeId() != QMetaType::QVariantMap) {
        setStatus(3, shared("Failed. No updates found."), true);
        if (interactive)
            showAlert({ true, shared("No suitable updates can be found"),
                shared("Please try again later, or visit the product web site."), shared("OK"), QString(), QString() });
        defaults.synchronize();
        return;
    }
    const QVariantMap general = generalValue.toMap();
    // A missing entry, or one of another type, reads as an empty string, so an incomplete reply
    // leaves gaps in the alert but does not stop the check.
    const auto text = [&general](const char *key) {
        const QVariant value = general.value(QString::fromLatin1(key));
        return value.typeId() == QMetaType::QString ? value.toString() : QString();
    };
    const QString release = text("Release");
    const QString name = HXBundle::objectForInfoDictionaryKey(QStringLiteral("CFBundleName")).toString();
    const QString shortVersion
        = HXBundle::objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString();

    if (isUpdate(version, release)) {
        setStatus(2, shared("Found update to version %1").arg(text("Version")), true);
        const QVariant date = general.value(QStringLiteral("Date"));
        const QString releaseDate = date.typeId() == QMetaType::QDateTime
            ? QLocale().toString(date.toDateTime().toLocalTime().date(), QLocale::ShortFormat)
            : QString();
        const QString comments = beta ? text("CommentsFromBeta") : text("CommentsFromGeneral");
        Alert alert;
        // This compares strings, not numbers. For version "2073b" and release "2073", the release
        // sorts before the version and the alert speaks of a general release; release "2080" sorts
        // after it and gets the newer-version text.
        if (beta && !(release.left(4) > version)) {
            alert.title = shared("A general release is available");
            alert.message = shared("You are using %1 version %2, a Beta release, but your preferences indicate you "
                                   "prefer a General release.  The previous General release, version %3, is also "
                                   "available (released %4).\n\n%5\n\n%6");
        } else {
            alert.title = shared("A newer version is available");
            alert.message = shared("You are using %1 version %2.  Version %3 is now available (released %4).\n\n%5\n\n%6");
        }
        // One pass over the placeholders: the server's texts are shown as they are.
        alert.message = alert.message.arg(name, shortVersion, text("Version"), releaseDate, comments, text("DownloadQuery"));
        alert.defaultButton = text("DownloadButton");
        alert.alternateButton = shared("Later");
        alert.otherButton = text("NotesButton");
        const int answer = showAlert(alert);
        if (answer == HXAlert::DefaultReturn) {
            openAddress(text("DownloadURL"));
        } else if (answer == HXAlert::OtherReturn) {
            // The first "%@" in the address is replaced by the release, percent-encoded so that "3
            // b" goes in as "3%20b".
            QString notes = text("NotesURL");
            const qsizetype at = notes.indexOf(QLatin1String("%@"));
            if (at >= 0)
                notes.replace(at, 2, QString::fromLatin1(QUrl::toPercentEncoding(release)));
            openAddress(notes);
        }
    } else {
        setStatus(2, shared("No new software updates were available"), true);
        if (interactive) {
            Alert alert;
            alert.title = shared("Your software is up-to-date");
            alert.message = shared("You are using %1 version %2.  %3\n\n%4")
                                .arg(name, shortVersion, text("CommentsUpToDate"), text("UpToDateQuery"));
            alert.defaultButton = QCoreApplication::translate("Localizable", "OK");
            alert.otherButton = text("UpToDateButton");
            if (showAlert(alert) == HXAlert::OtherReturn)
                openAddress(text("UpToDateURL"));
        }
    }
    // Reached only with a usable reply and after any alert has been answered, so the next interval
    // counts from that moment.
    defaults.setObject(HXClock::now(), lastCheckKey);
    defaults.synchronize();
}
