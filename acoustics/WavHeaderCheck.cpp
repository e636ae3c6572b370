#include "acoustics/WavHeaderCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace {

constexpr std::uint16_t msAdpcmTag = 2;
// Chunks looked at up to the sound's data: a real file has a few.
constexpr int chunkLimit = 10000;
// An MS ADPCM block starts with a header of seven bytes a channel.
constexpr unsigned adpcmHeaderBytes = 7;

std::uint32_t le32(const unsigned char* bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
           std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
}

std::uint16_t le16(const unsigned char* bytes) {
    return std::uint16_t(bytes[0] | bytes[1] << 8);
}

// What an MS ADPCM format chunk gives.
struct AdpcmFormat {
    unsigned channels = 0;
    unsigned blockBytes = 0;
    unsigned coefficients = 0;
};

// The fault of a format chunk of `size` bytes whose fields start here; ""
// when it is sound or another format than MS ADPCM, whose fields then
// fill `format`. The decoder reads its fields after the common sixteen
// bytes whatever size the chunk gives, and goes on reading after them:
// the chunk must hold them exactly.
std::string adpcmFault(std::ifstream& in, std::uint32_t size, AdpcmFormat& format) {
    unsigned char fields[22];
    if (!in.read(reinterpret_cast<char*>(fields), sizeof fields) || le16(fields) != msAdpcmTag)
        return "";
    const unsigned channels = le16(fields + 2);
    const unsigned blockBytes = le16(fields + 12);
    const unsigned samples = le16(fields + 18);
    const unsigned coefficients = le16(fields + 20);
    if (channels < 1 || channels > 2)
        return "its MS ADPCM header gives " + std::to_string(channels) +
               " channels (1 or 2 are played)";
    if (blockBytes == 0)
        return "its MS ADPCM header gives a block of 0 bytes";
    if (samples == 0)
        return "its MS ADPCM header gives 0 samples per block";
    if (coefficients == 0)
        return "its MS ADPCM header gives no coefficients";
    const std::uint32_t takes = sizeof fields + 4 * coefficients;
    if (size != takes)
        return "its MS ADPCM format chunk holds " + std::to_string(size) + " bytes, not the " +
               std::to_string(takes) + " its " + std::to_string(coefficients) +
               " coefficients take";
    // Each channel's header, then two samples a byte.
    const unsigned headers = adpcmHeaderBytes * channels;
    if (blockBytes < headers || samples != 2 + (blockBytes - headers) * 2 / channels)
        return "its MS ADPCM blocks of " + std::to_string(blockBytes) + " bytes cannot hold " +
               std::to_string(samples) + " samples";
    format = {channels, blockBytes, coefficients};
    return "";
}

// The fault of MS ADPCM data of `size` bytes from `start`: each block
// begins with the coefficient each channel's samples are predicted by.
std::string adpcmDataFault(std::ifstream& in, std::uint64_t start, std::uint64_t size,
                           const AdpcmFormat& format) {
    for (std::uint64_t block = 0; block < size; block += format.blockBytes) {
        unsigned char named[2];
        const auto count = std::streamsize(std::min<std::uint64_t>(format.channels, size - block));
        in.clear();
        in.seekg(std::streamoff(start + block));
        if (!in.read(reinterpret_cast<char*>(named), count))
            return "";
        for (std::streamsize channel = 0; channel < count; ++channel)
            if (named[channel] >= format.coefficients)
                return "its MS ADPCM block at byte " + std::to_string(start + block) +
                       " names coefficient " + std::to_string(named[channel]) + " of " +
                       std::to_string(format.coefficients);
    }
    return "";
}

// The fault met walking the chunks from the first to the sound's data,
// each odd-sized one padded to an even size or not (readers differ;
// whichever the library does, its chunks are looked at). `oddSize` tells
// whether a chunk walked past had an odd size: without one, both walks
// are the same.
std::string faultOfWalk(std::ifstream& in, std::uint64_t fileSize, bool padded, bool& oddSize) {
    in.clear();
    in.seekg(12);
    std::uint64_t at = 12;
    bool format = false;
    AdpcmFormat adpcm;
    for (int chunk = 0; chunk < chunkLimit; ++chunk) {
        unsigned char head[8];
        if (!in.read(reinterpret_cast<char*>(head), sizeof head))
            return "";
        const std::uint32_t size = le32(head + 4);
        const bool data = std::memcmp(head, "data", 4) == 0;
        if (data && format) {
            // The data's own size may be unknown (a stream's 4 GB).
            const std::uint64_t start = at + 8;
            return adpcm.channels == 0
                       ? ""
                       : adpcmDataFault(in, start,
                                        std::min<std::uint64_t>(size, fileSize - std::min(fileSize, start)),
                                        adpcm);
        }
        // A chunk walked past must be smaller than 2 GB.
        if (size >= 0x80000000u)
            return "its chunk at byte " + std::to_string(at) + " gives a size of " +
                   std::to_string(size) + " bytes";
        if (!format && std::memcmp(head, "fmt ", 4) == 0) {
            format = true;
            const std::string fault = adpcmFault(in, size, adpcm);
            if (!fault.empty())
                return fault;
        }
        oddSize = oddSize || size % 2 != 0;
        at += 8 + std::uint64_t(size) + (padded ? size % 2 : 0);
        in.clear();
        in.seekg(std::streamoff(at));
    }
    return "it has more than " + std::to_string(chunkLimit) + " chunks before its data";
}

}  // namespace

std::string wavFormatFault(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char riff[12];
    if (!in.read(reinterpret_cast<char*>(riff), sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return "";
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    const std::uint64_t fileSize = end < 0 ? 0 : std::uint64_t(end);
    bool oddSize = false;
    const std::string fault = faultOfWalk(in, fileSize, false, oddSize);
    return fault.empty() && oddSize ? faultOfWalk(in, fileSize, true, oddSize) : fault;
}
