/*
 * Runs the development server as a child process and talks to it over HTTP on behalf of a test.
 * Starting it reads one JSON line from its standard output into m_status, and the URLs, keys and
 * seeded accounts are all looked up there, so start() has to succeed before the other calls mean
 * anything. The request helpers build on those lookups and send through the TestHttp the caller
 * passes in. Stopping leaves m_status as it was, which is how a restart finds the ports to ask for
 * again.
 */
#include "devserverprocess.h"

#include <QFile>
#include <QJsonDocument>
#include <QTest>

const QString DevServerProcess::kDemoPassword = QStringLiteral("tolvin-demo-test");

DevServerProcess::~DevServerProcess()
{
    // Runs before m_process is destroyed, so the server is first asked to terminate; QProcess's
    // own destructor would kill it outright.
    stop();
}

void DevServerProcess::stop()
{
    // Does nothing when no server runs, so repeated calls are harmless. Otherwise the server gets
    // five seconds to end by itself before it is killed, and the second wait lets the process
    // state settle before another start().
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool DevServerProcess::start(const QString& seed, const QStringList& extraArguments, QString* error)
{
    QStringList arguments{
        QStringLiteral("--backend-port"),  QStringLiteral("0"), QStringLiteral("--web-port"), QStringLiteral("0"),
        QStringLiteral("--cdn-port"),      QStringLiteral("0"), QStringLiteral("--seed"),     seed,
        QStringLiteral("--demo-password"), kDemoPassword};
    // The caller's options come after the defaults, so a repeated one overrides them; restart()
    // relies on this to replace the zero ports.
    arguments += extraArguments;
    m_seed = seed;
    m_extraArguments = extraArguments;
    m_process.setProgram(QStringLiteral(TOLVIN_DEVSERVER_EXE));
    m_process.setArguments(arguments);
    // Keeps standard error out of the status line and leaves it to be read separately as the
    // failure text.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    // Also ends when the process exits, so a server that fails at once doesn't cost the full 30
    // seconds.
    const bool ready =
        QTest::qWaitFor([this] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, 30000);
    // A failure here returns before m_status is replaced, so after a failed restart the earlier
    // ports are still known.
    if (!ready || !m_process.canReadLine()) {
        if (error)
            *error = QString::fromUtf8(m_process.readAllStandardError());
        return false;
    }
    m_status = QJsonDocument::fromJson(m_process.readLine()).object();
    // A line that isn't a JSON object parses to an empty one and counts as a failed start.
    return !m_status.isEmpty();
}

bool DevServerProcess::restart(QString* error)
{
    stop();
    // The last of a repeated option counts.
    const QStringList ports{
        QStringLiteral("--backend-port"), QString::number(backendPort()),
        QStringLiteral("--web-port"),     QString::number(m_status.value(QStringLiteral("webPort")).toInt()),
        QStringLiteral("--cdn-port"),     QString::number(m_status.value(QStringLiteral("cdnPort")).toInt())};
    const QString seed = m_seed;
    // A copy is needed because start() overwrites m_extraArguments with the list that includes the
    // ports; without putting it back, each restart would add another three port options.
    const QStringList extra = m_extraArguments;
    const bool started = start(seed, extra + ports, error);
    m_extraArguments = extra; // the ports are read from the status line again next time
    return started;
}

QUrl DevServerProcess::backendUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(backendPort()));
}

QUrl DevServerProcess::cdnUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/cdn").arg(m_status.value(QStringLiteral("cdnPort")).toInt()));
}

QUrl DevServerProcess::webUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_status.value(QStringLiteral("webPort")).toInt()));
}

// Gives an empty object when no account has that kind.
QJsonObject DevServerProcess::account(const QString& kind) const
{
    const QJsonArray all = accounts();
    for (const QJsonValue& value : all) {
        if (value.toObject().value(QStringLiteral("kind")).toString() == kind)
            return value.toObject();
    }
    return {};
}

TestReply DevServerProcess::serviceRest(TestHttp& http, const QByteArray& method, const QString& target,
                                        const QByteArray& body) const
{
    // The target is appended as it stands, so its query must already be written as it should
    // appear in a URL.
    return http.send(method, QUrl(backendUrl().toString() + QStringLiteral("/rest/v1/") + target),
                     {{"apikey", anonKey()},
                      {"Authorization", "Bearer " + serviceKey()},
                      {"Content-Type", "application/json"},
                      {"Prefer", "return=representation"}},
                     body);
}

