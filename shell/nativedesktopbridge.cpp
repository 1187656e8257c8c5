#include "nativedesktopbridge.h"

#include <QCoreApplication>

namespace tolvin::shell {

QCoro::Task<QString> NativeDesktopBridge::appVersionText()
{
    const QString version = QCoreApplication::applicationVersion();
    co_return version.isEmpty() ? QStringLiteral("—") : version;
}

} // namespace tolvin::shell
