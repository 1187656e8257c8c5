pragma ComponentBehavior: Bound

import QtQuick
import Qt.labs.qmlmodels
import Tolvin.Ui
import Tolvin.MessageContent

// The renderer of each block, by its kind.
DelegateChooser {
    id: chooser

    // Handed to every block that acts.
    property MessageActions actions

    role: "kind"

    DelegateChoice {
        roleValue: "text"

        RichTextBlock {
            actions: chooser.actions
        }
    }
    DelegateChoice {
        roleValue: "quote"

        Row {
            id: quote

            required property string html
            readonly property bool wide: false
            readonly property real naturalWidth: quoteText.naturalWidth + 13

            width: parent ? parent.width : 0
            spacing: 10

            Rectangle {
                width: 3
                height: quoteText.height
                radius: 1.5
                color: Theme.divider
            }
            RichTextBlock {
                id: quoteText

                actions: chooser.actions
                width: quote.width - 13
                html: quote.html
                tone: Theme.mutedText
            }
        }
    }
    DelegateChoice {
        roleValue: "table"

        TableBlock {
            actions: chooser.actions
        }
    }
    DelegateChoice {
        roleValue: "code"

        CodeBlock {
            dark: true
        }
    }
    DelegateChoice {
        roleValue: "plaincode"

        CodeBlock {
            dark: false
        }
    }
    DelegateChoice {
        roleValue: "chart"

        ChartBlock {}
    }
    DelegateChoice {
        roleValue: "form"

        FormBlock {
            actions: chooser.actions
        }
    }
    DelegateChoice {
        roleValue: "options"

        OptionsBlock {
            actions: chooser.actions
        }
    }
    DelegateChoice {
        roleValue: "debt"

        WebNotice {
            actions: chooser.actions
            text: "Excel listo en tu Tolvin"
            icon: "sheet"
        }
    }
    DelegateChoice {
        roleValue: "document"

        WebNotice {
            actions: chooser.actions
            text: "Documento listo (PDF/Word) — descárgalo en tu Tolvin"
            icon: "document"
        }
    }
    DelegateChoice {
        roleValue: "image"

        ImageCard {
            actions: chooser.actions
        }
    }
    DelegateChoice {
        roleValue: "gallery"

        GalleryBlock {
            actions: chooser.actions
        }
    }
    DelegateChoice {
        roleValue: "listing"

        ListingBlock {
            actions: chooser.actions
        }
    }
    DelegateChoice {
        roleValue: "video"

        VideoBlock {}
    }
    DelegateChoice {
        roleValue: "audio"

        AudioBlock {}
    }
}
