// The quadtree with real samples: growth toward east and south-west, the
// mean heights of coarse levels, neighbour links and rows, pruning of
// weighted samples that reach no leaf centre, refused soundings, and the
// triangles it draws, read back through GL_FEEDBACK.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <memory>
#include <string>
#include <set>
#include <vector>

#include "engine/base/ProgramWide.h"
#include "objects/Quadtree.h"
#include "objects/XYZPoint.h"
#include "objects/XYZPointAvg.h"
#include "objects/XYZPointWA.h"
// After the engine's headers: X11's macros would clash with them.
#include "tests/wq/OffscreenGL.h"

namespace {

struct QuietTree {
    explicit QuietTree(double leafWidth) {
        testing::internal::CaptureStderr();
        tree = std::make_unique<Quadtree>(leafWidth);
        err = testing::internal::GetCapturedStderr();
    }
    bool add(double x, double y, float z) {
        sample.x = float(x);
        sample.y = float(y);
        sample.z = z;
        testing::internal::CaptureStderr();
        const bool ok = tree->insert(sample, x, y);
        err = testing::internal::GetCapturedStderr();
        return ok;
    }
    std::unique_ptr<Quadtree> tree;
    XYZPointAvg sample;
    std::string err;
};

// Vertices of the triangles drawn, as (x, y, z) triples.
std::vector<std::vector<float>> quadtreeTriangles(const std::function<void()>& draw) {
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1000, 1000, -1000, 1000, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    std::vector<std::vector<float>> triangles;
    for (GLint i = 0; i < used;) {
        const GLfloat token = buffer[i++];
        if (token == GL_POLYGON_TOKEN) {
            const int n = int(buffer[i++]);
            std::vector<float> vertices;
            for (int k = 0; k < n; ++k, i += 3) {
                // Back from window coordinates of a 64 x 64 viewport.
                vertices.push_back(buffer[i] / 64 * 2000 - 1000);
                vertices.push_back(buffer[i + 1] / 64 * 2000 - 1000);
            }
            triangles.push_back(vertices);
        } else {
            break;
        }
    }
    return triangles;
}

}  // namespace

TEST(Quadtree, GrowsTowardThePointsAndMeansItsLevels) {
    QuietTree q(2.0);
    EXPECT_NE(q.err.find("Node size: "), std::string::npos);
    EXPECT_EQ(q.tree->getDepth(), 0);
    EXPECT_TRUE(q.tree->drawNextLeaf(2));
    ASSERT_TRUE(q.add(10, 20, -5));
    ASSERT_EQ(q.tree->getDepth(), 1);
    EXPECT_DOUBLE_EQ(q.tree->getRoot()->centreX, 10);
    // Closer than half the leaf width: the same leaf.
    ASSERT_TRUE(q.add(10.9, 20.9, -7));
    EXPECT_EQ(q.tree->getDepth(), 1);
    EXPECT_DOUBLE_EQ(q.tree->getRoot()->height, -6);
    // The west edge is inside; the east edge grows the tree.
    ASSERT_TRUE(q.add(9, 20, -8));
    EXPECT_EQ(q.tree->getDepth(), 1);
    ASSERT_TRUE(q.add(11, 20, -10));
    ASSERT_EQ(q.tree->getDepth(), 2);
    QuadtreeNode* root = q.tree->getRoot();
    EXPECT_DOUBLE_EQ(root->centreX, 11);
    EXPECT_DOUBLE_EQ(root->centreY, 21);
    EXPECT_EQ(root->handler(), nullptr);
    // Only leaves hold handlers; the root is its children's mean.
    QuadtreeNode* a = q.tree->find(10, 20);
    QuadtreeNode* b = q.tree->find(11, 20);
    ASSERT_TRUE(a && b && a != b);
    EXPECT_FLOAT_EQ(float(a->height), (-5 - 7 - 8) / 3.0f);
    EXPECT_DOUBLE_EQ(b->height, -10);
    EXPECT_DOUBLE_EQ(root->height, (a->height + b->height) / 2);
    EXPECT_EQ(q.tree->east(a), b);
    EXPECT_EQ(q.tree->west(b), a);

    // Growing south-west: the old root becomes the north-east child.
    ASSERT_TRUE(q.add(0, 10, -3));
    QuadtreeNode* top = q.tree->getRoot();
    EXPECT_EQ(q.tree->getDepth(), 4);
    QuadtreeNode* level3 = q.tree->child(top, QuadtreeNode::NORTH_EAST);
    ASSERT_NE(level3, nullptr);
    EXPECT_EQ(q.tree->child(level3, QuadtreeNode::NORTH_EAST), root);
    EXPECT_EQ(q.tree->parent(root), level3);
    EXPECT_DOUBLE_EQ(level3->centreX, 11 - 2);
    EXPECT_DOUBLE_EQ(level3->centreY, 21 - 2);
}

