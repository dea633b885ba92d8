/*
 * Answers whether a stop key is down, for loops that do not return to the event loop.
 * stopRequested() limits the polling and pollNow() picks the source: the X server's key state when
 * there is a display, otherwise key presses delivered through eventFilter(). The X answer follows
 * the keys as they are at the poll, while a press noted by the filter stands until reset(), so a
 * loop calls reset() before it starts.
 */
#include "HXStopKeyMap.h"

#include "controllers/HXProgressPump.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>

#include <X11/Xlib.h>
#include <X11/keysym.h>
// Xlib's macros would replace Qt's names below.
#undef KeyPress
#undef KeyRelease
#undef None
#undef Bool
#undef Status

namespace {

Display *x11Display()
{
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return nullptr;
    auto *x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

HXStopKeyMap::KeyMap keyMapFromX11(Display *display)
{
    char keys[32] = {};
    XQueryKeymap(display, keys);
    struct Mapping
    {
        KeySym symbol;
        int key;
    };
    static const Mapping mappings[] = { { XK_k, HXStopKeyMap::KeyK }, { XK_semicolon, HXStopKeyMap::KeySemicolon },
        { XK_backslash, HXStopKeyMap::KeyBackslash }, { XK_comma, HXStopKeyMap::KeyComma },
        { XK_slash, HXStopKeyMap::KeySlash }, { XK_n, HXStopKeyMap::KeyN }, { XK_m, HXStopKeyMap::KeyM },
        { XK_period, HXStopKeyMap::KeyPeriod }, { XK_Tab, HXStopKeyMap::KeyTab },
        { XK_space, HXStopKeyMap::KeySpace }, { XK_grave, HXStopKeyMap::KeyGrave },
        { XK_BackSpace, HXStopKeyMap::KeyBackspace }, { XK_Escape, HXStopKeyMap::KeyEscape },
        // Ctrl stands for the original's Command key, on either side.
        { XK_Control_L, HXStopKeyMap::KeyCommand }, { XK_Control_R, HXStopKeyMap::KeyCommand } };
    HXStopKeyMap::KeyMap map {};
    for (const Mapping &mapping : mappings) {
        const KeyCode code = XKeysymToKeycode(display, mapping.symbol);
        // Code 0 means that the keyboard has no such key. XQueryKeymap keeps one bit per key code:
        // code 37 is bit 5 of byte 4.
        if (code != 0 && (uchar(keys[code / 8]) & (1u << (code % 8))))
            HXStopKeyMap::setKey(map, mapping.key);
    }
    return map;
}

} // namespace

HXStopKeyMap &HXStopKeyMap::shared()
{
    // Made on first use and not deleted, so it stays valid during static destruction at exit.
    static HXStopKeyMap *filter = new HXStopKeyMap;
    return *filter;
}

HXStopKeyMap::HXStopKeyMap() = default;

// Escape is key 53, bit 5 of byte 6, hence 0x20. Period is 47, bit 7 of byte 5, and Command is 55,
// bit 7 of byte 6, hence 0x80 twice. Comparing whole bytes makes another mapped key in them spoil
// the match; the Escape test leaves byte 5 out, so a held N does not matter.
bool HXStopKeyMap::stopRequestedForKeyMap(const KeyMap &map)
{
    return map[6] == 0x20 || (map[5] == 0x80 && map[6] == 0x80);
}

bool HXStopKeyMap::readsX11KeyMap() const
{
    return x11Display() != nullptr;
}

void HXStopKeyMap::reset()
{
    m_notedStop = false;
    m_lastAnswer = false;
    m_sinceLastPoll.invalidate();
}

bool HXStopKeyMap::stopRequested()
{
    // After reset() the timer is invalid, so the first question polls at once.
    if (m_sinceLastPoll.isValid() && m_sinceLastPoll.elapsed() < PollInterval)
        return m_lastAnswer;
    m_sinceLastPoll.start();
    m_lastAnswer = pollNow();
    return m_lastAnswer;
}

bool HXStopKeyMap::pollNow()
{
    if (Display *display = x11Display())
        return stopRequestedForKeyMap(keyMapFromX11(display));
    if (!QCoreApplication::instance())
        return false;
    // Let the key presses waiting in the queue reach the filter, only while polling.
    HXProgressPump::deliverThrough(this, QEventLoop::ExcludeSocketNotifiers);
    return m_notedStop;
}

bool HXStopKeyMap::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // The keypad flag is dropped so that the keypad's period counts as well.
    const Qt::KeyboardModifiers others = key->modifiers() & ~Qt::KeypadModifier;
    if ((key->key() == Qt::Key_Escape && others == Qt::NoModifier)
        || (key->key() == Qt::Key_Period && others == Qt::ControlModifier))
        m_notedStop = true;
    // The presses of a running loop go nowhere else: the window would act on them after the loop.
    return true;
}
