// SGI (IRIS RGB) images for Wq_Raster: verbatim and run-length storage,
// one byte per channel, one to four channels.
#pragma once

class Wq_Raster;

class Wq_RasterSgi {
public:
    // Reads the file into the raster; the file's first row is the bottom
    // row, as in the raster.
    static int Read(Wq_Raster& raster, const char* path);
};
