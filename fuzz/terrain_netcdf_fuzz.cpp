// Terrain tiles, netCDF data collections and series of grids reading
// small netCDF files built in memory from the input: dimension names and
// sizes, the grid variable's type and shape, the placing and decoding
// attributes (on the file or the variable, of any type, _Unsigned as any
// text), a normals variable with its own packing and fill values, the
// record asked for, and the series' time axis with its units and
// calendar text.
// The first bytes choose the layout; the rest fills the values.

#include <netcdf.h>
#include <netcdf_mem.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/NetcdfFile.h"
#include "fuzz/FuzzScene.h"
#include "fuzz/FuzzSupport.h"
#include "kelp/Xml.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "objects/NetCDF.h"
#include "objects/TimeVaryingObject.h"
#include "objects/Zelk.h"

namespace {

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data(data), size(size) {}
    uint8_t next() { return at < size ? data[at++] : 0; }
    double number() {
        float value = 0;
        uint8_t raw[4] = {next(), next(), next(), next()};
        std::memcpy(&value, raw, 4);
        return value;
    }

private:
    const uint8_t* data;
    size_t size, at = 0;
};

const nc_type types[] = {NC_FLOAT, NC_DOUBLE, NC_SHORT, NC_INT, NC_BYTE, NC_CHAR};

