// Terrain tiles read and written as real ZELK files, their normals against
// an independent computation, their queries and sub-commands through a
// real interpreter, and their drawing read back from GL: strips through
// GL_FEEDBACK, colours from pixels, and the level-of-detail steps and the
// high-resolution pass on a real window's view.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/base/ProgramWide.h"
#include "engine/view/QNV_Light.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "objects/DynamicTides.h"
#include "objects/Reson.h"
#include "objects/TimeVaryingObject.h"
#include "objects/Zelk.h"
#include "tests/objects/ObjectsTestSupport.h"
#include "textures/Clut.h"
#include "kelp/Xml.h"
// After the engine's headers: X11's macros would clash with them.
#include "tests/wq/OffscreenGL.h"
#include "tests/objects/PixelPassSupport.h"

using namespace objects_test;

namespace {

std::string binaryFloats(const std::vector<float>& values) {
    std::string bytes(values.size() * 4, '\0');
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

std::string binaryInts(std::initializer_list<int32_t> values) {
    std::string bytes(values.size() * 4, '\0');
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

struct TileDeleter {
    void operator()(Zelk* tile) const { delete tile; }
};
using TilePtr = std::unique_ptr<Zelk, TileDeleter>;

TilePtr mustLoad(const fs::path& file) {
    Loaded loaded = loadTile(file);
    EXPECT_NE(loaded.tile, nullptr);
    EXPECT_EQ(loaded.code, 0) << loaded.err;
    return TilePtr(loaded.tile);
}

}  // namespace

// ---------------------------------------------------------------------------
// Files

TEST(ZelkFile, TextFullGridLoadsWithItsRangeAndSavesInTheSameForm) {
    ScratchFolder folder;
    const fs::path file = folder.write("a.zelk",
                                       "BEGIN ZELK 1.1\nCOLS_ROWS 3 2\nCELLSIZE 10\nSHAPE FULLGRID\n"
                                       "LOCAL_ORIGIN 100 200 -50\n1 2 3\n4 -5 0\n");
    TilePtr tile = mustLoad(file);
    EXPECT_EQ(tile->getCols(), 3);
    EXPECT_EQ(tile->getRows(), 2);
    EXPECT_FLOAT_EQ(tile->getCellSize(), 10.0f);
    EXPECT_EQ(tile->getShape(), Zelk::FULLGRID);
    EXPECT_EQ(tile->getCellValue(2, 0), 3.0f);
    EXPECT_EQ(tile->getCellValue(1, 1), -5.0f);
    // The range holds the magnitudes of every value but the empty one,
    // hidden cells included.
    const BBox& box = tile->getBounds();
    EXPECT_EQ(box.b, 1.0);
    EXPECT_EQ(box.t, 5.0);
    EXPECT_EQ(box.w, 100.0);
    EXPECT_EQ(box.e, 130.0);
    EXPECT_EQ(box.s, 200.0);
    EXPECT_EQ(box.n, 220.0);
    // The middle of the tile (115, 210) lies next to the hidden cell: no
    // height, so the view position takes the bottom.
    EXPECT_DOUBLE_EQ(tile->getViewPosition()[0], 115.0);
    EXPECT_DOUBLE_EQ(tile->getViewPosition()[1], 210.0);
    EXPECT_DOUBLE_EQ(tile->getViewPosition()[2], 1.0);

    const fs::path copy = folder.path / "copy.zelk";
    ASSERT_EQ(tile->SaveAs(copy), 0);
    EXPECT_EQ(readAll(copy),
              "BEGIN ZELK 1.1\nCOLS_ROWS 3 2\nCELLSIZE 10.000000\nSHAPE FULLGRID\n"
              "LOCAL_ORIGIN 100.000000 200.000000 -50.000000\n"
              "1.000000\n2.000000\n3.000000\n4.000000\n-5.000000\n0.000000\n");
    TilePtr again = mustLoad(copy);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(again->getCellValue(c, r), tile->getCellValue(c, r));
}

TEST(ZelkFile, PartialRowsWithAlternateDataReloadEqualAndOutsideColumnsStayEmpty) {
    ScratchFolder folder;
    const fs::path file = folder.write("p.zelk",
                                       "BEGIN ZELK 1.1\nCOLS_ROWS 4 3\nCELLSIZE 2.5\nSHAPE PARTIAL\n"
                                       "USE_ALTERNATE_DATA OFFSET 100\nBINARY_NOT_HERE\n");
    // An unknown keyword fails the load.
    Loaded bad = loadTile(file);
    EXPECT_EQ(bad.code, 1);
    delete bad.tile;

    const fs::path good = folder.write("q.zelk",
                                       "BEGIN ZELK 1.1\nCOLS_ROWS 4 3\nCELLSIZE 2.5\nSHAPE PARTIAL\n"
                                       "USE_ALTERNATE_DATA OFFSET 100\nSHADE_EXAGGERATION 3\n"
                                       "LOCAL_ORIGIN 0 0 0\n"
                                       "1 3\n7 1.5\n8 2.5\n"
                                       "0 4\n1 1\n2 2\n3 3\n4 4\n"
                                       "2 2\n");
    TilePtr tile = mustLoad(good);
    EXPECT_EQ(tile->getShape(), Zelk::PARTIAL);
    EXPECT_FLOAT_EQ(tile->getShadeExaggeration(), 3.0f);
    EXPECT_EQ(tile->getCellValue(0, 0), 0.0f);  // before the row's range
    EXPECT_EQ(tile->getCellValue(1, 0), 7.0f);
    EXPECT_EQ(tile->getCellValue(3, 0), 0.0f);  // after it
    EXPECT_FLOAT_EQ(tile->getAlternateValue(2, 0), 102.5f);
    EXPECT_EQ(tile->getCellValue(3, 1), 4.0f);
    EXPECT_EQ(tile->getRowStart(2), 2);
    EXPECT_EQ(tile->getRowEnd(2), 2);

    const fs::path copy = folder.path / "copy.zelk";
    ASSERT_EQ(tile->SaveAs(copy), 0);
    const std::string saved = readAll(copy);
    EXPECT_EQ(saved.substr(0, saved.find("LOCAL_ORIGIN")),
              "BEGIN ZELK 1.1\nCOLS_ROWS 4 3\nCELLSIZE 2.500000\nSHAPE PARTIAL\n"
              "USE_ALTERNATE_DATA OFFSET 100.000000\n");
    EXPECT_NE(saved.find("1 3\n7.000000 1.500000\n8.000000 2.500000\n0 4\n"), std::string::npos) << saved;
    TilePtr again = mustLoad(copy);
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(again->getRowStart(r), tile->getRowStart(r));
        EXPECT_EQ(again->getRowEnd(r), tile->getRowEnd(r));
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(again->getCellValue(c, r), tile->getCellValue(c, r)) << c << "," << r;
            EXPECT_FLOAT_EQ(again->getAlternateValue(c, r), tile->getAlternateValue(c, r)) << c << "," << r;
        }
    }
    // The writer writes neither: the reloaded tile is back at the defaults.
    EXPECT_FLOAT_EQ(again->getShadeExaggeration(), 1.0f);
    EXPECT_EQ(again->isBinary(), 0);
}

TEST(ZelkFile, BinaryFullAndPartialRows) {
    ScratchFolder folder;
    const fs::path full = folder.write(
        "b.zelk", "BEGIN ZELK 1.1\nCOLS_ROWS 2 2\nCELLSIZE 1\nSHAPE FULLGRID\nBINARY\nLOCAL_ORIGIN 0 0 0\n" +
                      binaryFloats({1.5f, 2.5f, 3.5f, 4.5f}));
    TilePtr tile = mustLoad(full);
    EXPECT_EQ(tile->getCellValue(1, 0), 2.5f);
    EXPECT_EQ(tile->getCellValue(0, 1), 3.5f);

    const fs::path partial = folder.write(
        "c.zelk", "BEGIN ZELK 1.1\nCOLS_ROWS 3 2\nCELLSIZE 1\nSHAPE PARTIAL\nBINARY\nLOCAL_ORIGIN 0 0 0\n" +
                      binaryInts({1, 3}) + binaryFloats({6, 7}) + binaryInts({0, 1}) + binaryFloats({8}));
    TilePtr parts = mustLoad(partial);
    EXPECT_EQ(parts->getCellValue(0, 0), 0.0f);
    EXPECT_EQ(parts->getCellValue(2, 0), 7.0f);
    EXPECT_EQ(parts->getCellValue(0, 1), 8.0f);
    EXPECT_EQ(parts->getCellValue(1, 1), 0.0f);
    EXPECT_EQ(parts->getRowStart(0), 1);
    EXPECT_EQ(parts->getRowEnd(1), 1);
}

