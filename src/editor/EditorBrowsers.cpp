/*
 * Finds the web browsers the current user is running and reads the address and title of the page
 * in front. runningBrowsers() turns process folders into Browser values, FirstAvailableBrowser()
 * picks one, helped by a desktop entry name such as preferredBrowser() returns, and frontPage()
 * branches on the family: Firefox through its session file, Chromium through an HTTP query on the
 * loopback port. A step that fails gives an empty string, 0 or no value. One process-wide
 * Environment holds the process root, the helper program and the time limit, so setEnvironment()
 * has to come before the calls it is to affect.
 */
#include "EditorBrowsers.h"

#include "controllers/HXProgressPump.h"
#include "platform/HXNetworkFetch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>

#include <lz4.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace EditorBrowsers {

namespace {
// The function-local static is built on first use and shared by all callers. No lock guards it, so
// it must not be changed while another thread reads it.
Environment &current()
{
    static Environment environment;
    return environment;
}

// Bounds three things: the session file on disk, the unpacked size it declares and the body of the
// debugging reply. The value also has to fit an int, as LZ4 takes its lengths in that type.
constexpr qint64 SessionFileLimit = 64 * 1024 * 1024;

// Reads at most `limit` bytes and drops the rest without notice. A file that cannot be opened
// gives the same empty array as an empty one, so callers handle both alike.
QByteArray readSmallFile(const QString &path, qint64 limit = 1024 * 1024)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(limit);
}

// The match is exact and case-sensitive. Linux cuts a process's comm name to 15 characters, so
// "google-chrome-stable" (20) and "chromium-browser" (16) are recognised only through the file
// name in the first argument, which runningBrowsers() tries second.
std::optional<Family> familyOf(const QString &name)
{
    static const QStringList chromium { QStringLiteral("chromium"), QStringLiteral("chromium-browser"),
        QStringLiteral("chrome"), QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable"),
        QStringLiteral("brave"), QStringLiteral("brave-browser"), QStringLiteral("vivaldi"),
        QStringLiteral("vivaldi-bin"), QStringLiteral("msedge"), QStringLiteral("microsoft-edge") };
    static const QStringList firefox { QStringLiteral("firefox"), QStringLiteral("firefox-esr"),
        QStringLiteral("firefox-bin") };
    if (chromium.contains(name))
        return Family::Chromium;
    if (firefox.contains(name))
        return Family::Firefox;
    return std::nullopt;
}

/// The process's start time in clock ticks (field 22 of its stat line); -1 when unreadable.
qint64 startTime(const QByteArray &stat)
{
    // The name stands in brackets and may itself hold blanks and brackets, as in "42 (a) b) S 1",
    // so the split starts after the last bracket. Index 0 is then field 3, and 22 - 3 = 19 is the
    // start time.
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // Field 3 (the state) is the first after the name; the start time is field 22.
    return fields.size() > 19 ? fields.at(19).toLongLong() : -1;
}

// Takes both "--option=value" and "--option value"; the first match wins. An empty result stands
// for a missing option as well as for an empty value.
QString argumentValue(const QStringList &arguments, const QString &option)
{
    const QString prefix = option + QLatin1Char('=');
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        if (arguments.at(i).startsWith(prefix))
            return arguments.at(i).mid(prefix.size());
        if (arguments.at(i) == option && i + 1 < arguments.size())
            return arguments.at(i + 1);
    }
    return QString();
}

QString homePath()
{
    return QDir::homePath();
}

QString configHome()
{
    const QString set = qEnvironmentVariable("XDG_CONFIG_HOME");
    return set.isEmpty() ? homePath() + QStringLiteral("/.config") : set;
}

// Gives the folder that holds all profiles, the same level --user-data-dir names, because
// debuggingPort() uses either one to find the port file. Names without a branch of their own share
// the chromium folder.
QString defaultChromiumProfile(const QString &name)
{
    const QString base = configHome() + QLatin1Char('/');
    if (name.startsWith(QLatin1String("google-chrome")) || name == QLatin1String("chrome"))
        return base + QStringLiteral("google-chrome");
    if (name.startsWith(QLatin1String("brave")))
        return base + QStringLiteral("BraveSoftware/Brave-Browser");
    if (name.startsWith(QLatin1String("vivaldi")))
        return base + QStringLiteral("vivaldi");
    if (name == QLatin1String("msedge") || name == QLatin1String("microsoft-edge"))
        return base + QStringLiteral("microsoft-edge");
    return base + QStringLiteral("chromium");
}

