/*
 * Keeps one image in memory as tightly packed four-byte RGBA pixels, in the OpenGL order with the
 * bottom row first, and moves it between files, caller memory and the OpenGL frame buffer. Loading
 * picks a reader from the file's first bytes, lets it fill a separate raster and swaps the result
 * in; saving picks a writer by type and goes through a ReplacingFile that is committed last. The
 * operations share width, height and data, and the pixel block is owned by the raster and released
 * with std::free. Most operations that replace the image build the new block first and hand it to
 * _Adopt, while _NewImage and AllocImage drop the old one at once. Status results are 0 for
 * success and non-zero for failure, usually with a message on stderr.
 */
#include "wq/Wq_Raster.h"

#include "utilities/ReplacingFile.h"

#include "wq/Wq_RasterEps.h"
#include "wq/Wq_RasterInputFile.h"
#include "wq/Wq_RasterJpeg.h"
#include "wq/Wq_RasterNetpbm.h"
#include "wq/Wq_RasterSgi.h"
#include "wq/Wq_RasterTiff.h"

#include <GL/gl.h>
#include <GL/glu.h>
#include <GL/glx.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

void say(const std::string& text) { std::fputs(text.c_str(), stderr); }

std::size_t bytesPerPixel(int dataType) {
    return (dataType == WQR_RGB || dataType == WQR_BGR) ? 3 : 4;
}

// Reverses the bytes of every four-byte pixel (RGBA <-> ABGR); the source
// and destination may be the same block.
void reversePixels(const unsigned char* s, std::size_t pixels, unsigned char* d) {
    // Bytes 1 2 3 4 become 4 3 2 1 on either byte order. The whole pixel is held in a local word
    // before the store, which is what lets source and destination coincide, and memcpy keeps
    // unaligned blocks legal.
    for (std::size_t i = 0; i < pixels; ++i, s += 4, d += 4) {
        std::uint32_t word;
        std::memcpy(&word, s, 4);
        word = __builtin_bswap32(word);
        std::memcpy(d, &word, 4);
    }
}

bool sizeInRange(long long w, long long h) {
    // The order of the tests matters: the sides are known to be positive and bounded before they
    // are cast and multiplied, so a negative side cannot turn into a huge unsigned value.
    return w >= 1 && h >= 1 && w <= Wq_Raster::kMaxSide && h <= Wq_Raster::kMaxSide &&
           static_cast<std::size_t>(w) * static_cast<std::size_t>(h) <= Wq_Raster::kMaxPixels;
}

// Pixel storage for n pixels, freed with std::free; null (said) when
// memory runs out. Large images sit on huge pages where the system offers
// them: faulting in 4 KiB pages one by one costs more than decoding most
// formats.
unsigned char* allocatePixels(std::size_t pixels, bool zeroed) {
    const std::size_t bytes = pixels * 4;
    const std::size_t hugePage = std::size_t(1) << 21;
    void* p;
    // The huge-page path starts at 8 MiB, which is 2,097,152 pixels. A 2048 x 1024 image just
    // reaches it, while 1920 x 1080 (8,294,400 bytes) stays with malloc or calloc.
    if (bytes >= 4 * hugePage) {
        // aligned_alloc wants a size that is a multiple of the alignment, so the size is rounded
        // up to whole 2 MiB pages: 8,388,612 bytes become 10,485,760.
        const std::size_t rounded = (bytes + hugePage - 1) & ~(hugePage - 1);
        p = std::aligned_alloc(hugePage, rounded);
        if (p) {
#ifdef MADV_HUGEPAGE
            // The advice has to come before the first write, since pages are faulted in when they
            // are touched. It is only a hint, so its result is ignored and the block is usable
            // either way.
            madvise(p, rounded, MADV_HUGEPAGE);
#endif
            // aligned_alloc returns uninitialised memory, so clearing is done by hand here. Only
            // the bytes that hold pixels are cleared, not the padding from the rounding.
            if (zeroed) std::memset(p, 0, bytes);
        }
    } else {
        p = zeroed ? std::calloc(pixels, 4) : std::malloc(bytes);
    }
    if (!p) say("Wq_Raster - OUT OF MEMORY!\n");
    return static_cast<unsigned char*>(p);
}

// Whether a GL call would reach a real context; without one the calls
// below do nothing and GLU would read pixel-store values never written.
bool haveGLContext() { return glXGetCurrentContext() != nullptr; }

// Client pixel-store state as the pixel transfers here expect it: tightly
// packed rows of four-byte pixels. Restored when the guard ends.
class PixelStoreGuard {
public:
    PixelStoreGuard() {
        // The push has to precede the glPixelStorei calls, so that the caller's values are the
        // ones saved and the destructor's pop brings them back. Each guard must therefore end in
        // the same context it began in.
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        const GLenum names[] = {GL_PACK_ROW_LENGTH,   GL_PACK_SKIP_ROWS,   GL_PACK_SKIP_PIXELS,
                                GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS};
        for (GLenum name : names) glPixelStorei(name, 0);
        glPixelStorei(GL_PACK_SWAP_BYTES, GL_FALSE);
        glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
        // Rows of four-byte pixels are multiples of four bytes long at any width, so an alignment
        // of 4 adds no padding between them.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    }
    ~PixelStoreGuard() { glPopClientAttrib(); }
};

}  // namespace

