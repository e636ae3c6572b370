/*
 * Gives the bytes of a sound from an open regular file or from a string held in memory, both
 * through one read by position. That read moves no shared place, so several readers can use one
 * object; each Cursor keeps its own place and passes it to readAt.
 */
#include "acoustics/SoundFileBytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

std::shared_ptr<const SoundFileBytes> SoundFileBytes::openFile(const std::string& path,
                                                               std::string& error) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        error = std::strerror(errno);
        return nullptr;
    }
    // Read by position: a pipe or a device would not give the same bytes
    // to every reader.
    struct stat status {};
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = "it is not a regular file";
        ::close(descriptor);
        return nullptr;
    }
    std::shared_ptr<SoundFileBytes> bytes(new SoundFileBytes);
    // From here the destructor closes the descriptor; the failure return above has to close it
    // itself.
    bytes->descriptor = descriptor;
    bytes->length = status.st_size;
    return bytes;
}

std::shared_ptr<const SoundFileBytes> SoundFileBytes::fromMemory(std::string held) {
    std::shared_ptr<SoundFileBytes> bytes(new SoundFileBytes);
    // The size is taken before the move, which leaves held with unspecified contents.
    bytes->length = static_cast<std::int64_t>(held.size());
    bytes->memory = std::move(held);
    return bytes;
}

SoundFileBytes::~SoundFileBytes() {
    if (descriptor >= 0)
        ::close(descriptor);
}

// Answers the bytes copied, fewer than count at the end or when a read fails: from place 8 of 10
// bytes in memory, a count of 5 gives 2.
std::size_t SoundFileBytes::readAt(std::int64_t at, void* into, std::size_t count) const {
    if (at < 0 || count == 0)
        return 0;
    if (descriptor < 0) {
        if (at >= length)
            return 0;
        const std::size_t taken = std::min<std::size_t>(count, std::size_t(length - at));
        std::memcpy(into, memory.data() + at, taken);
        return taken;
    }
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = pread(descriptor, static_cast<char*>(into) + done, count - done,
                                  static_cast<off_t>(at + std::int64_t(done)));
        // A signal that interrupts the read is no end of data: the same place is asked for again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += std::size_t(got);
    }
    return done;
}

std::size_t SoundFileBytes::Cursor::read(void* into, std::size_t count) {
    const std::size_t got = bytes->readAt(at, into, count);
    // Advances by the bytes given, not those asked, so a short read skips nothing.
    at += std::int64_t(got);
    return got;
}

// Answers the new place, or -1 with the place unchanged: if size() is 100, SEEK_END with -20 gives
// 80, with -101 gives -1.
std::int64_t SoundFileBytes::Cursor::seek(std::int64_t offset, int whence) {
    std::int64_t base = 0;
    if (whence == SEEK_CUR)
        base = at;
    else if (whence == SEEK_END)
        base = bytes->size();
    else if (whence != SEEK_SET)
        return -1;
    // The sum stays in range: a place past the end reads nothing.
    if ((offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset) ||
        base + offset < 0)
        return -1;
    at = base + offset;
    return at;
}
