/*
 * Carries a process signal into the Qt event loop through a pipe: the handler writes a byte, the
 * notifier sees the read end become readable, and drain() empties it and emits. The descriptors
 * are shared between the static request() and the object that opened them.
 */
#include "app/termination.h"

#include "platform/db/engine_signals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tally::app {

namespace {

// A pipe to the main thread: a signal handler may only write to it.
int wakeFds[2] = {-1, -1};

void onSignal(int)
{
    TerminationRequests::request();
}

} // namespace

TerminationRequests::TerminationRequests(QObject* parent) : QObject(parent)
{
    // Non-blocking, so a full pipe cannot hang a handler and drain() stops at an empty one.
    // Without a pipe no handler is installed.
    if (::pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationRequests::drain);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
    tally::db::keepConnectionsOnSignal(&TerminationRequests::request);
}

TerminationRequests::~TerminationRequests()
{
    // Handlers are withdrawn before the descriptors they write to are closed.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
    tally::db::keepConnectionsOnSignal(nullptr);
    delete notifier_;
    for (int& fd : wakeFds) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void TerminationRequests::request()
{
    if (wakeFds[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(wakeFds[1], &byte, 1);
    }
}

void TerminationRequests::drain()
{
    // Bytes that piled up are taken together: three quick signals can end in one requested().
    char buffer[64];
    while (::read(wakeFds[0], buffer, sizeof buffer) > 0) {
    }
    emit requested();
}

} // namespace tally::app
