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
#include "engine/base/NetcdfVariable.h"
#include "engine/scene/Persistence.h"
#include "engine/scene/ScenePaths.h"
#include "kelp/Xml.h"

namespace {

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

// Precomputed normals in the layout the tile draws: unit components times
// 32767. Each cell's three numbers, as the file's attributes decode them,
// say which they are: none beyond 1 (unit normals packed into 16 bits
// with scale_factor 1/32767, as xarray writes them, or stored as floats)
// are unit components, scaled to that layout and never rounded to whole
// units; larger ones are in the layout already and taken as they are,
// however they are labelled (scale_factor 1 and add_offset 0 change
// nothing). A cell without a value (a fill value or NaN in any component,
// such as a hole in the grid) gets its normal from `fill`. In blocks of
// rows, so that what a block reads aside stays small on a large grid.
template <typename Fill>
bool readNormals(const NetcdfVariable& norms, int record, size_t rows, size_t cols, int16_t* into, Fill fill,
                 std::string& problem) {
    // Unit components stored as 16-bit or single-precision numbers come
    // back a hair beyond 1.
    constexpr float unitMost = 1.001f;
    const size_t offset = record < 0 ? 1 : 0;
    size_t start[4] = {size_t(std::max(record, 0)), 0, 0, 0};
    size_t edges[4] = {1, rows, cols, 3};
    const size_t rowValues = cols * 3;
    const size_t blockRows = std::max<size_t>(1, (size_t(1) << 20) / rowValues);
    std::vector<float> block;
    for (size_t row = 0; row < rows; row += blockRows) {
        start[1] = row;
        edges[1] = std::min(blockRows, rows - row);
        block.resize(edges[1] * rowValues);
        if (!norms.read(start + offset, edges + offset, block.data(), problem))
            return false;
        for (size_t i = 0; i < block.size(); i += 3) {
            const float* value = block.data() + i;
            const size_t r = row + i / rowValues, c = i % rowValues / 3;
            int16_t* out = into + row * rowValues + i;
            if (std::isnan(value[0]) || std::isnan(value[1]) || std::isnan(value[2])) {
                fill(r, c, out);
                continue;
            }
            const float most = std::max({std::fabs(value[0]), std::fabs(value[1]), std::fabs(value[2])});
            const bool unit = most <= unitMost;
            for (int k = 0; k < 3; ++k) {
                float component = unit ? std::clamp(value[k] * 32767.0f, -32767.0f, 32767.0f) : value[k];
                if (!(component > -32768.5f && component < 32767.5f)) {
                    problem = norms.quoted() + " holds a component beyond -32768 to 32767 at row " + std::to_string(r) +
                              ", column " + std::to_string(c);
                    return false;
                }
                // To the nearest (a cast, not a call of the library's:
                // this runs for every component of a large grid).
                out[k] = int16_t(int(component + (component < 0.0f ? -0.5f : 0.5f)));
            }
        }
    }
    return true;
}

}  // namespace

Object* Zelk::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    Object::LoadXML(xml, baseDirectory, sceneNcid);
    std::string grid, norms, fileName;
    // Each refusal is said, and kept as the tile's last error for the
    // scene's report (and a series' report of its steps).
    const auto refuse = [this](const std::string& why) -> Object* {
        std::fprintf(stderr, "Zelk: %s\n", why.c_str());
        setLastError(why);
        return nullptr;
    };
    if (!xml.getString(grid, "ncvar") || grid.empty())
        return refuse("the element names no netCDF grid variable (ncvar) and no file");
    // The file a netCDF scene or collection gives wins over one named.
    std::shared_ptr<NetcdfFile> named;
    if (sceneNcid < 0 && xml.getFilename(fileName, "ncfile", baseDirectory) && !fileName.empty()) {
        const std::string path = Persistence::nativeOf(scenePaths::joined(baseDirectory, fileName));
        std::string failure;
        named = NetcdfFile::openShared(path, &failure);
        if (!named) {
            if (failure.empty())
                failure = "the netCDF file " + path + " cannot be opened";
            return refuse("ncvar \"" + grid + "\": " + failure);
        }
        sceneNcid = named->id();
    }
    if (sceneNcid < 0)
        return refuse("ncvar \"" + grid + "\" names a netCDF variable, but this scene is no netCDF file");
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

