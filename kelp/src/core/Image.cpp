/*
 * Reads PNG, JPEG and TIFF images into a raster of 8-bit RGBA pixels and writes such a raster back
 * to those formats. Loading picks the decoder by the leading bytes, saving picks the writer by the
 * file extension. Row 0 of the raster is the bottom of the picture, so each decoder and writer
 * turns the rows over on the way. The helpers report failure through a null or false result and an
 * error string, which Load, LoadFromMemory and Save keep in the image's error member. A failed
 * load leaves the earlier raster in place.
 */
#include "kelp/Image.h"

#include "kelp/ReplacingName.h"

#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
#include <png.h>
#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace kelp {

namespace {

// Files larger than this are not read into memory.
constexpr std::size_t kMaxFileBytes = std::size_t(1) << 30;

using PixelRaster = Raster<Pixel>;

// --- PNG ---------------------------------------------------------------

std::shared_ptr<PixelRaster> decodePng(const std::uint8_t* bytes, std::size_t length,
                                       std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng's simplified interface expects a zeroed structure with only the version set before
    // reading begins.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes, length)) {
        error = std::string("PNG: ") + image.message;
        return nullptr;
    }
    image.format = PNG_FORMAT_RGBA;
    // The header gives the size before any pixel is decoded, so an impossible size is refused
    // before memory is taken for it.
    if (!PixelRaster::fits(image.width, image.height) || image.width == 0 || image.height == 0) {
        png_image_free(&image);
        error = "PNG: image size out of range";
        return nullptr;
    }
    auto raster = std::make_shared<PixelRaster>(image.width, image.height);
    // A negative stride stores the rows bottom-up.
    const png_int_32 stride = -png_int_32(image.width * 4);
    // With a negative stride libpng still takes the lowest address of the buffer and works out the
    // last row itself, so begin() is right here. For a width of 10 the stride is -40: picture row
    // 0 lands in the highest raster row.
    if (!png_image_finish_read(&image, nullptr, raster->begin(), stride, nullptr)) {
        error = std::string("PNG: ") + image.message;
        png_image_free(&image);
        return nullptr;
    }
    return raster;
}

// --- JPEG --------------------------------------------------------------

struct JpegError {
    // This must stay the first member: the callbacks get a pointer to the manager and cast it to
    // the whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool truncated;
};

