pragma ComponentBehavior: Bound

import QtQuick
import Tolvin.Ui
import Tolvin.Signup

// The school sign-up, full window: the header of its phase over the current question, the
// designing wait, the collection reveal or the goal questions.
Rectangle {
    id: view

    required property SignupFlow flow

    color: Theme.sheet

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

        Loader {
            id: page

            objectName: "signupPage"
            x: Math.round((scroller.width - width) / 2)
            // A fixed top: the page grows downwards as a step opens more, nothing above it moves.
            y: Math.max(24, Math.round(scroller.height * 0.1))
            width: Math.min(460, scroller.width - 48)
            sourceComponent: {
                switch (view.flow.phase) {
                case "designing":
                    return designing;
                case "reveal":
                case "creating":
                    return reveal;
                case "goal":
                case "finishing":
                    return goal;
                default:
                    break;
                }
                switch (view.flow.step) {
                case "students":
                    return students;
                case "sport":
                    return sport;
                case "city":
                    return city;
                case "club":
                    return club;
                case "access":
                    return access;
                default:
                    return null;
                }
            }
        }
    }

    Component {
        id: students

        StudentsStep {
            flow: view.flow
        }
    }
    Component {
        id: sport

        SportStep {
            flow: view.flow
        }
    }
    Component {
        id: city

        CityStep {
            flow: view.flow
        }
    }
    Component {
        id: club

        ClubStep {
            flow: view.flow
        }
    }
    Component {
        id: access

        AccessStep {
            flow: view.flow
        }
    }
    Component {
        id: designing

        AgentLead {
            objectName: "designingPage"
            lead: "Insignias de tu deporte para que tus alumnos tengan algo que conseguir desde el primer día."
            title: "Diseñando la primera colección de " + view.flow.name
            busy: true
        }
    }
    Component {
        id: reveal

        RevealPage {
            flow: view.flow
        }
    }
    Component {
        id: goal

        GoalPage {
            flow: view.flow
        }
    }
}
