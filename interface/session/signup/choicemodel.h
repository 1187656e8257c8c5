#pragma once

#include "signuprules.h"

#include <QAbstractListModel>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

// The buttons or chips a step offers: value, label, an optional hint, and whether each is chosen.
// Empty until its owner fills it.
class ChoiceModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the sign-up flow")

public:
    enum Role { ValueRole = Qt::UserRole + 1, LabelRole, HintRole, ChosenRole };

    explicit ChoiceModel(QObject* parent = nullptr);

    void setChoices(const QList<signup::Choice>& choices);
    // Marks the chosen ones; rows keep their place.
    void setChosen(const QSet<QString>& chosen);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

private:
    QList<signup::Choice> m_choices;
    QSet<QString> m_chosen;
};

} // namespace tolvin
