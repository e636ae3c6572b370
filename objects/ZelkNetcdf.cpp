// Terrain tiles whose grids are variables of the netCDF file that holds
// the scene: the element names the variable ("ncvar") and optionally one
// of precomputed normals ("ncnorms"); a series of grids is one variable
// with a record dimension first, the step's record its series index.

#include "objects/Zelk.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/NetcdfFile.h"
#include "engine/base/NetcdfLibrary.h"
#include "engine/scene/Persistence.h"
#include "engine/scene/ScenePaths.h"
#include "kelp/Xml.h"

namespace {

// One variable's shape: its dimension lengths, checked against the grid.
bool variableShape(const NetcdfLibrary& nc, int ncid, int variable, std::vector<size_t>& lengths) {
    int count = 0;
    if (nc.inq_varndims(ncid, variable, &count) != NC_NOERR || count < 1 || count > NC_MAX_VAR_DIMS)
        return false;
    std::vector<int> ids(count);
    if (nc.inq_vardimid(ncid, variable, ids.data()) != NC_NOERR)
        return false;
    lengths.resize(count);
    for (int i = 0; i < count; ++i)
        if (nc.inq_dimlen(ncid, ids[i], &lengths[i]) != NC_NOERR)
            return false;
    return true;
}

// The origin and spacing attributes among a variable's (or the file's).
struct Placement {
    double x = 0.0, y = 0.0, z = 0.0;
    double cellSize = 0.0;
    bool cellSizeGiven = false;

    bool read(const NetcdfLibrary& nc, int ncid, int variable, int count) {
        for (int i = 0; i < count; ++i) {
            char name[NC_MAX_NAME + 1] = {};
            if (nc.inq_attname(ncid, variable, i, name) != NC_NOERR)
                return false;
            double* into = nullptr;
            const std::string word(name);
            if (word == "localx")
                into = &x;
            else if (word == "localy")
                into = &y;
            else if (word == "localz")
                into = &z;
            else if (word == "cellsize")
                into = &cellSize;
            else
                continue;
            nc_type type = NC_NAT;
            size_t length = 0;
            if (nc.inq_att(ncid, variable, name, &type, &length) != NC_NOERR)
                return false;
            // Only numbers place a grid; a text attribute of the name is not one.
            if (length < 1 || type == NC_CHAR || type == NC_STRING)
                continue;
            std::vector<double> values(length);
            if (nc.get_att_double(ncid, variable, name, values.data()) != NC_NOERR)
                continue;
            *into = values[0];
            if (into == &cellSize)
                cellSizeGiven = true;
        }
        return true;
    }
};

// How a grid variable stores its heights. A packed grid (scale_factor or
// add_offset among its attributes, as GMT, GDAL and other CF writers pack
// heights into small integers) stands for stored value times scale_factor
// plus add_offset; a stored value equal to its _FillValue or to one of its
// missing_value values is no data.
struct Packing {
    bool packed = false;
    double scale = 1.0, offset = 0.0;
    std::vector<double> missing;

    // False with why when an attribute of the packing is not a number.
    bool read(const NetcdfLibrary& nc, int ncid, int variable, std::string& why) {
        if (!number(nc, ncid, variable, "scale_factor", scale, why) ||
            !number(nc, ncid, variable, "add_offset", offset, why))
            return false;
        // A grid that is not packed reads its values as they are.
        return !packed ||
               (values(nc, ncid, variable, "_FillValue", why) && values(nc, ncid, variable, "missing_value", why));
    }

    float unpack(double stored) const {
        for (double value : missing)
            if (stored == value || (std::isnan(value) && std::isnan(stored)))
                return 0.0f;
        return static_cast<float>(stored * scale + offset);
    }

private:
    // The attribute's numbers; none when it is absent.
    static bool numbers(const NetcdfLibrary& nc, int ncid, int variable, const char* name,
                        std::vector<double>& into, std::string& why) {
        nc_type type = NC_NAT;
        size_t length = 0;
        if (nc.inq_att(ncid, variable, name, &type, &length) != NC_NOERR)
            return true;
        // A handful at most: a list as long as a file claims is no packing.
        if (length < 1 || length > 16 || type == NC_CHAR || type == NC_STRING) {
            why = std::string("its ") + name + " is not one number";
            return false;
        }
        into.resize(length);
        if (nc.get_att_double(ncid, variable, name, into.data()) != NC_NOERR) {
            why = std::string("its ") + name + " cannot be read as a number";
            return false;
        }
        return true;
    }

    bool number(const NetcdfLibrary& nc, int ncid, int variable, const char* name, double& into,
                std::string& why) {
        std::vector<double> read;
        if (!numbers(nc, ncid, variable, name, read, why))
            return false;
        if (read.empty())
            return true;
        if (read.size() != 1) {
            why = std::string("its ") + name + " is not one number";
            return false;
        }
        if (!std::isfinite(read[0])) {
            why = std::string("its ") + name + " is not a finite number";
            return false;
        }
        into = read[0];
        packed = true;
        return true;
    }

