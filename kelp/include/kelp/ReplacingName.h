// A file written under a temporary name in the folder of the file it
// replaces and renamed into place only when complete, so that a failed or
// interrupted write never leaves a half-written file or destroys the one
// it replaces. It is written as an ordinary open for writing would write
// it: through a symbolic link at the name, into the file the link names
// (the link stays); an existing file that such an open refuses (read-only,
// on a read-only file system) is refused with the system's reason and
// stays as it was; a replaced file keeps its rights: its owner and group,
// its mode, its access list and its extended attributes. The temporary is
// made with O_EXCL, so a link planted at its name is replaced, never
// followed, and its name is never longer than the folder takes, so that
// any name the system takes can be written again.
//
// A file that cannot be replaced by another of its name is written where
// it lies instead, as editors write it: a file with more than one name (a
// hard link), which a rename would split into two files; a file the user
// may write in a folder the user may not (another user's folder, another
// user's file in a shared sticky folder); a file whose rights a new file
// could not be given (another owner or group, an attribute only its owner
// or a privileged writer may set). Its old bytes are first kept whole in
// a copy, on disk, beside the file ("name.saving.old") or, where its
// folder takes none, in the user's state folder (never one a reboot
// empties); the copy goes once the new bytes are on disk, and stays, named
// in the error, when they could not be put back. A copy found at a load
// or a save says that a save of the file did not end (the viewer was
// killed, the power cut): the file may be half new and half old, and the
// load or save is refused, naming the copy.
#pragma once

#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>

namespace kelp {

class ReplacingName {
public:
    // Links followed from the name before a write gives up (as the system
    // does, with "Too many levels of symbolic links").
    static constexpr int kMaxLinks = 40;

    // tag marks the temporary's name (the path's own name, the tag, the
    // process and a counter).
    explicit ReplacingName(std::string path, std::string tag = ".saving");
    // Removes the temporary unless it was put in place or kept.
    ~ReplacingName();
    ReplacingName(const ReplacingName&) = delete;
    ReplacingName& operator=(const ReplacingName&) = delete;

    // Checks the destination and makes the temporary file, empty and ours.
    // It gets the mode of the file it replaces, the mode an ordinary
    // creation gives a new one (0666 less the umask), or exactly the mode
    // given; with keepExtension its name ends in the path's extension, for
    // writers that choose their format by it. Answers its open descriptor,
    // which the caller closes; -1 with the reason.
    int Create(std::optional<mode_t> mode = std::nullopt, bool keepExtension = false);
    const std::string& Temporary() const { return temporaryPath; }
    // The file written: the path, or the file a link there names.
    const std::string& Target() const { return target; }
    // Puts the temporary's bytes in place at the target: renamed onto it,
    // or written into it where it lies; false with the reason, and the
    // temporary removed unless keepOnFailure.
    bool Place(bool keepOnFailure = false);
    // Whether the last Place wrote the target where it lies (the
    // temporary's file is then not the target's).
    bool PlacedInPlace() const { return placedInPlace; }
    // The target opened for appending after Place; -1 with the reason.
    int OpenPlacedForAppending();
    // Removes the temporary (when made and not put in place).
    void Discard();
    // Why the last Create or Place failed (the system's text), and the
    // system's error number (0 for a reason of our own).
    const std::string& Error() const { return error; }
    int ErrorNumber() const { return errorNumber; }
    // For a writer that failed on its own: the system's reason.
    void Fail(int code);

    // The path's extension in lower case, "" when the last part has none.
    static std::string LowerExtension(const std::string& path);

    // The copy of the old bytes that a save written where the file lies
    // left when it did not end; "" when there is none.
    static std::string InterruptedCopy(const std::string& path);
    // What a load (opening) or a save of a file beside which that copy
    // lies says.
    static std::string InterruptedText(const std::string& copy, bool opening);

private:
    bool resolveTarget();
    // Gives the temporary the target's owner, group, mode (or the one
    // chosen), access list and extended attributes; false when the system
    // will not give it one of them.
    bool takeRights(int fd, const struct stat& existing);
    std::string temporaryLeaf(int in, const std::string& suffix) const;
    // Makes a file of a fresh name (leaf, tag, process, counter and the
    // extension) in the folder, mode 0600 or the one given; its descriptor
    // and name, or -1 with errno.
    int makeFresh(int in, const std::string& suffix, mode_t mode, std::string& leaf) const;
    // The folder for a temporary its target's folder cannot hold.
    static std::string scratchFolder();
    bool rewriteInPlace();
    void closeFolder();

    std::string path;
    std::string tag;
    std::string target;      // path, or the file the links at it name
    std::string folderPath;  // the target's folder ("." for none)
    std::string targetLeaf;
    std::string extensionWanted;  // the temporary's extension, with its dot
    std::string temporaryLeafName;
    std::string temporaryPath;
    std::string error;
    int errorNumber = 0;
    int folder = -1;   // the target's folder, which every name is taken in
    int holder = -1;   // the temporary's folder: the target's, or a scratch one
    bool exists = false;    // a file was at the target when it was made
    bool inPlace = false;   // the target is written where it lies
    bool placedInPlace = false;
    std::optional<mode_t> chosenMode;
    bool pending = false;
};

}  // namespace kelp
