// Which objects hold what each keyword file holds now. Two objects loaded
// from one file (two scenes naming it, a file opened twice or through two
// names) each hold what the file held when they read it: once one has
// saved its edits there, a save of the other to that file would write
// over them, and is refused, until the other reads the file again. An
// object's save to the file it read is refused while the file is no
// longer the one it read or last wrote: written since (by this viewer or
// another program), touched, replaced by another file of the same bytes,
// or a name of it removed. The claim of a save is the file's contents':
// it stays when the object that saved is reloaded or deleted, since its
// edits are still in the file.
#pragma once

#include <ctime>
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
        bool operator==(const Identity& other) const {
            return device == other.device && inode == other.inode;
        }
    };
    // A file as it was at one moment: which file, its size and when its
    // bytes and its names or rights last changed.
    struct Stamp {
        Identity identity;
        off_t size = 0;
        timespec modified{};
        timespec changed{};
        bool operator==(const Stamp& other) const;
    };
    // The file's identity now; none when there is no such file.
    static std::optional<Identity> identify(const std::filesystem::path& file);
    // The file's stamp now; none when there is no such file.
    static std::optional<Stamp> stampOf(const std::filesystem::path& file);

    // Why the saver's save to the file would write over what it does not
    // hold (another object's saved edits, or a file changed since the
    // saver read it), as the rest of a "Can't save" message; empty when
    // the save may go ahead.
    static std::string refusal(const Object& saver, const std::filesystem::path& file);
    // The saver has written its state to the file, which was `before`
    // until then (a replacing write makes it a new file).
    static void saved(Object& saver, const std::filesystem::path& file,
                      const std::optional<Identity>& before);
    // The object has just read its file (loaded or reloaded), which was
    // `before` when its load began: it holds what the file held then.
    static void read(Object& reader, const std::optional<Stamp>& before);
    // The same, the file stamped as it is now.
    static void read(Object& reader);
};
