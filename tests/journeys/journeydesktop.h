#pragma once

#include "devserverprocess.h"
#include "x11windows.h"

#include <QImage>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QVariantList>

#include <memory>

// Stands in for the desktop's notification server on the test's session bus: none runs here, and
// what the program asks it to show is what a person would have seen.
class NotificationServer : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // Summary and body of each notice, in order.
    QList<QStringList> shown;

public Q_SLOTS:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int timeout);
    QStringList GetCapabilities() const;
    void CloseNotification(uint) {}
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) const;
};

// A desktop for the real program: a window manager (openbox), a keyring, a notification server, the
// development server on the ports the program is built for, and a home folder of its own for each
// launch. The program runs with its accessibility bridge on, as under a screen reader.
class JourneyDesktop
{
public:
    JourneyDesktop();
    ~JourneyDesktop();
    JourneyDesktop(const JourneyDesktop&) = delete;
    JourneyDesktop& operator=(const JourneyDesktop&) = delete;

    // Everything but the program, the server with any further options; false with the reason in
    // `error`.
    bool start(QString* error, const QStringList& serverOptions = {});
    // Ends every session the server gave out, as signing out everywhere does: their refresh tokens
    // no longer work.
    bool endServerSessions();
    // Starts the program in the current home.
    QProcess* launch();
    // Starts the program a second time, as a launcher does: that one hands over to the running one,
    // which comes forward, and ends. True when it ended so.
    bool launchAgain();
    // Ctrl+Q, then: exit status 0, and nothing on standard error that tells of a fault. False with
    // what went wrong in `why`.
    bool quit(QString* why);
    // Whatever plain file under the home folder holds the password or a token the server issued;
    // empty when none does.
    [[nodiscard]] QString secretsInHome() const;
    // Whether the request log holds a request of that method whose path starts so, with that status,
    // since the program was last launched or the log was marked.
    [[nodiscard]] bool logged(const QByteArray& method, const QString& pathPrefix, int status) const;

    // How light the screen is over `area`, from 0 (black) to 255 (white), on average.
    [[nodiscard]] int lightness(const QRect& area) const;
    // What the screen shows over `area`; null when it cannot be read.
    [[nodiscard]] QImage grab(const QRect& area) const;
    // The whole screen saved as `name`.png in the folder TOLVIN_JOURNEY_SHOTS names, when it names
    // one: pictures to look at after a run.
    void screenshot(const QString& name) const;

    // From now on `logged` looks only at requests made after this.
    void markLog();

    DevServerProcess& server() { return m_server; }
    X11Windows& x11() { return *m_x11; }
    NotificationServer& notifications() { return m_notifications; }
    QProcess* program() { return m_program.get(); }
    [[nodiscard]] QString home() const { return m_home ? m_home->path() : QString(); }
    [[nodiscard]] QString downloads() const;

private:
    // A new home folder: a computer the program never ran on.
    bool freshHome();
    void prepare(QProcess& process) const;
    // Standard error whole when it tells of a fault, else empty.
    [[nodiscard]] static QString faultIn(const QByteArray& errors);

    QTemporaryDir m_folder;
    DevServerProcess m_server;
    QProcess m_windowManager;
    std::unique_ptr<X11Windows> m_x11;
    NotificationServer m_notifications;
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QProcess> m_program;
    qint64 m_logStart = 0;
};
