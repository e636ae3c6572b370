#include "utilities/ReplacingFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

ReplacingFile::ReplacingFile(const std::string& path)
    : path(path), stream(nullptr), pending(false) {}

ReplacingFile::~ReplacingFile() { Discard(); }

bool ReplacingFile::Open(std::optional<mode_t> mode) {
    Discard();
    static std::atomic<unsigned> counter{0};
    // O_EXCL with a name of our own: the file gets the mode an ordinary
    // open would give it (0666 less the umask), which mkstemp would not.
    // A chosen mode is set once the file is ours, from a private start.
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = path + ".saving." + std::to_string(getpid()) + "_" +
                   std::to_string(++counter);
        int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        mode ? 0600 : 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            error = std::strerror(errno);
            return false;
        }
        if (mode) fchmod(fd, *mode);
        stream = fdopen(fd, "wb");
        if (!stream) {
            error = std::strerror(errno);
            ::close(fd);
            ::unlink(tempPath.c_str());
            return false;
        }
        if (!buffer) buffer.reset(new (std::nothrow) char[kBufferBytes]);
        if (buffer) setvbuf(stream, buffer.get(), _IOFBF, kBufferBytes);
        pending = true;
        return true;
    }
    error = std::strerror(EEXIST);
    return false;
}

bool ReplacingFile::Close() {
    if (!pending) return false;
    if (!stream) return true;
    bool ok = true;
    if (fflush(stream) != 0 || ferror(stream)) {
        error = std::strerror(errno ? errno : EIO);
        ok = false;
    }
    if (fclose(stream) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    stream = nullptr;
    if (!ok) Discard();
    return ok;
}

bool ReplacingFile::Commit() {
    if (!Close()) return false;
    if (std::rename(tempPath.c_str(), path.c_str()) != 0) {
        error = std::strerror(errno);
        Discard();
        return false;
    }
    pending = false;
    return true;
}

FILE* ReplacingFile::CommitKeepingOpen() {
    if (!pending || !stream) return nullptr;
    const int kept = fcntl(fileno(stream), F_DUPFD_CLOEXEC, 0);
    FILE* reopened = kept >= 0 ? fdopen(kept, "w") : nullptr;
    if (!reopened) {
        error = std::strerror(errno);
        if (kept >= 0) ::close(kept);
        Discard();
        return nullptr;
    }
    if (!Commit()) {
        fclose(reopened);
        return nullptr;
    }
    return reopened;
}

void ReplacingFile::Discard() {
    if (stream) {
        fclose(stream);
        stream = nullptr;
    }
    if (pending) {
        ::unlink(tempPath.c_str());
        pending = false;
    }
}
