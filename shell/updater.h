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
    // False where the system's package manager owns the executable: a newer release is only told
    // of ("system"), never downloaded over the packaged file.
    bool replaceable = true;
};

// Self-update: reads the release manifest
//   {"version", "notes", "pub_date", "platforms": {"linux-x86_64": {"url", "signature"}}}
// (`signature` = base64 of the whole .minisig file), and when its version is newer downloads the
// artifact, checks its signature and puts it in place of the installed executable atomically.
// Each run reports its own sequence: checking, then none, or downloading and ready, or system (an
// install the system updates), or error.
class Updater
{
public:
    Updater(QNetworkAccessManager& network, UpdaterConfig config);

    QCoro::Task<> run(std::function<void(const UpdateStatus&)> report);

    // -1, 0 or 1, comparing dotted numbers part by part.
    [[nodiscard]] static int compareVersions(const QString& a, const QString& b);
    [[nodiscard]] static QString currentPlatform();
    // Whether the executable at `path` belongs to the system's packages: it lies under /usr (outside
    // /usr/local), or this user may not replace it.
    [[nodiscard]] static bool installedBySystem(const QString& path);

private:
    QCoro::Task<QByteArray> fetch(QUrl url);
    void install(const QByteArray& bytes);

    QNetworkAccessManager& m_network;
    UpdaterConfig m_config;
};

} // namespace tolvin::shell
