// Keeps the log bounded while a device repeats what is wrong with it. The
// lines that input from outside makes (a datagram, a sentence or a line of a
// serial device that cannot be used) pass through here, each with its sender
// and its kind: the first few of a kind from a sender are written as they
// come; after that one line a sender and kind an interval, which tells how
// many like it were left out. A sender that falls quiet for an interval
// starts anew. Every line is written with its control bytes escaped
// (logSafe): what came from outside cannot forge a line of the log. Lines
// about what the user did never pass through here.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>

class RepeatLimiter {
public:
    // Where a line goes: the standard error stream as it is, or an entry of
    // the program's log.
    enum class Destination { ErrorStream, Log };
    // Reads a clock in seconds (steady; any origin).
    using ClockFunction = double (*)();

    // Lines of a kind from a sender written as they come.
    static constexpr int firstLines = 10;
    // Seconds between two lines of a kind from a sender after those.
    static constexpr double interval = 10.0;
    // Sender and kind pairs remembered; past them, new senders share one.
    static constexpr std::size_t maxEntries = 512;
    // Characters of a left-out line kept to name it when it is told of.
    static constexpr std::size_t keptText = 160;

    RepeatLimiter() = default;
    RepeatLimiter(const RepeatLimiter&) = delete;
    RepeatLimiter& operator=(const RepeatLimiter&) = delete;

    // The program's one limiter.
    static RepeatLimiter& shared();

    // Writes the line (without its line end) now, with the count of those
    // of its kind from its sender left out before it, or counts it as left
    // out. Also tells of left-out lines whose interval has ended.
    void say(const std::string& sender, const char* kind, const std::string& text,
             Destination where = Destination::ErrorStream);
    // Whether say() would write a line now for this one, and that line
    // (what say() rests on; it counts the line either way).
    bool admit(const std::string& sender, const char* kind, const std::string& text,
               std::string& line, Destination where = Destination::ErrorStream);
    // Tells, one line each, of the lines left out whose interval has ended
    // (all of them when all is set) without a later line of their kind and
    // sender to carry the count. The scene's idle pass calls it, so that a
    // device that stops still has what it sent last told of; and the shared
    // limiter tells of all that are left when the program ends.
    void tellLeftOut(bool all = false);

    // The sender a line from the network is counted under: a device is its
    // address and port, and the same device heard on two of our ports
    // (two feeds) is two senders, so that each device's first lines are
    // written whatever else shares its address.
    static std::string networkSender(const std::string& host, unsigned port,
                                     unsigned receivingPort);

    // Lines left out so far, all senders and kinds.
    long getLeftOut() const { return leftOutTotal; }
    std::size_t getEntryCount() const { return entries.size(); }

    // The clock the intervals are measured by; null restores the steady one.
    void setClock(ClockFunction clock);
    // Forgets every sender (tests).
    void reset();

    static void write(Destination where, const std::string& line);

private:
    struct Entry {
        int written = 0;
        double lastWritten = 0.0;
        double lastSeen = 0.0;
        long leftOut = 0;
        std::string lastText;
        Destination where = Destination::ErrorStream;
    };
    using Key = std::pair<std::string, std::string>;

    // Makes room for one more entry; false when there is none to make.
    bool makeRoom(double now);
    static std::string leftOutLine(const Key& key, const Entry& entry);

    std::map<Key, Entry> entries;
    long leftOutTotal = 0;
    // No entry has a count to tell of before this clock reading.
    double nextDue = 0.0;
    ClockFunction clockFunction = nullptr;
};
