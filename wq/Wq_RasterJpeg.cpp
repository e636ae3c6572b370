#include "wq/Wq_RasterJpeg.h"

#include "wq/Wq_Raster.h"
#include "wq/Wq_RasterInputFile.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <sys/stat.h>

#include <jerror.h>
#include <jpeglib.h>

// libjpeg's default error handling ends the process; this one jumps back
// to the operation with the library's message. Warnings are kept quiet,
// except that a premature end of data is remembered so a truncated file
// fails instead of loading with a grey tail.
//
// Between a jump point and the last library call it guards, each operation
// below keeps to trivially destructible locals (the input file is opened
// before the jump point, in the same frame), so the jump skips no destructor.

namespace {

void say(const std::string& text) { std::fputs(text.c_str(), stderr); }

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool truncated;
    unsigned long long fileBytes;  // of the file read, for what it can hold
    char message[JMSG_LENGTH_MAX];
};

void errorExit(j_common_ptr info) {
    ErrorManager* manager = reinterpret_cast<ErrorManager*>(info->err);
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

void emitMessage(j_common_ptr info, int level) {
    ErrorManager* manager = reinterpret_cast<ErrorManager*>(info->err);
    if (level < 0) {
        if (info->err->msg_code == JWRN_JPEG_EOF) manager->truncated = true;
        info->err->num_warnings++;
    }
}

void outputMessage(j_common_ptr) {}

jpeg_error_mgr* installErrorManager(ErrorManager& manager) {
    jpeg_std_error(&manager.pub);
    manager.pub.error_exit = errorExit;
    manager.pub.emit_message = emitMessage;
    manager.pub.output_message = outputMessage;
    manager.truncated = false;
    manager.message[0] = '\0';
    return &manager.pub;
}

// Whether a file of fileBytes bytes can hold the image its header claims.
// With Huffman coding every 8 x 8 block of the full-resolution component
// costs at least one bit (its DC code), so a file holds at most 512 pixels
// per byte. That also bounds libjpeg's own whole-image buffer for
// progressive files (every coefficient is kept until the last scan). An
// arithmetic-coded file can describe a flat picture in far fewer bits, so
// no such bound exists for it.
bool fileCanHold(const jpeg_decompress_struct& cinfo, unsigned long long fileBytes) {
    if (cinfo.arith_code) return true;
    const unsigned long long pixels =
        static_cast<unsigned long long>(cinfo.image_width) * cinfo.image_height;
    return pixels <= fileBytes * 512;
}

// The size of the open file, or the largest value when it cannot be told
// (a pipe): then nothing is refused for it.
unsigned long long fileSize(FILE* stream) {
    struct stat info;
    if (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode))
        return ~0ULL / 1024;
    return static_cast<unsigned long long>(info.st_size);
}

// Opens the file, reads its header and hands the decompressor to `body`,
// whose answer it returns; a library error anywhere says "<who> - " and the
// library's message and answers -1. The decompressor and the file are
// released either way. `body` runs below the jump point, so the same rule
// holds for its locals.
template <typename Body>
int decompress(const char* path, const char* who, Body body) {
    Wq_RasterInputFile file(path);
    if (!file.IsOpen()) return -1;
    jpeg_decompress_struct cinfo;
    ErrorManager manager;
    cinfo.err = installErrorManager(manager);
    manager.fileBytes = fileSize(file.Stream());
    if (setjmp(manager.jump)) {
        jpeg_destroy_decompress(&cinfo);
        say(std::string(who) + " - " + manager.message + "\n");
        return -1;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file.Stream());
    jpeg_read_header(&cinfo, TRUE);
    const int result = body(cinfo, manager);
    jpeg_destroy_decompress(&cinfo);
    return result;
}

}  // namespace

