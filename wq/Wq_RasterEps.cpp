/*
 * Writes a PostScript program to the caller's stream, which stays open, and then the pixels as hex
 * text. The prologue, operands and colorimage call must come in this order, because the
 * interpreter reads the pixels from the same stream right behind the call. Alpha is dropped.
 */
#include "wq/Wq_RasterEps.h"

#include "wq/Wq_Raster.h"

#include <cstdio>
#include <string>

namespace {

// Defines colorimage in terms of image for printers that lack it.
const char* const kGreyFallback[] = {
    "/bwproc {",
    "    rgbproc",
    "    dup length 3 idiv string 0 3 0 ",
    "    5 -1 roll {",
    "    add 2 1 roll 1 sub dup 0 eq",
    "    { pop 3 idiv 3 -1 roll dup 4 -1 roll dup",
    "       3 1 roll 5 -1 roll } put 1 add 3 0 ",
    "    { 2 1 roll } ifelse",
    "    }forall",
    "    pop pop pop",
    "} def",
    "systemdict /colorimage known not {",
    "   /colorimage {",
    "       pop",
    "       pop",
    "       /rgbproc exch def",
    "       { bwproc } image ",
    "    } def",
    "} if",
};

}  // namespace

int Wq_RasterEps::Write(const Wq_Raster& raster, FILE* out) {
    const int width = raster.GetWidth();
    const int height = raster.GetHeight();
    std::fprintf(out, "%%!PS-Adobe-2.0 EPSF-1.2\n");
    std::fprintf(out, "%%%%Creator: OpenGLpixmap render output\n");
    std::fprintf(out, "%%%%BoundingBox: 0 0 %d %d\n", width, height);
    std::fprintf(out, "%%%%EndComments\n");
    std::fprintf(out, "gsave\n");
    for (const char* line : kGreyFallback) std::fprintf(out, "%s\n", line);
    // Holds one row of RGB bytes; readhexstring skips line breaks, so hex lines need not match
    // rows.
    std::fprintf(out, "/picstr %d string def\n", width * 3);
    std::fprintf(out, "%d %d scale\n", width, height);
    std::fprintf(out, "%d %d %d\n", width, height, 8);
    // Maps the image onto the unit square, which the scale above enlarges to one unit per pixel.
    std::fprintf(out, "[%d 0 0 %d 0 0]\n", width, height);
    std::fprintf(out, "{currentfile picstr readhexstring pop}\n");
    // One data source with three interleaved components; the fallback colorimage pops these two
    // operands before calling image.
    std::fprintf(out, "false %d\n", 3);
    std::fprintf(out, "colorimage\n");

    // Bottom row first, which the image matrix maps to the bottom; 13
    // pixels (78 hex digits) to a line.
    static const char hex[] = "0123456789abcdef";
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    const unsigned char* p = raster.GetData();
    // Room for 78 digits and the newline; fwrite gets the length, so no terminator is needed.
    char line[13 * 6 + 1];
    int used = 0;
    for (std::size_t i = 0; i < pixels; ++i, p += 4) {
        for (int k = 0; k < 3; ++k) {
            line[used++] = hex[p[k] >> 4];
            line[used++] = hex[p[k] & 15];
        }
        if (used == 13 * 6) {
            line[used++] = '\n';
            std::fwrite(line, 1, static_cast<std::size_t>(used), out);
            used = 0;
        }
    }
    // Flushes a partial line: 20 pixels leave 7, or 42 digits.
    if (used > 0) {
        line[used++] = '\n';
        std::fwrite(line, 1, static_cast<std::size_t>(used), out);
    }
    std::fprintf(out, "grestore\n");
    // The error flag is sticky, so one check covers the earlier writes.
    if (std::ferror(out)) {
        std::fputs("Wq_Raster::_WriteEPS() - ERROR: File write error!\n", stderr);
        return -1;
    }
    return 0;
}
