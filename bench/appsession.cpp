/*
 * Sets up a throwaway session for the program under measurement and reads the cost of that program
 * from outside: memory from /proc, CPU time from its process clock, and pixels from the X root
 * window. prepare() must succeed first, since it fills the home directory that launch() points the
 * program at. After that, launch(), waitForWindow() and quit() can be repeated on the same home,
 * so a later run finds what an earlier one kept. The reading functions hold no state of their own
 * and take a process id or an image.
 */
#include "appsession.h"

#include "awaittask.h"
#include "nativecommands.h"
#include "testkeyring.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <xcb/xcb.h>

#include <cstdlib>
#include <ctime>

namespace {

constexpr int kWaitMs = 30000;
const QString kTitle = QStringLiteral("Tolvin Agents");

} // namespace

// Takes the kernel's own sum from the "Pss:" line, which is in kB. "Pss:  153600 kB" is cut after
// the colon, trimmed and split to "153600", giving 150.0 MiB. The colon in the prefix keeps out
// longer names such as "Pss_Anon:".
double pssMiB(qint64 pid)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return -1;
    // A file of /proc has no size: read to its end rather than asking where the end is.
    const QList<QByteArray> lines = rollup.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    // A file that opened but held no such line is reported as unknown, not as 0 MiB.
    return -1;
}

double cpuSeconds(qint64 pid)
{
    // The process's own CPU clock counts every thread, those that have ended too, in nanoseconds;
    // /proc's stat counts in ticks of 10 ms, too coarse for a delta's cost.
    clockid_t clock = 0;
    timespec now{};
    // The first call returns an error number and the second -1, so both are tested against 0. A
    // caller that subtracts two readings needs both to have succeeded, as -1 would pass for a
    // time.
    if (clock_getcpuclockid(pid_t(pid), &clock) != 0 || clock_gettime(clock, &now) != 0)
        return -1;
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void settle(int ms)
{
    // Waits by running the event loop, so that work delivered through this thread's events goes on
    // meanwhile. The 5 ms cap ends a pass under a steady flow of events, so the clock is looked at
    // again soon after `ms` has passed.
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

namespace screen {

namespace {

// The samples that stand for an area of the screen.
QRect samplesOf(const QRect& area)
{
    // Integer division drops the remainder: an area at 10,20 of 802x600 pixels becomes 2,5 of
    // 200x150 samples. An area under 4 pixels wide or high comes out empty.
    return {area.x() / kStep, area.y() / kStep, area.width() / kStep, area.height() / kStep};
}

} // namespace

// Reads the root window, so the image shows what is visible, including anything that covers the
// program. A failed request gives a null image, which difference() counts as wholly changed.
QImage sample(const X11Windows& x11)
{
    const QRect whole = x11.screenGeometry();
    xcb_connection_t* connection = x11.connection();
    // The reply is a malloc'd block owned by this function, and the pixel pointer below points
    // into it. It may be freed only after the last row is read.
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(connection,
                            xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, x11.root(), 0, 0,
                                          uint16_t(whole.width()), uint16_t(whole.height()), ~0U),
                            nullptr);
    if (!reply)
        return {};
    QImage out(whole.width() / kStep, whole.height() / kStep, QImage::Format_Grayscale8);
    // A 24-bit screen comes as 32 bits a pixel, blue first.
    const uint8_t* pixels = xcb_get_image_data(reply);
    // Taken from the data's length so that any padding at a row's end is included: 8,294,400 bytes
    // over 1080 rows is 7680 bytes a row.
    const int stride = xcb_get_image_data_length(reply) / whole.height();
    for (int y = 0; y < out.height(); ++y) {
        uchar* line = out.scanLine(y);
        const uint8_t* source = pixels + qsizetype(y) * kStep * stride;
        for (int x = 0; x < out.width(); ++x) {
            const uint8_t* p = source + qsizetype(x) * kStep * 4;
            // Green weighs double. The largest sum is 255 + 510 + 255 = 1020, and a quarter of it
            // is 255, so the result fits a byte.
            line[x] = uchar((p[0] + 2 * p[1] + p[2]) / 4);
        }
    }
    std::free(reply);
    return out;
}

double difference(const QImage& a, const QImage& b, const QRect& area)
{
    // Clipping to both images keeps the row reads below in bounds even if the area hangs off the
    // screen or the images differ in size.
    const QRect inside = samplesOf(area) & a.rect() & b.rect();
    // With nothing to compare, the answer is "all different", so a missing sample cannot pass for
    // a screen that stands still.
    if (inside.isEmpty())
        return 1;
    int differing = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        const uchar* left = a.constScanLine(y);
        const uchar* right = b.constScanLine(y);
        // A gap of 24 grey levels out of 255 still counts as equal, 25 does not. QRect's right()
        // and bottom() are the last column and row inside, hence the <= in both loops.
        for (int x = inside.left(); x <= inside.right(); ++x)
            differing += std::abs(int(left[x]) - int(right[x])) > 24 ? 1 : 0;
    }
    return double(differing) / (double(inside.width()) * inside.height());
}

// Counts exact grey values and stops at four, so 4 means "four or more" and a busy area is settled
// within a few samples. An area outside the image gives 0.
int shades(const QImage& image, const QRect& area)
{
    const QRect inside = samplesOf(area) & image.rect();
    QList<uchar> seen;
    for (int y = inside.top(); y <= inside.bottom() && seen.size() < 4; ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = inside.left(); x <= inside.right() && seen.size() < 4; ++x) {
            if (!seen.contains(line[x]))
                seen.append(line[x]);
        }
    }
    return int(seen.size());
}

} // namespace screen

