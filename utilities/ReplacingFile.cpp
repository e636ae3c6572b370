/*
 * Writes go through a buffered stream to a file that `name` creates, and Commit() has `name` put
 * it in place. Call Open(), write, then Commit(), which closes the stream itself if Close() has
 * not. While `pending` is set there is a created file still to be placed or discarded; `stream`
 * may already be null by then.
 */
#include "utilities/ReplacingFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

ReplacingFile::ReplacingFile(const std::string& path) : name(path), stream(nullptr), pending(false) {}

ReplacingFile::~ReplacingFile() { Discard(); }

void ReplacingFile::fail(int code) {
    errorNumber = code;
    error = std::strerror(code);
}

bool ReplacingFile::Open(std::optional<mode_t> mode) {
    Discard();
    error.clear();
    errorNumber = 0;
    const int fd = name.Create(mode);
    if (fd < 0) {
        error = name.Error();
        errorNumber = name.ErrorNumber();
        return false;
    }
    stream = fdopen(fd, "wb");
    if (!stream) {
        // Recorded before the close, which could overwrite errno.
        fail(errno);
        ::close(fd);
        name.Discard();
        return false;
    }
    // Kept for later opens; if the allocation fails, the stream keeps its default buffering.
    if (!buffer)
        buffer.reset(new (std::nothrow) char[kBufferBytes]);
    if (buffer)
        setvbuf(stream, buffer.get(), _IOFBF, kBufferBytes);
    pending = true;
    return true;
}

bool ReplacingFile::Close() {
    if (!pending)
        return false;
    // Already closed without error, so a Commit() after Close() goes on to place the file.
    if (!stream)
        return true;
    bool ok = true;
    if (fflush(stream) != 0 || ferror(stream)) {
        // ferror() can report an earlier failed write while errno is 0; EIO stands in then.
        fail(errno ? errno : EIO);
        ok = false;
    }
    if (fclose(stream) != 0 && ok) {
        fail(errno);
        ok = false;
    }
    // Cleared before Discard(), which would otherwise close the stream a second time.
    stream = nullptr;
    if (!ok)
        Discard();
    return ok;
}

bool ReplacingFile::Commit() {
    if (!Close())
        return false;
    if (!name.Place()) {
        error = name.Error();
        errorNumber = name.ErrorNumber();
        Discard();
        return false;
    }
    pending = false;
    return true;
}

FILE* ReplacingFile::CommitKeepingOpen() {
    if (!pending || !stream)
        return nullptr;
    // Commit() closes the stream, so a duplicate is taken first; it shares the file offset, and
    // fdopen() with "w" does not truncate.
    const int kept = fcntl(fileno(stream), F_DUPFD_CLOEXEC, 0);
    FILE* reopened = kept >= 0 ? fdopen(kept, "w") : nullptr;
    if (!reopened) {
        fail(errno);
        if (kept >= 0)
            ::close(kept);
        Discard();
        return nullptr;
    }
    if (!Commit()) {
        fclose(reopened);
        return nullptr;
    }
    if (!name.PlacedInPlace())
        return reopened;
    // Its bytes were copied into the file where it lies: the file itself
    // goes on.
    fclose(reopened);
    const int placed = name.OpenPlacedForAppending();
    FILE* appending = placed >= 0 ? fdopen(placed, "a") : nullptr;
    // The commit has already succeeded here, so null means only that reopening failed.
    if (!appending) {
        error = placed >= 0 ? std::strerror(errno) : name.Error();
        errorNumber = placed >= 0 ? errno : name.ErrorNumber();
        if (placed >= 0)
            ::close(placed);
    }
    return appending;
}

// Leaves the recorded error alone, so callers can still read why an operation failed.
void ReplacingFile::Discard() {
    if (stream) {
        fclose(stream);
        stream = nullptr;
    }
    if (pending) {
        name.Discard();
        pending = false;
    }
}
