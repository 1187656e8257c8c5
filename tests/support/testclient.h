#pragma once

#include "backendclient.h"
#include "detacheddesktopbridge.h"
#include "impersonationstore.h"
#include "localstorage.h"
#include "tablesclient.h"
#include "webapiclient.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QString>
#include <QUrl>

#include <memory>

class DevServerProcess;

// The program's own client stack outside any view: local storage, a detached bridge, the backend
// client and the table and web API clients over it.
struct TestClient {
    std::unique_ptr<tolvin::LocalStorage> storage;
    std::unique_ptr<tolvin::DetachedDesktopBridge> bridge;
    std::unique_ptr<tolvin::ImpersonationStore> impersonation;
    std::unique_ptr<tolvin::BackendClient> backend;
    std::unique_ptr<tolvin::WebApiClient> webApi;
    std::unique_ptr<tolvin::TablesClient> tables;

    // Not signed in; storage in `storagePath`.
    static TestClient make(const QString& storagePath, QNetworkAccessManager& network, const QUrl& backendUrl,
                           const QByteArray& anonKey, const QUrl& webUrl = {});
    // Signed in with the demo password against that server (its own web API unless `webUrl`).
    static TestClient signedIn(DevServerProcess& server, const QString& storagePath, QNetworkAccessManager& network,
                               const QString& email = QStringLiteral("direccion@lasencinas.es"),
                               const QUrl& webUrl = {});

    // The signed-in user's id, which is the school of an owner.
    [[nodiscard]] QString userId() const;
};
