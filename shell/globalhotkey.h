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
    virtual void giveFocus(QWindow& window) = 0;
    // The one warning line (without its tag) when the combination could not be taken.
    [[nodiscard]] virtual QString warning(const QString& reason) const
    {
        return QStringLiteral("⌥Espacio no disponible (¿lo usa otra app?): ") + reason;
    }

Q_SIGNALS:
    // A press (true) or a release (false). A held key presses once.
    void activated(bool pressed);
    // Taking the combination, which ends after registerAltSpace() returned, failed: why.
    void unavailable(const QString& reason);
};

// The platform's way of taking the combination.
std::unique_ptr<GlobalHotkey> createGlobalHotkey();

} // namespace tolvin::shell
