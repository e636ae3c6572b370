#include "kelp/ReplacingName.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <linux/limits.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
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

std::string joined(const std::string& folder, const std::string& leaf) {
    return (folder == "/" ? std::string() : folder) + "/" + leaf;
}

// The name under which a save written where the file lies keeps the old
// bytes: one name for each file, so that a load or a save finds it with
// one look, and a second save of the file meanwhile finds it taken.
constexpr const char* kKeptSuffix = ".saving.old";

std::uint64_t digestOf(const std::string& text) {
    std::uint64_t digest = 14695981039346656037ull;
    for (const unsigned char c : text) {
        digest ^= c;
        digest *= 1099511628211ull;
    }
    return digest;
}

std::string hexOf(std::uint64_t value) {
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i, value >>= 4)
        text[std::size_t(i)] = digits[value & 15];
    return text;
}

long nameLimit(int in) {
    const long limit = fpathconf(in, _PC_NAME_MAX);
    return limit > 0 ? limit : NAME_MAX;
}

// leaf + suffix, or, when the folder takes no name that long, the leaf cut
// at a character's start with a digest of the whole leaf before the
// suffix, so that two long names sharing a start keep their own.
std::string fittedLeaf(const std::string& leaf, const std::string& suffix, long limit) {
    if (leaf.size() + suffix.size() <= std::size_t(limit))
        return leaf + suffix;
    const std::string mark = "." + hexOf(digestOf(leaf));
    std::size_t kept = std::size_t(limit) > suffix.size() + mark.size()
                           ? std::size_t(limit) - suffix.size() - mark.size()
                           : 0;
    while (kept > 0 && (static_cast<unsigned char>(leaf[kept]) & 0xC0) == 0x80)
        --kept;
    return leaf.substr(0, kept) + mark + suffix;
}

// The user's own folder for copies their file's folder cannot hold: in the
// state folder of the XDG rules (kept across reboots, unlike /tmp); "" when
// the user has no home folder.
std::string stateFolder() {
    if (const char* own = std::getenv("XDG_STATE_HOME"); own && own[0] == '/')
        return std::string(own) + "/tethyra/saves";
    std::string home;
    if (const char* named = std::getenv("HOME"); named && named[0] == '/') {
        home = named;
    } else {
        struct passwd entry {};
        struct passwd* found = nullptr;
        std::vector<char> text(16384);
        if (getpwuid_r(geteuid(), &entry, text.data(), text.size(), &found) == 0 && found &&
            found->pw_dir && found->pw_dir[0] == '/')
            home = found->pw_dir;
    }
    return home.empty() ? std::string() : joined(home, ".local/state/tethyra/saves");
}

// Makes the folder and those above it, private to the user where made.
bool makeFolders(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) || (errno = ENOTDIR, false);
    const std::string above = folderOf(folder);
    if (above != folder && above != "." && !makeFolders(above))
        return false;
    return ::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// The file's whole name, its folder's links resolved, which names it in
// the state folder whatever path it was reached by.
std::string canonicalOf(const std::string& folder, const std::string& leaf) {
    if (char* real = ::realpath(folder.c_str(), nullptr)) {
        const std::string whole = joined(real, leaf);
        std::free(real);
        return whole;
    }
    if (!folder.empty() && folder[0] == '/')
        return joined(folder, leaf);
    std::vector<char> here(PATH_MAX);
    return ::getcwd(here.data(), here.size()) ? joined(joined(here.data(), folder), leaf)
                                              : joined(folder, leaf);
}

// The copy's name in the state folder: the file's leaf and a digest of its
// whole name.
std::string stateCopyLeaf(const std::string& folder, const std::string& leaf, long limit) {
    return fittedLeaf(leaf, "." + hexOf(digestOf(canonicalOf(folder, leaf))) + kKeptSuffix, limit);
}