// libjpeg requires that error_exit does not return. The message is formatted before the jump,
// while the library's state still describes the error, and read at the setjmp.
void jpegFail(j_common_ptr info) {
    JpegError* err = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings are not printed; a file that ends early is remembered, since
// libjpeg would hand back the missing rows as grey.
void jpegQuiet(j_common_ptr info, int level) {
    // Warnings arrive with a negative level, trace messages with zero or more. Warnings other than
    // the early end are dropped, and decoding goes on.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        reinterpret_cast<JpegError*>(info->err)->truncated = true;
}

// libjpeg's error manager with its errors jumping back to us and its warnings
// kept quiet, in place of printing and exiting.
jpeg_error_mgr* quietJpegErrors(JpegError& err) {
    jpeg_std_error(&err.manager);
    err.manager.error_exit = jpegFail;
    err.manager.emit_message = jpegQuiet;
    err.message[0] = '\0';
    err.truncated = false;
    return &err.manager;
}

// Decodes into `raster`, which the caller owns, so that nothing with a
// destructor lives between setjmp and a longjmp.
bool decodeJpegInto(const std::uint8_t* bytes, std::size_t length, PixelRaster& raster,
                    std::vector<JSAMPLE>& line, std::string& error) {
    jpeg_decompress_struct info;
    JpegError err;
    info.err = quietJpegErrors(err);
    // Reached a second time when jpegFail() jumps back. The jump target must be set before the
    // first libjpeg call that can fail, and it is valid only while this function is running.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        error = std::string("JPEG: ") + err.message;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes, static_cast<unsigned long>(length));
    jpeg_read_header(&info, TRUE);
    // libjpeg turns YCCK into CMYK but neither of them into RGB, so both are read as four channels
    // and converted below. The choice must follow jpeg_read_header(), which sets its own default
    // output colour space.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    // Fills in the output size and component count without starting to decode, so that the size
    // can be checked and both buffers allocated first.
    jpeg_calc_output_dimensions(&info);
    if (info.output_width == 0 || info.output_height == 0 ||
        !PixelRaster::fits(info.output_width, info.output_height)) {
        jpeg_destroy_decompress(&info);
        error = "JPEG: image size out of range";
        return false;
    }
    // Allocation may throw; these run before any decoding that can jump.
    raster.resize(info.output_width, info.output_height);
    line.resize(std::size_t(info.output_width) * info.output_components);
    jpeg_start_decompress(&info);
    const std::size_t h = info.output_height;
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = line.data();
        const std::size_t y = info.output_scanline;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            break;
        Pixel* out = raster.row(h - 1 - y);
        for (std::size_t x = 0; x < info.output_width; ++x) {
            const JSAMPLE* in = line.data() + x * info.output_components;
            if (cmyk) {
                // Adobe writes inverted CMYK.
                const unsigned k = in[3];
                // Being inverted, 255 means no ink, so colour times black gives the light that is
                // left. With in[0] = 200 and k = 128 red is 25600 / 255, which is 100 in whole
                // numbers.
                out[x] = Pixel(std::uint8_t(in[0] * k / 255), std::uint8_t(in[1] * k / 255),
                               std::uint8_t(in[2] * k / 255), 255);
            } else {
                out[x] = Pixel(in[0], in[1], in[2], 255);
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    // Tested only after jpeg_finish_decompress(), since reading on to the end marker can also run
    // out of data.
    if (err.truncated) {
        error = "JPEG: the file ends before the image";
        return false;
    }
    return true;
}

std::shared_ptr<PixelRaster> decodeJpeg(const std::uint8_t* bytes, std::size_t length,
                                        std::string& error) {
    auto raster = std::make_shared<PixelRaster>();
    std::vector<JSAMPLE> line;
    // On failure the raster may already be sized and partly filled; it is dropped here and does
    // not reach the caller.
    if (!decodeJpegInto(bytes, length, *raster, line, error))
        return nullptr;
    return raster;
}

// --- TIFF --------------------------------------------------------------

struct MemoryFile {
    // The bytes are borrowed from the caller and must outlive the TIFF handle that reads through
    // this record.
    const std::uint8_t* bytes;
    std::size_t length;
    std::size_t position;
};

tmsize_t memRead(thandle_t handle, void* buffer, tmsize_t size) {
    MemoryFile* file = static_cast<MemoryFile*>(handle);
    // A seek may leave the position past the end. Testing that first keeps the subtraction below
    // from wrapping round; the read then returns 0, as at the end of a file.
    if (size <= 0 || file->position >= file->length)
        return 0;
    const std::size_t n = std::min<std::size_t>(std::size_t(size), file->length - file->position);
    std::memcpy(buffer, file->bytes + file->position, n);
    file->position += n;
    return tmsize_t(n);
}
tmsize_t memWrite(thandle_t, void*, tmsize_t) { return 0; }
toff_t memSeek(thandle_t handle, toff_t offset, int whence) {
    MemoryFile* file = static_cast<MemoryFile*>(handle);
    std::size_t base = 0;
    if (whence == SEEK_CUR)
        base = file->position;
    else if (whence == SEEK_END)
        base = file->length;
    // toff_t is unsigned, so this bound also turns away huge offsets before they are added to the
    // base.
    if (offset > kMaxFileBytes * 4)
        return toff_t(-1);
    file->position = base + std::size_t(offset);
    return file->position;
}
int memClose(thandle_t) { return 0; }
toff_t memSize(thandle_t handle) { return static_cast<MemoryFile*>(handle)->length; }
// Returning 0 says the data cannot be mapped, which makes libtiff fetch it through memRead().
int memMap(thandle_t, void**, toff_t*) { return 0; }
void memUnmap(thandle_t, void*, toff_t) {}

// Keeps only the latest message, cut to fit the buffer. Returning 1 tells libtiff the message has
// been dealt with, so its global handler does not print it as well.
int tiffHandler(TIFF*, void* user, const char* module, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    if (user)
        *static_cast<std::string*>(user) = std::string("TIFF: ") + text;
    return 1;
}
int tiffQuiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

std::shared_ptr<PixelRaster> decodeTiff(const std::uint8_t* bytes, std::size_t length,
                                        std::string& error) {
    MemoryFile file{bytes, length, 0};
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffHandler, &error);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffQuiet, nullptr);
    // The limit is in bytes, at four per pixel: a single allocation inside libtiff may be as large
    // as the largest raster but no larger, whatever sizes a damaged file claims.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(PixelRaster::kMaxElements) * 4);
    TIFF* tif = TIFFClientOpenExt("memory", "rm", &file, memRead, memWrite, memSeek, memClose,
                                  memSize, memMap, memUnmap, options);
    // libtiff copies the settings into the handle when it opens, so the options can go at once,
    // whether or not the open succeeded.
    TIFFOpenOptionsFree(options);
    if (!tif) {
        if (error.empty())
            error = "TIFF: cannot open";
        return nullptr;
    }
    // Starting from 0 lets a file without these tags fall into the size check below.
    std::uint32_t w = 0, h = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
    if (w == 0 || h == 0 || !PixelRaster::fits(w, h)) {
        TIFFClose(tif);
        error = "TIFF: image size out of range";
        return nullptr;
    }
    // From here any error a codec reports makes the file damaged, though
    // some codecs go on past damaged data with blank or grey rows.
    error.clear();
    // Plain 8-bit RGB or RGBA strips are read as they are: the RGBA
    // interface would premultiply an unassociated alpha and lose colour.
    std::uint16_t bits = 0, samples = 0, photometric = 0, planar = 0;
    // The defaulted getter supplies the TIFF default when a tag is absent. Photometric has no
    // default, so it stays 0 if absent, which is not RGB, and the file takes the general path.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    // The last condition ties libtiff's scanline size to the line buffer: a width of 10 with 3
    // samples must give exactly 30 bytes, or TIFFReadScanline() could write a different amount
    // than the buffer holds.
    if (!TIFFIsTiled(tif) && bits == 8 && (samples == 3 || samples == 4) &&
        photometric == PHOTOMETRIC_RGB && planar == PLANARCONFIG_CONTIG &&
        TIFFScanlineSize(tif) == tmsize_t(w) * samples) {
        auto raster = std::make_shared<PixelRaster>(w, h);
        std::vector<std::uint8_t> line(std::size_t(w) * samples);
        for (std::uint32_t y = 0; y < h; ++y) {
            // A codec may report an error and still return success, so the error string is tested
            // after each line too.
            if (TIFFReadScanline(tif, line.data(), y, 0) < 0 || !error.empty()) {
                TIFFClose(tif);
                if (error.empty())
                    error = "TIFF: cannot read the image";
                return nullptr;
            }
            Pixel* out = raster->row(h - 1 - y);
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::uint8_t* in = line.data() + std::size_t(x) * samples;
                out[x] = Pixel(in[0], in[1], in[2], samples == 4 ? in[3] : 255);
            }
        }
        TIFFClose(tif);
        return raster;
    }
    // TIFFRGBAImageOK() writes its reason into a buffer that it expects to hold 1024 characters.
    char why[1024] = "";
    if (!TIFFRGBAImageOK(tif, why)) {
        TIFFClose(tif);
        error = std::string("TIFF: ") + why;
        return nullptr;
    }
    auto raster = std::make_shared<PixelRaster>(w, h);
    // Packed ABGR words are R, G, B, A bytes on a little-endian machine.
    static_assert(sizeof(Pixel) == sizeof(std::uint32_t), "pixel is one word");
    // A strip or tile that cannot be decoded stops the read.
    const int ok = TIFFReadRGBAImageOriented(tif, w, h,
                                             reinterpret_cast<std::uint32_t*>(raster->begin()),
                                             ORIENTATION_BOTLEFT, 1);
    TIFFClose(tif);
    if (!ok || !error.empty()) {
        if (error.empty())
            error = "TIFF: cannot read the image";
        return nullptr;
    }
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    // On a big-endian machine the same word lies in memory as A, B, G, R, so r holds alpha and g
    // holds blue until the outer and inner pairs are swapped.
    for (Pixel& p : *raster) {
        std::swap(p.r, p.a);
        std::swap(p.g, p.b);
    }
#endif
    return raster;
}

