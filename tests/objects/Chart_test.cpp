// Scanned charts: the scene element and its world file (box, placement,
// messages), the picture drawn straight down over its box with the first
// image row at the north edge, and terrain fusion clearing exactly the
// pixels over data. The cut-outs charts and flat screens share: cut where
// a grid holds data as both lie now, given back exactly when the grid or
// the image moves or the grid goes, other grids' cuts kept, and only the
// pixels of a grid's footprint looked at.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kelp/Image.h"
#include "kelp/Xml.h"
#include "objects/Chart.h"
#include "objects/TerrainCutouts.h"
#include "objects/Zelk.h"
#include "tests/support/TempFolder.h"
#include "tests/wq/OffscreenGL.h"

namespace {

class ChartTest : public OffscreenGLSuite {};

struct ChartFolder : TempFolder {
    ChartFolder() : TempFolder("tethyra_chart_") {}
    // A w x h picture whose image row j (from the top) is (j, 100, 200).
    void picture(const std::string& name, int w, int h) const {
        auto raster = std::make_shared<kelp::Raster<kelp::Pixel>>(w, h);
        for (int r = 0; r < h; ++r)
            for (int i = 0; i < w; ++i)
                raster->row(r)[i] = kelp::Pixel(std::uint8_t(h - 1 - r), 100, 200, 255);
        ASSERT_TRUE(kelp::Image(raster).Save((path / name).string()));
    }
};

std::unique_ptr<Chart> chartFrom(const ChartFolder& folder, const std::string& element,
                                 std::string* messages = nullptr) {
    kelp::Xml xml;
    EXPECT_TRUE(xml.parseText(element));
    auto chart = std::make_unique<Chart>();
    testing::internal::CaptureStderr();
    Object* made = chart->LoadXML(xml, folder.path.string());
    const std::string text = testing::internal::GetCapturedStderr();
    if (messages)
        *messages = text;
    if (!made)
        chart.reset();
    return chart;
}

const char* const chartElement = R"(<Object type="Chart" imagefile="c.png" worldfile="c.tfw"/>)";

TEST(ChartElement, WorldFileGivesPlaceAndBox) {
    ChartFolder folder;
    folder.picture("c.png", 100, 50);
    folder.write("c.tfw", "2\n0\n0\n-2\n1000\n5000\n");
    auto chart = chartFrom(folder, chartElement);
    ASSERT_TRUE(chart);
    const BBox& box = chart->getBounds();
    EXPECT_DOUBLE_EQ(box.w, 1000);
    EXPECT_DOUBLE_EQ(box.e, 1200);
    EXPECT_DOUBLE_EQ(box.n, 5000);
    EXPECT_DOUBLE_EQ(box.s, 4900);
    EXPECT_DOUBLE_EQ(chart->getPosition()[0], 1000);
    EXPECT_DOUBLE_EQ(chart->getPosition()[1], 5000);
    EXPECT_EQ(chart->getColumns(), 100);
    EXPECT_EQ(chart->getRows(), 50);
    // A saved scene's place comes after the world file's, and the box runs
    // from there.
    auto moved = chartFrom(folder, R"(<Object type="Chart" imagefile="c.png" worldfile="c.tfw" local_origin="3000 8000 0"/>)");
    ASSERT_TRUE(moved);
    const BBox& movedBox = moved->getBounds();
    EXPECT_DOUBLE_EQ(movedBox.w, 3000);
    EXPECT_DOUBLE_EQ(movedBox.e, 3200);
    EXPECT_DOUBLE_EQ(movedBox.n, 8000);
    EXPECT_DOUBLE_EQ(movedBox.s, 7900);
}

TEST(ChartElement, FailuresSayWhy) {
    ChartFolder folder;
    folder.picture("c.png", 4, 4);
    std::string messages;
    EXPECT_FALSE(chartFrom(folder, R"(<Object type="Chart" imagefile="c.png"/>)", &messages));
    EXPECT_EQ(messages, "Chart::LoadXML - world file filename error\n");
    EXPECT_FALSE(chartFrom(folder, chartElement, &messages));
    EXPECT_EQ(messages, "Chart::LoadXML - world file load error\n");
    // Three numbers: the element loads with an identity world file's others.
    folder.write("c.tfw", "2 0 0\n");
    auto partial = chartFrom(folder, chartElement, &messages);
    ASSERT_TRUE(partial);
    EXPECT_EQ(messages, "Chart::LoadXML - world file value error\n");
    EXPECT_DOUBLE_EQ(partial->getBounds().e, 8);
    EXPECT_DOUBLE_EQ(partial->getBounds().n, 4);
    // A missing image fails the element, naming it.
    folder.write("c.tfw", "1 0 0 -1 0 0\n");
    EXPECT_FALSE(chartFrom(folder, R"(<Object type="Chart" imagefile="none.png" worldfile="c.tfw"/>)",
                           &messages));
    EXPECT_NE(messages.find("none.png"), std::string::npos) << messages;
}

// A flat grid of 10-unit cells from (x0, y0) holding data (1) in the cells
// the mask marks, row 0 at the south.
std::unique_ptr<Zelk> chartGrid(const ChartFolder& folder, double x0, double y0,
                                const std::vector<std::string>& rows) {
    std::string text = "BEGIN ZELK 1.1\nCOLS_ROWS " + std::to_string(rows[0].size()) + " " +
                       std::to_string(rows.size()) + "\nCELLSIZE 10\nSHAPE FULLGRID\nLOCAL_ORIGIN " +
                       std::to_string(x0) + " " + std::to_string(y0) + " 0\n";
    for (const std::string& row : rows) {
        for (char c : row)
            text += c == '#' ? "1 " : "0 ";
        text += "\n";
    }
    folder.write("g.zelk", text);
    auto grid = std::make_unique<Zelk>();
    grid->setFileName((folder.path / "g.zelk").string());
    testing::internal::CaptureStderr();
    EXPECT_EQ(grid->Load(), 0);
    testing::internal::GetCapturedStderr();
    return grid;
}

TEST(ChartElement, TerrainClearsExactlyThePixelsOverData) {
    ChartFolder folder;
    // 4 x 4 pixels of 10 units from (0, 40) down to (40, 0).
    folder.picture("c.png", 4, 4);
    folder.write("c.tfw", "10 0 0 -10 0 40\n");
    auto chart = chartFrom(folder, chartElement);
    ASSERT_TRUE(chart);
    // Data in the grid's western column of cells, x 0.5 to 10.5: the
    // chart's first pixel column lies on it, the second overlaps it by
    // half a unit, the others lie clear of it.
    auto grid = chartGrid(folder, 0.5, 0.5, {"#...", "#...", "#...", "#..."});
    chart->objectAdded(grid.get());
    auto alphaAt = [&](int column, int imageRow) {
        return chart->getRaster()->row(std::size_t(chart->getRows() - 1 - imageRow))[column].a;
    };
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(alphaAt(i, j), i < 2 ? 0 : 255) << i << " " << j;
    int cleared = 0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            cleared += alphaAt(i, j) == 0;
    EXPECT_EQ(cleared, 8);
    // Again: nothing more.
    chart->objectAdded(grid.get());
    int again = 0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            again += alphaAt(i, j) == 0;
    EXPECT_EQ(again, cleared);
    // A grid beside the chart, or another type over it, changes nothing.
    auto beside = chartGrid(folder, 1000, 1000, {"####"});
    chart->objectAdded(beside.get());
    Object other;
    other.extendBBox(chart->getBounds());
    chart->objectAdded(&other);
    int after = 0;
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i)
            after += alphaAt(i, j) == 0;
    EXPECT_EQ(after, cleared);
}

