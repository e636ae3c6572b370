#include "wq/Wq_RasterTiff.h"

#include "wq/Wq_Raster.h"

#include <tiffio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

void say(const std::string& text) { std::fputs(text.c_str(), stderr); }

// What libtiff reported about one file.
struct Messages {
    int errors = 0;
    std::string first;
};

int onError(TIFF*, void* user, const char* module, const char* format, va_list args) {
    Messages* messages = static_cast<Messages*>(user);
    if (messages->errors++ == 0) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        messages->first = std::string(module ? module : "libtiff") + ": " + text;
    }
    return 1;  // handled: libtiff prints nothing itself
}

int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// A libtiff handle whose messages go to `messages`, closed on scope exit.
class TiffFile {
public:
    TiffFile(const char* path, const char* mode, Messages& messages)
        : options(TIFFOpenOptionsAlloc()) {
        TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &messages);
        TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &messages);
        // No single allocation beyond the largest image accepted.
        TIFFOpenOptionsSetMaxSingleMemAlloc(
            options, static_cast<tmsize_t>(Wq_Raster::kMaxPixels * 4));
        tif = TIFFOpenExt(path, mode, options);
    }
    ~TiffFile() { Close(); if (options) TIFFOpenOptionsFree(options); }
    TiffFile(const TiffFile&) = delete;
    TiffFile& operator=(const TiffFile&) = delete;

    TIFF* Handle() const { return tif; }
    void Close() {
        if (tif) TIFFClose(tif);
        tif = nullptr;
    }

private:
    TIFFOpenOptions* options;
    TIFF* tif = nullptr;
};

void sayLibtiff(const char* who, const Messages& messages) {
    if (messages.errors) say(std::string(who) + " - libtiff: " + messages.first + "\n");
}

// The most bytes that one byte of a compression scheme's data can decode
// to, or 0 where no useful bound is known (JPEG, LZMA, ZSTD and others).
uint64_t maxExpansion(TIFF* tif, uint16_t compression) {
    switch (compression) {
    case COMPRESSION_NONE: return 1;
    case COMPRESSION_PACKBITS: return 64;  // two bytes repeat one byte 128 times
    case COMPRESSION_LZW: return 4096;     // a code of 9 bits or more stands for < 4096 bytes
    case COMPRESSION_DEFLATE:
    case COMPRESSION_ADOBE_DEFLATE: return 1032;  // deflate's own limit
    case COMPRESSION_CCITTRLE:
    case COMPRESSION_CCITTRLEW:
    case COMPRESSION_CCITTFAX3:
    case COMPRESSION_CCITTFAX4: {
        // Every row costs at least one bit.
        const uint64_t row = TIFFScanlineSize64(tif);
        return row > 0 ? 8 * row : 0;
    }
    default: return 0;
    }
}

// Whether the file's strips or tiles hold enough data to decode to the
// image its directory claims: their byte counts (as far as they lie in the
// file, and never more than the file) times what the compression can expand
// them to. Checked before anything is allocated.
bool dataCanHold(TIFF* tif, uint64_t fileBytes, uint32_t h) {
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    const uint64_t ratio = maxExpansion(tif, compression);
    if (ratio == 0) return true;
    uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const bool tiled = TIFFIsTiled(tif);
    const uint32_t units = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    // Decoded bytes: whole tiles, or every row (once per plane when the
    // samples lie in planes of their own).
    long double needed = tiled ? static_cast<long double>(TIFFTileSize64(tif)) * units
                               : static_cast<long double>(TIFFScanlineSize64(tif)) * h *
                                     (planar == PLANARCONFIG_SEPARATE ? samples : 1);
    uint64_t held = 0;
    for (uint32_t i = 0; i < units && held < fileBytes; ++i) {
        int failed = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tif, i, &failed);
        const uint64_t count = failed ? 0 : TIFFGetStrileByteCountWithErr(tif, i, &failed);
        if (failed || offset >= fileBytes) continue;
        held += std::min(count, fileBytes - offset);
    }
    held = std::min(held, fileBytes);
    return needed <= static_cast<long double>(held) * ratio;
}

// The size of the file at path; the largest value when it cannot be told.
uint64_t fileSize(const char* path) {
    struct stat info;
    if (!path || stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return ~uint64_t(0) >> 16;
    return static_cast<uint64_t>(info.st_size);
}

}  // namespace

