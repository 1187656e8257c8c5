// The table REST API of the development server, over the demo data: the input is a request line
// ("METHOD /rest/v1/table?query"), then the body. The first byte picks who asks: nobody, the
// anonymous key, the service key or the demo owner.

#include "authservice.h"
#include "changefeed.h"
#include "database.h"
#include "httpserver.h"
#include "restservice.h"
#include "seed.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace tolvin::devserver;

namespace {

// One development server held in memory, seeded and with its owner signed in. Members are
// destroyed in reverse, so the two services go before the database and the feed they were built
// over.
struct Server {
    Server()
    {
        QString error;
        if (!db.open(QStringLiteral(":memory:"), &error))
            std::abort();
        auth = std::make_unique<AuthService>(db, QByteArrayLiteral("fuzz-secret-fuzz-secret-fuzz-secret"),
                                             AuthSettings{QUrl(QStringLiteral("http://127.0.0.1:1")), 3600, false});
        rest = std::make_unique<RestService>(db, *auth, feed);
        // The demo data goes in first: the session opened next is for the owner it holds.
        Seeder(db, *auth, QStringLiteral("fuzz"), QUrl(QStringLiteral("http://127.0.0.1:1/cdn"))).seedDemo();
        ownerToken = auth->openSession(Seeder::kOwnerId).value(QStringLiteral("access_token")).toString().toUtf8();
    }

    Database db;
    ChangeFeed feed;
    std::unique_ptr<AuthService> auth;
    std::unique_ptr<RestService> rest;
    QByteArray ownerToken;
};

// Built on the first call and shared by every later input, so what one request writes is still
// there for the next. The argument variables are static because QCoreApplication keeps referring
// to them for as long as it lives.
Server& server()
{
    static int argc = 1;
    static char name[] = "fuzz_rest_service";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static Server instance;
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    Server& s = server();
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    // After the first byte, "GET /rest/v1/a?select=id", a newline and "{}" give the method GET,
    // the path /rest/v1/a, the raw query select=id and the body {}. Without a newline the body is
    // empty, and without a question mark the query is.
    const qsizetype lineEnd = input.indexOf('\n');
    const QByteArray line = lineEnd < 0 ? input : input.left(lineEnd);
    const qsizetype space = line.indexOf(' ');
    // Covers both a line without a space (-1) and one that starts with it (0), which would leave
    // the method empty.
    if (space <= 0)
        return 0;

    HttpRequest request;
    request.method = line.left(space);
    const QByteArray target = line.mid(space + 1);
    const qsizetype q = target.indexOf('?');
    request.path = q < 0 ? target : target.left(q);
    request.rawQuery = q < 0 ? QByteArray() : target.mid(q + 1);
    request.body = lineEnd < 0 ? QByteArray() : input.mid(lineEnd + 1);
    request.headers.insert("content-type", "application/json");
    request.headers.insert("prefer", "return=representation,count=exact");
    // The remainder picks the caller: a byte of 6 gives 2, the service key, while 0, 4 or 8 add no
    // key at all.
    switch (data[0] % 4) {
    case 1:
        request.headers.insert("apikey", s.auth->anonKey());
        break;
    case 2:
        request.headers.insert("apikey", s.auth->serviceKey());
        request.headers.insert("authorization", "Bearer " + s.auth->serviceKey());
        break;
    case 3:
        request.headers.insert("apikey", s.auth->anonKey());
        request.headers.insert("authorization", "Bearer " + s.ownerToken);
        break;
    default:
        break;
    }
    HttpExchange exchange(nullptr, request, true, nullptr);
    s.rest->handle(exchange);
    // No event loop runs here to complete a request later, so the service must have finished the
    // exchange by the time handle returns.
    if (!exchange.finished())
        std::abort();
    return 0;
}
