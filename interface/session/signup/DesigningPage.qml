import QtQuick
import Tolvin.Signup

// While the web API designs the school's first badges.
AgentLead {
    id: page

    required property SignupFlow flow

    objectName: "designingPage"
    lead: "Insignias de tu deporte para que tus alumnos tengan algo que conseguir desde el primer día."
    title: "Diseñando la primera colección de " + page.flow.name
    busy: true
}
