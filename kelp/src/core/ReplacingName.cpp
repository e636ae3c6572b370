#include "kelp/ReplacingName.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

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
    if (folder >= 0)
        ::close(folder);
    folder = -1;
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

std::string ReplacingName::temporaryLeaf(const std::string& suffix) const {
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

int ReplacingName::Create(std::optional<mode_t> mode, bool keepExtension) {
    Discard();
    closeFolder();
    error.clear();
    errorNumber = 0;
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
    const bool exists = fstatat(folder, targetLeaf.c_str(), &existing, 0) == 0;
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
    }
    static std::atomic<unsigned> counter{0};
    const std::string extension = keepExtension ? LowerExtension(path) : std::string();
    // O_EXCL with a name of our own: a new file gets the mode an ordinary
    // open would give it (0666 less the umask), which mkstemp would not.
    // A kept or chosen mode is set once the file is ours, from a private
    // start.
    const bool setMode = mode || exists;
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryLeafName = temporaryLeaf(tag + "." + std::to_string(getpid()) + "_" +
                                          std::to_string(++counter) +
                                          (extension.empty() ? "" : "." + extension));
        const int fd = ::openat(folder, temporaryLeafName.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, setMode ? 0600 : 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            Fail(errno);
            return -1;
        }
        pending = true;
        temporaryPath = target.find('/') == std::string::npos
                            ? temporaryLeafName
                            : (folderPath == "/" ? std::string() : folderPath) + "/" + temporaryLeafName;
        if (exists) {
            // The owner and group stay where the system lets us keep
            // them (the group alone when we may not give the file away).
            if (fchown(fd, existing.st_uid, existing.st_gid) != 0)
                (void)!fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
        }
        if (setMode)
            fchmod(fd, mode ? *mode : existing.st_mode & 07777);
        return fd;
    }
    Fail(EEXIST);
    return -1;
}

bool ReplacingName::Place(bool keepOnFailure) {
    if (!pending)
        return false;
    if (::renameat(folder, temporaryLeafName.c_str(), folder, targetLeaf.c_str()) != 0) {
        Fail(errno);
        if (keepOnFailure)
            pending = false;
        else
            Discard();
        return false;
    }
    pending = false;
    return true;
}

void ReplacingName::Discard() {
    if (pending)
        ::unlinkat(folder, temporaryLeafName.c_str(), 0);
    pending = false;
}

}  // namespace kelp