bool isRegularIn(int in, const std::string& leaf) {
    struct stat info {};
    return fstatat(in, leaf.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

// The kept copy of the file `leaf` of the folder (open as `in`), beside
// it or in the state folder; "" when there is none.
std::string keptCopyOf(int in, const std::string& folder, const std::string& leaf) {
    const std::string beside = fittedLeaf(leaf, kKeptSuffix, nameLimit(in));
    if (isRegularIn(in, beside))
        return joined(folder, beside);
    const std::string state = stateFolder();
    const int kept = state.empty() ? -1 : ::open(state.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (kept < 0)
        return {};
    const std::string copy = stateCopyLeaf(folder, leaf, nameLimit(kept));
    const bool there = isRegularIn(kept, copy);
    ::close(kept);
    return there ? joined(state, copy) : std::string();
}

// Follows the links at a path to the file they name (the path itself when
// it is none); false with the system's error number.
bool followLinks(const std::string& path, std::string& target, int& code) {
    std::string current = path;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (lstat(current.c_str(), &info) != 0) {
            // No file yet: it is made (its folder answers when the
            // temporary is made there).
            if (errno == ENOENT)
                break;
            code = errno;
            return false;
        }
        if (!S_ISLNK(info.st_mode))
            break;
        if (links == ReplacingName::kMaxLinks) {
            code = ELOOP;
            return false;
        }
        const std::string linkFolder = folderOf(current);
        // The system follows no link in a sticky folder anyone may write
        // (such as /tmp) that neither we nor the folder's owner made: one
        // planted there by another user is refused as it refuses it.
        struct stat holder {};
        if (stat(linkFolder.c_str(), &holder) == 0 && (holder.st_mode & S_ISVTX) &&
            (holder.st_mode & S_IWOTH) && info.st_uid != geteuid() && info.st_uid != holder.st_uid) {
            code = EACCES;
            return false;
        }
        // Some file systems give no size for a link: the buffer grows.
        std::string text(info.st_size > 0 ? std::size_t(info.st_size) + 1 : 256, '\0');
        ssize_t length;
        while ((length = readlink(current.c_str(), &text[0], text.size())) >= 0 &&
               std::size_t(length) == text.size() && text.size() < PATH_MAX)
            text.resize(2 * text.size());
        if (length < 0) {
            code = errno;
            return false;
        }
        text.resize(std::size_t(length));
        if (text.empty()) {
            code = ENOENT;
            return false;
        }
        // A relative link names a file from the link's own folder.
        if (text[0] == '/' || current.find('/') == std::string::npos)
            current = text;
        else
            current = joined(linkFolder, text);
    }
    target = current;
    return true;
}

// The extended attributes of a file (by path, its last part not followed),
// each name with its value; false when they cannot be read. A file system
// without them has none.
bool attributesOf(const std::string& file, std::vector<std::pair<std::string, std::string>>& out) {
    // The list is at most XATTR_LIST_MAX bytes: read at once.
    std::string names(XATTR_LIST_MAX, '\0');
    const ssize_t listed = ::llistxattr(file.c_str(), &names[0], names.size());
    if (listed < 0)
        return errno == ENOTSUP;
    names.resize(std::size_t(listed));
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = names.find('\0', at);
        const std::string name = names.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? names.size() : end + 1;
        if (name.empty())
            continue;
        // A value is at most XATTR_SIZE_MAX bytes.
        std::string value(XATTR_SIZE_MAX, '\0');
        const ssize_t got = ::lgetxattr(file.c_str(), name.c_str(), &value[0], value.size());
        if (got < 0)
            return false;
        value.resize(std::size_t(got));
        out.emplace_back(name, std::move(value));
    }
    return true;
}

constexpr const char* kAccessList = "system.posix_acl_access";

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
    int code = 0;
    if (!followLinks(path, target, code)) {
        Fail(code);
        return false;
    }
    return true;
}

std::string ReplacingName::InterruptedCopy(const std::string& path) {
    std::string target;
    int code = 0;
    if (path.empty() || !followLinks(path, target, code))
        target = path;
    const std::string folderPath = folderOf(target);
    const std::string leaf = leafOf(target);
    if (leaf.empty() || leaf == "." || leaf == "..")
        return {};
    const int in = ::open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (in < 0)
        return {};
    const std::string copy = keptCopyOf(in, folderPath, leaf);
    ::close(in);
    return copy;
}

std::string ReplacingName::InterruptedText(const std::string& copy, bool opening) {
    return std::string("a save of it was interrupted, or is under way: ") +
           (opening ? "it may hold part of its new contents over the old; " : "") +
           "what it held before that save is kept whole in " + copy +
           " (put that copy back in its place, or remove it if the file is whole, then " +
           (opening ? "open" : "save") + " it again)";
}

