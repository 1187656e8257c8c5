/*
 * Carries out the desktop services mostly through messages on the session bus, with
 * QDesktopServices for addresses and a plain .desktop file for launch at login. Notifying and
 * showing a file are coroutines that await a bus reply, while the badge is a signal that gets no
 * answer. The autostart file is itself the state: launchesAtLogin() reads back from disk what
 * setLaunchAtLogin() wrote or removed, and nothing is cached in between.
 */
#include "linuxdesktopservices.h"

#include "bridgeerror.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <QCoroDBusPendingCall>

namespace tolvin::shell {

namespace {

// Desktop entry Exec quoting: the path in double quotes, with the reserved characters escaped.
QString quotedExec(const QString& path)
{
    QString escaped = path;
    // The backslash must come first: escaped later, it would double the backslashes just added for
    // the other characters. In this order a$b becomes a\$b.
    for (const char* reserved : {"\\", "\"", "`", "$"})
        escaped.replace(QLatin1String(reserved), QLatin1Char('\\') + QLatin1String(reserved));
    // A single % would start a field code such as %f in an Exec line, so 50% is written as 50%%.
    escaped.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

std::unique_ptr<DesktopServices> createDesktopServices()
{
    // An entry written earlier keeps the old path if the program moves, until
    // setLaunchAtLogin(true) writes it again.
    return std::make_unique<LinuxDesktopServices>(LinuxDesktopServices::defaultAutostartFolder(),
                                                  QCoreApplication::applicationFilePath());
}

LinuxDesktopServices::LinuxDesktopServices(QString autostartFolder, QString executable)
    : m_autostartFolder(std::move(autostartFolder))
    , m_executable(std::move(executable))
{}

QString LinuxDesktopServices::defaultAutostartFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart");
}

QString LinuxDesktopServices::autostartFile() const
{
    return m_autostartFolder + QLatin1Char('/') + kDesktopId + QStringLiteral(".desktop");
}

void LinuxDesktopServices::openAddress(const QUrl& address)
{
    if (!isOpenableScheme(address))
        throw BridgeError(
            QStringLiteral("solo se abren direcciones http, https, mailto y tel: %1").arg(address.scheme()));
    if (!QDesktopServices::openUrl(address))
        throw BridgeError(QStringLiteral("el sistema no pudo abrir la dirección"));
}

QCoro::Task<> LinuxDesktopServices::notify(QString title, QString body)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), kDesktopId}};
    // The argument types must match the signature of Notify, hence the explicit uint and int. Id 0
    // asks for a new notification instead of replacing one, the empty list offers no actions, and
    // -1 leaves the display time to the notification server.
    call << QStringLiteral("Tolvin Agents") << uint(0) << kDesktopId << title << body << QStringList() << hints
         << int(-1);
    const QDBusMessage reply = co_await QDBusConnection::sessionBus().asyncCall(call);
    // A refusal comes back as an ordinary message, so it has to be turned into an exception here;
    // without a text, the error's name is the reason.
    if (reply.type() == QDBusMessage::ErrorMessage)
        throw BridgeError(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
}

void LinuxDesktopServices::setBadge(std::optional<int> count)
{
    // No count becomes 0, and count-visible is true only above 0, so none, 0 and negative counts
    // all hide the badge.
    const qint64 shown = count.value_or(0);
    QDBusMessage signal = QDBusMessage::createSignal(kBadgePath, QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    signal << QStringLiteral("application://%1.desktop").arg(kDesktopId)
           << QVariantMap{{QStringLiteral("count"), shown}, {QStringLiteral("count-visible"), shown > 0}};
    // This tells only whether the signal went out; a desktop without a launcher listening is not a
    // failure.
    if (!QDBusConnection::sessionBus().send(signal))
        throw BridgeError(QDBusConnection::sessionBus().lastError().message());
}

bool LinuxDesktopServices::launchesAtLogin()
{
    QFile file(autostartFile());
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly))
        throw BridgeError(file.errorString());
    const QByteArray content = file.readAll();
    // The leading newline makes the key start a line, so "#Hidden=true" does not count. A file
    // with neither key counts as enabled.
    return !content.contains("\nHidden=true") && !content.contains("\nX-GNOME-Autostart-enabled=false");
}

void LinuxDesktopServices::setLaunchAtLogin(bool enabled)
{
    if (!enabled) {
        QFile file(autostartFile());
        // A missing file already means off, so switching off twice succeeds.
        if (file.exists() && !file.remove())
            throw BridgeError(file.errorString());
        return;
    }
    if (!QDir().mkpath(m_autostartFolder))
        throw BridgeError(QStringLiteral("no se puede crear %1").arg(m_autostartFolder));
    // QSaveFile writes to a temporary file and replaces the entry in commit(), which also reports
    // earlier write errors. Until then the old entry stays as it was.
    QSaveFile file(autostartFile());
    if (!file.open(QIODevice::WriteOnly))
        throw BridgeError(file.errorString());
    // Both values go in with a single arg() call; chained calls could take a %2 inside the path
    // for the icon's placeholder.
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Version=1.4\n"
                                         "Name=Tolvin Agents\n"
                                         "Comment=Tolvin Agents — tu equipo de agentes IA, en el escritorio\n"
                                         "Exec=%1\n"
                                         "Icon=%2\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(quotedExec(m_executable), kDesktopId);
    file.write(entry.toUtf8());
    if (!file.commit())
        throw BridgeError(file.errorString());
}

QCoro::Task<> LinuxDesktopServices::showInFolder(QString path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    const QDBusMessage reply = co_await QDBusConnection::sessionBus().asyncCall(call);
    if (reply.type() != QDBusMessage::ErrorMessage)
        co_return;
    // No file manager on the bus: open the folder itself.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath())))
        throw BridgeError(reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage());
}

} // namespace tolvin::shell
