/*
 * Brings a window forward with the activation token a launcher left in the environment, so that
 * the desktop accepts the focus change. A token is first checked for length and printable ASCII,
 * and a bad one leads to Qt's plain activation request. Without X11 the token goes back into the
 * environment for Qt to use; on X11 its launch time is extracted and sent to the window manager,
 * and the launcher's busy feedback is ended.
 */
#include "windowactivation.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tolvin::shell {

namespace {

// Waits for the server's answer; a failed request gives XCB_ATOM_NONE. xcb hands over the reply,
// so it is freed here.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

xcb_window_t rootOf(xcb_connection_t* connection)
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

// Ends the launcher's busy feedback for this id: the startup-notification "remove" message, sent
// to the root in 20-byte pieces.
void endStartupFeedback(xcb_connection_t* connection, const QByteArray& id)
{
    const xcb_window_t root = rootOf(connection);
    // Backslashes are escaped before quotes; the other order would double the backslashes just
    // added in front of the quotes.
    QByteArray text = "remove: ID=\"" + QByteArray(id).replace('\\', "\\\\").replace('"', "\\\"") + '"';
    // The null byte travels too, marking the end of the text. A 30-character id with nothing to
    // escape makes 12 + 30 + 2 = 44 bytes, sent as pieces of 20, 20 and 4.
    text.append('\0');
    const xcb_atom_t begin = internAtom(connection, "_NET_STARTUP_INFO_BEGIN");
    const xcb_atom_t more = internAtom(connection, "_NET_STARTUP_INFO");
    // The pieces name a window of the sender's; the root stands for it.
    for (qsizetype at = 0; at < text.size(); at += 20) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 8;
        message.window = root;
        message.type = at == 0 ? begin : more;
        std::memcpy(message.data.data8, text.constData() + at, size_t(std::min<qsizetype>(20, text.size() - at)));
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&message));
    }
}

} // namespace

QString launchActivationToken()
{
    // The first variable wins; an empty or malformed value falls through to the second.
    for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
        const QByteArray token = qgetenv(name);
        if (isActivationToken(token))
            return QString::fromLatin1(token);
    }
    return {};
}

bool isActivationToken(const QByteArray& token)
{
    if (token.isEmpty() || token.size() > 256)
        return false;
    return std::all_of(token.cbegin(), token.cend(), [](char c) { return c > 0x20 && c < 0x7f; });
}

void activateWithToken(QWindow& window, const QString& token)
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!isActivationToken(token.toLatin1())) {
        window.requestActivate();
        return;
    }
    if (!x11) {
        // Wayland: the compositor grants activation to the token's holder.
        qputenv("XDG_ACTIVATION_TOKEN", token.toLatin1());
        window.requestActivate();
        return;
    }
    xcb_connection_t* connection = x11->connection();
    // The launch time rides in the startup id ("…_TIME<server time>").
    static const QRegularExpression stamp(QStringLiteral("_TIME(\\d{1,10})$"));
    const QRegularExpressionMatch match = stamp.match(token);
    bool ok = false;
    const qulonglong time = match.hasMatch() ? match.captured(1).toULongLong(&ok) : 0;
    // Ten digits can exceed X11's 32-bit time: 4294967295 passes, 4294967296 goes to the fallback.
    // Zero is refused as well, since X11 reads it as "current time" and not as a real moment.
    if (ok && time > 0 && time <= 0xffffffffULL) {
        const xcb_window_t root = rootOf(connection);
        const auto id = xcb_window_t(window.winId());
        const auto userTime = uint32_t(time);
        // Set before the activation message, so that a window manager comparing times already
        // finds the launch time on the window.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, internAtom(connection, "_NET_WM_USER_TIME"),
                            XCB_ATOM_CARDINAL, 32, 1, &userTime);
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = id;
        message.type = internAtom(connection, "_NET_ACTIVE_WINDOW");
        message.data.data32[0] = 1; // from an application
        message.data.data32[1] = userTime;
        message.data.data32[2] = 0;
        xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
    } else {
        window.requestActivate();
    }
    // Runs whether or not the id carried a usable time, so the busy cursor ends either way.
    endStartupFeedback(connection, token.toLatin1());
    xcb_flush(connection);
}

} // namespace tolvin::shell
