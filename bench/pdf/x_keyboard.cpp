/*
 * Loads two X libraries at run time and sends synthetic input over a display connection of its
 * own. The constructor looks up the functions, then opens the display; the first step that fails
 * leaves its reason in m_problem and m_display null. Sending events then does nothing, so callers
 * learn of the failure only from problem().
 */
#include "x_keyboard.h"

#include <dlfcn.h>

// The few entry points used, as libX11 and libXtst declare them; the display
// stays an opaque pointer.
struct XKeyboard::Api
{
    void *x11 = nullptr;
    void *xtst = nullptr;
    void *(*openDisplay)(const char *) = nullptr;
    int (*closeDisplay)(void *) = nullptr;
    unsigned long (*stringToKeysym)(const char *) = nullptr;
    unsigned char (*keysymToKeycode)(void *, unsigned long) = nullptr;
    int (*flush)(void *) = nullptr;
    int (*fakeKeyEvent)(void *, unsigned int, int, unsigned long) = nullptr;
    int (*fakeMotionEvent)(void *, int, int, int, unsigned long) = nullptr;
};

namespace {

// Fn is deduced from the Api member passed in, so the cast takes that member's signature; a
// missing name leaves it null.
template<typename Fn>
bool resolve(void *library, const char *name, Fn &function)
{
    function = reinterpret_cast<Fn>(dlsym(library, name));
    return function != nullptr;
}

} // namespace

XKeyboard::XKeyboard()
{
    auto *api = new Api;
    api->x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    api->xtst = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (!api->x11 || !api->xtst) {
        m_problem = QStringLiteral("libX11 or libXtst is missing");
    } else if (!resolve(api->x11, "XOpenDisplay", api->openDisplay)
               || !resolve(api->x11, "XCloseDisplay", api->closeDisplay)
               || !resolve(api->x11, "XStringToKeysym", api->stringToKeysym)
               || !resolve(api->x11, "XKeysymToKeycode", api->keysymToKeycode)
               || !resolve(api->x11, "XFlush", api->flush)
               || !resolve(api->xtst, "XTestFakeKeyEvent", api->fakeKeyEvent)
               || !resolve(api->xtst, "XTestFakeMotionEvent", api->fakeMotionEvent)) {
        m_problem = QStringLiteral("libX11 or libXtst lacks what it should have");
    } else if (!(m_display = api->openDisplay(nullptr))) {
        m_problem = QStringLiteral("no X display");
    }
    // Stored after a failure too, so that the destructor frees it.
    m_api = api;
}

XKeyboard::~XKeyboard()
{
    // An open display implies that every lookup succeeded, closeDisplay included.
    if (m_display) {
        m_api->closeDisplay(m_display);
    }
    // The libraries stay loaded: X may still run code of theirs at exit.
    delete m_api;
}

void XKeyboard::press(const char *keyName)
{
    if (!m_display) {
        return;
    }
    const unsigned char code = m_api->keysymToKeycode(m_display, m_api->stringToKeysym(keyName));
    // 1 presses and 0 releases, each without delay.
    m_api->fakeKeyEvent(m_display, code, 1, 0);
    m_api->fakeKeyEvent(m_display, code, 0, 0);
    // Xlib buffers requests: unflushed, the events could stay in this process while the caller
    // times their effect.
    m_api->flush(m_display);
}

void XKeyboard::movePointer(int x, int y)
{
    if (!m_display) {
        return;
    }
    // -1 stands for the screen the pointer is on; x and y are absolute.
    m_api->fakeMotionEvent(m_display, -1, x, y, 0);
    m_api->flush(m_display);
}
