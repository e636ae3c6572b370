// The tiled gridder with real tiles in a real scene: tiles made on the
// lattice and linked, soundings reaching the cells of their window (both
// tiles on a shared edge), playback through idle steps against the scene
// time with the normals it repairs, the mosaic written and read back, the
// z origin lowered below deep soundings, a tile a script deleted, and the
// soundings it refuses.

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/scene/Scene3D.h"
#include "objects/QNV_Data.h"
#include "objects/Zelk.h"
#include "objects/ZelkTree.h"
#include "tests/objects/ObjectsTestSupport.h"
#include "tests/support/ReplacingWrites.h"

using namespace objects_test;

namespace {

// A tree in a scene of its own, as the sounding stream keeps it.
struct TreeScene {
    explicit TreeScene(const std::string& rule, double cellSize = 1.0, bool keepValues = false) {
        tree = new ZelkTree(keepValues);
        tree->setName("Tree");
        tree->setPointType(rule, cellSize);
        scene.getRoot()->addObject(tree, true);
    }
    ~TreeScene() {
        tree->markForDeletion();
        scene.getRoot()->removeObject(nullptr);
    }
    int add(double x, double y, double z, double radius = 0.0, double time = NAN, float value = NAN) {
        const double point[3] = {x, y, z};
        testing::internal::CaptureStderr();
        const int code = tree->addPoint(point, radius, time, value);
        err = testing::internal::GetCapturedStderr();
        return code;
    }
    Zelk* tileNamed(const std::string& name) {
        for (Zelk* tile : tree->liveTiles())
            if (tile->getName() == name)
                return tile;
        return nullptr;
    }
    void idle(double time) {
        for (Zelk* tile : tree->liveTiles())
            tile->Idle(time);
    }
    // Cells (column, row) of the tile that hold a handler.
    static std::vector<std::pair<int, int>> handled(const Zelk* tile) {
        std::vector<std::pair<int, int>> cells;
        for (int r = 0; r < tile->getRows(); ++r)
            for (int c = 0; c < tile->getCols(); ++c)
                if (tile->getCellHandler(c, r))
                    cells.emplace_back(c, r);
        return cells;
    }
    struct Nodes {
        Nodes() { CategoryNodes::attachToRoot(); }
    } nodes;
    Scene3D scene{0, nullptr};
    ZelkTree* tree = nullptr;
    std::string err;
};

}  // namespace

TEST(ZelkTree, TilesOnTheLatticeAndTheCellsOfEachWindow) {
    Zelk::setDrawMode(Zelk::FOOTPRINT);
    TreeScene s("sa");
    EXPECT_EQ(Zelk::getDrawMode(), Zelk::HYBRID);
    ASSERT_EQ(s.add(1000, 2000, -10), 0);
    Zelk* first = s.tileNamed("Zelk-950.000000,1950.000000");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(s.tree->liveTiles().size(), 1u);
    EXPECT_DOUBLE_EQ(first->getPositionAxis(0), 950);
    EXPECT_DOUBLE_EQ(first->getPositionAxis(1), 1950);
    EXPECT_DOUBLE_EQ(first->getPositionAxis(2), -5000);
    EXPECT_EQ(first->getRows(), 101);
    EXPECT_EQ(first->getCols(), 101);
    EXPECT_TRUE(first->isRealTime());
    EXPECT_EQ(TreeScene::handled(first), (std::vector<std::pair<int, int>>{{50, 50}}));
    EXPECT_EQ(first->getParent(), s.tree);

    // 1059.5 lies past the first tile's edge at 1051: the east neighbour.
    ASSERT_EQ(s.add(1060.5, 2000, -12, 1.0), 0);
    Zelk* east = s.tileNamed("Zelk-1050.000000,1950.000000");
    ASSERT_NE(east, nullptr);
    std::vector<std::pair<int, int>> window;
    for (int r = 49; r <= 51; ++r)
        for (int c = 9; c <= 11; ++c)
            window.emplace_back(c, r);
    EXPECT_EQ(TreeScene::handled(east), window);
    EXPECT_EQ(first->getEastNeighbour(), east);
    EXPECT_EQ(east->getEastNeighbour(), nullptr);

    // A tile made west of one takes it as its east neighbour; one made
    // south of one becomes its north neighbour's south.
    ASSERT_EQ(s.add(900, 2000, -12), 0);
    Zelk* west = s.tileNamed("Zelk-850.000000,1950.000000");
    ASSERT_NE(west, nullptr);
    EXPECT_EQ(west->getEastNeighbour(), first);
    ASSERT_EQ(s.add(1000, 1900, -12), 0);
    Zelk* south = s.tileNamed("Zelk-950.000000,1850.000000");
    ASSERT_NE(south, nullptr);
    EXPECT_EQ(south->getNorthNeighbour(), first);

    // A position on a shared edge reaches the edge cell of both tiles.
    ASSERT_EQ(s.add(1050, 2010, -12), 0);
    EXPECT_NE(first->getCellHandler(100, 60), nullptr);
    EXPECT_NE(east->getCellHandler(0, 60), nullptr);
}

