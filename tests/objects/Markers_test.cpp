// Pins, tetrahedra and strips (and tubes, for short files) read from real plain files: colour letters,
// sizes and texts of pins, the tetrahedron's corners and clamped palette,
// strip normals and level-of-detail pairs, short files (only what was read
// counts, and they say how much was read), one high-resolution step per element, and what GL is fed.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/ProgramWide.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "objects/Points.h"
#include "objects/Tetras.h"
#include "objects/Triangles.h"
#include "tests/objects/ObjectsTestSupport.h"
#include "tests/support/FeedbackLines.h"
#include "tests/wq/OffscreenGL.h"

using namespace objects_test;

namespace {

template <class T>
std::unique_ptr<T> loadMarkerFile(const std::string& extension, const std::string& text) {
    static ScratchFolder markerFolder;
    static int serial = 0;
    const auto file = markerFolder.write("m" + std::to_string(++serial) + extension, text);
    std::unique_ptr<T> object(dynamic_cast<T*>(ObjectTypeRegistry::createByExtension(extension)));
    if (!object)
        return object;
    object->setFileName(file);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    object->Load();
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    return object;
}

std::string tetraFile(int count, const std::string& records) {
    std::string text = "tetras\n";
    for (int i = 0; i < Tetras::PALETTE_SIZE; ++i)
        text += std::to_string(i / 64.0) + " 0.5 1\n";
    return text + std::to_string(count) + "\n10 20 30\n" + records;
}

}  // namespace

TEST(Points, ColourLettersSizesAndTextsOfPins) {
    auto points = loadMarkerFile<Points>(".point", "header words BEGIN POINTS 1.0 points 4 XYZDCT origin 100 200 0\n"
                                                   "1 2 3 0.5 Red \"first pin\"\n"
                                                   "4 5 6 2 red \"second\"\n"
                                                   "7 8 9 1 C \"third\"\n");
    ASSERT_TRUE(points);
    // Four announced, three read: the count is what was read.
    ASSERT_EQ(points->pointCount(), 3);
    EXPECT_EQ(points->colourOf(0), 0);
    EXPECT_EQ(points->colourOf(1), Points::DEFAULT_COLOUR);
    EXPECT_EQ(points->colourOf(2), 7);
    EXPECT_FLOAT_EQ(points->sizeOf(0), 0.5f);
    ASSERT_TRUE(points->textOf(0));
    EXPECT_EQ(*points->textOf(0), "first pin");
    EXPECT_EQ(*points->textOf(2), "third");
    EXPECT_DOUBLE_EQ(points->getPosition()[0], 100.0);
    // A cone of radius 2 with the apex 1 above the point and a stem to -50:
    // at size 0.5 radius 1 and the stem's end 25 below.
    const float (*marker)[3] = points->markerVertices();
    EXPECT_FLOAT_EQ(marker[0][1] * points->sizeOf(0), 1.0f);
    EXPECT_FLOAT_EQ(marker[Points::RIM + 1][2] * points->sizeOf(0), -25.0f);
    EXPECT_FLOAT_EQ(marker[Points::RIM][2], 1.0f);
    // Words and texts are bounded.
    auto longer = loadMarkerFile<Points>(".point", "BEGIN P 1 n 1 XYZDCT o 0 0 0\n1 1 1 1 Rxxxxxxxxxxxx \"" +
                                                       std::string(5000, 'x') + "\"\n");
    ASSERT_EQ(longer->pointCount(), 1);
    EXPECT_EQ(longer->textOf(0)->size(), 1023u);
    EXPECT_EQ(longer->colourOf(0), 0);
    // No known format word: positions only, entry 5, unscaled.
    auto plain = loadMarkerFile<Points>(".point", "BEGIN P 1 n 2 XYZ o 0 0 0 1 1 1 2 2 2\n");
    ASSERT_EQ(plain->pointCount(), 2);
    EXPECT_EQ(plain->colourOf(1), Points::DEFAULT_COLOUR);
    EXPECT_EQ(plain->textOf(0), nullptr);
}