AppSession::AppSession() = default;

// The program goes first, while the server and window manager it uses are still up. The temporary
// directory is the first member declared and so the last destroyed, after the processes that use
// it.
AppSession::~AppSession()
{
    quit();
    m_windowManager.terminate();
    m_windowManager.waitForFinished(kWaitMs);
    m_server.stop();
}

// Stops at the first step that fails and leaves what has already started to the destructor.
// `error` must not be null.
bool AppSession::prepare(const QStringList& serverArguments, QString* error)
{
    QDir(m_work.path()).mkpath(QStringLiteral("keyring"));
    if (!startTestKeyring(m_work.filePath(QStringLiteral("keyring")))) {
        *error = QStringLiteral("no keyring daemon");
        return false;
    }
    // The program is built for the development server's fixed ports.
    if (!m_server.start(QStringLiteral("demo"),
                        QStringList{QStringLiteral("--backend-port"), QStringLiteral("54321"),
                                    QStringLiteral("--web-port"), QStringLiteral("54322"), QStringLiteral("--cdn-port"),
                                    QStringLiteral("54323")}
                            + serverArguments,
                        error))
        return false;
    if (!startWindowManager(m_windowManager, m_work.path(), m_x11, kWaitMs)) {
        *error = QStringLiteral("openbox did not start");
        return false;
    }

    // A remembered session, past the welcome.
    m_home = m_work.filePath(QStringLiteral("home"));
    QDir(m_home).mkpath(QStringLiteral("run"));
    // The XDG base directory standard wants a runtime directory open to its owner alone, mode
    // 0700. launch() hands this one over as XDG_RUNTIME_DIR.
    QFile::setPermissions(m_home + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir(m_home).mkpath(QStringLiteral("data/com.tolvin.agents"));
    QFile storage(m_home + QStringLiteral("/data/com.tolvin.agents/local-storage.json"));
    if (!storage.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("no home for the program");
        return false;
    }
    // Comes from the running server, so this must follow its start. The same address goes into the
    // storage file and the saved credential, and the two must agree.
    const QString email = m_server.account(QStringLiteral("owner")).value(QStringLiteral("email")).toString();
    storage.write(QJsonDocument(QJsonObject{{QStringLiteral("tlv-onboarding-done"), QStringLiteral("1")},
                                            {QStringLiteral("tlv-last-email"), email}})
                      .toJson());
    // Closing flushes the buffered text, so a program launched next reads a whole file.
    storage.close();
    tolvin::shell::NativeCommands commands(m_home);
    awaitTask(commands.credentialSave(email, DevServerProcess::kDemoPassword));
    return true;
}

bool AppSession::launch(const QStringList& environment)
{
    // Starts from the caller's environment because the program needs its DISPLAY and session bus
    // address; only the directories and the platform are replaced.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), m_home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home + QStringLiteral("/run"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Splits at the first '=' only: "QT_LOGGING_RULES=a.debug=true" sets QT_LOGGING_RULES to
    // "a.debug=true". These entries come last and so override the ones above.
    for (const QString& entry : environment)
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    m_program.setProcessEnvironment(env);
    m_program.start(QStringLiteral(TOLVIN_AGENTS_EXE), {});
    // True means that the process runs, not that its window is up. QProcess does not start a
    // second process while one is running, so call quit() before launching again.
    return m_program.waitForStarted(kWaitMs);
}

// `window` is written only on success. The search goes by process id as well as title.
bool AppSession::waitForWindow(uint32_t* window, int timeoutMs)
{
    X11Windows::Window found;
    if (!m_x11.waitForWindow(m_program.processId(), kTitle, true, &found, timeoutMs))
        return false;
    *window = found.id;
    return true;
}

// Asks with SIGTERM first and kills only after the wait runs out. The early return makes a second
// call harmless, such as the destructor's after an explicit quit().
void AppSession::quit()
{
    if (m_program.state() == QProcess::NotRunning)
        return;
    m_program.terminate();
    if (!m_program.waitForFinished(kWaitMs))
        m_program.kill();
}