TEST(ZelkFile, BadFilesFailWithAMessageAndLeaveNoData) {
    ScratchFolder folder;
    const std::string head = "BEGIN ZELK 1.1\nCOLS_ROWS 3 2\nCELLSIZE 1\n";
    const std::string fullText = head + "SHAPE FULLGRID\nLOCAL_ORIGIN 0 0 0\n";
    const std::string fullBinary = head + "SHAPE FULLGRID\nBINARY\nLOCAL_ORIGIN 0 0 0\n";
    const std::string partialBinary = head + "SHAPE PARTIAL\nBINARY\nLOCAL_ORIGIN 0 0 0\n";
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"text ends early", fullText + "1 2 3\n4 55\n", "in row 1 of 2"},
        {"text far too short", fullText + "1 2 3\n", "in row 1 of 2"},
        {"text word that is no number", fullText + "1 2 x\n4 5 6\n", "in row 0 of 2"},
        {"partial text ends early", head + "SHAPE PARTIAL\nLOCAL_ORIGIN 0 0 0\n0 3\n1 2 3\n0 3\n1\n", "in row 1"},
        {"binary ends early", fullBinary + binaryFloats({1, 2, 3, 4}) + std::string(6, '\0'), "in row 1 of 2"},
        {"non-finite text value", fullText + "1 2 3\n4 nan 6\n", "not finite at row 1, column 1"},
        {"non-finite binary value", fullBinary + binaryFloats({1, 2, 3, 4, INFINITY, 6}),
         "not finite at row 1, column 1"},
        {"binary range past the grid", partialBinary + binaryInts({0, 4}) + binaryFloats({1, 2, 3, 4}) +
                                           binaryInts({0, 0}),
         "bad column range 0 to 4 in row 0"},
        {"binary range backwards", partialBinary + binaryInts({2, 1}) + binaryInts({0, 0}) + std::string(8, '\0'),
         "bad column range 2 to 1 in row 0"},
        {"cell size not finite", "BEGIN ZELK 1.1\nCOLS_ROWS 3 2\nCELLSIZE inf\n", "Invalid CELLSIZE INF"},
        {"cell size zero", "BEGIN ZELK 1.1\nCOLS_ROWS 3 2\nCELLSIZE 0\n", "Invalid CELLSIZE 0"},
        {"grid beyond the cap", "BEGIN ZELK 1.1\nCOLS_ROWS 20000 20000\n", "Invalid COLS_ROWS 20000 20000"},
        {"negative size", "BEGIN ZELK 1.1\nCOLS_ROWS -3 2\n", "Invalid COLS_ROWS -3 2"},
        {"claims more than the file holds", "BEGIN ZELK 1.1\nCOLS_ROWS 10000 10000\nCELLSIZE 1\nSHAPE FULLGRID\n"
                                            "BINARY\nLOCAL_ORIGIN 0 0 0\n" + binaryFloats({1, 2}),
         "ends early in row 0 of 10000"},
        // A partial grid far wider than its bytes: refused before the
        // 1.5 GB its arrays would take are made.
        {"partial text wider than the file", "BEGIN ZELK 1.1\nCOLS_ROWS 149000000 1\nCELLSIZE 1\nSHAPE PARTIAL\n"
                                             "LOCAL_ORIGIN 0 0 0\n0 2\n1 2\n",
         "149000000 columns cannot be in the 8 bytes"},
        {"partial binary wider than the file", "BEGIN ZELK 1.1\nCOLS_ROWS 149000000 1\nCELLSIZE 1\nSHAPE PARTIAL\n"
                                               "BINARY\nLOCAL_ORIGIN 0 0 0\n" + binaryInts({0, 1}) + binaryFloats({1}),
         "149000000 columns cannot be in the 12 bytes"},
        {"conversion method", "BEGIN ZELK 1.1\nCOLS_ROWS 3 2\nPROJECT UTM27 NEAREST 4\n",
         "Cannot find conversion method NEAREST\n"},
        {"conversion grid missing", "BEGIN ZELK 1.1\nCOLS_ROWS 3 2\nPROJECT UTM.ZONE19 BILINEAR 4\n",
         "Unexpected end of file looking for BEGIN"},
        {"conversion method after a centre",
         "BEGIN ZELK 1.1\nPROJECT UTM27 CENTER -20 60 0 GRIDMETHOD\n", "Cannot find conversion method GRIDMETHOD\n"},
        {"short PROJECT line", "BEGIN ZELK 1.1\nPROJECT UTM27\n",
         "Wrong format for PROJECT line.  Should be\nPROJECT <projection> <conversion-method> <args...>\n"},
        {"no size before the data", "BEGIN ZELK 1.1\nLOCAL_ORIGIN 0 0 0\n1 2\n", "needs COLS_ROWS and CELLSIZE"},
        {"shade exaggeration zero", head + "SHADE_EXAGGERATION 0\n", "Invalid SHADE_EXAGGERATION"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded loaded = loadTile(folder.write("bad.zelk", c.text));
        ASSERT_NE(loaded.tile, nullptr);
        EXPECT_EQ(loaded.code, 1);
        EXPECT_NE(loaded.err.find(c.message), std::string::npos) << loaded.err;
        EXPECT_FALSE(loaded.tile->hasHeights());
        delete loaded.tile;
    }
}

TEST(ZelkFile, APartialColumnBeyondTheGridIsReadAndDropped) {
    ScratchFolder folder;
    // Row 0 names columns 1 to 4 of a 3-column grid: 3 and 4 are outside,
    // and their values must not shift into row 1.
    const fs::path file = folder.write("d.zelk",
                                       "BEGIN ZELK 1.1\nCOLS_ROWS 3 2\nCELLSIZE 1\nSHAPE PARTIAL\n"
                                       "LOCAL_ORIGIN 0 0 0\n1 5\n10 20 30 40\n0 3\n1 2 3\n");
    Loaded loaded = loadTile(file);
    TilePtr tile(loaded.tile);
    ASSERT_EQ(loaded.code, 0) << loaded.err;
    EXPECT_EQ(tile->getCellValue(1, 0), 10.0f);
    EXPECT_EQ(tile->getCellValue(2, 0), 20.0f);
    EXPECT_EQ(tile->getCellValue(0, 1), 1.0f);
    EXPECT_EQ(tile->getCellValue(2, 1), 3.0f);
    EXPECT_EQ(tile->getRowEnd(0), 3);
    EXPECT_NE(loaded.err.find("Bad row or column value in file (3, 0)\n"), std::string::npos);
    EXPECT_NE(loaded.err.find("Bad row or column value in file (4, 0)\n"), std::string::npos);
}

TEST(ZelkFile, AnAllEmptyGridHasTheRangeZeroToZero) {
    ScratchFolder folder;
    TilePtr tile = mustLoad(folder.write(
        "e.zelk", "BEGIN ZELK 1.1\nCOLS_ROWS 2 2\nCELLSIZE 1\nSHAPE FULLGRID\nLOCAL_ORIGIN 5 5 5\n0 0 0 0\n"));
    EXPECT_EQ(tile->getBounds().b, 0.0);
    EXPECT_EQ(tile->getBounds().t, 0.0);
    EXPECT_EQ(tile->getViewPosition()[2], 0.0);
}

// ---------------------------------------------------------------------------
// Normals

