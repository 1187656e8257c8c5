pragma ComponentBehavior: Bound

import QtQuick
import Tolvin.Ui
import Tolvin.Landing

// The agents' stories: every picture stacked and the shown one faded in, its sample chat, its
// agent and title, and one segment per story that fills while it shows.
Item {
    id: panel

    required property LandingController landing
    readonly property StoryCarousel carousel: panel.landing.carousel

    clip: true

    Binding {
        target: panel.carousel
        property: "hovered"
        value: hover.hovered
    }
    Binding {
        target: panel.carousel
        property: "reducedMotion"
        value: Theme.reducedMotion
    }
    Binding {
        target: panel.carousel
        property: "away"
        value: Theme.windowAway
    }
    HoverHandler {
        id: hover
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.onLight
    }

    Repeater {
        model: panel.landing.stories

        Item {
            id: slide

            required property int index
            required property string agent
            required property string colour
            required property string hex
            required property url image
            required property real imageY
            required property string title
            required property string userMessage
            required property string voiceNote
            required property string agentMessage
            readonly property bool shown: panel.carousel.current === slide.index

            objectName: "story_" + index
            width: panel.width
            height: panel.height
            opacity: slide.shown ? 1 : 0
            visible: opacity > 0

            Behavior on opacity {
                NumberAnimation {
                    duration: Theme.reducedMotion ? 0 : 500
                }
            }

            Image {
                id: picture

                anchors.fill: parent
                source: slide.image
                asynchronous: true
                fillMode: Image.PreserveAspectCrop
                verticalAlignment: slide.imageY < 0.45 ? Image.AlignTop : Image.AlignVCenter
                sourceSize.width: 960
                Accessible.ignored: true
                // Decoded or failed, it no longer holds the stories back.
                onStatusChanged: if (status === Image.Ready || status === Image.Error)
                    panel.carousel.markReady(slide.index)
            }
            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    GradientStop {
                        position: 0
                        color: Theme.storyShadeTop
                    }
                    GradientStop {
                        position: 0.3
                        color: "transparent"
                    }
                    GradientStop {
                        position: 0.55
                        color: "transparent"
                    }
                    GradientStop {
                        position: 1
                        color: Theme.storyShadeBottom
                    }
                }
            }
            SampleChat {
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.topMargin: 76
                anchors.rightMargin: 24
                width: Math.min(300, parent.width - 48)
                shown: slide.shown
                agent: slide.agent
                colour: slide.colour
                userMessage: slide.userMessage
                voiceNote: slide.voiceNote
                agentMessage: slide.agentMessage
            }
            Column {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.margins: 32
                spacing: 14

                Rectangle {
                    width: chip.implicitWidth + 28
                    height: 30
                    radius: 15
                    color: Theme.storyChip

                    Row {
                        id: chip

                        anchors.centerIn: parent
                        spacing: 8

                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 8
                            height: 8
                            radius: 4
                            color: slide.hex
                        }
                        Text {
                            text: slide.agent
                            color: Theme.onColor
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                        }
                    }
                }
                Text {
                    objectName: "storyTitle"
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: slide.title
                    color: Theme.onColor
                    font.family: Theme.fontFamily
                    font.pixelSize: panel.width > 700 ? 34 : 26
                    font.weight: Font.Bold
                    Accessible.role: Accessible.StaticText
                    Accessible.name: slide.shown ? text : ""
                }
            }
        }
    }

    Row {
        objectName: "storySegments"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 16
        // Below the window's drag strip and the menu button.
        anchors.topMargin: 44
        spacing: 6
        Accessible.role: Accessible.PageTabList
        Accessible.name: "Los agentes de Tolvin"

        Repeater {
            model: panel.landing.stories

            Rectangle {
                id: segment

                required property int index
                required property string agent
                readonly property real filled: {
                    if (segment.index < panel.carousel.current)
                        return 1;
                    if (segment.index > panel.carousel.current)
                        return 0;
                    // Without motion the shown story's segment is simply full.
                    return Theme.reducedMotion ? 1 : panel.carousel.progress(Theme.tick);
                }

                objectName: "segment_" + index
                width: (parent.width - 4 * 6) / 5
                height: 12
                color: "transparent"
                activeFocusOnTab: true
                Keys.onSpacePressed: panel.carousel.show(segment.index)
                Keys.onReturnPressed: panel.carousel.show(segment.index)
                Accessible.role: Accessible.PageTab
                Accessible.name: segment.agent
                Accessible.selected: panel.carousel.current === segment.index
                Accessible.onPressAction: panel.carousel.show(segment.index)

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    height: 3
                    radius: 1.5
                    color: Theme.storyTrack

                    Rectangle {
                        width: parent.width * segment.filled
                        height: parent.height
                        radius: parent.radius
                        color: Theme.onColor
                    }
                }
                FocusRing {
                    anchors.fill: parent
                    visible: segment.activeFocus
                    radius: 4
                }
                TapHandler {
                    onTapped: panel.carousel.show(segment.index)
                }
            }
        }
    }
}
