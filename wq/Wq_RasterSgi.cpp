#include "wq/Wq_RasterSgi.h"

#include "wq/Wq_Raster.h"
#include "wq/Wq_RasterInputFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

void say(const std::string& text) { std::fputs(text.c_str(), stderr); }

const char* const kWho = "Wq_Raster::_ReadIrisRGB()";

unsigned be16(const unsigned char* p) { return (unsigned(p[0]) << 8) | p[1]; }
unsigned long be32(const unsigned char* p) {
    return (static_cast<unsigned long>(p[0]) << 24) | (static_cast<unsigned long>(p[1]) << 16) |
           (static_cast<unsigned long>(p[2]) << 8) | p[3];
}

// Puts value v into channel c of one pixel: a single channel is grey and
// opaque; otherwise channel 0 also makes the pixel opaque until a fourth
// channel sets its alpha.
inline void place(unsigned char* pixel, int channels, int c, unsigned char v) {
    if (channels == 1) {
        pixel[0] = pixel[1] = pixel[2] = v;
        pixel[3] = 255;
    } else {
        pixel[c] = v;
        if (c == 0) pixel[3] = 255;
    }
}

// Expands one run-length row into channel c of an image row. Runs that
// would write past the row or read past the encoded bytes fail.
bool expandRow(const unsigned char* in, std::size_t length, unsigned char* row, int width,
               int channels, int c) {
    std::size_t p = 0;
    int x = 0;
    while (p < length) {
        unsigned char control = in[p++];
        int count = control & 0x7f;
        if (count == 0) break;
        if (count > width - x) {
            say(std::string(kWho) + " - Run-length row overruns the image width.\n");
            return false;
        }
        if (control & 0x80) {
            if (static_cast<std::size_t>(count) > length - p) {
                say(std::string(kWho) + " - Run-length row ends inside a run.\n");
                return false;
            }
            for (int i = 0; i < count; ++i) place(row + (x + i) * 4, channels, c, in[p + i]);
            p += count;
        } else {
            if (p >= length) {
                say(std::string(kWho) + " - Run-length row ends inside a run.\n");
                return false;
            }
            unsigned char v = in[p++];
            for (int i = 0; i < count; ++i) place(row + (x + i) * 4, channels, c, v);
        }
        x += count;
    }
    return true;
}

// Reads exactly n bytes at offset; false when the file ends first or a
// read fails.
bool readAt(int fd, unsigned char* to, std::size_t n, unsigned long long offset) {
    while (n > 0) {
        const ssize_t got = pread(fd, to, n, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        to += got;
        n -= static_cast<std::size_t>(got);
        offset += static_cast<unsigned long long>(got);
    }
    return true;
}

// A verbatim image from a regular file: the channels lie one after the
// other, each a whole plane, so bands of rows are read from every plane and
// interleaved in one pass that writes every byte of the image.
bool readVerbatim(int fd, unsigned char* image, int w, int h, int channels) {
    const std::size_t width = static_cast<std::size_t>(w);
    const std::size_t plane = width * static_cast<std::size_t>(h);
    // About 256 KiB a plane per band: large reads that stay in the cache.
    const std::size_t bandRows = std::max<std::size_t>(1, (std::size_t(1) << 18) / width);
    std::vector<unsigned char> band(bandRows * width * channels);
    for (std::size_t y0 = 0; y0 < static_cast<std::size_t>(h); y0 += bandRows) {
        const std::size_t rows = std::min(bandRows, static_cast<std::size_t>(h) - y0);
        const std::size_t bytes = rows * width;
        for (int c = 0; c < channels; ++c)
            if (!readAt(fd, &band[c * bandRows * width], bytes, 512 + c * plane + y0 * width)) {
                say(std::string(kWho) + " - Unexpected EOF.\n");
                return false;
            }
        const unsigned char* r = band.data();
        const unsigned char* g = r + bandRows * width;
        const unsigned char* b = g + bandRows * width;
        const unsigned char* a = b + bandRows * width;
        unsigned char* p = image + y0 * width * 4;
        // A single channel is grey; two fill red and green (blue stays 0);
        // the alpha byte is opaque unless a fourth channel gives it.
        switch (channels) {
        case 1:
            for (std::size_t i = 0; i < bytes; ++i, p += 4) {
                p[0] = p[1] = p[2] = r[i];
                p[3] = 255;
            }
            break;
        case 2:
            for (std::size_t i = 0; i < bytes; ++i, p += 4) {
                p[0] = r[i];
                p[1] = g[i];
                p[2] = 0;
                p[3] = 255;
            }
            break;
        case 3:
            for (std::size_t i = 0; i < bytes; ++i, p += 4) {
                p[0] = r[i];
                p[1] = g[i];
                p[2] = b[i];
                p[3] = 255;
            }
            break;
        default:
            for (std::size_t i = 0; i < bytes; ++i, p += 4) {
                p[0] = r[i];
                p[1] = g[i];
                p[2] = b[i];
                p[3] = a[i];
            }
            break;
        }
    }
    return true;
}

}  // namespace

