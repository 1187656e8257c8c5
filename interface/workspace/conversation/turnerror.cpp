/*
 * Sorts a failed turn into one of four kinds and gives each kind its Spanish sentence. A failure
 * that came with an HTTP answer is judged by status and error code, any other by the numbers found
 * in its words. Both ways keep the message unchanged beside the kind, and textFor works from the
 * kind alone.
 */
#include "turnerror.h"

#include <QRegularExpression>

namespace tolvin {

namespace {

bool mentionsNumber(const QString& text, const char* number)
{
    // A whole number: not part of a longer run of digits.
    const QRegularExpression pattern(QStringLiteral("(?<![0-9])%1(?![0-9])").arg(QLatin1String(number)));
    return pattern.match(text).hasMatch();
}

} // namespace

TurnError TurnError::fromHttp(int status, const QString& code, const QString& message)
{
    // Tested first, so the code outweighs the status: a 403 carrying "out_of_credits" is
    // NoCredits, not Auth.
    if (status == 402 || code == QLatin1String("out_of_credits"))
        return {Kind::NoCredits, message};
    if (status == 503)
        return {Kind::Unavailable, message};
    if (status == 401 || status == 403)
        return {Kind::Auth, message};
    return {Kind::Generic, message};
}

TurnError TurnError::fromMessage(const QString& message)
{
    if (mentionsNumber(message, "402") || message.contains(QLatin1String("out_of_credits"), Qt::CaseInsensitive))
        return {Kind::NoCredits, message};
    if (mentionsNumber(message, "503"))
        return {Kind::Unavailable, message};
    // The order settles words with several numbers: "503 after 401" has already left as
    // Unavailable.
    if (mentionsNumber(message, "401") || mentionsNumber(message, "403"))
        return {Kind::Auth, message};
    return {Kind::Generic, message};
}

QString TurnError::textFor(Kind kind)
{
    switch (kind) {
    case Kind::NoCredits:
        return QStringLiteral("La escuela se ha quedado sin créditos IA.");
    case Kind::Unavailable:
        return QStringLiteral("El servicio de IA está pausado ahora mismo. Prueba en un rato.");
    case Kind::Auth:
        return QStringLiteral("La sesión ha caducado.");
    case Kind::Generic:
        break;
    }
    return QStringLiteral("No se pudo completar el turno. Vuelve a intentarlo.");
}

} // namespace tolvin
