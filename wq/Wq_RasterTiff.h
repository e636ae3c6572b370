// TIFF images for Wq_Raster through libtiff. libtiff's errors and warnings
// are collected per file instead of going to the standard error stream; an
// error while reading or writing fails the operation with its text.
#pragma once

class Wq_Raster;

class Wq_RasterTiff {
public:
    // Reads any TIFF libtiff can turn into RGBA, bottom row first.
    static int Read(Wq_Raster& raster, const char* path);
    // Width and length tags.
    static int Size(const char* path, int& width, int& height);
    // Writes 8-bit RGB, LZW with horizontal differencing, one row per strip,
    // bottom row first (orientation bottom-left), in big-endian byte order
    // or, when asked, little-endian.
    static int Write(const Wq_Raster& raster, const char* path, bool littleEndian);
};
