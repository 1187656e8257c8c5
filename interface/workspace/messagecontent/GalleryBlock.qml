pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls.Basic
import Tolvin.Ui
import Tolvin.MessageContent

// Several posts side by side, a page at a time, with their publishing state.
Rectangle {
    id: gallery

    // What the block may do; offered by the answer's document.
    required property MessageActions actions

    required property var payload
    required property string payloadState
    readonly property bool wide: true
    readonly property real naturalWidth: 100000
    readonly property bool ok: gallery.payloadState === "ok"
    // A delegate being taken down may briefly see its payload gone.
    readonly property var items: gallery.ok && gallery.payload ? gallery.payload.items ?? [] : []
    // The page under a finger while the row is dragged: the offset in page widths, rounded.
    readonly property int dragged: pages.width > 0
                                   ? Math.max(0, Math.min(gallery.items.length - 1,
                                                          Math.round(pages.contentX / pages.width)))
                                   : 0
    // The page shown in the counter, arrows and dots: the one asked for, so they never pass
    // through the pages an animation crosses.
    readonly property int current: pages.moving ? gallery.dragged
                                                : Math.min(gallery.settledPage, Math.max(0, gallery.items.length - 1))
    readonly property var statusLabels: ({
            "published": "✅ Publicado",
            "scheduled": "🕐 Programado",
            "draft": "Borrador"
        })

    // The page last moved to, where a new width puts the row back.
    property int settledPage: 0

    function go(page) {
        const target = Math.max(0, Math.min(gallery.items.length - 1, page));
        gallery.settledPage = target;
        if (Theme.reducedMotion) {
            pages.contentX = target * pages.width;
            return;
        }
        scroll.to = target * pages.width;
        scroll.restart();
    }

    NumberAnimation {
        id: scroll

        target: pages
        property: "contentX"
        duration: 250
        easing.type: Easing.OutCubic
    }

    objectName: "galleryBlock"
    width: parent ? parent.width : 0
    // Laid out and drawn by the answer's column only when true.
    readonly property bool shown: gallery.ok
    height: gallery.shown ? content.implicitHeight + 20 : 0
    radius: 12
    color: "transparent"
    border.width: 1
    border.color: Theme.divider

    Column {
        id: content

        anchors.fill: parent
        anchors.margins: 10
        spacing: 8

        Item {
            width: parent.width
            height: 20

            Text {
                anchors.left: parent.left
                text: gallery.ok ? (gallery.payload.title ?? "Galería") : ""
                color: Theme.text
                font.family: Theme.fontFamily
                font.pixelSize: 13
                font.weight: Font.DemiBold
            }
            Text {
                objectName: "galleryPosition"
                anchors.right: parent.right
                text: (gallery.current + 1) + "/" + gallery.items.length
                color: Theme.mutedText
                font.family: Theme.fontFamily
                font.pixelSize: 12
            }
        }
        Item {
            width: parent.width
            height: pages.height

            Flickable {
                id: pages

                objectName: "galleryPages"
                width: parent.width
                height: 380 + 26
                contentWidth: strip.width
                contentHeight: height
                flickableDirection: Flickable.HorizontalFlick
                boundsBehavior: Flickable.StopAtBounds
                clip: true
                // One page at a time: a swipe settles on the nearest page.
                onMovementEnded: gallery.go(gallery.dragged)
                onWidthChanged: {
                    scroll.stop();
                    pages.contentX = gallery.settledPage * pages.width;
                }

                Row {
                    id: strip

                    Repeater {
                        model: gallery.items

                        delegate: Column {
                            id: page

                            required property int index
                            required property var modelData

                            // qmllint disable unqualified
                            width: pages.width
                            // qmllint enable unqualified
                            spacing: 4

                            Image {
                                anchors.horizontalCenter: parent.horizontalCenter
                                width: parent.width
                                height: 380
                                asynchronous: true
                                fillMode: Image.PreserveAspectFit
                                source: page.modelData.url
                                Accessible.role: Accessible.Graphic
                                Accessible.name: page.modelData.caption ?? ("Imagen " + (page.index + 1))

                                TapHandler {
                                    onTapped: gallery.actions.showImage(page.modelData)
                                }
                            }
                            Text {
                                width: parent.width
                                horizontalAlignment: Text.AlignHCenter
                                elide: Text.ElideRight
                                // qmllint disable unqualified
                                text: [page.modelData.caption ?? "",
                                       gallery.statusLabels[page.modelData.status] ?? ""]
                                      .filter(part => part !== "").join(" — ")
                                // qmllint enable unqualified
                                color: Theme.mutedText
                                font.family: Theme.fontFamily
                                font.pixelSize: 12
                            }
                        }
                    }
                }
            }
            RoundButton {
                objectName: "galleryPrevious"
                visible: gallery.items.length > 1 && gallery.current > 0
                enabled: visible
                anchors.left: parent.left
                anchors.leftMargin: 6
                y: 190 - height / 2
                text: "‹"
                Accessible.name: "Anterior"
                onClicked: gallery.go(gallery.current - 1)
            }
            RoundButton {
                objectName: "galleryNext"
                visible: gallery.items.length > 1 && gallery.current < gallery.items.length - 1
                enabled: visible
                anchors.right: parent.right
                anchors.rightMargin: 6
                y: 190 - height / 2
                text: "›"
                Accessible.name: "Siguiente"
                onClicked: gallery.go(gallery.current + 1)
            }
        }
        Row {
            objectName: "galleryDots"
            visible: gallery.items.length > 1
            anchors.horizontalCenter: parent.horizontalCenter
            spacing: 5

            Repeater {
                model: gallery.items.length

                delegate: Rectangle {
                    id: dot

                    required property int index

                    // qmllint disable unqualified
                    width: dot.index === gallery.current ? 16 : 7
                    // qmllint enable unqualified
                    height: 7
                    radius: 3.5
                    color: Theme.mutedText
                    Accessible.role: Accessible.Button
                    Accessible.name: "Ir a la imagen " + (dot.index + 1)

                    TapHandler {
                        // qmllint disable unqualified
                        onTapped: gallery.go(dot.index)
                        // qmllint enable unqualified
                    }
                }
            }
        }
    }
}