// --- saving ------------------------------------------------------------

// Rows top-down, as files store them.
std::vector<std::uint8_t> topDownBytes(const PixelRaster& raster, int channels) {
    std::vector<std::uint8_t> out(raster.width() * raster.height() * channels);
    std::uint8_t* o = out.data();
    // The index is unsigned, so it is tested before being decremented: a height of 3 visits rows
    // 2, 1, 0, and a height of 0 visits none.
    for (std::size_t j = raster.height(); j-- > 0;) {
        const Pixel* p = raster.row(j);
        for (std::size_t x = 0; x < raster.width(); ++x) {
            *o++ = p[x].r;
            *o++ = p[x].g;
            *o++ = p[x].b;
            // With three channels the alpha is dropped, not blended, so transparent pixels keep
            // their stored colour in a JPEG.
            if (channels == 4)
                *o++ = p[x].a;
        }
    }
    return out;
}

bool writePng(const char* path, const PixelRaster& raster, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(raster.width());
    image.height = png_uint_32(raster.height());
    image.format = PNG_FORMAT_RGBA;
    // The negative stride tells libpng that the rows lie bottom-up, so the raster is written
    // straight from memory without a turned copy.
    const png_int_32 stride = -png_int_32(raster.width() * 4);
    if (!png_image_write_to_file(&image, path, 0, raster.begin(), stride, nullptr)) {
        error = std::string("PNG: ") + image.message;
        return false;
    }
    return true;
}

