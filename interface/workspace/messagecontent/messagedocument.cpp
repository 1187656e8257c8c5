/*
 * Keeps the rows of a list model in step with an answer's Markdown. New text goes through the
 * growing parse, the resulting blocks are compared with the rows, and only rows that differ are
 * rebuilt, removed or added. Output blocks also have their JSON read once, when their row is
 * built, so `data` only hands out stored values.
 */
#include "messagedocument.h"

#include "outputpayloads.h"

namespace tolvin {

MessageDocument::MessageDocument(const QUrl& cdnBase, MessageActions* actions, QObject* parent)
    : QAbstractListModel(parent)
    , m_cdnBase(cdnBase)
    , m_actions(actions)
    , m_parse(cdnBase)
{}

// The row starts with `done` false, so a block whose content changes loses its sent mark.
MessageDocument::Row MessageDocument::rowFor(const markdown::Block& block) const
{
    using markdown::BlockKind;
    // These kinds are drawn from the block itself; they skip the JSON reading and keep an empty
    // state.
    static const QList<BlockKind> drawnAsText{BlockKind::Text, BlockKind::Quote, BlockKind::Table, BlockKind::Code,
                                              BlockKind::PlainCode};
    if (drawnAsText.contains(block.kind))
        return {block, {}, block.data};
    const payloads::Parsed parsed = payloads::parse(block.kind, block.text, m_cdnBase);
    return {block, payloads::stateName(parsed.state), parsed.data};
}

void MessageDocument::setMarkdown(const QString& markdown)
{
    if (markdown == m_parse.text())
        return;
    // Rows before `from` are the same as before.
    qsizetype from = 0;
    const QList<markdown::Block> blocks = m_parse.parse(markdown, from);
    const qsizetype shared = std::min(blocks.size(), m_rows.size());
    // With 5 rows, 6 blocks and `from` at 4, only row 4 is compared here, and row 5 is inserted
    // below.
    for (qsizetype i = from; i < shared; ++i) {
        // An equal block keeps its row untouched, and with it the `done` mark.
        if (blocks.at(i) == m_rows.at(i).block)
            continue;
        m_rows[i] = rowFor(blocks.at(i));
        Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
    if (m_rows.size() > blocks.size()) {
        // The range is inclusive and must be announced before the rows change: going from 5 rows
        // to 3 removes rows 3 to 4.
        beginRemoveRows({}, int(blocks.size()), int(m_rows.size()) - 1);
        m_rows.resize(blocks.size());
        endRemoveRows();
    } else if (blocks.size() > m_rows.size()) {
        beginInsertRows({}, int(m_rows.size()), int(blocks.size()) - 1);
        for (qsizetype i = m_rows.size(); i < blocks.size(); ++i)
            m_rows.append(rowFor(blocks.at(i)));
        endInsertRows();
    }
}

int MessageDocument::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MessageDocument::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case KindRole:
        return int(row.block.kind);
    case HtmlRole:
        return row.block.html;
    case BlockTextRole:
        return row.block.text;
    case DataRole:
        return row.data;
    case StateRole:
        return row.state;
    case DoneRole:
        return row.done;
    default:
        return {};
    }
}

bool MessageDocument::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != DoneRole || !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    Row& row = m_rows[index.row()];
    // Setting the value it already has succeeds without a signal, so views are not refreshed for
    // nothing.
    if (row.done == value.toBool())
        return true;
    row.done = value.toBool();
    Q_EMIT dataChanged(index, index, {DoneRole});
    return true;
}

QHash<int, QByteArray> MessageDocument::roleNames() const
{
    return {{KindRole, "kind"},    {HtmlRole, "html"},          {BlockTextRole, "blockText"},
            {DataRole, "payload"}, {StateRole, "payloadState"}, {DoneRole, "done"}};
}

} // namespace tolvin
