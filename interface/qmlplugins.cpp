// Compiled into each host so that the static QML modules register themselves.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Tolvin_UiPlugin)
Q_IMPORT_QML_PLUGIN(Tolvin_BridgePlugin)
Q_IMPORT_QML_PLUGIN(Tolvin_GatewayPlugin)
Q_IMPORT_QML_PLUGIN(Tolvin_SessionPlugin)
Q_IMPORT_QML_PLUGIN(Tolvin_PreferencesPlugin)
Q_IMPORT_QML_PLUGIN(Tolvin_WorkspacePlugin)
