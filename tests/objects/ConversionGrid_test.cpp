// CONVERSION_GRID sections read from real files, every layout and their
// messages; and the bilinear conversion into a projected tile through the
// ZELK reader's PROJECT line, checked against GDAL's warper on the same
// grid.

#include <gtest/gtest.h>

#include <gdal_alg.h>
#include <gdal_priv.h>
#include <gdalwarper.h>
#include <ogr_spatialref.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/pose/BilinearInterpolation.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/scene/Scene3D.h"
#include "objects/ConversionGrid.h"
#include "objects/Zelk.h"
#include "tests/objects/ObjectsTestSupport.h"

using namespace objects_test;

namespace {

// The grid is held by pointer so that a result can be returned by value whether or not
// ConversionGrid itself can be copied or moved.
struct GridLoad {
    std::unique_ptr<ConversionGrid> grid = std::make_unique<ConversionGrid>();
    int code = 0;
    std::string err;
};

// Puts the section's opening line in front of the body, so the tables below start at the first
// header keyword. The file is named grid.cvg on every call, and several expected messages quote
// that name. Both streams are captured around load(): stdout is thrown away and stderr is kept for
// the message checks. GoogleTest allows one capturer per stream at a time, so both captures must
// be ended before the next call.
GridLoad loadGrid(ScratchFolder& folder, const std::string& body) {
    GridLoad result;
    result.grid->setFileName(folder.write("grid.cvg", "BEGIN CONVERSION_GRID 1.0\n" + body));
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    result.code = result.grid->load();
    testing::internal::GetCapturedStdout();
    result.err = testing::internal::GetCapturedStderr();
    return result;
}

// Values with NaN written as "nan", for comparing rows.
std::string gridRowsText(const ConversionGrid& grid) {
    // Values are cut to whole numbers, so 1.2 and 1.9 would both print as 1; the inputs here are
    // whole for that reason. A space follows every value, the last one too, which is why the
    // expected rows read "1 2 3 |".
    std::ostringstream out;
    for (const std::vector<float>& row : grid.values) {
        for (float v : row)
            out << (std::isnan(v) ? std::string("nan") : std::to_string(int(v))) << ' ';
        out << '|';
    }
    return out.str();
}

}  // namespace

