/*
 * Cuts a file into lines inside one buffer, where begin and end bound the bytes read but not yet
 * handed out. Each round of next looks for a newline, moves what is left to the front and reads
 * more. The flags skipping and tailTaken outlive a call, so a line may be dropped over several
 * calls while the file grows. readBoundedLine shares none of this state and drops long lines from
 * a stdio stream character by character.
 */
#include "utilities/LineFeed.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Bytes asked of the system at once.
constexpr std::size_t kChunk = 64 * 1024;
}  // namespace

LineFeed::LineFeed(std::size_t lineLimit, bool takeUnended)
    : limit(lineLimit), takeUnended(takeUnended) {}

LineFeed::~LineFeed() { close(); }

bool LineFeed::open(const std::string& path) {
    close();
    if (path.empty())
        return false;
    // Non-blocking, so that a FIFO without a writer cannot hold the open.
    const int opened = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (opened < 0)
        return false;
    struct stat info {};
    // Asked of the descriptor, not the path, so the answer is about the file that was really
    // opened.
    if (fstat(opened, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(opened);
        return false;
    }
    fd = opened;
    this->path = path;
    // Room for a line at the limit, its carriage return, a closing NUL and one full chunk. At most
    // limit + 1 bytes are held before a read, so each read can ask for at least kChunk bytes.
    buffer.assign(limit + 2 + kChunk, '\0');
    begin = end = 0;
    skipping = tailTaken = false;
    heldTail = 0;
    return true;
}

void LineFeed::close() {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    begin = end = 0;
    skipping = tailTaken = false;
}

void LineFeed::rewind() {
    if (fd < 0)
        return;
    ::lseek(fd, 0, SEEK_SET);
    begin = end = 0;
    skipping = tailTaken = false;
    heldTail = 0;
}

bool LineFeed::tailSettled() {
    if (settleSeconds < 0.0)
        return false;
    const std::size_t tail = end - begin;
    const auto now = std::chrono::steady_clock::now();
    // A changed length restarts the clock. With a settle time of 2 seconds, a tail first seen at 0
    // s that is found longer at 1 s counts from 3 s on, if it stays as it is.
    if (tail != heldTail) {
        heldTail = tail;
        heldSince = now;
    }
    return std::chrono::duration<double>(now - heldSince).count() >= settleSeconds;
}

void LineFeed::checkTakenTail() {
    const std::size_t available = end - begin;
    if (!tailTaken || available == 0)
        return;
    const char* data = buffer.data() + begin;
    if (data[0] == '\r' && available == 1)
        return;  // a line end may be on its way
    const bool ended = data[0] == '\n' || (data[0] == '\r' && data[1] == '\n');
    if (!ended)
        std::fprintf(stderr,
                     "%s: the last line was taken before its end (the file stood still); "
                     "what followed up to its end is left out\n",
                     path.c_str());
    tailTaken = false;
}

LineFeed::Result LineFeed::next(const char*& line, std::size_t& length) {
    if (fd < 0)
        return Result::End;
    char* data = buffer.data();
    for (;;) {
        // Must come before the search for a newline, which would consume the bytes that show
        // whether the taken line went on.
        checkTakenTail();
        const std::size_t available = end - begin;
        char* newline = static_cast<char*>(std::memchr(data + begin, '\n', available));
        if (newline) {
            const std::size_t size = static_cast<std::size_t>(newline - (data + begin));
            char* start = data + begin;
            begin += size + 1;
            // A carriage return before the newline is not counted. With a limit of 80, 80
            // characters and a carriage return pass, while 81 other characters do not.
            if (skipping || size > limit + (size > 0 && start[size - 1] == '\r' ? 1 : 0)) {
                // A line already being skipped was counted when the skipping began, or is the rest
                // of a taken tail and not counted at all.
                if (!skipping)
                    ++skipped;
                skipping = false;
                continue;
            }
            *newline = '\0';
            std::size_t cut = size;
            if (cut > 0 && start[cut - 1] == '\r')
                start[--cut] = '\0';
            line = start;
            length = cut;
            return Result::Line;
        }
        // Too long already: drop what is held and keep dropping to the end.
        if (available > limit + 1) {
            if (!skipping)
                ++skipped;
            skipping = true;
            begin = end = 0;
        } else if (begin > 0) {
            std::memmove(data, data + begin, available);
            begin = 0;
            end = available;
        }
        // The last byte of the buffer stays free for the NUL that ends an unended tail.
        const ssize_t got = ::read(fd, data + end, buffer.size() - 1 - end);
        if (got > 0) {
            end += static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        // A read that would block is treated like the end of the file; other errors end the
        // reading.
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return Result::End;
        // At the end of what the file holds now.
        if (skipping) {
            // A finished file's long last line is simply gone.
            if (!takeUnended)
                return Result::Wait;
            skipping = false;
            begin = end = 0;
            return Result::End;
        }
        if (end == begin)
            return Result::End;
        if (!takeUnended && !tailSettled())
            return Result::Wait;
        // A tail taken unended: whatever follows it up to a line end is
        // its own rest.
        if (!takeUnended) {
            // With skipping set, later calls swallow the rest up to its newline, and tailTaken
            // lets checkTakenTail judge the first of those bytes.
            skipping = tailTaken = true;
            heldTail = 0;
        }
        data[end] = '\0';
        line = data + begin;
        length = end - begin;
        begin = end = 0;
        return Result::Line;
    }
}

// Only the newline is cut off; a carriage return stays in the line and counts towards the limit.
bool readBoundedLine(FILE* in, std::string& line, std::size_t lineLimit) {
    line.clear();
    if (!in)
        return false;
    bool tooLong = false;
    bool any = false;
    for (int c = std::getc(in); c != EOF; c = std::getc(in)) {
        any = true;
        if (c == '\n') {
            if (!tooLong)
                return true;
            // The long line is gone whole; read the next one.
            tooLong = false;
            // Cleared so that a file ending right after a skipped line answers false, not an empty
            // line.
            any = false;
            line.clear();
            continue;
        }
        if (tooLong)
            continue;
        if (line.size() >= lineLimit) {
            tooLong = true;
            line.clear();
            continue;
        }
        line.push_back(static_cast<char>(c));
    }
    if (tooLong)
        return false;
    return any;
}
