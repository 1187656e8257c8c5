#include "portalappearance.h"

#include "desktopservices.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace tolvin::shell {

namespace {

// A slow portal must not hold up the first frame for long.
constexpr int kReadTimeoutMs = 500;
constexpr char kNoReply[] = "org.freedesktop.DBus.Error.NoReply";

// The portal wraps its answer in as many variants as its version likes.
QVariant unwrap(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

// 1 means "prefer dark"; 0 (no preference) and 2 (prefer light) are light.
bool isDarkScheme(const QVariant& value)
{
    return value.isValid() && value.toUInt() == 1;
}

// Animations are on unless the desktop says false.
bool isReducedMotion(const QVariant& value)
{
    return value.isValid() && value.typeId() == QMetaType::Bool && !value.toBool();
}

} // namespace

std::unique_ptr<SystemAppearance> createSystemAppearance()
{
    return std::make_unique<PortalAppearance>(QDBusConnection::sessionBus());
}

PortalAppearance::PortalAppearance(QDBusConnection bus, QObject* parent)
    : SystemAppearance(parent)
    , m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    if (!m_bus.interface() || !m_bus.interface()->isServiceRegistered(kService)) {
        // Starting the portal is the bus's work; the first frame does not wait for it. Its signals
        // can be subscribed to once it is there.
        m_unanswered = 2;
        readLater(kAppearanceNamespace, kColorSchemeKey);
        readLater(kGnomeNamespace, kAnimationsKey);
        return;
    }
    // Both asked at once, so that a slow portal holds the first frame back once, not twice.
    QDBusPendingCall scheme = m_bus.asyncCall(readCall(kAppearanceNamespace, kColorSchemeKey), kReadTimeoutMs);
    QDBusPendingCall motion = m_bus.asyncCall(readCall(kGnomeNamespace, kAnimationsKey), kReadTimeoutMs);
    scheme.waitForFinished();
    motion.waitForFinished();
    bool late = false;
    m_dark = isDarkScheme(valueOf(scheme.reply(), &late));
    if (late)
        readLater(kAppearanceNamespace, kColorSchemeKey);
    m_reducedMotion = isReducedMotion(valueOf(motion.reply(), &late));
    if (late)
        readLater(kGnomeNamespace, kAnimationsKey);
    subscribe(kGnomeNamespace, kAnimationsKey, SLOT(onAnimations(QString, QString, QDBusVariant)), true);
}

PortalAppearance::~PortalAppearance()
{
    followColorScheme(false);
    subscribe(kGnomeNamespace, kAnimationsKey, SLOT(onAnimations(QString, QString, QDBusVariant)), false);
}

QDBusMessage PortalAppearance::readCall(const QString& ns, const QString& key)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << ns << key;
    return call;
}

QVariant PortalAppearance::valueOf(const QDBusMessage& answer, bool* late)
{
    if (late)
        *late = answer.type() == QDBusMessage::ErrorMessage && answer.errorName() == QLatin1String(kNoReply);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return {};
    return unwrap(answer.arguments().constFirst());
}

QVariant PortalAppearance::read(const QString& ns, const QString& key) const
{
    return valueOf(m_bus.call(readCall(ns, key), QDBus::Block, kReadTimeoutMs));
}

void PortalAppearance::readLater(const QString& ns, const QString& key)
{
    // A portal that is still starting answers after the first frame; its answer counts as a change.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(readCall(ns, key)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, ns, key](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        answer(ns, key, call->reply());
    });
}

void PortalAppearance::answer(const QString& ns, const QString& key, const QDBusMessage& answer)
{
    if (answer.type() == QDBusMessage::ReplyMessage && !answer.arguments().isEmpty()) {
        const QDBusVariant value(unwrap(answer.arguments().constFirst()));
        if (ns == kAppearanceNamespace)
            onColorScheme(ns, key, value);
        else
            onAnimations(ns, key, value);
    }
    if (m_unanswered == 0 || --m_unanswered > 0)
        return;
    subscribe(kGnomeNamespace, kAnimationsKey, SLOT(onAnimations(QString, QString, QDBusVariant)), true);
    if (m_following)
        m_following =
            subscribe(kAppearanceNamespace, kColorSchemeKey, SLOT(onColorScheme(QString, QString, QDBusVariant)), true);
    // Whoever went by a guess until now hears the answer, changed or not.
    Q_EMIT prefersDarkChanged();
    Q_EMIT reducedMotionChanged();
}

bool PortalAppearance::subscribe(const QString& ns, const QString& key, const char* slot, bool on)
{
    if (!m_bus.isConnected())
        return false;
    const QStringList match{ns, key};
    const QString signal = QStringLiteral("SettingChanged");
    return on ? m_bus.connect(kService, kPath, kInterface, signal, match, QStringLiteral("ssv"), this, slot)
              : m_bus.disconnect(kService, kPath, kInterface, signal, match, QStringLiteral("ssv"), this, slot);
}

void PortalAppearance::followColorScheme(bool follow)
{
    if (follow == m_following)
        return;
    const char* slot = SLOT(onColorScheme(QString, QString, QDBusVariant));
    if (follow && !answered()) {
        // Subscribed when the portal has answered, with what it says then.
        m_following = true;
        return;
    }
    if (follow) {
        m_following = subscribe(kAppearanceNamespace, kColorSchemeKey, slot, true);
        // What changed while nobody listened counts from now on.
        const bool dark = isDarkScheme(read(kAppearanceNamespace, kColorSchemeKey));
        if (dark != m_dark) {
            m_dark = dark;
            Q_EMIT prefersDarkChanged();
        }
    } else {
        subscribe(kAppearanceNamespace, kColorSchemeKey, slot, false);
        m_following = false;
    }
}

void PortalAppearance::onColorScheme(const QString& ns, const QString& key, const QDBusVariant& value)
{
    if (ns != kAppearanceNamespace || key != kColorSchemeKey)
        return;
    const bool dark = isDarkScheme(unwrap(value.variant()));
    if (dark == m_dark)
        return;
    m_dark = dark;
    Q_EMIT prefersDarkChanged();
}

void PortalAppearance::onAnimations(const QString& ns, const QString& key, const QDBusVariant& value)
{
    if (ns != kGnomeNamespace || key != kAnimationsKey)
        return;
    const bool reduced = isReducedMotion(unwrap(value.variant()));
    if (reduced == m_reducedMotion)
        return;
    m_reducedMotion = reduced;
    Q_EMIT reducedMotionChanged();
}

} // namespace tolvin::shell
