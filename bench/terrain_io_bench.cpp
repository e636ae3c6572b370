// Elevation grids from disk, ours beside GDAL reading the same file in the
// same run (bytes of the file a second, and the arrays each side holds):
// - a 1201 x 1201 USGS DEM written by GDAL's own writer: our Dtm load
//   (fields, profiles, scaling, normals) beside GDAL's USGSDEM read;
// - a 30-arc-second tile (4800 x 6000 big-endian samples): our read of the
//   samples beside GDAL's EHdr read, and our whole load (projection of its
//   28.8 million samples and normals) beside GDAL's read plus PROJ
//   projecting the same points;
// - a 4096 x 4096 netCDF grid: our tile's read (checks, range, normals)
//   beside GDAL's netCDF read and netCDF's own nc_get_vara_float;
// - a 1000 x 36000 grid held in one zlib chunk of 72 MB, packed as 16-bit
//   integers with scale_factor, add_offset and _FillValue: our tile's load
//   beside the floor of the same grid stored as floats in one chunk. The
//   packed run fails when a load costs more than three times the floor's
//   or its heights are not the decoded numbers;
// - a series of 40 packed 600 x 1500 grids (scale_factor, add_offset,
//   _FillValue) in one zlib chunk of 72 MB, loaded as a time-varying
//   object loads it from its file, beside the same series chunked one
//   step a chunk. The one-chunk run fails when its load costs more than
//   twice the other's or a step is not its decoded heights;
// - a 2048 x 2048 grid with its normals stored raw, and packed as unit
//   normals with holes: our tile's load with them beside netCDF's own
//   reads of the heights and the stored normals. Each fails above five
//   times that floor, or when a normal is not the stored one;
// - a classic header of 20 MB (a long history): the check every file
//   passes before the library opens it beside the library's own open,
//   failing above half of it.
// The generated files go to a scratch folder below the temporary
// directory and are removed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gdal.h>
#include <netcdf.h>
#include <proj.h>
#include <unistd.h>

#include "engine/base/NetcdfFile.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/events/CategoryNodes.h"
#include "kelp/Xml.h"
#include "main/ObjectTypes.h"
#include "objects/Dtm.h"
#include "objects/Srtm.h"
#include "objects/TimeVaryingObject.h"
#include "objects/Zelk.h"
#include "utilities/NetcdfHeaderCheck.h"

namespace fs = std::filesystem;

