#include "utilities/NetcdfHeaderCheck.h"

#include <algorithm>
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

// a * b and a + b, or the largest count when they overflow: a size that
// large fits in no file.
uint64_t times(uint64_t a, uint64_t b) { return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b; }
uint64_t plus(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

class HeaderWalk {
public:
    HeaderWalk(const unsigned char* bytes, std::size_t size, std::size_t fileSize, int version)
        : p(bytes), size(size), fileSize(fileSize), wide(version == 5), offset64(version != 1) {}

    bool walk() {
        if (!count(records))  // the record count (or the streaming mark)
            return true;
        streaming = records == (wide ? UINT64_MAX : uint64_t(UINT32_MAX));
        return list(kDimension, [this] { return dimension(); }) &&
               list(kAttribute, [this] { return attribute(); }) &&
               list(kVariable, [this] { return variable(); });
    }

    // Where the data the header places end: past the last value of every
    // variable that does not grow, and of the last record of every one
    // that does. The padding after the last value is not data; a file may
    // end before it.
    uint64_t dataEnd() const {
        uint64_t recordSize = 0;
        std::size_t growing = 0;
        for (const Variable& v : variables)
            if (v.record) {
                recordSize = plus(recordSize, (v.bytes + 3) / 4 * 4);
                ++growing;
            }
        // One growing variable's records follow each other unpadded.
        if (growing == 1)
            for (const Variable& v : variables)
                if (v.record)
                    recordSize = v.bytes;
        uint64_t end = 0;
        for (const Variable& v : variables) {
            uint64_t last = plus(v.begin, v.bytes);
            if (v.record)
                last = streaming || records == 0 ? 0 : plus(plus(v.begin, times(records - 1, recordSize)), v.bytes);
            end = last > end ? last : end;
        }
        return end;
    }

private:
    struct Variable {
        uint64_t begin = 0;
        // The bytes of its values, or of one record of them.
        uint64_t bytes = 0;
        bool record = false;
    };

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
        if (!name() || !count(length))
            return false;
        dimensions.push_back(length);
        return true;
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
        if (!name() || !count(dims) || !fits(dims, wide ? 8 : 4))
            return false;
        Variable v;
        uint64_t values = 1;
        for (uint64_t i = 0; i < dims; ++i) {
            uint64_t id;
            if (!count(id) || id >= dimensions.size())
                return false;
            // The growing dimension (stored with length 0) comes first.
            if (dimensions[id] == 0 && i == 0)
                v.record = true;
            else
                values = times(values, dimensions[id]);
        }
        if (!list(kAttribute, [this] { return attribute(); }))
            return false;
        uint32_t type;
        uint64_t vsize;
        if (!word(type) || typeSize(type) == 0 || !count(vsize))
            return false;
        v.bytes = times(values, typeSize(type));
        if (offset64 ? !word64(v.begin) : !narrowBegin(v.begin))
            return false;
        variables.push_back(v);
        return true;
    }
    bool narrowBegin(uint64_t& out) {
        uint32_t w;
        if (!word(w))
            return false;
        out = w;
        return true;
    }

    const unsigned char* p;
    std::size_t size;
    std::size_t fileSize;
    std::size_t at = 0;
    bool wide;
    bool offset64;
    uint64_t records = 0;
    bool streaming = false;
    std::vector<uint64_t> dimensions;
    std::vector<Variable> variables;
};

constexpr unsigned char kHdf5Signature[8] = {0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n'};

// Little-endian address of `width` bytes; false when all ones (none).
bool hdf5Address(const unsigned char* at, unsigned width, uint64_t& out) {
    out = 0;
    bool undefined = true;
    for (unsigned i = 0; i < width; ++i) {
        out |= uint64_t(at[i]) << (8 * i);
        undefined = undefined && at[i] == 0xff;
    }
    return !undefined;
}

// The end of file an HDF5 superblock at `super` records, as HDF5 checks
// it on open: its base address moved to where the superblock was found.
// 0 when the block cannot be read.
uint64_t hdf5End(const unsigned char* block, std::size_t size, uint64_t super) {
    if (size < 12 || std::memcmp(block, kHdf5Signature, 8) != 0)
        return 0;
    const unsigned version = block[8];
    unsigned width = 0;
    std::size_t base = 0;
    if (version == 0 || version == 1) {
        width = size > 13 ? block[13] : 0;
        base = version == 0 ? 24 : 28;
    } else if (version == 2 || version == 3) {
        width = block[9];
        base = 12;
    } else {
        return 0;
    }
    if ((width != 2 && width != 4 && width != 8) || base + 3 * std::size_t(width) > size)
        return 0;
    uint64_t baseAddress = 0, end = 0;
    if (!hdf5Address(block + base, width, baseAddress) || !hdf5Address(block + base + 2 * width, width, end))
        return 0;
    return baseAddress > super ? (end > baseAddress - super ? end - (baseAddress - super) : 0)
                               : plus(end, super - baseAddress);
}

}  // namespace

namespace {

// The walk of a classic header: false when its counts cannot fit in the
// file; `needed` the end of the data it places (0 for no classic header).
bool walkClassic(const unsigned char* bytes, std::size_t size, std::size_t fileSize, uint64_t& needed) {
    needed = 0;
    if (size < 4 || std::memcmp(bytes, "CDF", 3) != 0)
        return true;
    const int version = bytes[3];
    if (version != 1 && version != 2 && version != 5)
        return true;
    HeaderWalk walk(bytes + 4, size - 4, fileSize > 4 ? fileSize - 4 : 0, version);
    if (!walk.walk())
        return false;
    needed = walk.dataEnd();
    return true;
}

}  // namespace

bool netcdfHeaderPlausible(const unsigned char* bytes, std::size_t size, std::size_t fileSize) {
    uint64_t needed = 0;
    if (!walkClassic(bytes, size, fileSize, needed))
        return false;
    if (needed == 0)
        needed = hdf5End(bytes, size, 0);
    return needed <= fileSize;
}

bool netcdfFileHeaderPlausible(const std::string& path, std::string* problem) {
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
    uint64_t needed = 0;
    for (std::size_t want = most < kFirstHeaderBytes ? most : kFirstHeaderBytes;;
         want = want > most / 2 ? most : want * 2) {
        head.resize(want);
        if (want > got)
            got += std::fread(head.data() + got, 1, want - got, in);
        plausible = walkClassic(head.data(), got, fileSize, needed);
        if (plausible || got < want || want == most)
            break;
    }
    // An HDF5 superblock at the start or after a user block, where HDF5
    // looks for it.
    for (uint64_t at = 0; plausible && needed == 0 && at + 12 <= fileSize; at = at == 0 ? 512 : at * 2) {
        unsigned char block[64] = {};
        std::size_t read = 0;
        if (at < got) {
            read = std::min<std::size_t>(sizeof block, got - std::size_t(at));
            std::memcpy(block, head.data() + at, read);
        } else if (std::fseek(in, long(at), SEEK_SET) == 0) {
            read = std::fread(block, 1, sizeof block, in);
        }
        if (read >= 8 && std::memcmp(block, kHdf5Signature, 8) == 0) {
            needed = hdf5End(block, read, at);
            break;
        }
    }
    std::fclose(in);
    // A file cut short (an interrupted copy, a full disk): the library
    // would read what is missing as zeros, or refuse it saying nothing.
    if (plausible && needed > fileSize) {
        if (problem)
            *problem = "the netCDF file " + path + " is " + std::to_string(fileSize) +
                       " bytes long, but its header places data up to " + std::to_string(needed) +
                       " bytes: it was cut short";
        return false;
    }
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