// ---------------------------------------------------------------- lifetime

Wq_Raster::Wq_Raster() : width(0), height(0), data(nullptr) {}

// Delegating to the default constructor sets the members to an empty image first; LoadFromFile and
// FreeImage both rely on finding a valid or null data pointer. A constructor cannot return the
// status, so a failed load shows as an empty raster.
Wq_Raster::Wq_Raster(const char* path, int requestedType) : Wq_Raster() {
    if (LoadFromFile(path, requestedType) != 0) {
        // A null path is replaced by an empty text because building a std::string from a null
        // pointer is undefined.
        say(std::string("Wq_Raster::Wq_Raster() - Error loading file: ") + (path ? path : "") +
            "\n");
        FreeImage();
    }
}

Wq_Raster::Wq_Raster(const unsigned char* block, int w, int h, int dataType) : Wq_Raster() {
    if (LoadFromMemory(block, w, h, dataType) != 0) {
        say("Wq_Raster::Wq_Raster() - Error loading from memory block!\n");
        FreeImage();
    }
}

Wq_Raster::Wq_Raster(int w, int h, const float* colour, int dataType) : Wq_Raster() {
    // The result is dropped: if the size is refused or memory runs out, the raster simply stays
    // empty.
    BuildBlankImage(w, h, colour, dataType);
}

Wq_Raster::Wq_Raster(const Wq_Raster& other) : Wq_Raster() {
    // The stored form is RGBA, so copying as WQR_RGBA is a plain byte copy that keeps alpha. The
    // copy has its own block, which both destructors can free independently.
    if (other.HasImage()) LoadFromMemory(other.data, other.width, other.height, WQR_RGBA);
}

Wq_Raster::Wq_Raster(const Wq_Raster* other) : Wq_Raster() {
    // A null pointer gives an empty raster, just as an empty source does.
    if (other && other->HasImage())
        LoadFromMemory(other->data, other->width, other->height, WQR_RGBA);
}

Wq_Raster& Wq_Raster::operator=(const Wq_Raster& other) {
    if (this == &other) return *this;
    // LoadFromMemory refuses a null block, so an empty source is handled by freeing instead. In
    // the copying case the old image is released only after the new block has been filled.
    if (other.HasImage())
        LoadFromMemory(other.data, other.width, other.height, WQR_RGBA);
    else
        FreeImage();
    return *this;
}

Wq_Raster::~Wq_Raster() { FreeImage(); }

void Wq_Raster::FreeImage() {
    // std::free accepts null, so this may be called on an empty raster and any number of times.
    // Resetting all three members together keeps the size from describing a block that is gone.
    std::free(data);
    data = nullptr;
    width = 0;
    height = 0;
}

unsigned char Wq_Raster::GetByte(int row, int column, int channel) const {
    if (!HasImage() || row < 0 || row >= height || column < 0 || column >= width ||
        channel < 0 || channel > 3)
        return 0;
    // The row is widened before the multiplication so that the index is computed in size_t. With a
    // width of 10, row 2, column 3, channel 1 is byte (2 * 10 + 3) * 4 + 1 = 93.
    return data[(static_cast<std::size_t>(row) * width + column) * 4 + channel];
}

int Wq_Raster::AllocImage() {
    // Works from the width and height already stored in the object, so they must be set before the
    // call. The previous block is gone whatever the outcome; success leaves every byte 0, alpha
    // included, and failure leaves an empty raster.
    std::free(data);
    data = nullptr;
    if (!sizeInRange(width, height)) {
        width = height = 0;
        return -1;
    }
    data = allocatePixels(static_cast<std::size_t>(width) * height, true);
    if (!data) {
        width = height = 0;
        return -1;
    }
    return 0;
}

int Wq_Raster::_NewImage(int w, int h, const char* who, bool cleared) {
    // The old image is released before the size is checked, so a refused size or failed allocation
    // also loses it. Callers that must keep the image on failure use _Adopt or a second raster
    // instead.
    FreeImage();
    if (!_SizeFits(who, w, h)) return -1;
    data = allocatePixels(static_cast<std::size_t>(w) * h, cleared);
    if (!data) return -1;
    // The size is stored only once the block exists, so a failure above leaves the empty state
    // that FreeImage set. With cleared false the contents are undefined and the caller must write
    // every pixel.
    width = w;
    height = h;
    return 0;
}

void Wq_Raster::_Adopt(unsigned char* pixels, int w, int h) {
    // Takes ownership of the block, which must come from the malloc family because FreeImage uses
    // std::free. It must not be the current data, which is freed here first, and it must hold w *
    // h * 4 bytes.
    FreeImage();
    data = pixels;
    width = w;
    height = h;
}