std::string Zelk::notMadeAgainByScenes() {
    // A tile of heights made here is written beside the scene.
    if (!getFileName().empty() || !netcdfVariable.empty() || !heights.empty())
        return {};
    return "it holds no grid yet (no file, no heights), without which a tile's element is refused";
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
        const std::string why = "netCDF grid " + gridName + " cannot be read without the netCDF library";
        std::fprintf(stderr, "Zelk: %s\n", why.c_str());
        setLastError(why);
        return 1;
    }
    const NetcdfLibrary& nc = *library;
    auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "Zelk: netCDF grid %s: %s\n", gridName.c_str(), why.c_str());
        setLastError("netCDF grid " + gridName + ": " + why);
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

    // The heights as the file's attributes decode them (packing, unsigned
    // storage, fill and missing values), read in blocks that follow the
    // file's chunking.
    NetcdfVariable grid;
    std::string problem;
    if (!grid.open(nc, ncid, gridName, NetcdfVariable::Kind::Values, problem))
        return fail(problem.rfind("no variable", 0) == 0 ? "the file has no such variable" : problem);
    const int gridId = grid.id();
    const std::vector<size_t>& shapeOf = grid.lengths();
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

    const size_t start3[3] = {size_t(std::max(record, 0)), 0, 0};
    const size_t edges3[3] = {1, r, c};
    if (!grid.read(record < 0 ? start3 + 1 : start3, record < 0 ? edges3 + 1 : edges3, heights.data(), problem))
        return fail("its values cannot be read as numbers");
    // No data is a node without a height.
    for (float& height : heights)
        if (std::isnan(height))
            height = 0.0f;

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
        NetcdfVariable norms;
        if (!norms.open(nc, ncid, normsName, NetcdfVariable::Kind::Values, problem))
            return fail(problem.rfind("no variable", 0) == 0
                            ? "its normals variable " + normsName + " is not in the file"
                            : "its normals: " + problem);
        const std::vector<size_t>& normsShape = norms.lengths();
        const size_t offset = record < 0 ? 0 : 1;
        if (normsShape.size() != 3 + offset || normsShape[offset] != r || normsShape[offset + 1] != c ||
            normsShape[offset + 2] != 3 || (record >= 0 && size_t(record) >= normsShape[0]))
            return fail("its normals " + normsName + " are not three components a cell of the same grid" +
                        (record >= 0 ? " at record " + std::to_string(record) : std::string()));
        // A cell without a normal gets one from its own and its east and
        // north neighbours' heights, as the tile computes them, or faces
        // straight up where any of them has none.
        const float e = normalsOnTheFly ? 1.0f : Object::getHeightExaggeration();
        const auto fill = [&](size_t row, size_t col, int16_t* out) {
            const float* here = heights.data() + row * c;
            if (row + 1 < r && col + 1 < c && here[col] != 0.0f && here[col + 1] != 0.0f && here[c + col] != 0.0f) {
                slopeNormal(std::fabs(here[col]), std::fabs(here[c + col]), std::fabs(here[col + 1]), e, out);
            } else {
                out[0] = out[1] = 0;
                out[2] = 32767;
            }
        };
        if (!readNormals(norms, record, r, c, normals.data(), fill, problem))
            return fail("its normals cannot be read as 16-bit values: " + problem);
    } else {
        std::fputs("Calculating normals...", stdout);
        computeNormals(normalsOnTheFly ? 1.0f : Object::getHeightExaggeration(), 80);
        std::fputs("Done.\n", stdout);
    }
    computeViewPosition();
    return 0;
}
