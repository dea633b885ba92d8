#pragma once

// Driving another process's windows from outside, as a user at the X server would: finding a window by
// its title, giving it the keyboard and pressing keys through XTest.
//
// Xlib's macros (None, Bool, Status…) clash with Qt's names: include this header after every Qt header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace XlibDriving {

inline int ignoreErrors(Display *, XErrorEvent *)
{
    return 0; // a window may be gone before it is asked about
}

/// The window's title: its _NET_WM_NAME, else its WM_NAME.
inline std::string windowName(Display *x, Window window)
{
    const Atom netName = XInternAtom(x, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(x, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long items, after;
    unsigned char *data = nullptr;
    std::string result;
    if (XGetWindowProperty(x, window, netName, 0, 1024, False, utf8, &type, &format, &items, &after, &data) == Success
        && data) {
        result.assign(reinterpret_cast<char *>(data), items);
        XFree(data);
    }
    if (result.empty()) {
        char *plain = nullptr;
        if (XFetchName(x, window, &plain) && plain) {
            result = plain;
            XFree(plain);
        }
    }
    return result;
}

/// Whether the keyboard is in the window or in one of its children.
inline bool hasFocus(Display *x, Window window)
{
    Window focus = 0;
    int revert;
    XGetInputFocus(x, &focus, &revert);
    while (focus != 0 && focus != PointerRoot) {
        if (focus == window)
            return true;
        Window root, parent, *children = nullptr;
        unsigned int count;
        if (!XQueryTree(x, focus, &root, &parent, &children, &count))
            return false;
        if (children)
            XFree(children);
        if (parent == root)
            return false;
        focus = parent;
    }
    return false;
}

/// Activates the window as a window manager's pager would, and waits up to two seconds until it has
/// the keyboard.
inline bool activate(Display *x, Window window)
{
    for (int i = 0; i < 400; ++i) {
        if (hasFocus(x, window))
            return true;
        if (i % 50 == 0) {
            XEvent message {};
            message.xclient.type = ClientMessage;
            message.xclient.window = window;
            message.xclient.message_type = XInternAtom(x, "_NET_ACTIVE_WINDOW", False);
            message.xclient.format = 32;
            message.xclient.data.l[0] = 2; // from a pager: the user asked for it
            message.xclient.data.l[1] = CurrentTime;
            XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
            // Without a window manager nobody answers that: give the window the keyboard directly.
            if (i >= 100)
                XSetInputFocus(x, window, RevertToParent, CurrentTime);
            XFlush(x);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return hasFocus(x, window);
}

/// Presses and releases `key` with `modifiers` held.
inline void pressKeys(Display *x, const std::vector<KeySym> &modifiers, KeySym key)
{
    for (KeySym modifier : modifiers)
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, modifier), True, CurrentTime);
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, key), True, CurrentTime);
    XTestFakeKeyEvent(x, XKeysymToKeycode(x, key), False, CurrentTime);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, *it), False, CurrentTime);
    XFlush(x);
}

} // namespace XlibDriving
