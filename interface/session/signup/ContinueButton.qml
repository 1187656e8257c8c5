import QtQuick
import Tolvin.Ui

// "Seguir" under a step: full width, dark, enabled once the step can be answered.
PillButton {
    objectName: "signupContinue"
    fixedWidth: parent ? parent.width : 0
    text: "Seguir"
}