TEST(ZelkNormals, EqualAnIndependentComputation) {
    ScratchFolder folder;
    const int cols = 7, rows = 5;
    const double size = 3.0;
    std::mt19937 random(17);
    std::uniform_real_distribution<float> height(-40.0f, 40.0f);
    std::vector<float> values(cols * rows);
    std::string text = "BEGIN ZELK 1.1\nCOLS_ROWS 7 5\nCELLSIZE 3\nSHAPE FULLGRID\nLOCAL_ORIGIN 0 0 0\n";
    for (float& v : values) {
        v = std::round(height(random) * 4) / 4;
        text += std::to_string(v) + "\n";
    }
    TilePtr tile = mustLoad(folder.write("n.zelk", text));
    auto h = [&](int c, int r) { return std::fabs(double(values[r * cols + c])); };
    auto expected = [&](int c, int r, int k) {
        // The last column copies the one before, the last row the one below.
        c = std::min(c, cols - 2);
        r = std::min(r, rows - 2);
        const double dx = h(c, r) - h(c + 1, r), dy = h(c, r) - h(c, r + 1);
        const double len = std::sqrt(size * size + dx * dx + dy * dy);
        const double n[3] = {dx / len, dy / len, size / len};
        return static_cast<short>(std::trunc(32767.0 * n[k]));
    };
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            EXPECT_EQ(tile->getNormalX(c, r), expected(c, r, 0)) << c << "," << r;
            EXPECT_EQ(tile->getNormalY(c, r), expected(c, r, 1)) << c << "," << r;
            EXPECT_EQ(tile->getNormalZ(c, r), expected(c, r, 2)) << c << "," << r;
        }

    // Precomputed normals take the exaggeration and divide z by the
    // shade exaggeration.
    Zelk::setNormalsOnTheFly(false);
    tile->setHeightExaggeration(2.0f);
    const double dx = (h(0, 0) - h(1, 0)) * 2, dy = (h(0, 0) - h(0, 1)) * 2;
    const double len = std::sqrt(size * size + dx * dx + dy * dy);
    EXPECT_EQ(tile->getNormalX(0, 0), static_cast<short>(std::trunc(32767.0 * dx / len)));
    EXPECT_EQ(tile->getNormalZ(0, 0), static_cast<short>(std::trunc(32767.0 * size / len)));
    Zelk::setNormalsOnTheFly(true);
    tile->setHeightExaggeration(1.0f);
}

TEST(ZelkNormals, AnEastNeighbourJoinsTheLastColumnUntilItIsDeleted) {
    ScratchFolder folder;
    const std::string header = "BEGIN ZELK 1.1\nCOLS_ROWS 3 2\nCELLSIZE 2\nSHAPE FULLGRID\nLOCAL_ORIGIN 0 0 0\n";
    TilePtr west = mustLoad(folder.write("w.zelk", header + "1 2 3\n4 5 6\n"));
    TilePtr east = mustLoad(folder.write("e.zelk", header + "9 9 9\n9 9 9\n"));
    west->setEastNeighbour(east.get());
    west->computeNormals(1.0f, 80);
    // Row 0's last cell slopes down to the neighbour's first cell.
    const double dx = 3.0 - 9.0, dy = 3.0 - 6.0;
    const double len = std::sqrt(4.0 + dx * dx + dy * dy);
    EXPECT_EQ(west->getNormalX(2, 0), static_cast<short>(std::trunc(32767.0 * dx / len)));
    // Deleted (as a script may), the neighbour is no longer read: the last
    // column copies the one before.
    east.reset();
    west->computeNormals(1.0f, 80);
    EXPECT_EQ(west->getNormalX(2, 0), west->getNormalX(1, 0));
    EXPECT_EQ(west->getNormalZ(2, 0), west->getNormalZ(1, 0));
}

TEST(ZelkNormals, LargeGridsComputedInBandsEqualTheSameFormula) {
    ScratchFolder folder;
    const int cols = 1031, rows = 1029;  // over a million cells: shared among threads
    std::vector<float> values(size_t(cols) * rows);
    std::mt19937 random(5);
    std::uniform_real_distribution<float> height(1.0f, 900.0f);
    for (float& v : values)
        v = height(random);
    TilePtr tile = mustLoad(folder.write(
        "big.zelk", "BEGIN ZELK 1.1\nCOLS_ROWS 1031 1029\nCELLSIZE 7\nSHAPE FULLGRID\nBINARY\nLOCAL_ORIGIN 0 0 0\n" +
                        binaryFloats(values)));
    auto h = [&](int c, int r) { return std::fabs(double(values[size_t(r) * cols + c])); };
    int checked = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; c += (r % 97 == 0 ? 1 : 61)) {
            const int cc = std::min(c, cols - 2), rr = std::min(r, rows - 2);
            const double dx = h(cc, rr) - h(cc + 1, rr), dy = h(cc, rr) - h(cc, rr + 1);
            const double len = std::sqrt(49.0 + dx * dx + dy * dy);
            ASSERT_EQ(tile->getNormalX(c, r), static_cast<short>(std::trunc(32767.0 * dx / len))) << c << "," << r;
            ASSERT_EQ(tile->getNormalY(c, r), static_cast<short>(std::trunc(32767.0 * dy / len))) << c << "," << r;
            ASSERT_EQ(tile->getNormalZ(c, r), static_cast<short>(std::trunc(32767.0 * 7.0 / len))) << c << "," << r;
            ++checked;
        }
    EXPECT_GT(checked, 20000);
}

// ---------------------------------------------------------------------------
// Queries

TEST(ZelkQueries, HeightsCellsAndRectangles) {
    ScratchFolder folder;
    // Row 0: 10 20 30; row 1: 40 50 0 (no data at the north-east cell).
    TilePtr tile = mustLoad(folder.write(
        "q.zelk",
        "BEGIN ZELK 1.1\nCOLS_ROWS 3 2\nCELLSIZE 10\nSHAPE FULLGRID\nLOCAL_ORIGIN 1000 2000 5\n10 20 30\n40 50 0\n"));
    // On a corner: that value plus the tile's z.
    EXPECT_FLOAT_EQ(tile->getHeight(1000, 2000, nullptr, false), 15.0f);
    // Inside the lower triangle of cell (0,0): fx = 0.5, fy = 0.2.
    // g = 0.5, A = 0.5*40 + 0.5*20 = 30, B = 0.5*10 + 0.5*20 = 15, t = 0.4.
    EXPECT_NEAR(tile->getHeight(1005, 2002, nullptr, false), 0.6 * 15 + 0.4 * 30 + 5, 1e-4);
    // Next to the empty cell, interpolation fails; the cell itself answers.
    EXPECT_EQ(tile->getHeight(1015, 2005, nullptr, false), float(Object::NO_VALUE));
    EXPECT_FLOAT_EQ(tile->getCellHeight(1015, 2005), 25.0f);
    EXPECT_EQ(tile->getCellHeight(1025, 2015), 0.0f);
    // Truncation toward zero: half a cell west of the origin is column 0.
    EXPECT_FLOAT_EQ(tile->getCellHeight(995, 2000), 15.0f);
    EXPECT_EQ(tile->getCellHeight(985, 2000), 0.0f);
    // With a record: the nearest cell's world point.
    double record[3] = {0, 0, 0};
    EXPECT_FLOAT_EQ(tile->getHeight(1012, 2008, record, false), 55.0f);
    EXPECT_DOUBLE_EQ(record[0], 1010.0);
    EXPECT_DOUBLE_EQ(record[1], 2010.0);
    EXPECT_EQ(tile->getHeight(1e30, 2000, record, false), float(Object::NO_VALUE));

    EXPECT_TRUE(tile->hasDataInRect(1021, 2011, 1029, 2001));
    EXPECT_FALSE(tile->hasDataInRect(1021, 2011, 1029, 2019));
    EXPECT_FALSE(tile->hasDataInRect(900, 1900, 950, 1950));
    EXPECT_TRUE(tile->hasDataInRect(-1e300, -1e300, 1e300, 1e300));
}

