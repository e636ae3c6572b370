/*
 * Ties a stream to an object's lifetime, so readers can return early without closing it.
 */
#include "wq/Wq_RasterInputFile.h"

#include <string>

Wq_RasterInputFile::Wq_RasterInputFile(const char* path)
    : stream(path ? std::fopen(path, "rb") : nullptr) {
    // A null path is reported with an empty name.
    if (!stream)
        std::fputs((std::string("Failed opening file: ") + (path ? path : "") + "\n").c_str(),
                   stderr);
}

Wq_RasterInputFile::~Wq_RasterInputFile() {
    if (stream) std::fclose(stream);
}
