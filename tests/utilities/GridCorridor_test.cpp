// The cells along a line of sight over a regular grid: every cell the line
// passes over within the surface's heights is drawn, and not many more.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "utilities/GridCorridor.h"

namespace {

struct Line {
    const char* name;
    double a[3];
    double b[3];
    double low, high;
};

// The strips given, as row -> [first, end) of nodes.
std::map<int, std::pair<int, int>> stripsOf(const Line& line, int cols, int rows, bool& any) {
    std::map<int, std::pair<int, int>> strips;
    any = GridCorridor::visit(line.a, line.b, cols, rows, line.low, line.high,
                              [&strips](int row, int first, int end) {
                                  EXPECT_EQ(strips.count(row), 0u) << "row " << row << " twice";
                                  strips[row] = {first, end};
                              });
    return strips;
}

TEST(GridCorridor, EveryCellTheLinePassesOverWithinTheHeightsIsDrawn) {
    const int cols = 60, rows = 40;
    const double nan = std::nan("");
    const Line lines[] = {
        {"straight down", {12.3, 7.8, 100}, {12.3, 7.8, -100}, 0, 50},
        {"steep", {10.2, 5.1, 500}, {14.7, 9.9, -500}, 0, 50},
        {"shallow along x", {-20, 17.5, 30}, {90, 18.2, 10}, 0, 50},
        {"shallow along y", {33.3, -10, 30}, {31.1, 70, 10}, 0, 50},
        {"diagonal across", {-5, -5, 45}, {70, 50, 5}, 0, 50},
        {"ending inside", {5.5, 5.5, 60}, {20.5, 30.5, 20}, 0, 50},
        {"unbounded heights", {-3, 20, 1000}, {70, 25, -1000}, nan, nan},
        {"on a node line", {20, 10, 80}, {40, 10, -20}, 0, 50},
    };
    for (const Line& line : lines) {
        SCOPED_TRACE(line.name);
        bool any = false;
        const auto strips = stripsOf(line, cols, rows, any);
        EXPECT_TRUE(any);
        long nodes = 0;
        for (const auto& [row, span] : strips) {
            EXPECT_GE(row, 0);
            EXPECT_LE(row, rows - 2);
            EXPECT_GE(span.first, 0);
            EXPECT_LE(span.second, cols);
            EXPECT_LT(span.first, span.second);
            nodes += span.second - span.first;
        }
        // Samples along the line: each cell below one within the heights
        // is drawn whole (its band, and both its columns of nodes).
        const int samples = 20000;
        for (int i = 0; i <= samples; ++i) {
            const double t = double(i) / samples;
            const double x = line.a[0] + t * (line.b[0] - line.a[0]);
            const double y = line.a[1] + t * (line.b[1] - line.a[1]);
            const double z = line.a[2] + t * (line.b[2] - line.a[2]);
            if (!std::isnan(line.low) && (z < line.low || z > line.high))
                continue;
            const int c = static_cast<int>(std::floor(x)), r = static_cast<int>(std::floor(y));
            if (c < 0 || r < 0 || c > cols - 2 || r > rows - 2)
                continue;
            const auto found = strips.find(r);
            ASSERT_NE(found, strips.end()) << "cell " << c << " " << r << " has no strip";
            EXPECT_LE(found->second.first, c) << "cell " << c << " " << r;
            EXPECT_GE(found->second.second, c + 2) << "cell " << c << " " << r;
        }
        // A corridor, not the grid: a few cells about each cell passed.
        EXPECT_LT(nodes, 8L * (cols + rows)) << nodes << " nodes";
    }
}

TEST(GridCorridor, ALineThatMissesTheGridOrItsHeightsDrawsNothing) {
    const Line misses[] = {
        {"beside the grid", {-50, -50, 10}, {-40, 80, 10}, 0, 50},
        {"above the heights", {5, 5, 100}, {30, 30, 60}, 0, 50},
        {"level below the heights", {5, 5, -10}, {30, 30, -10}, 0, 50},
        {"not finite", {5, std::nan(""), 10}, {30, 30, 10}, 0, 50},
    };
    for (const Line& line : misses) {
        SCOPED_TRACE(line.name);
        bool any = true;
        EXPECT_TRUE(stripsOf(line, 60, 40, any).empty());
        EXPECT_FALSE(any);
    }
    // A grid of one row or column of nodes has no cells.
    const Line down = {"down", {0.5, 0.5, 10}, {0.5, 0.5, -10}, 0, 50};
    bool any = true;
    EXPECT_TRUE(stripsOf(down, 1, 40, any).empty());
    EXPECT_FALSE(any);
}

}  // namespace
