#include "utilities/NetcdfHeaderCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "utilities/RegularFile.h"

namespace {

// Headers larger than this are refused outright.
constexpr std::size_t kMaxHeaderBytes = std::size_t(16) << 20;
// What is read at first.
constexpr std::size_t kFirstHeaderBytes = std::size_t(64) << 10;

constexpr uint32_t kAbsent = 0, kDimension = 0x0A, kVariable = 0x0B, kAttribute = 0x0C;

class HeaderWalk {
public:
    HeaderWalk(const unsigned char* bytes, std::size_t size, std::size_t fileSize, int version)
        : p(bytes), size(size), fileSize(fileSize), wide(version == 5), offset64(version != 1) {}

    bool walk() {
        uint64_t records;
        if (!count(records))  // the record count (or the streaming mark)
            return true;
        return list(kDimension, [this] { return dimension(); }) &&
               list(kAttribute, [this] { return attribute(); }) &&
               list(kVariable, [this] { return variable(); });
    }

private:
    bool word(uint32_t& out) {
        if (at + 4 > size)
            return false;
        out = uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | p[at + 3];
        at += 4;
        return true;
    }
    bool word64(uint64_t& out) {
        uint32_t high, low;
        if (!word(high) || !word(low))
            return false;
        out = uint64_t(high) << 32 | low;
        return true;
    }
    // A count: 4 bytes, 8 in the 64-bit-data format.
    bool count(uint64_t& out) {
        if (wide)
            return word64(out);
        uint32_t w;
        if (!word(w))
            return false;
        out = w;
        return true;
    }
    // Whether n items of at least `each` bytes can still fit in the file.
    bool fits(uint64_t n, uint64_t each) const {
        const uint64_t left = fileSize > at ? fileSize - at : 0;
        return each == 0 || n <= left / each;
    }
    bool skip(uint64_t bytes) {
        if (bytes > size - at)
            return false;
        at += std::size_t(bytes);
        return true;
    }
    bool name() {
        uint64_t length;
        return count(length) && fits(length, 1) && skip((length + 3) / 4 * 4);
    }
    template <typename Item>
    bool list(uint32_t tag, Item item) {
        uint32_t t;
        uint64_t n;
        if (!word(t) || !count(n))
            return false;
        if (t == kAbsent)
            return n == 0;
        if (t != tag || !fits(n, 8))
            return false;
        for (uint64_t i = 0; i < n; ++i)
            if (!item())
                return false;
        return true;
    }
    bool dimension() {
        uint64_t length;
        return name() && count(length);
    }
    static uint64_t typeSize(uint32_t type) {
        switch (type) {
        case 1: case 2: case 7: return 1;
        case 3: case 8: return 2;
        case 4: case 5: case 9: return 4;
        case 6: case 10: case 11: return 8;
        default: return 0;
        }
    }
    bool attribute() {
        uint32_t type;
        uint64_t n;
        if (!name() || !word(type) || !count(n))
            return false;
        const uint64_t each = typeSize(type);
        return each != 0 && fits(n, each) && skip((n * each + 3) / 4 * 4);
    }
    bool variable() {
        uint64_t dims;
        if (!name() || !count(dims) || !fits(dims, wide ? 8 : 4) || !skip(dims * (wide ? 8 : 4)))
            return false;
        if (!list(kAttribute, [this] { return attribute(); }))
            return false;
        uint32_t type;
        uint64_t vsize;
        return word(type) && typeSize(type) != 0 && count(vsize) &&
               skip(offset64 ? 8 : 4);  // where the data begin
    }

    const unsigned char* p;
    std::size_t size;
    std::size_t fileSize;
    std::size_t at = 0;
    bool wide;
    bool offset64;
};

}  // namespace

bool netcdfHeaderPlausible(const unsigned char* bytes, std::size_t size, std::size_t fileSize) {
    if (size < 4 || std::memcmp(bytes, "CDF", 3) != 0)
        return true;
    const int version = bytes[3];
    if (version != 1 && version != 2 && version != 5)
        return true;
    HeaderWalk walk(bytes + 4, size - 4, fileSize > 4 ? fileSize - 4 : 0, version);
    return walk.walk();
}

bool netcdfFileHeaderPlausible(const std::string& path) {
    // Only a regular file: a FIFO would hold the reader until a writer came.
    FILE* in = openReadRegular(path);
    if (!in)
        return false;
    struct stat info;
    if (fstat(fileno(in), &info) != 0) {
        std::fclose(in);
        return false;
    }
    const std::size_t fileSize = std::size_t(info.st_size);
    const std::size_t most = fileSize < kMaxHeaderBytes ? fileSize : kMaxHeaderBytes;
    // Headers are mostly small: the first bytes are walked first, and more
    // are read only when the walk runs past them.
    std::vector<unsigned char> head;
    std::size_t got = 0;
    bool plausible = false;
    for (std::size_t want = most < kFirstHeaderBytes ? most : kFirstHeaderBytes;;
         want = want > most / 2 ? most : want * 2) {
        head.resize(want);
        if (want > got)
            got += std::fread(head.data() + got, 1, want - got, in);
        plausible = netcdfHeaderPlausible(head.data(), got, fileSize);
        if (plausible || got < want || want == most)
            break;
    }
    std::fclose(in);
    return plausible;
}

bool netcdfSignaturePossible(const std::string& path) {
    // Anything but a regular file is left to the header check, unopened.
    FILE* in = openReadRegular(path);
    if (!in)
        return true;
    struct stat info;
    if (fstat(fileno(in), &info) != 0) {
        std::fclose(in);
        return true;
    }
    // Prefixes of the signatures: a near miss is left to the library too.
    const auto startsWith = [](const unsigned char* bytes, const char* prefix) {
        return std::memcmp(bytes, prefix, std::strlen(prefix)) == 0;
    };
    unsigned char head[4] = {0, 0, 0, 0};
    bool possible = std::fread(head, 1, sizeof head, in) != sizeof head && std::ferror(in);
    possible = possible || startsWith(head, "CDF") || startsWith(head, "\x89HDF") ||
               startsWith(head, "\x0e\x03\x13\x01");
    // HDF5 after a user block, at the offsets where the library looks.
    const std::size_t fileSize = std::size_t(info.st_size);
    for (std::size_t at = 512; !possible && at + 8 <= fileSize; at *= 2) {
        possible = std::fseek(in, long(at), SEEK_SET) != 0 ||
                   std::fread(head, 1, sizeof head, in) != sizeof head ||
                   startsWith(head, "\x89HDF");
    }
    std::fclose(in);
    return possible;
}
