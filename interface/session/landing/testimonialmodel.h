#pragma once

#include <QAbstractListModel>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

// What three schools say of the product: the quote, who says it, their role and club, and the
// club's logo on the image CDN.
class TestimonialModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the landing")

public:
    enum Role { QuoteRole = Qt::UserRole + 1, PersonRole, RoleRole, LogoRole };

    explicit TestimonialModel(QUrl cdnBase, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    QUrl m_cdnBase;
};

} // namespace tolvin
