/*
 * Combines the stored preference with the desktop's scheme and motion into the three values the
 * interface reads. applyTheme is the full path: it reads the preference, tells SystemAppearance
 * whether to follow the scheme, remembers the desktop's answer and hands the result to update,
 * which signals only a real change. Later desktop changes come in through the constructor's
 * connections. Until the desktop has answered, its two getters fall back on LocalStorage.
 */
#include "appearancecontroller.h"

#include "localstorage.h"
#include "systemappearance.h"

namespace tolvin {

AppearanceController::AppearanceController(LocalStorage& storage, SystemAppearance& system, QObject* parent)
    : QObject(parent)
    , m_storage(storage)
    , m_system(system)
{
    connect(&m_system, &SystemAppearance::prefersDarkChanged, this, [this] {
        // Applying remembers the answer too.
        if (m_system.followsColorScheme())
            applyTheme();
        else
            rememberDesktop();
    });
    // Motion has no preference of its own, so the dark flag and the preference are passed back
    // unchanged.
    connect(&m_system, &SystemAppearance::reducedMotionChanged, this, [this] {
        rememberDesktop();
        update(m_dark, desktopReducedMotion(), m_preference);
    });
}

bool AppearanceController::desktopDark() const
{
    if (!m_system.answered())
        return m_storage.value(kDesktopSchemeKey) == QLatin1String("dark");
    return m_system.prefersDark();
}

bool AppearanceController::desktopReducedMotion() const
{
    if (!m_system.answered())
        return m_storage.value(kDesktopMotionKey) == QLatin1String("reduced");
    return m_system.reducedMotion();
}

void AppearanceController::rememberDesktop()
{
    // Writing without an answer would overwrite the very values that desktopDark and
    // desktopReducedMotion fall back on.
    if (!m_system.answered())
        return;
    remember(kDesktopSchemeKey, m_system.prefersDark() ? QStringLiteral("dark") : QStringLiteral("light"));
    remember(kDesktopMotionKey, m_system.reducedMotion() ? QStringLiteral("reduced") : QStringLiteral("full"));
}

void AppearanceController::remember(const QString& key, const QString& value)
{
    // Written only when it changes: most starts read what the last one wrote.
    if (m_storage.value(key) != value)
        m_storage.setValue(key, value);
}

QString AppearanceController::readPreference(const LocalStorage& storage)
{
    const QString stored = storage.value(kKey);
    if (stored == QLatin1String("light") || stored == QLatin1String("dark"))
        return stored;
    return QStringLiteral("system");
}

void AppearanceController::applyTheme()
{
    const QString preference = readPreference(m_storage);
    const bool system = preference == QLatin1String("system");
    m_system.followColorScheme(system);
    rememberDesktop();
    // "light" gives false whatever the desktop says; "system" on a dark desktop gives true.
    const bool dark = preference == QLatin1String("dark") || (system && desktopDark());
    update(dark, desktopReducedMotion(), preference);
}

void AppearanceController::setThemePreference(const QString& preference)
{
    // A preference that cannot be stored leaves the appearance as it was.
    m_storage.setValue(kKey, preference);
    // The preference is read back from storage, so a text that is not a known preference ends up
    // as "system".
    applyTheme();
}

void AppearanceController::update(bool dark, bool reducedMotion, const QString& preference)
{
    if (dark == m_dark && reducedMotion == m_reducedMotion && preference == m_preference)
        return;
    // All three are set before the signal, because the properties share it and a reader must not
    // meet a mix of old and new.
    m_dark = dark;
    m_reducedMotion = reducedMotion;
    m_preference = preference;
    Q_EMIT changed();
}

} // namespace tolvin
