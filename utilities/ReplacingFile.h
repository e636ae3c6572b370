// A file written under a temporary name in the destination's folder and
// renamed into place only when complete, so that a failed or interrupted
// write never leaves a half-written file or destroys the one it replaces.
// It is written as an ordinary open for writing would write it: through a
// symbolic link at the name, into the file the link names (the link stays);
// an existing file that such an open refuses (read-only, on a read-only
// file system) is refused with the system's reason and stays as it was; a
// replaced file keeps its mode (and its owner and group where the system
// lets us). The temporary name is made with O_EXCL, so a link planted at
// it is replaced, never followed, and it is never longer than the folder
// takes, so that any name the system takes can be written again.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& path);
    // Removes the temporary file unless Commit succeeded.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // Checks the destination, creates the temporary file and opens a
    // stream on it, with a buffer of kBufferBytes (stdio's own few KiB
    // would cost a system call every few rows of a large image); false on
    // failure, with the reason in Error(). The file gets the mode of the
    // file it replaces, or the mode an ordinary creation would give (0666
    // less the umask) to a new one, or exactly the mode given.
    bool Open(std::optional<mode_t> mode = std::nullopt);
    FILE* Stream() const { return stream; }
    // The file written: the name given, or the file a link there names.
    const std::string& Target() const { return target; }
    const std::string& TempPath() const { return tempPath; }
    // Hands the stream over: the caller has closed it (for writers that
    // write the temporary path themselves).
    void ReleaseStream() { stream = nullptr; }
    // Closes the stream; false when closing or a pending write error
    // failed, and the temporary file is removed. For callers that tell a
    // failed write from a failed replacement.
    bool Close();
    // Closes the stream (when still open) and renames the temporary file
    // into place; false when closing, a pending write error or the rename
    // failed, and the temporary file is removed.
    bool Commit();
    // Renames the file into place and returns a new stream on it for the
    // caller to write on and close (a log that must exist once begun);
    // null on failure, and the temporary file is removed.
    FILE* CommitKeepingOpen();
    // Closes and removes the temporary file.
    void Discard();
    // Why the last Open, Close or Commit failed (the system's text), and
    // the system's error number (0 for a reason of our own).
    const std::string& Error() const { return error; }
    int ErrorNumber() const { return errorNumber; }

    static constexpr std::size_t kBufferBytes = std::size_t(1) << 20;
    // Links followed from the name before the save gives up (as the
    // system does, with "Too many levels of symbolic links").
    static constexpr int kMaxLinks = 40;

private:
    // Follows links at the name to the file they name; false with the
    // reason in error.
    bool resolveTarget();
    // The temporary's name in the folder: as much of the target's own
    // name as the folder's name limit leaves room for, then the suffix.
    std::string temporaryLeaf(const std::string& suffix) const;
    void closeFolder();
    // The system's reason for the error number.
    void fail(int code);

    std::string path;
    std::string target;      // path, or the file the links at it name
    std::string folderPath;  // the target's folder ("." for none)
    std::string targetLeaf;
    std::string tempLeaf;
    std::string tempPath;
    std::string error;
    int errorNumber = 0;
    int folder;  // the target's folder, which every name below is taken in
    FILE* stream;
    bool pending;
    std::unique_ptr<char[]> buffer;  // the stream's, kept until it is closed
};
