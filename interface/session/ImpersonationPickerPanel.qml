import QtQuick
import Tolvin.Ui
import Tolvin.Session

// The support search over every school, and the list to choose the one to act as.
Rectangle {
    id: panel

    required property ImpersonationPicker picker
    property bool closable: false

    // The height that shows every row found, with room for the list's message when there is none.
    readonly property real naturalHeight: 14 + top.height + 14 + Math.max(list.contentHeight, 120) + 14
                                          + (chooseError.visible ? chooseError.height + 14 : 0)

    signal closeRequested

    function focusSearch() {
        search.focusInput();
    }

    radius: 18
    color: Theme.surface
    border.width: 1
    border.color: Theme.divider

    Component.onCompleted: {
        panel.picker.open();
        search.focusInput();
    }

    Row {
        id: top

        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 14
        spacing: 8

        TextBox {
            id: search

            objectName: "pickerSearch"
            width: top.width - (panel.closable ? closeButton.width + top.spacing : 0)
            label: "Buscar escuela por nombre, email o teléfono"
            placeholder: "Buscar escuela por nombre, email o teléfono"
            text: panel.picker.query
            leadingIcon: "search"
            input.onTextEdited: panel.picker.query = search.text
        }
        Rectangle {
            id: closeButton

            objectName: "pickerClose"
            visible: panel.closable
            width: 44
            height: 44
            radius: 22
            color: "transparent"
            border.width: 1
            border.color: Theme.divider

            Accessible.role: Accessible.Button
            Accessible.name: "Cerrar"
            Accessible.onPressAction: panel.closeRequested()

            Icon {
                anchors.centerIn: parent
                name: "close"
            }
            TapHandler {
                onTapped: panel.closeRequested()
            }
        }
    }

    Text {
        objectName: "pickerListText"
        anchors.centerIn: list
        width: list.width - 32
        visible: list.count === 0
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: panel.picker.listText
        color: panel.picker.listError !== "" ? Theme.error : Theme.mutedText
        font.family: Theme.fontFamily
        font.pixelSize: 14
    }

    ListView {
        id: list

        objectName: "pickerList"
        anchors.top: top.bottom
        anchors.bottom: chooseError.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 14
        clip: true
        spacing: 2
        model: panel.picker.results
        // The rows reach the picker through the panel's id, which qmllint of this Qt version does not
        // follow into a delegate that declares required properties.
        // qmllint disable unqualified
        delegate: SchoolRow {
            required property var modelData

            width: ListView.view.width
            schoolId: modelData.id
            name: modelData.name
            detail: modelData.detail
            chosen: panel.picker.chosenId === modelData.id
            enabled: panel.picker.chosenId === ""
            onPicked: panel.picker.choose(modelData.id)
        }
        // qmllint enable unqualified
    }

    Text {
        id: chooseError

        objectName: "pickerChooseError"
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: visible ? 14 : 0
        height: visible ? implicitHeight : 0
        visible: text !== ""
        wrapMode: Text.WordWrap
        text: panel.picker.chooseError
        color: Theme.error
        font.family: Theme.fontFamily
        font.pixelSize: 13
    }

    component SchoolRow: Rectangle {
        id: row

        property string schoolId
        property string name
        property string detail
        property bool chosen: false

        signal picked

        objectName: "schoolRow-" + row.schoolId
        height: 54
        radius: 10
        color: hover.hovered && row.enabled ? Theme.divider : "transparent"
        opacity: row.enabled || row.chosen ? 1 : 0.5

        Accessible.role: Accessible.Button
        Accessible.name: row.name
        Accessible.onPressAction: if (row.enabled)
            row.picked()

        AgentAvatar {
            id: face

            anchors.left: parent.left
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            seed: row.schoolId
            size: 30
        }
        Column {
            anchors.left: face.right
            anchors.right: dot.left
            anchors.leftMargin: 12
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2

            Text {
                width: parent.width
                elide: Text.ElideRight
                text: row.name
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
            Text {
                width: parent.width
                elide: Text.ElideRight
                text: row.detail
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }
        PulsingDot {
            id: dot

            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            visible: row.chosen
        }
        HoverHandler {
            id: hover
        }
        TapHandler {
            enabled: row.enabled
            onTapped: row.picked()
        }
    }
}
