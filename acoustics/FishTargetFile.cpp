#include "acoustics/FishTargetFile.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "engine/base/NetcdfFile.h"
#include "engine/base/NetcdfLibrary.h"
#include "engine/base/NetcdfVariable.h"

namespace {

constexpr std::size_t recordBytes = sizeof(FishTarget);

// The first value of a variable that must have exactly this netCDF type
// (the format converts none), decoded; false with why when it is not
// there, cannot be decoded or holds no data.
bool readOne(const NetcdfFile& file, const char* name, nc_type wanted, NetcdfVariable::Kind kind, double& into,
             std::string& why) {
    NetcdfVariable variable;
    if (!variable.open(file, name, kind, why))
        return false;
    if (variable.storedType() != wanted) {
        why = variable.quoted() + " is not of type " + (wanted == NC_INT ? "int" : "double");
        return false;
    }
    // A scalar, or the first value of an array.
    const std::vector<size_t> start(variable.lengths().size() + 1, 0), count(variable.lengths().size() + 1, 1);
    double value = 0.0;
    if (!variable.read(start.data(), count.data(), &value, why))
        return false;
    if (std::isnan(value)) {
        why = variable.quoted() + " holds no data";
        return false;
    }
    into = value;
    return true;
}

// Records are read this many at a time, so that what netCDF buffers for a
// read stays small whatever the count.
constexpr std::size_t recordsPerBlock = 65536;

bool readRecords(const NetcdfVariable& records, std::size_t from, std::size_t to, unsigned char* into) {
    std::string ignored;
    for (std::size_t start = from; start < to; start += recordsPerBlock) {
        const size_t origin[2] = {start, 0};
        const size_t edges[2] = {std::min(recordsPerBlock, to - start), recordBytes};
        if (!records.read(origin, edges, into + (start - from) * recordBytes, ignored))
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
Written firstWritten(const NetcdfFile& file, const NetcdfVariable& records, std::size_t count) {
    int noFill = 0;
    unsigned char fill = 0;
    if (file.library().inq_var_fill(file.id(), records.id(), &noFill, &fill) != NC_NOERR)
        return Written::Unreadable;
    std::vector<unsigned char> block(std::min(count, recordsPerBlock) * recordBytes);
    for (std::size_t start = 0; start < count; start += recordsPerBlock) {
        const std::size_t n = std::min(recordsPerBlock, count - start);
        if (!readRecords(records, start, start + n, block.data()))
            return Written::Unreadable;
        const auto end = block.begin() + std::ptrdiff_t(n * recordBytes);
        if (std::find_if(block.begin(), end, [fill](unsigned char b) { return b != fill; }) != end)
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
        if (!file.failure().empty())
            failure += ": " + file.failure();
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
    // The records are bytes as they are: an attribute that would decode
    // them refuses the file, naming it.
    NetcdfVariable records;
    std::string why;
    if (!records.open(file, "targets", NetcdfVariable::Kind::Bytes, why)) {
        failure = loadFailed + (why.rfind("no variable", 0) == 0 ? std::string() : " The " + why + ".");
        return Result::Failed;
    }
    const bool bytes = records.storedType() == NC_BYTE || records.storedType() == NC_UBYTE;
    bool good = bytes && records.dimensionIds().size() == 2 && records.dimensionIds()[0] == countDim &&
                records.dimensionIds()[1] == targetDim;
    std::vector<FishTarget> read;
    if (good && count > 0) {
        switch (firstWritten(file, records, count)) {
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
        good = readRecords(records, 0, count, reinterpret_cast<unsigned char*>(read.data()));
    }
    // The base time in scene seconds, whatever units it counts in.
    double time = 0.0, zone = 0.0, easting = 0.0, northing = 0.0;
    why.clear();
    good = good && readOne(file, "baseTime", NC_DOUBLE, NetcdfVariable::Kind::Time, time, why) &&
           readOne(file, "baseUtmZone", NC_INT, NetcdfVariable::Kind::Values, zone, why) &&
           readOne(file, "baseUtmEasting", NC_DOUBLE, NetcdfVariable::Kind::Values, easting, why) &&
           readOne(file, "baseUtmNorthing", NC_DOUBLE, NetcdfVariable::Kind::Values, northing, why);
    if (good && (zone != std::floor(zone) || std::fabs(zone) > 1000.0)) {
        good = false;
        why = "variable \"baseUtmZone\" is no zone number";
    }
    if (!good) {
        // The format's own message; a value that cannot be decoded is named.
        failure = loadFailed;
        if (!why.empty() && why.rfind("no variable", 0) != 0 && why.find(" is not of type ") == std::string::npos)
            failure += " The " + why + ".";
        return Result::Failed;
    }
    targets = std::move(read);
    baseTime = time;
    baseUtmZone = int(zone);
    baseUtmEasting = easting;
    baseUtmNorthing = northing;
    return Result::Read;
}
