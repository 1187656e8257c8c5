import QtQuick
import QtQuick.Controls.Basic
import Tolvin.Ui
import Tolvin.MessageContent

// A listing the user takes away as an Excel workbook.
Item {
    id: listing

    // What the block may do; offered by the answer's document.
    required property MessageActions actions

    required property var payload
    required property string payloadState
    readonly property bool wide: false
    readonly property real naturalWidth: 360
    // The state and the payload reach the block one after the other while a row is remade.
    readonly property bool ok: listing.payloadState === "ok" && !!listing.payload && !!listing.payload.rows
    readonly property int rows: listing.ok ? listing.payload.rows.length : 0
    // Tells this block's answers apart from other listings'.
    readonly property string token: Math.random().toString(36).slice(2)
    property bool working: false
    property bool saved: false
    property string savedPath: ""
    property string error: ""

    objectName: "listingBlock"
    width: parent ? Math.min(parent.width, 448) : 0
    height: column.implicitHeight

    Connections {
        target: listing.actions

        function onListingSaved(token, path, error) {
            if (token !== listing.token)
                return;
            listing.working = false;
            listing.error = error;
            listing.saved = error === "";
            listing.savedPath = path;
        }
    }

    Column {
        id: column

        width: parent.width
        spacing: 6

        // Still streaming, or not a listing yet.
        Rectangle {
            visible: !listing.ok
            width: parent.width
            height: 44
            radius: 10
            color: "transparent"
            border.width: 1
            border.color: Theme.divider

            Row {
                anchors.centerIn: parent
                spacing: 8

                BusyIndicator {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    running: parent.visible
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Preparando el listado…"
                    color: Theme.mutedText
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                }
            }
        }
        Rectangle {
            visible: listing.ok
            width: parent.width
            height: 60
            radius: 12
            color: "transparent"
            border.width: 1
            border.color: Theme.divider

            Icon {
                id: sheetIcon

                anchors.left: parent.left
                anchors.leftMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                name: "sheet"
                size: 20
                color: Theme.success
            }
            Column {
                anchors.left: sheetIcon.right
                anchors.leftMargin: 10
                anchors.right: action.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter

                Text {
                    width: parent.width
                    elide: Text.ElideRight
                    text: listing.ok ? listing.payload.title || "" : ""
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    font.weight: Font.DemiBold
                }
                Text {
                    objectName: "listingRows"
                    text: listing.rows === 1 ? "1 fila" : listing.rows + " filas"
                    color: Theme.mutedText
                    font.family: Theme.fontFamily
                    font.pixelSize: 12
                }
            }
            Item {
                id: action

                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                width: listing.saved ? savedRow.implicitWidth : download.implicitWidth
                height: 32

                PillButton {
                    id: download

                    objectName: "downloadExcel"
                    visible: !listing.saved
                    anchors.verticalCenter: parent.verticalCenter
                    implicitHeight: 32
                    kind: "outline"
                    enabled: !listing.working
                    icon: listing.working ? "" : "sheet"
                    text: listing.working ? "Generando…" : "Descargar Excel"
                    onClicked: {
                        listing.working = true;
                        listing.error = "";
                        listing.actions.saveListing(listing.token, listing.payload);
                    }
                }
                Row {
                    id: savedRow

                    objectName: "listingSaved"
                    visible: listing.saved
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6

                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "check"
                        size: 14
                        color: Theme.success
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "En Descargas"
                        color: Theme.success
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                    }
                    LinkText {
                        objectName: "revealListing"
                        visible: listing.savedPath !== ""
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Mostrar"
                        onClicked: listing.actions.revealFile(listing.savedPath)
                    }
                }
            }
        }
        Text {
            objectName: "listingError"
            visible: listing.error !== ""
            width: parent.width
            wrapMode: Text.Wrap
            text: "No se pudo generar el Excel: " + listing.error
            color: Theme.error
            font.family: Theme.fontFamily
            font.pixelSize: 12
            Accessible.role: Accessible.AlertMessage
            Accessible.name: text
        }
    }
}
