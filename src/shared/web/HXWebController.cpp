#include "HXWebController.h"

#include "platform/HXNotificationCenter.h"
#include "platform/HXWorkspace.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QWebEngineLoadingInfo>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <utility>

namespace {
QString text(const char *english)
{
    return QCoreApplication::translate("Localizable", english);
}
} // namespace

const QString HXWebController::BlankPageAddress = QStringLiteral("http://blank.invalid/");

HXWebPage::HXWebPage(HXWebController *controller, QObject *parent)
    : QWebEnginePage(parent)
    , m_controller(controller)
{
}

bool HXWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (m_controller)
        return m_controller->decidePolicyForNavigationAction(url, type, isMainFrame);
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

HXWebController *HXWebController::webControllerForWebView(
    QWebEngineView *webView, QLineEdit *urlField, QProgressBar *progressIndicator, QLabel *statusStat)
{
    return new HXWebController(webView, urlField, progressIndicator, statusStat);
}

HXWebController::HXWebController(
    QWebEngineView *webView, QLineEdit *urlField, QProgressBar *progressIndicator, QLabel *statusStat, QObject *parent)
    : QObject(parent)
    , m_webView(webView)
    , m_urlField(urlField)
    , m_progressIndicator(progressIndicator)
    , m_statusStat(statusStat)
{
    attach();
}

HXWebController::~HXWebController()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        QObject::disconnect(connection);
}

void HXWebController::setWebView(QWebEngineView *webView)
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        QObject::disconnect(connection);
    m_connections.clear();
    m_webView = webView;
    attach();
}

void HXWebController::attach()
{
    if (!m_webView)
        return;
    auto *page = new HXWebPage(this, m_webView);
    // A page made from source on the base "file:///" must not read the user's files.
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    m_webView->setPage(page);
    m_connections << connect(page, &QWebEnginePage::loadingChanged, this, &HXWebController::loadingChanged);
    // The view changes its address for its own error page too (a refused connection), and reports
    // progress while it draws that page: a load counts as committed only once the page names itself or
    // shows its icon, when it succeeds, or when the server answered with an error page of its own.
    // What the page says before that is held back.
    m_connections << connect(page, &QWebEnginePage::loadProgress, this, [this](int progress) {
        if (m_isLoading && !m_committed && !m_ignoringLoad && !m_drawing && progress > 0 && progress < 100) {
            m_drawing = true;
            setStatus(text("Loading <%@>...").replace(QStringLiteral("%@"), mainDataSource().toString()));
        }
    });
    m_connections << connect(page, &QWebEnginePage::titleChanged, this, &HXWebController::didReceiveTitle);
    m_connections << connect(page, &QWebEnginePage::iconChanged, this, &HXWebController::didReceiveIcon);
}

QWebEnginePage *HXWebController::mainFrame() const
{
    return m_webView ? m_webView->page() : nullptr;
}

QUrl HXWebController::mainDataSource() const
{
    if (!m_sourceBase.isEmpty())
        return m_sourceBase;
    return mainFrame() ? mainFrame()->url() : QUrl();
}

void HXWebController::source(std::function<void(const QString &)> callback) const
{
    if (!mainFrame()) {
        callback(QString());
        return;
    }
    mainFrame()->toHtml([callback](const QString &html) { callback(html); });
}

void HXWebController::loadFromSource(const QString &source, const QUrl &baseURL)
{
    if (!mainFrame())
        return;
    QUrl base = baseURL;
    if (base.isEmpty() && m_urlField && !m_urlField->text().isEmpty()) {
        const QUrl typed(m_urlField->text(), QUrl::StrictMode);
        if (typed.isValid() && !typed.isRelative())
            base = typed;
    }
    if (base.isEmpty())
        base = QUrl(QStringLiteral("file:///"));
    const QByteArray utf8 = source.toUtf8();
    if (utf8.size() > MaximumSourceSize) {
        displayPageForError(text("Error loading page: ") + text("the page is larger than 2 MB."));
        return;
    }
    m_sourceBase = base;
    mainFrame()->setContent(utf8, QStringLiteral("text/html;charset=utf-8"), base);
}