TEST(Quadtree, RowsHoldALevelInOrderOfX) {
    QuietTree q(1.0);
    for (double x : {5.0, 2.0, 9.0, 3.0, 7.0, 0.0})
        for (double y : {1.0, 0.0, 2.0})
            ASSERT_TRUE(q.add(x, y, float(x + y)));
    std::set<double> seenY;
    int nodes = 0;
    for (QuadtreeRow* row = q.tree->firstRow(1); row; row = row->next) {
        EXPECT_TRUE(seenY.insert(row->first->centreY).second);
        double last = -1e9;
        for (QuadtreeNode* n = row->first; n; n = q.tree->rowNext(n), ++nodes) {
            EXPECT_GT(n->centreX, last);
            EXPECT_EQ(n->centreY, row->first->centreY);
            last = n->centreX;
        }
    }
    EXPECT_EQ(nodes, 18);
    EXPECT_EQ(seenY.size(), 3u);
}

TEST(Quadtree, WeightedSamplesLeaveOnlyLeavesTheyCountedFor) {
    QuietTree q(1.0);
    XYZPointWA far;
    far.radius = 0.3f;
    far.x = 0.5f;
    far.y = 0.5f;  // 0.42 from the one leaf centre its box makes: it counts nowhere
    far.z = -4;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(q.tree->insertInBox(far, 0.0, 0.0, 0.4, 0.4));
    EXPECT_EQ(q.tree->getDepth(), 0);
    EXPECT_TRUE(q.tree->drawNextLeaf(2));
    XYZPointWA near;
    near.radius = 0.8f;
    near.x = 0.1f;
    near.y = 0.1f;
    near.z = -6;
    ASSERT_TRUE(q.tree->insertInBox(near, -0.7, -0.7, 0.9, 0.9));
    testing::internal::GetCapturedStderr();
    ASSERT_GE(q.tree->getDepth(), 1);
    int leaves = 0;
    for (QuadtreeRow* row = q.tree->firstRow(1); row; row = row->next)
        for (QuadtreeNode* n = row->first; n; n = q.tree->rowNext(n)) {
            ++leaves;
            ASSERT_NE(n->handler(), nullptr);
            EXPECT_LT(std::hypot(n->centreX - 0.1, n->centreY - 0.1), 0.8);
            EXPECT_FLOAT_EQ(float(n->height), -6);
        }
    EXPECT_GT(leaves, 0);
}

TEST(Quadtree, RefusedSoundings) {
    QuietTree q(1.0);
    EXPECT_FALSE(q.add(NAN, 0, -1));
    EXPECT_FALSE(q.add(0, INFINITY, -1));
    EXPECT_FALSE(q.add(0, 0, NAN));
    ASSERT_TRUE(q.add(0, 0, -1));
    // Level 256 would be needed: 2^255 leaves away.
    EXPECT_FALSE(q.add(1e80, 0, -1));
    EXPECT_NE(q.err.find("more than 255 levels"), std::string::npos) << q.err;
    EXPECT_EQ(q.tree->getDepth(), 1);
    EXPECT_TRUE(q.add(1e70, 0, -1));
    XYZPointWA wide;
    wide.radius = 5000;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(q.tree->insertInBox(wide, 0, 0, 2000, 1));
    EXPECT_FALSE(q.tree->insertInBox(wide, 2, 0, 1, 1));
    testing::internal::GetCapturedStderr();
    for (double width : {0.0, -1.0, double(NAN)}) {
        QuietTree bad(width);
        EXPECT_NE(bad.err.find("a finite width above 0"), std::string::npos);
        EXPECT_FALSE(bad.add(0, 0, -1));
    }
}

