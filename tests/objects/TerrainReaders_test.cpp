// Elevation models written by GDAL's USGS DEM writer and 30-arc-second
// tiles read through GDAL's EHdr reader, each cell compared with GDAL's
// reading and the tile's positions with PROJ's; coordinate grids read
// from their keyword files and drawn into GL_FEEDBACK.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <gdal.h>
#include <proj.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/pose/ProjectionSpec.h"
#include "objects/CoordinateGrid.h"
#include "objects/Dtm.h"
#include "objects/Srtm.h"
#include "tests/objects/ObjectsTestSupport.h"
// After the engine's headers: X11's macros would clash with them.
#include "tests/wq/OffscreenGL.h"
#include "tests/objects/PixelPassSupport.h"

using namespace objects_test;

namespace {

// A DEM of cols x rows samples at 3 arc-seconds written by GDAL from the
// values (row 0 north); false when GDAL cannot write it.
// With zResolution, GDAL stores the values in steps of it.
fs::path gdalDem(ScratchFolder& folder, const std::string& name, int cols, int rows, const std::vector<int16_t>& v,
                 const char* zResolution = nullptr) {
    GDALAllRegister();
    GDALDriverH mem = GDALGetDriverByName("MEM");
    GDALDatasetH source = GDALCreate(mem, "", cols, rows, 1, GDT_Int16, nullptr);
    const double step = 3.0 / 3600.0;
    // The geotransform gives the outer corner of the first cell, so half a step is added on each
    // side to put the centre of sample (0, 0) exactly on 70 W, 42 N. The last step is negative
    // because row 0 is the northern one.
    double transform[6] = {-70.0 - step / 2, step, 0, 42.0 + step / 2, 0, -step};
    GDALSetGeoTransform(source, transform);
    GDALSetProjection(source, "EPSG:4326");
    // GDALRasterIO takes a pointer to non-const data even when it writes to the raster, so the
    // const input is copied first.
    std::vector<int16_t> copy(v);
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(source, 1), GF_Write, 0, 0, cols, rows, copy.data(), cols, rows,
                           GDT_Int16, 0, 0),
              CE_None);
    const fs::path out = folder.path / name;
    // The string is a named local because the options array below holds only a pointer into it,
    // and the array itself must end in a null pointer, as GDAL's option lists do.
    const std::string option = zResolution ? std::string("ZRESOLUTION=") + zResolution : std::string();
    const char* options[] = {option.c_str(), nullptr};
    GDALDatasetH written = GDALCreateCopy(GDALGetDriverByName("USGSDEM"), out.string().c_str(), source, FALSE,
                                          zResolution ? const_cast<char**>(options) : nullptr, nullptr, nullptr);
    // A failed write is recorded as a test failure but doesn't stop the function: the path is
    // returned either way, and the caller's own read then fails in turn.
    EXPECT_NE(written, nullptr);
    if (written)
        GDALClose(written);
    GDALClose(source);
    return out;
}

// Reads band 1 whole as floats, row by row from the north, so sample (row, column) is at row *
// cols + column. On a failed open the result is empty and cols and rows keep the caller's values.
std::vector<float> gdalRead(const fs::path& file, int& cols, int& rows) {
    GDALAllRegister();
    GDALDatasetH dataset = GDALOpen(file.string().c_str(), GA_ReadOnly);
    EXPECT_NE(dataset, nullptr) << file;
    if (!dataset)
        return {};
    cols = GDALGetRasterXSize(dataset);
    rows = GDALGetRasterYSize(dataset);
    // The product is formed in size_t, so it can't overflow int for a large raster.
    std::vector<float> values(size_t(cols) * rows);
    EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, 1), GF_Read, 0, 0, cols, rows, values.data(), cols, rows,
                           GDT_Float32, 0, 0),
              CE_None);
    GDALClose(dataset);
    return values;
}

// Loads a file into a fresh T with both output streams captured. The object is returned whatever
// the code, so that callers can look at what a refused load left behind. Google Test allows one
// capture per stream at a time, so no caller may hold one of its own around this call.
template <class T>
std::unique_ptr<T> loadQuietly(const fs::path& file, int& code, std::string* said = nullptr) {
    auto object = std::make_unique<T>();
    object->setFileName(file);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    code = object->Load();
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    if (said)
        *said = err;
    return object;
}

}  // namespace

