// A file written under a temporary name in the destination's folder and
// renamed into place only when complete, so that a failed or interrupted
// write never leaves a half-written file or destroys the one it replaces.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

class Wq_RasterOutputFile {
public:
    explicit Wq_RasterOutputFile(const std::string& path);
    // Removes the temporary file unless Commit succeeded.
    ~Wq_RasterOutputFile();
    Wq_RasterOutputFile(const Wq_RasterOutputFile&) = delete;
    Wq_RasterOutputFile& operator=(const Wq_RasterOutputFile&) = delete;

    // Creates the temporary file and opens a stream on it, with a buffer
    // of kBufferBytes (stdio's own few KiB would cost a system call every
    // few rows of a large image); false on failure.
    bool Open();
    FILE* Stream() const { return stream; }
    const std::string& TempPath() const { return tempPath; }
    // Hands the stream over: the caller has closed it (for writers that
    // write the temporary path themselves).
    void ReleaseStream() { stream = nullptr; }
    // Closes the stream (when still open) and renames the temporary file
    // into place; false when closing, a pending write error or the rename
    // failed, and the temporary file is removed.
    bool Commit();
    // Closes and removes the temporary file.
    void Discard();

    static constexpr std::size_t kBufferBytes = std::size_t(1) << 20;

private:
    std::string path;
    std::string tempPath;
    FILE* stream;
    bool pending;
    std::unique_ptr<char[]> buffer;  // the stream's, kept until it is closed
};
