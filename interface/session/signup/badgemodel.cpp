/*
 * Turns the JSON badges of a collection into rows for a Qt view. setBadges replaces the whole list
 * inside a model reset, and data reads a row back, passing its stored rarity through
 * signup::rarity to get the label and colours.
 */
#include "badgemodel.h"

#include "signuprules.h"

#include <QJsonObject>

namespace tolvin {

BadgeModel::BadgeModel(QObject* parent)
    : QAbstractListModel(parent)
{}

void BadgeModel::setBadges(const QJsonArray& badges)
{
    beginResetModel();
    m_badges.clear();
    for (const QJsonValue& value : badges) {
        // An entry that is not an object becomes an empty one, so it still takes a row, with three
        // empty strings.
        const QJsonObject badge = value.toObject();
        m_badges.append({badge.value(QStringLiteral("name")).toString(),
                         badge.value(QStringLiteral("description")).toString(),
                         badge.value(QStringLiteral("rarity")).toString()});
    }
    endResetModel();
}

int BadgeModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_badges.size());
}

QVariant BadgeModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Badge& badge = m_badges.at(index.row());
    const signup::Rarity& rarity = signup::rarity(badge.rarity);
    switch (role) {
    case NameRole:
    case Qt::DisplayRole:
        return badge.name;
    case DescriptionRole:
        return badge.description;
    case RarityRole:
        return rarity.label;
    case RingRole:
        return rarity.ring;
    case FillRole:
        return rarity.fill;
    // "ána" gives "Á"; a name that opens with U+1F3C6, two UTF-16 units, keeps both; an empty name
    // gives an empty string.
    case InitialRole:
        // A letter or a whole emoji, never half of one.
        return badge.name.left(!badge.name.isEmpty() && badge.name.front().isHighSurrogate() ? 2 : 1).toUpper();
    default:
        return {};
    }
}

QHash<int, QByteArray> BadgeModel::roleNames() const
{
    return {{NameRole, "name"}, {DescriptionRole, "description"}, {RarityRole, "rarity"}, {RingRole, "ring"},
            {FillRole, "fill"}, {InitialRole, "initial"}};
}

} // namespace tolvin
