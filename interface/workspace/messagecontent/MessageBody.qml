import QtQuick
import Tolvin.MessageContent

// An answer drawn from its blocks: formatted text, tables, quotes, code and the agents' outputs.
Column {
    id: body

    required property MessageDocument document
    // Rich blocks (tables, charts, forms) take the whole width of the bubble.
    readonly property bool wide: {
        for (let i = 0; i < blocks.count; ++i) {
            const item = blocks.itemAt(i);
            if (item && item.wide)
                return true;
        }
        return false;
    }
    readonly property real naturalWidth: {
        let widest = 0;
        for (let i = 0; i < blocks.count; ++i) {
            const item = blocks.itemAt(i);
            if (item)
                widest = Math.max(widest, item.naturalWidth ?? item.implicitWidth);
        }
        return widest;
    }

    spacing: 8

    Repeater {
        id: blocks

        model: body.document
        delegate: BlockChooser {
            actions: body.document ? body.document.actions : null
        }
    }
}