TEST(ZelkQueries, DataEdgesOutlineTheCellsWithDataAndFollowTheirChanges) {
    ScratchFolder folder;
    // Rows from the south: "##.", "###", ".##" (cells of 10).
    TilePtr tile = mustLoad(folder.write(
        "e.zelk", "BEGIN ZELK 1.1\nCOLS_ROWS 3 3\nCELLSIZE 10\nSHAPE FULLGRID\nLOCAL_ORIGIN 0 0 0\n"
                  "1 1 0\n1 1 1\n0 1 1\n"));
    auto outline = [&] {
        std::set<std::tuple<bool, int, int, int>> found;
        const std::vector<Zelk::DataEdge>* edges = tile->dataEdges();
        EXPECT_NE(edges, nullptr);
        if (edges)
            for (const Zelk::DataEdge& edge : *edges)
                found.insert({edge.vertical, edge.at, edge.from, edge.to});
        return found;
    };
    // Column edge 0 along rows 0-2, 1 along row 2, 2 along row 0, 3 along
    // rows 1-3; row edges 0 (columns 0-2), 1 (2-3), 2 (0-1) and 3 (1-3).
    const std::set<std::tuple<bool, int, int, int>> expected{
        {true, 0, 0, 2}, {true, 1, 2, 3}, {true, 2, 0, 1}, {true, 3, 1, 3},
        {false, 0, 0, 2}, {false, 1, 2, 3}, {false, 2, 0, 1}, {false, 3, 1, 3}};
    EXPECT_EQ(outline(), expected);
    // A value that keeps the cell's data changes nothing; one that takes
    // it away changes the generation and the edges.
    const std::uint64_t before = tile->dataGeneration();
    EXPECT_TRUE(tile->updateCell(1, 1, 7.0, true));
    EXPECT_EQ(tile->dataGeneration(), before);
    EXPECT_TRUE(tile->updateCell(1, 1, NAN, true));
    EXPECT_NE(tile->dataGeneration(), before);
    // Column edge 1 now runs along rows 1 to 3, column edge 2 along 0 to 2.
    EXPECT_EQ(outline().count({true, 1, 1, 3}), 1u);
    EXPECT_EQ(outline().count({true, 2, 0, 2}), 1u);
    // Cells hidden and shown again (the band's block) change it too.
    const std::uint64_t cleared = tile->dataGeneration();
    tile->restoreHoles();
    EXPECT_EQ(tile->dataGeneration(), cleared);
    EXPECT_TRUE(tile->updateCell(1, 1, 7.0, true));
    EXPECT_EQ(outline(), expected);
}

TEST(ZelkQueries, DataTooRaggedHasNoEdges) {
    ScratchFolder folder;
    // 1600 x 1600 cells, each holding data or not at random: well over a
    // million edges, few of which join.
    std::vector<float> cells(std::size_t(1600) * 1600);
    unsigned state = 5;
    for (float& cell : cells)
        cell = ((state = state * 1103515245u + 12345u) >> 16) % 2 ? 0.0f : 1.0f;
    TilePtr tile = mustLoad(folder.write("ragged.zelk", "BEGIN ZELK 1.1\nCOLS_ROWS 1600 1600\nCELLSIZE 1\n"
                                                        "SHAPE FULLGRID\nBINARY\nLOCAL_ORIGIN 0 0 0\n" +
                                                            binaryFloats(cells)));
    EXPECT_EQ(tile->dataEdges(), nullptr);
    EXPECT_EQ(tile->dataEdges(), nullptr);
}

// ---------------------------------------------------------------------------
// Sub-commands

class ZelkCommands : public ::testing::Test {
protected:
    void SetUp() override {
        tile = mustLoad(folder.write("t.zelk", "BEGIN ZELK 1.1\nCOLS_ROWS 2 2\nCELLSIZE 1\nSHAPE FULLGRID\n"
                                               "LOCAL_ORIGIN 0 0 0\n1 2 3 4\n"));
        tile->setName("seabed");
        tcl.scene.AddObject(tile.get(), tcl.tcl);
    }
    void TearDown() override {
        Zelk::setDrawMode(Zelk::FOOTPRINT);
        Zelk::setNormalsOnTheFly(true);
    }
    int tell(const std::string& words) { return tcl.eval("tq tellObject seabed " + words); }

    ScratchFolder folder;
    TclScene tcl;
    TilePtr tile;
};

