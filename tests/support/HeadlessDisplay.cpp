/*
 * Interns a fixed list of window-manager atoms over an X connection of its own, before any later
 * client looks them up.
 */
#include "HeadlessDisplay.h"

#include <X11/Xlib.h>

void prepareHeadlessDisplay()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    const char* names[] = {
        "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
        "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE",
        "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN", "_NET_FRAME_EXTENTS", "_MOTIF_WM_HINTS",
        "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_ACTION_MOVE", "_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_FULLSCREEN",
        "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_CLOSE",
    };

    // With False for only_if_exists, each name the server does not yet know is created rather than
    // answered with None.
    for (const auto* name : names)
        XInternAtom (display, name, False);

    // Stay connected: a server whose last client leaves resets and forgets its atoms.
    XSync (display, False);
}
