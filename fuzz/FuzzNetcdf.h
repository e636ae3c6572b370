// The netCDF gate of the harnesses whose readers take netCDF files: netCDF
// allocates what a header claims before checking it, so headers whose
// counts cannot fit in the bytes are turned away first (as the readers'
// own check does), and netCDF's parse of the bytes in memory turns most
// other inputs away cheaply. Debian's HDF5 frees an unset pointer on some
// damaged netCDF-4 files inside the open itself (its fault, not ours): a
// file that is not classic is first opened in a child process, and one
// the child dies on is turned away, so that a campaign goes on fuzzing
// the readers instead of stopping in the library.
#pragma once

#include <fcntl.h>
#include <netcdf.h>
#include <netcdf_mem.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "utilities/NetcdfHeaderCheck.h"

namespace fuzz {

// Whether netCDF opens these bytes in memory.
inline bool netcdfOpensInMemory(const uint8_t* data, size_t size) {
    // nc_open_mem may keep the buffer: give it a copy it can own.
    std::vector<uint8_t> copy(data, data + size);
    int ncid = -1;
    if (nc_open_mem("fuzz.nc", NC_NOWRITE, size, copy.data(), &ncid) != NC_NOERR)
        return false;
    nc_close(ncid);
    return true;
}

// Whether a child process opens these bytes and lives: its report, if
// the library kills it, is silenced and writes no crash file.
inline bool netcdfOpensInChild(const uint8_t* data, size_t size) {
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            dup2(quiet, STDERR_FILENO);
        __sanitizer_set_death_callback(nullptr);
        _exit(netcdfOpensInMemory(data, size) ? 0 : 1);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whether netCDF opens these bytes as a file.
inline bool netcdfOpens(const uint8_t* data, size_t size) {
    if (size == 0 || !netcdfHeaderPlausible(data, size, size))
        return false;
    const bool classic = size >= 3 && data[0] == 'C' && data[1] == 'D' && data[2] == 'F';
    if (!classic && !netcdfOpensInChild(data, size))
        return false;
    return netcdfOpensInMemory(data, size);
}

}  // namespace fuzz
