/*
 * Builds the program's client objects in dependency order and, on request, signs them in against a
 * running test server.
 */
#include "testclient.h"

#include "appsettings.h"
#include "awaittask.h"
#include "devserverprocess.h"

using namespace tolvin;

TestClient TestClient::make(const QString& storagePath, QNetworkAccessManager& network, const QUrl& backendUrl,
                            const QByteArray& anonKey, const QUrl& webUrl)
{
    // Each object is built from references to earlier ones, so the order matters. They live behind
    // unique_ptr, so moving the TestClient leaves their addresses valid, and members are destroyed
    // in reverse order, the clients before the backend.
    TestClient c;
    c.storage = std::make_unique<LocalStorage>(storagePath);
    c.bridge = std::make_unique<DetachedDesktopBridge>(*c.storage);
    c.impersonation = std::make_unique<ImpersonationStore>(*c.bridge);
    AppSettings settings;
    settings.backendUrl = backendUrl;
    settings.backendAnonKey = QString::fromLatin1(anonKey);
    settings.webApiUrl = webUrl;
    settings.platform = QStringLiteral("linux");
    c.backend = std::make_unique<BackendClient>(settings, network, *c.bridge, *c.impersonation,
                                                BackendClient::Options{{}, 30000});
    c.webApi = std::make_unique<WebApiClient>(*c.backend);
    c.tables = std::make_unique<TablesClient>(*c.backend);
    return c;
}

TestClient TestClient::signedIn(DevServerProcess& server, const QString& storagePath, QNetworkAccessManager& network,
                                const QString& email, const QUrl& webUrl)
{
    TestClient c =
        make(storagePath, network, server.backendUrl(), server.anonKey(), webUrl.isEmpty() ? server.webUrl() : webUrl);
    // If the sign-in throws, awaitTask() rethrows it here, so the caller gets the exception
    // instead of a client.
    awaitTask(c.backend->signInWithPassword(email, DevServerProcess::kDemoPassword));
    return c;
}

QString TestClient::userId() const
{
    const auto session = backend->cachedSession();
    return session ? session->userId() : QString();
}