bool Wq_Raster::_SizeFits(const char* who, long long w, long long h) {
    // Takes long long so that sizes read from a file can be checked before they are narrowed to
    // int. The who text puts the calling method's name in the message.
    if (sizeInRange(w, h)) return true;
    say(std::string(who) + " - Image size " + std::to_string(w) + " x " + std::to_string(h) +
        " is out of range.\n");
    return false;
}

// ---------------------------------------------------------------- pixel forms

// On a little-endian machine a pixel moves as one four-byte word: the pack
// stores four bytes and lets the next pixel overwrite the spare one, and the
// unpack loads four and sets the alpha byte. The last pixel takes the byte
// path so that nothing is read or written past either block.
void Wq_Raster::_PackRGB(const unsigned char* s, std::size_t pixels, unsigned char* d) {
    std::size_t i = 0;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // The bound is written i + 1 < pixels because pixels - 1 would wrap round for zero pixels.
    // With two pixels the first store covers bytes 0 to 3 and the last pixel then writes bytes 3
    // to 5, six bytes in all.
    for (; i + 1 < pixels; ++i, s += 4, d += 3) std::memcpy(d, s, 4);
#endif
    for (; i < pixels; ++i, s += 4, d += 3) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    }
}

void Wq_Raster::_UnpackRGB(const unsigned char* s, std::size_t pixels, unsigned char* d) {
    std::size_t i = 0;
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    for (; i + 1 < pixels; ++i, s += 3, d += 4) {
        std::uint32_t word;
        std::memcpy(&word, s, 4);
        // The fourth byte loaded is the first byte of the next pixel. On a little-endian machine
        // it is the top byte of the word, so this OR replaces it with an alpha of 255.
        word |= 0xFF000000u;
        std::memcpy(d, &word, 4);
    }
#endif
    for (; i < pixels; ++i, s += 3, d += 4) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        d[3] = 255;
    }
}

void Wq_Raster::_UnpackGrey(const unsigned char* s, std::size_t pixels, unsigned char* d) {
    for (std::size_t i = 0; i < pixels; ++i, ++s, d += 4) {
        d[0] = d[1] = d[2] = s[0];
        d[3] = 255;
    }
}

// ---------------------------------------------------------------- type detection

int Wq_Raster::sniffType(FILE* file) {
    unsigned char b[255];
    // A short file just gives a smaller n, and each test below checks n before it looks at the
    // bytes. No signature can match on bytes that were never read.
    std::size_t n = std::fread(b, 1, sizeof b, file);
    std::rewind(file);
    auto starts = [&](const char* magic, std::size_t len) {
        return n >= len && std::memcmp(b, magic, len) == 0;
    };
    if (n >= 1 && b[0] == 'P') {
        // The digit is turned into a type by offset, so P6 gives PPM1 + 5. This needs the six PPM
        // constants to stay consecutive.
        if (n >= 2 && b[1] >= '1' && b[1] <= '6') return PPM1 + (b[1] - '1');
        return UNKNOWN_RASTER;
    }
    if (n >= 4 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF &&
        (b[3] == 0xE0 || b[3] == 0xE1 || b[3] == 0xE2))
        return JPEG;
    if (starts("GIF", 3)) return GIF;
    // Classic TIFF, then BigTIFF (64-bit offsets), which libtiff reads alike.
    if (starts("MM\0*", 4) || starts("MM\0+", 4)) return TIFF_MM;
    if (starts("II*\0", 4) || starts("II+\0", 4)) return TIFF_II;
    if (starts("RGBQZV", 6)) return RGB_QZV;
    if (n >= 2 && b[0] == 0x01 && b[1] == 0xDA) return IRIS_RGB;
    if (starts("%% TDR", 6)) return TDR_SCALAR;
    return UNKNOWN_RASTER;
}

int Wq_Raster::FindRasterType(const char* path) {
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) {
        say(std::string("Wq_Raster::FindRasterType() - Error opening file: ") +
            (path ? path : "") + "\n");
        return UNKNOWN_RASTER;
    }
    int type = sniffType(file);
    std::fclose(file);
    // A recognised type whose number falls outside both ranges is also returned as UNKNOWN_RASTER.
    // The test depends on the numeric order of the type constants, so reordering them changes the
    // answer.
    if ((type >= PPM1 && type <= JPEG) || (type >= IRIS_RGB && type <= RGB_QZV)) return type;
    return UNKNOWN_RASTER;
}

// ---------------------------------------------------------------- loading

int Wq_Raster::detectType(const char* path, int requestedType) {
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) return -1;
    int type = sniffType(file);
    std::fclose(file);
    // A request of 0 accepts whatever was found; any other value must match exactly, so asking for
    // TIFF_MM refuses a TIFF file that starts with "II". A file that cannot be opened gives -1
    // without a message.
    if (requestedType != 0 && requestedType != type) {
        say(std::string("Wq_Raster::LoadFromFile() - Error file ") + path +
            " is not of the requested type.\n");
        return -1;
    }
    return type;
}

