// Terrain grids and data collections read from netCDF files that ncgen
// writes from CDL text, their cells compared with GDAL's reading of the
// same variables; scene files of both kinds loaded through `tq
// loadobject`.

#include <gtest/gtest.h>

#include <gdal.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/NetcdfFile.h"
#include "kelp/Xml.h"
#include "objects/NetCDF.h"
#include "objects/TimeVaryingObject.h"
#include "objects/Zelk.h"
#include "tests/objects/ObjectsTestSupport.h"
#include "tests/support/NetcdfFixtures.h"

using namespace objects_test;

namespace {

// The values are picked so that each rule shows in a number. depth carries its own cellsize and
// localz, which differ from the global ones, while series and norms carry none and fall back on
// the file's. depth also holds a negative cell, -6, and a cell of 0. The last record of series
// counts from 31 to 42, so a cell read from the wrong row, column or record gives a different
// number. Tests below edit this text by searching for exact lines, so spacing changes here must be
// made there too.
const char* const terrainCdl = R"(netcdf terrain {
dimensions:
    row = 3 ;
    col = 4 ;
    time = 3 ;
    three = 3 ;
variables:
    float depth(row, col) ;
        depth:cellsize = 2.5 ;
        depth:localz = -7.0 ;
    float series(time, row, col) ;
    short norms(row, col, three) ;
    double other(row) ;
        other:units = "m" ;
// global attributes:
    :localx = 100.0 ;
    :localy = 200.0 ;
    :localz = 5.0 ;
    :cellsize = 10.0 ;
    :tqx = "<TQ><Object type=\"Zelk\" ncvar=\"depth\" label=\"Depth\"/><Object type=\"NetCDF\" label=\"Kept\"><Object type=\"Zelk\" ncvar=\"depth\" ncnorms=\"norms\" label=\"Inner\"/></Object></TQ>" ;
data:
    depth = 1, 2, 3, 4, 5, -6, 0, 8, 9, 10, 11, 12.5 ;
    series = 1,1,1,1, 1,1,1,1, 1,1,1,1,
             2,2,2,2, 2,2,2,2, 2,2,2,2,
             31,32,33,34, 35,36,37,38, 39,40,41,42 ;
    norms = 0,0,32767, 1,2,3, 4,5,6, 7,8,9, 10,11,12, 13,14,15, 16,17,18, 19,20,21,
            22,23,24, 25,26,27, 28,29,30, 31,32,33 ;
    other = 1, 2, 3 ;
}
)";

// The file ncgen makes of the CDL text, of the kind named (ncgen's -k:
// "nc4" for netCDF-4) or classic.
fs::path ncgenFile(ScratchFolder& folder, const std::string& name, const std::string& cdl,
                   const std::string& kind = "classic") {
    // The CDL text and the netCDF file share a base name, so two calls in one test need different
    // names or the second overwrites the first.
    const fs::path text = folder.write(name + ".cdl", cdl);
    const fs::path out = folder.path / (name + ".tqn");
    // The single quotes keep a folder path with spaces as one shell word. Neither path may hold a
    // single quote itself.
    const std::string command =
        "ncgen -k " + kind + " -o '" + out.string() + "' '" + text.string() + "'";
    // ASSERT macros need a function returning void, so a failed ncgen is recorded here and the
    // test runs on. Callers find the missing file when they check that it opened or loaded.
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return out;
}

// Band `band` of a netCDF variable as GDAL reads it, row 0 first as GDAL
// gives it.
std::vector<float> gdalVariable(const fs::path& file, const std::string& variable, int band, int& cols, int& rows) {
    // Registering the drivers again is harmless, so each call does it and no test depends on
    // another having run first.
    GDALAllRegister();
    // GDAL's subdataset syntax, NETCDF:"path":variable, opens one variable as a raster of its own.
    // A variable with a leading time dimension then has one band per record.
    const std::string name = "NETCDF:\"" + file.string() + "\":" + variable;
    GDALDatasetH dataset = GDALOpen(name.c_str(), GA_ReadOnly);
    EXPECT_NE(dataset, nullptr) << name;
    // On failure cols and rows keep the caller's 0, so the size comparison in expectCellsAsGdal
    // fails before the empty vector is indexed.
    if (!dataset)
        return {};
    cols = GDALGetRasterXSize(dataset);
    rows = GDALGetRasterYSize(dataset);
    std::vector<float> values(size_t(cols) * rows);
    GDALRasterBandH raster = GDALGetRasterBand(dataset, band);
    // The buffer has the same size as the window, so GDAL copies cells without resampling. It
    // converts them to float whatever the stored type, and the two zero spacings mean tightly
    // packed rows.
    EXPECT_EQ(GDALRasterIO(raster, GF_Read, 0, 0, cols, rows, values.data(), cols, rows, GDT_Float32, 0, 0), CE_None);
    GDALClose(dataset);
    return values;
}

// Every cell equals GDAL's; GDAL gives the netCDF rows north first.
void expectCellsAsGdal(const Zelk& tile, const fs::path& file, const std::string& variable, int band) {
    // The ASSERTs below leave only this helper, not the test that called it. They must come before
    // the loop, which indexes expected with the tile's coordinates. Tile row 0 is the south row
    // and GDAL's row 0 the north one, so the row is flipped: with 3 rows and 4 columns, tile cell
    // (3, 0) is compared with element (3 - 1 - 0) * 4 + 3 = 11.
    int cols = 0, rows = 0;
    const std::vector<float> expected = gdalVariable(file, variable, band, cols, rows);
    ASSERT_EQ(cols, tile.getCols());
    ASSERT_EQ(rows, tile.getRows());
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            EXPECT_EQ(tile.getCellValue(c, r), expected[size_t(rows - 1 - r) * cols + c]) << c << "," << r;
}

// Null means either that no object has the name or that the one found is not a Zelk, so callers
// assert on the result before using it.
Zelk* loadedByName(TclScene& tcl, const std::string& name) {
    return dynamic_cast<Zelk*>(tcl.scene.findObjectByName(name));
}

}  // namespace