TEST(Tetras, CornersPaletteClampAndShortFiles) {
    auto tetras = loadMarkerFile<Tetras>(".tetra", tetraFile(5, "0 0 0 5\n1 1 1 99\n2 2 2 -4\n"));
    ASSERT_TRUE(tetras);
    const float (*corner)[3] = tetras->corners();
    EXPECT_NEAR(corner[0][0], 0.0f, 1e-3f);
    EXPECT_NEAR(corner[0][1], 300.0f, 1e-3f);
    EXPECT_NEAR(corner[0][2], -150.0f, 1e-3f);
    EXPECT_NEAR(corner[1][0], 259.8f, 0.01f);
    EXPECT_NEAR(corner[1][1], -150.0f, 1e-3f);
    EXPECT_NEAR(corner[3][2], 300.0f, 1e-3f);
    // Five announced, three read; indices clamped into the palette.
    ASSERT_EQ(tetras->markerCount(), 3);
    EXPECT_EQ(tetras->colourOf(0), 5);
    EXPECT_EQ(tetras->colourOf(1), 63);
    EXPECT_EQ(tetras->colourOf(2), 0);
    EXPECT_DOUBLE_EQ(tetras->getPosition()[2], 30.0);
    // Fewer than 64 palette lines: the reader runs out in the palette.
    auto cut = loadMarkerFile<Tetras>(".tetra", "t\n0 0 0\n1 1 1\n3\n0 0 0\n");
    EXPECT_EQ(cut->markerCount(), 0);
}