TEST(ConversionGridFile, LayoutsReadIntoRowsAndCoordinates) {
    ScratchFolder folder;
    struct Case {
        const char* what;
        std::string body;
        std::vector<float> xs, ys;
        std::string rows;
    };
    // Worked examples: in the regular case the x values are -70 + 0, 1 and 2 times 0.5. A partial
    // row starts with its first column and the column after its last, so "3 5 7 8" puts 7 and 8 in
    // columns 3 and 4 and leaves the other four without data. In column-major files a line is a
    // column: "1 4" gives the first value of both rows. With inverted rows the first line of the
    // file, "1 2", ends up in the last row, while y still runs 0, 1, 2.
    const Case cases[] = {
        {"regular", "CELLSIZE 0.5 0.5\nGRID_ORIGIN -70 42\nCOLS_ROWS 3 2\nEND_HEADER\n1 2 3\n4 5 6\nEND\n",
         {-70, -69.5, -69}, {42, 42.5}, "1 2 3 |4 5 6 |"},
        {"variable lists up to delimiters",
         "CELLSIZE VARIABLE VARIABLE\nEND_HEADER\n-70 -69 -67 END\n10 11 END\n1 2 3\n4 5 6\nEND\n", {-70, -69, -67},
         {10, 11}, "1 2 3 |4 5 6 |"},
        {"per-record latitudes", "CELLSIZE 1 VARIABLE PER_RECORD\nGRID_ORIGIN -70 0\nCOLS_ROWS 3 2\nEND_HEADER\n"
                                 "40 1 2 3\n40.5 4 5 6\nEND\n",
         {-70, -69, -68}, {40, 40.5}, "1 2 3 |4 5 6 |"},
        {"tokens that are no numbers are no data",
         "CELLSIZE 1 1\nGRID_ORIGIN 0 0\nCOLS_ROWS 3 1\nEND_HEADER\n* x 3\nEND\n", {0, 1, 2}, {0},
         "nan nan 3 |"},
        {"valid range is exclusive", "CELLSIZE 1 1\nGRID_ORIGIN 0 0\nCOLS_ROWS 4 1\nVALID_DATA BETWEEN 0 100\n"
                                     "END_HEADER\n0 50 100 -3\nEND\n",
         {0, 1, 2, 3}, {0}, "nan 50 nan nan |"},
        {"inverted rows keep generated coordinates",
         "CELLSIZE 1 1\nGRID_ORIGIN 0 0\nCOLS_ROWS 2 3\nLAYOUT ROW_MAJOR INVERTED_ROWS\nEND_HEADER\n1 2\n3 4\n5 6\nEND\n",
         {0, 1}, {0, 1, 2}, "5 6 |3 4 |1 2 |"},
        {"partial rows", "CELLSIZE 1 1\nGRID_ORIGIN 0 0\nCOLS_ROWS 6 2\nSHAPE PARTIAL\nEND_HEADER\n3 5 7 8\n0 6 1 2 3 4 5 6\nEND\n",
         {0, 1, 2, 3, 4, 5}, {0, 1}, "nan nan nan 7 8 nan |1 2 3 4 5 6 |"},
        {"column-major transposed", "LAYOUT COLUMN_MAJOR\nCELLSIZE 1 1\nGRID_ORIGIN 0 0\nCOLS_ROWS 3 2\nEND_HEADER\n"
                                    "1 4\n2 5\n3 6\nEND\n",
         {0, 1, 2}, {0, 1}, "1 2 3 |4 5 6 |"},
        {"a line starting with a number is a LAYOUT line",
         "7 COLUMN_MAJOR\nCELLSIZE 1 1\nGRID_ORIGIN 0 0\nCOLS_ROWS 2 2\nEND_HEADER\n1 3\n2 4\nEND\n", {0, 1}, {0, 1},
         "1 2 |3 4 |"},
        {"implicit triples", "CELLSIZE IMPLICIT\nCOLS_ROWS 2 2\nEND_HEADER\n-70 42 5 -69 42 6\n-70 43 7 -69 43 8\nEND\n",
         {-70, -69}, {42, 43}, "5 6 |7 8 |"},
        {"literal lists with another delimiter",
         "LAYOUT LITERAL\nCELLSIZE VARIABLE VARIABLE\nSECTION_DELIMITER STOP\nEND_HEADER\n0 1 STOP 0 1 2 STOP\n"
         "1 2\n3 4\n5 6\nSTOP\n",
         {0, 1}, {0, 1, 2}, "1 2 |3 4 |5 6 |"},
        {"a row cut short holds no data after its end",
         "CELLSIZE 1 1\nGRID_ORIGIN 0 0\nCOLS_ROWS 3 2\nEND_HEADER\n1 2 3\n4\n", {0, 1, 2}, {0, 1}, "1 2 3 |4 nan nan |"},
        {"rows beyond the declared ones are dropped",
         "CELLSIZE 1 1\nGRID_ORIGIN 0 0\nCOLS_ROWS 2 1\nEND_HEADER\n1 2\n3 4\nEND\n", {0, 1}, {0}, "1 2 |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GridLoad loaded = loadGrid(folder, c.body);
        // A refused section ends the whole test here, because the checks below would read a grid
        // that was not filled. The captured stderr is printed to show why.
        ASSERT_EQ(loaded.code, 0) << loaded.err;
        const ConversionGrid& g = *loaded.grid;
        // Exact float comparison works because the expected coordinates are multiples of one half,
        // which binary floats hold without rounding.
        EXPECT_EQ(g.xCoordinates, c.xs);
        // Compares the first g.rows entries, so yCoordinates may be longer than the grid has rows.
        // It must not be shorter, or the end iterator would lie outside the vector.
        EXPECT_EQ(std::vector<float>(g.yCoordinates.begin(), g.yCoordinates.begin() + g.rows), c.ys);
        EXPECT_EQ(gridRowsText(g), c.rows);
        // Rows come before columns in this message, the reverse of COLS_ROWS: the regular case,
        // declared as 3 2, reports 2 x 3.
        EXPECT_NE(loaded.err.find("Dimensions: " + std::to_string(g.rows) + " x " + std::to_string(g.cols)),
                  std::string::npos);
    }
    GridLoad ranged = loadGrid(folder, "CELLSIZE 1 1\nGRID_ORIGIN 0 0\nCOLS_ROWS 4 1\nVALID_DATA BETWEEN 0 100\n"
                                       "END_HEADER\n0 50 70 -3\nEND\n");
    // The range is taken from the values that survive VALID_DATA. Both 0, which sits on the
    // exclusive bound, and -3 are dropped, leaving 50 and 70.
    EXPECT_FLOAT_EQ(ranged.grid->minimum, 50);
    EXPECT_FLOAT_EQ(ranged.grid->maximum, 70);
    GridLoad shortFile = loadGrid(folder, "CELLSIZE 1 1\nGRID_ORIGIN 0 0\nCOLS_ROWS 1 3\nEND_HEADER\n1\n");
    EXPECT_NE(shortFile.err.find("Short file (expected 3 rows, but found 1)"), std::string::npos);
}

TEST(ConversionGridFile, RefusedSections) {
    ScratchFolder folder;
    struct Case {
        const char* what;
        std::string body;
        // Text that must occur somewhere in stderr. An empty string marks a case where the return
        // code alone is checked.
        const char* message;
    };
    // The size cases are chosen so that one limit at a time is hit. 20000 x 20000 is 400 million
    // cells, over the cap of 150 million. 149000000 x 1 stays under the cap, so it has to be
    // refused by comparing the declared size with the bytes left: "0 2 1 2" and "END" with their
    // line ends make 12. The coordinate cases show that equal neighbours are refused as well as
    // falling ones, as in 42 after 42.
    const Case cases[] = {
        {"unknown keyword", "COLOUR red\n", "Invalid keyword COLOUR"},
        {"range specifier", "VALID_DATA ABOVE 3\n", "Invalid range specifier: ABOVE.\nMust be LESS_THAN, GREATER_THAN, or BETWEEN."},
        {"no origin", "CELLSIZE 1 1\nCOLS_ROWS 2 2\nEND_HEADER\n",
         "Error generating regularly spaced ConversionGrid coordinates:\nMissing GRID_ORIGIN data."},
        {"no counts", "CELLSIZE 1 1\nGRID_ORIGIN 0 0\nEND_HEADER\n", "Bad or missing data in COLS_ROWS declaration."},
        {"bad coordinate", "CELLSIZE VARIABLE 1\nGRID_ORIGIN 0 0\nCOLS_ROWS 2 2\nEND_HEADER\n1 x\n", "Unexpected token: x"},
        {"list never ends", "CELLSIZE VARIABLE VARIABLE\nEND_HEADER\n1 2 3", "Unexpected end of file."},
        {"declared list longer than the file", "CELLSIZE VARIABLE 1\nGRID_ORIGIN 0 0\nCOLS_ROWS 100000 1\nEND_HEADER\n1 2\n",
         "Unexpected end of file."},
        {"implicit without counts", "CELLSIZE IMPLICIT\nEND_HEADER\n",
         "Missing CELLSIZE data.  CELLSIZE must be present when using CELLSIZE IMPLICIT"},
        {"implicit partial", "CELLSIZE IMPLICIT\nCOLS_ROWS 2 2\nSHAPE PARTIAL\nEND_HEADER\n",
         "SHAPE must be FULLGRID when using CELLSIZE IMPLICIT"},
        {"column-major per record", "LAYOUT COLUMN_MAJOR\nCELLSIZE 1 VARIABLE PER_RECORD\nGRID_ORIGIN 0 0\nCOLS_ROWS 2 2\n"
                                    "END_HEADER\n", "cannot be read with PER_RECORD"},
        {"word too long", "CELLSIZE 1 1\nGRID_ORIGIN 0 0\nCOLS_ROWS 2 1\nEND_HEADER\n1 " + std::string(1024, '7') + "\n",
         "more than 1023 characters"},
        {"full rows wider than the file", "CELLSIZE 1 1\nGRID_ORIGIN 0 0\nCOLS_ROWS 90000 1\nEND_HEADER\n1 2\n",
         "90000 columns cannot be in the"},
        {"grid over the cap", "COLS_ROWS 20000 20000\n", "more than 150000000 cells"},
        // Partial rows are held to the bytes as full ones, before any
        // coordinate is made (once 1.28 GB and 35 s).
        {"partial rows wider than the file", "CELLSIZE 1 1\nGRID_ORIGIN 0 0\nCOLS_ROWS 149000000 1\nSHAPE PARTIAL\n"
                                             "END_HEADER\n0 2 1 2\nEND\n",
         "149000000 columns cannot be in the 12 bytes left of grid.cvg"},
        {"more rows than the file", "CELLSIZE 1 1\nGRID_ORIGIN 0 0\nCOLS_ROWS 1 149000000\nEND_HEADER\n1\nEND\n",
         "149000000 rows cannot be in the"},
        {"nothing left inside the valid range", "CELLSIZE 1 1\nGRID_ORIGIN 0 0\nCOLS_ROWS 3 1\n"
                                                "VALID_DATA LESS_THAN -100\nEND_HEADER\n1 2 3\nEND\n",
         "Nothing to convert in grid.cvg: no value is left inside VALID_DATA"},
        {"no value at all", "CELLSIZE 1 1\nGRID_ORIGIN 0 0\nCOLS_ROWS 2 1\nEND_HEADER\nx y\nEND\n",
         "Nothing to convert in grid.cvg"},
        {"x list out of order", "CELLSIZE VARIABLE VARIABLE\nEND_HEADER\n-70 -70.5 -69.5 END\n42 43 END\n"
                                "1 2 3\n4 5 6\nEND\n",
         "The x coordinates of grid.cvg do not ascend: -70.5 after -70"},
        {"y list repeating", "CELLSIZE 1 VARIABLE\nGRID_ORIGIN 0 0\nCOLS_ROWS 2 2\nEND_HEADER\n42 42\n1 2\n3 4\nEND\n",
         "The y coordinates of grid.cvg do not ascend: 42 after 42"},
        {"per-record y out of order", "CELLSIZE 1 VARIABLE PER_RECORD\nGRID_ORIGIN 0 0\nCOLS_ROWS 2 2\nEND_HEADER\n"
                                      "41 1 2\n40 3 4\nEND\n",
         "The y coordinates of grid.cvg do not ascend: 40 after 41"},
        {"not a conversion grid", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GridLoad loaded = loadGrid(folder, c.body);
        if (!*c.message) {
            // Nothing after the header: no values, and no failure either.
            EXPECT_EQ(loaded.code, 1);
            continue;
        }
        EXPECT_EQ(loaded.code, 1);
        EXPECT_NE(loaded.err.find(c.message), std::string::npos) << loaded.err;
    }
    // A token of exactly 1023 characters is still read.
    GridLoad longest = loadGrid(folder, "CELLSIZE 1 1\nGRID_ORIGIN 0 0\nCOLS_ROWS 2 1\nEND_HEADER\n1 " +
                                            std::string(1023, '7') + "\nEND\n");
    // Together with the 1024-character case in the table this fixes the limit from both sides. The
    // digits form a number far beyond the range of a float, so the test checks that the load
    // succeeds and leaves the stored value open.
    EXPECT_EQ(longest.code, 0) << longest.err;
}

namespace {

// A smooth surface over the grid's degrees.
float surfaceAt(double lon, double lat) {
    // Degrees are scaled and used directly as radians. Values stay between -65 and -15, so they
    // are all negative: at -70.5, 42.0 the result is -40 + 0 + 10 = -30. The same function writes
    // the grid text and yields the expected values, which keeps the two in step.
    return float(-40.0 + 15.0 * std::sin((lon + 70.5) * 3.0) + 10.0 * std::cos((lat - 42.0) * 4.0));
}

struct ConversionScene {
    // The scene member is constructed before this body runs, so both calls find an existing
    // Scene3D. The tests create this object before they load a tile.
    ConversionScene() {
        CategoryNodes::attachToRoot();
        BilinearInterpolation::defaultMethod();
    }
    Scene3D scene{0, nullptr};
};

// Builds a ZELK file whose data is an embedded CONVERSION_GRID in degrees. tileHead sets the size
// of the projected tile and is separate from step, the spacing of the grid in degrees.
std::string geographicZelk(const std::string& projectLine, int cols, int rows, double lon0, double lat0,
                           double step, const std::string& tileHead = "CELLSIZE 500\n") {
    // The stream writes six significant digits, so a value such as -30.12345 loses its last
    // decimals. The reader therefore sees surfaceAt to within about 0.00005, which the tolerances
    // in the tests have to allow for.
    std::ostringstream text;
    text << "BEGIN ZELK 1.1\n" << tileHead << projectLine << "\nBEGIN CONVERSION_GRID 1.0\n"
         << "CELLSIZE " << step << " " << step << "\nGRID_ORIGIN " << lon0 << " " << lat0 << "\nCOLS_ROWS " << cols
         << " " << rows << "\nEND_HEADER\n";
    // Latitude grows with r, so the southernmost row is written first and row 0 lies at
    // GRID_ORIGIN.
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c)
            text << surfaceAt(lon0 + c * step, lat0 + r * step) << ' ';
        text << '\n';
    }
    text << "END\n";
    return text.str();
}

}  // namespace

