/*
 * Runs the real program on an X display among the services a desktop would give it, and checks
 * from outside what it shows, requests, stores and prints. start() has to succeed first: it brings
 * up the keyring, the notification service, the development server and the window manager, then
 * makes the home folder. launch() starts the program in that home, and quit() or the destructor
 * ends it. Two temporary folders hold the state: one has the server's database and request log,
 * which the checks read directly, the other is the home the program writes to.
 */
#include "journeydesktop.h"

#include "testkeyring.h"

#include <QDBusConnection>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>

namespace {

// The longest any single wait may take, in milliseconds; a wait returns as soon as its event
// comes.
constexpr int kWaitMs = 30000;

// What on standard error tells of a fault: lifetime faults, sanitizer reports, and views that could
// not be made or never settle.
const char* const kFaults[] = {"shared QObject was deleted directly",
                               "Unexpected nullptr parameter",
                               "AddressSanitizer",
                               "runtime error:",
                               "Component is not ready",
                               "polish() loop"};

} // namespace

// The id is the number of notices so far: 1 for the first, 2 for the second, and so never 0, which
// is not a valid notification id. The id to replace is ignored, so an updated notice is added as a
// further entry.
uint NotificationServer::Notify(const QString&, uint, const QString&, const QString& summary, const QString& body,
                                const QStringList&, const QVariantMap&, int)
{
    shown.append({summary, body});
    return uint(shown.size());
}

QStringList NotificationServer::GetCapabilities() const
{
    return {QStringLiteral("body"), QStringLiteral("actions")};
}

// Over D-Bus the return value is the first output and the reference parameters follow it, which
// gives the order name, vendor, version, specification version.
QString NotificationServer::GetServerInformation(QString& vendor, QString& version, QString& specVersion) const
{
    vendor = QStringLiteral("tests");
    version = QStringLiteral("1");
    specVersion = QStringLiteral("1.2");
    return QStringLiteral("journeys");
}

JourneyDesktop::JourneyDesktop() = default;

JourneyDesktop::~JourneyDesktop()
{
    // The program goes first, while the window manager and the server it uses are still there.
    if (m_program && m_program->state() != QProcess::NotRunning) {
        m_program->kill();
        m_program->waitForFinished(kWaitMs);
    }
    m_windowManager.terminate();
    m_windowManager.waitForFinished(kWaitMs);
    m_server.stop();
    // secretsInHome() leaves this connection registered under its process-wide name.
    QSqlDatabase::removeDatabase(QStringLiteral("journey-server"));
}

// Stops at the first step that fails. What was already started stays up until the destructor ends
// it.
bool JourneyDesktop::start(QString* error, const QStringList& serverOptions)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        *error = QStringLiteral("these journeys run the program on an X server (scripts/test starts Xvfb)");
        return false;
    }
    if (!m_folder.isValid() || !QDir(m_folder.path()).mkpath(QStringLiteral("keyring"))
        || !startTestKeyring(m_folder.filePath(QStringLiteral("keyring")))) {
        *error = QStringLiteral("no keyring");
        return false;
    }
    // The object is registered before the name, so whoever sees the name appear finds the object
    // already in place.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &m_notifications,
                            QDBusConnection::ExportAllSlots)
        || !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        *error = QStringLiteral("the notification server's name is taken");
        return false;
    }
    // The program is built for these ports; the data is kept in a file, so that a stopped server
    // comes back with it.
    if (!m_server.start(QStringLiteral("demo"),
                        QStringList{QStringLiteral("--backend-port"), QStringLiteral("54321"),
                                    QStringLiteral("--web-port"), QStringLiteral("54322"), QStringLiteral("--cdn-port"),
                                    QStringLiteral("54323"), QStringLiteral("--stream-delay-ms"), QStringLiteral("5"),
                                    QStringLiteral("--db"), m_folder.filePath(QStringLiteral("server.sqlite")),
                                    QStringLiteral("--request-log"),
                                    m_folder.filePath(QStringLiteral("requests.jsonl"))}
                            + serverOptions,
                        error))
        return false;
    // x11(), grab() and what builds on them use this pointer, so they may be called only after
    // this point.
    m_x11 = std::make_unique<X11Windows>();
    if (!m_x11->connected() || !startWindowManager(m_windowManager, m_folder.path(), *m_x11, kWaitMs)) {
        *error = QStringLiteral("no window manager");
        return false;
    }
    return freshHome();
}

