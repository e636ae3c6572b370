// The netCDF gate of the harnesses whose readers take netCDF files: netCDF
// allocates what a header claims before checking it, so headers whose
// counts cannot fit in the bytes are turned away first (as the readers'
// own check does), and netCDF's parse of the bytes in memory turns most
// other inputs away cheaply.
#pragma once

#include <netcdf.h>
#include <netcdf_mem.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "utilities/NetcdfHeaderCheck.h"

namespace fuzz {

// Whether netCDF opens these bytes as a file.
inline bool netcdfOpens(const uint8_t* data, size_t size) {
    if (size == 0 || !netcdfHeaderPlausible(data, size, size))
        return false;
    // nc_open_mem may keep the buffer: give it a copy it can own.
    std::vector<uint8_t> copy(data, data + size);
    int ncid = -1;
    if (nc_open_mem("fuzz.nc", NC_NOWRITE, size, copy.data(), &ncid) != NC_NOERR)
        return false;
    nc_close(ncid);
    return true;
}

}  // namespace fuzz