int Wq_Raster::LoadFromFile(const char* path, int requestedType) {
    const int type = detectType(path, requestedType);
    if (type < 0) return -1;
    // Read into a raster of its own and take its image only when the whole
    // file was read: a failure leaves this raster as it was.
    Wq_Raster fresh;
    const int result = fresh._ReadByType(path, type);
    if (result == 0) {
        // After the swap the local raster holds the previous image, and its destructor frees it on
        // return. All three members must move together, or the size would no longer fit the block.
        std::swap(data, fresh.data);
        std::swap(width, fresh.width);
        std::swap(height, fresh.height);
    }
    return result;
}

int Wq_Raster::_ReadByType(const char* path, int type) {
    switch (type) {
    case PPM1: return _ReadPPM1(path);
    case PPM2: return _ReadPPM2(path);
    case PPM3: return _ReadPPM3(path);
    case PPM4: return _ReadPPM4(path);
    case PPM5: return _ReadPPM5(path);
    case PPM6: return _ReadPPM6(path);
    case JPEG: return _ReadJPEG(path);
    case GIF:
        say("Wq_Raster::LoadFromFile() - GIF support compiled out.\n");
        return -1;
    case IRIS_RGB: return _ReadIrisRGB(path);
    case RAW_RGB: return _ReadRawRGB(path);
    case TIFF_MM:
    case TIFF_II: return _ReadTIFF(path);
    case RGB_QZV: return _ReadRGBQZV(path);
    case TDR_SCALAR:
        say("Wq_Raster::LoadFromFile() - TDR Scalar support compiled out.\n");
        return -1;
    default:
        say(std::string("Wq_Raster::LoadFromFile() - Unknown file type for ") + path + "\n");
        return -1;
    }
}

int Wq_Raster::GetSize(const char* path, int& w, int& h, int requestedType) {
    const int type = detectType(path, requestedType);
    if (type < 0) return -1;
    // The table is indexed by the type number to complete the message below, so it must stay in
    // step with the type constants. Null entries belong to numbers that the switch does not look
    // up here.
    static const char* const unsized[] = {nullptr, "PPM1", "PPM2", "PPM3", "PPM4", "PPM5",
                                          "PPM6",  nullptr, nullptr, "IrisRGB", "RawRGB",
                                          nullptr, nullptr, "RGBQZV"};
    switch (type) {
    // Only the JPEG and TIFF helpers receive w and h; on every other path the caller's variables
    // are left untouched. The raster's own image plays no part.
    case JPEG: return _sizeJPEG(path, w, h);
    case TIFF_MM:
    case TIFF_II: return _sizeTIFF(path, w, h);
    case GIF:
        say("Wq_Raster::GetSize() - GIF support compiled out.\n");
        return -1;
    case TDR_SCALAR:
        say("Wq_Raster::GetSize() - TDR Scalar support compiled out.\n");
        return -1;
    case PPM1: case PPM2: case PPM3: case PPM4: case PPM5: case PPM6:
    case IRIS_RGB: case RAW_RGB: case RGB_QZV:
        say(std::string("Wq_Raster::_size") + unsized[type] + " not yet implemented!\n");
        return -1;
    default:
        say(std::string("Wq_Raster::GetSize() - Unknown file type for ") + path + "\n");
        return -1;
    }
}

int Wq_Raster::_ReadPPM1(const char* path) { return Wq_RasterNetpbm::Read(*this, path, PPM1); }
int Wq_Raster::_ReadPPM2(const char* path) { return Wq_RasterNetpbm::Read(*this, path, PPM2); }
int Wq_Raster::_ReadPPM3(const char* path) { return Wq_RasterNetpbm::Read(*this, path, PPM3); }
int Wq_Raster::_ReadPPM5(const char* path) { return Wq_RasterNetpbm::Read(*this, path, PPM5); }
int Wq_Raster::_ReadPPM6(const char* path) { return Wq_RasterNetpbm::Read(*this, path, PPM6); }

int Wq_Raster::_ReadPPM4(const char*) {
    say("Wq_Raster::_ReadPPM4() - Reading PPM4 files is currently unimplemented.\n");
    return -1;
}

int Wq_Raster::_ReadRawRGB(const char*) {
    say("Wq_Raster::_ReadRawRGB() - Raw RGB File reading is not implemented.\n");
    return -1;
}

int Wq_Raster::_ReadJPEG(const char* path) { return Wq_RasterJpeg::Read(*this, path); }
int Wq_Raster::_sizeJPEG(const char* path, int& w, int& h) {
    return Wq_RasterJpeg::Size(path, w, h);
}
int Wq_Raster::_ReadIrisRGB(const char* path) { return Wq_RasterSgi::Read(*this, path); }
int Wq_Raster::_ReadTIFF(const char* path) { return Wq_RasterTiff::Read(*this, path); }
int Wq_Raster::_sizeTIFF(const char* path, int& w, int& h) {
    return Wq_RasterTiff::Size(path, w, h);
}