TEST(ChartElement, ClearsWhereItAndTheGridLieNowAndFollowsTheirMoves) {
    ChartFolder folder;
    // 4 x 4 pixels of 10 units from (0, 40) down to (40, 0), moved 100 east.
    folder.picture("c.png", 4, 4);
    folder.write("c.tfw", "10 0 0 -10 0 40\n");
    auto chart = chartFrom(folder, chartElement);
    ASSERT_TRUE(chart);
    chart->setPositionXYZ(100, 40, 0);
    auto clearColumns = [&] {
        std::string columns;
        for (int i = 0; i < 4; ++i)
            columns += chart->getRaster()->row(2)[i].a == 0 ? '#' : '.';
        return columns;
    };
    // A grid over the chart's place by its world file changes nothing; one
    // over its western column where it lies now clears it.
    auto there = chartGrid(folder, 1, 1, {"##", "##", "##", "##"});
    chart->objectAdded(there.get());
    EXPECT_EQ(clearColumns(), "....");
    auto grid = chartGrid(folder, 101, 1, {"#", "#", "#", "#"});
    chart->objectAdded(grid.get());
    EXPECT_EQ(clearColumns(), "##..");
    // The grid moved east: the western pixels show again, the eastern clear.
    grid->setPositionXYZ(121, 1, 0);
    chart->Idle(0.0);
    EXPECT_EQ(clearColumns(), "..##");
    // The chart moved back over the first grid: cleared where that lies,
    // and no longer where the other does.
    chart->setPositionXYZ(0, 40, 0);
    chart->Idle(0.0);
    EXPECT_EQ(clearColumns(), "###.");
    // The grid deleted: its pixels show again.
    there.reset();
    chart->Idle(0.0);
    EXPECT_EQ(clearColumns(), "....");
    // The picture's own colours come back with the alpha.
    EXPECT_EQ(chart->getRaster()->row(2)[0], kelp::Pixel(1, 100, 200, 255));
}