TEST(Triangles, PairsNormalsAndShortStrips) {
    auto strips = loadMarkerFile<Triangles>(".strip", "strips 3 0 0 0  0 0 0  9 9 9\n"
                                                      "5 0 0 0 1 0 0 0 1 0 1 1 0 2 0 0\n"
                                                      "12 0 0 0 1 0 0 0 1 0 1 1 0 0 2 0 1 2 0 0 3 0 1 3 0 0 4 0 "
                                                      "1 4 0 0 5 0 1 5 0\n"
                                                      "7 0 0 0 1 0 0\n");
    ASSERT_TRUE(strips);
    // The third strip was cut short: it keeps the vertices read.
    ASSERT_EQ(strips->stripCount(), 3);
    EXPECT_EQ(strips->stripAt(2).vertices.size(), 2u);
    EXPECT_EQ(Triangles::drawnVertices(5, Triangles::stepFor(0.0f)), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(Triangles::drawnVertices(12, Triangles::stepFor(0.5f)), (std::vector<int>{0, 1, 6, 7}));
    EXPECT_EQ(Triangles::stepFor(1.0f), 5);
    // Every vertex of a strip gets a normal: the first pair that of the
    // first triangle, not zero.
    const Triangles::Strip& first = strips->stripAt(0);
    for (size_t v = 0; v < 4; ++v) {
        const auto& n = first.normals[v];
        EXPECT_EQ(std::abs(n[2]), 32767) << v;
    }
    EXPECT_EQ(first.normals[0], first.normals[2]);
    BBox box;
    strips->getBBox(box);
    EXPECT_DOUBLE_EQ(box.e, 9.0);
    EXPECT_DOUBLE_EQ(box.w, 0.0);
}

// Files that end before the count they announce say how many records
// were read of how many; complete ones say nothing of the kind.
TEST(Markers, FilesEndingEarlySayWhatWasRead) {
    struct Case {
        const char* extension;
        std::string full;
        std::string cut;
        const char* message;
    };
    const Case cases[] = {
        {".point", "BEGIN P 1 n 2 XYZ o 0 0 0 1 1 1 2 2 2\n", "BEGIN P 1 n 5 XYZ o 0 0 0 1 1 1 2 2 2\n",
         "read 2 of 5 points"},
        {".tetra", tetraFile(2, "0 0 0 1\n1 1 1 2\n"), tetraFile(4, "0 0 0 1\n1 1 1 2\n1 1\n"),
         "read 2 of 4 tetrahedra"},
        {".strip", "s 1 0 0 0 0 0 0 1 1 1\n3 0 0 0 1 0 0 0 1 0\n",
         "s 3 0 0 0 0 0 0 1 1 1\n3 0 0 0 1 0 0 0 1 0\n3 0 0 0 1 0 0\n", "read 1 of 3 strips"},
        {".tube", "BEGIN TUBE 1.0\nN_RECORDS 2\nLOCAL_ORIGIN 0 0 0\n0 0 0\n1 1 1\n",
         "BEGIN TUBE 1.0\nN_RECORDS 7\nLOCAL_ORIGIN 0 0 0\n0 0 0\n1 1 1\n", "read 2 of 7 points"},
    };
    ScratchFolder folder;
    for (const Case& c : cases)
        for (const bool cut : {false, true}) {
            const std::string leaf = std::string(cut ? "cut" : "full") + c.extension;
            std::unique_ptr<Object> object(ObjectTypeRegistry::createByExtension(c.extension));
            ASSERT_TRUE(object) << c.extension;
            object->setFileName(folder.write(leaf, cut ? c.cut : c.full));
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            const int code = object->Load();
            const std::string err = testing::internal::GetCapturedStderr();
            testing::internal::GetCapturedStdout();
            EXPECT_EQ(code, 0) << leaf;
            if (cut)
                EXPECT_NE(err.find(leaf + ": " + c.message + "\n"), std::string::npos) << err;
            else
                EXPECT_EQ(err.find(": read "), std::string::npos) << err;
        }
}

class MarkersGL : public OffscreenGLSuite {};

TEST_F(MarkersGL, HighResolutionTakesOneStepPerElementAndTrianglesAreYellow) {
    REQUIRE_OFFSCREEN_GL(*gl);
    auto points = loadMarkerFile<Points>(".point", "BEGIN P 1 n 3 XYZC o 0 0 0 0 0 0 R 10 0 0 G 20 0 0 B\n");
    auto tetras = loadMarkerFile<Tetras>(".tetra", tetraFile(2, "0 0 0 1\n5 5 5 2\n"));
    auto strips = loadMarkerFile<Triangles>(".strip", "s 2 0 0 0 0 0 0 1 1 1\n4 0 0 0 1 0 0 0 1 0 1 1 0\n"
                                                      "4 0 0 0 1 0 0 0 1 0 1 1 0\n");
    feedbacklines::setUpFrame();
    const int eye = dominantEye;
    for (Object* object : {static_cast<Object*>(points.get()), static_cast<Object*>(tetras.get()),
                           static_cast<Object*>(strips.get())}) {
        object->resetHighRes();
        int steps = 0;
        feedbacklines::captureAll([&] {
            while (!object->DrawHighRes(eye, nullptr) && steps < 10)
                ++steps;
        });
        EXPECT_EQ(steps + 1, object == points.get() ? 3 : 2) << object->className();
    }
    // Unlit, so that the fed-back colour is the one set (a tetrahedron
    // switches lighting back on after its unlit marker).
    glDisable(GL_LIGHTING);
    const feedbacklines::Capture seen = feedbacklines::captureAll([&] { strips->Draw(0.0f, nullptr); });
    ASSERT_FALSE(seen.polygonColours.empty());
    for (const auto& rgb : seen.polygonColours) {
        EXPECT_FLOAT_EQ(rgb[0], 1.0f);
        EXPECT_FLOAT_EQ(rgb[2], 0.0f);
    }
    // The coarse pin: a four-sided pyramid and its stem per point.
    const feedbacklines::Capture pins = feedbacklines::captureAll([&] { points->Draw(0.0f, nullptr); });
    EXPECT_EQ(pins.polygons, 3 * 4);
    EXPECT_EQ(pins.lines.size(), 3u);
}
