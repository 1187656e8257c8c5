#pragma once

#include <QByteArray>
#include <QString>

class QWindow;

namespace tolvin::shell {

// The launcher's proof that the user asked for the program just now: the startup id on X11
// (DESKTOP_STARTUP_ID), the activation token on Wayland (XDG_ACTIVATION_TOKEN). Empty when the
// launch carried none or it is not a plain token.
[[nodiscard]] QString launchActivationToken();
// Whether `token` may be passed on and used: 1 to 256 printable ASCII characters, no spaces.
[[nodiscard]] bool isActivationToken(const QByteArray& token);

// Brings `window` forward with the focus as the launch `token` grants it; window managers that
// refuse focus to a program acting later than the user accept it so. Without a usable token it
// asks as any program does.
void activateWithToken(QWindow& window, const QString& token);

} // namespace tolvin::shell