std::string ReplacingName::temporaryLeaf(int in, const std::string& suffix) const {
    const long limit = nameLimit(in);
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
    // A save of the file that did not end left its old bytes in a copy:
    // the file may be half new, and which to keep is the user's to say.
    if (const std::string copy = keptCopyOf(folder, folderPath, targetLeaf); !copy.empty()) {
        errorNumber = 0;
        error = InterruptedText(copy, false);
        return -1;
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
    if (exists && !inPlace && !takeRights(fd, existing)) {
        // A new file would not have the rights the file has (another
        // owner or group, an attribute the system keeps for the owner or
        // a privileged writer): it is written where it lies, which keeps
        // them all, from a temporary that stays private.
        ::close(fd);
        Discard();
        fd = makeFresh(folder, "", 0600, temporaryLeafName);
        if (fd < 0) {
            Fail(errno);
            return -1;
        }
        pending = true;
        inPlace = true;
    }
    temporaryPath = holder == folder && target.find('/') == std::string::npos
                        ? temporaryLeafName
                        : joined(holderPath, temporaryLeafName);
    if (!exists && mode)
        fchmod(fd, *mode);
    return fd;
}

bool ReplacingName::takeRights(int fd, const struct stat& existing) {
    // The owner and group where the system lets us give them (the group
    // alone when we may not give the file away).
    if (fchown(fd, existing.st_uid, existing.st_gid) != 0)
        (void)!fchown(fd, static_cast<uid_t>(-1), existing.st_gid);
    struct stat made {};
    if (fstat(fd, &made) != 0 || made.st_uid != existing.st_uid || made.st_gid != existing.st_gid)
        return false;
    // The target's attributes, read through the folder already open: the
    // whole path may be longer than the system takes at once.
    std::string original = "/proc/self/fd/" + std::to_string(folder) + "/" + targetLeaf;
    struct stat reached {};
    if (::lstat(original.c_str(), &reached) != 0 || reached.st_ino != existing.st_ino)
        original = joined(folderPath, targetLeaf);
    std::vector<std::pair<std::string, std::string>> attributes;
    if (!attributesOf(original, attributes))
        return false;
    // What the temporary took from its folder (a default access list) and
    // the file lacks goes: the new file gets no access the file had not.
    std::set<std::string> wanted;
    for (const auto& attribute : attributes)
        wanted.insert(attribute.first);
    std::vector<char> names(XATTR_LIST_MAX);
    const ssize_t listed = ::flistxattr(fd, names.data(), names.size());
    if (listed < 0 && errno != ENOTSUP)
        return false;
    for (ssize_t at = 0; at < listed;) {
        const std::string name(names.data() + at);
        at += ssize_t(name.size()) + 1;
        if (!name.empty() && !wanted.count(name) && ::fremovexattr(fd, name.c_str()) != 0)
            return false;
    }
    // The access list last: it sets the mode's permission bits as the
    // file's are (its group bits its mask), which the mode then confirms.
    const auto set = [fd](const std::pair<std::string, std::string>& attribute) {
        return ::fsetxattr(fd, attribute.first.c_str(), attribute.second.data(),
                           attribute.second.size(), 0) == 0;
    };
    for (const auto& attribute : attributes)
        if (attribute.first != kAccessList && !set(attribute))
            return false;
    for (const auto& attribute : attributes)
        if (attribute.first == kAccessList && !set(attribute))
            return false;
    return fchmod(fd, chosenMode ? *chosenMode : existing.st_mode & 07777) == 0;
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
    // takes one, else in the user's state folder, never only in one a
    // reboot empties: until the new bytes are all on disk, the old ones
    // are whole somewhere, under the one name a load or a save of the
    // file looks for. A copy there already is an earlier save's that did
    // not end, or another's under way: the file is not touched.
    std::string keptFolder = folderPath;
    int keptIn = folder;
    std::string keptLeaf = fittedLeaf(targetLeaf, kKeptSuffix, nameLimit(folder));
    int kept = ::openat(folder, keptLeaf.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    std::string refusedBeside = kept < 0 ? std::strerror(errno) : "";
    if (kept < 0 && errno != EEXIST) {
        keptFolder = stateFolder();
        keptIn = -1;
        if (keptFolder.empty()) {
            errno = ENOENT;
        } else if (makeFolders(keptFolder)) {
            keptIn = ::open(keptFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (keptIn >= 0) {
                keptLeaf = stateCopyLeaf(folderPath, targetLeaf, nameLimit(keptIn));
                kept = ::openat(keptIn, keptLeaf.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            }
        }
    }
    const std::string keptPath = joined(keptFolder.empty() ? folderPath : keptFolder, keptLeaf);
    const auto closeAll = [&] {
        ::close(into);
        ::close(from);
        if (kept >= 0)
            ::close(kept);
        if (keptIn >= 0 && keptIn != folder)
            ::close(keptIn);
    };
    if (kept < 0) {
        const int code = errno;
        if (code == EEXIST) {
            errorNumber = 0;
            error = InterruptedText(keptPath, false);
        } else if (keptFolder.empty()) {
            Fail(code);
            error = "cannot keep its old contents while it is written in place: its folder takes "
                    "no copy (" + refusedBeside + ") and the user has no home folder to keep one in";
            errorNumber = 0;
        } else {
            Fail(code);
            error = "cannot keep its old contents while it is written in place: its folder takes "
                    "no copy (" + refusedBeside + "), nor does " + keptFolder + " (" + error + ")";
            errorNumber = 0;
        }
        closeAll();
        return false;
    }
    // The copy and its name on disk before the file is touched: a power
    // cut leaves one of them whole.
    bool keptWhole = copyOver(into, kept);
    if (keptWhole) {
        const int named = ::openat(keptIn, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        keptWhole = named >= 0 && ::fsync(named) == 0;
        if (named >= 0)
            ::close(named);
    }
    if (!keptWhole) {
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
            error += "; its old contents are kept in " + keptPath;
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