void HXWebController::clearPage()
{
    m_isLoading = false;
    stopProgress();
    setStatus(QString());
    loadFromSource(
        QStringLiteral("<html>\n<head>\n<title></title>\n</head>\n<body bgcolor=\"#ffffff\">\n</body>\n</html>\n"),
        QUrl(BlankPageAddress));
}

void HXWebController::displayPageForError(const QString &message)
{
    m_isLoading = false;
    stopProgress();
    setStatus(message);
}

bool HXWebController::isShownHere(const QUrl &url)
{
    static const QStringList schemes { QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
        QStringLiteral("ftp"), QStringLiteral("data"), QStringLiteral("about"), QStringLiteral("qrc") };
    return url.isEmpty() || schemes.contains(url.scheme());
}

void HXWebController::setDeferLinksToBrowser(bool defer)
{
    m_deferLinks = defer;
    // While links are deferred, only web addresses leave the view, and only through this controller.
    if (QWebEnginePage *page = mainFrame())
        page->settings()->setUnknownUrlSchemePolicy(defer
                ? QWebEngineSettings::DisallowUnknownUrlSchemes
                : QWebEngineSettings::AllowUnknownUrlSchemesFromUserInteraction);
}

bool HXWebController::isBlank(const QUrl &url) const
{
    return url == QUrl(BlankPageAddress);
}

void HXWebController::post(const char *name)
{
    HXNotificationCenter::defaultCenter().post(QString::fromLatin1(name), this);
}

void HXWebController::stopProgress()
{
    if (m_progressIndicator)
        m_progressIndicator->setRange(0, 1);
}

void HXWebController::setStatus(const QString &status)
{
    if (m_statusStat)
        m_statusStat->setText(status);
}

void HXWebController::loadingChanged(const QWebEngineLoadingInfo &info)
{
    switch (info.status()) {
    case QWebEngineLoadingInfo::LoadStartedStatus:
        m_committed = false;
        m_drawing = false;
        dropHeldPage();
        // A refused navigation, or an address the view hands elsewhere (mailto:), shows nothing here.
        m_ignoringLoad = m_refused.removeOne(info.url()) || !isShownHere(info.url());
        m_provisional = !m_ignoringLoad;
        if (!m_ignoringLoad)
            didStartProvisionalLoad(m_sourceBase.isEmpty() ? info.url() : m_sourceBase);
        break;
    case QWebEngineLoadingInfo::LoadSucceededStatus:
        if (m_ignoringLoad) {
            didCancelLoad();
            break;
        }
        if (!m_committed)
            didCommitLoad(mainDataSource());
        didFinishLoad();
        break;
    case QWebEngineLoadingInfo::LoadStoppedStatus:
        dropHeldPage();
        didCancelLoad();
        break;
    case QWebEngineLoadingInfo::LoadFailedStatus:
        // Without a response (no connection, no such host, a refused certificate) the server was not
        // reached; the view shows its own error page for those, which is no commit of the page. So too
        // for an HTTP-level failure before any of the page arrived (a connection closed without a
        // byte, an answer that is not HTTP, a port the engine refuses as unsafe). Only the server's
        // own error status (a 404 page) counts as a page received.
        if (m_ignoringLoad) {
            dropHeldPage();
            didCancelLoad();
        } else if (info.errorDomain() == QWebEngineLoadingInfo::ConnectionErrorDomain
            || info.errorDomain() == QWebEngineLoadingInfo::DnsErrorDomain
            || info.errorDomain() == QWebEngineLoadingInfo::CertificateErrorDomain
            || (!m_committed && info.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain)) {
            // Nothing of the page arrived: its title and icon were the view's error page's.
            dropHeldPage();
            didFailProvisionalLoad(info.errorString());
        } else {
            // The server answered: what it sent was shown.
            if (!m_committed)
                didCommitLoad(mainDataSource());
            didFailLoad(info.errorString());
        }
        break;
    }
}

