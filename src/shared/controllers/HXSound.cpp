/*
 * Sounds and counts the system beep, and passes named sounds to a replaceable player, by default
 * one that reaches libcanberra through functions resolved at run time. start() and playAndWait()
 * turn away an empty name or a null player, then call the player installed in player(). When a
 * sound ends, libcanberra calls didFinish() on its own thread, which queues the waiter for the
 * main thread, and playAndWait() sits in a pump wait until that arrives. A sound that cannot start
 * comes back as id 0, so real ids begin at 1.
 */
#include "HXSound.h"

#include "controllers/HXProgressPump.h"
#include "platform/HXModules.h"

#include <canberra.h>

#include <QApplication>
#include <QLibrary>
#include <QAtomicInt>
#include <QCoreApplication>
#include <QFileInfo>


namespace HXSound {

namespace {
QAtomicInt beeps;

// libcanberra is opened at the first named sound, not at start: few sessions ever play one.
struct Canberra
{
    decltype(&ca_context_create) contextCreate = nullptr;
    decltype(&ca_context_destroy) contextDestroy = nullptr;
    decltype(&ca_context_play_full) contextPlayFull = nullptr;
    decltype(&ca_context_cancel) contextCancel = nullptr;
    decltype(&ca_proplist_create) proplistCreate = nullptr;
    decltype(&ca_proplist_sets) proplistSets = nullptr;
    decltype(&ca_proplist_destroy) proplistDestroy = nullptr;

    /// The library's functions, or null when it or one of them is missing (then nothing sounds).
    static const Canberra *get()
    {
        // The static initializer runs once, so a failed load is remembered as null and not tried
        // again at the next sound.
        static const Canberra *loaded = [] () -> const Canberra * {
            static QLibrary library(QStringLiteral("canberra"), 0);
            static Canberra functions;
            if (!library.load())
                return nullptr;
            auto resolve = [](auto &function, const char *name) {
                return HXModules::resolveInto(library, function, name);
            };
            const bool all = resolve(functions.contextCreate, "ca_context_create")
                && resolve(functions.contextDestroy, "ca_context_destroy")
                && resolve(functions.contextPlayFull, "ca_context_play_full")
                && resolve(functions.contextCancel, "ca_context_cancel")
                && resolve(functions.proplistCreate, "ca_proplist_create")
                && resolve(functions.proplistSets, "ca_proplist_sets")
                && resolve(functions.proplistDestroy, "ca_proplist_destroy");
            // One missing function rejects the whole library, so callers test the table once and
            // then call its members without checks.
            return all ? &functions : nullptr;
        }();
        return loaded;
    }
};

// Named sounds of the freedesktop sound theme ("bell", "complete"…), through libcanberra.
class CanberraPlayer : public Player
{
public:
    ~CanberraPlayer() override
    {
        // A context can exist only after get() has answered a table, so its result needs no null
        // check here or in stop().
        if (m_context)
            Canberra::get()->contextDestroy(m_context);
    }
    quint32 start(const QString &name, std::function<void()> finished) override
    {
        const Canberra *ca = Canberra::get();
        if (!ca)
            return 0;
        // The context is made at the first sound and reused by later ones; after a failure it is
        // null again, so the next start retries.
        if (!m_context && ca->contextCreate(&m_context) != CA_SUCCESS) {
            m_context = nullptr;
            return 0;
        }
        ca_proplist *properties = nullptr;
        if (ca->proplistCreate(&properties) != CA_SUCCESS)
            return 0;
        ca->proplistSets(properties, CA_PROP_EVENT_ID, name.toUtf8().constData());
        const quint32 id = ++m_nextId;
        // The end is reported on libcanberra's thread; the waiter lives on the main thread.
        auto *done = new std::function<void()>(std::move(finished));
        // From a successful call on, `done` belongs to didFinish(); when the call is refused it is
        // still ours and is deleted below.
        const int result = ca->contextPlayFull(m_context, id, properties, &CanberraPlayer::didFinish, done);
        ca->proplistDestroy(properties);
        if (result != CA_SUCCESS) {
            delete done;
            return 0;
        }
        return id;
    }
    void stop(quint32 id) override
    {
        if (m_context)
            Canberra::get()->contextCancel(m_context, id);
    }

private:
    // Takes over the heap-allocated waiter and frees it after its run, or at once when no
    // application is left to run it. The id and result code are ignored, so a cancelled sound runs
    // its waiter too.
    static void didFinish(ca_context *, uint32_t, int, void *userdata)
    {
        auto *done = static_cast<std::function<void()> *>(userdata);
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [done] {
                    // start(name) passes an empty function, which would throw if called.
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
    // Making the default player is cheap: the library is not opened before its first start().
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
    // Shared with the callback, which may still run after a timeout has ended this function.
    auto done = std::make_shared<bool>(false);
    // A sound that never reports its end does not hold the program for ever.
    HXProgressPump::Wait wait(30000);
    const quint32 id = player()->start(name, [done, end = wait.ender()] {
        *done = true;
        end();
    });
    if (!id)
        return false;
    wait.runUntil([done] { return *done; });
    // Cuts off a sound that outlasted the wait; true therefore means that the sound started, not
    // that it played to its end.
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