// Takes the file and the byte buffer from writeJpeg(), which owns both. A longjmp back into this
// function therefore skips neither the buffer's destructor nor the closing of the file.
bool writeJpegStream(FILE* out, const PixelRaster& raster, const std::vector<std::uint8_t>& rgb,
                     std::string& error) {
    jpeg_compress_struct info;
    JpegError err;
    info.err = quietJpegErrors(err);
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        error = std::string("JPEG: ") + err.message;
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = JDIMENSION(raster.width());
    info.image_height = JDIMENSION(raster.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, which must be set before; the quality changes
    // those defaults and so comes after.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    const std::size_t stride = raster.width() * 3;
    while (info.next_scanline < info.image_height) {
        // jpeg_write_scanlines() advances next_scanline, which moves the loop on. The cast only
        // satisfies its parameter type; the compressor reads the row.
        JSAMPROW row = const_cast<JSAMPLE*>(rgb.data() + info.next_scanline * stride);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

bool writeJpeg(const char* path, const PixelRaster& raster, std::string& error) {
    FILE* out = std::fopen(path, "wb");
    if (!out) {
        error = std::string("cannot open for writing: ") + std::strerror(errno);
        return false;
    }
    const std::vector<std::uint8_t> rgb = topDownBytes(raster, 3);
    bool ok = writeJpegStream(out, raster, rgb, error);
    // Closing writes out what is still buffered, so a full disk may show up only here. The error
    // string then stays empty, and Save() supplies the text and the system's reason.
    if (std::fclose(out) != 0)
        ok = false;
    return ok;
}

bool writeTiff(const char* path, const PixelRaster& raster, std::string& error) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiffHandler, &error);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiffQuiet, nullptr);
    TIFF* tif = TIFFOpenExt(path, "w", options);
    TIFFOpenOptionsFree(options);
    // No message is made here: libtiff's own has gone into the error string through tiffHandler().
    if (!tif)
        return false;
    const std::uint32_t w = std::uint32_t(raster.width()), h = std::uint32_t(raster.height());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Marks the fourth sample as alpha that has not been multiplied into the colours. A file
    // written this way is read back through the plain scanline path of decodeTiff(), with its
    // colours unchanged.
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
    // The default strip size is worked out from the bytes in a scanline, so width, samples and
    // bits must be set before this.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    std::vector<std::uint8_t> bytes = topDownBytes(raster, 4);
    bool ok = true;
    for (std::uint32_t y = 0; y < h && ok; ++y)
        ok = TIFFWriteScanline(tif, bytes.data() + std::size_t(y) * w * 4, y, 0) >= 0;
    // The last strip and the directory are written here; TIFFClose would
    // write them too but cannot say that it failed.
    ok = ok && TIFFFlush(tif) == 1;
    TIFFClose(tif);
    return ok;
}

}  // namespace

