#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QWindow;

namespace tolvin::shell {

// The system-wide Alt+Space (Option+Space on macOS). One implementation per platform.
class GlobalHotkey : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Takes the combination for this program; false, with the reason, when another program holds
    // it or the desktop offers no way to take it.
    virtual bool registerAltSpace(QString* error) = 0;
    // Whether `window` has the keyboard focus, as the desktop tells it now; none when it cannot.
    [[nodiscard]] virtual std::optional<bool> hasFocus(const QWindow& window) const = 0;
    // Hands `window` the keyboard focus as the last press's own doing, which desktops that refuse
    // focus to a program acting later than the user still grant.
    virtual void giveFocus(const QWindow& window) = 0;

Q_SIGNALS:
    // A press (true) or a release (false). A held key presses once.
    void activated(bool pressed);
};

// The platform's way of taking the combination.
std::unique_ptr<GlobalHotkey> createGlobalHotkey();

} // namespace tolvin::shell
