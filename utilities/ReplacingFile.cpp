#include "utilities/ReplacingFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The folder part of a path ("." when it has none, "/" for the root).
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string leafOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ReplacingFile::ReplacingFile(const std::string& path)
    : path(path), folder(-1), stream(nullptr), pending(false) {}

ReplacingFile::~ReplacingFile() {
    Discard();
    closeFolder();
}

void ReplacingFile::fail(int code) {
    errorNumber = code;
    error = std::strerror(code);
}

void ReplacingFile::closeFolder() {
    if (folder >= 0)
        ::close(folder);
    folder = -1;
}

bool ReplacingFile::resolveTarget() {
    std::string current = path;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0) {
            // No file yet: it is made (its folder answers when the
            // temporary is made there).
            if (errno == ENOENT)
                break;
            fail(errno);
            return false;
        }
        if (!S_ISLNK(info.st_mode))
            break;
        if (links == kMaxLinks) {
            fail(ELOOP);
            return false;
        }
        const std::string linkFolder = folderOf(current);
        // The system follows no link in a sticky folder anyone may write
        // (such as /tmp) that neither we nor the folder's owner made: one
        // planted there by another user is refused as it refuses it.
        struct stat holder {};
        if (stat(linkFolder.c_str(), &holder) == 0 && (holder.st_mode & S_ISVTX) &&
            (holder.st_mode & S_IWOTH) && info.st_uid != geteuid() && info.st_uid != holder.st_uid) {
            fail(EACCES);
            return false;
        }
        // Some file systems give no size for a link: the buffer grows.
        std::string text(info.st_size > 0 ? std::size_t(info.st_size) + 1 : 256, '\0');
        ssize_t length;
        while ((length = readlink(current.c_str(), &text[0], text.size())) >= 0 &&
               std::size_t(length) == text.size() && text.size() < PATH_MAX)
            text.resize(2 * text.size());
        if (length < 0) {
            fail(errno);
            return false;
        }
        text.resize(std::size_t(length));
        if (text.empty()) {
            fail(ENOENT);
            return false;
        }
        // A relative link names a file from the link's own folder.
        if (text[0] == '/' || current.find('/') == std::string::npos)
            current = text;
        else
            current = (linkFolder == "/" ? std::string() : linkFolder) + "/" + text;
    }
    target = current;
    return true;
}

std::string ReplacingFile::temporaryLeaf(const std::string& suffix) const {
    long limit = fpathconf(folder, _PC_NAME_MAX);
    if (limit <= 0)
        limit = NAME_MAX;
    const std::size_t room =
        std::size_t(limit) > suffix.size() ? std::size_t(limit) - suffix.size() : 0;
    if (targetLeaf.size() <= room)
        return targetLeaf + suffix;
    // Cut at a character's start: no half of a UTF-8 character is left.
    std::size_t kept = room;
    while (kept > 0 && (static_cast<unsigned char>(targetLeaf[kept]) & 0xC0) == 0x80)
        --kept;
    return targetLeaf.substr(0, kept) + suffix;
}

bool ReplacingFile::Open(std::optional<mode_t> mode) {
    Discard();
    closeFolder();
    error.clear();
    errorNumber = 0;
    if (path.empty()) {
        fail(ENOENT);
        return false;
    }
    if (!resolveTarget())
        return false;
    folderPath = folderOf(target);
    targetLeaf = leafOf(target);
    if (targetLeaf.empty() || targetLeaf == "." || targetLeaf == "..") {
        fail(EISDIR);
        return false;
    }
    // Every name is taken in the folder, never as one long path: a file
    // whose whole path the system just takes is written again.
    folder = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        fail(errno);
        return false;
    }
    struct stat existing {};
    const bool exists = fstatat(folder, targetLeaf.c_str(), &existing, 0) == 0;
    if (!exists && errno != ENOENT) {
        fail(errno);
        return false;
    }
    if (exists) {
        if (S_ISDIR(existing.st_mode)) {
            fail(EISDIR);
            return false;
        }
        // A device or a pipe would be replaced by a plain file.
        if (!S_ISREG(existing.st_mode)) {
            errorNumber = 0;
            error = "not a regular file";
            return false;
        }
        // What an ordinary open for writing refuses (a read-only file, a
        // read-only file system) is refused, and the file stays.
        if (faccessat(folder, targetLeaf.c_str(), W_OK, AT_EACCESS) != 0) {
            fail(errno);
            return false;
        }
    }
    static std::atomic<unsigned> counter{0};
    // O_EXCL with a name of our own: a new file gets the mode an ordinary
    // open would give it (0666 less the umask), which mkstemp would not.
    // A kept or chosen mode is set once the file is ours, from a private
    // start.
    const bool setMode = mode || exists;
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempLeaf = temporaryLeaf(".saving." + std::to_string(getpid()) + "_" +
                                 std::to_string(++counter));
        const int fd = ::openat(folder, tempLeaf.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                                setMode ? 0600 : 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            fail(errno);
            return false;
        }
        tempPath = target.find('/') == std::string::npos
                       ? tempLeaf
                       : (folderPath == "/" ? std::string() : folderPath) + "/" + tempLeaf;
        if (exists) {
            // The owner and group stay where the system lets us keep
            // them (the group alone when we may not give the file away).
            if (fchown(fd, existing.st_uid, existing.st_gid) != 0)
                (void)!fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
        }
        if (setMode)
            fchmod(fd, mode ? *mode : existing.st_mode & 07777);
        stream = fdopen(fd, "wb");
        if (!stream) {
            fail(errno);
            ::close(fd);
            ::unlinkat(folder, tempLeaf.c_str(), 0);
            return false;
        }
        if (!buffer)
            buffer.reset(new (std::nothrow) char[kBufferBytes]);
        if (buffer)
            setvbuf(stream, buffer.get(), _IOFBF, kBufferBytes);
        pending = true;
        return true;
    }
    fail(EEXIST);
    return false;
}

bool ReplacingFile::Close() {
    if (!pending)
        return false;
    if (!stream)
        return true;
    bool ok = true;
    if (fflush(stream) != 0 || ferror(stream)) {
        fail(errno ? errno : EIO);
        ok = false;
    }
    if (fclose(stream) != 0 && ok) {
        fail(errno);
        ok = false;
    }
    stream = nullptr;
    if (!ok)
        Discard();
    return ok;
}

bool ReplacingFile::Commit() {
    if (!Close())
        return false;
    if (::renameat(folder, tempLeaf.c_str(), folder, targetLeaf.c_str()) != 0) {
        fail(errno);
        Discard();
        return false;
    }
    pending = false;
    return true;
}

FILE* ReplacingFile::CommitKeepingOpen() {
    if (!pending || !stream)
        return nullptr;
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
    return reopened;
}

void ReplacingFile::Discard() {
    if (stream) {
        fclose(stream);
        stream = nullptr;
    }
    if (pending) {
        ::unlinkat(folder, tempLeaf.c_str(), 0);
        pending = false;
    }
}
