// A file written under a temporary name and put in place only when
// complete, as every file of ours is written (kelp::ReplacingName: through
// a link into the file it names, a read-only file refused with the reason,
// a replaced file keeping its mode, any name the system takes, a file of
// two names or in a folder the user may not write written where it lies),
// through a stream.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

#include "kelp/ReplacingName.h"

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
    const std::string& Target() const { return name.Target(); }
    const std::string& TempPath() const { return name.Temporary(); }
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
    // Puts the file in place and returns a new stream on it for the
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

private:
    // The system's reason for the error number.
    void fail(int code);

    kelp::ReplacingName name;
    std::string error;
    int errorNumber = 0;
    FILE* stream;
    bool pending;
    std::unique_ptr<char[]> buffer;  // the stream's, kept until it is closed
};
