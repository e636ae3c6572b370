// A look at a netCDF file's header before the netCDF library reads it.
// The library allocates what the header's counts claim (dimensions,
// attributes, variables, the dimensions of a variable) before it checks
// them against the file, so a damaged or hostile file of a few hundred
// bytes can ask for gigabytes. This walks the classic, 64-bit-offset and
// 64-bit-data headers and refuses one whose counts cannot fit in the file.
// It also refuses a file cut short: one shorter than the data its header
// places (for netCDF-4, the end of file its HDF5 superblock records),
// whose missing bytes the library would read as zeros.
#pragma once

#include <cstddef>
#include <string>

// True when the header's counts and data fit in a file of `fileSize`
// bytes whose first `size` bytes are given (or when the bytes are not a
// netCDF header at all: the library then refuses or reads them itself).
bool netcdfHeaderPlausible(const unsigned char* bytes, std::size_t size, std::size_t fileSize);
// The same for a file, its header walked to its end however long (read a
// block at a time, the attributes' values skipped); false when it cannot
// be read or is not a regular file (a FIFO, a device, a folder), which is
// never opened. A refused header is named in `problem` (when given) with
// the file's size and why: cut short (with the size its header needs),
// counts that cannot fit, or more entries than are read here.
bool netcdfFileHeaderPlausible(const std::string& path, std::string* problem = nullptr);

// False only when the file can be read here and carries none of the
// signatures by which the netCDF library knows its formats (classic and
// 64-bit headers, HDF4, HDF5 at the start or at 512, 1024, 2048... bytes
// in): the library would refuse it, so it need not be opened for it. True
// for anything else (a URL, a folder, a FIFO, an unreadable file), which
// is left to the library's gate, the header check above.
bool netcdfSignaturePossible(const std::string& path);