int Wq_RasterTiff::Read(Wq_Raster& raster, const char* path) {
    static const char* const who = "Wq_Raster::_ReadTIFF()";
    Messages messages;
    TiffFile file(path, "rb", messages);
    if (!file.Handle()) {
        sayLibtiff(who, messages);
        say(std::string(who) + " - Error reading TIFF file.\n");
        return -1;
    }
    uint32_t w = 0, h = 0;
    TIFFGetField(file.Handle(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(file.Handle(), TIFFTAG_IMAGELENGTH, &h);
    if (!Wq_Raster::_SizeFits(who, w, h)) return -1;
    const uint64_t fileBytes = fileSize(path);
    if (!dataCanHold(file.Handle(), fileBytes, h)) {
        sayLibtiff(who, messages);
        say(std::string(who) + " - Image size " + std::to_string(w) + " x " + std::to_string(h) +
            " is more than the file's " + std::to_string(fileBytes) + " bytes can hold.\n");
        return -1;
    }
    // libtiff fills the image directly: one packed ABGR word per pixel,
    // which on a little-endian machine already lies in memory as R, G, B, A
    // and elsewhere is unpacked in place below. It writes every pixel of an
    // image it reads whole, so the image is not cleared first; and it stops
    // at the first error, since any error fails the load.
    if (raster._NewImage(static_cast<int>(w), static_cast<int>(h), who, false) != 0) return -1;
    uint32_t* words = reinterpret_cast<uint32_t*>(raster.data);
    if (!TIFFReadRGBAImageOriented(file.Handle(), w, h, words, ORIENTATION_BOTLEFT, 1) ||
        messages.errors) {
        sayLibtiff(who, messages);
        say(std::string(who) + " - Error in TIFFReadRGBAImage().\n");
        return -1;
    }
#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
    const std::size_t pixels = static_cast<std::size_t>(w) * h;
    unsigned char* p = raster.data;
    for (std::size_t i = 0; i < pixels; ++i, p += 4) {
        const uint32_t word = words[i];
        p[0] = static_cast<unsigned char>(TIFFGetR(word));
        p[1] = static_cast<unsigned char>(TIFFGetG(word));
        p[2] = static_cast<unsigned char>(TIFFGetB(word));
        p[3] = static_cast<unsigned char>(TIFFGetA(word));
    }
#endif
    return 0;
}

int Wq_RasterTiff::Size(const char* path, int& width, int& height) {
    Messages messages;
    TiffFile file(path, "rb", messages);
    if (!file.Handle()) {
        sayLibtiff("Wq_Raster::_sizeTIFF()", messages);
        say("Wq_Raster::_sizeTIFF() - Error reading TIFF file.\n");
        return -1;
    }
    uint32_t w = 0, h = 0;
    TIFFGetField(file.Handle(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(file.Handle(), TIFFTAG_IMAGELENGTH, &h);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return 0;
}

int Wq_RasterTiff::Write(const Wq_Raster& raster, const char* path, bool littleEndian) {
    static const char* const who = "Wq_Raster::_WriteTIFF()";
    Messages messages;
    TiffFile file(path, littleEndian ? "wl" : "wb", messages);
    TIFF* tif = file.Handle();
    if (!tif) {
        sayLibtiff(who, messages);
        say(std::string(who) + " - Error opening file.\n");
        return -1;
    }
    const int width = raster.width;
    const int height = raster.height;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_BOTLEFT);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);

    std::vector<unsigned char> line(static_cast<std::size_t>(width) * 3);
    bool ok = true;
    for (int y = 0; y < height && ok; ++y) {
        Wq_Raster::_PackRGB(raster.data + static_cast<std::size_t>(y) * width * 4,
                            static_cast<std::size_t>(width), line.data());
        ok = TIFFWriteEncodedStrip(tif, TIFFComputeStrip(tif, static_cast<uint32_t>(y), 0),
                                   line.data(), static_cast<tmsize_t>(line.size())) >= 0;
    }
    // Closing writes the directory; its errors count too.
    file.Close();
    if (!ok || messages.errors) {
        sayLibtiff(who, messages);
        say(std::string(who) + " - Error writing strip data.\n");
        return -1;
    }
    return 0;
}