namespace {

struct IoScratch {
    fs::path folder;
    IoScratch() {
        folder = fs::temp_directory_path() / ("terrain_io_bench_" + std::to_string(getpid()));
        fs::create_directories(folder);
        GDALAllRegister();
        ProjectionSpec::init();
    }
    ~IoScratch() {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
};

IoScratch& scratch() {
    static IoScratch folder;
    return folder;
}

double fileBytes(const fs::path& file) {
    std::error_code missing;
    const auto size = fs::file_size(file, missing);
    return missing ? 0.0 : static_cast<double>(size);
}

// Stdout and stderr of the readers' progress lines go nowhere while timed.
struct Quiet {
    Quiet() {
        std::fflush(stdout);
        std::fflush(stderr);
        out = dup(1);
        err = dup(2);
        FILE* null = std::fopen("/dev/null", "w");
        dup2(fileno(null), 1);
        dup2(fileno(null), 2);
        std::fclose(null);
    }
    ~Quiet() {
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(out, 1);
        dup2(err, 2);
        close(out);
        close(err);
    }
    int out, err;
};

const fs::path& demFile() {
    static fs::path file;
    if (!file.empty())
        return file;
    scratch();
    const int n = 1201;
    GDALDatasetH source = GDALCreate(GDALGetDriverByName("MEM"), "", n, n, 1, GDT_Int16, nullptr);
    const double step = 3.0 / 3600.0;
    double transform[6] = {-71.0 - step / 2, step, 0, 43.0 + step / 2, 0, -step};
    GDALSetGeoTransform(source, transform);
    GDALSetProjection(source, "EPSG:4326");
    std::vector<int16_t> values(size_t(n) * n);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            values[size_t(r) * n + c] = int16_t(400 + 300 * std::sin(r * 0.01) * std::cos(c * 0.013));
    GDALRasterIO(GDALGetRasterBand(source, 1), GF_Write, 0, 0, n, n, values.data(), n, n, GDT_Int16, 0, 0);
    file = scratch().folder / "model.dem";
    GDALClose(GDALCreateCopy(GDALGetDriverByName("USGSDEM"), file.string().c_str(), source, FALSE, nullptr, nullptr,
                             nullptr));
    GDALClose(source);
    return file;
}

const fs::path& srtmFile() {
    static fs::path file;
    if (!file.empty())
        return file;
    file = scratch().folder / "e020n40.Bathymetry.srtm";
    std::vector<char> bytes(Srtm::FILE_BYTES);
    for (size_t i = 0; i < bytes.size() / 2; ++i) {
        const int16_t v = int16_t(2000 * std::sin(double(i % 4800) * 0.002) - double(i / 4800));
        bytes[2 * i] = char(uint16_t(v) >> 8);
        bytes[2 * i + 1] = char(uint16_t(v) & 0xff);
    }
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    std::ofstream(scratch().folder / "e020n40.Bathymetry.hdr")
        << "BYTEORDER M\nLAYOUT BIL\nNROWS 6000\nNCOLS 4800\nNBANDS 1\nNBITS 16\nPIXELTYPE SIGNEDINT\n"
           "ULXMAP 20.004166666666667\nULYMAP 39.995833333333333\nXDIM 0.008333333333333\n"
           "YDIM 0.008333333333333\n";
    return file;
}

const fs::path& netcdfFile() {
    static fs::path file;
    if (!file.empty())
        return file;
    file = scratch().folder / "grid.nc";
    const size_t n = 4096;
    int ncid = -1, dims[2], grid = -1;
    nc_create(file.string().c_str(), NC_CLOBBER | NC_64BIT_OFFSET, &ncid);
    nc_def_dim(ncid, "row", n, &dims[0]);
    nc_def_dim(ncid, "col", n, &dims[1]);
    nc_def_var(ncid, "depth", NC_FLOAT, 2, dims, &grid);
    const double cell = 10.0;
    nc_put_att_double(ncid, NC_GLOBAL, "cellsize", NC_DOUBLE, 1, &cell);
    nc_enddef(ncid);
    std::vector<float> values(n * n);
    for (size_t r = 0; r < n; ++r)
        for (size_t c = 0; c < n; ++c)
            values[r * n + c] = float(3000 + 500 * std::sin(r * 0.01) * std::cos(c * 0.02));
    nc_put_var_float(ncid, grid, values.data());
    nc_close(ncid);
    return file;
}

// A 2048 x 2048 grid with its normals stored beside it twice, as unit
// components times 32767: "raw" as they are, "unit" packed as xarray
// packs unit normals (scale_factor 1/32767) with _FillValue -32768 at
// every 1000th cell, as over holes.
constexpr size_t normalsSide = 2048;
int16_t storedNormal(size_t r, size_t c, int k) {
    const double dx = std::sin(double(r) * 0.01) * 0.3, dy = std::cos(double(c) * 0.02) * 0.3;
    const double length = std::sqrt(1.0 + dx * dx + dy * dy);
    return int16_t(std::trunc(32767.0 * (k == 0 ? dx : k == 1 ? dy : 1.0) / length));
}
bool normalHoled(size_t r, size_t c) { return (r * normalsSide + c) % 1000 == 3; }

const fs::path& normalsFile() {
    static fs::path file;
    if (!file.empty())
        return file;
    file = scratch().folder / "normals.nc";
    const size_t n = normalsSide;
    int ncid = -1, dims[3], grid = -1, raw = -1, unit = -1;
    nc_create(file.string().c_str(), NC_CLOBBER | NC_64BIT_OFFSET, &ncid);
    nc_def_dim(ncid, "row", n, &dims[0]);
    nc_def_dim(ncid, "col", n, &dims[1]);
    nc_def_dim(ncid, "three", 3, &dims[2]);
    nc_def_var(ncid, "depth", NC_FLOAT, 2, dims, &grid);
    nc_def_var(ncid, "raw", NC_SHORT, 3, dims, &raw);
    nc_def_var(ncid, "unit", NC_SHORT, 3, dims, &unit);
    const double cell = 10.0, scale = 1.0 / 32767;
    const short fill = -32768;
    nc_put_att_double(ncid, NC_GLOBAL, "cellsize", NC_DOUBLE, 1, &cell);
    nc_put_att_double(ncid, unit, "scale_factor", NC_DOUBLE, 1, &scale);
    nc_put_att_short(ncid, unit, "_FillValue", NC_SHORT, 1, &fill);
    nc_enddef(ncid);
    std::vector<float> heights(n * n);
    std::vector<int16_t> normals(n * n * 3);
    for (size_t r = 0; r < n; ++r)
        for (size_t c = 0; c < n; ++c) {
            heights[r * n + c] = float(3000 + 500 * std::sin(r * 0.01) * std::cos(c * 0.02));
            for (int k = 0; k < 3; ++k)
                normals[(r * n + c) * 3 + k] = storedNormal(r, c, k);
        }
    nc_put_var_float(ncid, grid, heights.data());
    nc_put_var_short(ncid, raw, normals.data());
    for (size_t r = 0; r < n; ++r)
        for (size_t c = 0; c < n; ++c)
            if (normalHoled(r, c))
                std::fill_n(normals.begin() + (r * n + c) * 3, 3, fill);
    nc_put_var_short(ncid, unit, normals.data());
    nc_close(ncid);
    return file;
}

// A tile loaded with the normals variable given, or false.
bool loadNormals(const char* variable, Zelk& tile) {
    Quiet quiet;
    NetcdfFile open(normalsFile().string());
    return open.isOpen() && tile.loadNetCDF(open.id(), "depth", variable, -1) == 0;
}

// Whether every cell of the tile holds the stored normal (a holed one the
// normal its heights give, never the fill value).
bool holdsStoredNormals(const Zelk& tile, bool holes) {
    for (size_t r = 0; r < normalsSide; ++r)
        for (size_t c = 0; c < normalsSide; ++c) {
            const short n[3] = {tile.getNormalX(int(c), int(r)), tile.getNormalY(int(c), int(r)),
                                tile.getNormalZ(int(c), int(r))};
            if (holes && normalHoled(r, c) ? n[2] <= 0
                                           : n[0] != storedNormal(r, c, 0) || n[1] != storedNormal(r, c, 1) ||
                                                 n[2] != storedNormal(r, c, 2))
                return false;
        }
    return true;
}

// The floor: netCDF's own reads of the heights and the normals as stored.
bool readNormalsFloor(const char* variable) {
    int ncid = -1, grid = -1, norms = -1;
    std::vector<float> heights(normalsSide * normalsSide);
    std::vector<short> normals(normalsSide * normalsSide * 3);
    const bool read = nc_open(normalsFile().string().c_str(), NC_NOWRITE, &ncid) == NC_NOERR &&
                      nc_inq_varid(ncid, "depth", &grid) == NC_NOERR &&
                      nc_inq_varid(ncid, variable, &norms) == NC_NOERR &&
                      nc_get_var_float(ncid, grid, heights.data()) == NC_NOERR &&
                      nc_get_var_short(ncid, norms, normals.data()) == NC_NOERR;
    nc_close(ncid);
    benchmark::DoNotOptimize(normals.data());
    return read;
}

// A classic file of a 30 x 40 grid whose global history is 20 MB long
// (tools append to it).
const fs::path& longHeaderFile() {
    static fs::path file;
    if (!file.empty())
        return file;
    file = scratch().folder / "long_header.nc";
    int ncid = -1, dims[2], grid = -1;
    nc_create(file.string().c_str(), NC_CLOBBER, &ncid);
    nc_def_dim(ncid, "row", 30, &dims[0]);
    nc_def_dim(ncid, "col", 40, &dims[1]);
    nc_def_var(ncid, "flat", NC_FLOAT, 2, dims, &grid);
    const std::string history(20000000, 'h');
    nc_put_att_text(ncid, NC_GLOBAL, "history", history.size(), history.data());
    nc_enddef(ncid);
    const std::vector<float> values(1200, 1.0f);
    nc_put_var_float(ncid, grid, values.data());
    nc_close(ncid);
    return file;
}

// The heights of the one-chunk grids: node (r, c) of the packed grid
// stores chunkStored(r, c) (the fill value -32768 at every 1000th node),
// which stands for 100 + 0.5 times it; the float grid stores those heights
// (0 where the packed one has no data).
constexpr size_t chunkRows = 1000, chunkCols = 36000;
int16_t chunkStored(size_t r, size_t c) {
    if ((r * chunkCols + c) % 1000 == 7)
        return -32768;
    return int16_t(2000 + 1800 * std::sin(double(r) * 0.01) * std::cos(double(c) * 0.003));
}
float chunkHeight(size_t r, size_t c) {
    const int16_t stored = chunkStored(r, c);
    return stored == -32768 ? 0.0f : float(stored * 0.5 + 100.0);
}

const fs::path& oneChunkFile(bool packed) {
    static fs::path files[2];
    fs::path& file = files[packed ? 1 : 0];
    if (!file.empty())
        return file;
    file = scratch().folder / (packed ? "packed-chunk.nc" : "float-chunk.nc");
    int ncid = -1, dims[2], grid = -1;
    nc_create(file.string().c_str(), NC_CLOBBER | NC_NETCDF4, &ncid);
    nc_def_dim(ncid, "row", chunkRows, &dims[0]);
    nc_def_dim(ncid, "col", chunkCols, &dims[1]);
    nc_def_var(ncid, "depth", packed ? NC_SHORT : NC_FLOAT, 2, dims, &grid);
    const size_t chunks[2] = {chunkRows, chunkCols};
    nc_def_var_chunking(ncid, grid, NC_CHUNKED, chunks);
    nc_def_var_deflate(ncid, grid, 0, 1, 1);
    if (packed) {
        const double scale = 0.5, offset = 100.0;
        const int16_t fill = -32768;
        nc_put_att_double(ncid, grid, "scale_factor", NC_DOUBLE, 1, &scale);
        nc_put_att_double(ncid, grid, "add_offset", NC_DOUBLE, 1, &offset);
        nc_put_att_short(ncid, grid, "_FillValue", NC_SHORT, 1, &fill);
    }
    const double cell = 10.0;
    nc_put_att_double(ncid, NC_GLOBAL, "cellsize", NC_DOUBLE, 1, &cell);
    nc_enddef(ncid);
    if (packed) {
        std::vector<int16_t> values(chunkRows * chunkCols);
        for (size_t r = 0; r < chunkRows; ++r)
            for (size_t c = 0; c < chunkCols; ++c)
                values[r * chunkCols + c] = chunkStored(r, c);
        nc_put_var_short(ncid, grid, values.data());
    } else {
        std::vector<float> values(chunkRows * chunkCols);
        for (size_t r = 0; r < chunkRows; ++r)
            for (size_t c = 0; c < chunkCols; ++c)
                values[r * chunkCols + c] = chunkHeight(r, c);
        nc_put_var_float(ncid, grid, values.data());
    }
    nc_close(ncid);
    return file;
}

// Loads a one-chunk grid as a tile; false unless every tenth row holds the
// heights it stands for.
bool loadOneChunk(bool packed) {
    Quiet quiet;
    NetcdfFile open(oneChunkFile(packed).string());
    Zelk tile;
    if (!open.isOpen() || tile.loadNetCDF(open.id(), "depth", "", -1) != 0)
        return false;
    for (size_t r = 0; r < chunkRows; r += 10)
        for (size_t c = 0; c < chunkCols; c += 7)
            if (tile.getCellValue(int(c), int(r)) != chunkHeight(r, c))
                return false;
    return true;
}

// The series of 40 grids: node (r, c) of step t stores seriesStored(t, r,
// c) (the fill value at every 997th node), standing for 100 + 0.01 times
// it.
constexpr size_t seriesSteps = 40, seriesRows = 600, seriesCols = 1500;
int16_t seriesStored(size_t t, size_t r, size_t c) {
    if (((t * seriesRows + r) * seriesCols + c) % 997 == 3)
        return -32767;
    return int16_t(12000 * std::sin(double(r) * 0.02 + double(t) * 0.1) * std::cos(double(c) * 0.005));
}
float seriesHeight(size_t t, size_t r, size_t c) {
    const int16_t stored = seriesStored(t, r, c);
    return stored == -32767 ? 0.0f : float(stored * 0.01 + 100.0);
}

const fs::path& seriesFile(bool oneChunk) {
    static fs::path files[2];
    fs::path& file = files[oneChunk ? 1 : 0];
    if (!file.empty())
        return file;
    file = scratch().folder / (oneChunk ? "series-one-chunk.nc" : "series-by-step.nc");
    int ncid = -1, dims[3], grid = -1, time = -1;
    nc_create(file.string().c_str(), NC_CLOBBER | NC_NETCDF4, &ncid);
    nc_def_dim(ncid, "time", seriesSteps, &dims[0]);
    nc_def_dim(ncid, "row", seriesRows, &dims[1]);
    nc_def_dim(ncid, "col", seriesCols, &dims[2]);
    nc_def_var(ncid, "time", NC_DOUBLE, 1, dims, &time);
    nc_put_att_text(ncid, time, "units", 31, "hours since 2024-01-01 00:00:00");
    nc_def_var(ncid, "depth", NC_SHORT, 3, dims, &grid);
    const size_t chunks[3] = {oneChunk ? seriesSteps : 1, seriesRows, seriesCols};
    nc_def_var_chunking(ncid, grid, NC_CHUNKED, chunks);
    nc_def_var_deflate(ncid, grid, 0, 1, 1);
    const double scale = 0.01, offset = 100.0, cell = 10.0;
    const int16_t fill = -32767;
    nc_def_var_fill(ncid, grid, 0, &fill);
    nc_put_att_double(ncid, grid, "scale_factor", NC_DOUBLE, 1, &scale);
    nc_put_att_double(ncid, grid, "add_offset", NC_DOUBLE, 1, &offset);
    nc_put_att_double(ncid, NC_GLOBAL, "cellsize", NC_DOUBLE, 1, &cell);
    nc_enddef(ncid);
    std::vector<double> hours(seriesSteps);
    for (size_t t = 0; t < seriesSteps; ++t)
        hours[t] = double(t);
    nc_put_var_double(ncid, time, hours.data());
    std::vector<int16_t> values(seriesSteps * seriesRows * seriesCols);
    for (size_t t = 0; t < seriesSteps; ++t)
        for (size_t r = 0; r < seriesRows; ++r)
            for (size_t c = 0; c < seriesCols; ++c)
                values[(t * seriesRows + r) * seriesCols + c] = seriesStored(t, r, c);
    nc_put_var_short(ncid, grid, values.data());
    nc_close(ncid);
    return file;
}

// Loads the series as a scene element of its file; false unless it has
// every step and every seventh row of each is the heights it stands for.
bool loadSeries(bool oneChunk) {
    static const bool registered = [] {
        CategoryNodes::attachToRoot();
        ObjectTypes::registerAll();
        return true;
    }();
    (void)registered;
    Quiet quiet;
    std::shared_ptr<NetcdfFile> open = NetcdfFile::openShared(seriesFile(oneChunk).string());
    kelp::Xml xml;
    if (!open || !xml.parseText("<Object type=\"TimeVaryingObject\" ncvar=\"depth\"/>"))
        return false;
    auto* series = new TimeVaryingObject();
    bool whole = series->LoadXML(xml, scratch().folder.string(), open->id()) == series &&
                 series->stepCount() == int(seriesSteps);
    for (size_t t = 0; whole && t < seriesSteps; ++t) {
        auto* step = dynamic_cast<Zelk*>(series->getObjectAt(1704067200.0 + 3600.0 * double(t)));
        for (size_t r = 0; whole && r < seriesRows; r += 7)
            for (size_t c = 0; whole && c < seriesCols; ++c)
                whole = step && step->getCellValue(int(c), int(r)) == seriesHeight(t, r, c);
    }
    series->release();
    return whole;
}

std::vector<float> gdalReadAll(const std::string& name, int band = 1) {
    GDALDatasetH dataset = GDALOpen(name.c_str(), GA_ReadOnly);
    if (!dataset)
        return {};
    const int w = GDALGetRasterXSize(dataset), h = GDALGetRasterYSize(dataset);
    std::vector<float> values(size_t(w) * h);
    if (GDALRasterIO(GDALGetRasterBand(dataset, band), GF_Read, 0, 0, w, h, values.data(), w, h, GDT_Float32, 0,
                     0) != CE_None)
        values.clear();
    GDALClose(dataset);
    return values;
}

void report(benchmark::State& state, double bytes, double held) {
    state.SetBytesProcessed(static_cast<int64_t>(bytes * double(state.iterations())));
    state.counters["heldMB"] = held / 1.0e6;
}

// --- DEM ---

void BM_DemOurs(benchmark::State& state) {
    const fs::path& file = demFile();
    double held = 0;
    for (auto _ : state) {
        Quiet quiet;
        Dtm model;
        model.setFileName(file);
        if (model.Load() != 0)
            state.SkipWithError("load failed");
        held = double(model.getProfiles()) * model.getProfileLength() * (4 + 6);
    }
    report(state, fileBytes(file), held);
}
BENCHMARK(BM_DemOurs)->Unit(benchmark::kMillisecond);

void BM_DemGdal(benchmark::State& state) {
    const fs::path& file = demFile();
    double held = 0;
    for (auto _ : state) {
        const std::vector<float> values = gdalReadAll(file.string());
        if (values.empty())
            state.SkipWithError("GDAL read failed");
        held = double(values.size()) * 4;
    }
    report(state, fileBytes(file), held);
}
BENCHMARK(BM_DemGdal)->Unit(benchmark::kMillisecond);

// --- SRTM ---

// The samples only: read, byte order turned.
void BM_SrtmSamplesOurs(benchmark::State& state) {
    const fs::path& file = srtmFile();
    for (auto _ : state) {
        std::vector<int16_t> samples(Srtm::FILE_BYTES / 2);
        FILE* in = std::fopen(file.string().c_str(), "rb");
        const size_t got = std::fread(samples.data(), 2, samples.size(), in);
        std::fclose(in);
        if (got != samples.size())
            state.SkipWithError("short read");
        for (int16_t& s : samples) {
            const uint16_t u = static_cast<uint16_t>(s);
            s = static_cast<int16_t>(uint16_t(u << 8 | u >> 8));
        }
        benchmark::DoNotOptimize(samples.data());
    }
    report(state, double(Srtm::FILE_BYTES), double(Srtm::FILE_BYTES));
}
BENCHMARK(BM_SrtmSamplesOurs)->Unit(benchmark::kMillisecond);

void BM_SrtmSamplesGdal(benchmark::State& state) {
    const fs::path& file = srtmFile();
    for (auto _ : state) {
        GDALDatasetH dataset = GDALOpen(file.string().c_str(), GA_ReadOnly);
        std::vector<int16_t> samples(Srtm::FILE_BYTES / 2);
        if (!dataset || GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, 0, 0, 4800, 6000, samples.data(), 4800,
                                     6000, GDT_Int16, 0, 0) != CE_None)
            state.SkipWithError("GDAL read failed");
        if (dataset)
            GDALClose(dataset);
        benchmark::DoNotOptimize(samples.data());
    }
    report(state, double(Srtm::FILE_BYTES), double(Srtm::FILE_BYTES));
}
BENCHMARK(BM_SrtmSamplesGdal)->Unit(benchmark::kMillisecond);

// The whole load: samples, 28.8 million projected positions and normals.
void BM_SrtmLoadOurs(benchmark::State& state) {
    const fs::path& file = srtmFile();
    for (auto _ : state) {
        Quiet quiet;
        Srtm tile;
        tile.setFileName(file);
        if (tile.Load() != 0)
            state.SkipWithError("load failed");
    }
    report(state, double(Srtm::FILE_BYTES), 4800.0 * 6000 * (2 + 8 + 6));
}
BENCHMARK(BM_SrtmLoadOurs)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_SrtmLoadGdalAndProj(benchmark::State& state) {
    const fs::path& file = srtmFile();
    PJ_CONTEXT* context = proj_context_create();
    PJ* utm = proj_create(context, "+proj=utm +zone=37 +ellps=WGS84");
    for (auto _ : state) {
        GDALDatasetH dataset = GDALOpen(file.string().c_str(), GA_ReadOnly);
        std::vector<int16_t> samples(Srtm::FILE_BYTES / 2);
        if (!dataset || GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, 0, 0, 4800, 6000, samples.data(), 4800,
                                     6000, GDT_Int16, 0, 0) != CE_None)
            state.SkipWithError("GDAL read failed");
        if (dataset)
            GDALClose(dataset);
        std::vector<double> x(4800), y(4800);
        std::vector<float> positions(size_t(4800) * 6000 * 2);
        for (int r = 0; r < 6000; ++r) {
            for (int c = 0; c < 4800; ++c) {
                x[c] = proj_torad(20.0 + c / 120.0);
                y[c] = proj_torad(40.0 - r / 120.0);
            }
            proj_trans_generic(utm, PJ_FWD, x.data(), sizeof(double), 4800, y.data(), sizeof(double), 4800, nullptr,
                               0, 0, nullptr, 0, 0);
            for (int c = 0; c < 4800; ++c) {
                positions[2 * (size_t(r) * 4800 + c)] = float(x[c]);
                positions[2 * (size_t(r) * 4800 + c) + 1] = float(y[c]);
            }
        }
        benchmark::DoNotOptimize(positions.data());
    }
    proj_destroy(utm);
    proj_context_destroy(context);
    report(state, double(Srtm::FILE_BYTES), 4800.0 * 6000 * (2 + 8));
}
BENCHMARK(BM_SrtmLoadGdalAndProj)->Unit(benchmark::kMillisecond)->Iterations(2);