int Wq_RasterJpeg::Read(Wq_Raster& raster, const char* path) {
    static const char* const who = "Wq_Raster::_ReadJPEG()";
    return decompress(path, who, [&](jpeg_decompress_struct& cinfo, const ErrorManager& manager) {
        // Components and size are known after the header: refuse what cannot
        // be shown as RGB and what is too large, before anything is allocated.
        if (cinfo.num_components != 1 && cinfo.num_components != 3) {
            say("Wq_Raster::_ReadJPEG() - Unsupported number of colour components: " +
                std::to_string(cinfo.num_components) + "\n");
            return -1;
        }
        if (!Wq_Raster::_SizeFits(who, cinfo.image_width, cinfo.image_height)) return -1;
        const unsigned long long fileBytes = manager.fileBytes;
        if (!fileCanHold(cinfo, fileBytes)) {
            say("Wq_Raster::_ReadJPEG() - Image size " + std::to_string(cinfo.image_width) +
                " x " + std::to_string(cinfo.image_height) + " is more than the file's " +
                std::to_string(fileBytes) + " bytes can hold.\n");
            return -1;
        }
        // Grey and colour both decode straight to opaque RGBA rows of the
        // image (libjpeg sets the alpha byte), so no row is unpacked here.
        cinfo.out_color_space = JCS_EXT_RGBA;
        jpeg_start_decompress(&cinfo);
        if (cinfo.output_components != 4) {
            say("Wq_Raster::_ReadJPEG() - Unsupported number of colour components: " +
                std::to_string(cinfo.output_components) + "\n");
            return -1;
        }
        // Every row is written below (a missing one is cleared), so the image
        // is not cleared first: its pages are only taken as rows arrive.
        if (raster._NewImage(static_cast<int>(cinfo.output_width),
                             static_cast<int>(cinfo.output_height), who, false) != 0)
            return -1;
        const int width = raster.width;
        const int height = raster.height;
        for (int s = 0; s < height; ++s) {
            unsigned char* p = raster.data + static_cast<std::size_t>(height - 1 - s) * width * 4;
            JSAMPROW line = p;
            JDIMENSION got = jpeg_read_scanlines(&cinfo, &line, 1);
            if (got != 1) {
                std::fprintf(stderr,
                             "Wq_Raster::_ReadJPEG() - WARN! %u scanlines read, expected 1!\n",
                             static_cast<unsigned>(got));
                std::memset(p, 0, static_cast<std::size_t>(width) * 4);
                continue;
            }
            // Past the end of the file libjpeg would go on with made-up
            // data down to the last row; the load fails anyway, so stop.
            if (manager.truncated) break;
        }
        if (!manager.truncated) jpeg_finish_decompress(&cinfo);
        if (manager.truncated) {
            say("Wq_Raster::_ReadJPEG() - Premature end of JPEG file.\n");
            return -1;
        }
        return 0;
    });
}

int Wq_RasterJpeg::Size(const char* path, int& width, int& height) {
    return decompress(path, "Wq_Raster::_sizeJPEG()",
                      [&](jpeg_decompress_struct& cinfo, const ErrorManager&) {
                          width = static_cast<int>(cinfo.image_width);
                          height = static_cast<int>(cinfo.image_height);
                          return 0;
                      });
}

int Wq_RasterJpeg::Write(const Wq_Raster& raster, FILE* out) {
    jpeg_compress_struct cinfo;
    ErrorManager manager;
    cinfo.err = installErrorManager(manager);
    if (setjmp(manager.jump)) {
        jpeg_destroy_compress(&cinfo);
        say(std::string("Wq_Raster::_WriteJPEG() - ") + manager.message + "\n");
        return -1;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    const int width = raster.width;
    const int height = raster.height;
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    // The image's rows go in as they are: libjpeg skips the fourth byte.
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_RGBX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 80, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = height - 1; y >= 0; --y) {
        // libjpeg reads the rows it is given and never writes them.
        JSAMPROW line = raster.data + static_cast<std::size_t>(y) * width * 4;
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    if (std::ferror(out)) {
        say("Wq_Raster::_WriteJPEG() - ERROR: File write error!\n");
        return -1;
    }
    return 0;
}
