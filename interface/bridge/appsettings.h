#pragma once

#include <QString>
#include <QUrl>

namespace tolvin {

// The endpoints and keys the program talks to. The program's own copy comes from the build
// (fromBuild); tests and previews build their own and pass it to the composition root.
struct AppSettings {
    QUrl backendUrl;
    QString backendAnonKey;
    QUrl webApiUrl;
    QUrl webSiteUrl;
    QUrl imageCdnUrl;
    QUrl releaseManifestUrl;
    QString updatePublicKey;
    QString legalNotice;
    QString platform; // "macos" or "linux", as the web API is told

    [[nodiscard]] static AppSettings fromBuild();
};

} // namespace tolvin
