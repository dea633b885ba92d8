#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QScrollArea>
#include <QSplitter>
#include <QVariant>
#include <QWidget>

#include <functional>

class HXViewsListView;

/// What a row controller of a views list provides. Handlers are QObjects that implement this
/// interface; the list takes ownership of the handlers it holds.
class HXViewsListHandler
{
public:
    virtual ~HXViewsListHandler() = default;
    /// The row's view; none means its interface failed to load (the list refuses such a handler).
    virtual QWidget *containerView() = 0;
    /// The row's current settings.
    virtual QVariant settings() = 0;
};

/// A vertical list of rows, one per handler, each row the handler's container view. Keeps the
/// handlers in order, places their containers one under the other, paints alternating row
/// backgrounds and a border, links the rows into the tab order, and makes room for a changed row by
/// resizing the window (the default), moving a splitter or resizing inside a scroll area.
class HXViewsListView : public QWidget
{
    Q_OBJECT

public:
    /// Makes a handler for a list from one settings object and the user info all rows share: stands
    /// for the handler class of `addHandlersWithClass`.
    using HandlerFactory
        = std::function<QObject *(HXViewsListView *list, const QVariant &settings, const QVariant &userInfo)>;

    static inline const QString HandlersDidChangeNotification = QStringLiteral("HXViewsListViewHandlersDidChange");

    explicit HXViewsListView(QWidget *parent = nullptr);
    ~HXViewsListView() override;

    /// In one batch: removes every row, then makes one handler per settings object (one for
    /// `defaultSettings` when the array is empty and default settings are given) and adds each.
    void addHandlersWithClass(const HandlerFactory &factory, const QVariantList &settingsArray,
        const QVariant &defaultSettings, const QVariant &userInfo);
    /// Every handler's settings in row order (values, so later edits of a row leave them alone);
    /// a handler without settings adds nothing.
    QVariantList handlerSettings() const;

    void addHandler(QObject *handler);
    void insertHandlerBefore(QObject *handler, QObject *beforeHandler);
    void insertHandlerAfter(QObject *handler, QObject *afterHandler);
    void replaceHandler(QObject *oldHandler, QObject *newHandler);
    void removeHandler(QObject *handler);
    /// In one batch: removes every row, last first; with no rows, collapses the list to no height.
    void removeAllHandlers();
    /// Swaps two views directly (no handler bookkeeping), relinks the tab order and redraws.
    void replaceView(QWidget *oldView, QWidget *newView);

    int count() const { return int(m_viewHandlersArray.size()); }
    QObject *firstHandler() const;
    QObject *lastHandler() const;
    QList<QObject *> handlers() const;

    void beginBatch();
    /// Ends a batch and answers the depth left; at depth 0 the tab order, the notification and a redraw.
    int endBatch();
    int batchCount() const { return m_batchCount; }

    void setResizesViaSplitView(QSplitter *splitView, bool isWithinTopSubview);
    QSplitter *splitView() const { return m_splitView; }
    bool isWithinTopSubview() const { return m_isWithinTopSubview; }
    void setResizesViaScrollView(QScrollArea *scrollView);
    QScrollArea *scrollView() const { return m_scrollView; }
    void setOldNextKeyView(QWidget *view) { m_oldNextKeyView = view; }
    QWidget *oldNextKeyView() const { return m_oldNextKeyView; }

    void setAddToBottom(bool addToBottom) { m_addToBottom = addToBottom; }
    bool willAddToBottom() const { return m_addToBottom; }
    void setDrawsBackground(bool draws);
    bool drawsBackground() const { return m_drawsBackground; }
    void setDrawsBorder(bool draws);
    bool drawsBorder() const { return m_drawsBorder; }
    void setMinimumListHeight(double height) { m_minimumHeight = height; }
    double minimumListHeight() const { return m_minimumHeight; }

    /// The two row colours: the palette's base and alternate base, or white and a light blue when
    /// the style gives no alternate tint.
    QList<QColor> rowColors() const;

    /// A short description of a handler for the log.
    static QString describe(const QObject *handler);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool badHandler(QObject *handler) const;
    static HXViewsListHandler *asHandler(QObject *object);
    void replaceHandlerCore(QObject *oldHandler, QObject *newHandler, QObject *otherHandler, bool after);
    void privateReplaceView(QWidget *oldView, QWidget *newView, bool isEmpty);
    void windowResizingReplaceView(QWidget *oldView, QWidget *newView, bool isEmpty);
    void splitResizingReplaceView(QWidget *oldView, QWidget *newView, bool isEmpty);
    void scrollResizingReplaceView(QWidget *oldView, QWidget *newView, bool isEmpty);
    void exchangeViews(QWidget *oldView, QWidget *newView);
    void setWindowContentHeight(int height);
    void repositionContainers();
    void postBatchCleanup();
    void adjustNextKeyViews();
    void closingSteps();
    void takeHandler(QObject *handler);

    QList<QObject *> m_viewHandlersArray;
    QPointer<QSplitter> m_splitView;
    QPointer<QScrollArea> m_scrollView;
    QPointer<QWidget> m_oldNextKeyView;
    int m_batchCount = 0;
    double m_minimumHeight = 0;
    bool m_isWithinTopSubview = false;
    bool m_addToBottom = true;
    bool m_drawsBackground = true;
    bool m_drawsBorder = true;
};
