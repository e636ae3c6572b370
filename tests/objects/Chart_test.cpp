// Scanned charts: the scene element and its world file (box, placement,
// messages), the picture drawn straight down over its box with the first
// image row at the north edge, and terrain fusion clearing exactly the
// pixels over data.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "kelp/Image.h"
#include "kelp/Xml.h"
#include "objects/Chart.h"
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

}  // namespace
