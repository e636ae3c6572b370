#include "acoustics/WavHeaderCheck.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace {

constexpr std::uint16_t msAdpcmTag = 2;
// Chunks looked at before the format chunk: a real file has a few.
constexpr int chunkLimit = 1000;

std::uint32_t le32(const unsigned char* bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
           std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
}

std::uint16_t le16(const unsigned char* bytes) {
    return std::uint16_t(bytes[0] | bytes[1] << 8);
}

// The fault of the format chunk found by walking the chunks from the
// first, each odd-sized one padded to an even size or not (readers differ;
// whichever the library does, its chunk is looked at).
std::string faultOfWalk(std::ifstream& in, bool padded) {
    in.clear();
    in.seekg(12);
    std::uint64_t at = 12;
    for (int chunk = 0; chunk < chunkLimit; ++chunk) {
        unsigned char head[8];
        if (!in.read(reinterpret_cast<char*>(head), sizeof head))
            return "";
        if (std::memcmp(head, "fmt ", 4) == 0) {
            // The fields the decoder reads after the common sixteen bytes,
            // whatever size the chunk gives.
            unsigned char format[20];
            if (!in.read(reinterpret_cast<char*>(format), sizeof format) ||
                le16(format) != msAdpcmTag)
                return "";
            if (le16(format + 12) == 0)
                return "its MS ADPCM header gives a block of 0 bytes";
            if (le16(format + 18) == 0)
                return "its MS ADPCM header gives 0 samples per block";
            return "";
        }
        const std::uint32_t size = le32(head + 4);
        at += 8 + std::uint64_t(size) + (padded ? size % 2 : 0);
        in.seekg(std::streamoff(at));
    }
    return "";
}

}  // namespace

std::string wavFormatFault(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char riff[12];
    if (!in.read(reinterpret_cast<char*>(riff), sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return "";
    std::string fault = faultOfWalk(in, false);
    return fault.empty() ? faultOfWalk(in, true) : fault;
}