// The file's bytes, or empty when netCDF refused the layout.
std::vector<uint8_t> build(Bytes& in, int& record, bool& withNorms) {
    int ncid = -1;
    if (nc_create_mem("terrain.nc", NC_CLOBBER, 4096, &ncid) != NC_NOERR)
        return {};
    const uint8_t layout = in.next();
    const size_t rows = in.next() % 7, cols = in.next() % 7, steps = in.next() % 4 + 1;
    int row = -1, col = -1, time = -1, three = -1;
    nc_def_dim(ncid, (layout & 1) ? "rows" : "row", rows ? rows : NC_UNLIMITED, &row);
    nc_def_dim(ncid, (layout & 2) ? "cols" : "col", cols, &col);
    nc_def_dim(ncid, "time", steps, &time);
    nc_def_dim(ncid, "three", 3, &three);
    const int shape = in.next() % 5;
    int dims[4] = {row, col, 0, 0};
    int count = 2;
    if (shape == 1) {
        dims[0] = time, dims[1] = row, dims[2] = col, count = 3;
    } else if (shape == 2) {
        count = 1;
    } else if (shape == 3) {
        dims[0] = col, dims[1] = row;
    } else if (shape == 4) {
        dims[0] = time, dims[1] = row, dims[2] = col, dims[3] = three, count = 4;
    }
    int grid = -1;
    nc_def_var(ncid, "grid", types[in.next() % 6], count, dims, &grid);
    withNorms = in.next() & 1;
    int norms = -1;
    if (withNorms) {
        int normDims[4] = {row, col, three, 0};
        int normCount = 3;
        if (count == 3) {
            normDims[0] = time, normDims[1] = row, normDims[2] = col, normDims[3] = three, normCount = 4;
        }
        nc_def_var(ncid, "norms", types[in.next() % 6], normCount, normDims, &norms);
    }
    const char* names[] = {"localx",       "localy",     "localz",     "cellsize",     "scale_factor",
                           "add_offset",   "_FillValue", "missing_value", "_Unsigned"};
    for (const char* name : names) {
        const uint8_t how = in.next();
        const int owner = (how & 1) ? grid : NC_GLOBAL;
        if (how & 2)
            continue;
        if (how & 4) {
            static const char* const words[] = {"abc", "true", "false", "TRUE"};
            const char* word = words[(how >> 3) % 4];
            nc_put_att_text(ncid, owner, name, std::strlen(word), word);
        } else {
            const double values[2] = {in.number(), in.number()};
            nc_put_att_double(ncid, owner, name, types[(how >> 3) % 5], (how & 0x80) ? 2 : 1, values);
        }
    }
    // The normals' own decoding: packed (units or the layout, a packing
    // that changes nothing), filled where they hold no data.
    if (withNorms)
        for (const char* name : {"scale_factor", "add_offset", "_FillValue", "missing_value", "_Unsigned"}) {
            const uint8_t how = in.next();
            if (how & 1)
                continue;
            if (how & 2) {
                nc_put_att_text(ncid, norms, name, 4, "true");
                continue;
            }
            static const double usual[] = {1.0 / 32767, 1.0, 0.0, -32768.0};
            const double value = (how & 4) ? usual[(how >> 3) % 4] : in.number();
            nc_put_att_double(ncid, norms, name, types[(how >> 5) % 5], 1, &value);
        }
    // The series' time axis: its type, and its units and calendar as the
    // input spells them or as common writers do.
    int timeVar = -1;
    nc_def_var(ncid, "time", types[in.next() % 5], 1, &time, &timeVar);
    static const char* const units[] = {"days since 1900-01-01", "hours since 2024-01-01 00:00:00 +05:00",
                                        "seconds since 1970-01-01T00:00:00Z", "months since 2000-01-01", ""};
    static const char* const calendars[] = {"standard", "proleptic_gregorian", "noleap", "gregorian"};
    const uint8_t timeHow = in.next();
    if (timeHow & 1) {
        std::string text;
        for (int n = in.next() % 48; n > 0; --n)
            text += char(in.next());
        nc_put_att_text(ncid, timeVar, "units", text.size(), text.data());
    } else if (timeHow & 2) {
        nc_put_att_text(ncid, timeVar, "units", std::strlen(units[(timeHow >> 2) % 5]), units[(timeHow >> 2) % 5]);
    }
    if (timeHow & 0x20)
        nc_put_att_text(ncid, timeVar, "calendar", std::strlen(calendars[(timeHow >> 6) % 4]),
                        calendars[(timeHow >> 6) % 4]);
    nc_enddef(ncid);
    // Values for whatever the variables hold: as many as the input gives.
    for (int variable : {grid, withNorms ? norms : grid, timeVar}) {
        int ndims = 0, ids[NC_MAX_VAR_DIMS];
        nc_inq_varndims(ncid, variable, &ndims);
        nc_inq_vardimid(ncid, variable, ids);
        size_t total = 1, edges[NC_MAX_VAR_DIMS], start[NC_MAX_VAR_DIMS] = {};
        for (int d = 0; d < ndims; ++d) {
            nc_inq_dimlen(ncid, ids[d], &edges[d]);
            if (edges[d] == 0)
                edges[d] = 1;  // the record dimension grows by what is written
            total *= edges[d];
        }
        if (total > 4096)
            continue;
        std::vector<double> values(total);
        for (double& v : values)
            v = (in.next() & 1) ? in.number() : double(in.next());
        nc_put_vara_double(ncid, variable, start, edges, values.data());
    }
    record = static_cast<int8_t>(in.next()) % 5;
    NC_memio memory{};
    if (nc_close_memio(ncid, &memory) != NC_NOERR)
        return {};
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(memory.memory),
                               static_cast<uint8_t*>(memory.memory) + memory.size);
    std::free(memory.memory);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    static fuzz::SceneInterpreter* tcl = new fuzz::SceneInterpreter();
    (void)tcl;
    fuzz::quietReaders();
    Bytes in(data, size);
    int record = -1;
    bool withNorms = false;
    const std::vector<uint8_t> bytes = build(in, record, withNorms);
    if (bytes.empty())
        return 0;
    fuzz::ScratchFolder& folder = fuzz::ScratchFolder::get();
    const std::string path = folder.write("terrain.nc", bytes.data(), bytes.size());
    {
        NetcdfFile file(path);
        if (!file.isOpen())
            return 0;
        Zelk tile;
        if (tile.loadNetCDF(file.id(), "grid", withNorms ? "norms" : "", record) == 0 && tile.hasHeights()) {
            tile.getHeight(tile.getCellSize() * 0.5, tile.getCellSize() * 0.5, nullptr, false);
            tile.getValue(0, 0, tile.getCellSize() * 2, 2);
        }
    }
    // The same file behind a collection with two tiles and a stranger.
    kelp::Xml xml;
    const std::string element = std::string("<Object type=\"NetCDF\" ncfile=\"terrain.nc\">") +
                                "<Object type=\"Zelk\" ncvar=\"grid\"" + (withNorms ? " ncnorms=\"norms\"" : "") +
                                "/><Object type=\"Zelk\" ncvar=\"norms\"/><Object type=\"Dtm\"/></Object>";
    if (!xml.parseText(element))
        return 0;
    auto* collection = new NetCDF();
    if (Object* loaded = collection->LoadXML(xml, folder.path(), -1))
        loaded->release();
    // And as a series of its records, at the times its axis gives.
    kelp::Xml seriesXml;
    if (!seriesXml.parseText("<Object type=\"TimeVaryingObject\" ncvar=\"grid\" ncfile=\"terrain.nc\"/>"))
        return 0;
    auto* series = static_cast<TimeVaryingObject*>(ObjectTypeRegistry::create("TimeVaryingObject"));
    if (series->LoadXML(seriesXml, folder.path(), -1))
        for (double t : {-1e300, 0.0, 1704067200.0, 1e300})
            series->getObjectAt(t);
    series->markForDeletion();
    series->removeObject(nullptr);
    series->release();
    return 0;
}
