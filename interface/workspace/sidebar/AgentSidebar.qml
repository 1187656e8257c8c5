import QtQuick
import QtQuick.Controls.Basic
import Tolvin.Ui
import Tolvin.Sidebar

// The workspace's left column: header, search, favourites, the team, shortcuts and the footer.
Rectangle {
    id: sidebar

    required property TeamListModel teamList
    required property FavouritesModel favourites
    property string schoolName
    property bool impersonating
    property bool hasCredits
    property string creditsText
    property string creditsTooltip
    property int setupMissing

    // What the workspace around it does.
    signal channelSelected(string key)
    signal menuRequested(string teammateId, bool pinned, point at)
    signal stripDropped(string dragValue, int position)
    signal listDropped(string dragValue)
    signal creatorRequested
    signal editorRequested(string teammateId)
    signal searchRequested
    signal setupRequested
    signal settingsRequested(string section)
    signal pickerRequested
    signal stopImpersonatingRequested
    signal signOutRequested

    objectName: "agentSidebar"
    color: Theme.surface

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: Theme.divider
    }

    Column {
        id: top

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 36
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        spacing: 10

        Row {
            spacing: 10

            Image {
                anchors.verticalCenter: parent.verticalCenter
                source: "qrc:/qt/qml/Tolvin/Ui/logos/tolvin-25-icono-solo-amarillo.svg"
                sourceSize.height: 30
                fillMode: Image.PreserveAspectFit
                Accessible.role: Accessible.Graphic
                Accessible.name: "Tolvin"
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter

                Text {
                    text: "Tolvin Sport Agents"
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 15
                    font.weight: Font.Bold
                }
                Text {
                    text: "Tus agentes especializados"
                    color: Theme.mutedText
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
            }
        }
        Rectangle {
            objectName: "searchButton"
            width: parent.width
            height: 36
            radius: 10
            color: Theme.background
            border.width: 1
            border.color: Theme.divider

            Accessible.role: Accessible.Button
            Accessible.name: "Buscar"
            Accessible.onPressAction: sidebar.searchRequested()

            Icon {
                id: magnifier

                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                name: "search"
                size: 15
                color: Theme.mutedText
            }
            Text {
                anchors.left: magnifier.right
                anchors.leftMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: "Buscar"
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            Text {
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                text: Qt.platform.os === "osx" ? "⌘K" : "Ctrl K"
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 11
            }
            TapHandler {
                onTapped: sidebar.searchRequested()
            }
        }
        FavouritesStrip {
            width: parent.width
            favourites: sidebar.favourites
            onChannelSelected: key => sidebar.channelSelected(key)
            onMenuRequested: (teammateId, at) => sidebar.menuRequested(teammateId, true, at)
            onDropped: (dragValue, position) => sidebar.stripDropped(dragValue, position)
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Theme.divider
        }
    }

    TeamList {
        anchors.top: top.bottom
        anchors.topMargin: 6
        anchors.bottom: shortcuts.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 6
        anchors.rightMargin: 6
        teamList: sidebar.teamList
        favourites: sidebar.favourites
        onChannelSelected: key => sidebar.channelSelected(key)
        onMenuRequested: (teammateId, pinned, at) => sidebar.menuRequested(teammateId, pinned, at)
        onDropped: dragValue => sidebar.listDropped(dragValue)
        onCreatorRequested: sidebar.creatorRequested()
        onEditorRequested: teammateId => sidebar.editorRequested(teammateId)
    }

    // Opaque, so that nothing of the list shows through below it.
    Rectangle {
        anchors.fill: shortcuts
        anchors.margins: -10
        color: Theme.surface
    }

    Column {
        id: shortcuts

        anchors.bottom: footer.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 10
        spacing: 2

        ShortcutRow {
            objectName: "setupShortcut"
            visible: sidebar.setupMissing > 0
            icon: "rocket"
            text: "Puesta en marcha"
            count: sidebar.setupMissing
            onClicked: sidebar.setupRequested()
        }
        ShortcutRow {
            objectName: "connectorsShortcut"
            icon: "plug"
            text: "Conectores"
            onClicked: sidebar.settingsRequested("conectores")
        }
    }

    Rectangle {
        id: footer

        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: 52
        color: "transparent"

        Rectangle {
            width: parent.width
            height: 1
            color: Theme.divider
        }

        Row {
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: 12
            spacing: 8

            // The school, or while impersonating the amber pill with its two actions.
            Rectangle {
                objectName: "schoolPill"
                visible: sidebar.impersonating
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(pillName.implicitWidth + 44, 150)
                height: 28
                radius: 14
                color: Theme.superBadge

                Accessible.role: Accessible.Button
                Accessible.name: "Cambiar de escuela"
                Accessible.onPressAction: sidebar.pickerRequested()

                Text {
                    id: pillName

                    anchors.left: parent.left
                    anchors.leftMargin: 10
                    anchors.right: stop.left
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideRight
                    text: sidebar.schoolName
                    color: Theme.superBadgeText
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                }
                HoverHandler {
                    id: pillHover
                }
                ToolTip.visible: pillHover.hovered && !stopHover.hovered
                ToolTip.text: "Cambiar de escuela"
                TapHandler {
                    onTapped: sidebar.pickerRequested()
                }
                Item {
                    id: stop

                    objectName: "stopImpersonating"
                    anchors.right: parent.right
                    width: 26
                    height: parent.height

                    Accessible.role: Accessible.Button
                    Accessible.name: "Salir de la suplantación"
                    Accessible.onPressAction: sidebar.stopImpersonatingRequested()

                    Icon {
                        anchors.centerIn: parent
                        name: "close"
                        size: 12
                        color: Theme.superBadgeText
                    }
                    HoverHandler {
                        id: stopHover
                    }
                    ToolTip.visible: stopHover.hovered
                    ToolTip.text: "Salir de la suplantación"
                    // Takes the press, so that the pill's own tap never sees it: this one takes the
                    // pill off the screen.
                    MouseArea {
                        anchors.fill: parent
                        onClicked: sidebar.stopImpersonatingRequested()
                    }
                }
            }
            Text {
                objectName: "schoolName"
                visible: !sidebar.impersonating
                anchors.verticalCenter: parent.verticalCenter
                width: 120
                elide: Text.ElideRight
                text: sidebar.schoolName !== "" ? sidebar.schoolName : "Mi escuela"
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            Rectangle {
                objectName: "creditsPill"
                visible: sidebar.hasCredits
                anchors.verticalCenter: parent.verticalCenter
                width: credits.implicitWidth + 30
                height: 24
                radius: 12
                color: Theme.background
                border.width: 1
                border.color: Theme.divider

                Accessible.role: Accessible.StaticText
                Accessible.name: sidebar.creditsTooltip
                ToolTip.visible: creditsHover.hovered
                ToolTip.text: sidebar.creditsTooltip

                HoverHandler {
                    id: creditsHover
                }
                Icon {
                    anchors.left: parent.left
                    anchors.leftMargin: 7
                    anchors.verticalCenter: parent.verticalCenter
                    name: "bolt"
                    size: 12
                    color: Theme.text
                }
                Text {
                    id: credits

                    anchors.right: parent.right
                    anchors.rightMargin: 9
                    anchors.verticalCenter: parent.verticalCenter
                    text: sidebar.creditsText
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 11
                }
            }
        }
        Row {
            anchors.verticalCenter: parent.verticalCenter
            anchors.right: parent.right
            anchors.rightMargin: 8
            spacing: 2

            IconButton {
                width: 30
                height: 30
                iconSize: 16
                objectName: "settingsButton"
                icon: "gear"
                tip: "Ajustes"
                onClicked: sidebar.settingsRequested("general")
            }
            IconButton {
                width: 30
                height: 30
                iconSize: 16
                objectName: "signOutButton"
                icon: "logout"
                tip: "Cerrar sesión"
                onClicked: sidebar.signOutRequested()
            }
        }
    }

    component ShortcutRow: Rectangle {
        id: shortcut

        property string icon
        property string text
        property int count: 0

        signal clicked

        width: parent ? parent.width : 0
        height: 34
        radius: 8
        color: over.hovered ? Theme.divider : "transparent"

        Accessible.role: Accessible.Button
        Accessible.name: shortcut.text
        Accessible.onPressAction: shortcut.clicked()

        Icon {
            id: glyph

            anchors.left: parent.left
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            name: shortcut.icon
            size: 15
            color: Theme.text
        }
        Text {
            anchors.left: glyph.right
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: shortcut.text
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 13
        }
        Rectangle {
            visible: shortcut.count > 0
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: 18
            height: 18
            radius: 9
            color: Theme.text

            Text {
                anchors.centerIn: parent
                text: shortcut.count
                color: Theme.background
                font.family: Theme.fontFamily
                font.pixelSize: 10
                font.weight: Font.Bold
            }
        }
        HoverHandler {
            id: over
        }
        TapHandler {
            onTapped: shortcut.clicked()
        }
    }
}