TEST_F(ChartTest, DrawnStraightDownOverItsBoxWithTheFirstRowNorth) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ChartFolder folder;
    folder.picture("c.png", 8, 8);
    // 8 x 8 pixels of 8 units from (0, 64): the box is 0-64 by 0-64.
    folder.write("c.tfw", "8 0 0 -8 0 64\n");
    auto chart = chartFrom(folder, chartElement);
    ASSERT_TRUE(chart);
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 64, 0, 64, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // Drawn at its position, as the scene draws objects.
    glTranslated(chart->getPosition()[0], chart->getPosition()[1], 0);
    chart->Draw(0, nullptr);
    chart->Draw(0, nullptr);
    glFinish();
    unsigned char top[4], bottom[4];
    glReadPixels(30, 60, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, top);
    glReadPixels(30, 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, bottom);
    // Image row 0 (red 0) at the north edge, row 7 at the south.
    EXPECT_EQ(int(top[0]), 0);
    EXPECT_EQ(int(top[2]), 200);
    EXPECT_EQ(int(bottom[0]), 7);
    EXPECT_EQ(int(bottom[2]), 200);
    // Drawing twice leaves the colour-buffer state as it was.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
}

TEST_F(ChartTest, AGridMovingUnderItSendsOnlyThePixelsItChanges) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ChartFolder folder;
    // 64 x 64 pixels of 1 unit from (0, 64): one pixel of the chart is one
    // of the 64 x 64 picture drawn straight down on it.
    folder.picture("c.png", 64, 64);
    folder.write("c.tfw", "1 0 0 -1 0 64\n");
    auto chart = chartFrom(folder, chartElement);
    ASSERT_TRUE(chart);
    auto grid = chartGrid(folder, 100, 10, std::vector<std::string>(2, "##"));
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 64, 0, 64, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslated(chart->getPosition()[0], chart->getPosition()[1], 0);
    // The picture's pixel (x, y), y up from the south.
    auto drawn = [&](int x, int y) {
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        chart->Draw(0, nullptr);
        glFinish();
        unsigned char rgba[4];
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return kelp::Pixel(rgba[0], rgba[1], rgba[2], 255);
    };
    // The grid (20 x 20 units) joins beside the chart, then moves onto it
    // 4 units a step from the west.
    chart->objectAdded(grid.get());
    auto moveTo = [&](double x) {
        grid->setPositionXYZ(x, 10, 0);
        chart->Idle(0.0);
    };
    moveTo(-16);
    drawn(0, 0);
    // A pixel of the rows the grid crosses, far east of it, changed in the
    // raster without a word: the moves send the strips the grid crosses,
    // not it.
    kelp::Pixel& far = chart->getRaster()->row(15)[60];
    const kelp::Pixel own = far;
    far = kelp::Pixel(255, 255, 255, 255);
    for (double x = -12; x <= 8; x += 4)
        moveTo(x);
    EXPECT_EQ(drawn(60, 15), own);
    // Cleared over the grid (8 to 28 units east), drawn beside it.
    EXPECT_EQ(drawn(20, 15), kelp::Pixel(0, 0, 0, 255));
    EXPECT_EQ(drawn(30, 15), chart->getRaster()->row(15)[30]);
    EXPECT_EQ(drawn(5, 15), chart->getRaster()->row(15)[5]);
    far = own;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A plane of w x h alpha bytes (one byte a pixel), each its own value.