// Replacing the old QTemporaryDir deletes that folder with its contents. Only "run" is made here,
// limited to its owner as XDG_RUNTIME_DIR has to be; the config, data and cache folders do not
// exist yet, as on a new computer.
bool JourneyDesktop::freshHome()
{
    m_home = std::make_unique<QTemporaryDir>();
    if (!m_home->isValid() || !QDir(m_home->path()).mkpath(QStringLiteral("run")))
        return false;
    return QFile::setPermissions(m_home->filePath(QStringLiteral("run")),
                                 QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Only names the folder and does not create it. Needs a home, so start() must have run.
QString JourneyDesktop::downloads() const
{
    return m_home->filePath(QStringLiteral("Downloads"));
}

QProcess* JourneyDesktop::launch()
{
    // Marked before the start, so that the requests the program makes while starting count for
    // logged().
    markLog();
    // Destroying the previous QProcess kills its program if it still runs. The returned pointer
    // stays owned here and is valid until the next launch.
    m_program = std::make_unique<QProcess>();
    prepare(*m_program);
    m_program->start();
    m_program->waitForStarted(kWaitMs);
    return m_program.get();
}

// Shared by launch() and launchAgain(), so that both copies get the same home, runtime folder and
// environment.
void JourneyDesktop::prepare(QProcess& process) const
{
    // Starting from the test's own environment keeps DISPLAY and the session bus address, through
    // which the program reaches this X server and the notification server.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home->path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home->filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), m_home->filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home->filePath(QStringLiteral("run")));
    // Set here so that a platform chosen for the test process itself does not carry over: keys and
    // screen pictures go through X11.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // As under a screen reader: the program's objects are on the accessibility bus.
    env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    // As a desktop launcher starts it.
    process.setWorkingDirectory(m_home->path());
    process.setProgram(qEnvironmentVariable("TOLVIN_TEST_PROGRAM", QStringLiteral(TOLVIN_AGENTS_EXE)));
}

bool JourneyDesktop::launchAgain()
{
    // A local process: if it has not ended within the wait, it is killed when it goes out of
    // scope.
    QProcess second;
    prepare(second);
    second.start();
    return second.waitForFinished(kWaitMs) && second.exitStatus() == QProcess::NormalExit && second.exitCode() == 0
           && faultIn(second.readAllStandardError()).isEmpty();
}

// A plain substring search. One match returns the whole output, so that the lines around the fault
// are there to read.
QString JourneyDesktop::faultIn(const QByteArray& errors)
{
    for (const char* fault : kFaults) {
        if (errors.contains(fault))
            return QString::fromLocal8Bit(errors);
    }
    return {};
}

// Needs a launched program whose window has the focus, since the key goes to the focused window.
bool JourneyDesktop::quit(QString* why)
{
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")});
    if (!m_program->waitForFinished(kWaitMs)) {
        *why = QStringLiteral("still running after Ctrl+Q");
        return false;
    }
    // Read after the end, so that what the program prints while shutting down is checked too.
    // Reading empties the buffer; a later read would not get these lines again.
    const QByteArray errors = m_program->readAllStandardError();
    if (m_program->exitStatus() != QProcess::NormalExit || m_program->exitCode() != 0) {
        *why =
            QStringLiteral("ended with status %1:\n%2").arg(m_program->exitCode()).arg(QString::fromLocal8Bit(errors));
        return false;
    }
    *why = faultIn(errors);
    return why->isEmpty();
}

bool JourneyDesktop::endServerSessions()
{
    const QString name = QStringLiteral("journey-server-writer");
    bool ended = false;
    {
        // The inner block destroys the query and the database handle before removeDatabase(),
        // which requires that nothing uses the connection any more.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(m_folder.filePath(QStringLiteral("server.sqlite")));
        // The running server has the same file open; with this the delete waits up to five seconds
        // for a lock instead of failing at once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            QSqlQuery query(db);
            // Also true when there was no session to delete: the statement succeeds on an empty
            // table.
            ended = query.exec(QStringLiteral("DELETE FROM auth_sessions"));
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ended;
}

// Returns a text too when the server's data cannot be read or holds no token, so that the check
// cannot pass without having had something to look for.
QString JourneyDesktop::secretsInHome() const
{
    QStringList secrets{DevServerProcess::kDemoPassword};
    {
        // Every refresh token the server ever issued.
        QSqlDatabase db = QSqlDatabase::contains(QStringLiteral("journey-server"))
                              ? QSqlDatabase::database(QStringLiteral("journey-server"))
                              : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("journey-server"));
        // The connection is reused by name on later calls and only closed in between. Opened
        // read-only, it cannot change the server's data.
        db.setDatabaseName(m_folder.filePath(QStringLiteral("server.sqlite")));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            return QStringLiteral("the server's data cannot be read");
        QSqlQuery query(QStringLiteral("SELECT token FROM auth_refresh_tokens"), db);
        while (query.next())
            secrets.append(query.value(0).toString());
        db.close();
        // The list starts with the password, so a size of 1 means that no token was added.
        if (secrets.size() < 2)
            return QStringLiteral("the server issued no refresh token");
    }
    // Access tokens are not kept by the server: anything shaped like one, but for the public key the
    // program is built with.
    static const QRegularExpression jwt(QStringLiteral("eyJ[A-Za-z0-9_-]{8,}\\.eyJ[A-Za-z0-9_-]+\\.[A-Za-z0-9_-]+"));
    const QString publicKey = QString::fromUtf8(m_server.anonKey());
    // Without Hidden, dot files and dot folders would be passed over; NoSymLinks leaves out links
    // to files elsewhere.
    QDirIterator files(m_home->path(), QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Latin-1 turns every byte into one character, so databases and other binary files can be
        // searched as well, and ASCII secrets in them match unchanged.
        const QString content = QString::fromLatin1(file.readAll());
        for (const QString& secret : std::as_const(secrets)) {
            // An empty string is contained in every text, so an empty token would flag the first
            // file read.
            if (!secret.isEmpty() && content.contains(secret))
                return QStringLiteral("%1 holds a secret").arg(path);
        }
        auto matches = jwt.globalMatch(content);
        while (matches.hasNext()) {
            if (const QString token = matches.next().captured(); token != publicKey)
                return QStringLiteral("%1 holds a token").arg(path);
        }
    }
    return {};
}

// Keeps the log's present size in bytes as the place from which logged() reads; the log itself is
// left alone. A log that does not exist yet gives 0, so everything in it counts later.
void JourneyDesktop::markLog()
{
    m_logStart = QFileInfo(m_folder.filePath(QStringLiteral("requests.jsonl"))).size();
}

bool JourneyDesktop::logged(const QByteArray& method, const QString& pathPrefix, int status) const
{
    return DevServerProcess::logged(m_folder.filePath(QStringLiteral("requests.jsonl")), m_logStart, method, pathPrefix,
                                    status);
}

// Reads the root window, so the picture is what is really on the screen, with any window that
// covers the program. An area reaching beyond the screen makes the X server refuse, which gives a
// null image.
QImage JourneyDesktop::grab(const QRect& area) const
{
    xcb_connection_t* connection = m_x11->connection();
    xcb_get_image_reply_t* image =
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_x11->root(), int16_t(area.x()),
                                          int16_t(area.y()), uint16_t(area.width()), uint16_t(area.height()), ~0U),
                            nullptr);
    if (!image)
        return {};
    // A 24-bit screen: four bytes a pixel, blue first, as QImage's RGB32 lies in memory here.
    QImage pixels(xcb_get_image_data(image), area.width(), area.height(), QImage::Format_RGB32);
    // `pixels` only points into the reply, so the copy must be made before the reply is freed. A
    // reply with fewer than four bytes a pixel gives a null image: 100 by 50 pixels need 20000
    // bytes.
    QImage copy = xcb_get_image_data_length(image) >= area.width() * area.height() * 4 ? pixels.copy() : QImage();
    std::free(image);
    return copy;
}

// Returns -1 when the area cannot be read, which is lower than any real value, so a test for
// darkness has to rule it out.
int JourneyDesktop::lightness(const QRect& area) const
{
    const QImage pixels = grab(area);
    if (pixels.isNull())
        return -1;
    qint64 sum = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) {
            const QRgb pixel = pixels.pixel(x, y);
            // Green counts twice, as the eye is most sensitive to it: white gives 1020 / 4 = 255,
            // pure green 510 / 4 = 127, pure red 255 / 4 = 63.
            sum += (qBlue(pixel) + 2 * qGreen(pixel) + qRed(pixel)) / 4;
        }
    }
    const qint64 count = qint64(pixels.width()) * pixels.height();
    return count > 0 ? int(sum / count) : -1;
}

// Does nothing unless the variable is set. The folder is made if needed, and a picture of the same
// name is overwritten.
void JourneyDesktop::screenshot(const QString& name) const
{
    const QString folder = qEnvironmentVariable("TOLVIN_JOURNEY_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    grab(m_x11->screenGeometry()).save(QDir(folder).filePath(name + QStringLiteral(".png")));
}
