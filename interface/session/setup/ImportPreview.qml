pragma ComponentBehavior: Bound

import QtQuick
import Tolvin.Ui
import Tolvin.Setup

// What the web API read in the file: the counts, the field each column fills (to correct), a few
// rows as they will come in and the rows that will not.
Column {
    id: preview

    required property StudentImport importer

    spacing: 14

    Row {
        width: parent.width
        spacing: 10

        Icon {
            anchors.verticalCenter: parent.verticalCenter
            name: "sheet"
            size: 16
            color: Theme.mutedText
        }
        Text {
            objectName: "importFileName"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, parent.width - change.width - 40)
            elide: Text.ElideMiddle
            text: preview.importer.fileName
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 14
            font.weight: Font.DemiBold
        }
        LinkText {
            id: change

            objectName: "changeFile"
            anchors.verticalCenter: parent.verticalCenter
            text: "Cambiar archivo"
            color: Theme.mutedText
            enabled: preview.importer.busy !== "importing"
            onClicked: preview.importer.changeFile()
        }
    }
    Row {
        width: parent.width
        spacing: 8

        Repeater {
            model: [["Entran", preview.importer.valid], ["Descartadas", preview.importer.invalid],
                ["Hermanos", preview.importer.siblings], ["Sin email", preview.importer.withoutEmail]]

            Rectangle {
                id: tile

                required property var modelData
                required property int index

                objectName: "importTile" + index
                width: (preview.width - 24) / 4
                height: 64
                radius: 12
                color: Theme.surface
                border.width: 1
                border.color: Theme.divider
                Accessible.role: Accessible.StaticText
                Accessible.name: tile.modelData[0] + ": " + tile.modelData[1]

                Column {
                    anchors.centerIn: parent
                    spacing: 2

                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: tile.modelData[1]
                        color: Theme.text
                        font.family: Theme.fontFamily
                        font.pixelSize: 20
                        font.weight: Font.Bold
                    }
                    Text {
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: tile.modelData[0]
                        color: Theme.mutedText
                        font.family: Theme.fontFamily
                        font.pixelSize: 12
                    }
                }
            }
        }
    }
    Text {
        width: parent.width
        visible: preview.importer.withoutEmail > 0
        wrapMode: Text.WordWrap
        text: "A quien no trae email se le crea un acceso interno; lo cambias cuando quieras."
        color: Theme.mutedText
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
    PreviewHeading {
        text: "Columnas"
    }
    Repeater {
        model: preview.importer.columns

        Item {
            id: column

            required property int index
            required property string text
            required property int field

            width: preview.width
            height: 38

            Text {
                anchors.left: parent.left
                anchors.right: selector.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                text: column.text
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            ChoiceBox {
                id: selector

                objectName: "columnField" + column.index
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(240, preview.width / 2)
                height: 34
                model: preview.importer.fieldLabels
                currentIndex: column.field
                enabled: preview.importer.busy === ""
                Accessible.name: "Columna " + column.text
                onActivated: index => preview.importer.setField(column.index, index)
            }
        }
    }
    Text {
        objectName: "nameWarning"
        width: parent.width
        visible: !preview.importer.hasNameColumn
        wrapMode: Text.WordWrap
        text: "Indica qué columna lleva el nombre del alumno."
        color: Theme.warning
        font.family: Theme.fontFamily
        font.pixelSize: 13
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
    PreviewHeading {
        visible: preview.importer.sample.count > 0
        text: "Así entran"
    }
    Repeater {
        model: preview.importer.sample

        Item {
            id: line

            required property string text
            required property string detail

            width: preview.width
            height: 26
            Accessible.role: Accessible.StaticText
            Accessible.name: line.text + (line.detail !== "" ? ", " + line.detail : "")

            Text {
                anchors.left: parent.left
                anchors.right: details.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                text: line.text
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 13
            }
            Text {
                id: details

                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, preview.width * 0.6)
                elide: Text.ElideLeft
                text: line.detail
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }
    }
    PreviewHeading {
        visible: preview.importer.rejected.count > 0
        text: "No entran"
    }
    Repeater {
        model: preview.importer.rejected

        Item {
            id: rejectedLine

            required property string text

            width: preview.width
            height: rejectedText.implicitHeight
            Accessible.role: Accessible.StaticText
            Accessible.name: rejectedLine.text

            Text {
                id: rejectedText

                width: parent.width
                wrapMode: Text.WordWrap
                text: rejectedLine.text
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }
    }
}
