#include "kelp/ReplacingName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace kelp {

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

ReplacingName::ReplacingName(std::string path, std::string tag)
    : path(std::move(path)), tag(std::move(tag)) {}

ReplacingName::~ReplacingName() {
    Discard();
    closeFolder();
}

std::string ReplacingName::LowerExtension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

void ReplacingName::Fail(int code) {
    errorNumber = code;
    error = std::strerror(code);
}

void ReplacingName::closeFolder() {
    if (holder >= 0 && holder != folder)
        ::close(holder);
    if (folder >= 0)
        ::close(folder);
    folder = -1;
    holder = -1;
}

bool ReplacingName::resolveTarget() {
    std::string current = path;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0) {
            // No file yet: it is made (its folder answers when the
            // temporary is made there).
            if (errno == ENOENT)
                break;
            Fail(errno);
            return false;
        }
        if (!S_ISLNK(info.st_mode))
            break;
        if (links == kMaxLinks) {
            Fail(ELOOP);
            return false;
        }
        const std::string linkFolder = folderOf(current);
        // The system follows no link in a sticky folder anyone may write
        // (such as /tmp) that neither we nor the folder's owner made: one
        // planted there by another user is refused as it refuses it.
        struct stat holder {};
        if (stat(linkFolder.c_str(), &holder) == 0 && (holder.st_mode & S_ISVTX) &&
            (holder.st_mode & S_IWOTH) && info.st_uid != geteuid() && info.st_uid != holder.st_uid) {
            Fail(EACCES);
            return false;
        }
        // Some file systems give no size for a link: the buffer grows.
        std::string text(info.st_size > 0 ? std::size_t(info.st_size) + 1 : 256, '\0');
        ssize_t length;
        while ((length = readlink(current.c_str(), &text[0], text.size())) >= 0 &&
               std::size_t(length) == text.size() && text.size() < PATH_MAX)
            text.resize(2 * text.size());
        if (length < 0) {
            Fail(errno);
            return false;
        }
        text.resize(std::size_t(length));
        if (text.empty()) {
            Fail(ENOENT);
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

std::string ReplacingName::temporaryLeaf(int in, const std::string& suffix) const {
    long limit = fpathconf(in, _PC_NAME_MAX);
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

int ReplacingName::makeFresh(int in, const std::string& suffix, mode_t mode, std::string& leaf) const {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        leaf = temporaryLeaf(in, tag + suffix + "." + std::to_string(getpid()) + "_" +
                                     std::to_string(++counter) + extensionWanted);
        const int fd = ::openat(in, leaf.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

std::string ReplacingName::scratchFolder() {
    const char* own = std::getenv("TMPDIR");
    struct stat info {};
    if (own && own[0] == '/' && ::stat(own, &info) == 0 && S_ISDIR(info.st_mode))
        return own;
    return "/tmp";
}

int ReplacingName::Create(std::optional<mode_t> mode, bool keepExtension) {
    Discard();
    closeFolder();
    error.clear();
    errorNumber = 0;
    inPlace = false;
    placedInPlace = false;
    chosenMode = mode;
    if (path.empty()) {
        Fail(ENOENT);
        return -1;
    }
    if (!resolveTarget())
        return -1;
    folderPath = folderOf(target);
    targetLeaf = leafOf(target);
    if (targetLeaf.empty() || targetLeaf == "." || targetLeaf == "..") {
        Fail(EISDIR);
        return -1;
    }
    // Every name is taken in the folder, never as one long path: a file
    // whose whole path the system just takes is written again.
    folder = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        Fail(errno);
        return -1;
    }
    struct stat existing {};
    exists = fstatat(folder, targetLeaf.c_str(), &existing, 0) == 0;
    if (!exists && errno != ENOENT) {
        Fail(errno);
        return -1;
    }
    if (exists) {
        if (S_ISDIR(existing.st_mode)) {
            Fail(EISDIR);
            return -1;
        }
        // A device or a pipe would be replaced by a plain file.
        if (!S_ISREG(existing.st_mode)) {
            errorNumber = 0;
            error = "not a regular file";
            return -1;
        }
        // What an ordinary open for writing refuses (a read-only file, a
        // read-only file system) is refused, and the file stays.
        if (faccessat(folder, targetLeaf.c_str(), W_OK, AT_EACCESS) != 0) {
            Fail(errno);
            return -1;
        }
        // Its other names would keep the old file if a new one took this
        // name: all of them are one file, written where it lies.
        inPlace = existing.st_nlink > 1;
    }
    extensionWanted = keepExtension ? LowerExtension(path) : std::string();
    if (!extensionWanted.empty())
        extensionWanted.insert(0, ".");
    // O_EXCL with a name of our own: a new file gets the mode an ordinary
    // open would give it (0666 less the umask), which mkstemp would not.
    // A kept or chosen mode is set once the file is ours, from a private
    // start; a temporary whose bytes are copied in place stays private.
    const bool setMode = mode || exists;
    int fd = makeFresh(folder, "", setMode || inPlace ? 0600 : 0666, temporaryLeafName);
    holder = folder;
    std::string holderPath = folderPath;
    if (fd < 0 && exists && (errno == EACCES || errno == EPERM)) {
        // A file the user may write in a folder the user may not: its new
        // bytes wait elsewhere and are written into it where it lies.
        const int refused = errno;
        holderPath = scratchFolder();
        holder = ::open(holderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        fd = holder < 0 ? -1 : makeFresh(holder, "", 0600, temporaryLeafName);
        if (fd < 0) {
            const std::string why = std::strerror(errno);
            Fail(refused);
            error = "cannot make a file in the folder " + folderPath + " (" + error +
                    "), nor keep the new contents in " + holderPath +
                    " while the file is written where it lies (" + why + ")";
            errorNumber = 0;
            return -1;
        }
        inPlace = true;
    }
    if (fd < 0) {
        Fail(errno);
        return -1;
    }
    pending = true;
    temporaryPath = holder == folder && target.find('/') == std::string::npos
                        ? temporaryLeafName
                        : (holderPath == "/" ? std::string() : holderPath) + "/" + temporaryLeafName;
    if (exists && !inPlace) {
        // The owner and group stay where the system lets us keep them
        // (the group alone when we may not give the file away).
        if (fchown(fd, existing.st_uid, existing.st_gid) != 0)
            (void)!fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
    }
    if (setMode && !inPlace)
        fchmod(fd, mode ? *mode : existing.st_mode & 07777);
    return fd;
}

namespace {

// Copies the whole of one open file over the start of another and cuts
// the other to its length, on disk when done; false with errno.
bool copyOver(int from, int to) {
    struct stat info {};
    if (fstat(from, &info) != 0)
        return false;
    std::vector<char> buffer(std::size_t(1) << 20);
    off_t at = 0;
    while (at < info.st_size) {
        const ssize_t got = ::pread(from, buffer.data(), buffer.size(), at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::pwrite(to, buffer.data() + done, std::size_t(got - done), at + done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                if (put == 0)
                    errno = ENOSPC;
                return false;
            }
            done += put;
        }
        at += got;
    }
    return ftruncate(to, at) == 0 && fsync(to) == 0;
}

}  // namespace

bool ReplacingName::rewriteInPlace() {
    const int into = ::openat(folder, targetLeaf.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (into < 0) {
        Fail(errno);
        return false;
    }
    const int from = ::openat(holder, temporaryLeafName.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        Fail(errno);
        ::close(into);
        return false;
    }
    // The old bytes go to a copy first, beside the file when its folder
    // takes one, else in the scratch folder: until the new bytes are all
    // on disk, the old ones are somewhere whole.
    std::string keptLeaf;
    int keptIn = folder;
    std::string keptFolder = folderPath;
    int kept = makeFresh(folder, ".old", 0600, keptLeaf);
    if (kept < 0) {
        keptFolder = scratchFolder();
        keptIn = ::open(keptFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        kept = keptIn < 0 ? -1 : makeFresh(keptIn, ".old", 0600, keptLeaf);
    }
    const auto closeAll = [&] {
        ::close(into);
        ::close(from);
        if (kept >= 0)
            ::close(kept);
        if (keptIn >= 0 && keptIn != folder)
            ::close(keptIn);
    };
    if (kept < 0) {
        Fail(errno);
        error = "cannot keep its old contents while it is written in place: " + error;
        closeAll();
        return false;
    }
    if (!copyOver(into, kept)) {
        Fail(errno);
        error = "cannot keep its old contents while it is written in place: " + error;
        ::unlinkat(keptIn, keptLeaf.c_str(), 0);
        closeAll();
        return false;
    }
    bool placed = copyOver(from, into);
    if (placed && chosenMode)
        fchmod(into, *chosenMode);
    if (!placed) {
        Fail(errno);
        // The old bytes back where they were; when even that fails, the
        // copy stays where the error says.
        if (!copyOver(kept, into)) {
            error += "; its old contents are kept in " +
                     (keptFolder == "/" ? std::string() : keptFolder) + "/" + keptLeaf;
            closeAll();
            return false;
        }
    }
    ::unlinkat(keptIn, keptLeaf.c_str(), 0);
    closeAll();
    return placed;
}

bool ReplacingName::Place(bool keepOnFailure) {
    if (!pending)
        return false;
    placedInPlace = false;
    bool placed = false;
    if (!inPlace) {
        placed = ::renameat(folder, temporaryLeafName.c_str(), folder, targetLeaf.c_str()) == 0;
        const int refused = errno;
        // Another user's file in a shared sticky folder may be written but
        // not replaced: it is written where it lies.
        struct stat info {};
        if (!placed && (refused == EPERM || refused == EACCES) && exists &&
            fstatat(folder, targetLeaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            inPlace = true;
        else if (!placed)
            Fail(refused);
        else
            pending = false;
    }
    if (inPlace) {
        placed = rewriteInPlace();
        if (placed) {
            placedInPlace = true;
            Discard();
        }
    }
    if (placed)
        return true;
    if (keepOnFailure)
        pending = false;
    else
        Discard();
    return false;
}

int ReplacingName::OpenPlacedForAppending() {
    const int fd = folder < 0 ? -1
                              : ::openat(folder, targetLeaf.c_str(),
                                         O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        Fail(folder < 0 ? EBADF : errno);
    return fd;
}

void ReplacingName::Discard() {
    if (pending)
        ::unlinkat(holder, temporaryLeafName.c_str(), 0);
    pending = false;
}

}  // namespace kelp