TEST(BilinearConversion, ChoosesTheZoneOffsetsAndPlacesTheTile) {
    ScratchFolder folder;
    ConversionScene s;
    // With no projection set beforehand, the zone found after loading must come from PROJECT AUTO.
    // Zone 19 covers -72 to -66 degrees.
    ASSERT_EQ(s.scene.getCurrentProjection(), nullptr);
    // -70.5 to -69.5: the middle longitude -70 lies in zone 19.
    Loaded loaded = loadTile(folder.write("geo.zelk", geographicZelk("PROJECT AUTO BILINEAR", 11, 5, -70.5, 42.0, 0.1)));
    ASSERT_EQ(loaded.code, 0) << loaded.err;
    // The test takes ownership of the tile. It is declared after the scene and so is destroyed
    // before it.
    std::unique_ptr<Zelk> tile(loaded.tile);
    ProjectionSpec::init();
    EXPECT_EQ(s.scene.getCurrentProjection(), ProjectionSpec::utmZone(19));
    EXPECT_NE(loaded.err.find("Converting to ZELK..."), std::string::npos);
    // Bilinear weights never lead outside the values they mix, so the extremes of the 55 grid
    // nodes bound what the conversion can produce.
    double minimum = 1e9, maximum = -1e9;
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 11; ++c) {
            minimum = std::min(minimum, double(surfaceAt(-70.5 + c * 0.1, 42.0 + r * 0.1)));
            maximum = std::max(maximum, double(surfaceAt(-70.5 + c * 0.1, 42.0 + r * 0.1)));
        }
    // The offset lifts the lowest value to 1.0, which keeps data apart from 0.0, the value these
    // tests read as no data. The tile's z position is the negated offset, so cell value plus
    // position gives back the original value.
    const double zOffset = float(1.0 - float(minimum));
    EXPECT_NEAR(tile->getPositionAxis(2), -zOffset, 1e-4);
    BBox box;
    tile->getBBox(box);
    // The tile keeps the conversion's range.
    EXPECT_NEAR(box.b, zOffset, 1e-4);
    EXPECT_NEAR(box.t, zOffset + maximum, 1e-3);
    EXPECT_EQ(tile->getShape(), Zelk::FULLGRID);
    EXPECT_FLOAT_EQ(tile->getCellSize(), 500.0f);
    // Every sampled cell holds at least 1.0; the grid's corners and edges
    // (the last row and column too) are sampled.
    int data = 0;
    for (int r = 0; r < tile->getRows(); ++r)
        for (int c = 0; c < tile->getCols(); ++c)
            if (float v = tile->getCellValue(c, r); v != 0.0f) {
                EXPECT_GE(v, 1.0f - 1e-4f);
                ++data;
            }
    // Not every cell can be expected to hold data: a rectangle in degrees has slanted and curved
    // sides in UTM, which leaves empty cells in the corners of the tile around it.
    EXPECT_GT(data, tile->getRows() * tile->getCols() / 2);
}