int Wq_RasterSgi::Read(Wq_Raster& raster, const char* path) {
    Wq_RasterInputFile input(path);
    if (!input.IsOpen()) return -1;
    FILE* file = input.Stream();

    unsigned char header[512];
    if (std::fread(header, 1, sizeof header, file) != sizeof header) {
        say(std::string(kWho) + " - Error reading header: Unexpected EOF.\n");
        return -1;
    }
    const int storage = header[2];
    const int bytesPerChannel = header[3];
    const unsigned dimension = be16(header + 4);
    const int w = static_cast<int>(be16(header + 6));
    const int h = static_cast<int>(be16(header + 8));
    const int channels = static_cast<int>(be16(header + 10));
    const unsigned long colourMap = be32(header + 104);

    if (storage != 0 && storage != 1) {
        say(std::string(kWho) + " - Error parsing header: Unknown file compression type: " +
            static_cast<char>(storage) + "\n");
        return -1;
    }
    if (bytesPerChannel != 1) {
        say(std::string(kWho) + " - Error parsing header: Illegal number of bytes/colour: " +
            std::to_string(bytesPerChannel) + "\n");
        say("Only values of 1 and 2 are legal.  This class does not (currently) support\n");
        say("2 Bytes/colour.\n");
        return -1;
    }
    if (dimension != 3) {
        say(std::string(kWho) + " - This doesn't appear to be a straight RGB/RGBA Image file.\n");
        return -1;
    }
    if (colourMap != 0) {
        say(std::string(kWho) + " - Error: unknown or obsolete Iris RGB file.\n");
        return -1;
    }
    if (channels < 1 || channels > 4) {
        say(std::string(kWho) + " - Unsupported number of channels: " +
            std::to_string(channels) + "\n");
        return -1;
    }
    if (w < 1 || h < 1) {
        say(std::string(kWho) + " - Image size " + std::to_string(w) + " x " +
            std::to_string(h) + " is out of range.\n");
        return -1;
    }

    // The file's size bounds every table and row before anything is
    // allocated for them.
    unsigned long long fileSize = ~0ull;
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode))
        fileSize = static_cast<unsigned long long>(info.st_size);
    const std::size_t rowCount = static_cast<std::size_t>(h) * channels;

    std::vector<unsigned long> starts, lengths;
    if (storage == 1) {
        if (512 + rowCount * 8ull > fileSize) {
            say(std::string(kWho) + " - Unexpected EOF.\n");
            return -1;
        }
        std::vector<unsigned char> table(rowCount * 8);
        if (std::fread(table.data(), 1, table.size(), file) != table.size()) {
            say(std::string(kWho) + " - Unexpected EOF.\n");
            return -1;
        }
        starts.resize(rowCount);
        lengths.resize(rowCount);
        for (std::size_t i = 0; i < rowCount; ++i) {
            starts[i] = be32(&table[i * 4]);
            lengths[i] = be32(&table[(rowCount + i) * 4]);
            if (starts[i] + static_cast<unsigned long long>(lengths[i]) > fileSize) {
                say(std::string(kWho) + " - Unexpected EOF.\n");
                return -1;
            }
        }
    } else if (512 + static_cast<unsigned long long>(rowCount) * w > fileSize) {
        say(std::string(kWho) + " - Unexpected EOF.\n");
        return -1;
    }

    if (storage == 0 && fileSize != ~0ull) {
        if (raster._NewImage(w, h, kWho, false) != 0) return -1;
        return readVerbatim(fileno(file), raster.data, w, h, channels) ? 0 : -1;
    }
    // Run-length rows may end early, leaving the rest of the row cleared.
    if (raster._NewImage(w, h, kWho) != 0) return -1;
    std::vector<unsigned char> buffer(storage == 1 ? 0 : static_cast<std::size_t>(w));
    for (int c = 0; c < channels; ++c) {
        for (int y = 0; y < h; ++y) {
            unsigned char* row = raster.data + static_cast<std::size_t>(y) * w * 4;
            if (storage == 1) {
                const std::size_t index = static_cast<std::size_t>(c) * h + y;
                // A row that decodes takes at most two bytes a pixel and a
                // terminator; what lies beyond is never used, so it is not
                // read (this also bounds the buffer where the file's size is
                // unknown).
                const std::size_t length = std::min<std::size_t>(
                    lengths[index], 2 * static_cast<std::size_t>(w) + 1);
                if (buffer.size() < length) buffer.resize(length);
                if (std::fseek(file, static_cast<long>(starts[index]), SEEK_SET) != 0 ||
                    std::fread(buffer.data(), 1, length, file) != length) {
                    say("_ReadIrisRGB() - Unexpected EOF.\n");
                    return -1;
                }
                if (!expandRow(buffer.data(), length, row, w, channels, c)) return -1;
            } else {
                if (std::fread(buffer.data(), 1, buffer.size(), file) != buffer.size()) {
                    say(std::string(kWho) + " - Unexpected EOF.\n");
                    return -1;
                }
                for (int x = 0; x < w; ++x) place(row + x * 4, channels, c, buffer[x]);
            }
        }
    }
    return 0;
}
