// A simulated serial head tracker on a pseudo-terminal: the program opens
// the terminal's device as it would the tracker's port, and the simulator
// on the other side keeps every byte it is sent, answers the status
// request ("S") with the replies a test queues (then "21S\r\n", ready, or
// nothing at all when silent), and plays the record streams a test
// writes. A pty passes bytes but ignores the baud rate.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

class PtyTracker {
public:
    PtyTracker() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return;
        char name[128];
        if (ptsname_r(master, name, sizeof name) != 0)
            return;
        device = name;
        // Held open by the simulator too, so that the terminal keeps its
        // settings and does not hang up between the program's opens.
        keeper = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        listener = std::thread([this] { listen(); });
    }
    ~PtyTracker() {
        done = true;
        if (listener.joinable())
            listener.join();
        if (keeper >= 0)
            ::close(keeper);
        if (master >= 0)
            ::close(master);
    }
    PtyTracker(const PtyTracker&) = delete;
    PtyTracker& operator=(const PtyTracker&) = delete;

    bool ok() const { return !device.empty() && keeper >= 0; }
    // The terminal's device: the tracker's port.
    const std::string& path() const { return device; }

    // The next status requests get these replies, in order; once they are
    // used, "21S\r\n" (ready), or nothing while silent.
    void queueReplies(std::deque<std::string> replies) {
        std::lock_guard<std::mutex> hold(lock);
        queued = std::move(replies);
    }
    void setSilent(bool on) { silent = on; }

    // Every byte received so far, and whether continuous output ("C") was
    // asked for.
    std::string received() const {
        std::lock_guard<std::mutex> hold(lock);
        return log;
    }
    bool streaming() const { return received().find('C') != std::string::npos; }
    // What was received once at least count bytes were (or 5 s passed).
    std::string receivedAtLeast(size_t count) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        std::string text = received();
        while (text.size() < count && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            text = received();
        }
        return text;
    }
    // Waits up to the time for streaming to be asked for.
    bool awaitStreaming(int milliseconds = 10000) const {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!streaming()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Sends bytes to the program, as the device would.
    void play(const std::string& bytes) {
        size_t at = 0;
        while (at < bytes.size()) {
            const ssize_t written = ::write(master, bytes.data() + at, bytes.size() - at);
            if (written > 0) {
                at += static_cast<size_t>(written);
                continue;
            }
            pollfd out{master, POLLOUT, 0};
            poll(&out, 1, 100);
        }
    }

    // One 53-byte record: '0', the station digit, a status character and
    // the seven values.
    static std::string record(char station, const float v[7]) {
        char text[128];
        std::snprintf(text, sizeof text, "0%c %7.2f%7.2f%7.2f%7.4f%7.4f%7.4f%7.4f", station,
                      v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
        std::string out(text);
        out.resize(53, ' ');
        return out;
    }

private:
    void listen() {
        char bytes[256];
        while (!done) {
            pollfd in{master, POLLIN, 0};
            if (poll(&in, 1, 20) <= 0 || !(in.revents & POLLIN))
                continue;
            const ssize_t got = ::read(master, bytes, sizeof bytes);
            if (got <= 0)
                continue;
            std::string reply;
            {
                std::lock_guard<std::mutex> hold(lock);
                for (ssize_t i = 0; i < got; ++i) {
                    log += bytes[i];
                    if (bytes[i] != 'S' || silent)
                        continue;
                    if (!queued.empty()) {
                        reply += queued.front();
                        queued.pop_front();
                    } else {
                        reply += "21S\r\n";
                    }
                }
            }
            if (!reply.empty())
                play(reply);
        }
    }

    int master = -1;
    int keeper = -1;
    std::string device;
    std::thread listener;
    std::atomic<bool> done{false};
    std::atomic<bool> silent{false};
    mutable std::mutex lock;
    std::deque<std::string> queued;
    std::string log;
};
