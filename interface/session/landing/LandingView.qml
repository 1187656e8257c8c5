import QtQuick
import Tolvin.Ui
import Tolvin.Landing

// The first view of a newcomer: the agents' stories on the left (on wide windows) and the pitch
// with the way into the sign-up and the way to the password sign-in on the right.
Rectangle {
    id: view

    required property LandingController landing
    readonly property bool wide: width >= 768

    signal signupRequested
    signal loginRequested

    color: Theme.sheet

    Component.onCompleted: view.landing.show()
    Component.onDestruction: view.landing.hide()

    StoryPanel {
        id: stories

        objectName: "landingStories"
        visible: view.wide
        width: view.wide ? Math.round(view.width * 1.3 / 2.3) : 0
        height: view.height
        landing: view.landing
    }
    PitchColumn {
        x: stories.width
        width: view.width - stories.width
        height: view.height
        landing: view.landing
        onSignupRequested: view.signupRequested()
        onLoginRequested: view.loginRequested()
    }
}
