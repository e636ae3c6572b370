// The sentence source and the GPS decoder on any bytes: the first byte
// chooses the filter and the log, the second how the rest is cut into
// stream chunks and datagrams; the rest also arrives as file lines, and
// through a FIFO. Fields
// of every type are registered, and whatever a sentence fills must be
// consistent with what the parser reports.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

#include "feeds/Gps.h"
#include "feeds/NmeaSource.h"

namespace {

// Feeds bytes in the ways a socket delivers them.
template <class Base>
class Fed : public Base {
public:
    using Base::Base;
    void chunk(const char* data, std::size_t size) { this->takeReceived(data, size, false); }
    void datagram(const char* data, std::size_t size) { this->takeReceived(data, size, true); }
};

// A source with one sentence of every field type.
class AllTypes : public NmeaSource {
public:
    AllTypes() : NmeaSource(std::filesystem::path()) {
        static const int types[7] = {SkipField,   CharField,   IntField, FloatField,
                                     DoubleField, TextInPlace, TextCopy};
        void* destinations[7] = {nullptr, &c, &i, &f, &d, &inPlace, &copy};
        std::memcpy(targets, destinations, sizeof targets);
        addSentence('$', "TST", 7, 7, types, targets);
        addField('!', "ONE", 8, 2, TextCopy, &copy);
        addField('$', "NUL", 9, -1, SkipField, nullptr);
    }
    ~AllTypes() override { delete[] copy; }
    int handleSentence(char* text) override {
        delete[] copy;
        copy = nullptr;
        inPlace = nullptr;
        const int code = NmeaSource::handleSentence(text);
        if (getFieldsParsed() < 0 || getFieldsParsed() > 7)
            std::abort();
        if (code == 7 && getFieldsParsed() >= 6 && std::strchr(inPlace, ',') != nullptr)
            std::abort();  // a field holds no separator
        if (copy)
            (void)std::strlen(copy);
        return code;
    }
    void chunk(const char* data, std::size_t size) { takeReceived(data, size, false); }
    void datagram(const char* data, std::size_t size) { takeReceived(data, size, true); }

    char c = 0;
    int i = 0;
    float f = 0;
    double d = 0;
    char* inPlace = nullptr;
    char* copy = nullptr;
    void* targets[7];
};

void configure(NmeaSource& source, std::uint8_t flags) {
    static const char* prefixes[4] = {"", "GP", "GP", "II"};
    source.setFilterPrefix(prefixes[flags & 3]);
    if ((flags & 3) == 2)
        source.setFilterInverted(true);
    if (flags & 4)
        source.openLog("/dev/null");
}

// Cut points from a seed: chunks of 1 to 64 bytes.
template <class Feed>
void feedCut(const char* data, std::size_t size, std::uint8_t seed, Feed feed) {
    std::uint32_t state = seed * 2654435761u + 1;
    std::size_t at = 0;
    while (at < size) {
        state = state * 1103515245u + 12345u;
        std::size_t length = 1 + (state >> 16) % 64;
        if (length > size - at)
            length = size - at;
        feed(data + at, length);
        at += length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The decoders' complaints are not the point here.
    std::cerr.rdbuf(nullptr);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const std::uint8_t flags = data[0];
    const std::uint8_t seed = data[1];
    const char* text = reinterpret_cast<const char*>(data + 2);
    const std::size_t length = size - 2;

    AllTypes stream;
    configure(stream, flags);
    feedCut(text, length, seed, [&](const char* piece, std::size_t n) { stream.chunk(piece, n); });
    AllTypes datagrams;
    configure(datagrams, flags);
    feedCut(text, length, seed ^ 0x5A,
            [&](const char* piece, std::size_t n) { datagrams.datagram(piece, n); });

    Fed<Gps> gps{std::filesystem::path()};
    configure(gps, flags);
    feedCut(text, length, seed, [&](const char* piece, std::size_t n) { gps.chunk(piece, n); });
    if (!std::isfinite(gps.getX()) || !std::isfinite(gps.getY()))
        std::abort();

    // As a file, read line by line, paced and not.
    if (flags & 8) {
        char path[] = "/tmp/nmea_fuzz_XXXXXX";
        const int fd = mkstemp(path);
        if (fd >= 0) {
            (void)!write(fd, text, length);
            close(fd);
            Gps file{std::filesystem::path(path)};
            configure(file, flags);
            for (int polls = 0; file.isOpen() && polls < 100000; ++polls) {
                file.poll((flags & 16) != 0);
                if (file.progress() < 0.0 || file.progress() > 1.0)
                    std::abort();
            }
            unlink(path);
        }
    }
    // As a FIFO: whatever has arrived is read by the next polls, all of
    // it once the writer has gone.
    if (flags & 32) {
        char folder[] = "/tmp/nmea_fuzz_fifo_XXXXXX";
        if (mkdtemp(folder)) {
            const std::string path = std::string(folder) + "/feed";
            if (mkfifo(path.c_str(), 0600) == 0) {
                Gps fifo{std::filesystem::path(path)};
                configure(fifo, flags);
                const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK);
                if (writer >= 0) {
                    (void)!write(writer, text, length);
                    close(writer);
                }
                for (int polls = 0; fifo.isOpen() && polls < 1000; ++polls)
                    fifo.poll(false);
                // Something written, the writer gone: the end is reached
                // (without anything a FIFO waits for its first writer).
                if (length > 0 && fifo.isOpen())
                    std::abort();
                unlink(path.c_str());
            }
            rmdir(folder);
        }
    }
    return 0;
}
