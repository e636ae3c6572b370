#include "main/ExitSignals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <tcl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "engine/base/ProgramWide.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/VideoRecorder.h"
#include "ledgerline/Logger.h"

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr long long kSameRequestNanoseconds = 1000000000LL;
// A script still running this long after the first signal is cancelled:
// one about to end (a pass of the frame loop) ends by itself.
constexpr long long kBusyNanoseconds = 1000000000LL;
// How often the messenger asks again, until the script is left.
constexpr int kAskAgainMilliseconds = 100;
// Set in a byte to the messenger: a further signal, not the first.
constexpr unsigned char kFurther = 0x80;

// The pipes from the handler to the event loop and to the messenger
// thread: read end, write end.
int wake[2] = {-1, -1};
int tell[2] = {-1, -1};
// CLOCK_MONOTONIC reading of the first signal, in nanoseconds; 0 before.
std::atomic<long long> firstSignal{0};
// The asynchronous handler cancelled the script running: the messenger
// stops asking.
std::atomic<bool> cancelled{false};
// Movies were being recorded at the first signal: the way out finishes
// them, and further signals join it to its end.
std::atomic<bool> finishingMovies{false};
static_assert(std::atomic<long long>::is_always_lock_free, "the handler needs a lock-free clock");

// The asynchronous handler, made once Tcl runs and gone once Tcl's exit
// begins (the messenger must not mark it while Tcl takes itself down); the
// messenger marks it (a signal before it exists has it marked as it is
// made).
std::mutex asyncLock;
Tcl_AsyncHandler asyncHandler = nullptr;
bool markWhenMade = false;

long long monotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void markAsync() {
    std::lock_guard<std::mutex> hold(asyncLock);
    if (asyncHandler)
        Tcl_AsyncMark(asyncHandler);
    else
        markWhenMade = true;
}

const char* signalName(int number) {
    switch (number) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT (Control-C)";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

// Runs in any thread, at any point: only async-signal-safe calls.
void onSignal(int number) {
    const int savedErrno = errno;
    long long at = monotonicNanoseconds();
    if (at == 0)
        at = 1;
    long long first = 0;
    const unsigned char byte = static_cast<unsigned char>(number);
    if (firstSignal.compare_exchange_strong(first, at)) {
        finishingMovies = VideoRecorder::runningCount() > 0;
        // A full pipe already holds a wake-up.
        [[maybe_unused]] ssize_t written = write(wake[1], &byte, 1);
        written = write(tell[1], &byte, 1);
    } else if (at - first >= kSameRequestNanoseconds) {
        if (finishingMovies.load() || VideoRecorder::runningCount() > 0) {
            // Joins the request: the way out is finishing the movies.
            const unsigned char further = byte | kFurther;
            [[maybe_unused]] const ssize_t written = write(tell[1], &further, 1);
        } else {
            // Nothing to finish: ended as the signal ends a program that
            // takes no notice of it.
            signal(number, SIG_DFL);
            raise(number);
        }
    }
    errno = savedErrno;
}

// The messenger thread: from the first signal on it marks the
// asynchronous handler, again and again until the script running is left,
// and tells the terminal what the way out finishes, while the main thread
// may be busy with a script or with the movies themselves.
void* messenger(void*) {
    for (;;) {
        const bool asking = firstSignal.load() != 0 && !cancelled.load();
        if (asking)
            markAsync();
        pollfd wait{tell[0], POLLIN, 0};
        const int ready = poll(&wait, 1, asking ? kAskAgainMilliseconds : -1);
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        unsigned char byte = 0;
        const ssize_t got = ready < 0 ? -1 : read(tell[0], &byte, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return nullptr;
        const bool further = (byte & kFurther) != 0;
        const int number = byte & ~kFurther;
        const std::string movies = VideoRecorder::describeRunning();
        const std::string quit = ". Control-\\ (SIGQUIT) quits at once without them.\n";
        std::string text = std::string("Tethyra: ") + signalName(number);
        if (!further) {
            if (movies.empty())
                continue;
            text += ": ending (a script still running a second from now ends at its next "
                    "command), the movies being recorded finished first: " + movies + quit;
        } else if (!movies.empty()) {
            text += " again: still finishing the movies before ending: " + movies + quit;
        } else {
            text += " again: the movies are finished; the viewer is ending.\n";
        }
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }
}

// Between two commands of the script running (interp given), or from the
// event loop (none): the exit is asked for as `tq exit` asks for it (the
// event loop's next idle moment ends the viewer, also inside a script that
// waits in a dialog or `vwait`; and since the way out is a C idle handler,
// a cancelled script that leaves the interpreter refusing the next scripts
// does not keep it), and a script running a second or more after the
// signal ends here.
int onAsync(ClientData, Tcl_Interp* interp, int code) {
    requestExit();
    if (!interp || cancelled.load())
        return code;
    if (monotonicNanoseconds() - firstSignal.load() >= kBusyNanoseconds) {
        cancelled = true;
        // Unwound, so that no `catch` of the script keeps it going; the
        // program's interpreter too (and with it every child), when the
        // script runs in another one that it called.
        Tcl_Interp* main = ToglWindow::getMainInterp();
        for (Tcl_Interp* running : {interp, main == interp ? nullptr : main})
            if (running)
                Tcl_CancelEval(running,
                               Tcl_NewStringObj("the viewer is ending: a signal asked it to", -1),
                               nullptr, TCL_CANCEL_UNWIND);
    }
    return code;
}

// Tcl's exit has begun: nothing is marked from here on.
void stopAsking(ClientData) {
    std::lock_guard<std::mutex> hold(asyncLock);
    if (asyncHandler)
        Tcl_AsyncDelete(asyncHandler);
    asyncHandler = nullptr;
    markWhenMade = false;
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
    // The messenger waits on its end; the handler never does.
    if (pipe2(tell, O_CLOEXEC) == 0) {
        fcntl(tell[1], F_SETFL, fcntl(tell[1], F_GETFL) | O_NONBLOCK);
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
        pthread_attr_setstacksize(&attributes, 256 * 1024);
        pthread_t thread;
        if (pthread_create(&thread, &attributes, messenger, nullptr) != 0) {
            close(tell[0]);
            tell[0] = -1;
        }
        pthread_attr_destroy(&attributes);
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
    std::lock_guard<std::mutex> hold(asyncLock);
    asyncHandler = Tcl_AsyncCreate(onAsync, nullptr);
    Tcl_CreateExitHandler(stopAsking, nullptr);
    if (markWhenMade)
        Tcl_AsyncMark(asyncHandler);
}