// --- netCDF ---

void BM_NetcdfGridOurs(benchmark::State& state) {
    const fs::path& file = netcdfFile();
    for (auto _ : state) {
        Quiet quiet;
        NetcdfFile open(file.string());
        Zelk tile;
        if (!open.isOpen() || tile.loadNetCDF(open.id(), "depth", "", -1) != 0)
            state.SkipWithError("load failed");
    }
    report(state, fileBytes(file), 4096.0 * 4096 * (4 + 6));
}
BENCHMARK(BM_NetcdfGridOurs)->Unit(benchmark::kMillisecond);

void BM_NetcdfGridGdal(benchmark::State& state) {
    const fs::path& file = netcdfFile();
    for (auto _ : state) {
        const std::vector<float> values = gdalReadAll("NETCDF:\"" + file.string() + "\":depth");
        if (values.empty())
            state.SkipWithError("GDAL read failed");
    }
    report(state, fileBytes(file), 4096.0 * 4096 * 4);
}
BENCHMARK(BM_NetcdfGridGdal)->Unit(benchmark::kMillisecond);

void BM_NetcdfGridVaraFloat(benchmark::State& state) {
    const fs::path& file = netcdfFile();
    for (auto _ : state) {
        int ncid = -1, var = -1;
        std::vector<float> values(size_t(4096) * 4096);
        const size_t start[2] = {0, 0}, edges[2] = {4096, 4096};
        if (nc_open(file.string().c_str(), NC_NOWRITE, &ncid) != NC_NOERR || nc_inq_varid(ncid, "depth", &var) ||
            nc_get_vara_float(ncid, var, start, edges, values.data()) != NC_NOERR)
            state.SkipWithError("netCDF read failed");
        nc_close(ncid);
        benchmark::DoNotOptimize(values.data());
    }
    report(state, fileBytes(file), 4096.0 * 4096 * 4);
}
BENCHMARK(BM_NetcdfGridVaraFloat)->Unit(benchmark::kMillisecond);