TEST(Quadtree, DrawsLevelsAsTrianglesAndTheLeavesRowByRow) {
    OffscreenGL gl;
    REQUIRE_OFFSCREEN_GL(gl);
    QuietTree q(100.0);
    // A depth-1 tree draws nothing.
    ASSERT_TRUE(q.add(0, 0, 0));
    EXPECT_TRUE(quadtreeTriangles([&] { q.tree->drawLevel(1, 1.0f); }).empty());
    // A 3 x 3 block of leaves: four squares, two triangles each, split
    // along the north-west to south-east diagonal.
    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 3; ++y)
            ASSERT_TRUE(q.add(x * 100, y * 100, 0));
    const auto level1 = quadtreeTriangles([&] { q.tree->drawLevel(1, 1.0f); });
    ASSERT_EQ(level1.size(), 8u);
    for (const auto& t : level1) {
        ASSERT_EQ(t.size(), 6u);
        // Each triangle holds its square's NW and SE corners.
        const float minX = std::min({t[0], t[2], t[4]}), maxY = std::max({t[1], t[3], t[5]});
        const float maxX = std::max({t[0], t[2], t[4]}), minY = std::min({t[1], t[3], t[5]});
        bool northWest = false, southEast = false;
        for (int k = 0; k < 3; ++k) {
            northWest |= std::fabs(t[2 * k] - minX) < 1 && std::fabs(t[2 * k + 1] - maxY) < 1;
            southEast |= std::fabs(t[2 * k] - maxX) < 1 && std::fabs(t[2 * k + 1] - minY) < 1;
        }
        EXPECT_TRUE(northWest && southEast);
    }
    // A level at or above the root's draws the root's level less one.
    EXPECT_EQ(quadtreeTriangles([&] { q.tree->drawLevel(200, 1.0f); }).size(),
              quadtreeTriangles([&] { q.tree->drawLevel(q.tree->getDepth() - 1, 1.0f); }).size());

    // The leaf rows: one a call; the cursor moves only for the dominant
    // eye or a mono pass.
    int rows = 0;
    for (QuadtreeRow* row = q.tree->firstRow(1); row; row = row->next)
        ++rows;
    ASSERT_EQ(rows, 3);
    const int saved = dominantEye;
    dominantEye = 0;
    q.tree->drawLevel(1, 1.0f);  // resets the cursor
    std::vector<size_t> perCall;
    bool done = false;
    int calls = 0;
    while (!done && calls < 20) {
        size_t drawn = 0;
        const auto t = quadtreeTriangles([&] {
            // The other eye draws the same row without moving on.
            q.tree->drawNextLeaf(1);
            done = q.tree->drawNextLeaf(0);
        });
        drawn = t.size();
        perCall.push_back(drawn);
        ++calls;
    }
    dominantEye = saved;
    EXPECT_TRUE(done);
    // A row a call, each row's triangles twice (both eyes), in the order
    // the rows were started: the southern row has no row south of it to
    // reach and draws nothing, the two others four triangles each.
    std::vector<size_t> expected = {0, 8, 8};
    EXPECT_EQ(perCall, expected);
}

