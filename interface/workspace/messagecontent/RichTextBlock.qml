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
    // Whether the unwrapped width is wanted: measuring lays the text out a second time at every
    // change, which an answer drawn at full width does not need.
    property bool measured: true
    // The unwrapped width, which the text edit reckons apart from the width it is given.
    readonly property real naturalWidth: rich.measured ? rich.implicitWidth : 0
    // Each link's address and words, for screen readers.
    readonly property var links: {
        const found = [];
        const pattern = /<a [^>]*href="([^"]*)"[^>]*>([\s\S]*?)<\/a>/g;
        let match;
        while ((match = pattern.exec(rich.html)) !== null)
            found.push({
                href: match[1].replace(/&amp;/g, "&"),
                label: match[2].replace(/<[^>]*>/g, "").replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, "\"").replace(/&#39;/g, "'").replace(/&amp;/g, "&")
            });
        return found;
    }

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

    // Over a growing count, so that a text growing as it streams keeps its link items.
    Repeater {
        model: GrowingCount {
            count: rich.links.length
        }

        delegate: Item {
            id: link

            required property int index
            readonly property var target: rich.links[link.index] ?? {
                href: "",
                label: ""
            }

            width: 1
            height: 1
            Accessible.role: Accessible.Link
            Accessible.name: link.target.label
            Accessible.onPressAction: rich.actions.followLink(link.target.href)
        }
    }

    HoverHandler {
        cursorShape: rich.hoveredLink !== "" ? Qt.PointingHandCursor : Qt.IBeamCursor
    }
}
