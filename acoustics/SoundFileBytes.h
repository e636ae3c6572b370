// The bytes of one sound file, shared by every reader of the sound (the
// live output and each movie being recorded): a file held open and read by
// position, or bytes held in memory. Each reader reads through a cursor of
// its own, so that readers never move each other's place; and every reader
// reads the file the sound opened, whatever happens to its name later.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class SoundFileBytes {
public:
    // The file at path, held open; null, with the reason, when it cannot be
    // opened or is no regular file.
    static std::shared_ptr<const SoundFileBytes> openFile(const std::string& path,
                                                          std::string& error);
    static std::shared_ptr<const SoundFileBytes> fromMemory(std::string bytes);
    ~SoundFileBytes();
    SoundFileBytes(const SoundFileBytes&) = delete;
    SoundFileBytes& operator=(const SoundFileBytes&) = delete;

    // Bytes at `at`, up to `count`: those read (0 at the end or on an
    // error). Safe from several threads at once.
    std::size_t readAt(std::int64_t at, void* into, std::size_t count) const;
    // The size in bytes (a file's when it was opened).
    std::int64_t size() const { return length; }

    // One reader's place in the bytes.
    class Cursor {
    public:
        explicit Cursor(std::shared_ptr<const SoundFileBytes> bytes) : bytes(std::move(bytes)) {}
        std::size_t read(void* into, std::size_t count);
        // As fseeko: whence SEEK_SET, SEEK_CUR or SEEK_END; -1 (the place
        // kept) for a place before the start or not a number.
        std::int64_t seek(std::int64_t offset, int whence);
        std::int64_t tell() const { return at; }

    private:
        std::shared_ptr<const SoundFileBytes> bytes;
        std::int64_t at = 0;
    };

private:
    SoundFileBytes() = default;

    int descriptor = -1;
    std::string memory;
    std::int64_t length = 0;
};