// A usable port on the command line wins. With "--remote-debugging-port=0" the browser picks a
// port itself and writes it to DevToolsActivePort, so 0 fails the range test here and the file is
// read instead. The result 0 means that no port is known.
int debuggingPort(const Browser &browser)
{
    bool ok = false;
    int port = argumentValue(browser.arguments, QStringLiteral("--remote-debugging-port")).toInt(&ok);
    if (ok && port > 0 && port < 65536)
        return port;
    QString profile = argumentValue(browser.arguments, QStringLiteral("--user-data-dir"));
    if (profile.isEmpty())
        profile = defaultChromiumProfile(browser.name);
    const QByteArray active = readSmallFile(profile + QStringLiteral("/DevToolsActivePort"), 4096);
    // The port is the file's first line. value(0) gives an empty array for a missing file, whose
    // conversion then clears `ok`.
    port = active.split('\n').value(0).trimmed().toInt(&ok);
    return ok && port > 0 && port < 65536 ? port : 0;
}

// Looks in order at the command line, the Install sections and the Profile section marked default;
// an empty result means that none of them named a folder.
QString firefoxProfile(const Browser &browser)
{
    QString profile = argumentValue(browser.arguments, QStringLiteral("-profile"));
    if (profile.isEmpty())
        profile = argumentValue(browser.arguments, QStringLiteral("--profile"));
    if (!profile.isEmpty())
        return profile;
    const QString root = homePath() + QStringLiteral("/.mozilla/firefox");
    QSettings ini(root + QStringLiteral("/profiles.ini"), QSettings::IniFormat);
    // Each beginGroup() needs its endGroup() before the next lookup, since QSettings resolves keys
    // and childGroups() against the open group. A profile without IsRelative counts as relative to
    // the Firefox folder.
    const auto pathOf = [&](const QString &group) {
        ini.beginGroup(group);
        const QString path = ini.value(QStringLiteral("Path")).toString();
        const bool relative = ini.value(QStringLiteral("IsRelative"), 1).toInt() != 0;
        ini.endGroup();
        if (path.isEmpty())
            return QString();
        return relative ? root + QLatin1Char('/') + path : path;
    };
    // The profile a current Firefox starts with, then the one marked default.
    for (const QString &group : ini.childGroups())
        if (group.startsWith(QLatin1String("Install"))) {
            // In an Install section "Default" holds a profile path, while in a Profile section it
            // is a flag with the value 1, so the two loops read the same key differently.
            ini.beginGroup(group);
            const QString path = ini.value(QStringLiteral("Default")).toString();
            ini.endGroup();
            if (!path.isEmpty())
                return QDir::isAbsolutePath(path) ? path : root + QLatin1Char('/') + path;
        }
    for (const QString &group : ini.childGroups())
        if (group.startsWith(QLatin1String("Profile"))) {
            ini.beginGroup(group);
            const bool isDefault = ini.value(QStringLiteral("Default")).toInt() == 1;
            ini.endGroup();
            if (isDefault)
                return pathOf(group);
        }
    return QString();
}

QString desktopIdFromMimeapps(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    bool inDefaults = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // The same key may also stand in other sections, such as the one for added
            // associations, which do not say what the default is.
            inDefaults = line == QLatin1String("[Default Applications]");
            continue;
        }
        if (!inDefaults || !line.startsWith(QLatin1String("x-scheme-handler/http=")))
            continue;
        // The key with its "=" is 22 characters long, and that "=" keeps the https key from
        // matching. "x-scheme-handler/http=firefox.desktop;chromium.desktop;" gives
        // "firefox.desktop"; an empty list lets the search go on.
        const QString first = line.mid(22).split(QLatin1Char(';'), Qt::SkipEmptyParts).value(0).trimmed();
        if (!first.isEmpty())
            return first;
    }
    return QString();
}

/// Whether the desktop entry names this browser ("firefox-esr.desktop", "org.mozilla.firefox.desktop").
bool desktopIdNames(const QString &desktopId, const Browser &browser)
{
    // Compares the last dotted part of the id loosely: "org.mozilla.firefox.desktop" becomes
    // "firefox", which also fits a process named "firefox-esr", and "google-chrome" fits "chrome"
    // because it contains it. An empty id would match every browser, since every name starts with
    // the empty string, so FirstAvailableBrowser() rules that out first.
    QString id = desktopId.toLower();
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    const QString last = id.section(QLatin1Char('.'), -1);
    const QString name = browser.name.toLower();
    return last == name || name.startsWith(last) || last.startsWith(name) || (last.contains(name) && name.size() > 3);
}

/// Waits for `reply` at most the environment's limit, repainting but taking no user input.
bool waitFor(HXNetworkFetch *reply)
{
    HXProgressPump::Wait wait(current().timeoutMs);
    wait.endOn(reply, &HXNetworkFetch::finished);
    return wait.runUntil([reply] { return reply->isFinished(); });
}
} // namespace

