#pragma once

#include <QString>

// Starts a real gnome-keyring-daemon with its secrets component on the test's session bus, with a
// login keyring kept under `home` that is created and unlocked without any prompt. True once the
// Secret Service answers on the bus.
bool startTestKeyring(const QString& home);