// Loads the netCDF file itself as a scene, its objects coming from the tqx attribute. It checks
// which attribute wins when both the variable and the file give one, then the extent, then that a
// collection nested in the same scene works on the file already open.
TEST(TerrainNetcdf, ASceneFilesTileReadsItsVariableWithVariableAttributesOverGlobalOnes) {
    // Declared before tcl and so destroyed after it: the scene goes first, then the folder with
    // the files it was loaded from.
    ScratchFolder folder;
    TclScene tcl;
    const fs::path file = ncgenFile(folder, "terrain", terrainCdl);
    testing::internal::CaptureStderr();
    // The braces make Tcl take the path as one word and leave any special characters in it alone.
    const int code = tcl.eval("tq loadobject {" + file.string() + "}");
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(code, TCL_OK) << tcl.result;
    Zelk* tile = loadedByName(tcl, "Depth");
    ASSERT_NE(tile, nullptr);
    // depth's own 2.5 wins over the global 10. In the same way its localz of -7 wins over 5 below,
    // while x and y come from the global attributes because depth has none.
    EXPECT_FLOAT_EQ(tile->getCellSize(), 2.5f);
    EXPECT_DOUBLE_EQ(tile->getPositionAxis(0), 100.0);
    EXPECT_DOUBLE_EQ(tile->getPositionAxis(1), 200.0);
    EXPECT_DOUBLE_EQ(tile->getPositionAxis(2), -7.0);
    expectCellsAsGdal(*tile, file, "depth", 1);
    // The range as a text grid keeps it: the magnitudes, z not added.
    EXPECT_EQ(tile->getBounds().b, 1.0);
    // The cells run 1 to 12.5 with one -6 and one 0. By magnitude -6 counts as 6, and the 0 does
    // not pull the minimum down, so the range is 1 to 12.5. A signed range would start at -6.
    EXPECT_EQ(tile->getBounds().t, 12.5);
    // East is 100 + 4 columns * 2.5 = 110 and north is 200 + 3 rows * 2.5 = 207.5, so the extent
    // counts whole cells and not the gaps between nodes. It also shows the variable's cell size in
    // use: the global 10 would give 140 and 230.
    EXPECT_EQ(tile->getBounds().e, 110.0);
    EXPECT_EQ(tile->getBounds().n, 207.5);

    // The collection in the scene keeps the scene's file open after the
    // load; its tile took the normals from the file.
    auto* kept = dynamic_cast<NetCDF*>(tcl.scene.findObjectByName("Kept"));
    ASSERT_NE(kept, nullptr);
    ASSERT_NE(kept->getFile(), nullptr);
    EXPECT_TRUE(kept->getFile()->isOpen());
    // The id is how other loaders reach the open file, so looking it up must give this very object
    // and not a second opening of the same path.
    EXPECT_EQ(NetcdfFile::sharedById(kept->getFile()->id()), kept->getFile());
    Zelk* inner = loadedByName(tcl, "Inner");
    ASSERT_NE(inner, nullptr);
    // Normals lie in the file as (row, col, three), so component k of cell (c, r) is value (r * 4
    // + c) * 3 + k. X of (1, 0) is value 3, which holds 1; Z of (3, 2) is value 35, the last one,
    // which holds 33.
    EXPECT_EQ(inner->getNormalX(1, 0), 1);
    EXPECT_EQ(inner->getNormalZ(3, 2), 33);
    EXPECT_EQ(inner->getNormalZ(0, 0), 32767);
    tcl.clear();
}

// Reads records of a three-dimensional variable in two ways: by the record argument of loadNetCDF,
// and by the series index set on a tile before its XML is loaded.
TEST(TerrainNetcdf, ARecordOfASeriesIsThatRecordsGrid) {
    ScratchFolder folder;
    const fs::path file = ncgenFile(folder, "series", terrainCdl);
    // The test holds the file open itself. The tiles get only its id, so this object has to
    // outlive every load below.
    NetcdfFile open(file.string());
    ASSERT_TRUE(open.isOpen());
    for (int record : {0, 2}) {
        SCOPED_TRACE(record);
        Zelk tile;
        testing::internal::CaptureStdout();
        // The empty name asks for no normals from the file, and 0 is the success result. Records
        // count from 0 while GDAL's bands count from 1, hence record + 1 in the comparison.
        EXPECT_EQ(tile.loadNetCDF(open.id(), "series", "", record), 0);
        testing::internal::GetCapturedStdout();
        expectCellsAsGdal(tile, file, "series", record + 1);
        // series has no cellsize of its own, so the global 10 applies. depth's 2.5 must not leak
        // into another variable.
        EXPECT_FLOAT_EQ(tile.getCellSize(), 10.0f);
    }
    // Through the element, as a step of a series reads it: the series
    // index chooses the record.
    kelp::Xml xml;
    ASSERT_TRUE(xml.parseText("<Object type=\"Zelk\" ncvar=\"series\"/>"));
    auto* step = new Zelk();
    // Has to be set before LoadXML, which reads the grid during the call and takes the record from
    // this index.
    step->setSeriesIndex(2);
    testing::internal::CaptureStdout();
    Object* loaded = step->LoadXML(xml, folder.path.string(), open.id());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(loaded, step);
    // Record 2 runs from 31 to 42 by rows of four, so cell (3, 2) is value 2 * 4 + 3 = 11 of it,
    // which is 42. The same cell in the earlier records holds 1 or 2.
    EXPECT_EQ(step->getCellValue(3, 2), 42.0f);
    delete step;
}