void setEnvironment(const Environment &environment)
{
    current() = environment;
}

// The reference stays bound to the one stored object and shows later changes. Copy the value to be
// able to put it back after a setEnvironment().
const Environment &environment()
{
    return current();
}

QList<Browser> runningBrowsers()
{
    struct Found
    {
        qint64 start;
        Browser browser;
    };
    QList<Found> found;
    const QString root = current().procRoot;
    const uid_t user = getuid();
    const QStringList entries = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        // The process root also holds folders that are no processes, such as "sys"; only names
        // that convert to a number are process ids.
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QString folder = root + QLatin1Char('/') + entry;
        struct stat info
        {
        };
        // The owner of the folder is the owner of the process. A process that ended since the
        // listing makes stat() fail and is passed over.
        if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || info.st_uid != user)
            continue;
        const QByteArray cmdline = readSmallFile(folder + QStringLiteral("/cmdline"));
        QStringList arguments;
        // The arguments are separated by NUL bytes, and the NUL after the last one would otherwise
        // add an empty argument.
        for (const QByteArray &argument : cmdline.split('\0'))
            if (!argument.isEmpty())
                arguments.append(QString::fromLocal8Bit(argument));
        QString name = QString::fromLocal8Bit(readSmallFile(folder + QStringLiteral("/comm"), 256)).trimmed();
        std::optional<Family> family = familyOf(name);
        if (!family && !arguments.isEmpty()) {
            name = QFileInfo(arguments.first()).fileName();
            family = familyOf(name);
        }
        if (!family)
            continue;
        // Helper processes can carry the same name as the main process, so only their arguments
        // tell them apart.
        const bool helper = std::any_of(arguments.cbegin(), arguments.cend(), [](const QString &argument) {
            return argument.startsWith(QLatin1String("--type=")) || argument == QLatin1String("-contentproc");
        });
        if (helper)
            continue;
        found.append({ startTime(readSmallFile(folder + QStringLiteral("/stat"), 4096)),
            Browser { name, *family, pid, arguments } });
    }
    // The order matters to FirstAvailableBrowser(), which falls back to the first entry. Equal
    // start times are settled by process id, and an unreadable start time (-1) sorts to the front.
    std::stable_sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        return a.start != b.start ? a.start < b.start : a.browser.pid < b.browser.pid;
    });
    QList<Browser> browsers;
    for (const Found &f : found)
        browsers.append(f.browser);
    return browsers;
}

QString preferredBrowser()
{
    // The user's own file comes before the system-wide ones, so a personal choice wins. Empty
    // pieces of the colon-separated lists are skipped, as they would otherwise point to a file in
    // the root folder.
    QStringList files { configHome() + QStringLiteral("/mimeapps.list") };
    for (const QString &dir :
        qEnvironmentVariable("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")).split(QLatin1Char(':')))
        if (!dir.isEmpty())
            files.append(dir + QStringLiteral("/mimeapps.list"));
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME", homePath() + QStringLiteral("/.local/share"));
    files.append(dataHome + QStringLiteral("/applications/mimeapps.list"));
    for (const QString &dir :
        qEnvironmentVariable("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share")).split(QLatin1Char(':')))
        if (!dir.isEmpty())
            files.append(dir + QStringLiteral("/applications/mimeapps.list"));
    for (const QString &file : files)
        if (const QString id = desktopIdFromMimeapps(file); !id.isEmpty())
            return id;
    const QString program = current().xdgSettings;
    if (program.isEmpty() || QStandardPaths::findExecutable(program).isEmpty())
        return QString();
    QProcess query;
    query.start(program, { QStringLiteral("get"), QStringLiteral("default-web-browser") });
    // This wait blocks the event loop. After the limit the process is killed and given 200 ms to
    // end, so that the QProcess is not destroyed while its program still runs.
    if (!query.waitForFinished(2000)) {
        query.kill();
        query.waitForFinished(200);
        return QString();
    }
    return QString::fromLocal8Bit(query.readAllStandardOutput()).trimmed();
}

// Walks the list once, keeping the first browser as the fallback and stopping at the first that
// fits `preferred`. `processName` may be null, and it is left untouched when no browser is found.
std::optional<Browser> FirstAvailableBrowser(QString *processName, const QString &preferred)
{
    const QList<Browser> browsers = runningBrowsers();
    std::optional<Browser> chosen;
    for (const Browser &browser : browsers) {
        if (!preferred.isEmpty() && desktopIdNames(preferred, browser)) {
            chosen = browser;
            break;
        }
        if (!chosen)
            chosen = browser;
    }
    if (chosen && processName)
        *processName = chosen->name;
    return chosen;
}

