#pragma once

#include "systemappearance.h"

#include <QDBusConnection>

class QDBusMessage;
class QDBusVariant;

namespace tolvin::shell {

// Linux: the desktop's colour scheme and animation preference from the XDG desktop portal's
// settings, with its change signal. A running portal is read synchronously when this is built, so
// the first view is drawn in the right variant; one that is still to be started is not waited for
// (starting it takes hundreds of milliseconds) and its answer comes as a change. Without a portal
// both stay light and full motion.
class PortalAppearance : public SystemAppearance
{
    Q_OBJECT

public:
    explicit PortalAppearance(QDBusConnection bus, QObject* parent = nullptr);
    ~PortalAppearance() override;

    [[nodiscard]] bool prefersDark() const override { return m_dark; }
    [[nodiscard]] bool reducedMotion() const override { return m_reducedMotion; }
    [[nodiscard]] bool answered() const override { return m_unanswered == 0; }
    void followColorScheme(bool follow) override;

    static inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
    static inline const QString kAppearanceNamespace = QStringLiteral("org.freedesktop.appearance");
    static inline const QString kColorSchemeKey = QStringLiteral("color-scheme");
    static inline const QString kGnomeNamespace = QStringLiteral("org.gnome.desktop.interface");
    static inline const QString kAnimationsKey = QStringLiteral("enable-animations");

private Q_SLOTS:
    void onColorScheme(const QString& ns, const QString& key, const QDBusVariant& value);
    void onAnimations(const QString& ns, const QString& key, const QDBusVariant& value);

private:
    [[nodiscard]] static QDBusMessage readCall(const QString& ns, const QString& key);
    // The setting in a Read answer; `late` tells that the portal did not answer in time (it may
    // still be starting).
    [[nodiscard]] static QVariant valueOf(const QDBusMessage& answer, bool* late = nullptr);
    [[nodiscard]] QVariant read(const QString& ns, const QString& key) const;
    void readLater(const QString& ns, const QString& key);
    void answer(const QString& ns, const QString& key, const QDBusMessage& answer);
    bool subscribe(const QString& ns, const QString& key, const char* slot, bool on);

    QDBusConnection m_bus;
    bool m_dark = false;
    bool m_reducedMotion = false;
    // Reads sent at start and not answered yet.
    int m_unanswered = 0;
};

} // namespace tolvin::shell
