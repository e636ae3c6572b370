// The netCDF gate of the harnesses whose readers take netCDF files: netCDF
// allocates what a header claims before checking it, so headers whose
// counts cannot fit in the bytes are turned away first (as the readers'
// own check does), and netCDF's parse of the bytes in memory turns most
// other inputs away cheaply. Debian's HDF5 frees an unset pointer on some
// damaged netCDF-4 files inside the open itself, and reads past its heap
// decoding the string attributes of others when the first attribute is
// asked for, and loops for ever reading the dimension scales of yet others
// (its faults, not ours): a file that is not classic is first opened, and
// its attributes asked for, in a child process, and one the child dies on
// or does not finish within a time is turned away, so that a campaign goes
// on fuzzing the readers instead of stopping in the library.
#pragma once

#include <fcntl.h>
#include <netcdf.h>
#include <netcdf_mem.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "utilities/NetcdfHeaderCheck.h"

namespace fuzz {

// Whether netCDF opens these bytes in memory; with askAttributes, after
// asking for the attributes of the file and of each of its variables
// (netCDF-4 reads a group's or a variable's attributes when the first of
// them is asked for).
inline bool netcdfOpensInMemory(const uint8_t* data, size_t size, bool askAttributes = false) {
    // nc_open_mem may keep the buffer: give it a copy it can own.
    std::vector<uint8_t> copy(data, data + size);
    int ncid = -1;
    if (nc_open_mem("fuzz.nc", NC_NOWRITE, size, copy.data(), &ncid) != NC_NOERR)
        return false;
    int variables = 0;
    if (askAttributes && nc_inq_nvars(ncid, &variables) == NC_NOERR) {
        char name[NC_MAX_NAME + 1];
        for (int varid = NC_GLOBAL; varid < variables; ++varid)
            nc_inq_attname(ncid, varid, 0, name);
    }
    nc_close(ncid);
    return true;
}

// The most seconds a child may take to open the bytes and read their
// attributes.
constexpr unsigned childSeconds = 20;

// Whether a child process opens these bytes, reads their attributes and
// lives, within childSeconds: its report, if the library kills it, is
// silenced and writes no crash file.
inline bool netcdfOpensInChild(const uint8_t* data, size_t size) {
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        if (quiet >= 0)
            dup2(quiet, STDERR_FILENO);
        __sanitizer_set_death_callback(nullptr);
        // HDF5 loops for ever on some damaged files: a child still busy
        // after a while is ended (by the alarm's own action, not the
        // fuzzer's handler the child inherited), and its file turned away.
        signal(SIGALRM, SIG_DFL);
        alarm(childSeconds);
        _exit(netcdfOpensInMemory(data, size, true) ? 0 : 1);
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
