#pragma once

#include "appsettings.h"

#include <QUrl>

#include <memory>

class QQmlEngine;

namespace tolvin {

class AppearanceController;
class DesktopBridge;
class LocalStorage;
class RootController;
class SessionStore;
class SystemAppearance;

// The interface's composition root: builds the gateway, the session and the view states over the
// services of the host (the shell, or a test), hands them to QML as singletons, applies the
// appearance before the first view, and names the root view to load. Outlives the QML that uses it.
class InterfaceEntry
{
public:
    struct Parts {
        DesktopBridge* bridge = nullptr;
        LocalStorage* storage = nullptr;
        // None: light, full motion.
        SystemAppearance* appearance = nullptr;
        // Where the session marker lives; empty: the per-user data folder.
        QString sessionMarkerPath;
    };

    InterfaceEntry(QQmlEngine& engine, const AppSettings& settings, Parts parts);
    ~InterfaceEntry();

    [[nodiscard]] static QUrl rootViewUrl();

    [[nodiscard]] SessionStore& session() const;
    [[nodiscard]] RootController& root() const;
    [[nodiscard]] AppearanceController& appearance() const;

private:
    struct Services;
    std::unique_ptr<Services> m_services;
};

} // namespace tolvin
