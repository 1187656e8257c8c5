#pragma once

#include "appsettings.h"

#include <QUrl>

class QQmlEngine;

namespace tolvin {

class DesktopBridge;

// The interface's one entry point: hands the services built by the host (the shell, or a test) to
// the QML modules and names the root view to load.
class InterfaceEntry
{
public:
    static void install(QQmlEngine& engine, DesktopBridge& bridge, const AppSettings& settings);
    [[nodiscard]] static QUrl rootViewUrl();
};

} // namespace tolvin
