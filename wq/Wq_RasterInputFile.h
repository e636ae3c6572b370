// A file a raster reader reads from: opened in binary mode and closed when
// the object goes. A file that cannot be opened is reported on the standard
// error stream as "Failed opening file: " and its path.
#pragma once

#include <cstdio>

class Wq_RasterInputFile {
public:
    explicit Wq_RasterInputFile(const char* path);
    ~Wq_RasterInputFile();
    Wq_RasterInputFile(const Wq_RasterInputFile&) = delete;
    Wq_RasterInputFile& operator=(const Wq_RasterInputFile&) = delete;

    bool IsOpen() const { return stream != nullptr; }
    FILE* Stream() const { return stream; }

private:
    FILE* stream;
};