// Soundings of a window of one cell each, along survey lines over nine
// tiles (interiors, shared edges and corners): every cell of every tile
// holds the mean of the soundings in it, binned by the lattice alone.
TEST(ZelkTree, EachCellHoldsTheMeanOfTheSoundingsInIt) {
    // Binary fractions: the reference's binning and the tiles' agree to the
    // bit on cell edges.
    const double size = 0.5;
    TreeScene s("sa", size);
    const double x0 = 5000.25, y0 = 7000.75;
    ASSERT_EQ(s.add(x0, y0, -20), 0);
    // The first sounding fixes the lattice: its tile's corner half a tile
    // to the south-west.
    const double cornerX = x0 - 50 * size, cornerY = y0 - 50 * size;
    std::map<std::pair<long, long>, std::pair<double, int>> bins;
    auto bin = [&](double x, double y, double z) {
        auto& b = bins[{long(std::floor((x - cornerX) / size)), long(std::floor((y - cornerY) / size))}];
        b.first += float(z);
        ++b.second;
    };
    bin(x0, y0, -20);
    // A sounding in the middle of each of the nine squares makes its tile
    // first (a tile made later would miss the edge soundings before it).
    for (int row = -1; row <= 1; ++row)
        for (int column = -1; column <= 1; ++column)
            if (row || column) {
                ASSERT_EQ(s.add(x0 + column * 100 * size, y0 + row * 100 * size, -21), 0);
                bin(x0 + column * 100 * size, y0 + row * 100 * size, -21);
            }
    std::mt19937 random(11);
    std::uniform_real_distribution<double> across(-0.5, 0.5);
    std::uniform_real_distribution<float> depth(-30.0f, -10.0f);
    // Lines north and south, pings across; positions on cell and tile
    // edges included.
    for (int line = -2; line <= 2; ++line)
        for (int ping = -160; ping <= 160; ping += 3) {
            const double y = y0 + (line % 2 ? -ping : ping) * size * 0.5;
            for (int beam = -25; beam <= 25; ++beam) {
                double x = x0 + (line * 30 + beam) * size + across(random) * size;
                if (beam % 7 == 0)
                    x = cornerX + std::round((x - cornerX) / size) * size;
                const float z = depth(random);
                ASSERT_EQ(s.add(x, y, z), 0) << s.err;
                bin(x, y, z);
            }
        }
    ASSERT_EQ(s.tree->liveTiles().size(), 9u);
    size_t cellsSeen = 0;
    for (Zelk* tile : s.tree->liveTiles()) {
        const long firstColumn = std::lround((tile->getPositionAxis(0) - cornerX) / size);
        const long firstRow = std::lround((tile->getPositionAxis(1) - cornerY) / size);
        for (int r = 0; r < tile->getRows(); ++r)
            for (int c = 0; c < tile->getCols(); ++c) {
                const auto at = bins.find({firstColumn + c, firstRow + r});
                const QNV_DataHandler* h = tile->getCellHandler(c, r);
                if (at == bins.end()) {
                    EXPECT_EQ(h, nullptr) << tile->getName() << " cell " << c << ", " << r;
                    continue;
                }
                ASSERT_NE(h, nullptr) << tile->getName() << " cell " << c << ", " << r;
                EXPECT_FLOAT_EQ(h->height(), float(at->second.first / at->second.second));
                ++cellsSeen;
            }
    }
    // Cells on shared edges are in two tiles (four at a corner).
    EXPECT_GT(cellsSeen, bins.size());
}

