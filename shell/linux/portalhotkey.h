#pragma once

#include "globalhotkey.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QVariantMap>

namespace tolvin::shell {

// One shortcut as the portal's GlobalShortcuts interface speaks of it: its id and properties.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut);

// Alt+Space through the XDG desktop portal's GlobalShortcuts interface, where the desktop offers it
// (Plasma, recent GNOME; the only way under Wayland). The desktop asks the user to confirm or pick
// another combination, so taking it ends later: `unavailable` tells when it did not.
class PortalHotkey : public GlobalHotkey
{
    Q_OBJECT

public:
    static inline const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
    static inline const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
    static inline const QString kShortcutId = QStringLiteral("summon");

    // `service`: the portal's bus name (tests name a stand-in).
    explicit PortalHotkey(QDBusConnection bus, QString service = kService, QObject* parent = nullptr);
    ~PortalHotkey() override;

    // Whether the portal on `bus` offers global shortcuts; asks it, briefly.
    [[nodiscard]] static bool offered(const QDBusConnection& bus, const QString& service = kService);

    // Starts the session and asks for the shortcut; false only when the bus is not there. The rest
    // ends later, in `unavailable` when it fails.
    bool registerAltSpace(QString* error) override;
    [[nodiscard]] std::optional<bool> hasFocus(const QWindow&) const override { return std::nullopt; }
    // The desktop hands the focus with the press's activation token, when it gives one.
    void giveFocus(QWindow& window) override;

    [[nodiscard]] QString warning(const QString& reason) const override;
    // Bound: the desktop's trigger for it, as it describes it; empty until then.
    [[nodiscard]] QString trigger() const { return m_trigger; }

private Q_SLOTS:
    void onSessionCreated(uint response, const QVariantMap& results);
    void onBound(uint response, const QVariantMap& results);
    void onActivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                     const QVariantMap& options);
    void onDeactivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                       const QVariantMap& options);

private:
    // Calls `method` (its last argument the options) with a fresh request token, its Response
    // going to `slot`.
    void request(const QString& method, QList<QVariant> arguments, const char* slot);
    // Follows the Response of the request at `path` (none: stops following).
    void listen(const QString& path, const char* slot);
    void fail(const QString& reason);

    QDBusConnection m_bus;
    QString m_service;
    QString m_session;
    QString m_requestPath;
    const char* m_requestSlot = nullptr;
    QString m_trigger;
    QString m_activationToken;
    int m_requests = 0;
};

// Where the desktop offers no way to take a combination: says so, and how to get one all the same.
class UnavailableHotkey : public GlobalHotkey
{
    Q_OBJECT

public:
    explicit UnavailableHotkey(QString reason, QObject* parent = nullptr);

    bool registerAltSpace(QString* error) override;
    [[nodiscard]] std::optional<bool> hasFocus(const QWindow&) const override { return std::nullopt; }
    void giveFocus(QWindow&) override {}
    [[nodiscard]] QString warning(const QString& reason) const override;

private:
    QString m_reason;
};

// The warning where the program cannot take the combination itself: the desktop's own shortcut
// settings can start the program, whose second launch brings the window forward.
[[nodiscard]] QString bindItYourself(const QString& reason);

} // namespace tolvin::shell

Q_DECLARE_METATYPE(tolvin::shell::PortalShortcut)
