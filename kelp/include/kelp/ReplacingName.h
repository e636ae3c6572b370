// A file written under a temporary name in the folder of the file it
// replaces and renamed into place only when complete, so that a failed or
// interrupted write never leaves a half-written file or destroys the one
// it replaces. It is written as an ordinary open for writing would write
// it: through a symbolic link at the name, into the file the link names
// (the link stays); an existing file that such an open refuses (read-only,
// on a read-only file system) is refused with the system's reason and
// stays as it was; a replaced file keeps its mode (and its owner and group
// where the system lets us). The temporary is made with O_EXCL, so a link
// planted at its name is replaced, never followed, and its name is never
// longer than the folder takes, so that any name the system takes can be
// written again.
#pragma once

#include <optional>
#include <string>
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
    // Renames the temporary onto the target; false with the reason, and
    // the temporary removed unless keepOnFailure.
    bool Place(bool keepOnFailure = false);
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

private:
    bool resolveTarget();
    std::string temporaryLeaf(const std::string& suffix) const;
    void closeFolder();

    std::string path;
    std::string tag;
    std::string target;      // path, or the file the links at it name
    std::string folderPath;  // the target's folder ("." for none)
    std::string targetLeaf;
    std::string temporaryLeafName;
    std::string temporaryPath;
    std::string error;
    int errorNumber = 0;
    int folder = -1;  // the target's folder, which every name is taken in
    bool pending = false;
};

}  // namespace kelp
