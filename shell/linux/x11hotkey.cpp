#include "x11hotkey.h"

#include "portalhotkey.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <memory>

namespace tolvin::shell {

namespace {

constexpr uint32_t kSpaceKeysym = 0x0020;
constexpr uint32_t kNumLockKeysym = 0xff7f;
constexpr int kBadAccess = 10;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&free)>;

// The first keycode that types `keysym`, or 0.
uint8_t keycodeOf(xcb_connection_t* connection, uint32_t keysym)
{
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    Reply<xcb_get_keyboard_mapping_reply_t> mapping(
        xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, uint8_t(count)), nullptr),
        &free);
    if (!mapping)
        return 0;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping.get());
    const int perKeycode = mapping->keysyms_per_keycode;
    for (int k = 0; k < count; ++k) {
        for (int j = 0; j < perKeycode; ++j) {
            if (keysyms[k * perKeycode + j] == keysym)
                return uint8_t(setup->min_keycode + k);
        }
    }
    return 0;
}

// The modifier bit Num Lock sets (Mod2 on a usual map), or 0.
uint16_t numLockMask(xcb_connection_t* connection)
{
    const uint8_t numLock = keycodeOf(connection, kNumLockKeysym);
    if (!numLock)
        return 0;
    Reply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr), &free);
    if (!mapping)
        return 0;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int j = 0; j < perModifier; ++j) {
            if (keycodes[modifier * perModifier + j] == numLock)
                return uint16_t(1U << modifier);
        }
    }
    return 0;
}

} // namespace

std::unique_ptr<GlobalHotkey> createGlobalHotkey()
{
    // Under Wayland no program may grab keys: only the desktop, through its portal, gives one.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        if (PortalHotkey::offered(QDBusConnection::sessionBus()))
            return std::make_unique<PortalHotkey>(QDBusConnection::sessionBus());
        return std::make_unique<UnavailableHotkey>(QStringLiteral("el escritorio no ofrece atajos globales"));
    }
    return std::make_unique<X11Hotkey>();
}

X11Hotkey::X11Hotkey(QObject* parent)
    : GlobalHotkey(parent)
{}

X11Hotkey::~X11Hotkey()
{
    release();
}

bool X11Hotkey::registerAltSpace(QString* error)
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    m_connection = x11 ? x11->connection() : nullptr;
    if (!m_connection) {
        *error = QStringLiteral("no hay servidor X11");
        return false;
    }
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    m_keycode = keycodeOf(m_connection, kSpaceKeysym);
    if (!m_keycode) {
        *error = QStringLiteral("el teclado no tiene barra espaciadora");
        return false;
    }
    m_numLock = numLockMask(m_connection);
    // The grab must hold whatever Caps Lock and Num Lock are doing. Its events go to the root
    // window, never to a focused window of ours, whose text fields must not see them.
    m_grabbed = true;
    for (const uint16_t modifiers : altModifiers()) {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(m_connection, 0, m_root, modifiers, m_keycode,
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (Reply<xcb_generic_error_t> failure(xcb_request_check(m_connection, cookie), &free); failure) {
            *error = failure->error_code == kBadAccess ? QStringLiteral("BadAccess: otro programa ya tiene Alt+Espacio")
                                                       : QStringLiteral("error X11 %1").arg(failure->error_code);
            release();
            return false;
        }
    }
    QCoreApplication::instance()->installNativeEventFilter(this);
    return true;
}

std::optional<bool> X11Hotkey::hasFocus(const QWindow& window) const
{
    // The server's word: the toolkit learns of a focus change only some time after it.
    if (!m_connection)
        return std::nullopt;
    Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr), &free);
    if (!focus)
        return std::nullopt;
    return focus->focus == xcb_window_t(window.winId());
}

void X11Hotkey::giveFocus(QWindow& window)
{
    // The server takes a focus change only with a time no older than the last one; the press's
    // time is the user's own.
    if (!m_connection || !m_pressTime)
        return;
    xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window.winId()), m_pressTime);
    xcb_flush(m_connection);
}

std::array<uint16_t, 4> X11Hotkey::altModifiers() const
{
    const uint16_t alt = XCB_MOD_MASK_1;
    return {alt, uint16_t(alt | XCB_MOD_MASK_LOCK), uint16_t(alt | m_numLock),
            uint16_t(alt | m_numLock | XCB_MOD_MASK_LOCK)};
}

void X11Hotkey::release()
{
    if (!m_grabbed || !m_connection)
        return;
    m_grabbed = false;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    for (const uint16_t modifiers : altModifiers())
        xcb_ungrab_key(m_connection, m_keycode, m_root, modifiers);
    xcb_flush(m_connection);
}

bool X11Hotkey::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & ~0x80;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    if (key->detail != m_keycode)
        return false;
    const bool ours = key->event == m_root;
    if (type == XCB_KEY_RELEASE) {
        // A held key repeats as a release and a press with the same time; whether this release
        // was one is known once the events read with it have been seen. Alt may go up first, and
        // the release then reaches the focused window: any release of the key counts.
        m_releaseTime = key->time;
        m_releasePending = true;
        m_releaseOurs = ours;
        QMetaObject::invokeMethod(
            this, [this] { endPress(); }, Qt::QueuedConnection);
        return false;
    }
    if (!ours || (key->state & ~(XCB_MOD_MASK_LOCK | m_numLock)) != XCB_MOD_MASK_1)
        return false;
    if (m_releasePending && key->time == m_releaseTime) {
        m_releasePending = false;
        return false;
    }
    // A release still waiting was a real one: it comes first.
    endPress();
    // Told once Qt has seen the event too: it finds no window of its own for the root but takes the
    // event's time, and asking for the focus with a time older than the last focus change would be
    // refused.
    if (!m_down) {
        m_down = true;
        m_pressTime = key->time;
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT activated(true); }, Qt::QueuedConnection);
    }
    return false;
}

void X11Hotkey::endPress()
{
    if (!m_releasePending)
        return;
    m_releasePending = false;
    m_down = false;
    if (m_releaseOurs)
        QMetaObject::invokeMethod(
            this, [this] { Q_EMIT activated(false); }, Qt::QueuedConnection);
}

} // namespace tolvin::shell
