/*
 * Drives a head tracker on a serial line: opens and resets the device, then reads its stream on a
 * thread and keeps the latest values of four stations. Bytes go from run() through a TrackerStream
 * to storeRecord and store(), and other threads fetch the result with read() or print() under
 * stationLock. A byte that stop() writes to the wake pipe cuts short the waits for input. The
 * station table belongs to the file, not to one object, so all trackers share it.
 */
#include "engine/view/HeadTracker.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <mutex>

#include "engine/base/ProgramWide.h"
#include "engine/view/TrackerStream.h"

namespace {

// Origin and identity: what a station reads before its first record.
constexpr float STATION_START[7] = {0, 0, 0, 1, 0, 0, 0};

// The lock exists from the start, so a read before any tracker was opened
// is as safe as one while it streams.
std::mutex stationLock;
// One row for each station, numbered from 1 outside and from 0 here; the columns are x, y, z and
// q0 to q3, in the order read() hands them out. Guarded by stationLock.
float stations[4][7] = {
    {0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0}, {0, 0, 0, 1, 0, 0, 0}};

void storeRecord(void*, int station, const float values[7]) { HeadTracker::store(station, values); }

// Replies carry a length and no terminating zero, so the length is tested first: a two-byte "21"
// does not match "21S".
bool startsWith(const char* reply, std::size_t length, const char* prefix) {
    const std::size_t n = std::strlen(prefix);
    return length >= n && std::memcmp(reply, prefix, n) == 0;
}

void printOpenError() {
    std::fputs("Error opening port\n", stdout);
    std::fflush(stdout);
}

using Clock = std::chrono::steady_clock;

// Rounds down and stops at 0: 1.7 ms left gives 1, and a deadline passed 3 ms ago gives 0, so
// callers may test for exactly 0.
int millisecondsLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

HeadTracker::~HeadTracker() { stop(); }

// ---------------------------------------------------------------------------
// The port

int HeadTracker::open(int verbose) {
    // Returns 0 for success, also when the port is open already, and 1 for failure.
    if (port >= 0)
        return 0;
    // The pipe comes before the port because the waits during the reset watch it too.
    if (wake[0] < 0 && pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        printOpenError();
        return 1;
    }
    // Only an existing serial device: never created, never this process's
    // controlling terminal, and no other opener while we hold it.
    const int fd = device.empty() ? -1 : ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios line{};
    // The order matters: a failed open stops the chain before its descriptor is used, and isatty
    // turns away plain files before any terminal call. LOCK_NB makes a lock held elsewhere a
    // failure instead of a wait.
    if (fd < 0 || !isatty(fd) || ioctl(fd, TIOCEXCL) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        tcgetattr(fd, &line) != 0) {
        if (fd >= 0)
            ::close(fd);
        printOpenError();
        return 1;
    }
    // 115200 baud, 8 data bits, no parity, one stop bit, no flow control in
    // either direction, bytes as they come (reads return at once).
    cfmakeraw(&line);
    cfsetispeed(&line, B115200);
    cfsetospeed(&line, B115200);
    // The character size is a field of several bits, so CSIZE is cleared before CS8 is set. CLOCAL
    // keeps the line usable without a carrier signal.
    line.c_cflag &= ~(CSTOPB | PARENB | CRTSCTS | CSIZE);
    line.c_cflag |= CS8 | CLOCAL | CREAD;
    line.c_iflag &= ~(IXON | IXOFF | IXANY);
    line.c_cc[VMIN] = 0;
    line.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &line) != 0) {
        ::close(fd);
        printOpenError();
        return 1;
    }
    // DTR and RTS low; a line without modem control (a pseudo-terminal)
    // has none to drop.
    int modemLines = TIOCM_DTR | TIOCM_RTS;
    ioctl(fd, TIOCMBIC, &modemLines);
    // Set only once the line is configured, but before the first send, which refuses to work
    // without a port. From here on a failure must go through closePort.
    port = fd;

    send("\r\x19", 2);
    if (verbose == 1) {
        std::fputs("Resetting", stdout);
        std::fflush(stdout);
    }
    if (!waitUntilReady(verbose)) {
        closePort();
        printOpenError();
        return 1;
    }
    if (verbose == 1) {
        std::fputs("Done\n", stdout);
        std::fflush(stdout);
    }
    send("O2,11,1\r", 8);
    send("u", 1);
    return 0;
}

void HeadTracker::closePort() {
    if (port >= 0)
        ::close(port);
    port = -1;
}

