import QtQuick
import Tolvin.Ui
import Tolvin.Setup

// Where a spreadsheet is dropped, or clicked to choose one; still while the file is read.
Column {
    id: zone

    required property StudentImport importer
    readonly property bool reading: zone.importer.busy === "reading"

    signal browse

    spacing: 10

    Rectangle {
        id: area

        objectName: "dropZone"
        width: parent.width
        height: 176
        radius: 14
        color: drop.containsDrag ? Theme.divider : "transparent"
        border.width: 2
        border.color: Theme.divider
        enabled: !zone.reading
        activeFocusOnTab: enabled
        Keys.onSpacePressed: zone.browse()
        Keys.onReturnPressed: zone.browse()
        Accessible.role: Accessible.Button
        Accessible.name: label.text
        Accessible.onPressAction: if (area.enabled)
            zone.browse()

        // A dashed edge over the plain one.
        Canvas {
            readonly property color edge: Theme.mutedText

            anchors.fill: parent
            onEdgeChanged: requestPaint()
            onPaint: {
                const context = getContext("2d");
                context.clearRect(0, 0, width, height);
                context.strokeStyle = edge;
                context.lineWidth = 1.5;
                context.setLineDash([6, 5]);
                context.beginPath();
                context.roundedRect(1, 1, width - 2, height - 2, 14, 14);
                context.stroke();
            }
        }
        FocusRing {
            anchors.fill: parent
            visible: area.activeFocus
            radius: 14
        }
        Row {
            anchors.centerIn: parent
            spacing: 10

            PulsingDot {
                visible: zone.reading
                anchors.verticalCenter: parent.verticalCenter
            }
            Icon {
                visible: !zone.reading
                anchors.verticalCenter: parent.verticalCenter
                name: "sheet"
                size: 20
                color: Theme.mutedText
            }
            Text {
                id: label

                anchors.verticalCenter: parent.verticalCenter
                text: zone.reading ? "Leyendo el archivo…" : "Elige o arrastra tu Excel o CSV"
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
        }
        HoverHandler {
            cursorShape: area.enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        }
        TapHandler {
            onTapped: zone.browse()
        }
        DropArea {
            id: drop

            anchors.fill: parent
            enabled: area.enabled
            onEntered: drag => drag.accept(Qt.CopyAction)
            onDropped: drop => {
                if (!drop.hasUrls)
                    return;
                zone.importer.chooseFiles(drop.urls);
                drop.accept(Qt.CopyAction);
            }
        }
    }
    Text {
        width: parent.width
        wrapMode: Text.WordWrap
        text: "Una fila por alumno. Nombre obligatorio; lo demás, lo que tengas."
        color: Theme.mutedText
        font.family: Theme.fontFamily
        font.pixelSize: 12
    }
}
