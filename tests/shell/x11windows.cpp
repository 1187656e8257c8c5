/*
 * Looks at and acts on the windows of an X server from outside the program under test, over an xcb
 * connection of its own. Windows are found by the process id they declare, either directly under
 * the root or inside a window manager's frames, and then moved, closed or maximized through the
 * messages a desktop would use. Queries wait for the server's reply, which the caller must free;
 * requests that only change something are sent off with a flush and may take effect later. Two
 * free functions start openbox and run xdotool.
 */
#include "x11windows.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

X11Windows::X11Windows()
{
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect never returns null; a failed connection is an object in an error state. m_root
    // is assigned only past this point, and connected() goes by it.
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // The display name picks the screen: ":0.1" gives 1, so the iterator moves on once from the
    // first.
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    m_root = it.data->root;
    m_screen = QRect(0, 0, it.data->width_in_pixels, it.data->height_in_pixels);
}

X11Windows::~X11Windows()
{
    // Needed for a failed connection too, since that object also has to be released.
    xcb_disconnect(m_connection);
}

bool X11Windows::connected() const
{
    return m_root != 0;
}

QRect X11Windows::screenGeometry() const
{
    return m_screen;
}

// Gives the window's place on the screen. Its own x and y count from its parent, which may be a
// frame or a tray, so its corner (0, 0) is translated to the root instead. The result is empty if
// the window has gone.
QRect X11Windows::screenArea(uint32_t window) const
{
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr);
    QRect area;
    if (geometry && origin)
        area = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    std::free(geometry);
    std::free(origin);
    return area;
}

uint32_t X11Windows::atom(const char* name) const
{
    // The 0 asks the server to create the atom if it does not exist yet, so 0 comes back only when
    // the request fails.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const uint32_t result = reply ? reply->atom : 0;
    std::free(reply);
    return result;
}

QList<uint32_t> X11Windows::clientWindows() const
{
    // A window manager puts each client's window inside a frame of its own, which names no process:
    // look inside those, but not inside a client's windows (a tray host holds other clients' icons).
    const uint32_t pidAtom = atom("_NET_WM_PID");
    QList<uint32_t> found;
    QList<uint32_t> level{m_root};
    // Goes down one level per round, three at most. With root, frame and client, the first round
    // finds the frame without a process id and keeps it for the next, which finds the client.
    for (int depth = 0; depth < 3 && !level.isEmpty(); ++depth) {
        QList<uint32_t> frames;
        for (const uint32_t parent : level) {
            xcb_query_tree_reply_t* tree =
                xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, parent), nullptr);
            // A window can disappear between being listed and being asked about; it is then passed
            // over.
            if (!tree)
                continue;
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
                xcb_get_property_reply_t* owner = xcb_get_property_reply(
                    m_connection, xcb_get_property(m_connection, 0, children[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1),
                    nullptr);
                // The length is in bytes, so one 32-bit number gives 4. A window without the
                // property still gets a reply, but with length 0.
                const bool client = owner && xcb_get_property_value_length(owner) == 4;
                std::free(owner);
                (client ? found : frames).append(children[i]);
            }
            std::free(tree);
        }
        level = frames;
    }
    return found;
}

// Finds the windows of one process with exactly this title, hidden ones included. An empty list
// can also mean that the window has not set its title yet, which is why waitForWindow() asks
// repeatedly.
QList<X11Windows::Window> X11Windows::windows(qint64 pid, const QString& title) const
{
    QList<Window> found;
    const uint32_t pidAtom = atom("_NET_WM_PID");
    const uint32_t nameAtom = atom("_NET_WM_NAME");
    const uint32_t utf8Atom = atom("UTF8_STRING");

    for (const uint32_t child : clientWindows()) {
        xcb_get_property_reply_t* pidReply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, child, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool pidMatches = pidReply && xcb_get_property_value_length(pidReply) == 4
                                && *static_cast<uint32_t*>(xcb_get_property_value(pidReply)) == pid;
        std::free(pidReply);
        if (!pidMatches)
            continue;

        // The limit of 256 is in units of four bytes, so up to 1024 bytes of title are read; a
        // longer one is cut and does not match.
        xcb_get_property_reply_t* nameReply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, child, nameAtom, utf8Atom, 0, 256), nullptr);
        // The property value is not zero-terminated, so its length has to be passed along.
        const QString name = nameReply ? QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(nameReply)),
                                                           xcb_get_property_value_length(nameReply))
                                       : QString();
        std::free(nameReply);
        if (name != title)
            continue;

        Window window;
        window.id = child;
        if (xcb_get_geometry_reply_t* geometry =
                xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, child), nullptr)) {
            // Relative to the parent, so under a window manager this is the place inside the
            // frame; screenArea() gives the place on the screen.
            window.geometry = QRect(geometry->x, geometry->y, geometry->width, geometry->height);
            std::free(geometry);
        }
        if (xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                m_connection, xcb_get_window_attributes(m_connection, child), nullptr)) {
            // Viewable means that the window and all its ancestors are mapped. A mapped window
            // inside an unmapped frame does not count.
            window.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
        }
        found.append(window);
    }
    return found;
}