// Writes all the bytes or returns false. A partial write moves on: when 5 of 8 bytes are taken,
// the last 3 follow. A full output queue is given up to a second for each wait.
bool HeadTracker::send(const char* bytes, std::size_t count) {
    if (port < 0)
        return false;
    while (count > 0) {
        const ssize_t written = ::write(port, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno != EAGAIN)
            return false;
        pollfd out{port, POLLOUT, 0};
        if (poll(&out, 1, 1000) <= 0)
            return false;
    }
    return true;
}

bool HeadTracker::waitForInput(int milliseconds) {
    if (port < 0 || stopping.load())
        return false;
    pollfd watched[2] = {{port, POLLIN, 0}, {wake[0], POLLIN, 0}};
    const int count = wake[0] >= 0 ? 2 : 1;
    int ready;
    do {
        ready = poll(watched, count, milliseconds);
    } while (ready < 0 && errno == EINTR);
    // The wake pipe wins over waiting input, so a stop is obeyed even while the device keeps
    // sending.
    return ready > 0 && !(count == 2 && watched[1].revents) && (watched[0].revents & POLLIN);
}

// A sleep that stop() can end early; the byte is left unread, so later waits on the pipe return at
// once too.
void HeadTracker::pause(int milliseconds) {
    if (wake[0] < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    pollfd woken{wake[0], POLLIN, 0};
    while (poll(&woken, 1, milliseconds) < 0 && errno == EINTR) {
    }
}

// Returns the number of bytes read, 0 when the device stays silent for 250 ms. A reply is taken as
// ended by a 20 ms gap, a full buffer or a failed read.
std::size_t HeadTracker::readReply(char* reply, std::size_t size) {
    std::size_t length = 0;
    int wait = 250;
    while (length < size && waitForInput(wait)) {
        const ssize_t got = ::read(port, reply + length, size - length);
        if (got <= 0)
            break;
        length += static_cast<std::size_t>(got);
        wait = 20;  // the rest of the reply follows without a gap
    }
    return length;
}

// Returns 0 only for a reply that begins with "21S"; silence, any other reply and a failed send
// give 1.
int HeadTracker::status() {
    char reply[100];
    reply[0] = '\0';
    if (!send("S", 1))
        return 1;
    std::size_t length = readReply(reply, sizeof reply);
    // A busy device answers "21*": ask again, but not for ever, and not
    // with the reply the device has stopped sending.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(readyWait);
    while (startsWith(reply, length, "21*") && millisecondsLeft(deadline) > 0 && !stopping.load()) {
        if (!send("\rS", 2))
            return 1;
        length = readReply(reply, sizeof reply);
    }
    return startsWith(reply, length, "21S") ? 0 : 1;
}

bool HeadTracker::waitUntilReady(int verbose) {
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(readyWait);
    pause(250);
    while (!stopping.load()) {
        if (status() == 0)
            return true;
        // Looked at only after a query, so a device that is ready at the first one passes however
        // short readyWait is.
        if (millisecondsLeft(deadline) == 0)
            return false;
        if (verbose == 1) {
            std::fputs(".", stdout);
            std::fflush(stdout);
        }
        pause(250);
    }
    return false;
}

void HeadTracker::calibrate() { calibrate(std::cout); }

// The replies awaited here come in on the port that the reader thread also reads, so a running
// reader could take them.
void HeadTracker::calibrate(std::ostream& out) {
    out << "Calibrating...\n" << std::flush;
    send("R1\r", 3);
    waitUntilReady(0);
    out << "Done.\n" << std::flush;
}

void HeadTracker::configureStations() {
    char command[16];
    for (int station = 1; station <= 4; ++station) {
        const int length = std::snprintf(command, sizeof command, "O%i,2,11,1\r", station);
        send(command, static_cast<std::size_t>(length));
    }
}

// ---------------------------------------------------------------------------
// The reader thread

void HeadTracker::start() {
    // A reader that ended by itself is still joinable, so another can start only after stop() has
    // joined it.
    if (port < 0 || reader.joinable())
        return;
    // Both flags are set before the thread exists: set later, they could end the new reader at
    // once or overwrite the false it leaves in reading.
    stopping = false;
    reading = true;
    reader = std::thread(&HeadTracker::run, this, false, 0);
}

void HeadTracker::openAndStart(int verbose) {
    if (reader.joinable())
        return;
    // Made here and not left to open() on the new thread, so that stop() already has a pipe to
    // write to while the device is still being reset.
    if (wake[0] < 0 && pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    stopping = false;
    reading = true;
    // With no port yet, the thread opens the device itself, and the caller does not wait for the
    // reset.
    reader = std::thread(&HeadTracker::run, this, port < 0, verbose);
}

void HeadTracker::run(bool openFirst, int verbose) {
    if (openFirst && open(verbose) != 0) {
        reading = false;
        return;
    }
    send("C", 1);
    // A read may end in the middle of a record, so one stream takes the bytes of the whole run in
    // order.
    TrackerStream stream;
    char bytes[512];
    while (!stopping.load()) {
        pollfd watched[2] = {{port, POLLIN, 0}, {wake[0], POLLIN, 0}};
        const int count = wake[0] >= 0 ? 2 : 1;
        // No timeout: the thread sleeps until the device sends or hangs up, or stop() writes its
        // byte.
        const int ready = poll(watched, count, -1);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (count == 2 && watched[1].revents)
            break;
        const ssize_t got = ::read(port, bytes, sizeof bytes);
        if (got > 0) {
            stream.feed(bytes, static_cast<std::size_t>(got), storeRecord, nullptr);
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        // The device is gone (end of file, or an error such as a hang-up):
        // nothing more will come.
        std::fprintf(stderr, "Head tracker %s: %s\n", device.c_str(),
                     got == 0 ? "the device closed" : std::strerror(errno));
        break;
    }
    // The port stays open after the reader has ended; stop() closes it.
    reading = false;
}

// The order is needed: flag and byte first, so the reader leaves its poll; then the join; and only
// then the closing of what it was using. A second call finds nothing left to do.
void HeadTracker::stop() {
    stopping = true;
    if (wake[1] >= 0) {
        const char byte = 0;
        while (::write(wake[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }
    if (reader.joinable())
        reader.join();
    reading = false;
    closePort();
    for (int& end : wake) {
        if (end >= 0)
            ::close(end);
        // With -1 here the next open makes a new pipe, free of the old wake byte.
        end = -1;
    }
}

// ---------------------------------------------------------------------------
// The stations

void HeadTracker::read(int station, double* x, double* y, double* z, double* q0, double* q1,
                       double* q2, double* q3) {
    double* out[7] = {x, y, z, q0, q1, q2, q3};
    // A station outside 1 to 4 gives seven zeros, q0 included, not the identity. Null pointers are
    // skipped.
    float values[7] = {};
    if (station >= 1 && station <= 4) {
        std::lock_guard<std::mutex> hold(stationLock);
        for (int i = 0; i < 7; ++i)
            values[i] = stations[station - 1][i];
    }
    for (int i = 0; i < 7; ++i)
        if (out[i])
            *out[i] = values[i];
}

void HeadTracker::store(int station, const float values[7]) {
    if (station < 1 || station > 4 || !values)
        return;
    // All seven values change under one lock, so read() never mixes two records.
    std::lock_guard<std::mutex> hold(stationLock);
    for (int i = 0; i < 7; ++i)
        stations[station - 1][i] = values[i];
}

void HeadTracker::resetStations() {
    for (int station = 1; station <= 4; ++station)
        store(station, STATION_START);
}

void HeadTracker::print() { print(std::cout); }

void HeadTracker::print(std::ostream& out) {
    // Held for all four rows, so they show one moment; a record arriving meanwhile waits.
    std::lock_guard<std::mutex> hold(stationLock);
    for (int station = 0; station < 4; ++station) {
        const float* v = stations[station];
        out << station + 1 << ": " << v[0] << ", " << v[1] << ", " << v[2] << ", " << v[3]
            << ", " << v[4] << ", " << v[5] << ", " << v[6] << "\n";
    }
    out << std::flush;
}

// ---------------------------------------------------------------------------
// The program's tracker

namespace {

bool configuredStarted = false;

// Made at the first start and stopped (its thread joined) at exit.
HeadTracker& programTracker() {
    static HeadTracker tracker;
    return tracker;
}

}  // namespace

void HeadTracker::startConfigured() {
    if (configuredStarted || !headTrackerDevice || !*headTrackerDevice)
        return;
    // Set before the device is tried and never taken back, so a failed open is not repeated by a
    // later call.
    configuredStarted = true;
    HeadTracker& tracker = programTracker();
    // The new thread reads the device name, so it must be in place before the start.
    tracker.setDevice(headTrackerDevice);
    tracker.openAndStart(0);
}

// Not null means that a start was asked for, not that the device opened. Before that, no tracker
// is made just by asking.
HeadTracker* HeadTracker::configured() {
    return configuredStarted ? &programTracker() : nullptr;
}
