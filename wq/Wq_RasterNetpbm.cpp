#include "wq/Wq_RasterNetpbm.h"

#include "wq/Wq_Raster.h"
#include "wq/Wq_RasterInputFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

void say(const std::string& text) { std::fputs(text.c_str(), stderr); }

// Buffered byte source over a stream that counts what it has handed out.
class ByteSource {
public:
    explicit ByteSource(FILE* file) : file(file) {}

    int get() {
        if (pos == len && !fill()) return EOF;
        ++consumed;
        return buffer[pos++];
    }
    int peek() {
        if (pos == len && !fill()) return EOF;
        return buffer[pos];
    }
    // Copies up to n bytes; answers how many were available.
    std::size_t read(unsigned char* destination, std::size_t n) {
        std::size_t done = 0;
        while (done < n) {
            if (pos == len && !fill()) break;
            std::size_t take = std::min(n - done, len - pos);
            std::memcpy(destination + done, buffer + pos, take);
            pos += take;
            done += take;
        }
        consumed += done;
        return done;
    }
    unsigned long long offset() const { return consumed; }

private:
    bool fill() {
        len = std::fread(buffer, 1, sizeof buffer, file);
        pos = 0;
        return len > 0;
    }

    FILE* file;
    unsigned char buffer[1 << 16];
    std::size_t pos = 0;
    std::size_t len = 0;
    unsigned long long consumed = 0;
};

bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }

void skipComment(ByteSource& in) {
    int c;
    do c = in.get(); while (c != EOF && c != '\n' && c != '\r');
}

// Skips whitespace and comments, which Netpbm allows anywhere in the header.
void skipFiller(ByteSource& in) {
    for (;;) {
        int c = in.peek();
        if (isSpace(c)) {
            in.get();
        } else if (c == '#') {
            skipComment(in);
        } else {
            return;
        }
    }
}

// Largest value a decimal number saturates at: above every limit checked.
const unsigned long long kSaturated = 1ull << 40;

// Reads an unsigned decimal number; false when none is there.
bool readNumber(ByteSource& in, unsigned long long& value) {
    skipFiller(in);
    if (!isDigit(in.peek())) return false;
    value = 0;
    while (isDigit(in.peek())) {
        value = value * 10 + static_cast<unsigned>(in.get() - '0');
        if (value > kSaturated) value = kSaturated;
    }
    return true;
}

// Reads a header number and the one delimiter after it (whitespace, or a
// comment through its line end). After the last header number of a raw
// file that delimiter is the single byte before the pixels.
bool readHeaderNumber(ByteSource& in, unsigned long long& value) {
    if (!readNumber(in, value)) return false;
    int c = in.get();
    if (c == '#') {
        skipComment(in);
        return true;
    }
    return isSpace(c);
}

struct Layout {
    int channels;    // samples per pixel in the file
    bool binary;     // raw samples
    bool bitmap;     // PBM: no maximum value, 1 is black
};

Layout layoutOf(int type) {
    switch (type) {
    case Wq_Raster::PPM1: return {1, false, true};
    case Wq_Raster::PPM2: return {1, false, false};
    case Wq_Raster::PPM3: return {3, false, false};
    case Wq_Raster::PPM5: return {1, true, false};
    default: return {3, true, false};
    }
}

// Stores one pixel's samples (one grey or three colour) as opaque RGBA.
inline void storePixel(unsigned char* p, const unsigned char v[3], int channels) {
    p[0] = v[0];
    p[1] = channels == 1 ? v[0] : v[1];
    p[2] = channels == 1 ? v[0] : v[2];
    p[3] = 255;
}

}  // namespace