// Coarse heights and normals are brought up to date in batches: after
// any number of soundings every node must hold what a computation from
// its children and neighbours gives, whichever query reaches it first.
TEST(Quadtree, CoarseLevelsAndNormalsMatchAFullComputation) {
    QuietTree q(1.0);
    std::vector<std::pair<double, double>> points;
    // More soundings than wait between two refreshes, in survey order with
    // revisits, and a few far out to grow the tree in several directions.
    for (int pass = 0; pass < 3; ++pass)
        for (int j = 0; j < 180; ++j)
            for (int i = 0; i < 180; ++i)
                points.emplace_back(i + 0.25 * pass, (pass == 1 ? 179 - j : j) + 0.1);
    points.emplace_back(-300.0, 40.0);
    points.emplace_back(500.0, -200.0);
    auto check = [&](Quadtree& tree, int& checked) {
        checked = 0;
        for (int level = 1; level < tree.getDepth(); ++level)
            for (QuadtreeRow* row = tree.firstRow(level); row; row = row->next)
                for (QuadtreeNode* n = row->first; n; n = tree.rowNext(n), ++checked) {
                    double expected = n->height;
                    if (n->handler()) {
                        expected = n->handler()->height();
                    } else {
                        double sum = 0.0;
                        int count = 0;
                        for (int c = 0; c < 4; ++c)
                            if (QuadtreeNode* child = tree.child(n, c)) {
                                sum += child->height;
                                ++count;
                            }
                        if (count)
                            expected = sum / count;
                    }
                    ASSERT_EQ(n->height, expected) << "level " << level;
                    int16_t normal[3] = {0, 0, 32767};
                    // The neighbours, found from the root by position.
                    const double w = tree.getHalfWidth(level + 1);
                    QuadtreeNode* south = tree.findAtLevel(level, n->centreX, n->centreY - w);
                    QuadtreeNode* east = tree.findAtLevel(level, n->centreX + w, n->centreY);
                    ASSERT_EQ(tree.south(n), south);
                    ASSERT_EQ(tree.east(n), east);
                    ASSERT_EQ(tree.north(n), tree.findAtLevel(level, n->centreX, n->centreY + w));
                    ASSERT_EQ(tree.west(n), tree.findAtLevel(level, n->centreX - w, n->centreY));
                    if (south && east) {
                        const double dx = n->height - east->height, dy = south->height - n->height;
                        const double len = std::sqrt(dx * dx + dy * dy + w * w);
                        normal[0] = int16_t(std::trunc(32767.0 * dx / len));
                        normal[1] = int16_t(std::trunc(32767.0 * dy / len));
                        normal[2] = int16_t(std::trunc(32767.0 * w / len));
                    }
                    ASSERT_EQ(n->normalX, normal[0]);
                    ASSERT_EQ(n->normalY, normal[1]);
                    ASSERT_EQ(n->normalZ, normal[2]);
                }
    };
    int checked = 0;
    size_t k = 0;
    for (const auto& [x, y] : points) {
        ASSERT_TRUE(q.add(x, y, float(-20 - std::sin(x / 9) * 5 - std::cos(y / 7) * 3 - (k % 5))));
        // A query part-way (through a leaf lookup) sees the same as one at
        // the end.
        if (++k == 20000) {
            QuadtreeNode* leaf = q.tree->find(x, y);
            ASSERT_NE(leaf, nullptr);
            EXPECT_EQ(leaf->height, leaf->handler()->height());
            check(*q.tree, checked);
        }
    }
    check(*q.tree, checked);
    EXPECT_GT(checked, 180 * 180);
    // The root, asked for directly, is its children's mean.
    QuadtreeNode* root = q.tree->getRoot();
    double sum = 0.0;
    int count = 0;
    for (int c = 0; c < 4; ++c)
        if (QuadtreeNode* child = q.tree->child(root, c)) {
            sum += child->height;
            ++count;
        }
    EXPECT_EQ(root->height, sum / count);
}