// The sides differ (23 by 17) and the slopes along rows and columns differ too (7 and 3), so a
// swapped axis can't pass. The (r * c) % 5 term keeps the surface from being a plane. The values
// run from -40 at the north-west corner to -40 + 112 + 66 + 2 = 140 at the opposite one.
TEST(DtmFile, EveryElevationEqualsGdalsReadingScaled) {
    ScratchFolder folder;
    const int cols = 23, rows = 17;
    std::vector<int16_t> values;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            values.push_back(int16_t(-40 + 7 * r + 3 * c + (r * c) % 5));
    // Stored as they are, and with a z resolution other than 1 (GDAL
    // reads the stored values multiplied by it).
    for (const char* step : {static_cast<const char*>(nullptr), "0.1", "2"}) {
        SCOPED_TRACE(step ? step : "1");
        const fs::path file =
            gdalDem(folder, std::string("model") + (step ? step : "") + ".dem", cols, rows, values, step);
        // The reference is GDAL's reading of the written file, not the values array: a z
        // resolution of 2 can't hold the odd elevations, so the file may differ from what went in.
        int gCols = 0, gRows = 0;
        const std::vector<float> expected = gdalRead(file, gCols, gRows);
        int code = 1;
        auto model = loadQuietly<Dtm>(file, code);
        ASSERT_EQ(code, 0);
        // A profile is one column of the raster and its length is the number of rows. Elevation j
        // of profile p is therefore GDAL's row j, column p: for p = 3 and j = 4 that is index 4 *
        // 23 + 3 = 95.
        ASSERT_EQ(model->getProfiles(), gCols);
        ASSERT_EQ(model->getProfileLength(), gRows);
        // 3 arc-seconds: cell size and height scale.
        EXPECT_NEAR(model->getCellSize(), 92.66244f, 1e-4);
        EXPECT_NEAR(model->getHeightScale(), 0.03237558f, 1e-8);
        for (int p = 0; p < gCols; ++p)
            for (int j = 0; j < gRows; ++j)
                ASSERT_FLOAT_EQ(model->getHeight(p, j), expected[size_t(j) * gCols + p] * model->getHeightScale())
                    << p << "," << j;
        // The box is the one drawn: a cell a unit, heights scaled.
        const BBox& box = model->getBounds();
        // The drawn x runs along a profile and y across the profiles, so east-west measures rows
        // and north-south measures columns. N samples span N - 1 cells: 16 and 22 units here.
        EXPECT_DOUBLE_EQ(box.e - box.w, gRows - 1);
        EXPECT_DOUBLE_EQ(box.n - box.s, gCols - 1);
        EXPECT_FLOAT_EQ(float(box.b), *std::min_element(expected.begin(), expected.end()) * model->getHeightScale());
        // Normals: (along, across, 1) over their length, z up.
        const float a = model->getHeight(3, 4);
        // Each slope is this height less the next one. With the values stored as they are, the
        // sample is -1, its neighbour across is 1 and the one along is 4, giving -2 and -5 before
        // scaling.
        const float across = a - model->getHeight(4, 4), along = a - model->getHeight(3, 5);
        const float length = std::sqrt(across * across + along * along + 1.0f);
        // The components are compared exactly, after a cast that truncates toward zero, so a
        // change to rounding or to the order of the float operations in the model can fail these
        // lines.
        EXPECT_EQ(model->getNormal(3, 4)[0], int16_t(along / length * 32767.0f));
        EXPECT_EQ(model->getNormal(3, 4)[1], int16_t(across / length * 32767.0f));
        EXPECT_EQ(model->getNormal(3, 4)[2], int16_t(1.0f / length * 32767.0f));
    }
}