// Each length test stands before the bytes it guards, so short or empty input gives UNKNOWN
// without being read past its end.
Image::Format Image::DetectFormat(const std::uint8_t* bytes, std::size_t length) {
    static const std::uint8_t png[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (length >= 8 && std::memcmp(bytes, png, 8) == 0)
        return PNG;
    if (length >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF)
        return JPEG;
    // The two byte orders store the same 16-bit number differently: after "II" 42 is the bytes 42,
    // 0, and after "MM" it is 0, 42.
    if (length >= 4 && ((bytes[0] == 'I' && bytes[1] == 'I' && (bytes[2] == 42 || bytes[2] == 43) &&
                         bytes[3] == 0) ||
                        (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 &&
                         (bytes[3] == 42 || bytes[3] == 43))))
        return TIFF;
    return UNKNOWN;
}

bool Image::Load(const std::string& path) {
    error.clear();
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0) {
        // Tested before the chunk is added, so the buffer does not grow past the limit: exactly
        // kMaxFileBytes is accepted, one byte more is refused.
        if (bytes.size() + n > kMaxFileBytes) {
            std::fclose(in);
            error = path + ": file too large";
            return false;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    // fread() returns 0 both at the end and on an error, so only ferror() tells a whole file from
    // a cut one, and it must be asked before the file is closed.
    const bool readError = std::ferror(in) != 0;
    std::fclose(in);
    if (readError) {
        error = path + ": read error";
        return false;
    }
    return LoadFromMemory(bytes.data(), bytes.size());
}

bool Image::LoadFromMemory(const std::uint8_t* bytes, std::size_t length) {
    error.clear();
    std::shared_ptr<PixelRaster> decoded;
    // Allocating a raster may throw even when its size is in range; that becomes an ordinary
    // failure with a message.
    try {
        switch (DetectFormat(bytes, length)) {
        case PNG: decoded = decodePng(bytes, length, error); break;
        case JPEG: decoded = decodeJpeg(bytes, length, error); break;
        case TIFF: decoded = decodeTiff(bytes, length, error); break;
        default: error = "not a PNG, JPEG or TIFF image";
        }
    } catch (const std::exception& e) {
        error = std::string("image too large: ") + e.what();
        decoded.reset();
    }
    if (!decoded)
        return false;
    // The old raster is replaced only now, once decoding has fully succeeded.
    raster = std::move(decoded);
    return true;
}

bool Image::Save(const std::string& path) const {
    error.clear();
    if (!raster || raster->empty()) {
        error = "no image to save";
        return false;
    }
    const std::string ext = ReplacingName::LowerExtension(path);
    bool (*writer)(const char*, const PixelRaster&, std::string&) = nullptr;
    if (ext == "png")
        writer = writePng;
    else if (ext == "jpg" || ext == "jpeg")
        writer = writeJpeg;
    else if (ext == "tif" || ext == "tiff")
        writer = writeTiff;
    // The extension is settled before any file is created, so an unknown one leaves the disk
    // untouched.
    if (!writer) {
        error = "unknown image extension: " + path;
        return false;
    }
    // Written as every file of ours is: complete or not at all, through a
    // link into the file it names, a read-only file refused.
    ReplacingName name(path, ".part");
    const int made = name.Create(std::nullopt, true);
    if (made < 0) {
        error = "cannot write " + path + ": " + name.Error();
        return false;
    }
    ::close(made);
    // Cleared so that a value left by an earlier call is not taken for the cause of a failed
    // write.
    errno = 0;
    if (!writer(name.Temporary().c_str(), *raster, error)) {
        // Saved at once, because the string work and calls that follow may change errno.
        const int cause = errno;
        if (error.empty())
            error = "cannot write " + path;
        // The system's reason (a full disk, a file size limit), which the
        // image libraries' own messages leave out.
        if (cause != 0 && error.find(std::strerror(cause)) == std::string::npos)
            error += std::string(" (") + std::strerror(cause) + ")";
        return false;
    }
    // The finished image takes its final name only here, after the writer has closed the temporary
    // file, so a failed write does not reach this step.
    if (!name.Place()) {
        error = path + ": " + name.Error();
        return false;
    }
    return true;
}

}  // namespace kelp
