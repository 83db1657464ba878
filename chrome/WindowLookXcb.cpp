#include "chrome/WindowLook.h"

#include <QByteArray>
#include <QGuiApplication>

#include <xcb/xcb.h>

// A compositing manager owns the selection _NET_WM_CM_Sn of its screen. Qt
// keeps its own connection to itself; asking on one of our own costs a round
// trip, once per window.
bool windowSystemComposites()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true; // Wayland composites; offscreen has nothing to show through
    int screen = 0;
    xcb_connection_t *connection = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    bool owned = false;
    xcb_intern_atom_reply_t *atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    if (atom) {
        xcb_get_selection_owner_reply_t *owner =
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
        owned = owner && owner->owner != XCB_NONE;
        free(owner);
        free(atom);
    }
    xcb_disconnect(connection);
    return owned;
}
