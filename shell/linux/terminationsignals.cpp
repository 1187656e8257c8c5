/*
 * Turns SIGTERM, SIGINT and SIGHUP into an ordinary quit of the event loop. The handler writes one
 * byte into a socket pair; a notifier on the other end then runs in the loop, outside signal
 * context, and calls quit.
 */
#include "terminationsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace tolvin::shell {

namespace {

int g_signalFds[2] = {-1, -1};

void onSignal(int)
{
    // Only async-signal-safe work here: wake the event loop.
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalFds[0], &byte, 1);
}

} // namespace

bool quitOnTerminationSignals(QCoreApplication& app)
{
    // The pair must exist before the handlers go in, since the handler writes to whatever
    // descriptor is stored here.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalFds) != 0)
        return false;
    auto* notifier = new QSocketNotifier(g_signalFds[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        // One byte is enough: later signals no longer wake the loop.
        notifier->setEnabled(false);
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_signalFds[1], &byte, 1);
        QCoreApplication::quit();
    });

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0
           && ::sigaction(SIGHUP, &action, nullptr) == 0;
}

} // namespace tolvin::shell