QJsonArray DevServerProcess::serviceRows(TestHttp& http, const QByteArray& method, const QString& target,
                                         const QByteArray& body) const
{
    // An answer that isn't a list, such as an error object, gives an empty array just as no rows
    // would; use serviceRest() where the status matters.
    return serviceRest(http, method, target, body).json().array();
}

int DevServerProcess::advanceClock(TestHttp& http, qint64 ms) const
{
    return http
        .send("POST", QUrl(webUrl().toString() + QStringLiteral("/dev/clock")), {{"Content-Type", "application/json"}},
              QJsonDocument(QJsonObject{{QStringLiteral("advance_ms"), ms}}).toJson(QJsonDocument::Compact))
        .status;
}

int DevServerProcess::hold(TestHttp& http, const QJsonObject& body) const
{
    const TestReply reply =
        http.send(body.isEmpty() ? "GET" : "POST", QUrl(webUrl().toString() + QStringLiteral("/dev/hold")),
                  {{"Content-Type", "application/json"}}, body.isEmpty() ? QByteArray() : QJsonDocument(body).toJson());
    // Gives -1 when the answer has no whole number under "held", which keeps a failed call apart
    // from zero held answers.
    return reply.json().object().value(QStringLiteral("held")).toInt(-1);
}

int DevServerProcess::setChatFault(TestHttp& http, const QString& fault) const
{
    // The test is for a null string, not an empty one: only a null string is sent as JSON null.
    const QJsonValue value = fault.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(fault);
    return http
        .send("POST", QUrl(webUrl().toString() + QStringLiteral("/dev/faults")), {{"Content-Type", "application/json"}},
              QJsonDocument(QJsonObject{{QStringLiteral("chat"), value}}).toJson(QJsonDocument::Compact))
        .status;
}

QByteArray DevServerProcess::accessToken(TestHttp& http, const QString& email) const
{
    // Works for seeded accounts because start() hands the server this same password.
    const TestReply reply = http.send(
        "POST", QUrl(backendUrl().toString() + QStringLiteral("/auth/v1/token?grant_type=password")),
        {{"apikey", anonKey()}, {"Content-Type", "application/json"}},
        QJsonDocument(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), kDemoPassword}})
            .toJson(QJsonDocument::Compact));
    return reply.json().object().value(QStringLiteral("access_token")).toString().toUtf8();
}

// Makes a single pass over what the log holds now and doesn't wait, so a caller expecting a
// request still under way has to poll. A log that can't be opened gives false, the same as no
// match.
bool DevServerProcess::logged(const QString& logPath, qint64 from, const QByteArray& method, const QString& pathPrefix,
                              int status)
{
    QFile log(logPath);
    // Taking the log's size before an action and passing it as `from` leaves out earlier requests.
    // It should fall at the start of a line, since the rest of a cut line wouldn't parse as JSON.
    if (!log.open(QIODevice::ReadOnly) || !log.seek(from))
        return false;
    while (!log.atEnd()) {
        const QJsonObject line = QJsonDocument::fromJson(log.readLine()).object();
        if (line.value(QStringLiteral("method")).toString().toLatin1() == method
            && line.value(QStringLiteral("path")).toString().startsWith(pathPrefix)
            && line.value(QStringLiteral("status")).toInt() == status)
            return true;
    }
    return false;
}

const QHash<QString, QString>& DevServerProcess::demoPeople()
{
    static const QHash<QString, QString> people{
        {QStringLiteral("owner"), QStringLiteral("direccion@lasencinas.es")},
        {QStringLiteral("collaborator"), QStringLiteral("entrenadora@lasencinas.es")},
        {QStringLiteral("other"), QStringLiteral("sensei@dojosakura.es")},
        {QStringLiteral("no_school"), QStringLiteral("familia.ruiz@correo.es")}};
    return people;
}

QHash<QString, QByteArray> DevServerProcess::demoTokens(TestHttp& http) const
{
    // The two keys come straight from the status line; only the people below need a sign-in
    // request each.
    QHash<QString, QByteArray> tokens{{QStringLiteral("anon"), anonKey()}, {QStringLiteral("service"), serviceKey()}};
    const QHash<QString, QString>& people = demoPeople();
    for (auto it = people.cbegin(); it != people.cend(); ++it) {
        if (const QByteArray token = accessToken(http, it.value()); !token.isEmpty())
            tokens.insert(it.key(), token);
    }
    return tokens;
}
