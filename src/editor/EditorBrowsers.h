#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

/// The user's running web browsers and their front pages, for grabbing a web address.
///
/// Browsers are found among the user's own processes under /proc, in start order: the main process of
/// a Chromium-family browser (chromium, google-chrome, brave, vivaldi, msedge; helper processes carry
/// "--type=") or of Firefox (firefox, firefox-esr; content processes carry "-contentproc"). A
/// Chromium-family browser tells its front page through its remote-debugging endpoint on a loopback
/// port (it answers only when started with remote debugging on); Firefox through the session file it
/// keeps in its profile. Qt Core and Network only.
namespace EditorBrowsers {

enum class Family { Chromium, Firefox };

struct Browser
{
    QString name; // the process name, as the user knows the program
    Family family = Family::Chromium;
    qint64 pid = 0;
    QStringList arguments;
};

struct Page
{
    QString address;
    QString title;
};

/// Where the browsers are looked for; tests point it at fixtures.
struct Environment
{
    QString procRoot = QStringLiteral("/proc");
    /// The program asked for the default browser when no mimeapps.list names one; none when empty.
    QString xdgSettings = QStringLiteral("xdg-settings");
    /// The limit of one front-page query.
    int timeoutMs = 3000;
};
void setEnvironment(const Environment &environment);
const Environment &environment();

/// The user's main browser processes, oldest first.
QList<Browser> runningBrowsers();
/// The desktop entry of the user's web browser ("firefox-esr.desktop"): x-scheme-handler/http of the
/// first mimeapps.list in XDG order that names one, else xdg-settings (2 seconds at most); "" for none.
QString preferredBrowser();
/// The browser to ask: the preferred one when it runs, else the first one running; none when no known
/// browser runs. `processName` receives its name.
std::optional<Browser> FirstAvailableBrowser(QString *processName, const QString &preferred);
/// The front page of `browser`; none when it tells none within the time limit. The event loop keeps
/// running meanwhile, without user input.
std::optional<Page> frontPage(const Browser &browser);

/// The front page of a Firefox session file ("mozLz40" with an LZ4 block, at most 64 MiB); none when
/// it holds none.
std::optional<Page> pageFromSessionFile(const QString &path);
/// The first page of a remote-debugging target list.
std::optional<Page> pageFromTargetList(const QByteArray &json);

} // namespace EditorBrowsers
