pragma ComponentBehavior: Bound

import QtQuick
import Tolvin.Ui
import Tolvin.Landing

// One school's words at a time, with its logo, who said it, and a dot per testimonial.
Column {
    id: block

    required property LandingController landing

    spacing: 12

    // As tall as the longest quote: they lie on top of each other.
    Item {
        width: parent.width
        height: childrenRect.height

        Repeater {
            model: block.landing.testimonials

            Column {
                id: quote

                required property int index
                required property string quote
                required property string person
                required property string role
                required property url logo
                readonly property bool shown: block.landing.testimonial === quote.index

                width: block.width
                spacing: 10
                opacity: quote.shown ? 1 : 0
                visible: opacity > 0
                Accessible.role: Accessible.StaticText
                Accessible.name: "«" + quote.quote + "» " + quote.person + ", " + quote.role

                Behavior on opacity {
                    NumberAnimation {
                        duration: Theme.reducedMotion ? 0 : 400
                    }
                }

                Text {
                    width: parent.width
                    wrapMode: Text.WordWrap
                    text: "«" + quote.quote + "»"
                    color: Theme.text
                    font.family: Theme.fontFamily
                    font.pixelSize: 14
                    font.italic: true
                    lineHeight: 1.2
                }
                Row {
                    spacing: 10

                    Image {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 32
                        height: 32
                        source: quote.logo
                        asynchronous: true
                        sourceSize.width: 64
                        fillMode: Image.PreserveAspectFit
                        Accessible.ignored: true
                    }
                    Column {
                        anchors.verticalCenter: parent.verticalCenter

                        Text {
                            text: quote.person
                            color: Theme.text
                            font.family: Theme.fontFamily
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                        }
                        Text {
                            text: quote.role
                            color: Theme.mutedText
                            font.family: Theme.fontFamily
                            font.pixelSize: 12
                        }
                    }
                }
            }
        }
    }
    Row {
        spacing: 6

        Repeater {
            model: block.landing.testimonials

            Rectangle {
                required property int index

                width: 6
                height: 6
                radius: 3
                color: block.landing.testimonial === index ? Theme.text : Theme.divider
            }
        }
    }
}
