// Netpbm images for Wq_Raster: plain PBM, PGM and PPM, raw PGM and PPM in,
// raw PPM out.
#pragma once

#include <cstdio>

class Wq_Raster;

class Wq_RasterNetpbm {
public:
    // Reads a file of the given type (Wq_Raster::PPM1, PPM2, PPM3, PPM5 or
    // PPM6) into the raster, the file's first row becoming the top row.
    // Samples are scaled from the file's maximum value to 0..255.
    static int Read(Wq_Raster& raster, const char* path, int type);
    // Writes the image as raw PPM, top row first, to an open stream.
    static int WriteRaw(const Wq_Raster& raster, FILE* out);
};