TEST(ZelkTree, AFarEdgePositionReachesTheOlderTileThatHoldsIt) {
    TreeScene s("min");
    ASSERT_EQ(s.add(1100, 2000, -10), 0);  // tile at 1050
    ASSERT_EQ(s.add(1000, 2000, -10), 0);  // the first tile's west neighbour at 950, newer
    Zelk* older = s.tileNamed("Zelk-1050.000000,1950.000000");
    Zelk* newer = s.tileNamed("Zelk-950.000000,1950.000000");
    ASSERT_TRUE(older && newer);
    // 1051 is the newer tile's far edge (column 101) and column 1 of the older.
    ASSERT_EQ(s.add(1051, 2000, -11), 0);
    EXPECT_NE(older->getCellHandler(1, 50), nullptr);
    EXPECT_EQ(s.tree->liveTiles().size(), 2u);
}

TEST(ZelkTree, PlaybackFollowsTheSceneTime) {
    TreeScene s("sa", 1.0, true);
    ASSERT_EQ(s.add(1000, 2000, -10, 0.0, 100.0, 7.0f), 0);
    ASSERT_EQ(s.add(1000, 2000, -20, 0.0, 200.0, NAN), 0);
    // An estimate of exactly 0 is data, not a cleared cell.
    ASSERT_EQ(s.add(1003, 2000, 0.0, 0.0, 100.0), 0);
    Zelk* tile = s.tree->liveTiles().front();
    EXPECT_DOUBLE_EQ(s.tree->getOwnExtent()->start, 100.0);
    EXPECT_DOUBLE_EQ(s.tree->getOwnExtent()->end, 200.0);

    s.idle(50.0);  // before every record: no estimate
    EXPECT_EQ(tile->getCellValue(50, 50), 0.0f);
    s.idle(150.0);
    EXPECT_FLOAT_EQ(tile->getCellValue(50, 50), 4990.0f);
    EXPECT_FLOAT_EQ(tile->getAlternateValue(50, 50), 7.0f);
    EXPECT_FLOAT_EQ(tile->getCellValue(53, 50), 5000.0f);
    s.idle(250.0);
    EXPECT_FLOAT_EQ(tile->getCellValue(50, 50), 4985.0f);
    EXPECT_FLOAT_EQ(tile->getAlternateValue(50, 50), 7.0f);
    BBox box;
    tile->getBBox(box);
    const double top = box.t;
    EXPECT_DOUBLE_EQ(top, 5000.0);
    s.idle(50.0);  // cleared again; the range stays
    EXPECT_EQ(tile->getCellValue(50, 50), 0.0f);
    EXPECT_EQ(tile->getCellValue(53, 50), 0.0f);
    tile->getBBox(box);
    EXPECT_DOUBLE_EQ(box.t, top);
    // The next playback with an estimate fills it again.
    s.idle(250.0);
    EXPECT_GT(tile->getCellValue(50, 50), 0.0f);
}