struct CutoutsImage {
    CutoutsImage(int w, int h) : columns(w), rows(h), alpha(std::size_t(w) * h) {
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c)
                alpha[std::size_t(r) * w + c] = own(c, r);
    }
    static std::uint8_t own(int c, int r) { return std::uint8_t(100 + (c * 7 + r * 3) % 150); }
    TerrainCutouts::AlphaPlane plane() {
        return {alpha.data(), 1, columns, columns, rows};
    }
    std::uint8_t at(int c, int r) const { return alpha[std::size_t(r) * columns + c]; }
    // The pixels at the cut alpha, as "#" in rows from the south.
    std::vector<std::string> cuts(std::uint8_t cut = 0) const {
        std::vector<std::string> picture;
        for (int r = 0; r < rows; ++r) {
            std::string line;
            for (int c = 0; c < columns; ++c)
                line += at(c, r) == cut ? '#' : at(c, r) == own(c, r) ? '.' : '?';
            picture.push_back(line);
        }
        return picture;
    }
    int columns, rows;
    std::vector<std::uint8_t> alpha;
};

// A grid of 10-unit cells from (x0, y0) with data where the mask has '#',
// mask row 0 at the south.
std::unique_ptr<Zelk> cutoutsGrid(const TempFolder& folder, double x0, double y0,
                                  const std::vector<std::string>& mask, const std::string& name = "g") {
    std::string text = "BEGIN ZELK 1.1\nCOLS_ROWS " + std::to_string(mask[0].size()) + " " +
                       std::to_string(mask.size()) + "\nCELLSIZE 10\nSHAPE FULLGRID\nLOCAL_ORIGIN " +
                       std::to_string(x0) + " " + std::to_string(y0) + " 0\n";
    for (const std::string& row : mask) {
        for (char c : row)
            text += c == '#' ? "5 " : "0 ";
        text += "\n";
    }
    folder.write(name + ".zelk", text);
    auto grid = std::make_unique<Zelk>();
    grid->setFileName((folder.path / (name + ".zelk")).string());
    testing::internal::CaptureStderr();
    EXPECT_EQ(grid->Load(), 0);
    testing::internal::GetCapturedStderr();
    return grid;
}

TEST(TerrainCutouts, CutsAtTheAlphaAskedWhereAPixelTouchesACellWithData) {
    TempFolder folder("tethyra_cutouts_");
    // 4 x 4 pixels of 10 units from (0, 0), row 0 at the south; data only
    // in the grid's north-east cell.
    CutoutsImage image(4, 4);
    const TerrainCutouts::Placement at{0, 0, 10, 10};
    auto grid = cutoutsGrid(folder, 0, 0, {"....", "....", "....", "...#"});
    for (int level : {128, 255, 0}) {
        TerrainCutouts cutouts;
        cutouts.setCutAlpha(std::uint8_t(level));
        const TerrainCutouts::Changes changes = cutouts.gridJoined(grid.get(), image.plane(), at);
        // A pixel's rectangle reaches the next cell's edge: pixels 2 and 3
        // each way touch the cell (3, 3).
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(image.at(c, r), c >= 2 && r >= 2 ? level : CutoutsImage::own(c, r))
                    << c << "," << r << " at " << level;
        // The box of what changed, alone.
        ASSERT_EQ(changes.boxes.size(), 1u);
        const TerrainCutouts::PixelBox& box = changes.boxes[0];
        EXPECT_EQ(box.c0, 2);
        EXPECT_EQ(box.c1, 3);
        EXPECT_EQ(box.r0, 2);
        EXPECT_EQ(box.r1, 3);
        image = CutoutsImage(4, 4);
    }
    // Not a grid: nothing.
    TerrainCutouts cutouts;
    Object other;
    EXPECT_TRUE(cutouts.gridJoined(&other, image.plane(), at).empty());
    EXPECT_EQ(cutouts.followedCount(), 0u);
}