TEST_F(ZelkCommands, HighresNormalsTextureAndTheirUsageTexts) {
    struct Case {
        const char* words;
        int code;
        const char* result;
    };
    const Case cases[] = {
        {"highres", TCL_ERROR, "usage: highres {on | <size> | off | hybrid <size> | extendZone <factor>"},
        {"highres extendZone", TCL_OK, "1.000000"},
        {"highres extendZone 2.5", TCL_OK, "2.500000"},
        {"highres 500", TCL_OK, ""},
        {"highres hybrid", TCL_OK, ""},
        {"normals", TCL_ERROR, "Usage: normals {precomputed | onTheFly}"},
        {"normals sideways", TCL_ERROR, "Usage: normals {precomputed | onTheFly}"},
        {"normals precomputed", TCL_OK, ""},
        {"texture", TCL_ERROR, "Usage: texture ensureBuilt"},
        {"tides", TCL_OK, "{}"},
        {"tides {}", TCL_OK, "{}"},
        {"shadeExaggeration", TCL_OK, "1.000000"},
        {"shadeExaggeration 0", TCL_ERROR, "shadeExaggeration: the value must be a finite number other than 0"},
        {"shadeExaggeration 2", TCL_OK, "2.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(tell(c.words), c.code);
        EXPECT_EQ(tcl.result, c.result);
    }
    EXPECT_FLOAT_EQ(tile->getDetailFactor(), 2.5f);
    // hybrid without a size keeps the size set before.
    EXPECT_EQ(tile->getEyeWindowSize(), 500);
    EXPECT_EQ(Zelk::getDrawMode(), Zelk::HYBRID);
    EXPECT_FALSE(Zelk::normalsAreOnTheFly());
    EXPECT_EQ(tell("highres on"), TCL_OK);
    EXPECT_EQ(Zelk::getDrawMode(), Zelk::EYE_WINDOW);
    EXPECT_EQ(tell("highres off"), TCL_OK);
    EXPECT_EQ(Zelk::getDrawMode(), Zelk::FOOTPRINT);
    EXPECT_FLOAT_EQ(tile->getShadeExaggeration(), 2.0f);
}

TEST_F(ZelkCommands, TheListHasEveryWord) {
    Tcl_ResetResult(tcl.tcl);
    tile->listCommands(tcl.tcl);
    EXPECT_EQ(std::string(Tcl_GetStringResult(tcl.tcl))
                  .rfind("fuse restore highres getat normals texture tides shadeExaggeration copy rubberband "
                         "baseColor ",
                         0),
              0u);
}

TEST_F(ZelkCommands, BaseColorIsTheColourOfTqZelkBaseColor) {
    EXPECT_EQ(tell("baseColor 0.5 0.25"), TCL_OK);
    EXPECT_EQ(tcl.result, "0.500000 0.250000 1.000000 1.000000");
    EXPECT_EQ(tcl.eval("tq zelkBaseColor"), TCL_OK);
    EXPECT_EQ(tcl.result, "0.500000 0.250000 1.000000 1.000000");
    EXPECT_EQ(tcl.eval("tq zelkBaseColor 1 1 1 1"), TCL_OK);
    EXPECT_EQ(tell("baseColor"), TCL_OK);
    EXPECT_EQ(tcl.result, "1.000000 1.000000 1.000000 1.000000");
}

TEST_F(ZelkCommands, TidesNameADynamicTidesAndForgetItWhenItIsDeleted) {
    auto* tides = new DynamicTides();
    tides->setName("harbour");
    tcl.scene.AddObject(tides, tcl.tcl);
    Zelk* other = new Zelk();
    other->setName("notTides");
    tcl.scene.AddObject(other, tcl.tcl);

    EXPECT_EQ(tell("tides notTides"), TCL_ERROR);
    EXPECT_EQ(tcl.result, "notTides is not of type DynamicTides.  Discarding.");
    EXPECT_EQ(tell("tides harbour"), TCL_OK);
    EXPECT_EQ(tcl.result, ".Posable.Object.harbour");
    EXPECT_EQ(tile->getTides(), tides);
    EXPECT_EQ(tell("tides"), TCL_OK);
    EXPECT_EQ(tcl.result, ".Posable.Object.harbour");

    // Deleting the tide object leaves no dangling pointer behind.
    delete tides;
    EXPECT_EQ(tile->getTides(), nullptr);
    EXPECT_EQ(tell("tides"), TCL_OK);
    EXPECT_EQ(tcl.result, "{}");
    delete other;
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

struct Vertex {
    float x, y, z;
    bool operator<(const Vertex& o) const { return std::tie(x, y, z) < std::tie(o.x, o.y, o.z); }
};

// Triangles drawn while `draw` runs, in window coordinates.
template <class Draw>
std::vector<std::array<Vertex, 3>> feedbackTriangles(Draw draw) {
    std::vector<GLfloat> buffer(1 << 20);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint count = glRenderMode(GL_RENDER);
    EXPECT_GE(count, 0) << "the feedback buffer overflowed";
    std::vector<std::array<Vertex, 3>> triangles;
    for (GLint i = 0; i < count;) {
        const int token = static_cast<int>(buffer[i++]);
        if (token == GL_POLYGON_TOKEN) {
            const int n = static_cast<int>(buffer[i++]);
            std::array<Vertex, 3> t{};
            for (int k = 0; k < n; ++k, i += 3)
                if (k < 3)
                    t[k] = {buffer[i], buffer[i + 1], buffer[i + 2]};
            triangles.push_back(t);
        } else if (token == GL_PASS_THROUGH_TOKEN) {
            i += 1;
        } else {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
    }
    return triangles;
}

// Window coordinates equal object x, y on a 64 by 64 viewport.
void planView() {
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 64, 0, 64, -10000, 10000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
}

std::set<std::pair<int, int>> cornersOf(const std::vector<std::array<Vertex, 3>>& triangles, float cell) {
    std::set<std::pair<int, int>> cells;
    for (const auto& t : triangles)
        for (const Vertex& v : t)
            cells.insert({static_cast<int>(std::lround(v.x / cell)), static_cast<int>(std::lround(v.y / cell))});
    return cells;
}

}  // namespace

class ZelkDrawing : public OffscreenGLSuite {
protected:
    void TearDown() override {
        if (tile)
            tile->setTexture(nullptr);
    }
    TilePtr loadRows(const std::string& shape, const std::string& data, const std::string& origin = "0 0 0") {
        return mustLoad(folder.write("s.zelk", shape + "LOCAL_ORIGIN " + origin + "\n" + data));
    }
    ScratchFolder folder;
    TilePtr tile;
    RecordingTexture recorder;
};

TEST_F(ZelkDrawing, StripsEndAtEmptyPairsSkipEmptyCellsAndAlwaysReachTheLastColumn) {
    REQUIRE_OFFSCREEN_GL(*gl);
    planView();
    tile = loadRows("BEGIN ZELK 1.1\nCOLS_ROWS 6 2\nCELLSIZE 8\nSHAPE FULLGRID\n",
                    "5 5 0 5 -5 5\n5 5 0 5 5 5\n");
    tile->setTexture(&recorder);
    const auto triangles = feedbackTriangles([&] { tile->DrawShadedStrip(0, 0, 6, 1); });
    // First strip: columns 0 and 1 (two triangles); the empty pair at
    // column 2 ends it; the second strip has the vertices (3,0) (3,1)
    // (4,1) (5,0) (5,1): the hidden cell (4,0) gives none.
    ASSERT_EQ(triangles.size(), 5u);
    const auto cells = cornersOf(triangles, 8);
    const std::set<std::pair<int, int>> expected = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {3, 0},
                                                     {3, 1}, {4, 1}, {5, 0}, {5, 1}};
    EXPECT_EQ(cells, expected);
    for (const auto& t : triangles) {
        float low = 1e9f, high = -1e9f;
        for (const Vertex& v : t) {
            low = std::min(low, v.x);
            high = std::max(high, v.x);
        }
        EXPECT_LE(high - low, 16.0f) << "a triangle spans the empty column";
    }
    // Without tides the strip binds the texture for generated coordinates.
    EXPECT_GT(recorder.generatedBinds, 0);
    EXPECT_TRUE(recorder.coordinates.empty());

    // A step of 2 over six columns: columns 0, 2, 4 and the last one, 5.
    TilePtr full = loadRows("BEGIN ZELK 1.1\nCOLS_ROWS 6 3\nCELLSIZE 8\nSHAPE FULLGRID\n",
                            "1 1 1 1 1 1\n1 1 1 1 1 1\n1 1 1 1 1 1\n");
    const auto stepped = feedbackTriangles([&] { full->DrawShadedStrip(0, 0, 6, 2); });
    std::set<int> columns, rowsSeen;
    for (const auto& c : cornersOf(stepped, 8)) {
        columns.insert(c.first);
        rowsSeen.insert(c.second);
    }
    EXPECT_EQ(columns, (std::set<int>{0, 2, 4, 5}));
    EXPECT_EQ(rowsSeen, (std::set<int>{0, 2}));
    EXPECT_EQ(stepped.size(), 6u);
}

TEST_F(ZelkDrawing, WithTidesTheCoordinateIsTheDepthBelowTheTide) {
    REQUIRE_OFFSCREEN_GL(*gl);
    planView();
    // Tile z -10: the cells stand at -8, -6, 3 and 10.
    tile = loadRows("BEGIN ZELK 1.1\nCOLS_ROWS 2 2\nCELLSIZE 8\nSHAPE FULLGRID\n", "2 4\n13 20\n", "0 0 -10");
    tile->setTexture(&recorder);
    ScratchFolder tideFolder;
    tideFolder.write("off.txt", "0 0\n0 0\n");
    tideFolder.write("mul.txt", "1 1\n1 1\n");
    tideFolder.write("raw.txt", "2 0 100\n1.5 3\n");
    kelp::Xml xml("<Object type=\"DynamicTides\" width=\"2\" height=\"2\" spacing=\"8\" offset_file=\"off.txt\" "
                  "multiplier_file=\"mul.txt\" raw_file=\"raw.txt\"/>",
                  kelp::Xml::Text);
    auto* tides = new DynamicTides();
    ASSERT_EQ(tides->LoadXML(xml, tideFolder.path.string()), tides);
    tides->Idle(150.0);  // the second sample: a tide of 3
    tile->setTides(tides);
    const auto triangles = feedbackTriangles([&] { tile->DrawShadedStrip(0, 0, 2, 1); });
    EXPECT_EQ(triangles.size(), 2u);
    EXPECT_GT(recorder.binds, 0);
    // Vertex order: (0,0) (0,1) (1,0) (1,1); below the tide z - tide, at
    // or above it z.
    EXPECT_EQ(recorder.coordinates, (std::vector<double>{-8 - 3, 3, -6 - 3, 10}));
    delete tides;
    recorder.coordinates.clear();
    feedbackTriangles([&] { tile->DrawShadedStrip(0, 0, 2, 1); });
    EXPECT_TRUE(recorder.coordinates.empty());
}

TEST_F(ZelkDrawing, TheScenesTideSeriesShadesByItsCurrentStep) {
    REQUIRE_OFFSCREEN_GL(*gl);
    planView();
    Scene3D scene(0, nullptr);
    tile = loadRows("BEGIN ZELK 1.1\nCOLS_ROWS 2 2\nCELLSIZE 8\nSHAPE FULLGRID\n", "2 4\n13 20\n", "0 0 -10");
    tile->setTexture(&recorder);
    // Two tide grids over the tile: a level of 3 at time 0, 5 at time 100.
    folder.write("t0.zelk", "BEGIN ZELK 1.1\nCOLS_ROWS 2 2\nCELLSIZE 8\nSHAPE FULLGRID\nLOCAL_ORIGIN 0 0 0\n3 3\n3 3\n");
    folder.write("t1.zelk", "BEGIN ZELK 1.1\nCOLS_ROWS 2 2\nCELLSIZE 8\nSHAPE FULLGRID\nLOCAL_ORIGIN 0 0 0\n5 5\n5 5\n");
    kelp::Xml xml("<Object type=\"Tide\"><Timestep time=\"0\" filename=\"t0.zelk\"/>"
                  "<Timestep time=\"100\" filename=\"t1.zelk\"/></Object>",
                  kelp::Xml::Text);
    auto* series = static_cast<TimeVaryingObject*>(ObjectTypeRegistry::create("Tide"));
    ASSERT_NE(series, nullptr);
    testing::internal::CaptureStdout();
    ASSERT_EQ(series->LoadXML(xml, folder.path.string()), series);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(scene.getTides(), series);
    EXPECT_FALSE(series->isVisible());
    series->Idle(0.0);
    feedbackTriangles([&] { tile->DrawShadedStrip(0, 0, 2, 1); });
    EXPECT_EQ(recorder.coordinates, (std::vector<double>{-8 - 3, 3, -6 - 3, 10}));
    recorder.coordinates.clear();
    series->Idle(100.0);
    feedbackTriangles([&] { tile->DrawShadedStrip(0, 0, 2, 1); });
    EXPECT_EQ(recorder.coordinates, (std::vector<double>{-8 - 5, 3 - 5, -6 - 5, 10}));
    // Deleted: the scene has no tides, and the strip no tide coordinates.
    series->markForDeletion();
    series->removeObject(nullptr);
    series->release();
    EXPECT_EQ(scene.getTides(), nullptr);
    recorder.coordinates.clear();
    feedbackTriangles([&] { tile->DrawShadedStrip(0, 0, 2, 1); });
    EXPECT_TRUE(recorder.coordinates.empty());
}

TEST_F(ZelkDrawing, SeenStraightDownACellShowsTheColourOfItsHeight) {
    REQUIRE_OFFSCREEN_GL(*gl);
    planView();
    Clut clut;
    for (double z : {-3000.0, 100.0}) {
        for (float value : {250.0f, 1500.0f, 3000.0f}) {
            const std::string v = std::to_string(value);
            TilePtr flat = loadRows("BEGIN ZELK 1.1\nCOLS_ROWS 3 3\nCELLSIZE 32\nSHAPE FULLGRID\n",
                                    v + " " + v + " " + v + "\n" + v + " " + v + " " + v + "\n" + v + " " + v +
                                        " " + v + "\n",
                                    "0 0 " + std::to_string(z));
            flat->setTexture(&clut);
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            flat->DrawShadedStrip(0, 0, 3, 1);
            flat->DrawShadedStrip(1, 0, 3, 1);
            glFinish();
            unsigned char pixel[4];
            glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            const unsigned char* expected = clut.getColor(value + z);
            ASSERT_NE(expected, nullptr);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(pixel[k], expected[k]) << "height " << value + z << " channel " << k;
            flat->setTexture(nullptr);
        }
    }
}

// The window's light on a flat tile seen straight down: its table's colour
// shows whether the light comes from the default direction or head-on; the
// ambient light of GL alone (what tiles showed before windows had lights)
// leaves a fifth of it.
TEST_F(ZelkDrawing, UnderTheLightAFlatTileShowsItsTablesColour) {
    REQUIRE_OFFSCREEN_GL(*gl);
    planView();
    Clut clut;
    TilePtr flat = loadRows("BEGIN ZELK 1.1\nCOLS_ROWS 3 3\nCELLSIZE 32\nSHAPE FULLGRID\n",
                            "300 300 300\n300 300 300\n300 300 300\n");
    flat->setTexture(&clut);
    const unsigned char* colour = clut.getColor(300.0f);
    ASSERT_NE(colour, nullptr);
    QNV_Light light(nullptr);
    glEnable(GL_COLOR_MATERIAL);
    light.init();
    auto centre = [&] {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        light.apply();
        flat->DrawShadedStrip(0, 0, 3, 1);
        flat->DrawShadedStrip(1, 0, 3, 1);
        glFinish();
        std::array<int, 3> rgb{};
        unsigned char pixel[4];
        glReadPixels(32, 32, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        for (int k = 0; k < 3; ++k)
            rgb[k] = pixel[k];
        return rgb;
    };
    auto within = [&](std::array<int, 3> seen, double share) {
        for (int k = 0; k < 3; ++k)
            if (std::abs(seen[k] - share * colour[k]) > 3)
                return false;
        return true;
    };
    const auto byDefault = centre();
    EXPECT_TRUE(within(byDefault, 1.0)) << byDefault[0] << " " << byDefault[1] << " " << byDefault[2];
    light.getPosableState()->setPositionXYZ(0, 0, 1, PoseMask::CURRENT | PoseMask::POSITION);
    const auto headOn = centre();
    EXPECT_TRUE(within(headOn, 1.0)) << headOn[0] << " " << headOn[1] << " " << headOn[2];
    glDisable(GL_LIGHT0);
    const auto unlit = centre();
    EXPECT_TRUE(within(unlit, 0.2)) << unlit[0] << " " << unlit[1] << " " << unlit[2];
    glDisable(GL_LIGHTING);
    flat->setTexture(nullptr);
}

class ZelkLevelOfDetail : public OffscreenGLSuite {
protected:
    void SetUp() override {
        if (!gl->ok())
            return;
        window = std::make_unique<Window3D>("");
        window->Reshape(0, 0, 64, 48);
        view = window->getViewManager();
    }
    void TearDown() override {
        window.reset();
        Zelk::setDrawMode(Zelk::FOOTPRINT);
    }
    // A 200 by 200 grid of 10 m cells at height 100, seen straight down
    // from `height` over its middle.
    void lookDown(double height) {
        std::string data;
        for (int i = 0; i < 200 * 200; ++i)
            data += "100\n";
        tile = mustLoad(folder.write("l.zelk", "BEGIN ZELK 1.1\nCOLS_ROWS 200 200\nCELLSIZE 10\nSHAPE FULLGRID\n"
                                               "LOCAL_ORIGIN 0 0 0\n" +
                                                   data));
        PosableStateBase* pose = view->getPosableState();
        pose->setPositionXYZ(1000, 1000, height, PoseMask::CURRENT | PoseMask::POSITION);
        pose->setPitchHeading(90, 0, PoseMask::CURRENT | PoseMask::ORIENTATION);
        placeView();
    }
    // The frame's matrices: the view's eye and pose, and the tile (at the
    // origin) placed relative to the view position, as the scene does.
    void placeView() {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        view->setEye(GL_BACK, true);
        view->applyPose(true);
        const double* at = view->getPosition();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslated(-at[0], -at[1], -at[2]);
    }
    ScratchFolder folder;
    std::unique_ptr<Window3D> window;
    ViewManager* view = nullptr;
    TilePtr tile;
};

TEST_F(ZelkLevelOfDetail, NearStepFollowsThePixelSizeAndTheFootprintCoversTheView) {
    REQUIRE_OFFSCREEN_GL(*gl);
    lookDown(3000);
    const auto triangles = feedbackTriangles([&] { tile->drawForView(1.0f, view); });
    ASSERT_FALSE(triangles.empty());
    // An independent reading of the step rule at lod 1, hint 0.5.
    double ratio = view->getPixelSize() / 10.0;
    const double height = view->getPosition()[2] - 100.0;
    const double scale = view->getPosableState()->getScale(PoseMask::CURRENT | PoseMask::SCALE);
    if (scale * height > 10.0)
        ratio = ratio * scale * height / 10.0;
    if (ratio < 1.0)
        ratio = std::sqrt(ratio);
    EXPECT_EQ(tile->getNearStep(), static_cast<int>(std::trunc(11.0 * ratio)) + 1);
    // Straight down the footprint is the view's ground rectangle around
    // (100, 100) in cells, and the eye's cell lies inside it.
    const float* far0 = tile->getRegionCorner(0, 0);
    const float* near2 = tile->getRegionCorner(0, 2);
    const float lowX = std::min(far0[0], near2[0]), highX = std::max(far0[0], near2[0]);
    const float lowY = std::min(far0[1], near2[1]), highY = std::max(far0[1], near2[1]);
    EXPECT_LT(lowX, 100.0f);
    EXPECT_GT(highX, 100.0f);
    EXPECT_LT(lowY, 100.0f);
    EXPECT_GT(highY, 100.0f);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 2; ++k)
            EXPECT_TRUE(std::isfinite(tile->getRegionCorner(0, i)[k]));
}

TEST_F(ZelkLevelOfDetail, TheHighResolutionPassDrawsTenRowsPerCallAndAdvancesForTheDominantEye) {
    REQUIRE_OFFSCREEN_GL(*gl);
    lookDown(3000);
    Zelk::setDrawMode(Zelk::EYE_WINDOW);
    const int other = dominantEye == 0 ? 1 : 0;
    tile->resetHighRes();
    // Each strip binds the texture once: ten strips, and the other eye
    // draws them without moving on.
    RecordingTexture strips;
    tile->setTexture(&strips);
    tile->drawHighResForView(other, view);
    EXPECT_EQ(strips.generatedBinds, 10);
    EXPECT_EQ(tile->getHighResRow(), 0);
    feedbackTriangles([&] { tile->drawHighResForView(dominantEye, view); });
    EXPECT_EQ(tile->getHighResRow(), 10);
    feedbackTriangles([&] { tile->drawHighResForView(2, view); });
    EXPECT_EQ(tile->getHighResRow(), 20);
    int calls = 2;
    while (!tile->drawHighResForView(2, view) && calls < 100)
        ++calls;
    EXPECT_EQ(calls, 19);
    EXPECT_TRUE(tile->isHighResDone());
    // Done stays done until reset.
    strips.generatedBinds = 0;
    tile->drawHighResForView(2, view);
    EXPECT_EQ(strips.generatedBinds, 0);
    tile->setTexture(nullptr);
    tile->resetHighRes();
    EXPECT_EQ(tile->getHighResRow(), 0);
    EXPECT_FALSE(tile->isHighResDone());

    // The footprint pass sweeps the view's rows ten at a time too.
    Zelk::setDrawMode(Zelk::FOOTPRINT);
    tile->resetHighRes();
    feedbackTriangles([&] { tile->drawHighResForView(2, view); });
    const int start = tile->getHighResRow();
    feedbackTriangles([&] { tile->drawHighResForView(2, view); });
    EXPECT_EQ(tile->getHighResRow(), start + 10);
}

TEST_F(ZelkLevelOfDetail, ADegenerateViewNeverGivesUndefinedCorners) {
    REQUIRE_OFFSCREEN_GL(*gl);
    lookDown(100);  // the eye on the ground plane, looking along it
    PosableStateBase* pose = view->getPosableState();
    for (double pitch : {0.0, -0.0001, 90.0, -90.0}) {
        pose->setPitchHeading(pitch, 0, PoseMask::CURRENT | PoseMask::ORIENTATION);
        placeView();
        feedbackTriangles([&] { tile->drawForView(1.0f, view); });
        for (int region = 0; region < 3; ++region)
            for (int i = 0; i < 4; ++i)
                for (int k = 0; k < 2; ++k)
                    EXPECT_TRUE(std::isfinite(tile->getRegionCorner(region, i)[k])) << pitch;
    }
}

// Tilted views: the bottom edge of the window sees the ground in front of
// the viewer, and that is where the finely drawn rows must be; rows under
// the viewer are out of sight.
TEST_F(ZelkLevelOfDetail, ATiltedViewDrawsItsFinestRowsAtTheBottomOfTheWindow) {
    REQUIRE_OFFSCREEN_GL(*gl);
    lookDown(400);
    const int* viewport = view->getViewport(true);
    const double height = viewport[3];
    // The plan point at height z (the flat tile's 100 by default) seen at
    // a window point (y from the bottom, as feedback gives it).
    auto groundAt = [&](double x, double windowY, double out[2], double z = 100.0) {
        double nearPoint[3] = {x, height - windowY, 0.0}, farPoint[3] = {x, height - windowY, 1.0};
        double a[3], b[3];
        if (!view->screenToWorld(nearPoint, a) || !view->screenToWorld(farPoint, b))
            return false;
        const double t = (z - a[2]) / (b[2] - a[2]);
        out[0] = a[0] + t * (b[0] - a[0]);
        out[1] = a[1] + t * (b[1] - a[1]);
        return t > 0;
    };
    PosableStateBase* pose = view->getPosableState();
    for (double tilt : {45.0, 20.0}) {
        SCOPED_TRACE(tilt);
        pose->setPitchHeading(tilt, 0, PoseMask::CURRENT | PoseMask::ORIENTATION);
        placeView();
        const auto triangles = feedbackTriangles([&] { tile->drawForView(1.0f, view); });
        const int nearStep = tile->getNearStep();
        ASSERT_GT(tile->getFarStep(), nearStep + 1);
        // Every triangle at the bottom edge of the window spans no more
        // rows than the near step.
        int atBottom = 0;
        for (const auto& t : triangles) {
            if (std::min({t[0].y, t[1].y, t[2].y}) > 0.5f)
                continue;
            ++atBottom;
            double low = 1e9, high = -1e9;
            for (const Vertex& v : t) {
                double plan[2];
                ASSERT_TRUE(groundAt(v.x, v.y, plan));
                low = std::min(low, plan[1] / 10.0);
                high = std::max(high, plan[1] / 10.0);
            }
            EXPECT_LE(high - low, nearStep + 0.01) << "a coarse triangle at the bottom of the window";
        }
        EXPECT_GT(atBottom, 0) << "nothing drawn at the bottom of the window";
        // The fine region's near edge is the ground seen at the bottom
        // edge, in front of the viewer, not under it.
        double bottomLeft[2], bottomRight[2];
        ASSERT_TRUE(groundAt(0, 0, bottomLeft));
        ASSERT_TRUE(groundAt(viewport[2], 0, bottomRight));
        const float* nearRight = tile->getRegionCorner(1, 2);
        const float* nearLeft = tile->getRegionCorner(1, 3);
        EXPECT_NEAR(nearRight[0], bottomRight[0] / 10.0, 0.5);
        EXPECT_NEAR(nearRight[1], bottomRight[1] / 10.0, 0.5);
        EXPECT_NEAR(nearLeft[0], bottomLeft[0] / 10.0, 0.5);
        EXPECT_NEAR(nearLeft[1], bottomLeft[1] / 10.0, 0.5);
        EXPECT_GT(nearLeft[1], 100.0f + 1.0f) << "the near edge lies under the viewer";
        // And the fine region reaches beyond it, up the window.
        EXPECT_GT(tile->getRegionCorner(1, 0)[1], nearLeft[1] + nearStep);
    }

    // With relief the nearest ground shown is where the bottom edge comes
    // down to the highest cells (a peak of 300 in a far corner here):
    // nearer than the flat ground, still in front of the viewer.
    std::string data;
    for (int i = 0; i < 200 * 200; ++i)
        data += i == 200 * 200 - 1 ? "300\n" : "100\n";
    tile = mustLoad(folder.write("r.zelk", "BEGIN ZELK 1.1\nCOLS_ROWS 200 200\nCELLSIZE 10\nSHAPE FULLGRID\n"
                                           "LOCAL_ORIGIN 0 0 0\n" +
                                               data));
    pose->setPitchHeading(45, 0, PoseMask::CURRENT | PoseMask::ORIENTATION);
    placeView();
    feedbackTriangles([&] { tile->drawForView(1.0f, view); });
    double onPeakLevel[2], onFloor[2];
    ASSERT_TRUE(groundAt(0, 0, onPeakLevel, 300.0));
    ASSERT_TRUE(groundAt(0, 0, onFloor));
    const float* nearLeft = tile->getRegionCorner(1, 3);
    EXPECT_NEAR(nearLeft[0], onPeakLevel[0] / 10.0, 0.5);
    EXPECT_NEAR(nearLeft[1], onPeakLevel[1] / 10.0, 0.5);
    EXPECT_GT(nearLeft[1], 101.0f);
    EXPECT_LT(nearLeft[1], onFloor[1] / 10.0 - 1.0);
}

// A low view over flat ground: the far ground coarsens with distance, so
// a grid four times as long and as wide draws about as many triangles as
// the small one, none larger on the screen, and the near part exactly as
// there. The view stands at the same place over both grids.
TEST_F(ZelkLevelOfDetail, FarGroundCoarsensWithDistanceSoTheTrianglesFollowTheScreenNotTheGrid) {
    REQUIRE_OFFSCREEN_GL(*gl);
    window->Reshape(0, 0, 256, 192);
    struct Frame {
        size_t triangles = 0;
        float widest = 0;
        int nearStep = 0, farStep = 0, bands = 0, farthest = 0;
        std::array<float, 8> nearRegion{};
    };
    auto look = [&](int n, double heading) {
        std::string data = "BEGIN ZELK 1.1\nCOLS_ROWS " + std::to_string(n) + " " + std::to_string(n) +
                           "\nCELLSIZE 10\nSHAPE FULLGRID\nBINARY\nLOCAL_ORIGIN 0 0 0\n";
        const std::vector<float> heights(size_t(n) * n, 100.0f);
        data.append(reinterpret_cast<const char*>(heights.data()), heights.size() * sizeof(float));
        tile = mustLoad(folder.write("far.zelk", data));
        PosableStateBase* pose = view->getPosableState();
        pose->setPositionXYZ(1500, 1000, 400, PoseMask::CURRENT | PoseMask::POSITION);
        pose->setPitchHeading(5, heading, PoseMask::CURRENT | PoseMask::ORIENTATION);
        placeView();
        Frame frame;
        const auto triangles = feedbackTriangles([&] { tile->drawForView(1.0f, view); });
        frame.triangles = triangles.size();
        for (const auto& t : triangles)
            frame.widest = std::max(frame.widest, std::max({t[0].x, t[1].x, t[2].x}) -
                                                      std::min({t[0].x, t[1].x, t[2].x}));
        frame.nearStep = tile->getNearStep();
        frame.farStep = tile->getFarStep();
        frame.bands = tile->getFarBands();
        frame.farthest = tile->getFarthestStep();
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 2; ++k)
                frame.nearRegion[2 * i + k] = tile->getRegionCorner(1, i)[k];
        return frame;
    };
    for (double heading : {0.0, 40.0}) {
        SCOPED_TRACE(heading);
        const Frame small = look(300, heading);
        const Frame large = look(1200, heading);
        EXPECT_EQ(large.nearStep, small.nearStep);
        EXPECT_EQ(large.farStep, small.farStep);
        EXPECT_EQ(large.nearRegion, small.nearRegion);
        // Steps double band by band out to the far end of the large grid.
        EXPECT_GE(large.bands, 3);
        EXPECT_EQ(large.farthest, large.farStep << (large.bands - 1));
        EXPECT_LE(large.triangles, small.triangles * 5 / 4);
        EXPECT_LE(large.widest, small.widest * 1.1f);
    }
}

