import QtQuick
import Tolvin.Ui

// The Tolvin wordmark, black or inverted with the theme, `size` pixels tall.
Image {
    property int size: 28

    source: Theme.dark ? "qrc:/qt/qml/Tolvin/Ui/logos/tolvin-25-wordmark-invertido.svg"
                       : "qrc:/qt/qml/Tolvin/Ui/logos/tolvin-25-wordmark-negro.svg"
    sourceSize.height: size
    fillMode: Image.PreserveAspectFit
    Accessible.role: Accessible.Graphic
    Accessible.name: "Tolvin"
}