// Adds a time variable and a TVZelk element to the common CDL, then checks that each of the three
// times gives the grid of its own record.
TEST(TerrainNetcdf, ATimeSeriesOfGridsTakesEachStepsRecord) {
    ScratchFolder folder;
    TclScene tcl;
    std::string cdl = terrainCdl;
    // A replace of length 0 is an insertion in front of the text found. The variable has the name
    // of its dimension, which by netCDF convention makes it the coordinate of series: records 0, 1
    // and 2 stand at 10, 20 and 30.
    cdl.replace(cdl.find("    short norms"), 0, "    double time(time) ;\n");
    cdl.replace(cdl.find("    other = 1, 2, 3 ;"), 0, "    time = 10, 20, 30 ;\n");
    const std::string tqx = ":tqx = \"<TQ>";
    // The new element goes directly after the opening TQ tag. The quotes are escaped twice: the
    // C++ literal yields a backslash and a quote, which ncgen then turns into a plain quote inside
    // the attribute.
    cdl.replace(cdl.find(tqx) + tqx.size(), 0, "<Object type=\\\"TVZelk\\\" ncvar=\\\"series\\\" label=\\\"Tidal\\\"/>");
    const fs::path file = ncgenFile(folder, "timed", cdl);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int code = tcl.eval("tq loadobject {" + file.string() + "}");
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(code, TCL_OK) << tcl.result;
    // The series is found under the name of its variable, although its element carries the label
    // Tidal.
    auto* series = dynamic_cast<TimeVaryingObject*>(tcl.scene.findObjectByName("series"));
    ASSERT_NE(series, nullptr);
    ASSERT_EQ(series->stepCount(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Steps are fetched by time and not by position: i = 0, 1, 2 asks for 10, 20 and 30, the
        // values put into the time variable above.
        auto* step = dynamic_cast<Zelk*>(series->getObjectAt(10.0 * (i + 1)));
        ASSERT_NE(step, nullptr);
        expectCellsAsGdal(*step, file, "series", i + 1);
    }
    tcl.clear();
}

// Gives loadNetCDF one wrong thing at a time and compares the whole of stderr, so both the wording
// and the absence of any second message are fixed. The last part does the same for a scene with no
// netCDF file behind it.
TEST(TerrainNetcdf, MissingPartsFailWithAMessageNamingThem) {
    ScratchFolder folder;
    const fs::path file = ncgenFile(folder, "parts", terrainCdl);
    std::string bare = terrainCdl;
    // The lengths 23 and 14 are those of the lines searched for, newline included, and must change
    // with them. The leading spaces keep the first search off depth's own cellsize, where the
    // variable name stands before the colon.
    bare.replace(bare.find("    :cellsize = 10.0 ;\n"), 23, "");
    bare.replace(bare.find("    col = 4 ;\n"), 14, "    cols = 4 ;\n");
    // Every declaration that uses col has to follow the renamed dimension, or ncgen would refuse
    // the text for naming an undefined one. Each string holds col once, so replacing the first
    // match is enough.
    for (const char* from : {"depth(row, col)", "series(time, row, col)", "norms(row, col, three)"}) {
        std::string to(from);
        to.replace(to.find("col"), 3, "cols");
        bare.replace(bare.find(from), std::strlen(from), to);
    }
    const fs::path noCol = ncgenFile(folder, "nocol", bare);
    NetcdfFile open(file.string()), broken(noCol.string());
    ASSERT_TRUE(open.isOpen());
    ASSERT_TRUE(broken.isOpen());
    // One call of loadNetCDF and what it must print. A record of -1 asks for a plain (row, col)
    // grid, while 0 or more asks for that record of a series.
    struct Case {
        const NetcdfFile* file;
        const char* grid;
        const char* norms;
        int record;
        const char* message;
    };
    // The pairs are chosen so that a valid variable is wrong only for the way it is asked for.
    // series has three dimensions and fails as a plain grid, depth has two and fails as a series,
    // and record 3 is the first one past the valid 0 to 2. Using depth as its own normals gives an
    // existing variable of the wrong shape.
    const Case cases[] = {
        {&open, "missing", "", -1, "Zelk: netCDF grid missing: the file has no such variable\n"},
        {&open, "series", "", -1, "Zelk: netCDF grid series: it is not a (row, col) grid of 3 by 4\n"},
        {&open, "depth", "", 0, "Zelk: netCDF grid depth: it is not a (record, row, col) series of 3 by 4 grids\n"},
        {&open, "series", "", 3, "Zelk: netCDF grid series: it has no record 3 (it holds 3)\n"},
        {&open, "other", "", -1, "Zelk: netCDF grid other: it is not a (row, col) grid of 3 by 4\n"},
        {&open, "depth", "nothing", -1, "Zelk: netCDF grid depth: its normals variable nothing is not in the file\n"},
        {&open, "depth", "depth", -1,
         "Zelk: netCDF grid depth: its normals depth are not three components a cell of the same grid\n"},
        {&broken, "depth", "", -1, "Zelk: netCDF grid depth: the file has no dimension \"col\"\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Zelk tile;
        testing::internal::CaptureStderr();
        EXPECT_EQ(tile.loadNetCDF(c.file->id(), c.grid, c.norms, c.record), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        // A refused load must leave the tile without heights, so a caller that ignores the result
        // does not get a half-read grid.
        EXPECT_FALSE(tile.hasHeights());
    }
    // Without any cellsize (variable or file): refused by name.
    std::string noSize = terrainCdl;
    // depth still has a cellsize of its own in this text, so the check below has to use series. It
    // asks for record 1, which exists, to leave the cell size as the one thing lacking.
    noSize.replace(noSize.find("    :cellsize = 10.0 ;\n"), 23, "");
    const fs::path sizeless = ncgenFile(folder, "sizeless", noSize);
    NetcdfFile unsized(sizeless.string());
    Zelk tile;
    testing::internal::CaptureStderr();
    EXPECT_EQ(tile.loadNetCDF(unsized.id(), "series", "", 1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Zelk: netCDF grid series: neither it nor the file gives a cellsize\n");

    // An ncvar in a plain XML scene: refused by name, nothing added.
    TclScene tcl;
    // The element is one that loads in the netCDF scene of the first test. Here the scene is plain
    // XML and names no ncfile, so there is no file for ncvar to refer to.
    const fs::path plain =
        folder.write("plain.tqx", "<TQ><Object type=\"Zelk\" ncvar=\"depth\" label=\"Lost\"/></TQ>");
    testing::internal::CaptureStderr();
    tcl.eval("tq loadobject {" + plain.string() + "}");
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Zelk: ncvar \"depth\" names a netCDF variable, but this scene is no netCDF file"),
              std::string::npos)
        << said;
    EXPECT_EQ(tcl.scene.findObjectByName("Lost"), nullptr);
    tcl.clear();
}

// Grids packed as CF writers pack heights (GMT, GDAL): stored value times
// scale_factor plus add_offset, _FillValue and missing_value as no data
// (0); a grid that is not packed keeps the same no-data rules; a packing
// that is no number is refused, naming the variable and attribute.
TEST(TerrainNetcdf, APackedGridReadsAsTheHeightsItStandsFor) {
    ScratchFolder folder;
    // The factors 0.5 and 0.25 are exact in binary, so the unpacked cells can be compared for
    // equality. An underscore in CDL data stands for the variable's fill value. heights has two
    // different no-data numbers, one by _FillValue and one by missing_value, and both are met in
    // its data.
    const fs::path file = ncgenFile(folder, "packed", R"(netcdf packed {
dimensions:
    row = 2 ;
    col = 3 ;
    time = 2 ;
variables:
    short heights(row, col) ;
        heights:scale_factor = 0.5 ;
        heights:add_offset = 100. ;
        heights:_FillValue = -32768s ;
        heights:missing_value = -32767s ;
    byte shifted(row, col) ;
        shifted:add_offset = 1000. ;
    int series(time, row, col) ;
        series:scale_factor = 0.25f ;
    float plain(row, col) ;
        plain:_FillValue = 9.f ;
    short worded(row, col) ;
        worded:scale_factor = "half" ;
    short twice(row, col) ;
        twice:scale_factor = 0.5, 2. ;
// global attributes:
    :cellsize = 1.0 ;
data:
    heights = 0, 10, _, 20, -32767, 7 ;
    shifted = 1, 2, 3, -4, 5, 6 ;
    series = 4, 4, 4, 4, 4, 4, 8, 12, 16, 20, 24, 28 ;
    plain = 1, 9, 3, 4, 5, 6 ;
    worded = 1, 2, 3, 4, 5, 6 ;
    twice = 1, 2, 3, 4, 5, 6 ;
}
)");
    NetcdfFile open(file.string());
    ASSERT_TRUE(open.isOpen());
    struct Case {
        const char* grid;
        int record;
        std::vector<float> cells;  // row 0 (south) first
    };
    // For heights, stored 10 gives 10 * 0.5 + 100 = 105 and 7 gives 103.5. The two no-data cells
    // must be tested before unpacking: -32768 would otherwise come out as -16284 and not 0.
    // shifted has an offset alone, so -4 becomes 996; series has a factor alone, so 8 in record 1
    // becomes 2. In plain the 9 is the fill value and reads as 0.
    const Case cases[] = {
        {"heights", -1, {100, 105, 0, 110, 0, 103.5f}},
        {"shifted", -1, {1001, 1002, 1003, 996, 1005, 1006}},
        {"series", 1, {2, 3, 4, 5, 6, 7}},
        {"plain", -1, {1, 0, 3, 4, 5, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid);
        Zelk tile;
        testing::internal::CaptureStdout();
        ASSERT_EQ(tile.loadNetCDF(open.id(), c.grid, "", c.record), 0);
        testing::internal::GetCapturedStdout();
        for (int r = 0; r < 2; ++r)
            for (int col = 0; col < 3; ++col)
                EXPECT_EQ(tile.getCellValue(col, r), c.cells[size_t(r) * 3 + col]) << col << "," << r;
    }
    // A packing attribute has to be exactly one number. Text and a list of two are both refused,
    // since reading the stored values as if unpacked would give plausible but wrong heights.
    const std::pair<const char*, const char*> refused[] = {
        {"worded", "Zelk: netCDF grid worded: variable \"worded\": its scale_factor is text, not a number\n"},
        {"twice", "Zelk: netCDF grid twice: variable \"twice\": its scale_factor holds 2 values, not one number\n"},
    };
    for (const auto& [grid, message] : refused) {
        Zelk tile;
        testing::internal::CaptureStderr();
        EXPECT_EQ(tile.loadNetCDF(open.id(), grid, "", -1), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), message);
        EXPECT_FALSE(tile.hasHeights());
    }
}

// Loads a collection from plain XML with good and bad children, and checks three things: the good
// ones survive the bad ones, the header printed on stderr, and that the file stays open exactly as
// long as the collection is there.
TEST(NetcdfCollection, ChildrenShareOneFileOpenWhileTheCollectionLives) {
    ScratchFolder folder;
    TclScene tcl;
    ncgenFile(folder, "shared", terrainCdl);
    // The returned path is not needed above because ncfile gives a bare name, which is looked up
    // beside the scene file. The good tiles stand first and last, so the second one shows that
    // loading goes on after a child has failed.
    const fs::path scene = folder.write(
        "collection.tqx",
        "<TQ><Object type=\"NetCDF\" label=\"Data\" ncfile=\"shared.tqn\">"
        "<Object type=\"Zelk\" ncvar=\"depth\" label=\"First\"/><Object label=\"Untyped\"/>"
        "<Object type=\"NoSuchType\"/><Object type=\"Zelk\" ncvar=\"missing\"/>"
        "<Object type=\"Zelk\" ncvar=\"depth\" label=\"Second\"/></Object></TQ>");
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int code = tcl.eval("tq loadobject {" + scene.string() + "}");
    testing::internal::GetCapturedStdout();
    const std::string said = testing::internal::GetCapturedStderr();
    // The two children that brought nothing are named.
    EXPECT_EQ(code, TCL_ERROR);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves the reason after the last colon open. The untyped element stands before NoSuchType in
    // the scene, yet the list begins with NoSuchType: an element without a type is passed over and
    // not reported.
    EXPECT_EQ(tcl.result.rfind("The scene " + scene.string() +
                                   " was loaded, but not everything in it could be:\n"
                                   "an Object element of type NoSuchType: no object type is named NoSuchType\n"
                                   "an Object element of type Zelk: ",
                               0),
              0u)
        << tcl.result;
    auto* data = dynamic_cast<NetCDF*>(tcl.scene.findObjectByName("Data"));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->childCount(), 2);
    ASSERT_NE(data->getFile(), nullptr);
    // Copied out now because the lookup after the deletion needs the number when the collection
    // itself can no longer be asked.
    const int id = data->getFile()->id();
    EXPECT_EQ(NetcdfFile::sharedById(id), data->getFile());
    // The header, exactly.
    const std::string stars = "*********************************************\n";
    // Names come in the order the CDL defines them. Only some types are spelled out: the short
    // variable norms appears as other type. An attributes line is printed even for a variable that
    // has none, as for series and norms.
    const std::string header = stars + "*           NetCDF File Header              *\n" + stars +
                               "4 dimensions\n4 variables\n5 attributes\n\n* Dimensions *\n\n"
                               "row (3)\ncol (4)\ntime (3)\nthree (3)\n\n* Variables *\n\n"
                               "depth  (nc_float)\n  dimensions:\n    row (3)\n    col (4)\n  attributes:\n"
                               "    cellsize\n    localz\n"
                               "series  (nc_float)\n  dimensions:\n    time (3)\n    row (3)\n    col (4)\n"
                               "  attributes:\n"
                               "norms  (other type)\n  dimensions:\n    row (3)\n    col (4)\n    three (3)\n"
                               "  attributes:\n"
                               "other  (nc_double)\n  dimensions:\n    row (3)\n  attributes:\n    units\n"
                               "\n* Attributes *\n\nlocalx\nlocaly\nlocalz\ncellsize\ntqx\n" + stars;
    EXPECT_NE(said.find(header), std::string::npos) << said;
    // Deleting the collection lets the file go.
    ASSERT_EQ(tcl.eval("tq deleteobject " + std::to_string(data->getId())), TCL_OK) << tcl.result;
    // The lookup below expects the file to be gone only after both the delete command and this
    // call on the root.
    tcl.scene.getRoot()->removeObject();
    EXPECT_EQ(NetcdfFile::sharedById(id), nullptr);
    tcl.clear();
}

// Covers failures of the collection itself rather than of its children: no file name, a file that
// is not there, a tqx attribute that does not parse, and one whose type is not a single text.
TEST(NetcdfCollection, ProblemsAreSaidAndFail) {
    ScratchFolder folder;
    TclScene tcl;
    struct Case {
        const char* element;
        std::string message;
    };
    const Case cases[] = {
        {"<Object type=\"NetCDF\"/>", "Problems getting the netCDF filename\n"},
        {"<Object type=\"NetCDF\" ncfile=\"absent.nc\"/>", "Problems opening absent.nc\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        kelp::Xml xml;
        ASSERT_TRUE(xml.parseText(c.element));
        auto* collection = new NetCDF();
        testing::internal::CaptureStderr();
        // The -1 says that no file is open already, so the collection depends on its ncfile.
        // Failure is a null result, and the message repeats the name as the element gave it, not
        // the full path.
        EXPECT_EQ(collection->LoadXML(xml, folder.path.string(), -1), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
    }
    // A netCDF scene: text that is no XML fails; another root loads nothing.
    std::string cdl = "netcdf s {\n// global attributes:\n    :tqx = \"<TQ><unclosed\" ;\n}\n";
    const fs::path broken = ncgenFile(folder, "broken", cdl);
    cdl = "netcdf s {\n// global attributes:\n    :tqx = \"<Other/>\" ;\n}\n";
    const fs::path other = ncgenFile(folder, "other", cdl);
    NetCDF first, second;
    first.setFileName(broken);
    second.setFileName(other);
    testing::internal::CaptureStderr();
    EXPECT_EQ(first.Load(), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Error parsing " + broken.string() + "\n"),
              std::string::npos);
    // Well-formed XML with a root other than TQ is not an error: Load gives 0, as for success, and
    // adds no child. Callers cannot tell this from an empty scene by the result.
    EXPECT_EQ(second.Load(), 0);
    EXPECT_EQ(second.childCount(), 0);

    // netCDF-4: the scene as one string loads as characters do; several
    // strings, or numbers, are refused by what they hold.
    const struct {
        // The string type exists only in the netCDF-4 format, which is why these files are made
        // with nc4. For the accepted rows said is empty and goes unused.
        const char* name;
        const char* attribute;
        int result;
        const char* said;
    } netcdf4[] = {
        {"string", "string :tqx = \"<TQ><Object type=\\\"EK500\\\"/></TQ>\"", 0, ""},
        {"characters", ":tqx = \"<TQ><Object type=\\\"EK500\\\"/></TQ>\"", 0, ""},
        {"strings", "string :tqx = \"<TQ>\", \"</TQ>\"", 1, ": its tqx attribute holds 2 strings, not one\n"},
        {"numbers", ":tqx = 1.5, 2.5", 1, ": its tqx attribute is of type double, not text\n"},
    };
    for (const auto& c : netcdf4) {
        SCOPED_TRACE(c.name);
        const fs::path file = ncgenFile(
            folder, c.name, std::string("netcdf s {\n// global attributes:\n    ") + c.attribute + " ;\n}\n", "nc4");
        NetCDF collection;
        collection.setFileName(file);
        testing::internal::CaptureStderr();
        EXPECT_EQ(collection.Load(), c.result);
        const std::string said = testing::internal::GetCapturedStderr();
        // Each accepted scene has one element and a refused one adds nothing, so the count is 1
        // for result 0 and 0 for result 1.
        EXPECT_EQ(collection.childCount(), 1 - c.result);
        if (c.result != 0) {
            EXPECT_NE(said.find("Error parsing " + file.string() + c.said), std::string::npos) << said;
        }
    }
}

// A netCDF scene as netCDF4-python writes one: a series of twelve packed
// grids with their normals, each variable in one zlib chunk (chunksizes
// equal to its shape), a float grid in one chunk read by a tile and by a
// tile of a NetCDF collection, and unit normals packed into 16 bits with
// scale_factor 1/32767 (as xarray encodes them) beside the same normals
// stored raw. Loaded through `tq loadobject` under a library cache that
// holds no chunk (standing for one chunk beyond the library's 64 MB):
// every step reads the heights and normals netCDF4-python decodes, each
// chunk is inflated once for the whole load, and the labelled normals are
// the raw ones, not their rounding to -1, 0 and 1.
TEST(TerrainNetcdf, ASeriesInOneChunkLoadsEachChunkOnceAndLabelledNormalsMeanUnits) {
    // The scene holds four ways to the same data: a series over all records, a tile with raw
    // normals, a tile with the packed ones, and a tile inside a collection that uses the scene's
    // own file.
    ScratchFolder folder;
    TclScene tcl;
    const fs::path file = folder.path / "onechunk.tqn";
    std::string printed;
    // The script fixes its random seed, so each run writes the same values. One height, at step 4,
    // row 7, column 9, is masked to put a no-data cell into the series. raw and unit both hold the
    // normals of step 5, unit divided by 32767 and packed back by its factor. After closing the
    // file the script reopens it and dumps depth and norms as little-endian doubles, the reference
    // for the cells below.
    ASSERT_TRUE(netcdf_fixtures::runNetcdf4Python(folder.path, R"(
path = sys.argv[1]
rng = np.random.default_rng(92)
steps, rows, cols = 12, 100, 120
data = netCDF4.Dataset(path, 'w')
for name, size in (('time', steps), ('row', rows), ('col', cols), ('three', 3)):
    data.createDimension(name, size)
time = data.createVariable('time', 'f8', ('time',))
time.units = 'hours since 2024-01-01 00:00:00'
time[:] = np.arange(steps)
depth = data.createVariable('depth', 'i2', ('time', 'row', 'col'), zlib=True,
                            chunksizes=(steps, rows, cols), fill_value=-32767)
depth.scale_factor = 0.05
depth.add_offset = 500.0
heights = rng.uniform(1, 1000, (steps, rows, cols))
heights[4, 7, 9] = np.nan
depth[:] = np.ma.masked_invalid(heights)
normals = rng.integers(-32767, 32768, (steps, rows, cols, 3), dtype='i2')
norms = data.createVariable('norms', 'i2', ('time', 'row', 'col', 'three'), zlib=True,
                            chunksizes=(steps, rows, cols, 3))
norms[:] = normals
flat = data.createVariable('flat', 'f4', ('row', 'col'), zlib=True, chunksizes=(rows, cols))
flat[:] = heights[0]
raw = data.createVariable('raw', 'i2', ('row', 'col', 'three'))
raw[:] = normals[5]
unit = data.createVariable('unit', 'i2', ('row', 'col', 'three'))
unit.scale_factor = 1 / 32767
unit[:] = normals[5] / 32767
data.cellsize = 10.0
data.localx = 0.0
data.localy = 0.0
data.localz = 0.0
data.tqx = ('<TQ><Object type="TimeVaryingObject" label="series" ncvar="depth" ncnorms="norms"/>'
            '<Object type="Zelk" label="Flat" ncvar="flat" ncnorms="raw"/>'
            '<Object type="Zelk" label="Labelled" ncvar="flat" ncnorms="unit"/>'
            '<Object type="NetCDF" label="Kept"><Object type="Zelk" label="Inner" ncvar="flat"/></Object></TQ>')
data.close()
data = netCDF4.Dataset(path)
np.asarray(data['depth'][:].filled(np.nan), dtype='<f8').tofile(path + '.depth')
np.asarray(data['norms'][:], dtype='<f8').tofile(path + '.norms')
)",
                                                 {file.string()}, printed))
        << printed;
    const std::vector<double> depth = netcdf_fixtures::readDoubles(file.string() + ".depth");
    const std::vector<double> norms = netcdf_fixtures::readDoubles(file.string() + ".norms");
    // These must match steps, rows and cols in the script. The size checks that follow catch a
    // mismatch before the loops index the vectors.
    const int steps = 12, rows = 100, cols = 120;
    ASSERT_EQ(depth.size(), std::size_t(steps) * rows * cols);
    ASSERT_EQ(norms.size(), depth.size() * 3);

    // Has to exist before the load, and stays in force to the end of the test. With room for a
    // chunk in the library's cache, repeated reads would be served from there and the byte count
    // below would prove nothing.
    netcdf_fixtures::SmallChunkCache small;
    const std::uint64_t before = netcdf_fixtures::bytesReadSoFar();
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    const int code = tcl.eval("tq loadobject {" + file.string() + "}");
    testing::internal::GetCapturedStdout();
    const std::string said = testing::internal::GetCapturedStderr();
    const std::uint64_t read = netcdf_fixtures::bytesReadSoFar() - before;
    ASSERT_EQ(code, TCL_OK) << tcl.result << said;
    // The allowance is a quarter of the file plus 64 KiB. Random values hardly compress, and norms
    // alone is 12 * 100 * 120 * 3 * 2 = 864000 bytes of about 1.34 million in all. Reading that
    // chunk just twice would pass the limit, and reading it once for each of the twelve steps
    // would pass it many times over.
    EXPECT_LT(read, netcdf_fixtures::fileBytes(file) * 5 / 4 + (64 << 10))
        << read << " bytes read from a file of " << netcdf_fixtures::fileBytes(file);

    // Here too the series goes by its variable, depth, and not by the label series in its element.
    auto* series = dynamic_cast<TimeVaryingObject*>(tcl.scene.findObjectByName("depth"));
    ASSERT_NE(series, nullptr) << said;
    ASSERT_EQ(series->stepCount(), steps);
    for (int t = 0; t < steps; ++t) {
        // Times in hours since a date come out as seconds since 1970: 1704067200 is midnight UTC
        // on 1 January 2024, and each step adds 3600.
        auto* step = dynamic_cast<Zelk*>(series->getObjectAt(1704067200.0 + 3600.0 * t));
        ASSERT_NE(step, nullptr) << t;
        // Mismatches are counted and reported once per step, since a check per cell could print
        // 12000 failures. A cell can add two, one for its height and one for its normal.
        int wrong = 0;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                // The dump is row-major over (time, row, col), with three normal components for
                // every height, hence 3 * at. For t = 1, r = 0, c = 2 the height is value 12002
                // and its normal starts at 36006.
                const std::size_t at = (std::size_t(t) * rows + r) * cols + c;
                // No data is a node without a height.
                const float height = std::isnan(depth[at]) ? 0.0f : float(depth[at]);
                wrong += step->getCellValue(c, r) != height;
                wrong += step->getNormalX(c, r) != norms[3 * at] || step->getNormalY(c, r) != norms[3 * at + 1] ||
                         step->getNormalZ(c, r) != norms[3 * at + 2];
            }
        EXPECT_EQ(wrong, 0) << "step " << t;
    }
    Zelk* flat = loadedByName(tcl, "Flat");
    Zelk* labelled = loadedByName(tcl, "Labelled");
    Zelk* inner = loadedByName(tcl, "Inner");
    ASSERT_NE(flat, nullptr);
    ASSERT_NE(labelled, nullptr);
    ASSERT_NE(inner, nullptr);
    int differ = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // Step 5 is the one the script copied into raw and unit. The flat tile is held against
            // the dump and the labelled tile against the flat one, so a unit normal cut down to
            // -1, 0 or 1 would show in nearly every cell.
            const std::size_t at = (std::size_t(5) * rows + r) * cols + c;
            differ += flat->getNormalX(c, r) != norms[3 * at] || flat->getNormalZ(c, r) != norms[3 * at + 2];
            differ += labelled->getNormalX(c, r) != flat->getNormalX(c, r) ||
                      labelled->getNormalY(c, r) != flat->getNormalY(c, r) ||
                      labelled->getNormalZ(c, r) != flat->getNormalZ(c, r);
            differ += inner->getCellValue(c, r) != flat->getCellValue(c, r);
        }
    EXPECT_EQ(differ, 0);
    tcl.clear();
}