TEST(TerrainCutouts, FollowsTheGridsAndTheImageAndGivesBackTheirOwnAlpha) {
    TempFolder folder("tethyra_cutouts_");
    // 8 x 4 pixels of 10 units from (0, 0).
    CutoutsImage image(8, 4);
    TerrainCutouts::Placement at{0, 0, 10, 10};
    TerrainCutouts cutouts;
    // Two grids of 2 x 2 cells full of data, each over 3 x 3 pixels.
    auto left = cutoutsGrid(folder, 5, 5, {"##", "##"}, "left");
    auto right = cutoutsGrid(folder, 45, 5, {"##", "##"}, "right");
    cutouts.gridJoined(left.get(), image.plane(), at);
    cutouts.gridJoined(right.get(), image.plane(), at);
    EXPECT_EQ(image.cuts(), (std::vector<std::string>{"###.###.", "###.###.", "###.###.", "........"}));
    // Announced again (key f): the same.
    cutouts.gridJoined(left.get(), image.plane(), at);
    EXPECT_EQ(cutouts.followedCount(), 2u);
    // Nothing moved: nothing to do.
    EXPECT_TRUE(cutouts.follow(image.plane(), at).empty());

    // The left grid moves over the right one and beyond: its old pixels
    // get their own alpha back, the right grid's stay cut.
    double place[3] = {55, 15, 0};
    left->setPosition(place);
    EXPECT_FALSE(cutouts.follow(image.plane(), at).empty());
    EXPECT_EQ(image.cuts(), (std::vector<std::string>{"....###.", "....####", "....####", ".....###"}));

    // The image moves 20 units west: the grids lie 2 pixels further east in it.
    at.x0 -= 20;
    cutouts.follow(image.plane(), at);
    EXPECT_EQ(image.cuts(), (std::vector<std::string>{"......##", "......##", "......##", ".......#"}));

    // A grid that goes gives its pixels back; the other's stay.
    left.reset();
    cutouts.follow(image.plane(), at);
    EXPECT_EQ(image.cuts(), (std::vector<std::string>{"......##", "......##", "......##", "........"}));
    EXPECT_EQ(cutouts.followedCount(), 1u);
    right.reset();
    cutouts.follow(image.plane(), at);
    EXPECT_EQ(image.cuts(), (std::vector<std::string>{"........", "........", "........", "........"}));

    // Pixels read anew (a series' next image) are cut again.
    auto again = cutoutsGrid(folder, 5, 5, {"##", "##"}, "again");
    at.x0 = 0;
    cutouts.gridJoined(again.get(), image.plane(), at);
    CutoutsImage next(8, 4);
    cutouts.imageReplaced(next.plane(), at);
    EXPECT_EQ(next.cuts(), (std::vector<std::string>{"###.....", "###.....", "###.....", "........"}));
}

// A grid of cells of the given side from (x0, y0), data ('#') where the
// mask has it, mask row 0 at the south.
std::unique_ptr<Zelk> movesGrid(const TempFolder& folder, const std::string& name, double x0, double y0,
                                double side, const std::vector<std::string>& mask) {
    std::string text = "BEGIN ZELK 1.1\nCOLS_ROWS " + std::to_string(mask[0].size()) + " " +
                       std::to_string(mask.size()) + "\nCELLSIZE " + std::to_string(side) +
                       "\nSHAPE FULLGRID\nLOCAL_ORIGIN " + std::to_string(x0) + " " + std::to_string(y0) + " 0\n";
    for (const std::string& row : mask) {
        for (char c : row)
            text += c == '#' ? "5 " : "0 ";
        text += "\n";
    }
    folder.write(name + ".zelk", text);
    auto grid = std::make_unique<Zelk>();
    grid->setFileName((folder.path / (name + ".zelk")).string());
    testing::internal::CaptureStderr();
    EXPECT_EQ(grid->Load(), 0);
    testing::internal::GetCapturedStderr();
    return grid;
}

// A ragged mask: data in most cells, holes and bays here and there.
std::vector<std::string> raggedMask(int columns, int rows, unsigned seed) {
    std::vector<std::string> mask(std::size_t(rows), std::string(std::size_t(columns), '#'));
    unsigned state = seed;
    auto next = [&state] { return (state = state * 1103515245u + 12345u) >> 16; };
    for (int k = 0; k < columns * rows / 6; ++k)
        mask[next() % unsigned(rows)][next() % unsigned(columns)] = '.';
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < int(next() % 4); ++c)
            mask[std::size_t(r)][std::size_t(columns - 1 - c)] = '.';
    return mask;
}

