/*
 * Serves a list of choices to a Qt view and keeps the chosen values in a separate set, matched by
 * value when a row is read. Replacing the choices therefore leaves the chosen set as it was.
 */
#include "choicemodel.h"

namespace tolvin {

ChoiceModel::ChoiceModel(QObject* parent)
    : QAbstractListModel(parent)
{}

void ChoiceModel::setChoices(const QList<signup::Choice>& choices)
{
    beginResetModel();
    m_choices = choices;
    endResetModel();
}

void ChoiceModel::setChosen(const QSet<QString>& chosen)
{
    const QSet<QString> before = m_chosen;
    m_chosen = chosen;
    for (int row = 0; row < m_choices.size(); ++row) {
        const QString& value = m_choices.at(row).value;
        // Only rows whose mark flips are announced: going from {a, b} to {b, c} signals a and c,
        // while b stays quiet. The new set is already stored, so a view that reads back sees it.
        if (before.contains(value) != chosen.contains(value))
            Q_EMIT dataChanged(index(row), index(row), {ChosenRole});
    }
}

int ChoiceModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_choices.size());
}

QVariant ChoiceModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const signup::Choice& choice = m_choices.at(index.row());
    switch (role) {
    case ValueRole:
        return choice.value;
    case LabelRole:
    case Qt::DisplayRole:
        return choice.label;
    case HintRole:
        return choice.hint;
    case ChosenRole:
        return m_chosen.contains(choice.value);
    default:
        return {};
    }
}

QHash<int, QByteArray> ChoiceModel::roleNames() const
{
    return {{ValueRole, "value"}, {LabelRole, "label"}, {HintRole, "hint"}, {ChosenRole, "chosen"}};
}

} // namespace tolvin
