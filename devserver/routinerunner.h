#pragma once

#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <QUrl>

namespace tolvin::devserver {

class ChangeFeed;
class Database;
class HttpExchange;

// The backend's side of routines. Every minute, each active routine whose next run has come opens
// a conversation with its agent whose first message begins "⏰ Rutina «{name}»", starts a run there
// (which clients see as any other), has the demo agent answer its instruction, and moves its next
// run on by its schedule; `last_run_at` and `last_status` ("running", then "ok") follow.
class RoutineRunner : public QObject
{
    Q_OBJECT

public:
    RoutineRunner(Database& db, ChangeFeed& feed, int answerDelayMs, QObject* parent = nullptr);

    void setCdnBase(const QUrl& base) { m_cdnBase = base; }
    // Wakes every minute from now on.
    void start();
    // Runs the routines that are due; how many started.
    int runDue();
    // POST /dev/routines: {} runs those due now, {"id": routine} runs that one at once; answers
    // {"ran": n}.
    void handle(HttpExchange& exchange);

private:
    void run(const QJsonObject& routine);
    void answer(const QJsonObject& routine, const QString& conversationId, const QString& runId);
    [[nodiscard]] QJsonObject routineRow(const QString& id);
    void publish(const QString& table, const QString& type, const QJsonObject& row, const QJsonObject& old = {});

    Database& m_db;
    ChangeFeed& m_feed;
    int m_answerDelayMs;
    QUrl m_cdnBase;
    QTimer m_clock;
};

} // namespace tolvin::devserver
