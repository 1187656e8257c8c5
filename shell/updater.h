#pragma once

#include "desktopbridge.h"

#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <functional>

class QNetworkAccessManager;

namespace tolvin::shell {

struct UpdaterConfig {
    QUrl manifestUrl;
    QString publicKey; // base64 of the minisign public key file
    QString currentVersion;
    QString platform;   // the manifest's key for this build, e.g. "linux-x86_64"
    QString targetPath; // the installed executable
};

// Self-update: reads the release manifest
//   {"version", "notes", "pub_date", "platforms": {"linux-x86_64": {"url", "signature"}}}
// (`signature` = base64 of the whole .minisig file), and when its version is newer downloads the
// artifact, checks its signature and puts it in place of the installed executable atomically.
// Each run reports its own sequence: checking, then none, or downloading and ready, or error.
class Updater
{
public:
    Updater(QNetworkAccessManager& network, UpdaterConfig config);

    QCoro::Task<> run(std::function<void(const UpdateStatus&)> report);

    // -1, 0 or 1, comparing dotted numbers part by part.
    [[nodiscard]] static int compareVersions(const QString& a, const QString& b);
    [[nodiscard]] static QString currentPlatform();

private:
    QCoro::Task<QByteArray> fetch(QUrl url);
    void install(const QByteArray& bytes);

    QNetworkAccessManager& m_network;
    UpdaterConfig m_config;
};

} // namespace tolvin::shell
