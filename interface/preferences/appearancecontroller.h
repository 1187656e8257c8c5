#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace tolvin {

class LocalStorage;
class SystemAppearance;

// The light or dark variant and reduced motion for the whole interface, from the stored appearance
// preference of this computer ("tlv-theme": light, dark or system) and the desktop's own
// preferences. Lives on the GUI thread; light and full motion until applyTheme runs. What the
// desktop said last is remembered, so that a start before the desktop has answered is drawn as the
// last one was.
class AppearanceController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Supplied by the composition root")
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(bool reducedMotion READ reducedMotion NOTIFY changed)
    Q_PROPERTY(QString preference READ preference NOTIFY changed)

public:
    static inline const QString kKey = QStringLiteral("tlv-theme");
    // "dark"/"light" and "reduced"/"full", as the desktop said last.
    static inline const QString kDesktopSchemeKey = QStringLiteral("tlv-desktop-scheme");
    static inline const QString kDesktopMotionKey = QStringLiteral("tlv-desktop-motion");

    AppearanceController(LocalStorage& storage, SystemAppearance& system, QObject* parent = nullptr);

    // "light", "dark" or "system"; anything else stored, or nothing, is "system".
    [[nodiscard]] static QString readPreference(const LocalStorage& storage);

    // Reads the preference and applies it; follows the desktop's changes only for "system".
    void applyTheme();
    Q_INVOKABLE void setThemePreference(const QString& preference);

    [[nodiscard]] bool dark() const { return m_dark; }
    [[nodiscard]] bool reducedMotion() const { return m_reducedMotion; }
    [[nodiscard]] QString preference() const { return m_preference; }

Q_SIGNALS:
    void changed();

private:
    void update(bool dark, bool reducedMotion, const QString& preference);
    // The desktop's answer; until it answers, what it said at the last start.
    [[nodiscard]] bool desktopDark() const;
    [[nodiscard]] bool desktopReducedMotion() const;
    // Keeps the desktop's answer for the next start.
    void rememberDesktop();
    void remember(const QString& key, const QString& value);

    LocalStorage& m_storage;
    SystemAppearance& m_system;
    bool m_dark = false;
    bool m_reducedMotion = false;
    QString m_preference = QStringLiteral("system");
};

} // namespace tolvin