    bool values(const NetcdfLibrary& nc, int ncid, int variable, const char* name, std::string& why) {
        std::vector<double> read;
        if (!numbers(nc, ncid, variable, name, read, why))
            return false;
        missing.insert(missing.end(), read.begin(), read.end());
        return true;
    }
};

}  // namespace

Object* Zelk::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    Object::LoadXML(xml, baseDirectory, sceneNcid);
    std::string grid, norms, fileName;
    if (!xml.getString(grid, "ncvar") || grid.empty()) {
        std::fprintf(stderr, "Zelk: the element names no netCDF grid variable (ncvar) and no file\n");
        return nullptr;
    }
    // The file a netCDF scene or collection gives wins over one named.
    std::shared_ptr<NetcdfFile> named;
    if (sceneNcid < 0 && xml.getFilename(fileName, "ncfile", baseDirectory) && !fileName.empty()) {
        const std::string path = Persistence::nativeOf(scenePaths::joined(baseDirectory, fileName));
        named = NetcdfFile::openShared(path);
        if (!named) {
            std::fprintf(stderr, "Zelk: ncvar \"%s\": the netCDF file %s cannot be opened\n", grid.c_str(),
                         path.c_str());
            return nullptr;
        }
        sceneNcid = named->id();
    }
    if (sceneNcid < 0) {
        std::fprintf(stderr, "Zelk: ncvar \"%s\" names a netCDF variable, but this scene is no netCDF file\n",
                     grid.c_str());
        return nullptr;
    }
    xml.getString(norms, "ncnorms");
    if (loadNetCDF(sceneNcid, grid, norms, getSeriesIndex()) != 0) {
        return nullptr;
    }
    netcdfVariable = grid;
    netcdfNormals = norms;
    if (const std::shared_ptr<NetcdfFile> file = NetcdfFile::sharedById(sceneNcid))
        netcdfFile = file->path();
    return this;
}

bool Zelk::sceneElementState(SceneElementParts& parts, const std::string& basePath) {
    if (netcdfVariable.empty())
        return false;
    parts.attributes.emplace_back("ncvar", netcdfVariable);
    if (!netcdfNormals.empty())
        parts.attributes.emplace_back("ncnorms", netcdfNormals);
    if (!netcdfFile.empty())
        parts.attributes.emplace_back("ncfile", scenePaths::nameForScene(netcdfFile, basePath));
    return true;
}

