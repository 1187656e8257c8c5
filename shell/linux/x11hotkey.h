#pragma once

#include "globalhotkey.h"

#include <QAbstractNativeEventFilter>

#include <array>
#include <cstdint>

struct xcb_connection_t;

namespace tolvin::shell {

// Alt+Space grabbed on the X server's root window, with every Caps Lock and Num Lock variant, over
// the program's own X connection.
class X11Hotkey : public GlobalHotkey, public QAbstractNativeEventFilter
{
    Q_OBJECT

public:
    explicit X11Hotkey(QObject* parent = nullptr);
    ~X11Hotkey() override;

    bool registerAltSpace(QString* error) override;
    [[nodiscard]] std::optional<bool> hasFocus(const QWindow& window) const override;
    void giveFocus(QWindow& window) override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void release();
    // Alt with each state of Caps Lock and Num Lock, grabbed and released alike.
    [[nodiscard]] std::array<uint16_t, 4> altModifiers() const;
    // Ends the press when a release is still waiting to be told from a repeat.
    void endPress();

    xcb_connection_t* m_connection = nullptr;
    uint32_t m_root = 0;
    uint8_t m_keycode = 0;
    uint16_t m_numLock = 0;
    bool m_grabbed = false;
    bool m_down = false;
    bool m_releasePending = false;
    bool m_releaseOurs = false;
    uint32_t m_releaseTime = 0;
    uint32_t m_pressTime = 0;
};

} // namespace tolvin::shell
