/*
 * Keeps a list of registrations and calls the matching handlers in the order they were added,
 * before post() returns. Delivery walks a copy of the list that shares the registrations, so a
 * removal has to mark them as well as erase them. postOnMainThread() defers to the event loop only
 * from another thread.
 */
#include "HXNotificationCenter.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>

HXNotificationCenter &HXNotificationCenter::defaultCenter()
{
    static HXNotificationCenter center;
    return center;
}

void HXNotificationCenter::addObserver(const void *observer, const QString &name, const void *object, Handler handler)
{
    auto registration = std::make_shared<Registration>();
    registration->observer = observer;
    registration->name = name;
    registration->object = object;
    registration->handler = std::move(handler);
    // Duplicates are not merged: an observer added twice is called twice, and one removeObserver()
    // call drops both.
    m_registrations.push_back(std::move(registration));
}

void HXNotificationCenter::removeObserver(const void *observer, const QString &name, const void *object)
{
    auto matches = [&](const std::shared_ptr<Registration> &r) {
        return r->observer == observer && (name.isEmpty() || r->name == name) && (!object || r->object == object);
    };
    // Marked before being erased, because a post() under way still holds these registrations in
    // its snapshot and checks the flag before each call.
    for (auto &r : m_registrations)
        if (matches(r))
            r->removed = true;
    m_registrations.erase(std::remove_if(m_registrations.begin(), m_registrations.end(), matches),
                          m_registrations.end());
}

void HXNotificationCenter::post(const QString &name, const void *object, const QVariantMap &userInfo)
{
    post(HXNotification{name, object, userInfo});
}

void HXNotificationCenter::post(const HXNotification &notification)
{
    // Deliver to a snapshot, so handlers may add or remove observers while we iterate.
    const auto snapshot = m_registrations;
    // An observer added by a handler is not in the snapshot and first hears the next post. The
    // snapshot also keeps a handler alive while it removes its own registration.
    for (const auto &r : snapshot) {
        if (r->removed)
            continue;
        if (!r->name.isEmpty() && r->name != notification.name)
            continue;
        // A registration with an object hears only posts from that object; a post without one does
        // not reach it.
        if (r->object && r->object != notification.object)
            continue;
        r->handler(notification);
    }
}

void HXNotificationCenter::postOnMainThread(const QString &name, const void *object, const QVariantMap &userInfo)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Here the handlers have run by the time the call returns; when queued below, they run later,
    // with copies of the name and user info.
    if (!app || QThread::currentThread() == app->thread()) {
        post(name, object, userInfo);
        return;
    }
    QMetaObject::invokeMethod(app, [this, name, object, userInfo] { post(name, object, userInfo); },
                              Qt::QueuedConnection);
}
