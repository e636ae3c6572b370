// Which objects hold what each keyword file holds now. Two objects loaded
// from one file (two scenes naming it, a file opened twice or through two
// names) each hold what the file held when they read it: once one has
// saved its edits there, a save of the other to that file would write
// over them, and is refused, until the other reads the file again. The
// claim is the file's contents': it stays when the object that saved is
// reloaded or deleted, since its edits are still in the file; a file
// another program changed or removed since is no longer claimed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

class Object;

class FileSavers {
public:
    // One file however it is named (relative, through links, hard links).
    struct Identity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator<(const Identity& other) const {
            return device != other.device ? device < other.device : inode < other.inode;
        }
    };
    // The file's identity now; none when there is no such file.
    static std::optional<Identity> identify(const std::filesystem::path& file);

    // The name of the object whose edits, saved to the file since the
    // saver last read or wrote it, its save would write over; empty when
    // none.
    static std::string clashing(const Object& saver, const std::filesystem::path& file);
    // The saver has written its state to the file, which was `before`
    // until then (a replacing write makes it a new file).
    static void saved(Object& saver, const std::filesystem::path& file,
                      const std::optional<Identity>& before);
    // The object has just read its file (loaded or reloaded): it holds
    // what every earlier save left there.
    static void read(Object& reader);
};
