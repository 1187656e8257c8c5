import QtQuick
import Tolvin.Ui
import Tolvin.Routines

// The schedule editor of the create form and the detail view: the kind, the fields that kind
// uses, and the live description under them.
Column {
    id: fields

    required property ScheduleEditor editor
    readonly property bool timed: fields.editor.kind !== "hourly" && fields.editor.kind !== "interval"
    readonly property bool interval: fields.editor.kind === "interval"

    signal escaped

    spacing: 10

    ChoiceField {
        objectName: "scheduleKind"
        width: fields.width
        label: "Cuándo ejecutarse"
        options: fields.editor.kinds
        value: fields.editor.kind
        onChosen: value => fields.editor.kind = value
    }
    Row {
        visible: fields.timed
        width: fields.width
        spacing: 10

        TimeField {
            objectName: "scheduleTime"
            width: 96
            label: "Hora"
            time: fields.editor.atTime
            onEdited: time => fields.editor.atTime = time
            onEscaped: fields.escaped()
        }
        ChoiceField {
            objectName: "scheduleWeekday"
            visible: fields.editor.kind === "weekly"
            width: fields.width - 96 - 10
            label: "Día"
            options: fields.editor.weekdays
            value: fields.editor.weekday
            onChosen: value => fields.editor.weekday = value
        }
        ChoiceField {
            objectName: "scheduleMonthDay"
            visible: fields.editor.kind === "monthly"
            width: fields.width - 96 - 10
            label: "Día del mes"
            options: fields.editor.monthDays
            value: fields.editor.monthDay
            onChosen: value => fields.editor.monthDay = value
        }
    }
    Row {
        visible: fields.interval
        width: fields.width
        spacing: 10

        ChoiceField {
            objectName: "schedulePeriod"
            width: fields.width - 2 * 86 - 20
            label: "Cada"
            options: fields.editor.periods
            value: fields.editor.everyMinutes
            onChosen: value => fields.editor.everyMinutes = value
        }
        TimeField {
            objectName: "scheduleWindowStart"
            width: 86
            label: "Entre"
            time: fields.editor.windowStart
            onEdited: time => fields.editor.windowStart = time
            onEscaped: fields.escaped()
        }
        TimeField {
            objectName: "scheduleWindowEnd"
            width: 86
            label: "Y"
            time: fields.editor.windowEnd
            onEdited: time => fields.editor.windowEnd = time
            onEscaped: fields.escaped()
        }
    }
    Text {
        objectName: "scheduleDescription"
        width: fields.width
        text: fields.editor.description
        wrapMode: Text.Wrap
        color: Theme.mutedText
        font.family: Theme.fontFamily
        font.pixelSize: 12
        Accessible.role: Accessible.StaticText
        Accessible.name: text
    }
}
