import QtQuick
import Tolvin.MessageContent

// An answer drawn from its blocks: formatted text, tables, quotes, code and the agents' outputs. The
// column says whether a block wants the bubble's whole width (`wide`) and the widest unwrapped one
// (`naturalWidth`), and draws only the blocks near the view.
BlockColumn {
    id: body

    required property MessageDocument document

    spacing: 8

    Repeater {
        model: body.document
        delegate: BlockChooser {
            actions: body.document ? body.document.actions : null
            measured: !body.wide
        }
    }
}
