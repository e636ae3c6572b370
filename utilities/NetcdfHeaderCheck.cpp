#include "utilities/NetcdfHeaderCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "utilities/RegularFile.h"

namespace {

// The most dimensions, attributes, variables and dimensions of variables
// one header may list. The library keeps a record of its own for each,
// larger than the bytes that list it: a header of millions of empty
// entries would cost it gigabytes.
constexpr uint64_t kMostHeaderEntries = uint64_t(1) << 21;

constexpr uint32_t kAbsent = 0, kDimension = 0x0A, kVariable = 0x0B, kAttribute = 0x0C;

// a * b and a + b, or the largest count when they overflow: a size that
// large fits in no file.
uint64_t times(uint64_t a, uint64_t b) { return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b; }
uint64_t plus(uint64_t a, uint64_t b) { return b > UINT64_MAX - a ? UINT64_MAX : a + b; }

// The bytes of a header: bytes given, or a file read a block at a time
// from where the walk stands, so that what the walk skips (an attribute's
// values, however long) is never read.
class HeaderBytes {
public:
    HeaderBytes(const unsigned char* bytes, std::size_t size) : memory(bytes), available(size) {}
    HeaderBytes(int descriptor, uint64_t size) : descriptor(descriptor), available(size) {}

    uint64_t at() const { return position; }
    bool take(unsigned char* out, std::size_t n) {
        if (n > available || position > available - n)
            return false;
        if (memory) {
            std::memcpy(out, memory + position, n);
        } else {
            if (position < blockStart || position + n > blockStart + block.size()) {
                block.resize(kBlockBytes);
                const ssize_t got = pread(descriptor, block.data(), block.size(), off_t(position));
                block.resize(got > 0 ? std::size_t(got) : 0);
                blockStart = position;
                if (block.size() < n)
                    return false;
            }
            std::memcpy(out, block.data() + (position - blockStart), n);
        }
        position += n;
        return true;
    }
    bool skip(uint64_t n) {
        if (n > available - std::min(position, available))
            return false;
        position += n;
        return true;
    }

private:
    static constexpr std::size_t kBlockBytes = std::size_t(64) << 10;

    const unsigned char* memory = nullptr;
    int descriptor = -1;
    uint64_t available;
    uint64_t position = 0;
    std::vector<unsigned char> block;
    uint64_t blockStart = 0;
};

class HeaderWalk {
public:
    HeaderWalk(HeaderBytes& bytes, uint64_t fileSize, int version)
        : in(bytes), fileSize(fileSize), wide(version == 5), offset64(version != 1) {}

    bool walk() {
        if (!count(records))  // the record count (or the streaming mark)
            return true;
        streaming = records == (wide ? UINT64_MAX : uint64_t(UINT32_MAX));
        return list(kDimension, [this] { return dimension(); }) &&
               list(kAttribute, [this] { return attribute(); }) &&
               list(kVariable, [this] { return variable(); });
    }
    // Whether the walk stopped at kMostHeaderEntries.
    bool listsTooMany() const { return tooMany; }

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
        unsigned char b[4];
        if (!in.take(b, 4))
            return false;
        out = uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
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
        const uint64_t left = fileSize > in.at() ? fileSize - in.at() : 0;
        return each == 0 || n <= left / each;
    }
    // Whether n more entries keep the header within kMostHeaderEntries.
    bool listed(uint64_t n) {
        if (n > kMostHeaderEntries - entries) {
            tooMany = true;
            return false;
        }
        entries += n;
        return true;
    }
    bool name() {
        uint64_t length;
        return count(length) && fits(length, 1) && in.skip((length + 3) / 4 * 4);
    }
    template <typename Item>
    bool list(uint32_t tag, Item item) {
        uint32_t t;
        uint64_t n;
        if (!word(t) || !count(n))
            return false;
        if (t == kAbsent)
            return n == 0;
        if (t != tag || !fits(n, 8) || !listed(n))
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
        return each != 0 && fits(n, each) && in.skip((n * each + 3) / 4 * 4);
    }
    bool variable() {
        uint64_t dims;
        if (!name() || !count(dims) || !fits(dims, wide ? 8 : 4) || !listed(dims))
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

    HeaderBytes& in;
    uint64_t fileSize;
    bool wide;
    bool offset64;
    uint64_t records = 0;
    bool streaming = false;
    uint64_t entries = 0;
    bool tooMany = false;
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

enum class Walked { Plausible, Implausible, TooManyEntries };

// The walk of a classic header: whether its counts fit in the file;
// `needed` the end of the data it places (0 for no classic header).
Walked walkClassic(HeaderBytes& bytes, uint64_t fileSize, uint64_t& needed) {
    needed = 0;
    unsigned char magic[4];
    if (!bytes.take(magic, 4) || std::memcmp(magic, "CDF", 3) != 0)
        return Walked::Plausible;
    const int version = magic[3];
    if (version != 1 && version != 2 && version != 5)
        return Walked::Plausible;
    HeaderWalk walk(bytes, fileSize, version);
    if (!walk.walk())
        return walk.listsTooMany() ? Walked::TooManyEntries : Walked::Implausible;
    needed = walk.dataEnd();
    return Walked::Plausible;
}

}  // namespace

bool netcdfHeaderPlausible(const unsigned char* bytes, std::size_t size, std::size_t fileSize) {
    uint64_t needed = 0;
    HeaderBytes header(bytes, size);
    if (walkClassic(header, fileSize, needed) != Walked::Plausible)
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
    const uint64_t fileSize = uint64_t(info.st_size);
    const auto refuse = [&](const std::string& why) {
        if (problem)
            *problem = "the netCDF file " + path + " is " + std::to_string(fileSize) + " bytes long" + why;
        std::fclose(in);
        return false;
    };
    // The header is walked to its end however long it is (tools append
    // to a file's history), each count checked against the file's size.
    uint64_t needed = 0;
    HeaderBytes header(fileno(in), fileSize);
    switch (walkClassic(header, fileSize, needed)) {
    case Walked::Plausible:
        break;
    case Walked::TooManyEntries:
        return refuse(", and its header lists more than " + std::to_string(kMostHeaderEntries) +
                      " dimensions, attributes and variables, more than are read here");
    case Walked::Implausible:
        return refuse(", too short for what its header lists: it is damaged or was cut short");
    }
    // An HDF5 superblock at the start or after a user block, where HDF5
    // looks for it.
    for (uint64_t at = 0; needed == 0 && at + 12 <= fileSize; at = at == 0 ? 512 : at * 2) {
        unsigned char block[64] = {};
        const ssize_t read = pread(fileno(in), block, sizeof block, off_t(at));
        if (read >= 8 && std::memcmp(block, kHdf5Signature, 8) == 0) {
            needed = hdf5End(block, std::size_t(read), at);
            break;
        }
    }
    // A file cut short (an interrupted copy, a full disk): the library
    // would read what is missing as zeros, or refuse it saying nothing.
    if (needed > fileSize)
        return refuse(", but its header places data up to " + std::to_string(needed) + " bytes: it was cut short");
    std::fclose(in);
    return true;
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
