import QtQuick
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

    SidebarFooter {
        id: footer

        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        schoolName: sidebar.schoolName
        impersonating: sidebar.impersonating
        hasCredits: sidebar.hasCredits
        creditsText: sidebar.creditsText
        creditsTooltip: sidebar.creditsTooltip
        onPickerRequested: sidebar.pickerRequested()
        onStopImpersonatingRequested: sidebar.stopImpersonatingRequested()
        onSettingsRequested: sidebar.settingsRequested("general")
        onSignOutRequested: sidebar.signOutRequested()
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
