/*
 * Signs a device in through a pairing approved elsewhere. begin() asks for a pairing, its arrival
 * starts the timer, and each timeout sends one poll, whose answer either ends the wait or starts
 * the timer again. Requests under way are not aborted: each carries the generation it was started
 * in, and its answer is dropped once begin() or leave() has moved on. Tokens from an approved
 * pairing go to the session store.
 */
#include "codesignin.h"

#include "sessionstore.h"

namespace tolvin {

CodeSignIn::CodeSignIn(WebApiOperations& webApi, SessionStore& session, QString deviceLabel, QObject* parent)
    : QObject(parent)
    , m_webApi(webApi)
    , m_session(session)
    , m_deviceLabel(std::move(deviceLabel))
{
    // Single shot, because poll() starts it again only after its answer has come; a slow answer
    // thus never lets two polls of one pairing overlap.
    m_pollTimer.setSingleShot(true);
    m_pollTimer.setInterval(kPollIntervalMs);
    connect(&m_pollTimer, &QTimer::timeout, this, [this] { m_running.add(poll(m_generation)); });
}

QString CodeSignIn::deviceLabelFor(const QString& platform)
{
    return platform.contains(QLatin1String("mac"), Qt::CaseInsensitive) ? QStringLiteral("un Mac")
                                                                        : QStringLiteral("un ordenador");
}

QString CodeSignIn::squareText() const
{
    // Tested first, since the pairing is kept after it expires.
    if (m_expired)
        return QStringLiteral("El código ha caducado");
    return m_pairing ? QString() : QStringLiteral("Pidiendo código…");
}

QString CodeSignIn::belowText() const
{
    // An error takes the place of the code. An expired code is not shown either, as showsQr() is
    // then false.
    if (!m_error.isEmpty())
        return m_error;
    return showsQr() ? m_pairing->code : QString();
}

QString CodeSignIn::buttonText() const
{
    return buttonAsksAgain() ? QStringLiteral("Pedir otro código") : QStringLiteral("Conectar en el navegador");
}

void CodeSignIn::begin()
{
    // Retires any earlier request before the new one takes the raised generation; polling stays
    // cancelled until a pairing arrives.
    leave();
    m_error.clear();
    m_expired = false;
    m_pairing.reset();
    Q_EMIT changed();
    m_running.add(requestPairing(m_generation));
}

void CodeSignIn::leave()
{
    m_cancelled = true;
    m_pollTimer.stop();
    ++m_generation;
}

QCoro::Task<> CodeSignIn::requestPairing(quint64 generation)
{
    const QPointer<CodeSignIn> self(this);
    const QString label = m_deviceLabel;
    const PairingStart answer = co_await m_webApi.startPairing(label);
    // The object may be gone after the wait, so self is tested before any member is read.
    if (!self || generation != m_generation)
        co_return;
    if (!answer.pairing) {
        // No timer is started here. The error makes the button ask for another code, which leads
        // back to begin().
        m_error = QStringLiteral("Tolvin no respondió al pedir el código. Inténtalo otra vez.");
        Q_EMIT changed();
        co_return;
    }
    m_pairing = answer.pairing;
    m_cancelled = false;
    m_pollTimer.start();
    Q_EMIT changed();
}

QCoro::Task<> CodeSignIn::poll(quint64 generation)
{
    if (m_cancelled || !m_pairing || generation != m_generation)
        co_return;
    const QPointer<CodeSignIn> self(this);
    // Copied because begin() may reset the pairing while the answer is awaited.
    const QString secret = m_pairing->pollSecret;
    m_pollInFlight = true;
    Q_EMIT polled();
    const PairingPoll answer = co_await m_webApi.pollPairing(secret);
    if (!self)
        co_return;
    // Cleared before the answer can be dropped, or polling() would go on reporting a poll that has
    // ended.
    m_pollInFlight = false;
    // Tested again after the answer: the view may have been left meanwhile.
    if (m_cancelled || generation != m_generation)
        co_return;
    if (answer.error.isEmpty() && answer.status == QLatin1String("ready")) {
        // The pairing has served its purpose, so no further poll may go out while the session
        // signs in.
        m_cancelled = true;
        const QString access = answer.accessToken;
        const QString refresh = answer.refreshToken;
        const std::optional<QString> message = co_await m_session.signInWithTokens(access, refresh);
        if (!self)
            co_return;
        // Leaving the view does not stop a sign-in already begun; only its message is dropped.
        if (message && generation == m_generation) {
            m_error = *message;
            Q_EMIT changed();
        }
        co_return;
    }
    if (answer.error.isEmpty() && answer.status == QLatin1String("expired")) {
        m_cancelled = true;
        m_expired = true;
        Q_EMIT changed();
        co_return;
    }
    // Still waiting, or the poll failed: failures stay silent and polling goes on.
    m_pollTimer.start();
}

} // namespace tolvin
