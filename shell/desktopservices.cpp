/*
 * Checks an address against a fixed list of schemes and opens nothing itself.
 */
#include "desktopservices.h"

namespace tolvin::shell {

bool DesktopServices::isOpenableScheme(const QUrl& address)
{
    const QString scheme = address.scheme().toLower();
    // A valid but relative address such as "example.com" has an empty scheme, so it is refused.
    return address.isValid()
           && (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")
               || scheme == QLatin1String("tel"));
}

} // namespace tolvin::shell