TEST(ZelkDemo, TheDemoSeabedIsWholeAndRealistic) {
    Loaded loaded = loadTile(fs::path(TETHYRA_DATA) / "demo" / "seabed.zelk");
    TilePtr tile(loaded.tile);
    ASSERT_EQ(loaded.code, 0) << loaded.err;
    EXPECT_EQ(tile->getCols(), 296);
    EXPECT_EQ(tile->getRows(), 400);
    EXPECT_EQ(tile->getCellSize(), 5000.0f);
    EXPECT_EQ(tile->isBinary(), 1);
    // Every cell holds data: heights + 5000 with the tile at z -5000.
    for (int r = 0; r < 400; ++r)
        for (int c = 0; c < 296; ++c)
            ASSERT_GT(tile->getCellValue(c, r), 0.0f) << c << "," << r;
    EXPECT_EQ(tile->getPositionAxis(0), -200000.0);
    EXPECT_EQ(tile->getPositionAxis(1), 5760000.0);
    EXPECT_EQ(tile->getPositionAxis(2), -5000.0);
    EXPECT_NEAR(tile->getBounds().b - 5000, -4553, 1);
    EXPECT_NEAR(tile->getBounds().t - 5000, 3109, 1);
    // Iceland's highlands stand above the sea near 65 N 18 W (UTM 27:
    // about 580 km east, 7210 km north); the Reykjanes Ridge south-west
    // of it lies deep.
    EXPECT_GT(tile->getCellHeight(580000, 7210000), 500.0f);
    EXPECT_LT(tile->getCellHeight(300000, 6700000), -1000.0f);
}

