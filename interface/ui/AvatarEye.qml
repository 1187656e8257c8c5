import QtQuick

// One eye of an agent's face, blinking on a 5.2 s cycle that starts after `delay`.
Rectangle {
    id: eye

    property bool blinking: true
    property int delay: 0

    y: 23
    width: 3.8
    height: 9
    radius: 1.9

    transform: Scale {
        origin.y: 4.5

        SequentialAnimation on yScale {
            running: eye.blinking && eye.visible

            PauseAnimation {
                duration: eye.delay
            }
            SequentialAnimation {
                loops: Animation.Infinite

                PauseAnimation {
                    duration: 4680
                }
                NumberAnimation {
                    to: 0.12
                    duration: 156
                    easing.type: Easing.InOutQuad
                }
                PauseAnimation {
                    duration: 156
                }
                NumberAnimation {
                    to: 1
                    duration: 208
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }
}
