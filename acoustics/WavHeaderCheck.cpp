#include "acoustics/WavHeaderCheck.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace {

constexpr std::uint16_t msAdpcmTag = 2;
// Chunks looked at up to the sound's data: a real file has a few.
constexpr int chunkLimit = 10000;

std::uint32_t le32(const unsigned char* bytes) {
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
           std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
}

std::uint16_t le16(const unsigned char* bytes) {
    return std::uint16_t(bytes[0] | bytes[1] << 8);
}

// The fault of an MS ADPCM format chunk whose fields start here: the
// fields the decoder reads after the common sixteen bytes, whatever size
// the chunk gives.
std::string adpcmFault(std::ifstream& in) {
    unsigned char format[20];
    if (!in.read(reinterpret_cast<char*>(format), sizeof format) || le16(format) != msAdpcmTag)
        return "";
    if (le16(format + 12) == 0)
        return "its MS ADPCM header gives a block of 0 bytes";
    if (le16(format + 18) == 0)
        return "its MS ADPCM header gives 0 samples per block";
    return "";
}

// The fault met walking the chunks from the first to the sound's data,
// each odd-sized one padded to an even size or not (readers differ;
// whichever the library does, its chunks are looked at).
std::string faultOfWalk(std::ifstream& in, bool padded) {
    in.clear();
    in.seekg(12);
    std::uint64_t at = 12;
    bool format = false;
    for (int chunk = 0; chunk < chunkLimit; ++chunk) {
        unsigned char head[8];
        if (!in.read(reinterpret_cast<char*>(head), sizeof head))
            return "";
        const std::uint32_t size = le32(head + 4);
        const bool data = std::memcmp(head, "data", 4) == 0;
        // The data's own size may be unknown (a stream's 4 GB): only a
        // chunk walked past must be smaller than 2 GB.
        if (!(data && format) && size >= 0x80000000u)
            return "its chunk at byte " + std::to_string(at) + " gives a size of " +
                   std::to_string(size) + " bytes";
        if (data && format)
            return "";
        if (!format && std::memcmp(head, "fmt ", 4) == 0) {
            format = true;
            const std::string fault = adpcmFault(in);
            if (!fault.empty())
                return fault;
        }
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
    std::string fault = faultOfWalk(in, false);
    return fault.empty() ? faultOfWalk(in, true) : fault;
}