// ---------------------------------------------------------------------------
// Surfaces drawn for one pixel alone (tests/objects/PixelPassSupport.h).

namespace {

// Rolling ground: every cell differs from its neighbours.
double rollingGround(double x, double y) { return 300.0 + 40.0 * std::sin(x * 0.07) * std::cos(y * 0.05) + 0.3 * x; }

TEST_F(PixelSurfaces, ATileAndASoundingMosaicDrawOnlyAlongThePixelsLine) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ScratchFolder folder;
    for (double pitch : {90.0, 40.0}) {
        SCOPED_TRACE(pitch);
        // A tile of 200 x 200 cells of 10 m.
        std::string data;
        for (int r = 0; r < 200; ++r)
            for (int c = 0; c < 200; ++c)
                data += std::to_string(rollingGround(c, r)) + "\n";
        Loaded loaded = loadTile(folder.write("t.zelk", "BEGIN ZELK 1.1\nCOLS_ROWS 200 200\nCELLSIZE 10\n"
                                                        "SHAPE FULLGRID\nLOCAL_ORIGIN 0 0 0\n" + data));
        ASSERT_EQ(loaded.code, 0) << loaded.err;
        std::unique_ptr<Zelk> tile(loaded.tile);
        look(1000, 1000, 330, pitch, 0.001);
        // Its full detail: every cell.
        compare(
            "tile", 2L * 199 * 199,
            [&] {
                for (int r = 0; r < 199; ++r)
                    tile->DrawShadedStrip(r, 0, 200, 1);
            },
            [&] { tile->drawForView(0.001f, view); });

        // A mosaic of soundings in half-metre cells, 60 m square.
        std::string soundings = "SOL E: 0 N: 0\n";
        for (int i = 0; i < 120; ++i)
            for (int k = 0; k < 120; ++k)
                soundings += std::to_string(i * 0.5) + " " + std::to_string(k * 0.5) + " " +
                             std::to_string(0.1 * (rollingGround(i * 0.5, k * 0.5) - 300.0)) + "\n";
        auto* made = dynamic_cast<Reson*>(ObjectTypeRegistry::createByExtension(".pts"));
        ASSERT_NE(made, nullptr);
        std::unique_ptr<Reson> mosaic(made);
        mosaic->setFileName(folder.write("m.pts", soundings));
        testing::internal::CaptureStderr();
        ASSERT_EQ(mosaic->Load(), 0);
        while (!mosaic->isFinished())
            mosaic->Idle(0);
        testing::internal::GetCapturedStderr();
        look(30, 30, 0, pitch, 0.03);
        // Its full detail: the leaf level, which it draws whole outside a
        // pixel's pass.
        compare(
            "mosaic", 2L * 119 * 119, [&] { mosaic->Draw(0.001f, nullptr); },
            [&] { mosaic->Draw(0.001f, nullptr); });
    }
}

}  // namespace
