#include "wq/Wq_RasterTiff.h"

#include "wq/Wq_Raster.h"

#include <tiffio.h>

#include <cstdarg>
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
    // libtiff fills the image directly: one packed ABGR word per pixel,
    // unpacked in place below.
    if (raster._NewImage(static_cast<int>(w), static_cast<int>(h), who) != 0) return -1;
    uint32_t* words = reinterpret_cast<uint32_t*>(raster.data);
    if (!TIFFReadRGBAImageOriented(file.Handle(), w, h, words, ORIENTATION_BOTLEFT, 0) ||
        messages.errors) {
        sayLibtiff(who, messages);
        say(std::string(who) + " - Error in TIFFReadRGBAImage().\n");
        return -1;
    }
    const std::size_t pixels = static_cast<std::size_t>(w) * h;
    unsigned char* p = raster.data;
    for (std::size_t i = 0; i < pixels; ++i, p += 4) {
        const uint32_t word = words[i];
        p[0] = static_cast<unsigned char>(TIFFGetR(word));
        p[1] = static_cast<unsigned char>(TIFFGetG(word));
        p[2] = static_cast<unsigned char>(TIFFGetB(word));
        p[3] = static_cast<unsigned char>(TIFFGetA(word));
    }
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
