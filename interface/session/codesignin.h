#pragma once

#include "runningtasks.h"

#include "webapioperations.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace tolvin {

class SessionStore;

// The code sign-in view's state: it asks the web API for a pairing, shows its QR code and short
// code, and polls until the code is approved elsewhere, expires, or the view is left.
class CodeSignIn : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Supplied by the composition root")
    Q_PROPERTY(bool hasPairing READ hasPairing NOTIFY changed)
    Q_PROPERTY(QString qrDataUrl READ qrDataUrl NOTIFY changed)
    Q_PROPERTY(QString code READ code NOTIFY changed)
    Q_PROPERTY(QString approveUrl READ approveUrl NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool expired READ expired NOTIFY changed)
    Q_PROPERTY(bool showsQr READ showsQr NOTIFY changed)
    Q_PROPERTY(QString squareText READ squareText NOTIFY changed)
    Q_PROPERTY(QString belowText READ belowText NOTIFY changed)
    Q_PROPERTY(QString buttonText READ buttonText NOTIFY changed)
    Q_PROPERTY(bool buttonEnabled READ buttonEnabled NOTIFY changed)
    Q_PROPERTY(bool buttonAsksAgain READ buttonAsksAgain NOTIFY changed)

public:
    static constexpr int kPollIntervalMs = 3000;

    CodeSignIn(WebApiOperations& webApi, SessionStore& session, QString deviceLabel, QObject* parent = nullptr);

    // "un Mac" when the platform text names a Mac, else "un ordenador".
    [[nodiscard]] static QString deviceLabelFor(const QString& platform);

    // When the view is shown, and on "Pedir otro código".
    Q_INVOKABLE void begin();
    // When the view is left: no more polls, and late answers are dropped.
    Q_INVOKABLE void leave();

    void setPollInterval(int ms) { m_pollTimer.setInterval(ms); }

    [[nodiscard]] bool hasPairing() const { return m_pairing.has_value(); }
    [[nodiscard]] QString qrDataUrl() const { return m_pairing ? m_pairing->qrDataUrl : QString(); }
    [[nodiscard]] QString code() const { return m_pairing ? m_pairing->code : QString(); }
    [[nodiscard]] QString approveUrl() const { return m_pairing ? m_pairing->approveUrl : QString(); }
    [[nodiscard]] QString error() const { return m_error; }
    [[nodiscard]] bool expired() const { return m_expired; }
    [[nodiscard]] bool showsQr() const { return m_pairing && !m_expired; }
    [[nodiscard]] QString squareText() const;
    [[nodiscard]] QString belowText() const;
    [[nodiscard]] QString buttonText() const;
    [[nodiscard]] bool buttonEnabled() const { return m_pairing || buttonAsksAgain(); }
    [[nodiscard]] bool buttonAsksAgain() const { return m_expired || !m_error.isEmpty(); }
    [[nodiscard]] bool polling() const { return m_pollTimer.isActive() || m_pollInFlight; }

Q_SIGNALS:
    void changed();
    // A poll went out; for the view's tests.
    void polled();

private:
    QCoro::Task<> requestPairing(quint64 generation);
    QCoro::Task<> poll(quint64 generation);

    WebApiOperations& m_webApi;
    SessionStore& m_session;
    QString m_deviceLabel;
    std::optional<Pairing> m_pairing;
    QString m_error;
    bool m_expired = false;
    bool m_cancelled = true;
    bool m_pollInFlight = false;
    // Each begin() and leave() starts a new generation; answers of an older one are dropped.
    quint64 m_generation = 0;
    QTimer m_pollTimer;
    RunningTasks m_running;
};

} // namespace tolvin