TEST(TerrainCutouts, MovesEndAsAFreshCutWouldAndReportEveryPixelTheyChanged) {
    TempFolder folder("tethyra_cutouts_");
    // 90 x 70 pixels of 10 units; two ragged grids of 7-unit cells and a
    // full one of 13-unit cells, moved (alone, together, with the image)
    // by steps of a few pixels and by leaps, one of them edited and one
    // deleted on the way.
    CutoutsImage image(90, 70);
    TerrainCutouts::Placement at{0, 0, 10, 10};
    std::vector<std::unique_ptr<Zelk>> grids;
    grids.push_back(movesGrid(folder, "a", 50, 40, 7, raggedMask(30, 25, 1)));
    grids.push_back(movesGrid(folder, "b", 400, 300, 7, raggedMask(22, 31, 2)));
    grids.push_back(movesGrid(folder, "c", -200, 500, 13, std::vector<std::string>(12, std::string(15, '#'))));
    TerrainCutouts cutouts;
    cutouts.setCutAlpha(3);
    for (auto& grid : grids)
        cutouts.gridJoined(grid.get(), image.plane(), at);
    // What each pixel's own test where everything lies now gives.
    auto fresh = [&] {
        CutoutsImage made(90, 70);
        for (int r = 0; r < made.rows; ++r)
            for (int c = 0; c < made.columns; ++c)
                for (auto& grid : grids)
                    if (grid && grid->hasDataInRect(at.x0 + c * at.stepX, at.y0 + r * at.stepY,
                                                    at.x0 + (c + 1) * at.stepX, at.y0 + (r + 1) * at.stepY))
                        made.alpha[std::size_t(r) * made.columns + c] = 3;
        return made.cuts(3);
    };
    ASSERT_EQ(image.cuts(3), fresh());
    unsigned state = 99;
    auto next = [&state](int n) { return int(((state = state * 1103515245u + 12345u) >> 16) % unsigned(n)); };
    for (int step = 0; step < 60; ++step) {
        const int what = next(10);
        if (what < 6) {
            // A grid moves a few pixels, or leaps.
            Zelk* grid = grids[std::size_t(next(3))].get();
            if (!grid)
                continue;
            double place[3];
            grid->copyPosition(place);
            const double reach = next(5) == 0 ? 600.0 : 40.0;
            place[0] += (next(200) - 100) / 100.0 * reach;
            place[1] += (next(200) - 100) / 100.0 * reach;
            grid->setPosition(place);
        } else if (what < 8) {
            // The image moves, with a grid or alone.
            const double dx = next(61) - 30.0, dy = next(61) - 30.0;
            at.x0 += dx;
            at.y0 += dy;
            if (what == 7 && grids[0]) {
                double place[3];
                grids[0]->copyPosition(place);
                place[0] += dx;
                place[1] += dy;
                grids[0]->setPosition(place);
            }
        } else if (what == 8 && grids[0]) {
            // A cell gains or loses its data, then (at the next step or
            // later) the grid moves.
            const int c = next(30), r = next(25);
            grids[0]->updateCell(c, r, grids[0]->getCellValue(c, r) > 0 ? NAN : 5.0, true);
        } else if (step > 40 && grids[1]) {
            grids[1].reset();
        }
        const CutoutsImage before = image;
        const TerrainCutouts::Changes changes = cutouts.follow(image.plane(), at);
        for (int r = 0; r < image.rows; ++r)
            for (int c = 0; c < image.columns; ++c) {
                if (image.at(c, r) == before.at(c, r))
                    continue;
                bool reported = false;
                for (const TerrainCutouts::PixelBox& box : changes.boxes)
                    reported |= c >= box.c0 && c <= box.c1 && r >= box.r0 && r <= box.r1;
                ASSERT_TRUE(reported) << "pixel " << c << "," << r << " changed unreported at step " << step;
            }
        // A cell edited without a move is followed at the grid's next move.
        if (what == 8)
            continue;
        ASSERT_EQ(image.cuts(3), fresh()) << "at step " << step;
    }
}

TEST(TerrainCutouts, AGridThatMovesWithTheImageIsTestedWhereItLiesNow) {
    TempFolder folder("tethyra_cutouts_");
    // 60 x 40 pixels of 10 units; grid a (a ship's survey, coupled to the
    // screen) and grid b over a's east edge.
    CutoutsImage image(60, 40);
    TerrainCutouts::Placement at{0, 0, 10, 10};
    auto a = movesGrid(folder, "withImage", 100, 100, 10, std::vector<std::string>(20, std::string(20, '#')));
    auto b = movesGrid(folder, "alone", 280, 150, 10, std::vector<std::string>(10, std::string(10, '#')));
    TerrainCutouts cutouts;
    cutouts.gridJoined(a.get(), image.plane(), at);
    cutouts.gridJoined(b.get(), image.plane(), at);
    // In one step the image and grid a move 30 east together and grid b
    // leaves a's east edge; then b comes back over it.
    at.x0 += 30;
    double place[3] = {130, 100, 0};
    a->setPosition(place);
    for (double x : {370.0, 300.0}) {
        place[0] = x;
        place[1] = 150;
        b->setPosition(place);
        cutouts.follow(image.plane(), at);
        CutoutsImage fresh(60, 40);
        TerrainCutouts again;
        again.gridJoined(a.get(), fresh.plane(), at);
        again.gridJoined(b.get(), fresh.plane(), at);
        EXPECT_EQ(image.cuts(), fresh.cuts()) << "b at " << x;
    }
}

