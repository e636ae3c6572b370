// The header check every netCDF file passes before the library opens it,
// on arbitrary bytes: the classic, 64-bit-offset and 64-bit-data headers
// walked to their end from the file (a block at a time, values skipped)
// and from memory, and HDF5 superblocks at the start or behind a user
// block. The input's last byte makes the file that much longer (0 to 63
// MiB of hole after the bytes), so that counts of millions of entries,
// attributes of many megabytes and data far past the bytes given can
// fit. Both walks read the same bytes alike: what memory finds plausible
// the file does too, and every refusal of a file says why.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <sys/types.h>

#include "fuzz/FuzzSupport.h"
#include "utilities/NetcdfHeaderCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1 << 16))
        return 0;
    const size_t given = size - 1;
    const std::size_t hole = std::size_t(data[given] & 63) << 20;
    fuzz::ScratchFolder& folder = fuzz::ScratchFolder::get();
    const std::string path = folder.write("header.nc", data, given);
    if (hole && truncate(path.c_str(), off_t(given + hole)) != 0)
        return 0;
    const std::size_t fileSize = given + hole;
    std::string problem;
    const bool fromFile = netcdfFileHeaderPlausible(path, &problem);
    const bool fromMemory = netcdfHeaderPlausible(data, given, fileSize);
    // Memory holds only the bytes given: a classic walk that ends within
    // them reads what the file's walk reads. (HDF5 is sought behind a user
    // block only in a file.)
    const bool classic = given >= 3 && data[0] == 'C' && data[1] == 'D' && data[2] == 'F';
    if (classic && fromMemory != fromFile && fromMemory)
        std::abort();
    if (!fromFile && problem.empty())
        std::abort();
    if (fromFile && !problem.empty())
        std::abort();
    return 0;
}
