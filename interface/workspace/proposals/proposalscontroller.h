#pragma once

#include "records.h"
#include "runningtasks.h"
#include "webapioperations.h"

#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tolvin {

class TablesClient;
class WebApiOperations;

// The pending proposals of the conversation on display, each to approve or reject; what the web
// API answers shows for a few seconds. Lives with its conversation, on the GUI thread.
class ProposalsController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Supplied by the conversation")
    Q_PROPERTY(QVariantList cards READ cards NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(int hidden READ hidden NOTIFY changed)
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY changed)
    Q_PROPERTY(QStringList deciding READ deciding NOTIFY changed)
    Q_PROPERTY(bool bannerShown READ bannerShown NOTIFY changed)
    Q_PROPERTY(bool bannerOk READ bannerOk NOTIFY changed)
    Q_PROPERTY(QString bannerText READ bannerText NOTIFY changed)
    Q_PROPERTY(QString channelName READ channelName CONSTANT)
    Q_PROPERTY(QString channelColor READ channelColor CONSTANT)

public:
    struct Parts {
        TablesClient* tables = nullptr;
        WebApiOperations* operations = nullptr;
    };
    // A title as the cards show it: the subject, and the action when the title names one.
    struct Title {
        QString subject;
        QString action;

        friend bool operator==(const Title&, const Title&) = default;
    };

    static constexpr int kShownUntilExpanded = 3;
    static constexpr int kRunningReloadMs = 2500;
    static constexpr int kIdleReloadMs = 15000;
    static constexpr int kBannerMs = 6000;

    ProposalsController(Parts parts, QString school, QString channelName, QString channelColor,
                        QObject* parent = nullptr);

    [[nodiscard]] static Title splitTitle(const QString& title);

    // The conversation on display and whether its channel works: both restart the reloads.
    void setConversation(const std::optional<QString>& conversationId);
    void setRunning(bool running);
    void setBannerDuration(int ms) { m_bannerTimer.setInterval(ms); }

    [[nodiscard]] QVariantList cards() const;
    [[nodiscard]] int count() const { return int(m_actions.size()); }
    [[nodiscard]] int hidden() const;
    [[nodiscard]] bool expanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // The proposals whose decision is on its way.
    [[nodiscard]] QStringList deciding() const { return m_deciding; }
    // The answer to the last decision, for a few seconds.
    [[nodiscard]] bool bannerShown() const { return m_banner.has_value(); }
    [[nodiscard]] bool bannerOk() const { return m_banner && m_banner->ok; }
    [[nodiscard]] QString bannerText() const { return m_banner ? m_banner->summary : QString(); }
    [[nodiscard]] QString channelName() const { return m_channelName; }
    [[nodiscard]] QString channelColor() const { return m_channelColor; }
    [[nodiscard]] const QList<AgentAction>& actions() const { return m_actions; }
    [[nodiscard]] bool idle() const { return m_tasks.idle(); }

    Q_INVOKABLE void approve(const QString& id);
    Q_INVOKABLE void reject(const QString& id);
    Q_INVOKABLE void reload();

Q_SIGNALS:
    void changed();
    // A decision came back: the workspace reads again what it may have changed.
    void decided();
    // A read went out; for tests.
    void loaded();

private:
    QCoro::Task<> load(quint64 generation);
    QCoro::Task<> decide(QString id, QString decision);
    void restart();

    Parts m_parts;
    QString m_school;
    QString m_channelName;
    QString m_channelColor;
    std::optional<QString> m_conversationId;
    bool m_running = false;
    QList<AgentAction> m_actions;
    bool m_expanded = false;
    QStringList m_deciding;
    std::optional<ActionDecision> m_banner;
    quint64 m_generation = 0;
    QTimer m_reload;
    QTimer m_bannerTimer;
    RunningTasks m_tasks;
};

} // namespace tolvin
