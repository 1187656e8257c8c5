import QtQuick
import Tolvin.Ui
import Tolvin.Signup

// Before the school is made: the designed collection (or the promise of one), what the school
// will be, and "Crear mi escuela".
AgentLead {
    id: page

    required property SignupFlow flow
    readonly property bool creating: page.flow.phase === "creating"

    objectName: "revealPage"
    title: page.flow.hasCollection ? "Esta es tu primera colección" : "Todo listo para crear tu escuela"
    lead: page.flow.hasCollection ? "La dejo en " + page.flow.name + " al crear la escuela. Luego la cambias como quieras."
                                  : "La colección la diseñamos juntos después, con el agente de Insignias."

    CollectionCard {
        objectName: "collectionCard"
        visible: page.flow.hasCollection
        width: page.width
        collectionName: page.flow.collectionName
        badges: page.flow.badges
    }
    Text {
        objectName: "signupSummary"
        width: page.width
        wrapMode: Text.WordWrap
        text: page.flow.summary
        color: Theme.mutedText
        font.family: Theme.fontFamily
        font.pixelSize: 13
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
    Text {
        objectName: "signupError"
        width: page.width
        visible: text !== ""
        wrapMode: Text.WordWrap
        text: page.flow.error
        color: Theme.error
        font.family: Theme.fontFamily
        font.pixelSize: 13
        Accessible.role: Accessible.AlertMessage
        Accessible.name: text
    }
    PillButton {
        objectName: "createSchool"
        fixedWidth: page.width
        enabled: !page.creating
        text: page.creating ? " Creando " + page.flow.name + "…" : "Crear mi escuela"
        onClicked: page.flow.createSchool()

        PulsingDot {
            visible: page.creating
            anchors.verticalCenter: parent.verticalCenter
            anchors.left: parent.left
            anchors.leftMargin: 18
        }
    }
}
