/*
 * Adds the resource path where the engine looks for QML modules, passes the bridge on, and names
 * the root view.
 */
#include "interfaceentry.h"

#include "desktopbridge.h"

#include <QQmlEngine>

namespace tolvin {

void InterfaceEntry::install(QQmlEngine& engine, DesktopBridge& bridge, const AppSettings&)
{
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    DesktopBridge::provide(&bridge);
}

QUrl InterfaceEntry::rootViewUrl()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Tolvin/Workspace/RootView.qml"));
}

} // namespace tolvin
