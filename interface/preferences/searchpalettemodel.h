#pragma once

#include "records.h"
#include "runningtasks.h"

#include <QAbstractListModel>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

class TablesClient;

// The search palette while it is open: the query and its scope, the items found (the school's
// agents and the settings sections filtered here, the user's messages, routines and proposals
// searched in the backend 200 ms after the last change, only the latest search's answers shown),
// numbered across their groups, and the selected one. Choosing an item asks the workspace, through
// signals, for what it opens; the palette closes first. GUI thread.
class SearchPaletteModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Supplied by the workspace")
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QString scope READ scope WRITE setScope NOTIFY scopeChanged)
    Q_PROPERTY(int selected READ selected WRITE select NOTIFY selectedChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY itemsChanged)
    // One map a chip: id and label.
    Q_PROPERTY(QVariantList scopes READ scopes CONSTANT)

public:
    enum Role {
        KindRole = Qt::UserRole + 1, // agent, message, routine, action, setting
        GroupRole,
        TitleRole,
        SubtitleRole,
        TrailingRole,
        ShortcutRole, // 1–9 for the first agents in "todos", else 0
        ColorRole,
        SeedRole,
        GoldenRole,
        SelectedRole,
        HeadingRole, // the group's name on its first item, else empty
    };
    Q_ENUM(Role)

    static constexpr int kWaitMs = 200;

    SearchPaletteModel(TablesClient& tables, QString school, QString actingUser, QList<Teammate> teammates,
                       QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] QString query() const { return m_query; }
    void setQuery(const QString& query);
    [[nodiscard]] QString scope() const { return m_scope; }
    void setScope(const QString& scope);
    [[nodiscard]] int selected() const { return m_selected; }
    void select(int index);
    [[nodiscard]] bool searching() const { return m_searching; }
    [[nodiscard]] QString emptyText() const;
    [[nodiscard]] static QVariantList scopes();

    // The arrows: the next or previous item, never past either end.
    Q_INVOKABLE void move(int by);
    // Enter or a click; nothing without such an item.
    Q_INVOKABLE void activate(int index);
    // Ctrl/⌘ with a digit: the n-th agent as filtered, whatever the scope; whether there was one.
    Q_INVOKABLE bool openAgent(int n);
    Q_INVOKABLE void close() { Q_EMIT closeRequested(); }

    [[nodiscard]] bool idle() const { return m_tasks.idle() && !m_wait.isActive(); }

Q_SIGNALS:
    void queryChanged();
    void scopeChanged();
    void selectedChanged();
    void searchingChanged();
    void itemsChanged();
    void closeRequested();
    // A channel key: a teammate's id, or "general".
    void channelRequested(const QString& key);
    void routinesRequested(const QString& key);
    void settingsRequested(const QString& section);
    void actionChosen();

private:
    struct Item {
        QString kind = {};
        QString group = {};
        QString title = {};
        QString subtitle = {};
        QString trailing = {};
        int shortcut = 0;
        QString color = {};
        QString seed = {};
        bool golden = false;
        QString target = {}; // the channel key, or the section of a setting
        bool hasConversation = false;
    };

    QCoro::Task<> search(int request, QString text);
    void startSearch();
    void rebuild();
    void setSearching(bool searching);
    [[nodiscard]] QList<Teammate> filteredAgents() const;
    [[nodiscard]] QString agentName(const std::optional<QString>& teammateId) const;
    [[nodiscard]] static QString channelOf(const std::optional<QString>& teammateId);

    TablesClient& m_tables;
    QString m_school;
    QString m_user;
    QList<Teammate> m_teammates;
    QString m_query;
    QString m_scope = QStringLiteral("todos");
    int m_selected = 0;
    bool m_searching = false;
    int m_request = 0;
    QList<MessageHit> m_messages;
    QList<RoutineHit> m_routines;
    QList<ActionHit> m_actions;
    QList<Item> m_items;
    QTimer m_wait;
    RunningTasks m_tasks;
};

} // namespace tolvin
