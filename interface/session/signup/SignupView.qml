import QtQuick
import Tolvin.Ui
import Tolvin.Signup

// The school sign-up, full window: the header of its phase over the current question, the
// designing wait, the collection reveal or the goal questions.
Rectangle {
    id: view

    required property SignupFlow flow
    // The page on screen: the current question, or the phase after the questions.
    readonly property string shown: {
        switch (view.flow.phase) {
        case "questions":
            return view.flow.step;
        case "creating":
            return "reveal";
        case "finishing":
            return "goal";
        default:
            return view.flow.phase;
        }
    }

    readonly property var pages: ({
            "students": "StudentsStep.qml",
            "sport": "SportStep.qml",
            "city": "CityStep.qml",
            "club": "ClubStep.qml",
            "access": "AccessStep.qml",
            "designing": "DesigningPage.qml",
            "reveal": "RevealPage.qml",
            "goal": "GoalPage.qml"
        })

    color: Theme.sheet

    function loadPage() {
        const file = view.pages[view.shown];
        if (file === undefined)
            page.source = "";
        else
            page.setSource(Qt.resolvedUrl(file), {
                "flow": view.flow
            });
    }

    onShownChanged: view.loadPage()
    Component.onCompleted: view.loadPage()

    SignupHeader {
        id: header

        anchors.top: parent.top
        // Below the window's drag strip and the menu button.
        anchors.topMargin: 28
        anchors.left: parent.left
        anchors.right: parent.right
        flow: view.flow
    }

    Flickable {
        id: scroller

        objectName: "signupScroller"
        anchors.top: header.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        contentWidth: width
        contentHeight: Math.max(height, page.height + 48)
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        // The shown page, made afresh whenever another shows (it takes the focus its first field
        // wants); the flow is handed over before its bindings first run.
        Loader {
            id: page

            objectName: "signupPage"
            // A fixed top: the page grows downwards as a step opens more, nothing above it moves.
            x: Math.round((scroller.width - width) / 2)
            y: Math.max(24, Math.round(scroller.height * 0.1))
            width: Math.min(460, scroller.width - 48)
        }
    }
}
