#pragma once

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <optional>

class QWebEngineLoadingInfo;
class HXWebController;

/// The page of a controlled web view: it asks the controller about navigations while links are
/// deferred to the user's browser.
class HXWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit HXWebPage(HXWebController *controller, QObject *parent = nullptr);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    QPointer<HXWebController> m_controller;
};

/// Keeps an address field, a busy indicator and a status text in step with a web view's loading,
/// remembers the page's title and icon, and announces each stage through the notification center
/// (object: the controller): "HXWebURLChangedNotification", "HXWebStartedLoadingNotification",
/// "HXWebFinishedLoadingNotification", "HXWebReceivedIconNotification" and
/// "HXWebReceivedTitleNotification". It can show a blank page, a page from HTML source, and hand
/// clicked links to the user's web browser. The owner keeps the controller as long as the view.
class HXWebController : public QObject
{
    Q_OBJECT

public:
    /// The base address of the blank page: one that no server answers.
    static const QString BlankPageAddress;
    /// The largest source a page can be made from (Qt WebEngine loads none beyond it).
    static constexpr qsizetype MaximumSourceSize = 2 * 1024 * 1024;

    /// A new controller; the caller owns it.
    static HXWebController *webControllerForWebView(
        QWebEngineView *webView, QLineEdit *urlField, QProgressBar *progressIndicator, QLabel *statusStat);
    HXWebController(QWebEngineView *webView, QLineEdit *urlField, QProgressBar *progressIndicator, QLabel *statusStat,
        QObject *parent = nullptr);
    ~HXWebController() override;

    QWebEngineView *webView() const { return m_webView; }
    void setWebView(QWebEngineView *webView);
    QLineEdit *urlField() const { return m_urlField; }
    void setURLField(QLineEdit *field) { m_urlField = field; }
    QProgressBar *progressIndicator() const { return m_progressIndicator; }
    void setProgressIndicator(QProgressBar *indicator) { m_progressIndicator = indicator; }
    QLabel *statusStat() const { return m_statusStat; }
    void setStatusStat(QLabel *status) { m_statusStat = status; }
    QIcon icon() const { return m_icon; }
    void setIcon(const QIcon &icon) { m_icon = icon; }
    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    bool isLoading() const { return m_isLoading; }
    void setIsLoading(bool loading) { m_isLoading = loading; }
    bool isClearing() const { return m_isClearing; }
    void setIsClearing(bool clearing) { m_isClearing = clearing; }

    QWebEnginePage *mainFrame() const;
    /// The address of the page the main frame shows.
    QUrl mainDataSource() const;
    /// The HTML source of the shown page, handed to `callback` (the web view answers later).
    void source(std::function<void(const QString &)> callback) const;
    /// Shows a page made from `source`; without a base, the address field's text when it forms an
    /// absolute address, else "file:///" (from which the page may not read local files).
    void loadFromSource(const QString &source, const QUrl &baseURL = QUrl());
    void clearPage();
    /// Ends the load and shows `message` in the status text.
    void displayPageForError(const QString &message);
    bool willDeferLinksToBrowser() const { return m_deferLinks; }
    /// Clicked links then open in the user's browser (web addresses only); forms, reloads and history
    /// moves do nothing; loads the program starts go ahead.
    void setDeferLinksToBrowser(bool defer);

    // What the page reports, as the load goes.
    void didStartProvisionalLoad(const QUrl &url);
    void didCommitLoad(const QUrl &url);
    void didFinishLoad();
    void didFailProvisionalLoad(const QString &description);
    void didFailLoad(const QString &description);
    void didCancelLoad();
    void didReceiveIcon(const QIcon &icon);
    void didReceiveTitle(const QString &title);
    bool decidePolicyForNavigationAction(const QUrl &url, QWebEnginePage::NavigationType type, bool isMainFrame);

private:
    void attach();
    void loadingChanged(const QWebEngineLoadingInfo &info);
    void stopProgress();
    void setStatus(const QString &status);
    bool isBlank(const QUrl &url) const;
    static bool isShownHere(const QUrl &url);
    void post(const char *name);
    /// A load not yet committed: what the page reports is held until it is.
    bool holdsBack() const;
    void dropHeldPage();

    QPointer<QWebEngineView> m_webView;
    QPointer<QLineEdit> m_urlField;
    QPointer<QProgressBar> m_progressIndicator;
    QPointer<QLabel> m_statusStat;
    QIcon m_icon;
    QString m_title;
    bool m_isLoading = false;
    bool m_isClearing = false;
    bool m_deferLinks = false;
    bool m_committed = false;
    bool m_provisional = false; // started, not yet committed
    bool m_drawing = false; // the view draws a page that may be its own error page
    std::optional<QString> m_heldTitle;
    std::optional<QIcon> m_heldIcon;
    // A navigation this controller refused still reports a start and a stop: neither counts.
    QList<QUrl> m_refused;
    bool m_ignoringLoad = false;
    // The base address of a page being made from source (its start reports an internal address).
    QUrl m_sourceBase;
    QList<QMetaObject::Connection> m_connections;
};
