#pragma once

#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <vector>

/// One posted notification: a plain string name, the posting object (identity only) and user info.
struct HXNotification {
    QString name;
    const void *object = nullptr;
    QVariantMap userInfo;
};

/// String-named notifications with synchronous delivery on the posting thread.
///
/// An observer is registered for a name (empty: every name) and an optional object filter (null:
/// any object). Removing observers during delivery is safe: a removed observer is not called again,
/// even within the delivery under way.
class HXNotificationCenter
{
public:
    using Handler = std::function<void(const HXNotification &)>;

    static HXNotificationCenter &defaultCenter();

    /// Registers `handler` for `observer` (identity used for removal).
    void addObserver(const void *observer, const QString &name, const void *object, Handler handler);
    /// Removes every registration of `observer`, or only those for `name` (and `object` when given).
    void removeObserver(const void *observer, const QString &name = QString(), const void *object = nullptr);

    void post(const QString &name, const void *object = nullptr, const QVariantMap &userInfo = {});
    void post(const HXNotification &notification);
    /// Posts on the main thread's event loop (queued when called from another thread).
    void postOnMainThread(const QString &name, const void *object = nullptr, const QVariantMap &userInfo = {});

private:
    struct Registration {
        const void *observer;
        QString name;
        const void *object;
        Handler handler;
        bool removed = false;
    };
    std::vector<std::shared_ptr<Registration>> m_registrations;
};
