#pragma once

#include "detacheddesktopbridge.h"

namespace tolvin::shell {

// The bridge inside the shell. Native services not wired yet keep the neutral answers of the
// detached bridge.
class NativeDesktopBridge : public DetachedDesktopBridge
{
    Q_OBJECT

public:
    using DetachedDesktopBridge::DetachedDesktopBridge;

    [[nodiscard]] bool isDesktopShell() const override { return true; }
    QCoro::Task<QString> appVersionText() override;
};

} // namespace tolvin::shell