TEST(BilinearConversion, MinimumTwentyBelowGivesOffsetTwentyOne) {
    ScratchFolder folder;
    ConversionScene s;
    // COLS_ROWS in the tile head fixes the tile at 4 x 4 cells in place of a cell size. The last
    // token, nan, is the grid's north-east node, so one corner has no data.
    const std::string text = "BEGIN ZELK 1.1\nCOLS_ROWS 4 4\nPROJECT UTM.ZONE19 BILINEAR\nBEGIN CONVERSION_GRID 1.0\n"
                             "CELLSIZE 0.01 0.01\nGRID_ORIGIN -69 42\nCOLS_ROWS 3 3\nEND_HEADER\n"
                             "-20 -20 -20\n-20 -20 -20\n-20 -20 nan\nEND\n";
    Loaded loaded = loadTile(folder.write("low.zelk", text));
    ASSERT_EQ(loaded.code, 0) << loaded.err;
    std::unique_ptr<Zelk> tile(loaded.tile);
    // 1 - (-20) = 21, stored negated as the z position. A cell of -20 then becomes -20 + 21 = 1.
    EXPECT_DOUBLE_EQ(tile->getPositionAxis(2), -21.0);
    EXPECT_EQ(tile->getCols(), 4);
    EXPECT_FLOAT_EQ(tile->getCellValue(0, 0), 1.0f);
    // Cells that sample the value without data have none themselves.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const float v = tile->getCellValue(c, r);
            EXPECT_FALSE(std::isnan(v));
            EXPECT_TRUE(v == 0.0f || std::fabs(v - 1.0f) < 1e-5) << v;
        }
    // Column 3, row 3 is the north-east corner, next to the node without data.
    EXPECT_EQ(tile->getCellValue(3, 3), 0.0f);
}

