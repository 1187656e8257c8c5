#pragma once

#include "testhttp.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

// A real tolvin-devserver on free loopback ports with a fresh in-memory database, for one test.
class DevServerProcess
{
public:
    DevServerProcess() = default;
    ~DevServerProcess();
    DevServerProcess(const DevServerProcess&) = delete;
    DevServerProcess& operator=(const DevServerProcess&) = delete;

    // Starts it with the seed named ("demo" or "empty") and any further options; false (with the
    // server's own words in `error`) when it did not come up.
    bool start(const QString& seed, const QStringList& extraArguments = {}, QString* error = nullptr);

    // Ends it as a terminal would, and waits.
    void stop();
    // Starts it again, stopped or not, with the same options on the same ports (with a `--db` file,
    // on the same data).
    bool restart(QString* error = nullptr);

    [[nodiscard]] QUrl backendUrl() const;
    [[nodiscard]] QUrl webUrl() const;
    // The image CDN's base, as the server's own answers write it.
    [[nodiscard]] QUrl cdnUrl() const;
    [[nodiscard]] quint16 backendPort() const { return quint16(m_status.value(QStringLiteral("backendPort")).toInt()); }
    [[nodiscard]] QByteArray anonKey() const { return m_status.value(QStringLiteral("anonKey")).toString().toUtf8(); }
    [[nodiscard]] QByteArray serviceKey() const
    {
        return m_status.value(QStringLiteral("serviceKey")).toString().toUtf8();
    }
    [[nodiscard]] QJsonArray accounts() const { return m_status.value(QStringLiteral("accounts")).toArray(); }
    // The first seeded account of a kind: "owner", "admin", "collaborator", "no_school".
    [[nodiscard]] QJsonObject account(const QString& kind) const;

    // Signs in with the demo password over plain HTTP; the access token, empty when refused.
    QByteArray accessToken(TestHttp& http, const QString& email) const;
    // The demo seed's people by role ("owner", "collaborator", "other" for the other school's
    // owner, "no_school"), with their addresses.
    static const QHash<QString, QString>& demoPeople();
    // Their access tokens by role, and "anon" and "service" for the two keys; a role whose sign-in
    // was refused is left out.
    QHash<QString, QByteArray> demoTokens(TestHttp& http) const;

    // Moves the clock that sign-in codes age by `ms` ahead; the answer's status.
    int advanceClock(TestHttp& http, qint64 ms) const;
    // The server's hold: {"table": name} or {"path": "/auth/v1/…"} holds the next answer, {"release":
    // true} sends the held ones, an empty body only asks; how many are held then.
    int hold(TestHttp& http, const QJsonObject& body) const;
    // Switches the chat's fault on ("slow", "cut", "503"…), or off with a null string; the status.
    int setChatFault(TestHttp& http, const QString& fault) const;

    // A table call past every row rule, as the service key: `target` is what follows
    // "/rest/v1/" (the table and its query); written rows come back in the answer.
    TestReply serviceRest(TestHttp& http, const QByteArray& method, const QString& target,
                          const QByteArray& body = {}) const;
    // Its answer's rows, for reads and writes whose answer is a list.
    QJsonArray serviceRows(TestHttp& http, const QByteArray& method, const QString& target,
                           const QByteArray& body = {}) const;

    // Whether the request log at `logPath` (`--request-log`) holds, from byte `from` on, a request of
    // that method whose path starts so, answered with that status.
    [[nodiscard]] static bool logged(const QString& logPath, qint64 from, const QByteArray& method,
                                     const QString& pathPrefix, int status);

    static const QString kDemoPassword;

private:
    QProcess m_process;
    QJsonObject m_status;
    QString m_seed;
    QStringList m_extraArguments;
};
