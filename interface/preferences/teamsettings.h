#pragma once

#include "runningtasks.h"

#include <QAbstractListModel>
#include <QJsonObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

class TablesClient;

// The "Equipo" section while it is shown: one row per area of the school's work with its level of
// autonomy, read from the school's delegation map and written one area at a time. A choice shows
// at once and comes back when it cannot be stored. GUI thread.
class TeamSettings : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Supplied by the settings dialog")
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        LabelRole,
        LevelRole,
        MinorsRole,
        SoonRole,
        SavingRole,
    };
    Q_ENUM(Role)

    static inline const QString kSaveError = QStringLiteral("No pude guardar el cambio. Inténtalo otra vez.");

    TeamSettings(TablesClient& tables, QString school, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] bool loaded() const { return m_loaded; }
    [[nodiscard]] QString error() const { return m_error; }
    // The level shown for a domain.
    [[nodiscard]] Q_INVOKABLE QString levelOf(const QString& domain) const;

    // "off", "suggest" or "auto" for a domain that has a selector; "auto" never for minors' data.
    Q_INVOKABLE void choose(const QString& domain, const QString& level);

    [[nodiscard]] bool idle() const { return m_tasks.idle(); }

Q_SIGNALS:
    void loadedChanged();
    void errorChanged();

private:
    QCoro::Task<> load();
    QCoro::Task<> save(QString domain, QString level, QJsonValue before);
    void changedRow(const QString& domain);

    TablesClient& m_tables;
    QString m_school;
    QJsonObject m_map;
    QSet<QString> m_saving;
    bool m_loaded = false;
    QString m_error;
    RunningTasks m_tasks;
};

} // namespace tolvin
