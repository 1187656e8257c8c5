#pragma once

#include <QAbstractListModel>
#include <QJsonArray>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

// The badges of a designed collection as the card draws them: name, description, the rarity's
// label and colours, and the letter on the medal. Empty without a collection.
class BadgeModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the sign-up flow")

public:
    enum Role { NameRole = Qt::UserRole + 1, DescriptionRole, RarityRole, RingRole, FillRole, InitialRole };

    explicit BadgeModel(QObject* parent = nullptr);

    void setBadges(const QJsonArray& badges);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    struct Badge {
        QString name;
        QString description;
        QString rarity;
    };
    QList<Badge> m_badges;
};

} // namespace tolvin