// Waits until exactly one window matches and is in the wanted state. With viewable false the
// window must still exist, only hidden, so this cannot be used to wait for its removal. Two
// windows with the same title keep it waiting until the timeout. found may be null and is written
// only on success.
bool X11Windows::waitForWindow(qint64 pid, const QString& title, bool viewable, Window* found, int timeoutMs) const
{
    return QTest::qWaitFor(
        [&] {
            const QList<Window> shown = windows(pid, title);
            if (shown.size() != 1 || shown.first().viewable != viewable)
                return false;
            if (found)
                *found = shown.first();
            return true;
        },
        timeoutMs);
}

// The event has room for five 32-bit values, so data must not hold more; those not given stay
// zero.
void X11Windows::sendClientMessage(uint32_t destination, uint32_t window, const char* type,
                                   std::initializer_list<uint32_t> data, uint32_t eventMask)
{
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom(type);
    int i = 0;
    for (const uint32_t value : data)
        event.data.data32[i++] = value;
    // With an empty event mask the server delivers to the client that created the destination
    // window. With a mask it goes to the clients that selected those events there, which on the
    // root includes the window manager.
    xcb_send_event(m_connection, 0, destination, eventMask, reinterpret_cast<const char*>(&event));
    xcb_flush(m_connection);
}

void X11Windows::requestClose(uint32_t window)
{
    // What a window manager sends when the user clicks the close button.
    sendClientMessage(window, window, "WM_PROTOCOLS", {atom("WM_DELETE_WINDOW"), XCB_CURRENT_TIME},
                      XCB_EVENT_MASK_NO_EVENT);
}

void X11Windows::setGeometry(uint32_t window, const QRect& geometry)
{
    // The values must follow the order of the mask bits: x, y, width, height. A negative position
    // keeps its bits through the cast and the server reads it as signed again.
    const uint32_t values[] = {static_cast<uint32_t>(geometry.x()), static_cast<uint32_t>(geometry.y()),
                               static_cast<uint32_t>(geometry.width()), static_cast<uint32_t>(geometry.height())};
    xcb_configure_window(m_connection, window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    xcb_flush(m_connection);
}

void X11Windows::maximize(uint32_t window)
{
    // Add both maximized states, asked by an application, as the window manager's root expects.
    sendClientMessage(m_root, window, "_NET_WM_STATE",
                      {1, atom("_NET_WM_STATE_MAXIMIZED_VERT"), atom("_NET_WM_STATE_MAXIMIZED_HORZ"), 1},
                      XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
}

// Both directions must be set; a window stretched only vertically or horizontally does not count.
// maximize() merely asks, so the answer may stay false for a while after it.
bool X11Windows::maximized(uint32_t window) const
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 32), nullptr);
    QList<uint32_t> states;
    if (reply) {
        const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            states.append(values[i]);
    }
    std::free(reply);
    return states.contains(atom("_NET_WM_STATE_MAXIMIZED_VERT"))
           && states.contains(atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
}

uint32_t X11Windows::focusedWindow() const
{
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
    // 0 means that nothing has the focus and 1 that it follows the pointer; neither is a window,
    // so both give 0.
    const uint32_t focus = reply && reply->focus > 1 ? reply->focus : 0;
    std::free(reply);
    return focus;
}

uint32_t X11Windows::showFocusedWindow()
{
    const xcb_window_t window = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 300, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    // Mapped before it is given the focus, because the server refuses the focus to a window that
    // is not viewable.
    xcb_map_window(m_connection, window);
    xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    // The reply itself is not wanted. The server handles a connection's requests in order, so once
    // it answers, the three above have been processed.
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    return window;
}

