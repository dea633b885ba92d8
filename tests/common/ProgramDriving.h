#pragma once

// Driving the program itself from outside, on the X server the test runs under: finding its windows by
// process and title, typing into them, waiting for them and for the process, and keeping pictures of
// them to be looked at.
//
// Xlib's macros (None, Bool, Status…) clash with Qt's names: include this header after every Qt header.
#include <QDir>
#include <QImage>
#include <QString>

#include <sys/types.h>
#include <sys/wait.h>

#include "XlibDriving.h"

namespace ProgramDriving {

using namespace XlibDriving;

/// The process that made the window (_NET_WM_PID); -1 when it does not say.
inline long windowPid(Display *x, Window window)
{
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char *data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(x, window, XInternAtom(x, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type, &format,
            &items, &after, &data)
            == Success
        && data) {
        if (items == 1)
            pid = *reinterpret_cast<long *>(data);
        XFree(data);
    }
    return pid;
}

/// The viewable top-level window of process `pid` whose title holds `title` (0 when there is none),
/// looked for among the children of the root and of the window manager's frames.
inline Window findWindow(Display *x, long pid, const std::string &title)
{
    std::vector<Window> pending { DefaultRootWindow(x) };
    for (int depth = 0; depth < 3 && !pending.empty(); ++depth) {
        std::vector<Window> next;
        for (Window parent : pending) {
            Window root, up, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(x, parent, &root, &up, &children, &count))
                continue;
            for (unsigned int i = 0; i < count; ++i) {
                XWindowAttributes attributes;
                if (!XGetWindowAttributes(x, children[i], &attributes) || attributes.map_state != IsViewable)
                    continue;
                if (windowPid(x, children[i]) == pid && windowName(x, children[i]).find(title) != std::string::npos)
                    return children[i];
                next.push_back(children[i]);
            }
            if (children)
                XFree(children);
        }
        pending = next;
    }
    return 0;
}

/// Presses a key and gives the program a moment to take it.
inline void pressKey(Display *x, const std::vector<KeySym> &modifiers, KeySym key)
{
    pressKeys(x, modifiers, key);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

/// Types ASCII letters, digits and the signs of a path on a US keyboard.
inline void typeText(Display *x, const std::string &text)
{
    for (const char c : text) {
        const char *named = c == '/' ? "slash"
            : c == '.'               ? "period"
            : c == '-'               ? "minus"
            : c == '_'               ? "underscore"
            : c == ' '               ? "space"
                                     : nullptr;
        const bool shifted = c == '_' || (c >= 'A' && c <= 'Z');
        const std::string key(1, c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
        pressKey(x, shifted ? std::vector<KeySym> { XK_Shift_L } : std::vector<KeySym> {},
            XStringToKeysym(named ? named : key.c_str()));
    }
}

/// Waits for a window titled with `title` while the process lives; 0 when it ends or none comes.
inline Window waitForWindow(Display *x, pid_t pid, const std::string &title, int seconds, int *status)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (const Window found = findWindow(x, pid, title))
            return found;
        if (waitpid(pid, status, WNOHANG) == pid)
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return 0;
}

/// Waits up to `seconds` for process `pid` to end, with its status in `status`.
inline bool waitForExit(pid_t pid, int seconds, int *status)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, status, WNOHANG) == pid)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

/// Keeps a picture of the window in QUARL_SHOTS_DIR, when that is set, to be looked at.
inline void keepShot(Display *x, Window window, const QString &name)
{
    const QString folder = qEnvironmentVariable("QUARL_SHOTS_DIR");
    XWindowAttributes attributes;
    if (folder.isEmpty() || !XGetWindowAttributes(x, window, &attributes))
        return;
    XImage *image = XGetImage(x, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes, ZPixmap);
    if (!image)
        return;
    QImage shot(attributes.width, attributes.height, QImage::Format_RGB32);
    for (int row = 0; row < attributes.height; ++row)
        for (int column = 0; column < attributes.width; ++column)
            shot.setPixel(column, row, uint(XGetPixel(image, column, row)));
    XDestroyImage(image);
    QDir().mkpath(folder);
    shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace ProgramDriving
