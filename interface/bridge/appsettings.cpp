/*
 * Builds an AppSettings from TOLVIN_ macros, which must expand to string literals because
 * QStringLiteral wraps them at compile time; the address fields are then parsed into QUrl, while
 * keys and texts stay plain strings.
 */
#include "appsettings.h"

#include "buildsettings.h"

namespace tolvin {

AppSettings AppSettings::fromBuild()
{
    AppSettings s;
    s.backendUrl = QUrl(QStringLiteral(TOLVIN_BACKEND_URL));
    s.backendAnonKey = QStringLiteral(TOLVIN_BACKEND_ANON_KEY);
    s.webApiUrl = QUrl(QStringLiteral(TOLVIN_WEB_API_URL));
    s.webSiteUrl = QUrl(QStringLiteral(TOLVIN_WEB_SITE_URL));
    s.imageCdnUrl = QUrl(QStringLiteral(TOLVIN_IMAGE_CDN_URL));
    s.releaseManifestUrl = QUrl(QStringLiteral(TOLVIN_RELEASE_MANIFEST_URL));
    s.updatePublicKey = QStringLiteral(TOLVIN_UPDATE_PUBLIC_KEY);
    s.legalNotice = QStringLiteral(TOLVIN_LEGAL_NOTICE);
    s.platform = QStringLiteral(TOLVIN_PLATFORM_NAME);
    return s;
}

} // namespace tolvin
