#include "HXSound.h"

#include <canberra.h>

#include <QApplication>
#include <QAtomicInt>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

namespace HXSound {

namespace {
QAtomicInt beeps;

// Named sounds of the freedesktop sound theme ("bell", "complete"…), through libcanberra.
class CanberraPlayer : public Player
{
public:
    ~CanberraPlayer() override
    {
        if (m_context)
            ca_context_destroy(m_context);
    }
    quint32 start(const QString &name, std::function<void()> finished) override
    {
        if (!m_context && ca_context_create(&m_context) != CA_SUCCESS) {
            m_context = nullptr;
            return 0;
        }
        ca_proplist *properties = nullptr;
        if (ca_proplist_create(&properties) != CA_SUCCESS)
            return 0;
        ca_proplist_sets(properties, CA_PROP_EVENT_ID, name.toUtf8().constData());
        const quint32 id = ++m_nextId;
        // The end is reported on libcanberra's thread; the waiter lives on the main thread.
        auto *done = new std::function<void()>(std::move(finished));
        const int result = ca_context_play_full(m_context, id, properties, &CanberraPlayer::didFinish, done);
        ca_proplist_destroy(properties);
        if (result != CA_SUCCESS) {
            delete done;
            return 0;
        }
        return id;
    }
    void stop(quint32 id) override
    {
        if (m_context)
            ca_context_cancel(m_context, id);
    }

private:
    static void didFinish(ca_context *, uint32_t, int, void *userdata)
    {
        auto *done = static_cast<std::function<void()> *>(userdata);
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [done] {
                    if (*done)
                        (*done)();
                    delete done;
                },
                Qt::QueuedConnection);
        else
            delete done;
    }
    ca_context *m_context = nullptr;
    quint32 m_nextId = 0;
};

std::shared_ptr<Player> &player()
{
    static std::shared_ptr<Player> installed = std::make_shared<CanberraPlayer>();
    return installed;
}
} // namespace

std::shared_ptr<Player> themePlayer()
{
    return std::make_shared<CanberraPlayer>();
}

void setPlayer(std::shared_ptr<Player> p)
{
    player() = std::move(p);
}

quint32 start(const QString &name)
{
    if (name.isEmpty() || !player())
        return 0;
    return player()->start(name, {});
}

void stop(quint32 id)
{
    if (id && player())
        player()->stop(id);
}

bool playAndWait(const QString &name)
{
    if (name.isEmpty() || !player())
        return false;
    auto done = std::make_shared<bool>(false);
    QEventLoop loop;
    QPointer<QEventLoop> guard(&loop);
    const quint32 id = player()->start(name, [done, guard] {
        *done = true;
        if (guard)
            guard->quit();
    });
    if (!id)
        return false;
    // A sound that never reports its end does not hold the program for ever.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    if (!*done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    stop(id);
    return true;
}

void beep()
{
    beeps.fetchAndAddRelaxed(1);
    QApplication::beep();
}

int beepCount()
{
    return beeps.loadRelaxed();
}

bool play(const QString &name)
{
    if (name.isEmpty())
        return false;
    return QFileInfo::exists(QStringLiteral(":/sounds/%1.wav").arg(name));
}

} // namespace HXSound
