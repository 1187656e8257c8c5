import QtQuick
import QtQuick.Dialogs
import Tolvin.Ui
import Tolvin.Setup

// The student import over a dimmed backdrop: the drop zone for a spreadsheet, then the preview of
// what comes in with the columns to correct, and the import. The backdrop, "Cerrar" and Escape
// close it.
Item {
    id: dialog

    required property StudentImport importer

    signal closed

    objectName: "importDialog"
    focus: true

    // The keyboard moves into it.
    Component.onCompleted: dialog.forceActiveFocus()
    Keys.onEscapePressed: dialog.closed()
    Shortcut {
        sequences: ["Escape"]
        onActivated: dialog.closed()
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.backdrop

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onClicked: dialog.closed()
            onWheel: wheel => wheel.accepted = true
        }
    }

    Rectangle {
        id: frame

        anchors.centerIn: parent
        width: Math.min(640, dialog.width - 32)
        // The title row, the content, a gap, the footer and the bottom margin.
        height: Math.min(600, dialog.height - 32, content.implicitHeight + footer.height + 104)
        radius: 18
        color: Theme.sheet
        Accessible.role: Accessible.Dialog
        Accessible.name: "Importar alumnos"

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            onWheel: wheel => wheel.accepted = true
        }

        Text {
            x: 24
            y: 22
            text: "Importar alumnos"
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 18
            font.weight: Font.Bold
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        IconButton {
            objectName: "importClose"
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 16
            width: 32
            height: 32
            icon: "close"
            iconSize: 16
            tip: "Cerrar"
            onClicked: dialog.closed()
        }

        Flickable {
            id: scroller

            x: 24
            y: 64
            width: frame.width - 48
            // Down to 16 pixels above the footer (or above the frame's margin without one).
            height: footer.y - y - 16
            contentHeight: content.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Column {
                id: content

                width: scroller.width
                spacing: 14

                DropZone {
                    visible: !dialog.importer.hasPreview
                    width: parent.width
                    importer: dialog.importer
                    onBrowse: picker.open()
                }
                ImportPreview {
                    visible: dialog.importer.hasPreview
                    width: parent.width
                    importer: dialog.importer
                }
                Text {
                    objectName: "importError"
                    width: parent.width
                    visible: text !== ""
                    wrapMode: Text.WordWrap
                    text: dialog.importer.error
                    color: Theme.error
                    font.family: Theme.fontFamily
                    font.pixelSize: 13
                    Accessible.role: Accessible.AlertMessage
                    Accessible.name: text
                }
            }
        }

        Item {
            id: footer

            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            anchors.margins: 24
            height: dialog.importer.hasPreview ? 44 : 0
            visible: dialog.importer.hasPreview

            CheckMark {
                objectName: "sendWelcome"
                anchors.left: parent.left
                anchors.right: commit.left
                anchors.verticalCenter: parent.verticalCenter
                text: "Enviar ya el email de bienvenida a las familias"
                checked: dialog.importer.sendEmails
                onToggled: checked => dialog.importer.sendEmails = checked
            }
            PillButton {
                id: commit

                objectName: "importCommit"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: dialog.importer.commitText
                enabled: dialog.importer.canCommit
                onClicked: dialog.importer.commit()

                PulsingDot {
                    visible: dialog.importer.busy === "importing"
                    anchors.verticalCenter: parent.verticalCenter
                    anchors.left: parent.left
                    anchors.leftMargin: 10
                }
            }
        }
    }

    // Every choice is read, the same file chosen again too.
    FileDialog {
        id: picker

        title: "Elige tu Excel o CSV"
        // Qt's own labels would be English.
        acceptLabel: "Abrir"
        rejectLabel: "Cancelar"
        fileMode: FileDialog.OpenFile
        nameFilters: ["Excel o CSV (*.xlsx *.csv)"]
        onAccepted: dialog.importer.chooseFiles([picker.selectedFile])
    }
}
