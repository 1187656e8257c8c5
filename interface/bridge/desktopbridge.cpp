/*
 * Keeps the notification preferences in local storage and hands QML the one bridge instance the
 * composition root registered. Because create() reads what provide() stored, provide() has to run
 * before QML first asks for the singleton, or QML gets null. The muted list is written as JSON
 * text under one key, and mayNotify() combines it with the general switch.
 */
#include "desktopbridge.h"

#include "localstorage.h"
#include "speechrecognizer.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace tolvin {

namespace {

const QString kNotifsKey = QStringLiteral("tlv-notifs");
const QString kMutedKey = QStringLiteral("tlv-notifs-muted");

// The QPointer turns null by itself when the bridge is destroyed, so create() cannot return a
// dangling pointer.
QPointer<DesktopBridge>& providedBridge()
{
    static QPointer<DesktopBridge> bridge;
    return bridge;
}

} // namespace

DesktopBridge::DesktopBridge(LocalStorage& storage, QObject* parent)
    : QObject(parent)
    , m_storage(storage)
{}

DesktopBridge::~DesktopBridge() = default;

std::unique_ptr<SpeechRecognizer> DesktopBridge::createSpeechRecognizer()
{
    return nullptr;
}

void DesktopBridge::provide(DesktopBridge* bridge)
{
    providedBridge() = bridge;
}

DesktopBridge* DesktopBridge::create(QQmlEngine*, QJSEngine*)
{
    DesktopBridge* bridge = providedBridge();
    // Without this, QML would take ownership of the returned singleton and delete it with the
    // engine, although C++ owns it.
    if (bridge)
        QJSEngine::setObjectOwnership(bridge, QJSEngine::CppOwnership);
    return bridge;
}

std::function<void()> DesktopBridge::onNativeMenu(std::function<void(const QString&)> callback)
{
    if (!isDesktopShell())
        return [] {};
    const QMetaObject::Connection connection = connect(this, &DesktopBridge::menu, this, std::move(callback));
    // Calling it more than once, or after the bridge is gone, does nothing.
    return [bridge = QPointer<DesktopBridge>(this), connection] {
        if (bridge)
            QObject::disconnect(connection);
    };
}

bool DesktopBridge::notificationsEnabled() const
{
    // An absent key reads as a null string, which differs from "off", so notifications start
    // enabled.
    return m_storage.value(kNotifsKey) != QLatin1String("off");
}

void DesktopBridge::setNotificationsEnabled(bool enabled)
{
    m_storage.setValue(kNotifsKey, enabled ? QStringLiteral("on") : QStringLiteral("off"));
}

QStringList DesktopBridge::mutedChannels() const
{
    QStringList keys;
    const QJsonDocument doc = QJsonDocument::fromJson(m_storage.value(kMutedKey).toUtf8());
    const QJsonArray array = doc.array();
    for (const QJsonValue& entry : array) {
        if (entry.isString())
            keys.append(entry.toString());
    }
    return keys;
}

bool DesktopBridge::channelNotifies(const QString& channelKey) const
{
    return !mutedChannels().contains(channelKey);
}

void DesktopBridge::setChannelNotifying(const QString& channelKey, bool notifying)
{
    // Removing first keeps a channel from being listed twice: muting "a" in ["a","b"] gives
    // ["b","a"].
    QStringList keys = mutedChannels();
    keys.removeAll(channelKey);
    if (!notifying)
        keys.append(channelKey);
    m_storage.setValue(
        kMutedKey, QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(keys)).toJson(QJsonDocument::Compact)));
}

bool DesktopBridge::mayNotify(const QString& channelKey) const
{
    return notificationsEnabled() && channelNotifies(channelKey);
}

} // namespace tolvin
