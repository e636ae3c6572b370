// The fish-school target file on arbitrary bytes: the header check and
// netCDF's own parse in memory turn most inputs away; what it accepts is
// read by the target-file reader (dimensions, each variable's type, counts
// against what a school holds and a classic file's size, a variable never
// written) and by a school,
// whose time window is then moved over the targets.

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "acoustics/FishSchool.h"
#include "fuzz/FuzzNetcdf.h"
#include "fuzz/FuzzSupport.h"

// HDF5, under netCDF-4 files, keeps blocks of a malformed file it gives up
// on: its own, never ours (its frames name it).
extern "C" const char* __lsan_default_suppressions() { return "leak:libhdf5_serial.so\n"; }

namespace {

struct FishFixture {
    int fd = -1;
    std::string file;
    FishFixture() {
        fuzz::quietReaders();
        fd = memfd_create("fish_target_fuzz", 0);
        if (fd >= 0)
            file = fuzz::ScratchFolder::get().link("t.nc", fd);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FishFixture fixture;
    if (fixture.file.empty() || size == 0 || !fuzz::netcdfOpens(data, size))
        return 0;
    if (ftruncate(fixture.fd, 0) != 0 || pwrite(fixture.fd, data, size, 0) != ssize_t(size))
        return 0;
    FishTargetFile reader;
    // A classic file holds its records as they are; a netCDF-4 one may
    // deflate them, and is bounded by what a school holds.
    const bool classic = size >= 3 && data[0] == 'C' && data[1] == 'D' && data[2] == 'F';
    if (reader.read(fixture.file) == FishTargetFile::Result::Read &&
        (reader.getCount() > FishTargetFile::recordLimit ||
         (classic && reader.getCount() > size / sizeof(FishTarget))))
        std::abort();
    FishSchool school(fixture.file);
    if (school.getCount() != reader.getCount())
        std::abort();
    for (double t : {-1e300, school.getBaseTime(), school.getBaseTime() + 10.0, 1e300,
                     std::nan("")}) {
        school.Idle(t);
        if (school.getFirstVisible() > school.getLastVisible() ||
            school.getLastVisible() > school.getCount())
            std::abort();
    }
    return 0;
}
