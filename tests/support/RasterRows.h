// Raster-row datagrams as a sender writes them, for tests and benchmarks of
// the raster streams: the time (a double), two bytes not read, then row,
// height and width (unsigned 16-bit), all little-endian, then the row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace rasterrows {

// A row of `width` elements of `elementBytes` each, every byte `fill`.
inline std::vector<std::uint8_t> datagram(double time, int row, int height, int width,
                                          std::size_t elementBytes, std::uint8_t fill) {
    std::vector<std::uint8_t> bytes(16 + std::size_t(width) * elementBytes, fill);
    std::uint64_t bits;
    std::memcpy(&bits, &time, 8);
    for (int i = 0; i < 8; ++i)
        bytes[std::size_t(i)] = std::uint8_t(bits >> (8 * i));
    bytes[8] = bytes[9] = 0xEE;
    const int fields[3] = {row, height, width};
    for (std::size_t f = 0; f < 3; ++f) {
        bytes[10 + 2 * f] = std::uint8_t(fields[f] & 255);
        bytes[11 + 2 * f] = std::uint8_t((fields[f] >> 8) & 255);
    }
    return bytes;
}

// Writes one element's bytes into the row at column c.
inline void setElement(std::vector<std::uint8_t>& bytes, std::size_t c, const void* element,
                       std::size_t elementBytes) {
    std::memcpy(bytes.data() + 16 + c * elementBytes, element, elementBytes);
}

}  // namespace rasterrows