uint32_t X11Windows::serverTime()
{
    // A property written on a window of ours comes back as an event stamped with the time.
    const xcb_window_t window = xcb_generate_id(m_connection);
    // Selected when the window is created, so the property change further down cannot happen
    // before we listen for it.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t name = atom("TOLVIN_TEST_TIME");
    // Writing zero bytes is enough: the server announces the change even when the value is empty.
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, name, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(m_connection);
    uint32_t time = 0;
    // Blocks until an event comes, and ends with time still 0 if the connection breaks. Other
    // events met on the way are discarded.
    while (xcb_generic_event_t* event = xcb_wait_for_event(m_connection)) {
        // The top bit only marks events sent by another client, so it is masked off before
        // comparing the type.
        const bool found = (event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY
                           && reinterpret_cast<xcb_property_notify_event_t*>(event)->window == window;
        if (found)
            time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
        std::free(event);
        if (found)
            break;
    }
    xcb_destroy_window(m_connection, window);
    xcb_flush(m_connection);
    return time;
}

bool X11Windows::grabAltSpace()
{
    // Space by its keysym, wherever the keyboard map puts it.
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, uint8_t(count)), nullptr);
    if (!mapping)
        return false;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
    xcb_keycode_t space = 0;
    // The table has one row per keycode, so dividing by the row length gives the row. With 7
    // keysyms per keycode and a lowest keycode of 8, index 399 is row 57, keycode 65.
    for (int k = 0; k < count * mapping->keysyms_per_keycode && !space; ++k) {
        if (keysyms[k] == 0x20)
            space = xcb_keycode_t(setup->min_keycode + k / mapping->keysyms_per_keycode);
    }
    std::free(mapping);
    // The checked form waits for the server's verdict, which is an error when another client
    // already holds this combination. The grab is for Alt without any lock key.
    xcb_generic_error_t* error =
        xcb_request_check(m_connection, xcb_grab_key_checked(m_connection, 0, m_root, XCB_MOD_MASK_1, space,
                                                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    std::free(error);
    return space && !error;
}

bool X11Windows::selectionOwned(const char* name) const
{
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, atom(name)), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

// Counts what the process has on show whatever the titles, so unlike windows() it also notices a
// window nobody expected.
int X11Windows::viewableWindows(qint64 pid) const
{
    int shown = 0;
    const uint32_t pidAtom = atom("_NET_WM_PID");
    for (const uint32_t child : clientWindows()) {
        xcb_get_property_reply_t* owner = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, child, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        const bool ours = owner && xcb_get_property_value_length(owner) == 4
                          && *static_cast<const uint32_t*>(xcb_get_property_value(owner)) == uint32_t(pid);
        std::free(owner);
        if (!ours)
            continue;
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, child), nullptr);
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
            ++shown;
        std::free(attributes);
    }
    return shown;
}

// Goes by what the window declares about itself; 0 stands for a window that declares no process or
// has gone.
uint32_t X11Windows::processOf(uint32_t window) const
{
    xcb_get_property_reply_t* owner = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 0, 1), nullptr);
    const uint32_t pid = owner && xcb_get_property_value_length(owner) == 4
                             ? *static_cast<const uint32_t*>(xcb_get_property_value(owner))
                             : 0;
    std::free(owner);
    return pid;
}

// Searches depth first for a visible window of pid inside a window of another process, as a tray
// icon sits in its panel. parentPid is the nearest declared owner above, 0 if none. Say a panel of
// process 50 holds an icon of process 70: the panel is entered with parentPid 50, and the icon
// then matches. A top-level window of 70 does not, since nothing above it has an owner.
QRect X11Windows::embeddedIn(uint32_t parent, uint32_t parentPid, qint64 pid) const
{
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, parent), nullptr);
    if (!tree)
        return {};
    QRect found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && found.isEmpty(); ++i) {
        const uint32_t owner = processOf(children[i]);
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, children[i]), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        // Nothing inside a window that is not viewable can be viewable, so the whole branch is
        // skipped.
        if (!viewable)
            continue;
        if (owner == uint32_t(pid) && parentPid != 0 && parentPid != owner) {
            found = screenArea(children[i]);
        } else {
            // A window without a process id passes on the owner above it, so plain containers
            // between host and icon do not break the link.
            found = embeddedIn(children[i], owner ? owner : parentPid, pid);
        }
    }
    std::free(tree);
    return found;
}

QRect X11Windows::embeddedWindow(qint64 pid) const
{
    return embeddedIn(m_root, 0, pid);
}

// Starts openbox and returns once it is in charge of the screen. The caller owns the process and
// must end it, also after a failure, as it may be running by then. Each of the two waits may take
// the full timeout.
bool startWindowManager(QProcess& process, const QString& folder, const X11Windows& x11, int timeoutMs)
{
    QFile config(folder + QStringLiteral("/openbox.xml"));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    config.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <keyboard></keyboard>
  <mouse></mouse>
</openbox_config>
)");
    // Closed first so that the text is on disk before openbox reads it.
    config.close();
    process.start(QStringLiteral("openbox"),
                  {QStringLiteral("--sm-disable"), QStringLiteral("--config-file"), config.fileName()});
    // A window manager that follows the conventions owns the manager selection of its screen.
    return process.waitForStarted(timeoutMs)
           && QTest::qWaitFor([&x11] { return x11.selectionOwned("WM_S0"); }, timeoutMs);
}

bool xdotool(const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    // False if xdotool cannot be started, crashes, fails or takes too long. One still running at
    // the timeout is killed when the QProcess is destroyed.
    return process.waitForFinished(timeoutMs) && process.exitStatus() == QProcess::NormalExit
           && process.exitCode() == 0;
}