// A hill's normals as the tile computes them (components times 32767) in
// every form a user's tools write them, as netCDF4-python writes them in
// every format: raw; labelled with a packing that changes nothing
// (scale_factor 1, add_offset 0, both); packed as unit normals (1/32767,
// as xarray packs them) or stored as unit floats; and with a 6 by 6 hole
// where the heights hold their _FillValue and the normals theirs (-32768),
// also in one step of a series. Loaded through `tq loadobject` of the
// netCDF scene and of a plain scene naming the file: every tile and step
// loads, its heights as xarray decodes them (no data 0), its
// normals the raw ones wherever they are given, and straight up in the
// hole. A series step refused for its normals is named in the answer.
TEST(TerrainNetcdf, NormalsReadAsTheirDecodedNumbersAndCellsWithoutOneLoad) {
    // Four file formats go through the same checks, then a plain scene that names two of those
    // files, and last a file with one step that cannot be read.
    ScratchFolder folder;
    std::string printed;
    // The normals are worked out with the hole's heights taken as 0; on level ground dx and dy are
    // 0, the length is 10 and the result is (0, 0, 32767). The last row and column have no further
    // neighbour and copy the one before. The bad file stores its step normals as floats, so that
    // 40000 can be written at step 2, row 3, column 4. xarray decodes the NETCDF4 file alone, and
    // all four formats are compared with that one result.
    ASSERT_TRUE(netcdf_fixtures::runNetcdf4Python(folder.path, R"(
import os
out = sys.argv[1]
n, size = 60, 10.0
y, x = np.mgrid[0:n, 0:n]
heights = (100 + 80 * np.exp(-((x - 30) ** 2 + (y - 25) ** 2) / 150.0)).astype('f4')
holed = heights.copy()
holed[40:46, 10:16] = np.nan
h = np.abs(np.nan_to_num(holed.astype('f8')))
dx = h[:-1, :-1] - h[:-1, 1:]
dy = h[:-1, :-1] - h[1:, :-1]
length = np.sqrt(size * size + dx * dx + dy * dy)
normals = np.zeros((n, n, 3), dtype='i2')
normals[:-1, :-1, 0] = np.trunc(32767.0 * dx / length)
normals[:-1, :-1, 1] = np.trunc(32767.0 * dy / length)
normals[:-1, :-1, 2] = np.trunc(32767.0 * size / length)
normals[:-1, -1] = normals[:-1, -2]
normals[-1, :] = normals[-2, :]
hole = np.zeros((n, n, 3), dtype=bool)
hole[40:46, 10:16] = True
forms = ('NETCDF3_CLASSIC', 'NETCDF3_64BIT_OFFSET', 'NETCDF3_64BIT_DATA', 'NETCDF4')
for form in forms + ('bad',):
    data = netCDF4.Dataset(os.path.join(out, form + '.tqn'), 'w', format='NETCDF3_CLASSIC' if form == 'bad' else form)
    for dimension, length in (('time', 3), ('row', n), ('col', n), ('three', 3)):
        data.createDimension(dimension, length)
    time = data.createVariable('time', 'f8', ('time',))
    time.units = 'hours since 2024-01-01 00:00:00'
    time[:] = [0, 1, 2]
    data.createVariable('depth', 'f4', ('row', 'col'), fill_value=-9999.0)[:] = np.ma.masked_invalid(holed)
    data.createVariable('steps', 'f4', ('time', 'row', 'col'), fill_value=-9999.0)[:] = \
        np.ma.masked_invalid(np.stack([heights, holed, heights]))
    data.cellsize = size
    data.localx = 0.0
    data.localy = 0.0
    data.localz = 0.0
    if form == 'bad':
        norms = data.createVariable('stepNorms', 'f4', ('time', 'row', 'col', 'three'))
        values = np.stack([normals, normals, normals]).astype('f4')
        values[2, 3, 4, 0] = 40000.0
        norms[:] = values
        data.tqx = '<TQ><Object type="TimeVaryingObject" ncvar="steps" ncnorms="stepNorms"/></TQ>'
        data.close()
        continue
    stepNorms = data.createVariable('stepNorms', 'i2', ('time', 'row', 'col', 'three'), fill_value=-32768)
    stepNorms[:] = np.ma.masked_array(np.stack([normals] * 3), np.stack([np.zeros_like(hole), hole, np.zeros_like(hole)]))
    dims = ('row', 'col', 'three')
    data.createVariable('raw', 'i2', dims)[:] = normals
    for name, scale, offset in (('scale1', 1.0, None), ('offset0', None, 0.0), ('both', 1.0, 0.0)):
        norms = data.createVariable(name, 'i2', dims)
        if scale is not None:
            norms.scale_factor = scale
        if offset is not None:
            norms.add_offset = offset
        norms[:] = normals
    unit = data.createVariable('unit', 'i2', dims)
    unit.scale_factor = 1 / 32767
    unit[:] = normals / 32767.0
    data.createVariable('float', 'f4', dims)[:] = normals / 32767.0
    data.createVariable('holed', 'i2', dims, fill_value=-32768)[:] = np.ma.masked_array(normals, hole)
    holedUnit = data.createVariable('holedUnit', 'i2', dims, fill_value=-32768)
    holedUnit.scale_factor = 1 / 32767
    holedUnit[:] = np.ma.masked_array(normals / 32767.0, hole)
    tiles = ''.join('<Object type="Zelk" label="%s" ncvar="depth" ncnorms="%s"/>' % (name, name)
                    for name in ('raw', 'scale1', 'offset0', 'both', 'unit', 'float', 'holed', 'holedUnit'))
    data.tqx = '<TQ><Object type="TimeVaryingObject" ncvar="steps" ncnorms="stepNorms"/>' + tiles + '</TQ>'
    data.close()
import xarray
data = xarray.open_dataset(os.path.join(out, 'NETCDF4.tqn'), engine='netcdf4', decode_times=False)
np.asarray(data['steps'].values, dtype='<f8').tofile(os.path.join(out, 'steps.f8'))
np.asarray(data['raw'].values, dtype='<f8').tofile(os.path.join(out, 'raw.f8'))
data.close()
with open(os.path.join(out, 'plain.tqx'), 'w') as plain:
    plain.write('<TQ><Object type="TimeVaryingObject" ncvar="steps" ncnorms="stepNorms" ncfile="NETCDF4.tqn"/>'
                '<Object type="Zelk" label="holedUnit" ncvar="depth" ncnorms="holedUnit" ncfile="NETCDF4.tqn"/>'
                '<Object type="NetCDF" ncfile="NETCDF3_64BIT_DATA.tqn"><Object type="Zelk" label="holed" '
                'ncvar="depth" ncnorms="holed"/></Object></TQ>')
)",
                                                 {folder.path.string()}, printed))
        << printed;
    // Must equal n in the script; the two size checks below fail if they part.
    const int n = 60;
    // Heights as xarray decodes them, step by step; the raw normals.
    const std::vector<double> steps = netcdf_fixtures::readDoubles(folder.path / "steps.f8");
    const std::vector<double> raw = netcdf_fixtures::readDoubles(folder.path / "raw.f8");
    ASSERT_EQ(steps.size(), std::size_t(3 * n * n));
    ASSERT_EQ(raw.size(), std::size_t(3 * n * n));
    // The same half-open ranges as the script's slices, rows 40 to 45 and columns 10 to 15, which
    // makes 36 cells.
    const auto inHole = [](int c, int r) { return r >= 40 && r < 46 && c >= 10 && c < 16; };
    // Cells unlike the decoded heights (no data 0) of the step given (1:
    // the holed grid), or unlike the raw normals (straight up in the hole
    // where the normals hold no data there).
    const auto wrongCells = [&](const Zelk* tile, int step, bool normalsHoled) {
        // Returns a count so that the caller can name the format and tile in one message. The tile
        // must not be null.
        int wrong = 0;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                const std::size_t at = std::size_t(r) * n + c;
                const double height = steps[std::size_t(step) * n * n + at];
                wrong += tile->getCellValue(c, r) != (std::isnan(height) ? 0.0f : float(height));
                // Only step 1 of the series has masked normals, so steps 0 and 2 must keep the raw
                // ones even inside the hole's rows and columns. Straight up is (0, 0, 32767).
                const bool up = normalsHoled && step == 1 && inHole(c, r);
                wrong += tile->getNormalX(c, r) != (up ? 0 : raw[3 * at]) ||
                         tile->getNormalY(c, r) != (up ? 0 : raw[3 * at + 1]) ||
                         tile->getNormalZ(c, r) != (up ? 32767 : raw[3 * at + 2]);
            }
        return wrong;
    };
    TclScene tcl;
    // The lambda returns nothing, as ASSERT requires, and a failed ASSERT leaves only the lambda.
    // It looks in the scene as it is now, so it has to run after a load and before the clear.
    const auto expectSeries = [&](const std::string& form) {
        auto* series = dynamic_cast<TimeVaryingObject*>(tcl.scene.findObjectByName("steps"));
        ASSERT_NE(series, nullptr) << form;
        ASSERT_EQ(series->stepCount(), 3) << form;
        for (int t = 0; t < 3; ++t)
            EXPECT_EQ(wrongCells(dynamic_cast<Zelk*>(series->getObjectAt(1704067200.0 + 3600.0 * t)), t, true), 0)
                << form << " step " << t;
    };
    // Hands back what was said on stderr for the failure messages. The result code and the answer
    // stay in tcl, where callers read them after the call.
    const auto load = [&](const fs::path& file) {
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        tcl.eval("tq loadobject {" + file.string() + "}");
        testing::internal::GetCapturedStdout();
        return testing::internal::GetCapturedStderr();
    };
    for (const char* form : {"NETCDF3_CLASSIC", "NETCDF3_64BIT_OFFSET", "NETCDF3_64BIT_DATA", "NETCDF4"}) {
        const std::string said = load(folder.path / (std::string(form) + ".tqn"));
        EXPECT_EQ(tcl.code, TCL_OK) << form << ": " << tcl.result << "\n" << said;
        for (const char* label : {"raw", "scale1", "offset0", "both", "unit", "float", "holed", "holedUnit"}) {
            const Zelk* tile = loadedByName(tcl, label);
            ASSERT_NE(tile, nullptr) << form << " " << label << ": " << said;
            // Every tile shows depth, which has the hole, so its heights are compared with step 1.
            // The name test picks holed and holedUnit, whose normals are missing in the hole and
            // must point up. The other six give normals there although the heights are missing,
            // and those must be kept.
            EXPECT_EQ(wrongCells(tile, 1, std::string(label).rfind("holed", 0) == 0), 0) << form << " " << label;
        }
        expectSeries(form);
        // Each format uses the same object names, so the scene is emptied before the next load;
        // otherwise a lookup could find a tile left from the previous file.
        tcl.clear();
    }
    // Named by a plain scene: the series, a tile and a collection's tile.
    const std::string said = load(folder.path / "plain.tqx");
    EXPECT_EQ(tcl.code, TCL_OK) << tcl.result << "\n" << said;
    expectSeries("plain");
    for (const char* label : {"holed", "holedUnit"}) {
        const Zelk* tile = loadedByName(tcl, label);
        ASSERT_NE(tile, nullptr) << label << ": " << said;
        EXPECT_EQ(wrongCells(tile, 1, true), 0) << label;
    }
    tcl.clear();
    // A step refused: the others load, and the answer names it and why.
    load(folder.path / "bad.tqn");
    EXPECT_EQ(tcl.code, TCL_ERROR);
    // The errorCode variable lets a script tell a scene that loaded in part from one that did not
    // load, which the result code TCL_ERROR alone does not show.
    EXPECT_STREQ(Tcl_GetVar(tcl.tcl, "errorCode", TCL_GLOBAL_ONLY), "TETHYRA PARTIAL");
    // Steps, rows and columns are counted from 0 in the message, matching the index [2, 3, 4, 0]
    // at which the script wrote 40000. The value is beyond 32767 and is refused, not clipped or
    // wrapped.
    EXPECT_NE(tcl.result.find("step 2 of the series steps: netCDF grid steps: its normals cannot be read as 16-bit "
                              "values: variable \"stepNorms\" holds a component beyond -32768 to 32767 at row 3, "
                              "column 4"),
              std::string::npos)
        << tcl.result;
    auto* series = dynamic_cast<TimeVaryingObject*>(tcl.scene.findObjectByName("steps"));
    ASSERT_NE(series, nullptr);
    // The refused step is left out and the other two stay, so the series is in the scene even
    // though the command answered with an error.
    EXPECT_EQ(series->stepCount(), 2);
    tcl.clear();
}
