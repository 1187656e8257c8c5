/*
 * Turns the command line into a DevServerOptions, starts the server with it and runs the event
 * loop. Options are declared as text with text defaults, so a default goes through the same
 * parsing and checks as a typed value. Bad values end the program with status 2, a failed start of
 * libsodium or of the server with status 1. Errors go to stderr; stdout gets one line of JSON
 * after a successful start.
 */
#include "devserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QTextStream>

#include <sodium.h>

#include <cstdio>

using tolvin::devserver::DevServer;
using tolvin::devserver::DevServerOptions;

namespace {

// The public development secret: the anonymous key it signs is the one every local backend uses.
constexpr char kDevelopmentJwtSecret[] = "super-secret-jwt-token-with-at-least-32-characters-long";
constexpr char kDevelopmentPassword[] = "tolvin-demo";

// Accepts 0 to 65535 and leaves *port alone on failure. The number is read as a wider type and
// checked before the cast, since 70000 would otherwise wrap to 4464.
bool parsePort(const QString& text, quint16* port)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value > 65535)
        return false;
    *port = quint16(value);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The application object has to exist before parser.process(), which takes the arguments from
    // it, and before the event loop.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tolvin-devserver"));
    QTextStream err(stderr);
    // sodium_init() returns 1 when the library is already set up, so a negative result alone means
    // failure.
    if (sodium_init() < 0) {
        err << "tolvin-devserver: libsodium cannot start" << Qt::endl;
        return 1;
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Local stand-in for the Tolvin backend (auth, tables, realtime), the web API and the image CDN."));
    parser.addHelpOption();
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Address to listen on."),
                                  QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption backendPort(QStringLiteral("backend-port"), QStringLiteral("Backend port (0 picks one)."),
                                         QStringLiteral("port"), QStringLiteral("54321"));
    const QCommandLineOption webPort(QStringLiteral("web-port"), QStringLiteral("Web API port (0 picks one)."),
                                     QStringLiteral("port"), QStringLiteral("54322"));
    const QCommandLineOption cdnPort(QStringLiteral("cdn-port"), QStringLiteral("Image CDN port (0 picks one)."),
                                     QStringLiteral("port"), QStringLiteral("54323"));
    // ":memory:" is SQLite's own name for a database that lives in memory and is gone once closed.
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("SQLite file (default: in memory)."),
                                QStringLiteral("path"), QStringLiteral(":memory:"));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("Data set: demo or empty."),
                                  QStringLiteral("name"), QStringLiteral("demo"));
    const QCommandLineOption secret(QStringLiteral("jwt-secret"), QStringLiteral("Secret that signs the tokens."),
                                    QStringLiteral("secret"), QString::fromLatin1(kDevelopmentJwtSecret));
    const QCommandLineOption password(QStringLiteral("demo-password"),
                                      QStringLiteral("Password of the seeded accounts."), QStringLiteral("password"),
                                      QString::fromLatin1(kDevelopmentPassword));
    const QCommandLineOption ttl(QStringLiteral("access-token-ttl"), QStringLiteral("Access token lifetime."),
                                 QStringLiteral("seconds"), QStringLiteral("3600"));
    const QCommandLineOption pairingTtl(QStringLiteral("pairing-ttl"),
                                        QStringLiteral("How long a desktop sign-in code lives."),
                                        QStringLiteral("seconds"), QStringLiteral("300"));
    const QCommandLineOption streamDelay(QStringLiteral("stream-delay-ms"),
                                         QStringLiteral("Pause between the demo agent's stream chunks."),
                                         QStringLiteral("ms"), QStringLiteral("15"));
    const QCommandLineOption requestTimeout(QStringLiteral("request-timeout-ms"),
                                            QStringLiteral("How long a request may take to arrive in full."),
                                            QStringLiteral("ms"), QStringLiteral("30000"));
    // A switch without a value, and a negative one: its presence turns devEndpoints off below.
    const QCommandLineOption noDev(
        QStringLiteral("no-dev-endpoints"),
        QStringLiteral("Leave out the development endpoints (/dev/faults, /dev/hold, /dev/clock, /dev/routines)."));
    const QCommandLineOption confirm(QStringLiteral("confirm-signups"),
                                     QStringLiteral("New accounts must confirm their address before signing in."));
    const QCommandLineOption log(QStringLiteral("request-log"), QStringLiteral("Append a JSON line per request."),
                                 QStringLiteral("path"));
    const QCommandLineOption releases(QStringLiteral("releases"),
                                      QStringLiteral("Folder served as the public desktop-releases bucket."),
                                      QStringLiteral("path"));
    parser.addOptions({host, backendPort, webPort, cdnPort, db, seed, secret, password, ttl, pairingTtl, streamDelay,
                       requestTimeout, noDev, confirm, log, releases});
    // On --help or an unknown option process() prints its text and exits the program itself, so
    // the code below sees a command line that parsed.
    parser.process(app);

    DevServerOptions options;
    // setAddress() takes a numeric IPv4 or IPv6 address and looks up no names, so "localhost" is a
    // bad value here.
    bool ok = options.host.setAddress(parser.value(host));
    // The chain stops at the first bad port and leaves the later ones unparsed, which does not
    // matter because a false ok ends the program before the options are used.
    ok = ok && parsePort(parser.value(backendPort), &options.backendPort)
         && parsePort(parser.value(webPort), &options.webPort) && parsePort(parser.value(cdnPort), &options.cdnPort);
    bool ttlOk = false;
    // ttlOk is shared by the four conversions that follow, and each overwrites it, so it must be
    // folded into ok before the next one runs.
    options.accessTokenTtl = parser.value(ttl).toLongLong(&ttlOk);
    ok = ok && ttlOk && options.accessTokenTtl > 0;
    const qint64 pairingSeconds = parser.value(pairingTtl).toLongLong(&ttlOk);
    ok = ok && ttlOk && pairingSeconds > 0;
    // The option is in seconds, the pairing service counts milliseconds: 300 becomes 300000.
    options.pairingTtlMs = pairingSeconds * 1000;
    options.streamDelayMs = parser.value(streamDelay).toInt(&ttlOk);
    // Zero is allowed here and means no pause, while the lifetimes and the request timeout must be
    // above zero.
    ok = ok && ttlOk && options.streamDelayMs >= 0;
    options.requestTimeoutMs = parser.value(requestTimeout).toInt(&ttlOk);
    ok = ok && ttlOk && options.requestTimeoutMs > 0;
    options.databasePath = parser.value(db);
    options.seed = parser.value(seed);
    options.jwtSecret = parser.value(secret).toUtf8();
    options.demoPassword = parser.value(password);
    options.confirmSignups = parser.isSet(confirm);
    options.devEndpoints = !parser.isSet(noDev);
    options.requestLogPath = parser.value(log);
    options.releasesPath = parser.value(releases);
    // The checks gathered in ok share one message; the seed is compared exactly, so "Demo" is
    // refused.
    if (!ok || (options.seed != QLatin1String("demo") && options.seed != QLatin1String("empty"))) {
        err << "tolvin-devserver: bad option value; see --help" << Qt::endl;
        return 2;
    }
    // The size is that of the UTF-8 bytes made above. 32 bytes is also the length of a SHA-256
    // digest, the least an HS256 key should have.
    if (options.jwtSecret.size() < 32) {
        err << "tolvin-devserver: --jwt-secret must have at least 32 characters" << Qt::endl;
        return 2;
    }

    DevServer server(options);
    QString error;
    if (!server.start(&error)) {
        err << "tolvin-devserver: " << error << Qt::endl;
        return 1;
    }
    // Printed after start() has succeeded, so a program that launched this one can wait for the
    // line. Qt::endl flushes it, which matters when stdout is a pipe and app.exec() then blocks.
    QTextStream(stdout) << QJsonDocument(server.statusLine()).toJson(QJsonDocument::Compact) << Qt::endl;
    return app.exec();
}