// The raw grey form: a line starting "RGBQZV", a line "width height", then
// one byte per pixel, bottom row first.
int Wq_Raster::_ReadRGBQZV(const char* path) {
    static const char* const who = "Wq_Raster::_ReadRGBQZV()";
    Wq_RasterInputFile input(path);
    if (!input.IsOpen()) return -1;
    FILE* file = input.Stream();
    char line[1024];
    long long w = -1, h = -1;
    // The first fgets consumes the signature line and the second leaves the size line in the
    // buffer. If either fails, w and h keep -1 and the range check below refuses the file.
    if (std::fgets(line, sizeof line, file) && std::fgets(line, sizeof line, file)) {
        char* end = nullptr;
        w = std::strtoll(line, &end, 10);
        if (end != line) {
            char* end2 = nullptr;
            h = std::strtoll(end, &end2, 10);
            // strtoll leaves its end pointer at the start when it finds no number. A size line
            // holding only "640" therefore gives a height of -1 and is refused.
            if (end2 == end) h = -1;
        } else {
            w = -1;
        }
    }
    if (w < 0 || h < 0 || !sizeInRange(w, h)) {
        say(std::string(who) + " - Error reading image size.\n");
        return -1;
    }
    std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    struct stat info;
    long here = std::ftell(file);
    // For a regular file the bytes left after the header are compared with the pixel count before
    // anything is allocated: 100 x 50 needs 5000. Other streams have no meaningful size, so for
    // them the reads below find the end.
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && here >= 0 &&
        static_cast<std::size_t>(info.st_size - here) < pixels) {
        say(std::string(who) + " - Unexpected end of file.\n");
        return -1;
    }
    // Every row is written below or the load fails: no clearing first.
    if (_NewImage(static_cast<int>(w), static_cast<int>(h), who, false) != 0) return -1;
    unsigned char row[65536];
    for (int y = 0; y < height; ++y) {
        // A short read returns with only part of the image filled. LoadFromFile hides this from
        // its caller because the reader works on a separate raster that is then discarded.
        if (std::fread(row, 1, static_cast<std::size_t>(width), file) !=
            static_cast<std::size_t>(width)) {
            say(std::string(who) + " - Unexpected end of file.\n");
            return -1;
        }
        _UnpackGrey(row, static_cast<std::size_t>(width),
                    data + static_cast<std::size_t>(y) * width * 4);
    }
    return 0;
}

int Wq_Raster::_ReadGIF(const char* path) {
    say(std::string("Unable to load: `") + (path ? path : "") + "' as GIF file.\n");
    say("GIF support has been compiled out of the Wq_Raster library.\n");
    return -1;
}

int Wq_Raster::_DecodeGIF(const unsigned char*, std::size_t) {
    say("Unable to decode GIF file.\n");
    say("GIF support has been compiled out of the Wq_Raster library.\n");
    return -1;
}

int Wq_Raster::_ReadTDRScalar(const char* path) {
    say(std::string("Unable to load: ") + (path ? path : "") + " as TDRScalar file.\n");
    say("TDRScalar support has been compiled out of the Wq_Raster library.\n");
    return -1;
}

// ---------------------------------------------------------------- saving

int Wq_Raster::SaveToFile(const char* path, int type) {
    // The range test relies on PPM1 being the lowest and EPS the highest type number.
    if (type < PPM1 || type > EPS) {
        say("Wq_Raster::SaveToFile() - Unsupported file type.\n");
        return -1;
    }
    if (!HasImage()) {
        say("Wq_Raster::SaveToFile() - No image to save!\n");
        return -1;
    }
    // Types without a writer fail before anything is created, so an
    // existing file of that name is left as it was.
    switch (type) {
    case PPM1: case PPM2: case PPM3: case PPM4: case PPM5:
        say("Wq_Raster::_WritePPM" + std::to_string(type) + "() - PPM" + std::to_string(type) +
            " File writing is not implemented.\n");
        return -1;
    case GIF:
        say("Wq_Raster::_WriteGIF() - GIF support has been compiled out of the Wq_Raster "
            "library.\n");
        return -1;
    case IRIS_RGB:
        say("Wq_Raster::_WriteIrisRGB() - Iris RGB File writing is not implemented.\n");
        return -1;
    case RAW_RGB:
        say("Wq_Raster::_WriteRawRGB() - Raw RGB File writing is not implemented.\n");
        return -1;
    case RGB_QZV:
        say("Wq_Raster::SaveToFile() - Unknown or unsupported file type.\n");
        return -1;
    case TDR_SCALAR:
        say("Wq_Raster::_WriteTDRScalar() - TDRScalar support has been compiled out of the "
            "Wq_Raster library.\n");
        return -1;
    default:
        break;
    }

    ReplacingFile out(path ? path : "");
    if (!path || !out.Open()) {
        say(std::string("Wq_Raster::SaveToFile() - Unable to write to file ") +
            (path ? path : "") + "\n");
        return -1;
    }
    // The initial -1 stands for a type that reaches this switch without a case, so nothing is
    // committed for it.
    int result = -1;
    switch (type) {
    case PPM6: result = _WritePPM6(out.Stream()); break;
    case JPEG: result = _WriteJPEG(out.Stream()); break;
    case EPS: result = _WriteEPS(out.Stream()); break;
    case TIFF_MM:
    case TIFF_II:
        // libtiff writes the temporary file by name.
        std::fclose(out.Stream());
        out.ReleaseStream();
        result = _WriteTIFF(out.TempPath().c_str(), type);
        break;
    }
    if (result != 0) return -1;  // out's destructor removes the temporary file
    // Commit comes after the writer has returned 0, so a partly written image does not take the
    // place of an existing file. Its own failure counts as a failed save.
    if (!out.Commit()) {
        say(std::string("Wq_Raster::SaveToFile() - Unable to write to file ") + path + "\n");
        return -1;
    }
    return 0;
}

