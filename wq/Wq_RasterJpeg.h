// JPEG images for Wq_Raster through libjpeg. Library errors return to the
// caller as a message and -1; they never end the process.
#pragma once

#include <cstdio>

class Wq_Raster;

class Wq_RasterJpeg {
public:
    // Reads an RGB or grey JPEG; a truncated file fails.
    static int Read(Wq_Raster& raster, const char* path);
    // Width and height from the header alone.
    static int Size(const char* path, int& width, int& height);
    // Writes the image as an RGB JPEG of quality 80, top row first.
    static int Write(const Wq_Raster& raster, FILE* out);
};