void BM_OneChunkFloatGrid(benchmark::State& state) {
    oneChunkFile(false);
    for (auto _ : state)
        if (!loadOneChunk(false))
            state.SkipWithError("the float grid did not load as written");
    report(state, fileBytes(oneChunkFile(false)), double(chunkRows) * chunkCols * (4 + 6));
}
BENCHMARK(BM_OneChunkFloatGrid)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_OneChunkPackedGrid(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    oneChunkFile(true);
    oneChunkFile(false);
    double spent = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (!loadOneChunk(true))
            state.SkipWithError("the packed grid did not load as its decoded heights");
        spent += std::chrono::duration<double>(Clock::now() - start).count();
    }
    // The floor again in the same run, outside the timing.
    const Clock::time_point start = Clock::now();
    const bool floorLoaded = loadOneChunk(false);
    const double floor = std::chrono::duration<double>(Clock::now() - start).count();
    const double ratio = spent / double(std::max<int64_t>(state.iterations(), 1)) / floor;
    state.counters["floorSeconds"] = floor;
    state.counters["timesFloor"] = ratio;
    if (!floorLoaded || ratio > 3.0)
        state.SkipWithError("a packed load costs more than three times the float grid's");
    report(state, fileBytes(oneChunkFile(true)), double(chunkRows) * chunkCols * (4 + 6));
}
BENCHMARK(BM_OneChunkPackedGrid)->Unit(benchmark::kMillisecond)->Iterations(2);

