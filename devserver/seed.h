#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUrl>

namespace tolvin::devserver {

class AuthService;
class Database;

// Fills a fresh database: the accounts only, or a believable demo school that exercises every
// screen of the client. Answers the accounts as {email, userId, kind}.
class Seeder
{
public:
    Seeder(Database& db, AuthService& auth, QString password, QUrl cdnBase);

    QJsonArray seedAccountsOnly();
    QJsonArray seedDemo();
    // The accounts of a database seeded before, with their kinds read from the data.
    QJsonArray describeAccounts();

    // Fixed ids, so that scripts and tests can name them.
    static const QString kOwnerId;
    static const QString kAdminId;
    static const QString kCollaboratorId;
    static const QString kOtherOwnerId;
    static const QString kNoSchoolId;

private:
    QString insert(const QString& table, QJsonObject row);
    QString ago(int minutes) const;
    QString cdn(const QString& path) const;

    void seedSchools();
    void seedTeammates();
    void seedConversations();
    void seedRuns();
    void seedRoutines();
    void seedSchoolData();

    QString message(const QString& conversation, const QString& role, const QString& content, int minutesAgo,
                    const QJsonObject& toolCalls = {});

    Database& m_db;
    AuthService& m_auth;
    QString m_password;
    QUrl m_cdnBase;
    qint64 m_now = 0;
    QHash<QString, QString> m_teammates; // by short key
};

} // namespace tolvin::devserver