int Wq_RasterNetpbm::Read(Wq_Raster& raster, const char* path, int type) {
    const std::string who = "Wq_Raster::_ReadPPM" + std::to_string(type) + "()";
    const Layout layout = layoutOf(type);

    Wq_RasterInputFile input(path);
    if (!input.IsOpen()) return -1;
    FILE* file = input.Stream();
    ByteSource in(file);

    // Magic, then width, height and (except for PBM) the maximum value.
    if (in.get() != 'P' || in.get() != '0' + type) {
        say(who + " - Not a PPM" + std::to_string(type) + " file.\n");
        return -1;
    }
    unsigned long long w = 0, h = 0, maxval = 1;
    bool last = layout.bitmap;
    if (!readNumber(in, w) || !(isSpace(in.peek()) || in.peek() == '#') ||
        !(last ? readHeaderNumber(in, h) : readNumber(in, h))) {
        say(who + " - Error reading image size.\n");
        return -1;
    }
    if (!layout.bitmap) {
        if (!isSpace(in.peek()) && in.peek() != '#') {
            say(who + " - Error reading image size.\n");
            return -1;
        }
        if (!readHeaderNumber(in, maxval)) {
            say(who + " - Error reading the maximum value.\n");
            return -1;
        }
        if (maxval < 1 || maxval > 65535) {
            say(who + " - Illegal maximum value " + std::to_string(maxval) + ".\n");
            return -1;
        }
    }
    if (!Wq_Raster::_SizeFits(who.c_str(), static_cast<long long>(w), static_cast<long long>(h)))
        return -1;

    // A regular file must hold at least one byte per sample (exactly the
    // pixel bytes for raw files) before anything is allocated.
    const std::size_t bytesPerSample = maxval > 255 ? 2 : 1;
    const std::size_t pixelBytes = layout.channels * bytesPerSample;
    const std::size_t samples = static_cast<std::size_t>(w * h) * layout.channels;
    struct stat info;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode)) {
        unsigned long long size = static_cast<unsigned long long>(info.st_size);
        unsigned long long remaining = size > in.offset() ? size - in.offset() : 0;
        unsigned long long needed = layout.binary ? samples * bytesPerSample : samples;
        if (remaining < needed) {
            if (layout.binary) {
                say(who + " - ERROR: File seems too short!\n");
                if (type == Wq_Raster::PPM6)
                    say("cnt = " + std::to_string(remaining % pixelBytes) + "\n");
            } else {
                say(who + " - Unexpected end of file.\n");
            }
            return -1;
        }
    }

    // Every pixel is written below or the load fails: no clearing first.
    if (raster._NewImage(static_cast<int>(w), static_cast<int>(h), who.c_str(), false) != 0)
        return -1;
    const int width = raster.width;
    const int height = raster.height;

    // Scaling from the maximum value to 0..255, rounded.
    auto scale = [maxval](unsigned long long s) -> unsigned char {
        if (s > maxval) s = maxval;
        return static_cast<unsigned char>((s * 255 + maxval / 2) / maxval);
    };
    unsigned char table[256];
    for (unsigned s = 0; s < 256; ++s) table[s] = scale(s);

    std::vector<unsigned char> row(layout.binary ? width * pixelBytes : 0);
    for (int fileRow = 0; fileRow < height; ++fileRow) {
        unsigned char* p =
            raster.data + static_cast<std::size_t>(height - 1 - fileRow) * width * 4;
        if (layout.binary) {
            std::size_t got = in.read(row.data(), row.size());
            if (got != row.size()) {
                say(who + " - ERROR: File seems too short!\n");
                if (type == Wq_Raster::PPM6) say("cnt = " + std::to_string(got % pixelBytes) + "\n");
                return -1;
            }
            const unsigned char* s = row.data();
            // Eight-bit samples at full range need no scaling.
            if (maxval == 255 && layout.channels == 3) {
                Wq_Raster::_UnpackRGB(s, static_cast<std::size_t>(width), p);
                continue;
            }
            if (maxval == 255 && layout.channels == 1) {
                Wq_Raster::_UnpackGrey(s, static_cast<std::size_t>(width), p);
                continue;
            }
            for (int x = 0; x < width; ++x, p += 4) {
                unsigned char v[3] = {0, 0, 0};
                for (int k = 0; k < layout.channels; ++k, s += bytesPerSample)
                    v[k] = bytesPerSample == 1 ? table[s[0]] : scale((s[0] << 8) | s[1]);
                storePixel(p, v, layout.channels);
            }
            continue;
        }
        for (int x = 0; x < width; ++x, p += 4) {
            unsigned char v[3] = {0, 0, 0};
            for (int k = 0; k < layout.channels; ++k) {
                if (layout.bitmap) {
                    // One character per pixel; digits need not be separated.
                    skipFiller(in);
                    int c = in.get();
                    if (c != '0' && c != '1') {
                        say(who + " - Unexpected end of file.\n");
                        return -1;
                    }
                    v[k] = c == '1' ? 0 : 255;
                } else {
                    unsigned long long s;
                    if (!readNumber(in, s)) {
                        say(who + " - Unexpected end of file.\n");
                        return -1;
                    }
                    v[k] = scale(s);
                }
            }
            storePixel(p, v, layout.channels);
        }
    }
    return 0;
}

int Wq_RasterNetpbm::WriteRaw(const Wq_Raster& raster, FILE* out) {
    const int width = raster.width;
    const int height = raster.height;
    std::fprintf(out, "P6%c#CREATOR: Orvanel Wq_Raster class%c%d %d%c%d%c", '\n', '\n', width,
                 height, '\n', 255, '\n');
    std::fflush(out);
    std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
    for (int y = height - 1; y >= 0; --y) {
        Wq_Raster::_PackRGB(raster.data + static_cast<std::size_t>(y) * width * 4,
                            static_cast<std::size_t>(width), row.data());
        std::size_t written = std::fwrite(row.data(), 1, row.size(), out);
        if (written != row.size()) {
            say("Wq_Raster::_WritePPM6() - ERROR: File write error!\n");
            say("cnt = " + std::to_string(written) + " expected " + std::to_string(row.size()) +
                ".\n");
            return -1;
        }
    }
    return 0;
}
