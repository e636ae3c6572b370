// Records of the "837" multibeam sonar format, written the way the sonar
// writes them: a 100-byte header (the tag, the kind, the big-endian record
// length, date and time texts, sound speed and frequency words) and a data
// block of raw element samples, padded to the record length.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace sonar_records {

struct Record {
    unsigned char kind = 10;
    unsigned length = 8192;  // header included
    std::string date = "05-MAR-2004";
    std::string time = "12:34:56";
    std::string fraction = ".5";
    unsigned soundWord = 0;     // bit 15 set: tenths of m/s in bits 0-14
    unsigned frequency = 300;   // kHz
    unsigned char range = 50;   // metres
    // samples[s][2e], samples[s][2e+1]: I and Q of element e, offset 127.
    std::vector<std::array<unsigned char, 16>> samples =
        std::vector<std::array<unsigned char, 16>>(500, [] {
            std::array<unsigned char, 16> quiet;
            quiet.fill(127);
            return quiet;
        }());
    std::string tag = "837";
};

inline void putBig16(std::string& bytes, std::size_t at, unsigned value) {
    bytes[at] = char((value >> 8) & 0xff);
    bytes[at + 1] = char(value & 0xff);
}

// The record's bytes: header, data block, zeros up to its length (at least
// the header and the block).
inline std::string bytesOf(const Record& r) {
    const std::size_t block = r.kind == 11 ? 16284 : 8092;
    std::string bytes(std::max<std::size_t>(r.length, 100 + block), '\0');
    std::memcpy(&bytes[0], r.tag.data(), std::min<std::size_t>(3, r.tag.size()));
    bytes[3] = char(r.kind);
    putBig16(bytes, 4, r.length);
    std::memcpy(&bytes[8], r.date.data(), std::min<std::size_t>(11, r.date.size()));
    std::memcpy(&bytes[20], r.time.data(), std::min<std::size_t>(8, r.time.size()));
    std::memcpy(&bytes[29], r.fraction.data(), std::min<std::size_t>(10, r.fraction.size()));
    putBig16(bytes, 46, r.soundWord);
    putBig16(bytes, 80, r.frequency);
    if (r.kind == 10) {
        bytes[100 + 7] = char(r.range);
        for (std::size_t s = 0; s < 500 && s < r.samples.size(); ++s)
            std::memcpy(&bytes[100 + 12 + 16 * s], r.samples[s].data(), 16);
    }
    return bytes;
}

inline void writeFile(const std::string& path, const std::vector<Record>& records) {
    std::ofstream out(path, std::ios::binary);
    for (const Record& r : records) {
        const std::string bytes = bytesOf(r);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
}

}  // namespace sonar_records
