pragma ComponentBehavior: Bound

import QtQuick
import Tolvin.Ui
import Tolvin.MessageContent

// Formatted text: selectable, links handed to the conversation, never followed in the window.
TextEdit {
    id: rich

    // What the block may do; offered by the answer's document.
    required property MessageActions actions

    required property string html
    property color tone: Theme.text
    readonly property bool wide: false
    // The unwrapped width, measured apart so that it never depends on the width given.
    readonly property real naturalWidth: measure.implicitWidth

    width: parent ? parent.width : 0
    readOnly: true
    selectByMouse: true
    wrapMode: TextEdit.Wrap
    textFormat: TextEdit.RichText
    // A text edit has no link colour of its own: each link carries the theme's.
    text: rich.html.replace(/<a href=/g, "<a style=\"color:" + Theme.link + "\" href=")
    color: rich.tone
    selectionColor: Theme.accent
    font.family: Theme.fontFamily
    font.pixelSize: 14

    // Read as the plain text it shows; each link is also offered on its own.
    Accessible.role: Accessible.StaticText
    Accessible.name: rich.getText(0, rich.length)

    onLinkActivated: link => rich.actions.followLink(link)

    Repeater {
        model: {
            const links = [];
            const pattern = /<a [^>]*href="([^"]*)"[^>]*>([\s\S]*?)<\/a>/g;
            let match;
            while ((match = pattern.exec(rich.html)) !== null)
                links.push({
                    href: match[1].replace(/&amp;/g, "&"),
                    label: match[2].replace(/<[^>]*>/g, "").replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, "\"").replace(/&#39;/g, "'").replace(/&amp;/g, "&")
                });
            return links;
        }

        delegate: Item {
            id: link

            required property var modelData

            width: 1
            height: 1
            Accessible.role: Accessible.Link
            Accessible.name: link.modelData.label
            Accessible.onPressAction: rich.actions.followLink(link.modelData.href)
        }
    }

    Text {
        id: measure

        visible: false
        textFormat: Text.RichText
        text: rich.html
        font: rich.font
    }
    HoverHandler {
        cursorShape: rich.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
}