std::optional<Page> pageFromTargetList(const QByteArray &json)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    for (const QJsonValue &value : document.array()) {
        const QJsonObject target = value.toObject();
        const QString url = target.value(QStringLiteral("url")).toString();
        // Targets also include workers, frames and the developer tools' own windows, none of which
        // is a page the user is visiting. An element that is no object turns into an empty one and
        // is skipped by the same test.
        if (target.value(QStringLiteral("type")).toString() != QLatin1String("page") || url.isEmpty()
            || url.startsWith(QLatin1String("devtools://")))
            continue;
        return Page { url, target.value(QStringLiteral("title")).toString() };
    }
    return std::nullopt;
}

std::optional<Page> pageFromSessionFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > SessionFileLimit)
        return std::nullopt;
    const QByteArray data = file.readAll();
    // The length is given because the magic ends in a NUL byte, which a plain C string would leave
    // out.
    static const QByteArray magic("mozLz40\0", 8);
    // The header is 8 bytes of magic and 4 of size; the LZ4 block starts at byte 12.
    if (data.size() < 12 || !data.startsWith(magic))
        return std::nullopt;
    const auto *sizeBytes = reinterpret_cast<const unsigned char *>(data.constData() + 8);
    // The size is stored lowest byte first, whatever the machine's own order: the bytes 00 10 00
    // 00 give 4096.
    const quint32 size = quint32(sizeBytes[0]) | quint32(sizeBytes[1]) << 8 | quint32(sizeBytes[2]) << 16
        | quint32(sizeBytes[3]) << 24;
    // The size comes from the file, so it is checked before memory of that size is allocated.
    if (size == 0 || size > SessionFileLimit)
        return std::nullopt;
    QByteArray json(qsizetype(size), Qt::Uninitialized);
    const int made = LZ4_decompress_safe(data.constData() + 12, json.data(), int(data.size() - 12), int(size));
    if (made < 0)
        return std::nullopt;
    // The buffer starts uninitialized, so the part LZ4 did not write must be cut off before
    // parsing.
    json.truncate(made);
    const QJsonObject session = QJsonDocument::fromJson(json).object();
    // The selected window, tab and history entry, each counted from 1.
    const auto pick = [](const QJsonArray &array, const QJsonValue &oneBased) -> QJsonObject {
        // A missing number reads as 0 and gives index -1, hence an empty object; 3 picks the
        // element at index 2. Broken JSON falls through all three picks in this way and ends at
        // the empty address below.
        const int index = oneBased.toInt(0) - 1;
        return index >= 0 && index < array.size() ? array.at(index).toObject() : QJsonObject();
    };
    const QJsonObject window
        = pick(session.value(QStringLiteral("windows")).toArray(), session.value(QStringLiteral("selectedWindow")));
    const QJsonObject tab
        = pick(window.value(QStringLiteral("tabs")).toArray(), window.value(QStringLiteral("selected")));
    const QJsonObject entry = pick(tab.value(QStringLiteral("entries")).toArray(), tab.value(QStringLiteral("index")));
    const QString url = entry.value(QStringLiteral("url")).toString();
    if (url.isEmpty())
        return std::nullopt;
    return Page { url, entry.value(QStringLiteral("title")).toString() };
}

std::optional<Page> frontPage(const Browser &browser)
{
    if (browser.family == Family::Firefox) {
        const QString profile = firefoxProfile(browser);
        if (profile.isEmpty())
            return std::nullopt;
        // Firefox rewrites this file from time to time while it runs, so the page can lag a little
        // behind the screen.
        return pageFromSessionFile(profile + QStringLiteral("/sessionstore-backups/recovery.jsonlz4"));
    }
    const int port = debuggingPort(browser);
    if (port == 0)
        return std::nullopt;
    // Only the loopback endpoint is asked, never through a proxy.
    HXNetworkFetch::Options options;
    options.limit = SessionFileLimit;
    options.useProxy = false;
    // A redirect could lead the query away from the loopback address.
    options.followRedirects = false;
    const std::unique_ptr<HXNetworkFetch> reply
        = HXNetworkFetch::get(QUrl(QStringLiteral("http://127.0.0.1:%1/json/list").arg(port)), options);
    if (!reply)
        return std::nullopt;
    const bool answered = waitFor(reply.get());
    std::optional<Page> page;
    if (answered && reply->succeeded())
        page = pageFromTargetList(reply->body());
    // The body is parsed before this, and a query still open after the time limit is ended here.
    reply->abort();
    return page;
}

} // namespace EditorBrowsers
