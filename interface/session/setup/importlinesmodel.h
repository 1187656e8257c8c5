#pragma once

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

// Lines of an import preview, each a main text and an optional second one: the columns with the
// field each fills, the sample rows, the rows that do not come in. Empty until a preview comes.
class ImportLinesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the student import")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { TextRole = Qt::UserRole + 1, DetailRole, FieldRole };

    struct Line {
        QString text;
        QString detail;
        int field = 0; // the column's place in the field list
    };

    explicit ImportLinesModel(QObject* parent = nullptr);

    void setLines(const QList<Line>& lines);
    [[nodiscard]] const QList<Line>& lines() const { return m_lines; }
    [[nodiscard]] int count() const { return int(m_lines.size()); }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QList<Line> m_lines;
};

} // namespace tolvin
