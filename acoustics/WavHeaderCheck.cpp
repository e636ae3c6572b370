#include "acoustics/WavHeaderCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace {

constexpr std::uint16_t msAdpcmTag = 2;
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

// The sound library's search for the chunk named `id` from `start`, as
// it walks: it keeps where the next chunk begins as a 32-bit number, adds
// each chunk's size, taken as signed and never padded to an even size, and
// seeks there only after a size above 0; after a size of 0 or less it reads
// the next header where the last one ended. A size of 2 GB or more so sets
// it back without moving it, and the next seek may take it to a chunk it
// has read: it then walks for ever. Answers whether it finds the chunk (at
// `found`, its header) and, in `fault`, why it would never stop.
bool librarySearch(std::ifstream& in, std::uint64_t fileSize, std::uint32_t start, const char* id,
                   std::uint64_t& found, std::string& fault) {
    std::uint64_t reading = start;
    std::uint32_t next = start;
    // The first chunk after which it no longer reads where it takes the
    // next chunk to begin, named when it walks for ever: only such a size
    // can take it back.
    bool wentBack = false;
    std::uint64_t backAt = 0;
    std::uint32_t backSize = 0;
    // Each step depends on these two alone: a pair seen again is a loop
    // (Brent's cycle finding, holding one earlier pair at a time).
    std::uint64_t heldReading = reading;
    std::uint32_t heldNext = next;
    std::uint64_t power = 1, sinceHeld = 0;
    // Each chunk of a walk that only goes forward takes 8 bytes or more.
    const std::uint64_t forwardSteps = fileSize / 8 + 1;
    for (std::uint64_t step = 0;; ++step) {
        unsigned char head[8];
        in.clear();
        in.seekg(std::streamoff(reading));
        if (!in.read(reinterpret_cast<char*>(head), 4))
            return false;
        if (std::memcmp(head, id, 4) == 0) {
            found = reading;
            return true;
        }
        if (!in.read(reinterpret_cast<char*>(head + 4), 4))
            return false;
        const std::uint32_t size = le32(head + 4);
        const std::uint64_t at = reading;
        next += 8 + size;
        if (size == 0 || size >= 0x80000000u)
            reading += 8;
        else if (next < 0x80000000u)
            reading = next;
        else if (next == 0xffffffffu)
            reading += 8;  // its seek fails, and the failure's -1 reads as this offset
        else
            return false;  // it cannot seek there and gives up
        if (reading != next && !wentBack) {
            wentBack = true;
            backAt = at;
            backSize = size;
        }
        if (reading == heldReading && next == heldNext) {
            step = forwardSteps;
        } else if (++sinceHeld == power) {
            heldReading = reading;
            heldNext = next;
            power *= 2;
            sinceHeld = 0;
        }
        if (step >= forwardSteps) {
            fault = "its chunk at byte " + std::to_string(backAt) + " gives a size of " +
                    std::to_string(backSize) + " bytes";
            return false;
        }
    }
}

// The fault of a WAV file whose first 12 bytes have been read, met as the
// library reads it: the format chunk is searched for from the first chunk,
// the data chunk from the end of the format chunk.
std::string faultOfChunks(std::ifstream& in, std::uint64_t fileSize) {
    std::uint64_t format = 0, data = 0;
    std::string fault;
    if (!librarySearch(in, fileSize, 12, "fmt ", format, fault))
        return fault;
    unsigned char sizeBytes[4];
    in.clear();
    in.seekg(std::streamoff(format + 4));
    if (!in.read(reinterpret_cast<char*>(sizeBytes), 4))
        return "";
    const std::uint32_t size = le32(sizeBytes);
    // Smaller than its common fields, or negative: the library refuses it.
    if (size < 16 || size >= 0x80000000u)
        return "";
    AdpcmFormat adpcm;
    fault = adpcmFault(in, size, adpcm);
    if (!fault.empty())
        return fault;
    const std::uint64_t after = format + 8 + size;
    if (after >= 0x80000000u)
        return "";
    if (!librarySearch(in, fileSize, std::uint32_t(after), "data", data, fault))
        return fault;
    if (adpcm.channels == 0)
        return "";
    in.clear();
    in.seekg(std::streamoff(data + 4));
    if (!in.read(reinterpret_cast<char*>(sizeBytes), 4))
        return "";
    // The data's own size may be unknown (a stream's 4 GB).
    const std::uint64_t begins = data + 8;
    return adpcmDataFault(in, begins,
                          std::min<std::uint64_t>(le32(sizeBytes),
                                                  fileSize - std::min(fileSize, begins)),
                          adpcm);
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
    return faultOfChunks(in, fileSize);
}

long long wavSoundFrames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char riff[12];
    if (!in.read(reinterpret_cast<char*>(riff), sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return -1;
    in.seekg(0, std::ios::end);
    const auto end = in.tellg();
    const std::uint64_t fileSize = end < 0 ? 0 : std::uint64_t(end);
    std::uint64_t format = 0, data = 0;
    std::string fault;
    if (!librarySearch(in, fileSize, 12, "fmt ", format, fault))
        return -1;
    unsigned char fields[28];
    in.clear();
    in.seekg(std::streamoff(format + 4));
    if (!in.read(reinterpret_cast<char*>(fields), 4 + 16))
        return -1;
    const std::uint32_t size = le32(fields);
    if (size < 16 || size >= 0x80000000u)
        return -1;
    const unsigned tag = le16(fields + 4);
    // The library keeps the channels in a byte.
    const unsigned channels = le16(fields + 6) & 0xffu;
    const unsigned blockBytes = le16(fields + 16);
    const unsigned bits = le16(fields + 18);
    unsigned samplesPerBlock = 0;
    if (tag == msAdpcmTag) {
        if (size < 20 || !in.read(reinterpret_cast<char*>(fields + 20), 4))
            return -1;
        samplesPerBlock = le16(fields + 22);
    }
    const std::uint64_t after = format + 8 + size;
    if (after >= 0x80000000u || !librarySearch(in, fileSize, std::uint32_t(after), "data", data, fault))
        return -1;
    unsigned char sizeBytes[4];
    in.clear();
    in.seekg(std::streamoff(data + 4));
    if (!in.read(reinterpret_cast<char*>(sizeBytes), 4) || channels == 0)
        return -1;
    // The data's own size may be unknown (a stream's 4 GB): the file ends it.
    const std::uint64_t begins = data + 8;
    const std::uint64_t bytes =
        std::min<std::uint64_t>(le32(sizeBytes), fileSize - std::min(fileSize, begins));
    if (tag == 1 && (bits == 8 || bits == 16))
        return static_cast<long long>(bytes / (channels * (bits / 8)));
    if (tag == msAdpcmTag && blockBytes > 0) {
        // Whole blocks, then what a cut block holds after its headers.
        std::uint64_t frames = bytes / blockBytes * samplesPerBlock;
        const std::uint64_t rest = bytes % blockBytes;
        const std::uint64_t headers = std::uint64_t(adpcmHeaderBytes) * channels;
        if (rest >= headers)
            frames += 2 + (rest - headers) * 2 / channels;
        return static_cast<long long>(frames);
    }
    return -1;
}
