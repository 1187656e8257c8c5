/*
 * Serves a flat list of preview lines to views and replaces it as a whole, never row by row.
 */
#include "importlinesmodel.h"

namespace tolvin {

ImportLinesModel::ImportLinesModel(QObject* parent)
    : QAbstractListModel(parent)
{}

void ImportLinesModel::setLines(const QList<Line>& lines)
{
    // The swap must happen between the two reset calls, so that views discard their old rows.
    beginResetModel();
    m_lines = lines;
    endResetModel();
    Q_EMIT countChanged();
}

int ImportLinesModel::rowCount(const QModelIndex& parent) const
{
    // Items have no children, so a valid parent has no rows.
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant ImportLinesModel::data(const QModelIndex& index, int role) const
{
    // Keeps `at` below within bounds for stale or foreign indexes.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Line& line = m_lines.at(index.row());
    switch (role) {
    case TextRole:
    case Qt::DisplayRole:
        return line.text;
    case DetailRole:
        return line.detail;
    case FieldRole:
        return line.field;
    default:
        return {};
    }
}

QHash<int, QByteArray> ImportLinesModel::roleNames() const
{
    return {{TextRole, "text"}, {DetailRole, "detail"}, {FieldRole, "field"}};
}

} // namespace tolvin