int Wq_Raster::_WritePPM6(FILE* out) const { return Wq_RasterNetpbm::WriteRaw(*this, out); }
int Wq_Raster::_WriteJPEG(FILE* out) const { return Wq_RasterJpeg::Write(*this, out); }
int Wq_Raster::_WriteTIFF(const char* path, int type) const {
    return Wq_RasterTiff::Write(*this, path, type == TIFF_II);
}
int Wq_Raster::_WriteEPS(FILE* out) const { return Wq_RasterEps::Write(*this, out); }

// ---------------------------------------------------------------- memory

int Wq_Raster::LoadFromMemory(const unsigned char* block, int w, int h, int dataType) {
    // Sizes below 1 are caught here together with a null block. The length of the block cannot be
    // checked: it must hold w * h pixels of 3 bytes for RGB and BGR, or 4 for RGBA and ABGR.
    if (!block || w < 1 || h < 1) {
        say("Wq_Raster::LoadFromMemory() - Illegal function parameter values.\n");
        return -1;
    }
    if (dataType < WQR_RGB || dataType > WQR_ABGR) {
        say("Wq_Raster::LoadFromMemory() - Unknown data format.\n");
        return -1;
    }
    if (!_SizeFits("Wq_Raster::LoadFromMemory()", w, h)) return -1;
    const std::size_t pixels = static_cast<std::size_t>(w) * h;
    // Converted into a fresh buffer first: the block may be this raster's own.
    unsigned char* fresh = allocatePixels(pixels, false);
    if (!fresh) return -1;
    const unsigned char* s = block;
    unsigned char* d = fresh;
    switch (dataType) {
    case WQR_RGBA:
        std::memcpy(d, s, pixels * 4);
        break;
    case WQR_RGB:
        _UnpackRGB(s, pixels, d);
        break;
    case WQR_BGR:
        for (std::size_t i = 0; i < pixels; ++i, s += 3, d += 4) {
            // Red and blue change places, and the missing alpha becomes 255, as _UnpackRGB does
            // for RGB input.
            d[0] = s[2]; d[1] = s[1]; d[2] = s[0]; d[3] = 255;
        }
        break;
    case WQR_ABGR:
        reversePixels(s, pixels, d);
        break;
    }
    // Only now is the old image released, after the last read from the block. Every earlier return
    // leaves the raster unchanged.
    _Adopt(fresh, w, h);
    return 0;
}

int Wq_Raster::SaveToMemory(unsigned char* destination, int dataType) const {
    if (!HasImage()) {
        say("Wq_Raster::SaveToMemory() - No image to save!\n");
        return -1;
    }
    if (dataType < WQR_RGB || dataType > WQR_ABGR) {
        say("Wq_Raster::SaveToMemory() - Unknown data format.\n");
        return -1;
    }
    if (!destination) {
        say("Wq_Raster::SaveToMemory() - Illegal function parameter values.\n");
        return -1;
    }
    // The caller must provide room for the whole image, which is not checked: 100 x 50 takes
    // 15,000 bytes as RGB or BGR and 20,000 as RGBA or ABGR. The three-byte forms drop the alpha.
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    const unsigned char* s = data;
    unsigned char* d = destination;
    switch (dataType) {
    case WQR_RGBA:
        std::memcpy(d, s, pixels * 4);
        break;
    case WQR_RGB:
        _PackRGB(s, pixels, d);
        break;
    case WQR_BGR:
        for (std::size_t i = 0; i < pixels; ++i, s += 4, d += 3) {
            d[0] = s[2]; d[1] = s[1]; d[2] = s[0];
        }
        break;
    case WQR_ABGR:
        reversePixels(s, pixels, d);
        break;
    }
    return 0;
}

