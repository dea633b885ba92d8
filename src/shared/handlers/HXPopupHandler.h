#pragma once

#include "views/HXViewsListView.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

/// A views-list row whose mode (an integer) is chosen in a popup. Subclasses give the row's view
/// and popup; this class keeps the mode, validates the popup's items (with unique modes, a mode
/// another row uses is disabled), adds and removes rows and announces every change.
///
/// Make rows with `make<T>()` (or `initForViewsListView` right after construction): the hooks are
/// virtual and only answer once the object is whole.
class HXPopupHandler : public QObject, public HXViewsListHandler
{
    Q_OBJECT

public:
    static inline const QString ValueDidChangeNotification = QStringLiteral("HXPopupHandlerValueDidChange");
    static QString defaultChangeNotificationName() { return ValueDidChangeNotification; }

    HXPopupHandler();
    ~HXPopupHandler() override;

    template <class T> static T *make(HXViewsListView *list, const QVariant &settings, const QVariant &userInfo)
    {
        auto *handler = new T();
        handler->initForViewsListView(list, settings, userInfo);
        return handler;
    }
    /// The factory `HXViewsListView::addHandlersWithClass` takes, for rows of class T.
    template <class T> static HXViewsListView::HandlerFactory factory()
    {
        return [](HXViewsListView *list, const QVariant &settings, const QVariant &userInfo) -> QObject * {
            return make<T>(list, settings, userInfo);
        };
    }

    /// The list, the shared user info, and the mode from the settings' "Mode" when present.
    virtual void initForViewsListView(HXViewsListView *list, const QVariant &settings, const QVariant &userInfo);

    QVariant settings() override { return mutableSettings(); }
    virtual QVariantMap mutableSettings();

    /// The list's rows whose mode is `mode` (this row only when asked).
    QList<HXPopupHandler *> handlersForMode(int mode, bool includingSelf) const;
    /// How often each mode is used by the list's rows (this row only when asked).
    QMap<int, int> usedModesIncludingSelf(bool includingSelf) const;
    /// Whether the popup item with `tag` may be chosen in this row.
    bool validateMenuItem(int tag) const;

    /// Row actions.
    void changeMode(int mode);
    virtual void add();
    virtual void remove();
    void hit();
    void textDidChange();
    void notifyOfChange();
    void viewsListViewHandlersDidChange();

    QWidget *window() const;
    HXViewsListView *viewsListView() const { return m_viewsListView; }
    void setViewsListView(HXViewsListView *list) { m_viewsListView = list; }
    QVariant userInfo() const { return m_userInfo; }
    void setUserInfo(const QVariant &userInfo) { m_userInfo = userInfo; }
    int mode() const { return m_mode; }
    void setMode(int mode) { m_mode = mode; }
    QString changeNotificationName() const { return m_changeNotificationName; }
    void setChangeNotificationName(const QString &name) { m_changeNotificationName = name; }

    /// Hooks.
    virtual bool shouldAddAfter() const { return true; }
    virtual bool modesAreUnique() const { return false; }
    /// 0; -1 stands for the first mode no row uses.
    virtual int defaultMode() const { return 0; }
    virtual void selectDefaultItem() { }
    virtual void modeDidChange() { }
    virtual void containerViewDidChange() = 0;
    virtual void enableRemoveButtons(bool enable) = 0;
    virtual QList<int> unusedModes() const = 0;
    virtual int firstUnusedMode() const { return 0; }
    QWidget *containerView() override = 0;
    /// A new row of this row's own class, not yet initialised.
    virtual HXPopupHandler *makeHandlerOfSameClass() const = 0;
    static void appendValue(const QVariant &, QString *) { }

private:
    QPointer<HXViewsListView> m_viewsListView;
    QVariant m_userInfo;
    int m_mode = 0;
    QString m_changeNotificationName;
};
