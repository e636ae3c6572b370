// A fish-school target file for the acoustics tests: the netCDF layout the
// reader expects (a byte variable of (count, target) records, the base
// time and the UTM zone, easting and northing the targets are relative
// to), or one bent as the shape says.
#pragma once

#include <gtest/gtest.h>
#include <netcdf.h>

#include <string>
#include <vector>

#include "acoustics/FishTargetFile.h"

namespace acoustics_test {

struct FishFileShape {
    std::size_t targetLength = 20;
    nc_type baseTimeType = NC_DOUBLE;
    bool withPosition = true;
    bool withTargets = true;
    double baseTime = 5000.0;
    int zone = 27;
    double easting = 500000.0;
    double northing = 7100000.0;
    // netCDF-4 with the targets deflated.
    bool compressed = false;
    // The count dimension's length when not 0 (the targets are then not
    // written).
    std::size_t declaredCount = 0;
};

inline void writeFishFile(const std::string& path, const std::vector<FishTarget>& targets,
                          const FishFileShape& shape = {}) {
    int id = -1, count = -1, record = -1, time = -1, position = -1;
    ASSERT_EQ(nc_create(path.c_str(), shape.compressed ? NC_CLOBBER | NC_NETCDF4 : NC_CLOBBER, &id),
              NC_NOERR);
    nc_def_dim(id, "count", shape.declaredCount ? shape.declaredCount : targets.size(), &count);
    nc_def_dim(id, "target", shape.targetLength, &record);
    nc_def_dim(id, "time", 1, &time);
    if (shape.withPosition)
        nc_def_dim(id, "position", 3, &position);
    int var = -1, baseTime = -1, zone = -1, east = -1, north = -1;
    const int dims[2] = {count, record};
    if (shape.withTargets)
        nc_def_var(id, "targets", NC_BYTE, 2, dims, &var);
    if (shape.withTargets && shape.compressed)
        nc_def_var_deflate(id, var, 1, 1, 9);
    nc_def_var(id, "baseTime", shape.baseTimeType, 0, nullptr, &baseTime);
    nc_def_var(id, "baseUtmZone", NC_INT, 0, nullptr, &zone);
    nc_def_var(id, "baseUtmEasting", NC_DOUBLE, 0, nullptr, &east);
    nc_def_var(id, "baseUtmNorthing", NC_DOUBLE, 0, nullptr, &north);
    ASSERT_EQ(nc_enddef(id), NC_NOERR);
    if (shape.withTargets && !targets.empty() && shape.targetLength == 20 && !shape.declaredCount)
        nc_put_var_schar(id, var, reinterpret_cast<const signed char*>(targets.data()));
    if (shape.baseTimeType == NC_DOUBLE) {
        nc_put_var_double(id, baseTime, &shape.baseTime);
    } else {
        const float asFloat = static_cast<float>(shape.baseTime);
        nc_put_var_float(id, baseTime, &asFloat);
    }
    nc_put_var_int(id, zone, &shape.zone);
    nc_put_var_double(id, east, &shape.easting);
    nc_put_var_double(id, north, &shape.northing);
    ASSERT_EQ(nc_close(id), NC_NOERR);
}

}  // namespace acoustics_test