int Zelk::loadNetCDF(int ncid, const std::string& gridName, const std::string& normsName, int record) {
    const NetcdfLibrary* library = NetcdfLibrary::get();
    if (!library) {
        std::fprintf(stderr, "Zelk: netCDF grid %s cannot be read without the netCDF library\n", gridName.c_str());
        return 1;
    }
    const NetcdfLibrary& nc = *library;
    auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "Zelk: netCDF grid %s: %s\n", gridName.c_str(), why.c_str());
        releaseArrays();
        return 1;
    };
    shape = FULLGRID;
    useAlternateData = false;
    int dimensions = 0, variables = 0, globals = 0, unlimited = -1;
    if (nc.inq(ncid, &dimensions, &variables, &globals, &unlimited) != NC_NOERR)
        return fail("the file cannot be read");
    Placement place;
    if (!place.read(nc, ncid, NC_GLOBAL, globals))
        return fail("the file's attributes cannot be read");

    size_t lengths[2] = {0, 0};
    const char* names[2] = {"col", "row"};
    for (int i = 0; i < 2; ++i) {
        int id = -1;
        if (nc.inq_dimid(ncid, names[i], &id) != NC_NOERR || nc.inq_dimlen(ncid, id, &lengths[i]) != NC_NOERR)
            return fail(std::string("the file has no dimension \"") + names[i] + "\"");
    }
    const size_t c = lengths[0], r = lengths[1];
    if (c < 1 || r < 1 || c > MAX_CELLS || r > MAX_CELLS || c * r > MAX_CELLS)
        return fail("a grid of " + std::to_string(c) + " by " + std::to_string(r) + " cells is empty or over " +
                    std::to_string(MAX_CELLS) + " cells");

    int gridId = -1;
    if (nc.inq_varid(ncid, gridName.c_str(), &gridId) != NC_NOERR)
        return fail("the file has no such variable");
    std::vector<size_t> shapeOf;
    if (!variableShape(nc, ncid, gridId, shapeOf))
        return fail("its shape cannot be read");
    if (record < 0) {
        if (shapeOf.size() != 2 || shapeOf[0] != r || shapeOf[1] != c)
            return fail("it is not a (row, col) grid of " + std::to_string(r) + " by " + std::to_string(c));
    } else if (shapeOf.size() != 3 || shapeOf[1] != r || shapeOf[2] != c) {
        return fail("it is not a (record, row, col) series of " + std::to_string(r) + " by " + std::to_string(c) +
                    " grids");
    } else if (size_t(record) >= shapeOf[0]) {
        return fail("it has no record " + std::to_string(record) + " (it holds " + std::to_string(shapeOf[0]) + ")");
    }
    int gridAttributes = 0;
    if (nc.inq_var(ncid, gridId, nullptr, nullptr, nullptr, nullptr, &gridAttributes) != NC_NOERR ||
        !place.read(nc, ncid, gridId, gridAttributes))
        return fail("its attributes cannot be read");
    const float size = static_cast<float>(place.cellSize);
    if (!place.cellSizeGiven)
        return fail("neither it nor the file gives a cellsize");
    if (!std::isfinite(size) || !(size > 0.0f))
        return fail("its cellsize is not a finite size above 0");
    if (!std::isfinite(place.x) || !std::isfinite(place.y) || !std::isfinite(place.z))
        return fail("its origin (localx, localy, localz) is not finite");

    cols = static_cast<int>(c);
    rows = static_cast<int>(r);
    cellSize = size;
    allocateForLoad(true);
    setPositionXYZ(place.x, place.y, place.z);

    Packing packing;
    std::string packingProblem;
    if (!packing.read(nc, ncid, gridId, packingProblem))
        return fail("it is packed, but " + packingProblem);
    if (!packing.packed) {
        const size_t start3[3] = {size_t(std::max(record, 0)), 0, 0};
        const size_t edges3[3] = {1, r, c};
        const size_t start2[2] = {0, 0};
        const size_t edges2[2] = {r, c};
        const int read = record < 0 ? nc.get_vara_float(ncid, gridId, start2, edges2, heights.data())
                                    : nc.get_vara_float(ncid, gridId, start3, edges3, heights.data());
        if (read != NC_NOERR)
            return fail("its values cannot be read as numbers");
    } else {
        // Stored values are read as they are, a block of a row at a time,
        // and unpacked into the heights.
        const size_t block = std::min(c, size_t(1) << 16);
        std::vector<double> stored(block);
        for (size_t row = 0; row < r; ++row)
            for (size_t column = 0; column < c; column += block) {
                const size_t n = std::min(block, c - column);
                const size_t start[3] = {size_t(std::max(record, 0)), row, column};
                const size_t edges[3] = {1, 1, n};
                const int read = record < 0 ? nc.get_vara_double(ncid, gridId, start + 1, edges + 1, stored.data())
                                            : nc.get_vara_double(ncid, gridId, start, edges, stored.data());
                if (read != NC_NOERR)
                    return fail("its values cannot be read as numbers");
                float* into = heights.data() + row * c + column;
                for (size_t i = 0; i < n; ++i)
                    into[i] = packing.unpack(stored[i]);
            }
    }

    double minimum = 1.0e8, maximum = -1.0e8;
    for (size_t i = 0; i < heights.size(); ++i) {
        const float v = heights[i];
        if (!std::isfinite(v))
            return fail("it holds a value that is not finite at row " + std::to_string(i / c) + ", column " +
                        std::to_string(i % c));
        const double m = std::fabs(v);
        if (m > 0.0) {
            minimum = std::min(minimum, m);
            maximum = std::max(maximum, m);
        }
    }
    // The range of the values as stored, as a text grid keeps it: the
    // tile's z places them.
    if (maximum < minimum)
        minimum = maximum = 0.0;
    setBoundsFromOrigin(minimum, maximum);

    if (!normsName.empty()) {
        int normsId = -1;
        std::vector<size_t> normsShape;
        if (nc.inq_varid(ncid, normsName.c_str(), &normsId) != NC_NOERR)
            return fail("its normals variable " + normsName + " is not in the file");
        if (!variableShape(nc, ncid, normsId, normsShape))
            return fail("the shape of its normals cannot be read");
        const size_t offset = record < 0 ? 0 : 1;
        if (normsShape.size() != 3 + offset || normsShape[offset] != r || normsShape[offset + 1] != c ||
            normsShape[offset + 2] != 3 || (record >= 0 && size_t(record) >= normsShape[0]))
            return fail("its normals " + normsName + " are not three components a cell of the same grid" +
                        (record >= 0 ? " at record " + std::to_string(record) : std::string()));
        const size_t start[4] = {size_t(std::max(record, 0)), 0, 0, 0};
        const size_t edges[4] = {1, r, c, 3};
        const int got = record < 0 ? nc.get_vara_short(ncid, normsId, start + 1, edges + 1, normals.data())
                                   : nc.get_vara_short(ncid, normsId, start, edges, normals.data());
        if (got != NC_NOERR)
            return fail("its normals cannot be read as 16-bit values");
    } else {
        std::fputs("Calculating normals...", stdout);
        computeNormals(normalsOnTheFly ? 1.0f : Object::getHeightExaggeration(), 80);
        std::fputs("Done.\n", stdout);
    }
    computeViewPosition();
    return 0;
}
