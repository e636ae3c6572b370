#include "acoustics/FishTargetFile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/base/NetcdfFile.h"
#include "engine/base/NetcdfLibrary.h"

namespace {

constexpr std::size_t recordBytes = sizeof(FishTarget);

// One value of a variable that must have exactly this netCDF type: the C
// API would otherwise convert it silently.
template <typename Value, typename Getter>
bool readOne(const NetcdfFile& file, const char* name, nc_type wanted, Getter get, Value& into) {
    const NetcdfLibrary& nc = file.library();
    int var = -1, dims = 0;
    nc_type type = NC_NAT;
    if (nc.inq_varid(file.id(), name, &var) != NC_NOERR ||
        nc.inq_vartype(file.id(), var, &type) != NC_NOERR || type != wanted ||
        nc.inq_varndims(file.id(), var, &dims) != NC_NOERR || dims < 0 || dims > NC_MAX_VAR_DIMS)
        return false;
    // A scalar, or the first value of an array.
    std::vector<size_t> start(std::size_t(dims) + 1, 0), count(std::size_t(dims) + 1, 1);
    Value value{};
    if ((nc.*get)(file.id(), var, start.data(), count.data(), &value) != NC_NOERR)
        return false;
    into = value;
    return true;
}

// Records are read this many at a time, so that what netCDF buffers for a
// read stays small whatever the count.
constexpr std::size_t recordsPerBlock = 65536;

bool readRecords(const NetcdfFile& file, int var, std::size_t from, std::size_t to,
                 signed char* into) {
    for (std::size_t start = from; start < to; start += recordsPerBlock) {
        const size_t origin[2] = {start, 0};
        const size_t edges[2] = {std::min(recordsPerBlock, to - start), recordBytes};
        if (file.library().get_vara_schar(file.id(), var, origin, edges,
                                          into + (start - from) * recordBytes) != NC_NOERR)
            return false;
    }
    return true;
}

enum class Written { Found, Never, Unreadable };

// Whether any record of the variable differs from its fill value. A
// variable its writer never wrote reads as the fill value throughout (a
// netCDF-4 file stores nothing for it, so a file of a few kilobytes can
// claim millions of records): that is found a block at a time, before
// room is made for them all.
Written firstWritten(const NetcdfFile& file, int var, std::size_t count) {
    int noFill = 0;
    signed char fill = 0;
    if (file.library().inq_var_fill(file.id(), var, &noFill, &fill) != NC_NOERR)
        return Written::Unreadable;
    std::vector<signed char> block(std::min(count, recordsPerBlock) * recordBytes);
    for (std::size_t start = 0; start < count; start += recordsPerBlock) {
        const std::size_t records = std::min(recordsPerBlock, count - start);
        if (!readRecords(file, var, start, start + records, block.data()))
            return Written::Unreadable;
        const auto end = block.begin() + std::ptrdiff_t(records * recordBytes);
        if (std::find_if(block.begin(), end, [fill](signed char b) { return b != fill; }) != end)
            return Written::Found;
    }
    return Written::Never;
}

}  // namespace

FishTargetFile::Result FishTargetFile::read(const std::string& path) {
    failure.clear();
    if (std::filesystem::path(path).extension().string() != ".nc")
        return Result::NotTargetFile;
    NetcdfFile file(path);
    if (!file.isOpen()) {
        failure = "Error opening netcdf file";
        // A FIFO or a device is refused unopened, by its name.
        std::error_code kind;
        if (std::filesystem::exists(path, kind) && !std::filesystem::is_regular_file(path, kind))
            failure += " " + path + ": not a regular file";
        return Result::Failed;
    }
    const NetcdfLibrary& nc = file.library();
    const int id = file.id();
    int countDim = -1, targetDim = -1, timeDim = -1, positionDim = -1;
    if (nc.inq_dimid(id, "count", &countDim) != NC_NOERR ||
        nc.inq_dimid(id, "target", &targetDim) != NC_NOERR ||
        nc.inq_dimid(id, "time", &timeDim) != NC_NOERR ||
        nc.inq_dimid(id, "position", &positionDim) != NC_NOERR) {
        failure = "Error finding dimensions in netcdf file.";
        return Result::Failed;
    }
    size_t count = 0, recordLength = 0;
    if (nc.inq_dimlen(id, countDim, &count) != NC_NOERR ||
        nc.inq_dimlen(id, targetDim, &recordLength) != NC_NOERR) {
        failure = "Error finding dimensions in netcdf file.";
        return Result::Failed;
    }
    if (recordLength != recordBytes) {
        failure = "Target dimension (" + std::to_string(recordLength) +
                  ") does not match size of fish (" + std::to_string(recordBytes) + ").";
        return Result::Failed;
    }
    const std::string loadFailed = "Error loading fish from netcdf file.";
    // Room is made only for what a school can hold; a classic file stores
    // its records as they are, so they must also fit in its bytes (a
    // netCDF-4 file may compress them into far fewer).
    if (count > recordLimit) {
        failure = loadFailed + " " + std::to_string(count) + " targets, more than the " +
                  std::to_string(recordLimit) + " a school holds.";
        return Result::Failed;
    }
    int format = 0;
    if (nc.inq_format(id, &format) != NC_NOERR) {
        failure = loadFailed;
        return Result::Failed;
    }
    if (format != NC_FORMAT_NETCDF4 && format != NC_FORMAT_NETCDF4_CLASSIC) {
        std::error_code sizeError;
        const std::uintmax_t fileBytes = std::filesystem::file_size(path, sizeError);
        if (sizeError || count > fileBytes / recordBytes) {
            failure = loadFailed;
            return Result::Failed;
        }
    }
    int var = -1, dims = 0, dimIds[2] = {-1, -1};
    nc_type type = NC_NAT;
    bool good = nc.inq_varid(id, "targets", &var) == NC_NOERR &&
                nc.inq_vartype(id, var, &type) == NC_NOERR && type == NC_BYTE &&
                nc.inq_varndims(id, var, &dims) == NC_NOERR && dims == 2 &&
                nc.inq_vardimid(id, var, dimIds) == NC_NOERR && dimIds[0] == countDim &&
                dimIds[1] == targetDim;
    std::vector<FishTarget> read;
    if (good && count > 0) {
        switch (firstWritten(file, var, count)) {
        case Written::Found:
            break;
        case Written::Never:
            failure = loadFailed + " Its " + std::to_string(count) +
                      " targets were never written (the variable holds only its fill value).";
            return Result::Failed;
        case Written::Unreadable:
            failure = loadFailed;
            return Result::Failed;
        }
        read.resize(count);
        good = readRecords(file, var, 0, count, reinterpret_cast<signed char*>(read.data()));
    }
    double time = 0.0, easting = 0.0, northing = 0.0;
    int zone = 0;
    good = good && readOne(file, "baseTime", NC_DOUBLE, &NetcdfLibrary::get_vara_double, time) &&
           readOne(file, "baseUtmZone", NC_INT, &NetcdfLibrary::get_vara_int, zone) &&
           readOne(file, "baseUtmEasting", NC_DOUBLE, &NetcdfLibrary::get_vara_double, easting) &&
           readOne(file, "baseUtmNorthing", NC_DOUBLE, &NetcdfLibrary::get_vara_double, northing);
    if (!good) {
        failure = loadFailed;
        return Result::Failed;
    }
    targets = std::move(read);
    baseTime = time;
    baseUtmZone = zone;
    baseUtmEasting = easting;
    baseUtmNorthing = northing;
    return Result::Read;
}