int Wq_Raster::BuildBlankImage(int w, int h, const float* colour, int dataType) {
    if (dataType != WQR_RGB && dataType != WQR_RGBA) {
        say("Wq_Raster::BuildBlankImage() - Warning: Pre-creating a buffer only supports RGB or "
            "RGBA format.\n");
        say("\tassuming WQR_RGB.\n");
        dataType = WQR_RGB;
    }
    // Every pixel is filled below.
    if (_NewImage(w, h, "Wq_Raster::BuildBlankImage()", false) != 0) return -1;
    // The starting value is opaque black. An RGB colour overwrites three channels and keeps alpha
    // at 255, while an RGBA colour sets all four.
    unsigned char fill[4] = {0, 0, 0, 255};
    if (colour) {
        const int channels = dataType == WQR_RGBA ? 4 : 3;
        for (int k = 0; k < channels; ++k) {
            // Values are truncated, not rounded: 0.5 gives 127.5 and is stored as 127. The limits
            // are tested before the cast because converting an out-of-range float to unsigned char
            // is undefined, and the negated test is what catches NaN.
            float v = colour[k] * 255.0f;
            // Out-of-range colours saturate rather than wrap; NaN is black.
            fill[k] = !(v > 0.0f) ? 0 : v >= 255.0f ? 255 : static_cast<unsigned char>(v);
        }
    } else if (dataType == WQR_RGBA) {
        // Without a colour, an RGBA image starts as fully transparent black, whereas an RGB one
        // stays opaque black.
        fill[3] = 0;
    }
    // A blank RGB image is opaque.
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    unsigned char* d = data;
    for (std::size_t i = 0; i < pixels; ++i, d += 4) std::memcpy(d, fill, 4);
    return 0;
}

int Wq_Raster::_WriteToImageBuffer(int dx, int dy, const unsigned char* source, int sw, int sh,
                                   int sourceType) {
    // Errors in this method return 1 rather than the -1 used by most others, and ReadFromScreen
    // passes that value on. Callers should test for non-zero.
    if (dx < 0 || dy < 0 || !source) {
        say("Wq_Raster::_WriteToImageBuffer() - ERROR: Illegal destination origin values or no "
            "source buffer.\n");
        say("\tNo data copied.\n");
        return 1;
    }
    if (!HasImage()) {
        say("Wq_Raster::_WriteToImageBuffer() - ERROR: Tried to write to a non-existant "
            "buffer.\n");
        say("\tInitialize an empty buffer with BuildBlankImage(), or load with the "
            "LoadFromXXXX() methods.\n");
        return 1;
    }
    if (sourceType != WQR_RGB && sourceType != WQR_RGBA) {
        say("Wq_Raster::_WriteToImageBuffer() - ERROR: source data type must be WQR_RGB or "
            "WQR_RGBA.\n");
        return 1;
    }
    int cw = std::max(sw, 0);
    int ch = std::max(sh, 0);
    // The sum is formed in long long so that a large offset cannot overflow int. With a width of
    // 100, an offset of 80 and a source 30 wide, the copy is cut to 20 columns; an offset beyond
    // the edge cuts it to none.
    if (static_cast<long long>(dx) + cw > width) {
        say("Wq_Raster::_WriteToImageBuffer() - WARNING: Source data width (" +
            std::to_string(sw) + ") exceeds available dest data width (" +
            std::to_string(static_cast<long long>(width) - dx) + ").  Truncating.\n");
        cw = std::max(width - dx, 0);
    }
    if (static_cast<long long>(dy) + ch > height) {
        say("Wq_Raster::_WriteToImageBuffer() - WARNING: Source data height (" +
            std::to_string(sh) + ") exceeds available dest data height (" +
            std::to_string(static_cast<long long>(height) - dy) + ").  Truncating.\n");
        ch = std::max(height - dy, 0);
    }
    // A negative source size copies nothing (and must not stride rows).
    if (cw == 0 || ch == 0) return 0;
    const std::size_t stride = bytesPerPixel(sourceType);
    for (int r = 0; r < ch; ++r) {
        // Source rows are stepped by the full sw, not the truncated cw, so cut columns are skipped
        // instead of shifting later rows. For an RGB source 30 wide, row 2 starts at byte 180.
        const unsigned char* s = source + static_cast<std::size_t>(r) * sw * stride;
        unsigned char* d = data + (static_cast<std::size_t>(dy + r) * width + dx) * 4;
        for (int c = 0; c < cw; ++c, s += stride, d += 4) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            d[3] = sourceType == WQR_RGBA ? s[3] : 255;
        }
    }
    return 0;
}

// ---------------------------------------------------------------- OpenGL

int Wq_Raster::ReadFromScreen(int x, int y, int w, int h, int dx, int dy) {
    if (!sizeInRange(w, h)) {
        say("Wq_Raster::ReadFromScreen() - Illegal parameter values.\n");
        return -1;
    }
    if (!haveGLContext()) {
        say("Wq_Raster::ReadFromScreen() - No current OpenGL context.\n");
        return -1;
    }
    unsigned char* pixels = allocatePixels(static_cast<std::size_t>(w) * h, false);
    if (!pixels) return -1;
    {
        // The inner block ends the guard straight after the transfer, so the caller's pixel-store
        // state is back before the pixels are used.
        PixelStoreGuard store;
        glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }
    int result;
    // With both offsets non-negative the pixels are pasted into the existing image, which must
    // already be there, and the temporary block is freed. If either is negative, the block becomes
    // the raster's image and ownership passes to _Adopt.
    if (dx >= 0 && dy >= 0) {
        result = _WriteToImageBuffer(dx, dy, pixels, w, h, WQR_RGBA);
        std::free(pixels);
    } else {
        _Adopt(pixels, w, h);
        result = 0;
    }
    return result;
}