// A tile's load with its normals read from the file, beside netCDF's own
// reads of the same two variables in the same run: raw, and packed with
// holes (the quickest of three runs of each). The tile also checks and
// ranges the heights and fills its arrays: its load has cost 2 to 3 times
// the floor. Fails above five times, or when a cell's normal is not the
// stored one.
void normalsAgainstFloor(benchmark::State& state, const char* variable) {
    using Clock = std::chrono::steady_clock;
    normalsFile();
    // The quickest of each, as a busy machine slows some runs.
    double fastest = 1e30;
    for (auto _ : state) {
        Zelk tile;
        const Clock::time_point start = Clock::now();
        const bool loaded = loadNormals(variable, tile);
        fastest = std::min(fastest, std::chrono::duration<double>(Clock::now() - start).count());
        if (!loaded || !holdsStoredNormals(tile, std::string(variable) == "unit"))
            state.SkipWithError("the tile did not load with the stored normals");
    }
    bool floorRead = true;
    double floor = 1e30;
    for (int i = 0; i < 3; ++i) {
        const Clock::time_point start = Clock::now();
        floorRead = readNormalsFloor(variable) && floorRead;
        floor = std::min(floor, std::chrono::duration<double>(Clock::now() - start).count());
    }
    const double ratio = fastest / floor;
    state.counters["floorSeconds"] = floor;
    state.counters["timesFloor"] = ratio;
    if (!floorRead || ratio > 5.0)
        state.SkipWithError(("a load with stored normals costs " + std::to_string(ratio) +
                             " times netCDF's reads of them, more than five").c_str());
    report(state, fileBytes(normalsFile()) * 4 / 7, double(normalsSide) * normalsSide * (4 + 6));
}

