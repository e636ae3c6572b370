/*
 * Collects output in a temporary file beside the destination, then renames it over the
 * destination. Open creates the file and sets pending, meaning this object still has a temporary
 * file to rename or remove. Commit and Discard both clear it, so the destructor's Discard does
 * nothing after either.
 */
#include "wq/Wq_RasterOutputFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <unistd.h>

Wq_RasterOutputFile::Wq_RasterOutputFile(const std::string& path)
    : path(path), stream(nullptr), pending(false) {}

Wq_RasterOutputFile::~Wq_RasterOutputFile() { Discard(); }

bool Wq_RasterOutputFile::Open() {
    Discard();
    static std::atomic<unsigned> counter{0};
    // O_EXCL with a name of our own: the file gets the mode an ordinary
    // open would give it (0666 less the umask), which mkstemp would not.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The process id separates concurrent processes and the counter separates opens within
        // one: out.tmp812_1, then out.tmp812_2.
        std::string candidate = path + ".tmp" + std::to_string(getpid()) + "_" +
                                std::to_string(++counter);
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return false;
        }
        stream = fdopen(fd, "wb");
        if (!stream) {
            ::close(fd);
            ::unlink(candidate.c_str());
            return false;
        }
        if (!buffer) buffer.reset(new (std::nothrow) char[kBufferBytes]);
        // Must come before any other operation on the stream; if the allocation failed, stdio's
        // own buffer serves.
        if (buffer) setvbuf(stream, buffer.get(), _IOFBF, kBufferBytes);
        tempPath = candidate;
        pending = true;
        return true;
    }
    return false;
}

bool Wq_RasterOutputFile::Commit() {
    if (!pending) return false;
    bool ok = true;
    if (stream) {
        // ferror remembers a write that failed earlier, which flushing the remaining bytes need
        // not report.
        if (fflush(stream) != 0 || ferror(stream)) ok = false;
        if (fclose(stream) != 0) ok = false;
        stream = nullptr;
    }
    if (ok && std::rename(tempPath.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(tempPath.c_str());
    }
    pending = false;
    return ok;
}

void Wq_RasterOutputFile::Discard() {
    if (stream) {
        fclose(stream);
        stream = nullptr;
    }
    if (pending) {
        ::unlink(tempPath.c_str());
        pending = false;
    }
}
