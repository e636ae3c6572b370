#include "main/ExitSignals.h"

#include <fcntl.h>
#include <tcl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "engine/base/ProgramWide.h"
#include "ledgerline/Logger.h"

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr long long kSameRequestNanoseconds = 1000000000LL;

// The pipe from the handler to the event loop: read end, write end.
int wake[2] = {-1, -1};
// CLOCK_MONOTONIC reading of the first signal, in nanoseconds; 0 before.
std::atomic<long long> firstSignal{0};
static_assert(std::atomic<long long>::is_always_lock_free, "the handler needs a lock-free clock");

// Runs in any thread, at any point: only async-signal-safe calls.
void onSignal(int number) {
    const int savedErrno = errno;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long at = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    if (at == 0)
        at = 1;
    long long first = 0;
    if (firstSignal.compare_exchange_strong(first, at)) {
        const unsigned char byte = static_cast<unsigned char>(number);
        // A full pipe already holds a wake-up.
        [[maybe_unused]] const ssize_t written = write(wake[1], &byte, 1);
    } else if (at - first >= kSameRequestNanoseconds) {
        // Ended as the signal ends a program that takes no notice of it.
        signal(number, SIG_DFL);
        raise(number);
    }
    errno = savedErrno;
}

// The event loop's side: the exit is asked for as `tq exit` asks for it.
void onWake(ClientData, int) {
    unsigned char bytes[16];
    ssize_t got = 0;
    int number = 0;
    while ((got = read(wake[0], bytes, sizeof bytes)) > 0)
        number = bytes[got - 1];
    if (number == 0)
        return;
    theLog() << "Ending on " << strsignal(number) << ": as tq exit does" << complete;
    requestExit();
}

}  // namespace

void ExitSignals::install() {
    if (wake[0] >= 0)
        return;
    // The pipe that takes the viewer's output may go before the viewer
    // does (`| tee`, ended by the same Control-C): writing to it then
    // fails rather than ending the viewer before its movies are finished.
    signal(SIGPIPE, SIG_IGN);
    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        wake[0] = wake[1] = -1;
        return;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (int number : kSignals)
        sigaddset(&action.sa_mask, number);
    for (int number : kSignals) {
        struct sigaction before {};
        if (sigaction(number, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        sigaction(number, &action, nullptr);
    }
}

void ExitSignals::watch() {
    static bool watching = false;
    if (wake[0] < 0 || watching)
        return;
    watching = true;
    Tcl_CreateFileHandler(wake[0], TCL_READABLE, onWake, nullptr);
}
