import QtQuick
import Tolvin.Ui
import Tolvin.Session
import Tolvin.Signup
import Tolvin.Landing
import Tolvin.Workspace
import Tolvin.App
import Tolvin.Bridge

// The window's whole content: one full-window view per session status.
Rectangle {
    id: root

    objectName: "rootView"
    color: Theme.background

    Component.onCompleted: RootController.bootstrap()

    TipStyle {}

    // Decorations keep still while nobody looks at them: a hidden or minimised window is never
    // the active one either.
    Binding {
        target: Theme
        property: "windowAway"
        value: !root.Window.active
    }

    // Below the views, which draw only their backgrounds there: presses on empty space at the top
    // reach it.
    DragStrip {
        objectName: "rootDragStrip"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
    }

    Loader {
        id: view

        objectName: "rootContent"
        anchors.fill: parent
        sourceComponent: {
            switch (RootController.view) {
            case RootController.Landing:
                return landingView;
            case RootController.Signup:
                // The flow is made just before the view asks for it.
                return RootController.signup ? signupView : loadingView;
            case RootController.Password:
                return passwordView;
            case RootController.Code:
                return codeView;
            case RootController.Offline:
                return offlineView;
            case RootController.Support:
                return supportView;
            case RootController.NoSchool:
                return noSchoolView;
            case RootController.Welcome:
                return welcomeView;
            case RootController.Workspace:
                // The workspace is made just after the view asks for it.
                return RootController.workspace ? workspaceView : loadingView;
            default:
                return loadingView;
            }
        }
    }

    // Where the desktop shows no menu bar of its own, the application menu opens from here.
    IconButton {
        id: menuButton

        objectName: "applicationMenuButton"
        visible: DesktopBridge.menuInWindow
        x: 6
        y: 4
        width: 30
        height: 30
        icon: "menu"
        iconSize: 16
        tip: "Menú de Tolvin Agents"
        onClicked: {
            const corner = menuButton.mapToGlobal(0, menuButton.height);
            DesktopBridge.openApplicationMenu(corner);
        }
    }

    Component {
        id: loadingView

        Item {
            objectName: "loadingView"

            PulsingDot {
                objectName: "loadingDot"
                anchors.centerIn: parent
            }
        }
    }
    Component {
        id: passwordView

        PasswordSignInView {
            objectName: "passwordView"
            signIn: RootController.passwordSignIn
            onCodeRequested: RootController.showCodeSignIn()
            onLandingRequested: RootController.showLanding()
            onSignupRequested: RootController.startSignup()
        }
    }
    Component {
        id: landingView

        LandingView {
            objectName: "landingView"
            landing: RootController.landing
            onSignupRequested: RootController.startSignup()
            onLoginRequested: RootController.showPasswordSignIn()
        }
    }
    Component {
        id: signupView

        SignupView {
            objectName: "signupView"
            flow: RootController.signup
        }
    }
    Component {
        id: codeView

        CodeSignInView {
            objectName: "codeView"
            signIn: RootController.codeSignIn
            onBack: RootController.showPasswordSignIn()
            onOpenRequested: address => RootController.openExternal(address)
        }
    }
    Component {
        id: offlineView

        NoticeView {
            objectName: "offlineView"
            title: "Sin conexión"
            body: "Tu sesión sigue activa, pero no llegamos a Tolvin. Comprueba la red y reintenta."
            buttonText: "Reintentar"
            onButtonClicked: RootController.bootstrap()
        }
    }
    Component {
        id: noSchoolView

        NoticeView {
            objectName: "noSchoolView"
            title: "Tu cuenta aún no tiene escuela"
            body: "Créala ahora desde aquí, o entra con la cuenta de tu club si ya trabajáis con Tolvin."
            buttonText: "Crear mi escuela"
            onButtonClicked: RootController.startSignup()
            linkText: "Cambiar de cuenta"
            onLinkClicked: RootController.signOut()
        }
    }
    Component {
        id: supportView

        SupportPickerView {
            objectName: "supportView"
            picker: RootController.picker
            onSignOutRequested: RootController.signOut()
        }
    }
    Component {
        id: welcomeView

        WelcomeCarousel {
            objectName: "welcomeView"
            onFinished: RootController.finishWelcome()
        }
    }
    Component {
        id: workspaceView

        WorkspaceView {
            workspace: RootController.workspace
            picker: RootController.picker
        }
    }
}