void HXWebController::didStartProvisionalLoad(const QUrl &url)
{
    if (!m_urlField)
        return;
    const QString address = url.toString();
    m_isLoading = true;
    m_icon = QIcon();
    if (m_progressIndicator)
        m_progressIndicator->setRange(0, 0);
    setStatus(text("Contacting <%@>...").replace(QStringLiteral("%@"), url.host()));
    if (!isBlank(url) && address != m_urlField->text()) {
        m_urlField->setText(address);
        post("HXWebURLChangedNotification");
    }
}

void HXWebController::didCommitLoad(const QUrl &url)
{
    m_committed = true;
    m_drawing = false;
    m_provisional = false;
    setStatus(text("Loading <%@>...").replace(QStringLiteral("%@"), url.toString()));
    post("HXWebStartedLoadingNotification");
    if (m_heldTitle) {
        const QString title = *std::exchange(m_heldTitle, std::nullopt);
        m_title = title;
        post("HXWebReceivedTitleNotification");
    }
    if (m_heldIcon) {
        const QIcon icon = *std::exchange(m_heldIcon, std::nullopt);
        m_icon = icon;
        post("HXWebReceivedIconNotification");
    }
}

bool HXWebController::holdsBack() const
{
    return m_provisional;
}

void HXWebController::dropHeldPage()
{
    m_provisional = false;
    m_heldTitle.reset();
    m_heldIcon.reset();
}

void HXWebController::didFinishLoad()
{
    m_isLoading = false;
    m_isClearing = false;
    m_sourceBase.clear();
    stopProgress();
    setStatus(QString());
    post("HXWebFinishedLoadingNotification");
}

void HXWebController::didCancelLoad()
{
    m_isLoading = false;
    m_isClearing = false;
    m_sourceBase.clear();
    m_ignoringLoad = false;
    stopProgress();
    setStatus(QString());
}

void HXWebController::didFailProvisionalLoad(const QString &description)
{
    m_sourceBase.clear();
    displayPageForError(text("Error contacting server: ") + description);
}

void HXWebController::didFailLoad(const QString &description)
{
    m_sourceBase.clear();
    displayPageForError(text("Error loading page: ") + description);
}

void HXWebController::didReceiveIcon(const QIcon &icon)
{
    if (icon.isNull() || isBlank(mainDataSource()))
        return;
    if (holdsBack()) {
        // The view's own error page has no icon: one drawn is the page's.
        m_heldIcon = icon;
        if (m_drawing)
            didCommitLoad(mainDataSource());
        return;
    }
    m_icon = icon;
    post("HXWebReceivedIconNotification");
}

void HXWebController::didReceiveTitle(const QString &title)
{
    const QUrl shown = mainDataSource();
    if (isBlank(shown) || title.isEmpty())
        return;
    // Before the document names itself the view reports a title made from the address.
    const QUrl url = mainFrame() ? mainFrame()->url() : QUrl();
    if (title == url.toString() || title == url.toDisplayString() || title == url.toString(QUrl::RemoveScheme).mid(2)
        || title == url.host() + url.path() || title == shown.toString())
        return;
    if (holdsBack()) {
        // The view's own error page is titled with the host's name.
        m_heldTitle = title;
        if (m_drawing && title != url.host())
            didCommitLoad(mainDataSource());
        return;
    }
    m_title = title;
    post("HXWebReceivedTitleNotification");
}

bool HXWebController::decidePolicyForNavigationAction(
    const QUrl &url, QWebEnginePage::NavigationType type, bool isMainFrame)
{
    if (!m_deferLinks)
        return true;
    switch (type) {
    case QWebEnginePage::NavigationTypeLinkClicked:
        m_refused.append(url);
        // Only web addresses go to the browser; a page's other links open nothing.
        if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
            HXWorkspace::openURL(url);
        return false;
    case QWebEnginePage::NavigationTypeTyped:
    case QWebEnginePage::NavigationTypeOther:
    case QWebEnginePage::NavigationTypeRedirect:
        return true;
    default:
        if (isMainFrame)
            m_refused.append(url);
        return false;
    }
}
