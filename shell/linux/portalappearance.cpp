#include "portalappearance.h"

#include "desktopservices.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace tolvin::shell {

namespace {

// A slow portal must not hold up the first frame for long.
constexpr int kReadTimeoutMs = 500;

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
    m_dark = isDarkScheme(read(kAppearanceNamespace, kColorSchemeKey));
    m_reducedMotion = isReducedMotion(read(kGnomeNamespace, kAnimationsKey));
    subscribe(kGnomeNamespace, kAnimationsKey, SLOT(onAnimations(QString, QString, QDBusVariant)), true);
}

PortalAppearance::~PortalAppearance()
{
    followColorScheme(false);
    subscribe(kGnomeNamespace, kAnimationsKey, SLOT(onAnimations(QString, QString, QDBusVariant)), false);
}

QVariant PortalAppearance::read(const QString& ns, const QString& key) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    call << ns << key;
    const QDBusMessage answer = m_bus.call(call, QDBus::Block, kReadTimeoutMs);
    if (answer.type() != QDBusMessage::ReplyMessage || answer.arguments().isEmpty())
        return {};
    return unwrap(answer.arguments().constFirst());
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
    if (follow) {
        // What changed while nobody listened counts from now on.
        const bool dark = isDarkScheme(read(kAppearanceNamespace, kColorSchemeKey));
        m_following = subscribe(kAppearanceNamespace, kColorSchemeKey, slot, true);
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