TEST(TerrainCutouts, AGridMovedAFewPixelsChangesTheStripsItCrossesAlone) {
    TempFolder folder("tethyra_cutouts_");
    // 400 x 400 pixels of 10 units; a full grid of 20 x 20 cells of 100
    // units (200 x 200 pixels) moved 40 units east.
    CutoutsImage image(400, 400);
    const TerrainCutouts::Placement at{0, 0, 10, 10};
    auto grid = movesGrid(folder, "full", 1000, 1000, 100, std::vector<std::string>(20, std::string(20, '#')));
    TerrainCutouts cutouts;
    cutouts.gridJoined(grid.get(), image.plane(), at);
    double place[3] = {1040, 1000, 0};
    grid->setPosition(place);
    const TerrainCutouts::Changes changes = cutouts.follow(image.plane(), at);
    // Four columns given back in the west, four cut in the east, 200 rows
    // each: what is reported is those strips, not the grid's rows.
    std::size_t area = 0;
    for (const TerrainCutouts::PixelBox& box : changes.boxes)
        area += std::size_t(box.c1 - box.c0 + 1) * std::size_t(box.r1 - box.r0 + 1);
    EXPECT_GE(area, 2u * 4u * 201u);
    EXPECT_LE(area, 2u * 6u * 203u + 2u * 210u * 3u);
    int cut = 0;
    for (int r = 0; r < 400; ++r)
        for (int c = 0; c < 400; ++c)
            cut += image.at(c, r) == 0;
    // Pixels 103 to 303 across (a pixel whose east side lies on the grid's
    // west edge touches it, one whose west side lies on its east edge does
    // not), 99 to 299 up.
    EXPECT_EQ(cut, 201 * 201);
    EXPECT_EQ(image.at(102, 150), CutoutsImage::own(102, 150));
    EXPECT_EQ(image.at(103, 150), 0);
    EXPECT_EQ(image.at(303, 150), 0);
    EXPECT_EQ(image.at(304, 150), CutoutsImage::own(304, 150));
}

TEST(TerrainCutouts, AGridReachesOnlyThePixelsOfItsFootprint) {
    // An 8192 x 8192 chart of 2.5 m pixels from (0, 0); a 1 km tile at
    // (10000, 5000).
    const TerrainCutouts::Placement chart{0, 0, 2.5, 2.5};
    const TerrainCutouts::PixelBox box =
        TerrainCutouts::pixelsOver({10000, 5000, 11000, 6000}, chart, 8192, 8192);
    EXPECT_EQ(box.c0, 3999);
    EXPECT_EQ(box.c1, 4401);
    EXPECT_EQ(box.r0, 1999);
    EXPECT_EQ(box.r1, 2401);
    // Steps that run west and south, as a world file's signs give them.
    const TerrainCutouts::PixelBox mirrored =
        TerrainCutouts::pixelsOver({-11000, -6000, -10000, -5000}, {0, 0, -2.5, -2.5}, 8192, 8192);
    EXPECT_EQ(mirrored.c0, 3999);
    EXPECT_EQ(mirrored.c1, 4401);
    // Beside the image, or no step to divide by: none.
    EXPECT_TRUE(TerrainCutouts::pixelsOver({30000, 0, 31000, 10}, chart, 8192, 8192).empty());
    EXPECT_TRUE(TerrainCutouts::pixelsOver({0, 0, 10, 10}, {0, 0, 0, 2.5}, 8192, 8192).empty());
    EXPECT_TRUE(TerrainCutouts::pixelsOver({0, 0, 1e308, 1e308}, {0, 0, 1e-300, 1e-300}, 8192, 8192).c1 == 8191);
}

}  // namespace
