// What every writer that goes through ReplacingFile keeps, checked for one
// writer: it writes as an ordinary open for writing would. Through a link,
// the file the link names is written and the link stays; a read-only file
// is refused and keeps its bytes and mode; a replaced file keeps its mode;
// a name as long as the system takes (80 CJK characters) is written; a
// file of two names (a hard link) and a file the user may write in a
// folder the user may not (one of the user's own shut, another user's
// shared sticky one) are written where they lie, one file; no temporary
// file or copy is left behind. A replaced file keeps its access list and
// extended attributes (no one gains access: its group's bits stay the
// list's mask), a file that a new one could not be given to (another
// user's) is written where it lies, still theirs, and a folder's default
// access list reaches no replaced file. A copy of old bytes that a save
// written where the file lies left when it did not end, beside the file
// or in the user's state folder, refuses the write, naming it.
//
// The writer writes any text of its own to the path it is given and
// answers whether it says it did. As root, the read-only and folder cases
// run with the override of file permissions dropped (as an ordinary
// user), so that the system refuses what it refuses a user; the case of
// another user's file runs only as root, who can give a file away.
#pragma once

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/TempFolder.h"

// Drops this thread's power to write and search what its permissions
// refuse (root's DAC override), to act on files as their owner would (a
// sticky folder's rule) and to give files away while it lives; nothing
// for other users.
class NoFileOverride {
public:
    NoFileOverride() {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0;
        if (syscall(SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct dropped[2];
        std::memcpy(dropped, saved, sizeof dropped);
        dropped[0].effective &=
            ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER) |
              (1u << CAP_CHOWN));
        active = syscall(SYS_capset, &header, dropped) == 0;
    }
    ~NoFileOverride() {
        if (active)
            syscall(SYS_capset, &header, saved);
    }
    NoFileOverride(const NoFileOverride&) = delete;
    NoFileOverride& operator=(const NoFileOverride&) = delete;

private:
    __user_cap_header_struct header{};
    __user_cap_data_struct saved[2]{};
    bool active = false;
};

