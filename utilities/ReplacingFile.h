// A file written under a temporary name in the destination's folder and
// renamed into place only when complete, so that a failed or interrupted
// write never leaves a half-written file or destroys the one it replaces.
// The temporary name is made with O_EXCL, so a link planted at the name is
// replaced, never followed.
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

    // Creates the temporary file and opens a stream on it, with a buffer
    // of kBufferBytes (stdio's own few KiB would cost a system call every
    // few rows of a large image); false on failure. The file gets the mode
    // an ordinary creation would give (0666 less the umask), or exactly
    // the mode given (a rewrite keeping the old file's permissions).
    bool Open(std::optional<mode_t> mode = std::nullopt);
    FILE* Stream() const { return stream; }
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
    // Why the last Open, Close or Commit failed (the system's text).
    const std::string& Error() const { return error; }

    static constexpr std::size_t kBufferBytes = std::size_t(1) << 20;

private:
    std::string path;
    std::string tempPath;
    std::string error;
    FILE* stream;
    bool pending;
    std::unique_ptr<char[]> buffer;  // the stream's, kept until it is closed
};