TEST(BilinearConversion, InteriorCellsEqualGdalsBilinearWarp) {
    ScratchFolder folder;
    ConversionScene s;
    // 40 steps of 0.025 span one degree of longitude and 30 steps span 0.75 degrees of latitude.
    const int cols = 41, rows = 31;
    const double lon0 = -70.5, lat0 = 42.0, step = 0.025;
    Loaded loaded = loadTile(folder.write("warp.zelk", geographicZelk("PROJECT UTM.ZONE19 BILINEAR", cols, rows, lon0,
                                                                      lat0, step, "CELLSIZE 250\n")));
    ASSERT_EQ(loaded.code, 0) << loaded.err;
    std::unique_ptr<Zelk> tile(loaded.tile);
    // The offset and the tile's origin are read back from the tile, so that GDAL's target can be
    // laid exactly over its cells and the original values recovered.
    const double zOffset = -tile->getPositionAxis(2);
    const double minX = tile->getPositionAxis(0), minY = tile->getPositionAxis(1);
    const int tcols = tile->getCols(), trows = tile->getRows();
    const double size = tile->getCellSize();

    // Drivers have to be registered before the MEM driver can be looked up by name.
    GDALAllRegister();
    GDALDriver* mem = GetGDALDriverManager()->GetDriverByName("MEM");
    ASSERT_NE(mem, nullptr);
    // The source: node values as pixel centres, north up.
    GDALDataset* source = mem->Create("", cols, rows, 1, GDT_Float32, nullptr);
    // A geotransform starts at the outer corner of the top left pixel, half a step away from its
    // centre. Here the west edge is -70.5 - 0.0125 = -70.5125 and the north edge is 42 + 30.5 *
    // 0.025 = 42.7625, half a step above the last node at 42.75. The negative last term makes
    // lines run southwards.
    double sourceTransform[6] = {lon0 - step / 2, step, 0, lat0 + (rows - 0.5) * step, 0, -step};
    source->SetGeoTransform(sourceTransform);
    OGRSpatialReference geographic;
    geographic.importFromEPSG(4326);
    // EPSG:4326 defines latitude as its first axis. This strategy puts longitude first, as the
    // geotransform does; without it the warper would take the two the wrong way round.
    geographic.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    source->SetSpatialRef(&geographic);
    std::vector<float> pixels(size_t(cols) * rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            pixels[size_t(rows - 1 - r) * cols + c] = surfaceAt(lon0 + c * step, lat0 + r * step);
    ASSERT_EQ(source->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, cols, rows, pixels.data(), cols, rows,
                                                 GDT_Float32, 0, 0),
              CE_None);
    // The target: the tile's cells as pixel centres.
    GDALDataset* target = mem->Create("", tcols, trows, 1, GDT_Float32, nullptr);
    double targetTransform[6] = {minX - size / 2, size, 0, minY + (trows - 0.5) * size, 0, -size};
    target->SetGeoTransform(targetTransform);
    OGRSpatialReference utm;
    utm.importFromEPSG(32619);
    target->SetSpatialRef(&utm);
    // Pixels the warper does not reach keep -9999, far outside the surface's range, and can be
    // told apart in the comparison.
    target->GetRasterBand(1)->SetNoDataValue(-9999);
    target->GetRasterBand(1)->Fill(-9999);
    // The null projections make GDAL use those set on the datasets. The zero maximum error asks
    // for exact coordinate transformation, so no approximation adds to the measured difference.
    ASSERT_EQ(GDALReprojectImage(source, nullptr, target, nullptr, GRA_Bilinear, 0, 0, nullptr, nullptr, nullptr),
              CE_None);
    std::vector<float> warped(size_t(tcols) * trows);
    ASSERT_EQ(target->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, tcols, trows, warped.data(), tcols, trows,
                                                 GDT_Float32, 0, 0),
              CE_None);
    GDALClose(source);
    GDALClose(target);

    double low = 1e9, high = -1e9;
    for (float v : pixels) {
        low = std::min(low, double(v));
        high = std::max(high, double(v));
    }
    // One thousandth of the value range. As the surface spans at most 50, this is never more than
    // 0.05.
    const double tolerance = 0.001 * (high - low);
    int compared = 0;
    double worst = 0;
    // The margin of two cells keeps the 5 x 5 neighbourhood below inside the tile.
    for (int r = 2; r < trows - 2; ++r)
        for (int c = 2; c < tcols - 2; ++c) {
            const float ours = tile->getCellValue(c, r);
            const float theirs = warped[size_t(trows - 1 - r) * tcols + c];
            // Interior: both have data here and around.
            bool interior = ours != 0.0f && theirs != -9999.0f;
            // Cells near missing data are left out, since there the two methods may weigh an
            // incomplete set of neighbours differently.
            for (int dr = -2; dr <= 2 && interior; ++dr)
                for (int dc = -2; dc <= 2 && interior; ++dc)
                    interior = tile->getCellValue(c + dc, r + dr) != 0.0f;
            if (!interior)
                continue;
            worst = std::max(worst, std::fabs(ours - zOffset - theirs));
            ++compared;
        }
    // Without this check the test would pass when no cell qualified, because worst starts at 0.
    EXPECT_GT(compared, 1000);
    EXPECT_LE(worst, tolerance);
}
