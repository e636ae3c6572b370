// A look at a netCDF file's header before the netCDF library reads it.
// The library allocates what the header's counts claim (dimensions,
// attributes, variables, the dimensions of a variable) before it checks
// them against the file, so a damaged or hostile file of a few hundred
// bytes can ask for gigabytes. This walks the classic, 64-bit-offset and
// 64-bit-data headers and refuses one whose counts cannot fit in the file.
// netCDF-4 (HDF5) files are left to their own library.
#pragma once

#include <cstddef>
#include <string>

// True when the header's counts fit in a file of `fileSize` bytes whose
// first `size` bytes are given (or when the bytes are not a classic
// netCDF header at all: the library then refuses or reads them itself).
bool netcdfHeaderPlausible(const unsigned char* bytes, std::size_t size, std::size_t fileSize);
// The same for a file; false when it cannot be read.
bool netcdfFileHeaderPlausible(const std::string& path);