// Overwrites single fields in a good file at fixed byte offsets, so each refusal has one cause.
// The elevations are all 10, since only the header and the profile structure matter here.
TEST(DtmFile, FieldsAndRefusals) {
    ScratchFolder folder;
    std::vector<int16_t> values(6 * 5, 10);
    const fs::path file = gdalDem(folder, "small.dem", 6, 5, values);
    const std::string good = readAll(file);
    ASSERT_GT(good.size(), 1024u);
    struct Case {
        const char* what;
        size_t at;
        std::string field;
        int code;
        std::string message;  // part of what is said
    };
    // Offsets count from 0 in the 1024-byte header. The resolutions are 12 characters each, x at
    // 816, y at 828 and z at 840; the profile count is six characters at 858. A replacement has to
    // be as wide as its field, or everything behind it shifts.
    const Case cases[] = {
        // A D exponent counts wherever it stands: an x resolution of 30.
        {"resolution with D exponent", 816, "3.000000D+01", 0, ""},
        {"ground units in metres", 528, "     2", 1, "are not arc-seconds"},
        {"corner that is no number", 546, std::string(24, 'x'), 1, "corners do not read as numbers"},
        {"one profile", 858, "     1", 1, "at least two profiles"},
        {"a million profiles", 858, "999999", 1, "do not fit in the file"},
        {"z resolution zero", 840, "0.000000E+00", 1, "its z resolution is not a size above 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = good;
        text.replace(c.at, c.field.size(), c.field);
        const fs::path changed = folder.write("changed.dem", text);
        // -1 is neither of the codes expected below, so a load that set nothing couldn't pass for
        // a result.
        int code = -1;
        std::string said;
        auto model = loadQuietly<Dtm>(changed, code, &said);
        EXPECT_EQ(code, c.code) << said;
        if (!c.message.empty()) {
            EXPECT_NE(said.find(c.message), std::string::npos) << said;
        }
        if (c.code == 0) {
            // An x resolution of 30 arc-seconds must give a cell ten times that of the 3
            // arc-second model, about 926.6 metres.
            EXPECT_NEAR(model->getCellSize(), 30 * Dtm::METRES_PER_ARC_SECOND, 1e-3);
        }
    }
    // A second profile shorter than the first: refused.
    std::string text = good;
    // This is the start of the second profile's header, three fields of six characters: row 1,
    // column 2, five elevations. Only the count changes, to 4, while the first profile keeps its
    // five.
    const size_t second = text.find("     1     2     5");
    ASSERT_NE(second, std::string::npos);
    text.replace(second, 18, "     1     2     4");
    int code = 0;
    std::string said;
    loadQuietly<Dtm>(folder.write("uneven.dem", text), code, &said);
    EXPECT_EQ(code, 1);
    EXPECT_NE(said.find("profiles of unequal length"), std::string::npos) << said;
    // Cut short: refused, nothing half made.
    auto cut = loadQuietly<Dtm>(folder.write("cut.dem", good.substr(0, good.size() - 1100)), code, &said);
    EXPECT_EQ(code, 1);
    // A refused load must leave the object empty, even though the header and the first bytes of
    // data were readable.
    EXPECT_EQ(cut->getProfiles(), 0);
}

TEST(SrtmFile, CornerNamesAndRefusedFiles) {
    struct Case {
        const char* name;
        bool ok;
        double west, north;
    };
    // West and south give negative degrees, text after the corner is ignored, and both parts are
    // required in lower case. The corner is the north-west one, so n90 is a tile reaching the
    // pole.
    const Case cases[] = {
        {"e020n40.Bathymetry.srtm", true, 20, 40}, {"w010s20.srtm", true, -10, -20},
        {"w180n90.srtm", true, -180, 90},           {"tile.srtm", false, 0, 0},
        {"e020.srtm", false, 0, 0},                 {"E020N40.srtm", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double west = 0, north = 0;
        EXPECT_EQ(Srtm::cornerOfName(c.name, west, north), c.ok);
        if (c.ok) {
            EXPECT_EQ(west, c.west);
            EXPECT_EQ(north, c.north);
        }
    }
    ScratchFolder folder;
    int code = 0;
    std::string said;
    // The name is good here, so the size alone causes the refusal. The expected size is 4800
    // columns * 6000 rows * 2 bytes = 57600000.
    loadQuietly<Srtm>(folder.write("e020n40.srtm", std::string(1000, '\0')), code, &said);
    EXPECT_EQ(code, 1);
    EXPECT_NE(said.find("(57600000 bytes), this file 1000 bytes"), std::string::npos) << said;
    // Ten bytes is a wrong size as well, yet the complaint about the name has to be among what is
    // said.
    loadQuietly<Srtm>(folder.write("tile.srtm", std::string(10, '\0')), code, &said);
    EXPECT_EQ(code, 1);
    EXPECT_NE(said.find("the name gives no north-west corner"), std::string::npos) << said;
    // Skips of the coarse pass.
    EXPECT_EQ(Srtm::skipFor(0, 1999, false), 1);
    EXPECT_EQ(Srtm::skipFor(0, 50000, false), 35);
    EXPECT_EQ(Srtm::skipFor(1, 10, false), 26);
    EXPECT_EQ(Srtm::skipFor(0, 10, true), 4);
}

TEST(SrtmFile, AWholeTileEqualsGdalsEHdrReadingAndPlacesSamplesAsProj) {
    ScratchFolder folder;
    const fs::path file = folder.path / "e020n40.Bathymetry.srtm";
    {
        // The inner block frees this 57.6 MB string before the tile is loaded and read a second
        // time by GDAL.
        std::string bytes(Srtm::FILE_BYTES, '\0');
        for (size_t i = 0; i < bytes.size() / 2; ++i) {
            // Each sample is its column less its row, the row taken modulo 3000, so values stay
            // within -2999 to 4799 and fit in 16 bits. Row 2, column 5 holds 3.
            const int16_t v = int16_t(int(i % 4800) - int(i / 4800 % 3000));
            // The high byte goes first. The cast to uint16_t makes the shift work on the bit
            // pattern, so negative values split correctly.
            bytes[2 * i] = char(uint16_t(v) >> 8);
            bytes[2 * i + 1] = char(uint16_t(v) & 0xff);
        }
        // The first sample becomes 0xFF38, which is -200 as a signed big-endian number. Read with
        // its bytes swapped it would be 14591, so the check of getHeight(0, 0) settles both byte
        // order and sign.
        bytes[0] = char(0xFF);
        bytes[1] = char(0x38);
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before anything reads it.
        std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    // GDAL finds this header by the data file's name with its extension changed. ULXMAP and ULYMAP
    // give the centre of the first cell, half a cell (1/240 degree) inside the corner at 20 E, 40
    // N.
    folder.write("e020n40.Bathymetry.hdr",
                 "BYTEORDER M\nLAYOUT BIL\nNROWS 6000\nNCOLS 4800\nNBANDS 1\nNBITS 16\nPIXELTYPE SIGNEDINT\n"
                 "ULXMAP 20.004166666666667\nULYMAP 39.995833333333333\nXDIM 0.008333333333333\n"
                 "YDIM 0.008333333333333\n");
    ProjectionSpec::init();
    int code = 1;
    auto tile = loadQuietly<Srtm>(file, code);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(tile->getHeight(0, 0), -200);
    EXPECT_EQ(tile->getWest(), 20.0);
    EXPECT_EQ(tile->getNorth(), 40.0);
    int cols = 0, rows = 0;
    const std::vector<float> expected = gdalRead(file, cols, rows);
    ASSERT_EQ(cols, 4800);
    ASSERT_EQ(rows, 6000);
    // A plain comparison for each of the 28.8 million samples, with FAIL ending the test at the
    // first mismatch. Every int16_t converts to float exactly, so no tolerance is needed.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            if (tile->getHeight(r, c) != expected[size_t(r) * cols + c])
                FAIL() << "sample " << r << "," << c;
    // Positions against PROJ in the tile's UTM zone (its central meridian
    // 40), over the zone's width; twenty degrees off its meridian, at the
    // tile's edges, the projection library's series parts from PROJ's
    // exact form by tens of metres.
    const int zone = ProjectionSpec::longToUTM(40.0);
    PJ_CONTEXT* context = proj_context_create();
    // There is no +south here, so northings below the equator come out negative. Row 5999 lies at
    // about 10 S, and the tile has to follow the same convention.
    const std::string definition = "+proj=utm +zone=" + std::to_string(zone) + " +ellps=WGS84";
    PJ* peer = proj_create(context, definition.c_str());
    ASSERT_NE(peer, nullptr);
    // The samples' positions are floats relative to this origin, which is kept in double; adding
    // it back gives the full easting and northing.
    const double origin[2] = {tile->getPositionAxis(0), tile->getPositionAxis(1)};
    for (int r : {0, 1, 2999, 5999})
        for (int c : {2040, 2041, 2400, 2759}) {
            // Sample (0, 0) counts as standing at 20 E, 40 N itself, with 120 samples to a degree:
            // column 2400 is at 40 E and column 2040 at 37 E. A shift of half a cell would be
            // hundreds of metres, far beyond the 1 metre allowed.
            PJ_COORD in = proj_coord(20.0 + c / 120.0, 40.0 - r / 120.0, 0, 0);
            // PROJ's utm operation takes its longitude and latitude in radians.
            in.lp.lam = proj_torad(in.lp.lam);
            in.lp.phi = proj_torad(in.lp.phi);
            const PJ_COORD out = proj_trans(peer, PJ_FWD, in);
            const float* p = tile->getPosition(r, c);
            EXPECT_NEAR(origin[0] + p[0], out.enu.e, 1.0) << r << "," << c;
            EXPECT_NEAR(origin[1] + p[1], out.enu.n, 1.0) << r << "," << c;
        }
    proj_destroy(peer);
    proj_context_destroy(context);
}

// An elevation model and a 30-arc-second tile drawn for one pixel alone
// (tests/objects/PixelPassSupport.h): the model gives the depth of its
// full-detail drawing; the tile's full detail is drawn for its northern
// rows alone (the whole would be 29 million quads), where the view looks.
TEST_F(PixelSurfaces, AnElevationModelAndA30SecondTileDrawOnlyAlongThePixelsLine) {
    // The elevation model comes first, then a tile with a bathymetry-like surface; each is viewed
    // from straight above and at a slant.
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchFolder folder;
    const int cols = 120, rows = 100;
    std::vector<int16_t> values;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            values.push_back(int16_t(100 + 20.0 * std::sin(r * 0.3) * std::cos(c * 0.2) + (r * c) % 7));
    int code = 1;
    auto model = loadQuietly<Dtm>(gdalDem(folder, "pixel.dem", cols, rows, values), code);
    ASSERT_EQ(code, 0);
    // Elevation j of profile p stands at (j, p) in the model's units.
    const double top = model->getMaxHeight();
    for (double pitch : {90.0, 45.0}) {
        SCOPED_TRACE(pitch);
        // The view is aimed at the middle of the model in its drawn units, x along the profiles
        // and y across them: (50, 60) for 100 elevations in 120 profiles.
        look(model->getProfileLength() / 2.0, model->getProfiles() / 2.0, top, pitch, 0.012);
        // The count is that of the full surface, two triangles to a cell: 2 * 119 * 99 = 23562. It
        // is the figure the one-pixel drawing is measured against.
        compare(
            "elevation model", 2L * (model->getProfiles() - 1) * (model->getProfileLength() - 1),
            [&] { model->Draw(0.001f, nullptr); }, [&] { model->Draw(0.001f, nullptr); });
    }

    const fs::path file = folder.path / "e020n40.Bathymetry.srtm";
    {
        std::string bytes(Srtm::FILE_BYTES, '\0');
        for (size_t i = 0; i < bytes.size() / 2; ++i) {
            const int c = int(i % Srtm::COLUMNS), r = int(i / Srtm::COLUMNS);
            // The elevations stay between -2300 and -1688, so the -1500 passed to look() below is
            // above the whole surface.
            const auto v = int16_t(-2000.0 + 300.0 * std::sin(c * 0.05) * std::cos(r * 0.07) + (c * r) % 13);
            bytes[2 * i] = char(uint16_t(v) >> 8);
            bytes[2 * i + 1] = char(uint16_t(v) & 0xff);
        }
        std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    }
    ProjectionSpec::init();
    auto tile = loadQuietly<Srtm>(file, code);
    ASSERT_EQ(code, 0);
    // Row 40 is well inside the 90 rows that the full-detail drawing covers. The position is
    // relative to the tile's origin, the frame the tile is drawn in.
    const float* middle = tile->getPosition(40, 2400);
    for (double pitch : {90.0, 50.0}) {
        SCOPED_TRACE(pitch);
        look(middle[0], middle[1], -1500, pitch, 0.00003);
        compare(
            "30-second tile", 2L * (Srtm::ROWS - 1) * (Srtm::COLUMNS - 1),
            [&] {
                // The coarse frame starts the rows over; then full detail
                // down to row 90.
                tile->Draw(1.0f, nullptr);
                // The coarse surface has already written depths; without this clear they would win
                // wherever that surface is nearer than the full-detail one.
                glClear(GL_DEPTH_BUFFER_BIT);
                tile->resetHighRes();
                // DrawHighRes works in portions and getHighResRow tells how far it has come, so
                // the loop ends only because each call moves the row on.
                while (tile->getHighResRow() < 90)
                    tile->DrawHighRes(2, nullptr);
            },
            [&] { tile->Draw(0.001f, nullptr); });
    }
}

// ---------------------------------------------------------------------------
// Coordinate grids

namespace {

struct Segment {
    float x0, y0, z0, x1, y1, z1;
};

// Window coordinates equal object x and y plus 100; z is read back from depth.
void coordPlanView() {
    glViewport(0, 0, 1000, 1000);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A thousand units over a thousand pixels make one unit one pixel. Depth runs as 0.5 - z /
    // 4000, so z = 50 is at 0.4875 and z = -5 at 0.50125.
    glOrtho(-100, 900, -100, 900, -2000, 2000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Runs draw in feedback mode and sorts the returned tokens: lines become segments, polygons and
// bitmaps are only counted. Counts are added to what the caller's variables hold, so these must
// start at 0. Feedback reports clipped primitives, so the view has to contain everything the test
// measures.
template <class Draw>
std::vector<Segment> coordFeedback(Draw draw, int* polygons = nullptr, int* bitmaps = nullptr) {
    std::vector<GLfloat> buffer(1 << 20);
    // The buffer must be given before feedback mode is entered and must live until it is left. Its
    // 1048576 floats are ample for the largest drawing here: two sets of 10001 lines at 7 values
    // each, 140014.
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    // Leaving feedback mode returns the number of values written, or a negative number on
    // overflow; then the loop below doesn't run and the result is empty.
    const GLint count = glRenderMode(GL_RENDER);
    std::vector<Segment> segments;
    auto z = [](float depth) { return (0.5f - depth) * 4000.0f; };
    for (GLint i = 0; i < count;) {
        const int token = static_cast<int>(buffer[i++]);
        if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
            // With GL_3D a vertex is three values, so a line takes six after its token. Taking off
            // 100 undoes the plan view's margin.
            segments.push_back({buffer[i] - 100, buffer[i + 1] - 100, z(buffer[i + 2]), buffer[i + 3] - 100,
                                buffer[i + 4] - 100, z(buffer[i + 5])});
            i += 6;
        } else if (token == GL_POLYGON_TOKEN) {
            // A polygon's token is followed by its vertex count, then three values for each
            // vertex.
            const int n = static_cast<int>(buffer[i++]);
            i += 3 * n;
            if (polygons)
                ++*polygons;
        } else if (token == GL_BITMAP_TOKEN || token == GL_DRAW_PIXEL_TOKEN || token == GL_COPY_PIXEL_TOKEN) {
            i += 3;
            if (bitmaps)
                ++*bitmaps;
        } else if (token == GL_POINT_TOKEN) {
            i += 3;
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            i += 1;
        } else {
            // The length of an unknown record can't be known, so the next token can't be found and
            // reading has to stop.
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
    }
    return segments;
}

}  // namespace

// Loads grids from keyword lines given in the test. Each load writes the same file again, which
// the grids loaded earlier no longer need, and a wrong code is reported without stopping the test.
class CoordinateGridDrawing : public OffscreenGLSuite {
protected:
    std::unique_ptr<CoordinateGrid> load(const std::string& lines, int expectedCode = 0,
                                         std::string* said = nullptr) {
        const fs::path file = folder.write("frame.cga", "BEGIN COORD 1.0\n" + lines);
        int code = -1;
        auto grid = loadQuietly<CoordinateGrid>(file, code, said);
        EXPECT_EQ(code, expectedCode);
        return grid;
    }
    ScratchFolder folder;
};

TEST_F(CoordinateGridDrawing, DimensionsBackgroundsTicksAndGrids) {
    REQUIRE_OFFSCREEN_GL(*gl);
    coordPlanView();
    auto grid = load("DIMENSIONS XYZ 300 600 50\nREFERENCE LOCAL\nBACKGROUND_OFFSET 5\n"
                     "BACKGROUND 2 XYMIN XZMAX\nLOCAL_ORIGIN 30 0 0\nTICKS X MIN MIN 10 SPACING_EVEN 100\n"
                     "GRID XY MIN SPACING_EVEN 50\n");
    // The file's three dimensions in order; the largest is the maximum extent.
    EXPECT_EQ(grid->getExtent()[0], 300.0f);
    EXPECT_EQ(grid->getExtent()[1], 600.0f);
    EXPECT_EQ(grid->getExtent()[2], 50.0f);
    EXPECT_EQ(grid->getMaxExtent(), 600.0f);
    // A floor at z = -5 and a side at y = 605.
    const std::vector<float> quads = {0, 0, -5, 0, 600, -5, 300, 600, -5, 300, 0, -5,
                                      0, 605, 0, 0, 605, 50, 300, 605, 50, 300, 605, 0};
    EXPECT_EQ(grid->getBackgroundVertices(), quads);
    // The ticks, and the grid as two items.
    ASSERT_EQ(grid->getItems().size(), 3u);

    int polygons = 0;
    const auto segments = coordFeedback([&] { grid->drawFor({}); }, &polygons);
    // Two quads (as two triangles each).
    EXPECT_EQ(polygons, 4);
    // Ticks at x = 0, 100, 200, 300 on y = 0, z = 0: across y and across z.
    int ticks = 0, linesAlongX = 0, linesAlongY = 0;
    // Segments are told apart by direction and signed length, so a line drawn from its far end
    // would not be counted. The tick strokes along z shrink to a point in plan and match no
    // branch.
    for (const Segment& s : segments) {
        if (std::fabs(s.x1 - s.x0) < 1e-3 && std::fabs(s.y1 - s.y0 - 10) < 1e-3) {
            // std::remainder measures from the nearest multiple, so 99.9999 gives -0.0001, where
            // fmod would give 99.9999 and fail.
            EXPECT_NEAR(std::remainder(s.x0, 100.0f), 0, 1e-3);
            ++ticks;
        } else if (std::fabs(s.y1 - s.y0) < 1e-3 && std::fabs(s.x1 - s.x0 - 300) < 1e-3) {
            EXPECT_NEAR(std::remainder(s.y0, 50.0f), 0, 1e-3);
            ++linesAlongX;
        } else if (std::fabs(s.x1 - s.x0) < 1e-3 && std::fabs(s.y1 - s.y0 - 600) < 1e-3) {
            EXPECT_NEAR(std::remainder(s.x0, 50.0f), 0, 1e-3);
            ++linesAlongY;
        }
    }
    // Both ends count: 300 / 100 + 1 = 4 ticks, 600 / 50 + 1 = 13 lines along x and 300 / 50 + 1 =
    // 7 along y.
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(linesAlongX, 13);
    EXPECT_EQ(linesAlongY, 7);

    // Global reference: ticks on world multiples of 100 (origin 30: 70, 170, 270).
    auto global = load("DIMENSIONS XYZ 300 600 50\nREFERENCE GLOBAL\nLOCAL_ORIGIN 30 0 0\n"
                       "TICKS X MIN MIN 10 SPACING_EVEN 100\n");
    ASSERT_EQ(global->getItems().size(), 1u);
    EXPECT_EQ(global->getItems()[0].start[0], 70.0f);
}

TEST_F(CoordinateGridDrawing, LabelFormatsFollowTheStepAndDynamicLevelsTheView) {
    REQUIRE_OFFSCREEN_GL(*gl);
    coordPlanView();
    struct Case {
        const char* spacing;
        int format;
        double value;
        const char* text;
    };
    // The step picks the format, and the format fixes unit and decimals. The 20000 long x side
    // leaves room for several positions even at the widest step of 5000.
    const Case cases[] = {{"2.5", 0, 2.5, "2.50 m"},
                          {"250", 1, 250, "250 m"},
                          {"1500", 2, 1500, "1.5 km"},
                          {"5000", 3, 5000, "5 km"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spacing);
        auto grid = load(std::string("DIMENSIONS XYZ 20000 600 50\nREFERENCE LOCAL\nLOCAL_ORIGIN 0 0 0\n") +
                         "TICKS_LABELS X MIN MIN 10 SPACING_EVEN " + c.spacing + "\n");
        ASSERT_EQ(grid->getItems().size(), 1u);
        EXPECT_EQ(grid->getItems()[0].labelFormat, c.format);
        EXPECT_EQ(CoordinateGrid::labelText(c.format, c.value), c.text);
    }
    // Base 10 at a pixel size of 2: the first level is spaced 100.
    auto dynamic = load("DIMENSIONS XYZ 300 600 50\nREFERENCE LOCAL\nLOCAL_ORIGIN 0 0 0\n"
                        "LINES X-Y THROUGH MIN SPACING_DYNAMIC 10\n");
    ASSERT_EQ(dynamic->getItems().size(), 1u);
    CoordinateGrid::ViewInfo view;
    view.at[0] = 150;
    view.at[1] = 300;
    view.pixelSize = 2;
    view.eyeToScreen = 1000;
    view.screenToCenter = 500;
    const auto lines = coordFeedback([&] { dynamic->drawFor(view); });
    // A spacing of 100 over the 600 long y side gives lines at 0, 100 and so on to 600, seven in
    // all, each as long as the x side and drawn in rising order.
    ASSERT_EQ(lines.size(), 7u);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_NEAR(lines[i].y0, 100.0f * i, 1e-3);
        EXPECT_NEAR(lines[i].x1 - lines[i].x0, 300.0f, 1e-3);
    }
    // With the pixel size unknown, no level is drawn, and drawing ends.
    view.pixelSize = -1;
    EXPECT_TRUE(coordFeedback([&] { dynamic->drawFor(view); }).empty());
}

TEST_F(CoordinateGridDrawing, AGridOverABoxDrawsItsFarEdgeLinesForDecimalSpacings) {
    REQUIRE_OFFSCREEN_GL(*gl);
    // An edge that falls on the spacing gets its line, though the float
    // spacing never divides the float side exactly (1 / 0.1f is 9.99999985);
    // an edge short of the next line by a real part of a step does not.
    struct Case {
        const char* side;
        const char* spacing;
        int lines;
    };
    // The count is the whole steps that fit plus one: 3 / 0.3 is 10 steps, 11 lines, while 1 / 0.3
    // holds 3 steps and 1 / 0.1001 only 9, so 4 and 10 lines.
    const Case cases[] = {{"1", "0.1", 11},     {"1", "0.25", 5},   {"1", "0.2", 6},      {"1", "0.05", 21},
                          {"3", "0.3", 11},     {"0.7", "0.07", 11}, {"12.3", "0.123", 101}, {"1000", "0.1", 10001},
                          {"1", "0.3", 4},      {"1", "0.7", 2},    {"1", "0.1001", 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("side ") + c.side + ", spacing " + c.spacing);
        const double side = std::atof(c.side);
        auto grid = load(std::string("DIMENSIONS XYZ ") + c.side + " " + c.side + " 1\nREFERENCE LOCAL\n" +
                         "LOCAL_ORIGIN 0 0 0\nGRID XY MIN SPACING_EVEN " + c.spacing + "\n");
        ASSERT_EQ(grid->getItems().size(), 2u);
        // The box over 500 pixels of the plan, from its corner at the
        // feedback's origin: feedback in 500ths of its side.
        glViewport(0, 0, 1000, 1000);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        // Twice the side fills 1000 pixels, so the box is 500 pixels wide whatever its size, and
        // the margin of side / 5 is the 100 pixels that coordFeedback takes off.
        glOrtho(-side / 5, side * 1.8, -side / 5, side * 1.8, -2000, 2000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        const auto segments = coordFeedback([&] { grid->drawFor({}); });
        int alongX = 0, alongY = 0;
        float lastY = -1, lastX = -1;
        for (const Segment& s : segments) {
            if (std::fabs(s.y1 - s.y0) < 1e-2 && std::fabs(s.x1 - s.x0 - 500) < 1e-2) {
                ++alongX;
                lastY = std::max(lastY, s.y0);
            } else if (std::fabs(s.x1 - s.x0) < 1e-2 && std::fabs(s.y1 - s.y0 - 500) < 1e-2) {
                ++alongY;
                lastX = std::max(lastX, s.x0);
            }
        }
        EXPECT_EQ(alongX, c.lines);
        EXPECT_EQ(alongY, c.lines);
        // The last line stands on the far edge where the count reaches it.
        const double reached = (c.lines - 1) * std::atof(c.spacing) / side * 500;
        // For side 1 and spacing 0.3 the last line is at 3 * 0.3 * 500 = 450; where the spacing
        // divides the side it is at 500.
        EXPECT_NEAR(lastY, reached, 0.05);
        EXPECT_NEAR(lastX, reached, 0.05);
    }
}

TEST_F(CoordinateGridDrawing, MessagesOfBadLines) {
    struct Case {
        const char* lines;
        int code;
        size_t items;
        const char* message;
    };
    // Code 0 means the load goes through despite the message. An unknown keyword such as BOXES
    // leaves one item, so the LINES after it isn't kept, while the LINES with the bad location
    // FRONT still counts. The last case is refused for its size: 1000000 / 1 + 1 positions.
    const Case cases[] = {
        {"DIMENSIONS XY 10 10\nLOCAL_ORIGIN 0 0 0\nLINES X-Y THROUGH MIN\nLINES X MIN MIN\n", 0, 1,
         "THROUGH specified for LINES without SPACING_EVEN, SPACING_XYZ, or SPACING_DYNAMIC.\n"
         "This LINES will not be displayed.\n"},
        {"DIMENSIONS XY 10 10\nLOCAL_ORIGIN 0 0 0\nLINES XQ MIN MIN\n", 1, 0,
         "Invalid character 'Q' in direction specification XQ\n"},
        {"DIMENSIONS XY 10 10\nLOCAL_ORIGIN 0 0 0\nLINES X MIN MIN\nBOXES X MIN\nLINES Y MIN MIN\n", 0, 1,
         "Invalid coordinate specifier.  Must be one of LINES, TICKS, LABELS, TICKS_LABELS, or GRID.\n"},
        {"PROJECT UTM BILINEAR\nLOCAL_ORIGIN 0 0 0\n", 1, 0, "PROJECT is not yet supported by CoordinateGrid.\n"},
        {"BACKGROUND 3 XYMIN\nLOCAL_ORIGIN 0 0 0\n", 0, 0,
         "Not enough plane specifications.  3 expected, but only 1 found.\n"},
        {"DIMENSIONS X 10\nLOCAL_ORIGIN 0 0 0\nLINES X FRONT MIN\n", 0, 1,
         "Invalid location FRONT.  Must be one of MIN, MAX, MIN_MAX, or THROUGH\n"},
        {"DIMENSIONS XY 1000000 10\nLOCAL_ORIGIN 0 0 0\nTICKS X MIN MIN 1 SPACING_EVEN 1\n", 0, 0,
         "would draw 1000001 positions along X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        std::string said;
        auto grid = load(c.lines, c.code, &said);
        EXPECT_NE(said.find(c.message), std::string::npos) << "said: " << said;
        // The items are compared only after a load that succeeded.
        if (c.code == 0) {
            EXPECT_EQ(grid->getItems().size(), c.items);
        }
    }
}
