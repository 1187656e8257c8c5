import QtQuick
import Qt.labs.qmlmodels
import Tolvin.Ui
import Tolvin.Workspace

// The renderer of each block, by its kind.
DelegateChooser {
    role: "kind"

    DelegateChoice {
        roleValue: "text"

        RichTextBlock {}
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

                width: quote.width - 13
                html: quote.html
                tone: Theme.mutedText
            }
        }
    }
    DelegateChoice {
        roleValue: "table"

        TableBlock {}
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

        FormBlock {}
    }
    DelegateChoice {
        roleValue: "options"

        OptionsBlock {}
    }
    DelegateChoice {
        roleValue: "debt"

        WebNotice {
            text: "Excel listo en tu Tolvin"
            icon: "sheet"
        }
    }
    DelegateChoice {
        roleValue: "document"

        WebNotice {
            text: "Documento listo (PDF/Word) — descárgalo en tu Tolvin"
            icon: "document"
        }
    }
    DelegateChoice {
        roleValue: "image"

        ImageCard {}
    }
    DelegateChoice {
        roleValue: "gallery"

        GalleryBlock {}
    }
    DelegateChoice {
        roleValue: "listing"

        ListingBlock {}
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
