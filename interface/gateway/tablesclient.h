#pragma once

#include "fieldrows.h"
#include "records.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace tolvin {

class BackendClient;
class RestQuery;

// Every read and write of the backend's tables, by the names the views use. Each operation either
// raises BackendError (the view shows its own message) or never fails and answers a neutral value;
// the comment on each says which. School first, then the acting user where the data is per user.
class TablesClient : public QObject
{
    Q_OBJECT

public:
    explicit TablesClient(BackendClient& backend, QObject* parent = nullptr);

    // School (raise).
    QCoro::Task<std::optional<QString>> resolveSchoolId(QString userId);
    QCoro::Task<SchoolRef> resolveSchool(QString userId);

    // Teammates.
    QCoro::Task<QList<Teammate>> listTeammates(QString school);                                         // raises
    QCoro::Task<> setTeammatePinOrder(QString school, QString teammateId, std::optional<int> position); // raises
    QCoro::Task<std::optional<Teammate>> duplicateTeammate(QString school, QString teammateId);         // ignores
    QCoro::Task<> deactivateTeammate(QString school, QString teammateId);                               // ignores
    QCoro::Task<> setTeammateColor(QString school, QString teammateId, QString color);                  // ignores
    // An empty colour or description is written as none.
    QCoro::Task<> updateTeammate(QString school, QString teammateId, QString name, QString color,
                                 QString description);                            // raises
    QCoro::Task<> deactivateTeammateInEditor(QString school, QString teammateId); // raises

    // Conversations and messages.
    QCoro::Task<QList<ThreadSummary>> listThreadSummaries(QString school, QString user); // raises (first read)
    QCoro::Task<QList<UiMessage>> loadConversationMessages(QString school, QString conversationId); // raises
    QCoro::Task<> archiveConversation(QString school, QString user, QString conversationId);        // ignores
    QCoro::Task<bool> setMessageFeedback(QString school, QString messageId, int rating,
                                         std::optional<QString> note); // ignores
    QCoro::Task<QHash<QString, std::optional<QString>>> mapConversationTeammates(QString school,
                                                                                 QStringList ids); // ignores

    // Runs.
    QCoro::Task<QList<AgentRun>> listOpenRuns(QString school, QString user);      // raises
    QCoro::Task<> markRunsSeen(QString school, QString user, QStringList runIds); // ignores
    QCoro::Task<> cancelRun(QString school, QString user, QString runId);         // ignores

    // Proposals.
    QCoro::Task<QList<AgentAction>> listProposedActions(QString school); // raises

    // Routines.
    QCoro::Task<QList<Routine>> listRoutines(QString school, std::optional<QString> teammateId);             // raises
    QCoro::Task<std::optional<Routine>> createRoutine(QString school, QJsonObject draft);                    // ignores
    QCoro::Task<> updateRoutine(QString school, QString routineId, QJsonObject patch);                       // raises
    QCoro::Task<> deleteRoutine(QString school, QString routineId);                                          // raises
    QCoro::Task<QList<RoutineRunEntry>> listRoutineRuns(QString school, QString routineName, int count = 8); // ignores

    // Settings, credits and school data.
    QCoro::Task<QJsonObject> getDelegation(QString school);                      // ignores ({})
    QCoro::Task<> setDelegation(QString school, QString domain, QString level);  // raises
    QCoro::Task<std::optional<CreditBalance>> getCredits(QString school);        // ignores (none)
    QCoro::Task<QString> resolveSchoolTimezone(QString school);                  // ignores (default)
    QCoro::Task<std::optional<QJsonObject>> getSchoolModules(QString school);    // ignores (none)
    QCoro::Task<std::optional<QList<FieldRow>>> listConnections(QString school); // ignores
    QCoro::Task<qint64> countSchoolRows(QString table, QString school);          // raises
    QCoro::Task<SetupCounts> loadSetupCounts(QString school);                    // raises

    // Search, with the user's raw query (raise).
    QCoro::Task<QList<MessageHit>> searchMessages(QString school, QString user, QString query);
    QCoro::Task<QList<RoutineHit>> searchRoutines(QString school, QString query);
    QCoro::Task<QList<ActionHit>> searchActions(QString school, QString query);

    static inline const QString kRoutineColumns = QStringLiteral(
        "id, teammate_id, name, instruction, schedule_kind, at_time, weekday, timezone, every_minutes, window_start, "
        "window_end, month_day, is_active, next_run_at, last_run_at, last_status");
    static inline const QStringList kModuleColumns{
        QStringLiteral("golf_profiles_enabled"),      QStringLiteral("golf_live_rounds_enabled"),
        QStringLiteral("golf_championships_enabled"), QStringLiteral("golf_sweepstakes_enabled"),
        QStringLiteral("tennis_profiles_enabled"),    QStringLiteral("grades_module_enabled"),
        QStringLiteral("karate_profiles_enabled"),    QStringLiteral("football_academy_enabled"),
        QStringLiteral("leagues_module_enabled")};
    static inline const QString kDefaultTimezone = QStringLiteral("Europe/Madrid");

    // Pure parts of the algorithms, shared with their tests.
    [[nodiscard]] static QString previewText(const QString& text);
    [[nodiscard]] static std::optional<UiMessage> messageFromRow(const QJsonObject& row);
    [[nodiscard]] static Teammate teammateFromRow(const QJsonObject& row);
    [[nodiscard]] static QString mostFrequentZone(const QJsonArray& rows);

private:
    QCoro::Task<QJsonArray> rows(RestQuery query);
    // The same, each row's fields in the order the server wrote them.
    QCoro::Task<QList<FieldRow>> orderedRows(RestQuery query);
    QCoro::Task<QJsonValue> one(RestQuery query);

    BackendClient& m_backend;
    QSet<QString> m_delegationBusy; // schools whose delegation write is under way

Q_SIGNALS:
    void delegationWritten(const QString& school);
};

} // namespace tolvin
