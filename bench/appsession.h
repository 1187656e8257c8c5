#pragma once

// What the benchmarks of the real program share: a keyring, the development server on the program's
// fixed ports, openbox, a home with a remembered session, the program itself, and readings of its
// memory, its CPU time and the screen.

#include "devserverprocess.h"
#include "testhttp.h"
#include "x11windows.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTemporaryDir>

// Proportional set size of a process, in MiB (-1 if unknown).
[[nodiscard]] double pssMiB(qint64 pid);
// CPU time of a process and all its threads, in seconds, to the nanosecond the scheduler counts.
[[nodiscard]] double cpuSeconds(qint64 pid);
// Lets events run for `ms`: a benchmark may wait a fixed time, a test never does.
void settle(int ms);

// Samples of the screen: every fourth pixel each way, in grey, cheap enough to take many times a
// second. Areas are in screen pixels.
namespace screen {
constexpr int kStep = 4;
[[nodiscard]] QImage sample(const X11Windows& x11);
// The share of samples inside `area` that differ by more than a faint shade.
[[nodiscard]] double difference(const QImage& a, const QImage& b, const QRect& area);
// How many distinct shades the area holds, up to a few: one for a blank window.
[[nodiscard]] int shades(const QImage& image, const QRect& area);
} // namespace screen

class AppSession
{
public:
    AppSession();
    ~AppSession();
    AppSession(const AppSession&) = delete;
    AppSession& operator=(const AppSession&) = delete;

    // Keyring, server (`serverArguments` added to its own), window manager and a remembered
    // sign-in of the demo's owner; the error in words if something did not start.
    bool prepare(const QStringList& serverArguments, QString* error);
    // Starts the program; `environment` adds to the session's own.
    bool launch(const QStringList& environment = {});
    // Waits for the program's window to be shown; its id.
    bool waitForWindow(uint32_t* window, int timeoutMs = 30000);
    void quit();

    [[nodiscard]] qint64 pid() const { return m_program.processId(); }
    [[nodiscard]] DevServerProcess& server() { return m_server; }
    [[nodiscard]] TestHttp& http() { return m_http; }
    [[nodiscard]] X11Windows& x11() { return m_x11; }
    // Everything the program wrote on its error stream so far.
    [[nodiscard]] QByteArray takeErrors() { return m_program.readAllStandardError(); }

private:
    QTemporaryDir m_work;
    DevServerProcess m_server;
    TestHttp m_http;
    X11Windows m_x11;
    QProcess m_windowManager;
    QProcess m_program;
    QString m_home;
};