int Wq_Raster::SaveToViewport(int x, int y) const {
    if (!HasImage()) {
        say("Wq_Raster::SaveToViewport() - Nothing to draw!\n");
        return -1;
    }
    if (!haveGLContext()) {
        say("Wq_Raster::SaveToViewport() - No current OpenGL context.\n");
        return -1;
    }
    PixelStoreGuard store;
    // The raster position is transformed by the current model-view and projection matrices, so x
    // and y are window pixels only if those are set up that way. OpenGL draws nothing when the
    // position is clipped.
    glRasterPos2i(x, y);
    glDrawPixels(width, height, GL_RGBA, GL_UNSIGNED_BYTE, data);
    return 0;
}

int Wq_Raster::Scale(int newWidth, int newHeight) {
    if (newWidth < 1 || newHeight < 1 || !sizeInRange(newWidth, newHeight)) {
        say("Wq_Raster::Scale() - Illegal parameter values.\n");
        return -1;
    }
    if (!HasImage()) {
        say("Wq_Raster::Scale() - No image to scale!\n");
        return -1;
    }
    if (!haveGLContext()) {
        say("Wq_Raster::Scale() - No current OpenGL context.\n");
        return -1;
    }
    // The result goes into a block of its own because gluScaleImage reads the old pixels while
    // writing the new ones. Until _Adopt below, any failure leaves the current image in place.
    unsigned char* scaled = allocatePixels(static_cast<std::size_t>(newWidth) * newHeight, false);
    if (!scaled) return -1;
    GLint status;
    {
        PixelStoreGuard store;
        status = gluScaleImage(GL_RGBA, width, height, GL_UNSIGNED_BYTE, data, newWidth,
                               newHeight, GL_UNSIGNED_BYTE, scaled);
    }
    // gluScaleImage returns 0 on success and otherwise a GLU error code, which gluErrorString
    // turns into text. The new block has no owner yet, so it has to be freed here.
    if (status != 0) {
        say(std::string("Wq_Raster::Scale() - ") +
            reinterpret_cast<const char*>(gluErrorString(static_cast<GLenum>(status))) + "\n");
        std::free(scaled);
        return -1;
    }
    _Adopt(scaled, newWidth, newHeight);
    return 0;
}

int Wq_Raster::Halve(Wq_Raster& destination) const {
    // Limiting the destination to width / 2 and height / 2 keeps each 2 x 2 block inside the
    // source. A source 5 wide allows at most 2 columns and its last column is not read; a source 1
    // wide or high is always refused.
    if (!HasImage() || !destination.HasImage() || &destination == this ||
        destination.width > width / 2 || destination.height > height / 2) {
        say("Wq_Raster::Halve() - Destination must be an image at most half this size.\n");
        return -1;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < destination.height; ++y) {
        const unsigned char* lower = data + static_cast<std::size_t>(2 * y) * rowBytes;
        const unsigned char* upper = lower + rowBytes;
        unsigned char* d = destination.data + static_cast<std::size_t>(y) * destination.width * 4;
        for (int x = 0; x < destination.width; ++x, lower += 8, upper += 8, d += 4) {
            // Each channel, alpha included, is the mean of four source pixels, summed as int so
            // nothing wraps, then truncated: 10, 11, 12 and 14 add up to 47 and give 11. A
            // destination smaller than half covers only the lower left part of the source.
            for (int k = 0; k < 4; ++k)
                d[k] = static_cast<unsigned char>((lower[k] + lower[4 + k] + upper[k] +
                                                   upper[4 + k]) / 4);
        }
    }
    return 0;
}

int Wq_Raster::SetTransparent(unsigned char r, unsigned char g, unsigned char b,
                              unsigned char a) {
    if (!HasImage()) {
        say("Wq_Raster::SetTransparent() - ERROR: No image to operate on!\n");
        return -1;
    }
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    unsigned char* p = data;
    // Only pixels whose three colour bytes match exactly get the new alpha. Their colour stays, so
    // a later call with the same colour can set a different alpha.
    for (std::size_t i = 0; i < pixels; ++i, p += 4)
        if (p[0] == r && p[1] == g && p[2] == b) p[3] = a;
    return 0;
}

void Wq_Raster::SwapPixelBytes() {
    if (!data) return;
    // Works in place and leaves the bytes in ABGR order, while the other methods go on treating
    // data as RGBA. A second call restores the original order.
    reversePixels(data, static_cast<std::size_t>(width) * height, data);
}