// Every sounding reaches the leaf whose square holds it, whichever way the
// tree looks for it: on a lattice of exact sums the search starts from the
// last leaf, on others from the root. Soundings come along survey lines,
// jump away to grow the tree in every direction part-way, and come back;
// each leaf's mean is checked against one computed here by lattice index.
TEST(Quadtree, SoundingsReachTheLeafOfTheirPositionAlongSurveyLines) {
    struct Lattice {
        double x0, y0, leaf;
    };
    const Lattice lattices[] = {{1000.25, 2000.25, 0.5}, {500000.5, 4600000.5, 1.0}, {0.1, 0.3, 0.1}, {-3.7, 12.9, 0.3}};
    for (const Lattice& lattice : lattices) {
        SCOPED_TRACE(lattice.x0);
        QuietTree q(lattice.leaf);
        std::mt19937 random(11);
        std::uniform_real_distribution<double> jitter(-0.3, 0.3);
        std::map<std::pair<long, long>, std::pair<double, int>> cells;
        auto add = [&](long i, long j, bool onCentre = false) {
            const double x = lattice.x0 + i * lattice.leaf + (onCentre ? 0.0 : jitter(random) * lattice.leaf);
            const double y = lattice.y0 + j * lattice.leaf + (onCentre ? 0.0 : jitter(random) * lattice.leaf);
            const float z = float(-10 - (i * 7 + j * 3) % 11 - jitter(random));
            ASSERT_TRUE(q.add(x, y, z));
            auto& cell = cells[{i, j}];
            cell.first += z;
            ++cell.second;
        };
        add(0, 0, true);
        for (int line = 0; line < 6; ++line)
            for (int step = 0; step < 40; ++step) {
                const int j = line % 2 ? 39 - step : step;
                for (int i = line * 10; i < line * 10 + 10; ++i)
                    for (int n = 0; n <= (i + j) % 3; ++n)
                        add(i, j);
                if (step == 20 && line < 4) {
                    // Away, to grow the tree west, south, east or north.
                    const long far[4][2] = {{-200, 5}, {7, -300}, {400, 9}, {3, 500}};
                    add(far[line][0], far[line][1]);
                }
            }
        int leaves = 0;
        for (QuadtreeRow* row = q.tree->firstRow(1); row; row = row->next)
            for (QuadtreeNode* n = row->first; n; n = q.tree->rowNext(n), ++leaves) {
                const long i = std::lround((n->centreX - lattice.x0) / lattice.leaf);
                const long j = std::lround((n->centreY - lattice.y0) / lattice.leaf);
                const auto cell = cells.find({i, j});
                ASSERT_NE(cell, cells.end()) << i << " " << j;
                ASSERT_NE(n->handler(), nullptr);
                EXPECT_EQ(n->handler()->height(), float(cell->second.first / cell->second.second)) << i << " " << j;
            }
        EXPECT_EQ(size_t(leaves), cells.size());
    }
}

// A leaf that a box removes again may be the one the last sounding
// reached: the next sounding there still finds (or makes) the right leaf.
TEST(Quadtree, ALeafRemovedByABoxIsNotTheNextSoundingsStart) {
    QuietTree q(1.0);
    ASSERT_TRUE(q.add(10, 0, -1));
    // A weighted sample whose own position is far from the leaf centre
    // counts for nothing: the leaf at (0, 0) holds no height.
    XYZPointWA away;
    away.radius = 0.5f;
    away.x = 50.0f;
    away.y = 50.0f;
    away.z = -4;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(q.tree->insert(away, 0.0, 0.0));
    ASSERT_NE(q.tree->find(0.0, 0.0), nullptr);
    ASSERT_TRUE(q.tree->insertInBox(away, -0.4, -0.4, 0.4, 0.4));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(q.tree->find(0.0, 0.0), nullptr);
    // New soundings take the released records again.
    ASSERT_TRUE(q.add(0.2, 0.1, -7));
    ASSERT_TRUE(q.add(1.2, 0.1, -9));
    ASSERT_TRUE(q.add(0.1, -0.2, -5));
    int leaves = 0;
    for (QuadtreeRow* row = q.tree->firstRow(1); row; row = row->next)
        for (QuadtreeNode* n = row->first; n; n = q.tree->rowNext(n))
            leaves += n->handler() != nullptr;
    EXPECT_EQ(leaves, 3);
    QuadtreeNode* leaf = q.tree->find(0.0, 0.0);
    ASSERT_TRUE(leaf && leaf->handler());
    EXPECT_FLOAT_EQ(leaf->handler()->height(), -6);
    EXPECT_FLOAT_EQ(q.tree->find(1.0, 0.0)->handler()->height(), -9);
    EXPECT_FLOAT_EQ(q.tree->find(10.0, 0.0)->handler()->height(), -1);
}
