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
    // Whether formatted text measures its unwrapped width (not needed once the answer is wide).
    property bool measured: true

    role: "kind"

    DelegateChoice {
        roleValue: MessageDocument.Text

        RichTextBlock {
            actions: chooser.actions
            measured: chooser.measured
        }
    }
    DelegateChoice {
        roleValue: MessageDocument.Quote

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
                measured: chooser.measured
                width: quote.width - 13
                html: quote.html
                tone: Theme.mutedText
            }
        }
    }
    DelegateChoice {
        roleValue: MessageDocument.Table

        TableBlock {
            actions: chooser.actions
        }
    }
    DelegateChoice {
        roleValue: MessageDocument.Code

        CodeBlock {
            dark: true
        }
    }
    DelegateChoice {
        roleValue: MessageDocument.PlainCode

        CodeBlock {
            dark: false
        }
    }
    DelegateChoice {
        roleValue: MessageDocument.Chart

        ChartBlock {}
    }
    DelegateChoice {
        roleValue: MessageDocument.Form

        FormBlock {
            actions: chooser.actions
        }
    }
    DelegateChoice {
        roleValue: MessageDocument.Options

        OptionsBlock {
            actions: chooser.actions
        }
    }
    DelegateChoice {
        roleValue: MessageDocument.Debt

        WebNotice {
            actions: chooser.actions
            text: "Excel listo en tu Tolvin"
            icon: "sheet"
        }
    }
    DelegateChoice {
        roleValue: MessageDocument.Document

        WebNotice {
            actions: chooser.actions
            text: "Documento listo (PDF/Word) — descárgalo en tu Tolvin"
            icon: "document"
        }
    }
    DelegateChoice {
        roleValue: MessageDocument.Image

        ImageCard {
            actions: chooser.actions
        }
    }
    DelegateChoice {
        roleValue: MessageDocument.Gallery

        GalleryBlock {
            actions: chooser.actions
        }
    }
    DelegateChoice {
        roleValue: MessageDocument.Listing

        ListingBlock {
            actions: chooser.actions
        }
    }
    DelegateChoice {
        roleValue: MessageDocument.Video

        VideoBlock {}
    }
    DelegateChoice {
        roleValue: MessageDocument.Audio

        AudioBlock {}
    }
}