namespace replacingWrites {

inline std::string contentOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline mode_t modeOf(const std::filesystem::path& file) {
    struct stat info {};
    return stat(file.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

inline nlink_t linksOf(const std::filesystem::path& file) {
    struct stat info {};
    return stat(file.c_str(), &info) == 0 ? info.st_nlink : 0;
}

// TMPDIR (or the variable named) names the folder given while it lives:
// where a writer keeps what it cannot keep beside its file (XDG_STATE_HOME:
// where it keeps the old bytes of a file it writes where it lies).
class ScratchFolderAt {
public:
    explicit ScratchFolderAt(const std::filesystem::path& folder, const char* variable = "TMPDIR")
        : variable(variable) {
        if (const char* was = std::getenv(variable))
            before = was;
        hadOne = std::getenv(variable) != nullptr;
        setenv(variable, folder.c_str(), 1);
    }
    ~ScratchFolderAt() {
        if (hadOne)
            setenv(variable, before.c_str(), 1);
        else
            unsetenv(variable);
    }
    ScratchFolderAt(const ScratchFolderAt&) = delete;
    ScratchFolderAt& operator=(const ScratchFolderAt&) = delete;

private:
    const char* variable;
    std::string before;
    bool hadOne = false;
};

// An access list in the system's own form (the value of the attribute
// system.posix_acl_access or, for a folder, system.posix_acl_default).
struct AccessEntry {
    std::uint16_t tag;  // 1 owner, 2 a user, 4 the group, 8 a group, 16 the mask, 32 others
    std::uint16_t permissions;
    std::uint32_t id = 0xFFFFFFFFu;
};
inline std::string accessList(std::initializer_list<AccessEntry> entries) {
    std::string bytes;
    const auto put = [&bytes](const void* value, std::size_t size) {
        bytes.append(static_cast<const char*>(value), size);
    };
    const std::uint32_t version = 2;
    put(&version, sizeof version);
    for (const AccessEntry& entry : entries) {
        put(&entry.tag, sizeof entry.tag);
        put(&entry.permissions, sizeof entry.permissions);
        put(&entry.id, sizeof entry.id);
    }
    return bytes;
}

// The attribute's value; "(none)" when the file has no such attribute.
inline std::string attributeOf(const std::filesystem::path& file, const std::string& name) {
    std::string value(65536, '\0');
    const ssize_t size = lgetxattr(file.c_str(), name.c_str(), &value[0], value.size());
    if (size < 0)
        return "(none)";
    value.resize(std::size_t(size));
    return value;
}

inline bool setAttribute(const std::filesystem::path& file, const std::string& name,
                         const std::string& value) {
    return lsetxattr(file.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

inline ino_t inodeOf(const std::filesystem::path& file) {
    struct stat info {};
    return stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

inline std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// A name of 80 CJK characters (240 bytes) and the extension.
inline std::string longName(const std::string& extension) {
    std::string name;
    for (int i = 0; i < 80; ++i)
        name += "\xE6\xB5\xB7";  // 海
    return name + extension;
}

}  // namespace replacingWrites

// A file of the user's own, which the group may read and a colleague
// (nobody) may write (the mode's group bits are the list's mask), with an
// extended attribute: written by `write` as a user, it keeps its access
// list and attribute, and its group gets no wider access.
inline void expectKeepsRights(const std::filesystem::path& file, const std::function<bool()>& write) {
    using namespace replacingWrites;
    namespace fs = std::filesystem;
    fs::permissions(file, fs::perms(0640));
    const std::string list = accessList({{1, 6}, {2, 6, 65534}, {4, 4}, {16, 6}, {32, 0}});
    ASSERT_TRUE(setAttribute(file, "system.posix_acl_access", list));
    ASSERT_TRUE(setAttribute(file, "user.checked", "by a colleague"));
    {
        NoFileOverride asAUser;
        EXPECT_TRUE(write());
    }
    EXPECT_EQ(attributeOf(file, "system.posix_acl_access"), list);
    EXPECT_EQ(attributeOf(file, "user.checked"), "by a colleague");
    EXPECT_EQ(modeOf(file), 0660u);
}

// Checks the writer against every rule; `extension` (with its dot) is the
// one its files take, `what` names the writer in failures.
inline void expectWritesAsAnOrdinaryOpen(const std::string& what, const std::string& extension,
                                         const std::function<bool(const std::string&)>& write) {
    using namespace replacingWrites;
    namespace fs = std::filesystem;
    TempFolder scratch("replacing_writes_");
    const fs::path folder = scratch.path;
    const std::string old = "old bytes\n";
    SCOPED_TRACE(what);

    // Through links, absolute and relative, into another folder: the file
    // named is written, the links stay links.
    fs::create_directory(folder / "data");
    const fs::path named = folder / "data" / ("named" + extension);
    scratch.write("data/named" + extension, old);
    const fs::path absoluteLink = folder / ("absolute" + extension);
    const fs::path relativeLink = folder / ("relative" + extension);
    fs::create_symlink(named, absoluteLink);
    fs::create_symlink("data/named" + extension, relativeLink);
    for (const fs::path& link : {absoluteLink, relativeLink}) {
        scratch.write("data/named" + extension, old);
        EXPECT_TRUE(write(link.string())) << link;
        EXPECT_TRUE(fs::is_symlink(link)) << link;
        EXPECT_NE(contentOf(named), old) << link;
        EXPECT_FALSE(contentOf(named).empty()) << link;
    }

    // A replaced file keeps its mode.
    const fs::path shared = scratch.write("shared" + extension, old);
    fs::permissions(shared, fs::perms(0640));
    EXPECT_TRUE(write(shared.string()));
    EXPECT_NE(contentOf(shared), old);
    EXPECT_EQ(modeOf(shared), 0640u);

    // A replaced file keeps its access list and extended attributes.
    const fs::path listed = scratch.write("listed" + extension, old);
    expectKeepsRights(listed, [&] { return write(listed.string()); });
    EXPECT_NE(contentOf(listed), old);

    // A folder's default access list does not reach a replaced file that
    // had no list of its own.
    fs::create_directory(folder / "defaults");
    const fs::path plain = scratch.write("defaults/plain" + extension, old);
    fs::permissions(plain, fs::perms(0600));
    ASSERT_TRUE(setAttribute(folder / "defaults", "system.posix_acl_default",
                             accessList({{1, 7}, {2, 7, 65534}, {4, 5}, {16, 7}, {32, 0}})));
    EXPECT_TRUE(write(plain.string()));
    EXPECT_NE(contentOf(plain), old);
    EXPECT_EQ(attributeOf(plain, "system.posix_acl_access"), "(none)");
    EXPECT_EQ(modeOf(plain), 0600u);

    // A save written where the file lies that did not end left its old
    // bytes in a copy, beside the file or in the user's state folder: the
    // file may be half new, and a write is refused, naming the copy; both
    // stay as they were.
    fs::create_directory(folder / "state");
    const fs::path half = scratch.write("half" + extension, "half new");
    const fs::path besideCopy = scratch.write("half" + extension + ".saving.old", old);
    EXPECT_FALSE(write(half.string()));
    EXPECT_EQ(contentOf(half), "half new");
    EXPECT_EQ(contentOf(besideCopy), old);
    fs::remove(besideCopy);
    {
        ScratchFolderAt stateFolder(folder / "state", "XDG_STATE_HOME");
        EXPECT_TRUE(write(half.string()));
    }
    EXPECT_NE(contentOf(half), "half new");
    fs::remove(half);

    // A read-only file is refused and stays as it was.
    const fs::path locked = scratch.write("locked" + extension, old);
    fs::permissions(locked, fs::perms(0444));
    {
        NoFileOverride asAUser;
        EXPECT_FALSE(write(locked.string()));
    }
    EXPECT_EQ(contentOf(locked), old);
    EXPECT_EQ(modeOf(locked), 0444u);

    // One file of two names, in two folders: written where it lies, so
    // that both names still name it, and no copy is left.
    fs::create_directory(folder / "other");
    const fs::path first = scratch.write("first" + extension, old);
    const fs::path second = folder / "other" / ("second" + extension);
    fs::create_hard_link(first, second);
    EXPECT_TRUE(write(first.string()));
    EXPECT_NE(contentOf(first), old);
    EXPECT_FALSE(contentOf(first).empty());
    EXPECT_EQ(contentOf(second), contentOf(first));
    EXPECT_EQ(linksOf(first), 2u);

    // A file the user may write in a folder the user may not: written
    // where it lies, its new bytes kept meanwhile in the scratch folder,
    // which keeps nothing after.
    fs::create_directory(folder / "scratch");
    fs::create_directory(folder / "shut");
    const fs::path open = scratch.write("shut/open" + extension, old);
    fs::permissions(open, fs::perms(0666));
    fs::permissions(folder / "shut", fs::perms(0555));
    {
        ScratchFolderAt scratchFolder(folder / "scratch");
        ScratchFolderAt stateFolder(folder / "state", "XDG_STATE_HOME");
        NoFileOverride asAUser;
        EXPECT_TRUE(write(open.string()));
    }
    // Its old bytes were kept in the user's state folder meanwhile.
    EXPECT_EQ(namesIn(folder / "state" / "tethyra" / "saves"), std::set<std::string>{});
    fs::permissions(folder / "shut", fs::perms(0755));
    EXPECT_NE(contentOf(open), old);
    EXPECT_FALSE(contentOf(open).empty());
    EXPECT_EQ(modeOf(open), 0666u);
    EXPECT_EQ(namesIn(folder / "shut"), std::set<std::string>{"open" + extension});

    // Another user's file the user may write, in a shared sticky folder:
    // it cannot be replaced, and is written where it lies, still theirs.
    if (geteuid() == 0) {
        fs::create_directory(folder / "sticky");
        fs::permissions(folder / "sticky", fs::perms(01777));
        const fs::path theirs = scratch.write("sticky/theirs" + extension, old);
        fs::permissions(theirs, fs::perms(0666));
        EXPECT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
        EXPECT_EQ(chown((folder / "sticky").c_str(), 65534, 65534), 0);
        {
            ScratchFolderAt scratchFolder(folder / "scratch");
            ScratchFolderAt stateFolder(folder / "state", "XDG_STATE_HOME");
            NoFileOverride asAUser;
            EXPECT_TRUE(write(theirs.string()));
        }
        EXPECT_NE(contentOf(theirs), old);
        EXPECT_FALSE(contentOf(theirs).empty());
        struct stat owner {};
        EXPECT_EQ(stat(theirs.c_str(), &owner), 0);
        EXPECT_EQ(owner.st_uid, 65534u);
        EXPECT_EQ(namesIn(folder / "sticky"), std::set<std::string>{"theirs" + extension});
        fs::remove_all(folder / "sticky");

        // Another user's file the user may write, in the user's own folder:
        // a new file would be the user's, its owner and group shut out; it
        // is written where it lies, still theirs.
        const fs::path given = scratch.write("given" + extension, old);
        fs::permissions(given, fs::perms(0666));
        EXPECT_EQ(chown(given.c_str(), 65534, 65534), 0);
        const ino_t givenFile = inodeOf(given);
        {
            NoFileOverride asAUser;
            EXPECT_TRUE(write(given.string()));
        }
        EXPECT_NE(contentOf(given), old);
        EXPECT_EQ(inodeOf(given), givenFile);
        struct stat givenOwner {};
        EXPECT_EQ(stat(given.c_str(), &givenOwner), 0);
        EXPECT_EQ(givenOwner.st_uid, 65534u);
        EXPECT_EQ(givenOwner.st_gid, 65534u);
        EXPECT_EQ(modeOf(given), 0666u);
        fs::remove(given);
    }
    EXPECT_EQ(namesIn(folder / "scratch"), std::set<std::string>{});

    // The longest names the system takes are written.
    const fs::path longest = folder / longName(extension);
    ASSERT_LE(longest.filename().string().size(), 255u);
    EXPECT_TRUE(write(longest.string()));
    EXPECT_FALSE(contentOf(longest).empty());

    // Nothing else was left in the folders.
    const std::set<std::string> expected = {"data", "absolute" + extension, "relative" + extension,
                                            "shared" + extension, "listed" + extension, "defaults",
                                            "state", "locked" + extension, "first" + extension,
                                            "other", "shut", "scratch", longName(extension)};
    EXPECT_EQ(namesIn(folder), expected);
    EXPECT_EQ(namesIn(folder / "data"), std::set<std::string>{"named" + extension});
    EXPECT_EQ(namesIn(folder / "other"), std::set<std::string>{"second" + extension});
    EXPECT_EQ(namesIn(folder / "defaults"), std::set<std::string>{"plain" + extension});
}