// Steps that only move the time replay just the cells with a record
// between the two times: every cell still shows what a playback of all of
// them would, forward, back, to the same time and across every record.
TEST(ZelkTree, TimeStepsShowWhatAFullPlaybackWould) {
    TreeScene s("sa", 1.0, true);
    for (int k = 0; k < 400; ++k) {
        const double x = 1000 + (k * 37) % 90 - 45, y = 2000 + (k * 53) % 70 - 35;
        ASSERT_EQ(s.add(x, y, -20 - (k % 9), k % 4 ? 1.0 : 0.0, (k * 29) % 100, float(k % 7)), 0);
    }
    for (double t : {50.0, 55.0, 55.0, 99.0, 10.0, -1.0, 100.0, 0.0, 30.5, 31.0, 75.0}) {
        SCOPED_TRACE(t);
        s.idle(t);
        int wrong = 0;
        for (Zelk* tile : s.tree->liveTiles())
            for (int r = 0; r < tile->getRows(); ++r)
                for (int c = 0; c < tile->getCols(); ++c)
                    if (QNV_DataHandler* h = tile->getCellHandler(c, r)) {
                        const float height = h->heightAt(t), value = h->valueAt(t);
                        const float cell = std::isnan(height) ? 0.0f : float(height - tile->getPositionAxis(2));
                        wrong += tile->getCellValue(c, r) != cell;
                        wrong += tile->getAlternateValue(c, r) != (std::isnan(value) ? 0.0f : value);
                    }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(ZelkTree, RepairedNormalsEqualAFullComputation) {
    TreeScene s("s");
    // A bumpy patch, untimed, away from the tile's edges.
    for (int k = 0; k < 200; ++k) {
        const double x = 990 + (k * 7) % 23, y = 1990 + (k * 11) % 19;
        ASSERT_EQ(s.add(x + 0.5, y + 0.5, -30 + std::sin(k * 0.7) * 5 + (k % 5), 1.0), 0);
    }
    s.idle(0.0);
    Zelk* tile = s.tree->liveTiles().front();
    std::vector<short> repaired;
    for (int r = 0; r + 1 < tile->getRows(); ++r)
        for (int c = 0; c + 1 < tile->getCols(); ++c)
            for (short n : {tile->getNormalX(c, r), tile->getNormalY(c, r), tile->getNormalZ(c, r)})
                repaired.push_back(n);
    tile->computeNormals(1.0f, 80);
    size_t at = 0;
    int differing = 0;
    for (int r = 0; r + 1 < tile->getRows(); ++r)
        for (int c = 0; c + 1 < tile->getCols(); ++c)
            for (short n : {tile->getNormalX(c, r), tile->getNormalY(c, r), tile->getNormalZ(c, r)})
                differing += repaired[at++] != n;
    EXPECT_EQ(differing, 0);
}

// A tile the tree makes starts level at 0: its normals, set without a
// computation, are those a full computation gives, edges included.
TEST(ZelkTree, ANewTileHasTheNormalsOfItsLevelGrid) {
    TreeScene s("sa");
    ASSERT_EQ(s.add(1000, 2000, -10), 0);
    Zelk* tile = s.tree->liveTiles().front();
    std::vector<short> made;
    auto collect = [&](std::vector<short>& into) {
        for (int r = 0; r < tile->getRows(); ++r)
            for (int c = 0; c < tile->getCols(); ++c)
                for (short n : {tile->getNormalX(c, r), tile->getNormalY(c, r), tile->getNormalZ(c, r)})
                    into.push_back(n);
    };
    collect(made);
    tile->computeNormals(Zelk::normalsAreOnTheFly() ? 1.0f : Object::getHeightExaggeration(), 80);
    std::vector<short> computed;
    collect(computed);
    EXPECT_EQ(made, computed);
}

TEST(ZelkTree, TheMosaicIsWrittenAndReadBack) {
    ScratchFolder folder;
    TreeScene s("sa");
    ASSERT_EQ(s.add(1000, 2000, -10, 2.0), 0);
    ASSERT_EQ(s.add(1049.5, 2049.5, -14, 2.0), 0);  // reaches the tiles east and north
    ASSERT_EQ(s.add(1010.25, 2001.5, 3.5), 0);
    s.idle(0.0);
    const auto tiles = s.tree->liveTiles();
    ASSERT_EQ(tiles.size(), 4u);

    // The scene's save-by-id reaches the tree's own writer.
    const fs::path file = folder.path / "mosaic.zelk";
    s.scene.saveObjectById(s.tree->getId(), file.string());
    const std::string text = readAll(file);
    EXPECT_EQ(text.rfind("BEGIN ZELK 1.0\nCOLS_ROWS 201 201\nCELLSIZE 1.000000\nSHAPE FULLGRID\n"
                         "LOCAL_ORIGIN 950.000000 1950.000000 -15.000000\n",
                         0),
              0u)
        << text.substr(0, 200);

    Loaded loaded = loadTile(file);
    ASSERT_EQ(loaded.code, 0) << loaded.err;
    std::unique_ptr<Zelk> mosaic(loaded.tile);
    ASSERT_EQ(mosaic->getCols(), 201);
    ASSERT_EQ(mosaic->getRows(), 201);
    int data = 0;
    for (int r = 0; r < 201; ++r)
        for (int c = 0; c < 201; ++c) {
            const double x = 950 + c + 0.25, y = 1950 + r + 0.25;
            float expected = 0.0f;
            for (Zelk* tile : tiles)
                if (float h = tile->getCellHeight(x, y); h != 0.0f)
                    expected = h;
            const float got = mosaic->getCellHeight(x, y);
            ASSERT_NEAR(got, expected, 1e-4) << c << ", " << r;
            data += expected != 0.0f;
        }
    EXPECT_EQ(data, 25 + 25 + 1);

    // The mosaic is written as every save writes a file.
    testing::internal::CaptureStderr();
    expectWritesAsAnOrdinaryOpen("ZelkTree mosaic", ".zelk", [&s](const std::string& path) {
        return s.scene.saveObjectById(s.tree->getId(), path) == 0;
    });
    testing::internal::GetCapturedStderr();
}

TEST(ZelkTree, DeepSoundingsLowerTheOriginOfEveryTile) {
    TreeScene s("min");
    ASSERT_EQ(s.add(1000, 2000, -100), 0);
    ASSERT_EQ(s.add(1060, 2000, -4990), 0);
    s.idle(0.0);
    Zelk* first = s.tileNamed("Zelk-950.000000,1950.000000");
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->getCellHeight(1000.5, 2000.5), -100.0f);
    ASSERT_EQ(s.add(1005, 2000, -5000), 0);  // on the origin: it would be no data
    EXPECT_DOUBLE_EQ(s.tree->getOrigin(), -6000.0);
    ASSERT_EQ(s.add(1006, 2000, -7500.5), 0);
    EXPECT_DOUBLE_EQ(s.tree->getOrigin(), -8000.0);
    s.idle(0.0);
    for (Zelk* tile : s.tree->liveTiles())
        EXPECT_DOUBLE_EQ(tile->getPositionAxis(2), -8000.0);
    EXPECT_FLOAT_EQ(first->getCellHeight(1000.5, 2000.5), -100.0f);
    EXPECT_FLOAT_EQ(first->getCellHeight(1005.5, 2000.5), -5000.0f);
    EXPECT_FLOAT_EQ(first->getCellHeight(1006.5, 2000.5), -7500.5f);
    EXPECT_FLOAT_EQ(s.tileNamed("Zelk-1050.000000,1950.000000")->getCellHeight(1060.5, 2000.5), -4990.0f);
}

TEST(ZelkTree, ATileAScriptDeletedIsNotWrittenInto) {
    TreeScene s("sa");
    ASSERT_EQ(s.add(1000, 2000, -10), 0);
    Zelk* first = s.tree->liveTiles().front();
    first->markForDeletion();
    s.tree->removeObject(nullptr);
    EXPECT_TRUE(s.tree->liveTiles().empty());
    // The next sounding in its square makes a new tile.
    ASSERT_EQ(s.add(1001, 2000, -12), 0);
    ASSERT_EQ(s.tree->liveTiles().size(), 1u);
    Zelk* again = s.tree->liveTiles().front();
    EXPECT_EQ(TreeScene::handled(again), (std::vector<std::pair<int, int>>{{51, 50}}));
}

TEST(ZelkTree, RefusedSoundings) {
    TreeScene s("swa");
    struct Case {
        const char* what;
        double x, y, z, radius;
        const char* message;
    };
    const Case cases[] = {
        {"x not a number", NAN, 0, -1, 1, "must be finite"},
        {"z infinite", 0, 0, -INFINITY, 1, "must be finite"},
        {"radius infinite", 0, 0, -1, INFINITY, "must be finite"},
        {"z beyond a float", 0, 0, -1e300, 1, "must be finite"},
        {"window too wide", 0, 0, -1, 500.5, "spans more than 1001 cells"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(s.add(c.x, c.y, c.z, c.radius), 1);
        EXPECT_NE(s.err.find(c.message), std::string::npos) << s.err;
    }
    EXPECT_TRUE(s.tree->liveTiles().empty());
    EXPECT_EQ(s.add(0, 0, -1, 0.0), 0);
    EXPECT_EQ(s.add(1e12, 0, -1, 0.0), 1);
    EXPECT_NE(s.err.find("too far out for cells of 1"), std::string::npos) << s.err;
    testing::internal::CaptureStderr();
    for (double size : {0.0, -1.0, double(NAN), double(INFINITY), 1e-300, 1e300})
        EXPECT_EQ(s.tree->setPointType("sa", size), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("a finite size above 0"), std::string::npos);
    // An unknown rule makes tiles but grids nothing.
    // 1001 cells a side is the widest window.
    TreeScene other("mean");
    ASSERT_EQ(other.add(0, 0, -1, 500.0), 0);
    ASSERT_EQ(other.tree->liveTiles().size(), 121u);
    for (Zelk* tile : other.tree->liveTiles())
        EXPECT_TRUE(TreeScene::handled(tile).empty());
}
