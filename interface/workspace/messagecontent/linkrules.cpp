/*
 * Sorts link addresses: those that lead to a place inside the program become a Target, and
 * relative ones can be made whole for the browser. linkTarget() goes by how the address begins,
 * and its web and relative branches meet in pathTarget(), which knows a short list of paths. No
 * value means the address leads nowhere inside. The functions share no state and need no order of
 * calls.
 */
#include "linkrules.h"

#include <QRegularExpression>
#include <QStringList>

namespace tolvin::links {

namespace {

QString withoutWww(const QString& host)
{
    return host.startsWith(QLatin1String("www.")) ? host.mid(4) : host;
}

// The language goes first, then one closing slash, so "/es/dashboard/agent/" is compared as
// "/dashboard/agent".
std::optional<Target> pathTarget(QString path)
{
    // The lookahead takes whole segments only: "/es/welcome" loses "/es", "/essay" stays.
    static const QRegularExpression language(QStringLiteral("^/(es|en|ca|it|fr|pt)(?=/|$)"));
    path.remove(language);
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path == QLatin1String("/dashboard/agent"))
        return Target{QStringLiteral("routines"), {}};
    if (path == QLatin1String("/dashboard/integrations"))
        return Target{QStringLiteral("settings"), QStringLiteral("conectores")};
    if (path == QLatin1String("/welcome"))
        return Target{QStringLiteral("setup"), {}};
    return std::nullopt;
}

} // namespace

std::optional<Target> linkTarget(const QString& address, const QUrl& webSite, const QUrl& webApi)
{
    static const QString app = QStringLiteral("tolvin-app://");
    if (address.startsWith(app)) {
        const QStringList segments = address.mid(app.size()).split(QLatin1Char('/'));
        // value() gives an empty string past the end, so an address without a second segment needs
        // no check.
        const QString first = segments.value(0);
        const QString second = segments.value(1);
        if (first == QLatin1String("routines"))
            return Target{QStringLiteral("routines"), {}};
        if (first == QLatin1String("setup"))
            return Target{QStringLiteral("setup"), {}};
        if (first == QLatin1String("agent") && !second.isEmpty())
            return Target{QStringLiteral("teammate"), second};
        if (first == QLatin1String("settings")) {
            static const QStringList sections{QStringLiteral("general"), QStringLiteral("equipo"),
                                              QStringLiteral("conectores"), QStringLiteral("cuenta")};
            return Target{QStringLiteral("settings"), sections.contains(second) ? second : QStringLiteral("general")};
        }
        return std::nullopt;
    }
    if (address.startsWith(QLatin1String("http://")) || address.startsWith(QLatin1String("https://"))) {
        const QUrl url(address);
        // An empty host would equal that of an unset site address below.
        if (!url.isValid() || url.host().isEmpty())
            return std::nullopt;
        const QString host = withoutWww(url.host());
        if (host != withoutWww(webSite.host()) && host != withoutWww(webApi.host()))
            return std::nullopt;
        return pathTarget(url.path());
    }
    if (address.startsWith(QLatin1Char('/'))) {
        // QUrl::path() drops query and fragment above; here they are cut by hand.
        static const QRegularExpression tail(QStringLiteral("[?#].*$"));
        return pathTarget(QString(address).remove(tail));
    }
    return std::nullopt;
}

QString absoluteLink(const QString& address, const QUrl& webSite)
{
    static const QRegularExpression scheme(QStringLiteral("^[a-z][a-z0-9+.-]*:"));
    if (address.contains(scheme))
        return address;
    if (address.startsWith(QLatin1Char('/'))) {
        QString base = webSite.toString();
        // Keeps the joint to one slash.
        if (base.endsWith(QLatin1Char('/')))
            base.chop(1);
        return base + address;
    }
    return address;
}

} // namespace tolvin::links
