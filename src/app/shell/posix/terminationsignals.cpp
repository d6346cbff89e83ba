/*
 * Turns SIGTERM, SIGINT and SIGHUP into an ordinary callback on the event loop. The handler writes
 * one byte into a socket pair, and a notifier on the other end empties it and runs the callback.
 * The pair and the notifier are set up before the handlers are installed, so a signal finds
 * somewhere to write.
 */
#include "app/shell/terminationsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace varek {

namespace {

int g_writeEnd = -1;

void handleSignal(int) {
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = 1;
    (void)!::write(g_writeEnd, &byte, 1);
    errno = saved;
}

} // namespace

void onTerminationRequest(std::function<void()> onRequest) {
    int fds[2];
    if (g_writeEnd >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
        return;
    g_writeEnd = fds[0];
    auto* notifier = new QSocketNotifier(fds[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [readEnd = fds[1], onRequest = std::move(onRequest)] {
                         char bytes[16];
                         // Bytes of several signals that arrived together are drained at once and
                         // lead to one call.
                         while (::read(readEnd, bytes, sizeof bytes) > 0) {
                         }
                         onRequest();
                     });
    struct sigaction action = {};
    action.sa_handler = handleSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace varek