void BM_NetcdfNormalsRaw(benchmark::State& state) { normalsAgainstFloor(state, "raw"); }
BENCHMARK(BM_NetcdfNormalsRaw)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NetcdfNormalsPackedWithHoles(benchmark::State& state) { normalsAgainstFloor(state, "unit"); }
BENCHMARK(BM_NetcdfNormalsPackedWithHoles)->Unit(benchmark::kMillisecond)->Iterations(3);

// The check a file's header passes before the library opens it, on a
// classic header of 20 MB, beside the library's own open of the file in
// the same run: the check walks the header, skipping the history's
// values, the library reads them. Fails above half the open's time, or
// when the file is not found plausible.
void BM_LongHeaderCheck(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::string path = longHeaderFile().string();
    double spent = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const bool plausible = netcdfFileHeaderPlausible(path);
        spent += std::chrono::duration<double>(Clock::now() - start).count();
        if (!plausible)
            state.SkipWithError("the long header was refused");
    }
    double floor = 1e30;
    for (int i = 0; i < 3; ++i) {
        const Clock::time_point start = Clock::now();
        int ncid = -1;
        if (nc_open(path.c_str(), NC_NOWRITE, &ncid) != NC_NOERR)
            state.SkipWithError("netCDF did not open the file");
        nc_close(ncid);
        floor = std::min(floor, std::chrono::duration<double>(Clock::now() - start).count());
    }
    const double ratio = spent / double(std::max<int64_t>(state.iterations(), 1)) / floor;
    state.counters["floorSeconds"] = floor;
    state.counters["timesFloor"] = ratio;
    if (ratio > 0.5)
        state.SkipWithError("the header check costs more than half the library's open");
}
BENCHMARK(BM_LongHeaderCheck)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SeriesChunkedByStep(benchmark::State& state) {
    seriesFile(false);
    for (auto _ : state)
        if (!loadSeries(false))
            state.SkipWithError("the series chunked by step did not load as its decoded heights");
    report(state, fileBytes(seriesFile(false)), double(seriesSteps) * seriesRows * seriesCols * (4 + 6));
}
BENCHMARK(BM_SeriesChunkedByStep)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SeriesInOneChunk(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    seriesFile(true);
    seriesFile(false);
    double spent = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (!loadSeries(true))
            state.SkipWithError("the series in one chunk did not load as its decoded heights");
        spent += std::chrono::duration<double>(Clock::now() - start).count();
    }
    // The floor again in the same run, outside the timing.
    const Clock::time_point start = Clock::now();
    const bool floorLoaded = loadSeries(false);
    const double floor = std::chrono::duration<double>(Clock::now() - start).count();
    const double ratio = spent / double(std::max<int64_t>(state.iterations(), 1)) / floor;
    state.counters["floorSeconds"] = floor;
    state.counters["timesFloor"] = ratio;
    if (!floorLoaded || ratio > 2.0)
        state.SkipWithError("a series in one chunk loads in more than twice the time of one chunked by step");
    report(state, fileBytes(seriesFile(true)), double(seriesSteps) * seriesRows * seriesCols * (4 + 6));
}
BENCHMARK(BM_SeriesInOneChunk)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
