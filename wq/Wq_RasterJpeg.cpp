#include "wq/Wq_RasterJpeg.h"

#include "wq/Wq_Raster.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

// libjpeg's default error handling ends the process; this one jumps back
// to the operation with the library's message. Warnings are kept quiet,
// except that a premature end of data is remembered so a truncated file
// fails instead of loading with a grey tail.
//
// Each operation below keeps to trivially destructible locals between
// setjmp and its last library call, so the jump skips no destructor.

namespace {

void say(const std::string& text) { std::fputs(text.c_str(), stderr); }

struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    bool truncated;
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

void installErrorManager(ErrorManager& manager) {
    jpeg_std_error(&manager.pub);
    manager.pub.error_exit = errorExit;
    manager.pub.emit_message = emitMessage;
    manager.pub.output_message = outputMessage;
    manager.truncated = false;
    manager.message[0] = '\0';
}

}  // namespace

int Wq_RasterJpeg::Read(Wq_Raster& raster, const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        say(std::string("Failed opening file: ") + path + "\n");
        return -1;
    }
    jpeg_decompress_struct cinfo;
    ErrorManager manager;
    installErrorManager(manager);
    cinfo.err = &manager.pub;
    if (setjmp(manager.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        say(std::string("Wq_Raster::_ReadJPEG() - ") + manager.message + "\n");
        return -1;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    // Components and size are known after the header: refuse what cannot be
    // shown as RGB and what is too large, before anything is allocated.
    if (cinfo.num_components != 1 && cinfo.num_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        say("Wq_Raster::_ReadJPEG() - Unsupported number of colour components: " +
            std::to_string(cinfo.num_components) + "\n");
        return -1;
    }
    if (cinfo.image_width > static_cast<JDIMENSION>(Wq_Raster::kMaxSide) ||
        cinfo.image_height > static_cast<JDIMENSION>(Wq_Raster::kMaxSide) ||
        static_cast<std::size_t>(cinfo.image_width) * cinfo.image_height > Wq_Raster::kMaxPixels) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        say("Wq_Raster::_ReadJPEG() - Image size " + std::to_string(cinfo.image_width) + " x " +
            std::to_string(cinfo.image_height) + " is out of range.\n");
        return -1;
    }
    jpeg_start_decompress(&cinfo);
    const int components = cinfo.output_components;
    if (components != 1 && components != 3) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        say("Wq_Raster::_ReadJPEG() - Unsupported number of colour components: " +
            std::to_string(components) + "\n");
        return -1;
    }
    if (raster._NewImage(static_cast<int>(cinfo.output_width),
                         static_cast<int>(cinfo.output_height), "Wq_Raster::_ReadJPEG()") != 0) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        return -1;
    }
    const int width = raster.width;
    const int height = raster.height;
    // The scanline buffer belongs to the decompressor and goes with it.
    JSAMPARRAY line = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                 JPOOL_IMAGE,
                                                 static_cast<JDIMENSION>(width) * components, 1);
    for (int s = 0; s < height; ++s) {
        JDIMENSION got = jpeg_read_scanlines(&cinfo, line, 1);
        if (got != 1) {
            std::fprintf(stderr, "Wq_Raster::_ReadJPEG() - WARN! %u scanlines read, expected 1!\n",
                         static_cast<unsigned>(got));
            continue;
        }
        const unsigned char* in = line[0];
        unsigned char* p = raster.data + static_cast<std::size_t>(height - 1 - s) * width * 4;
        if (components == 3) {
            for (int x = 0; x < width; ++x, in += 3, p += 4) {
                p[0] = in[0];
                p[1] = in[1];
                p[2] = in[2];
                p[3] = 255;
            }
        } else {
            for (int x = 0; x < width; ++x, ++in, p += 4) {
                p[0] = p[1] = p[2] = in[0];
                p[3] = 255;
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    const bool truncated = manager.truncated;
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    if (truncated) {
        say("Wq_Raster::_ReadJPEG() - Premature end of JPEG file.\n");
        return -1;
    }
    return 0;
}

int Wq_RasterJpeg::Size(const char* path, int& width, int& height) {
    FILE* file = std::fopen(path, "rb");
    if (!file) {
        say(std::string("Failed opening file: ") + path + "\n");
        return -1;
    }
    jpeg_decompress_struct cinfo;
    ErrorManager manager;
    installErrorManager(manager);
    cinfo.err = &manager.pub;
    if (setjmp(manager.jump)) {
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        say(std::string("Wq_Raster::_sizeJPEG() - ") + manager.message + "\n");
        return -1;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    width = static_cast<int>(cinfo.image_width);
    height = static_cast<int>(cinfo.image_height);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    return 0;
}

int Wq_RasterJpeg::Write(const Wq_Raster& raster, FILE* out) {
    jpeg_compress_struct cinfo;
    ErrorManager manager;
    installErrorManager(manager);
    cinfo.err = &manager.pub;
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
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 80, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    JSAMPARRAY line = (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                 JPOOL_IMAGE,
                                                 static_cast<JDIMENSION>(width) * 3, 1);
    for (int y = height - 1; y >= 0; --y) {
        const unsigned char* p = raster.data + static_cast<std::size_t>(y) * width * 4;
        unsigned char* d = line[0];
        for (int x = 0; x < width; ++x, p += 4, d += 3) {
            d[0] = p[0];
            d[1] = p[1];
            d[2] = p[2];
        }
        jpeg_write_scanlines(&cinfo, line, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    if (std::ferror(out)) {
        say("Wq_Raster::_WriteJPEG() - ERROR: File write error!\n");
        return -1;
    }
    return 0;
}
