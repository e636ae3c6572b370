// Curtains read from real CURTAIN files: the exact messages of bad data,
// hex decoding, panels and their boundaries, decimation, colour tables
// (index i shows entry i, past the table opaque black), the box in scene
// coordinates, a one-column curtain, and the quads fed back through GL.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/ObjectTypeRegistry.h"
#include "objects/Curtain.h"
#include "tests/objects/ObjectsTestSupport.h"
#include "tests/support/FeedbackLines.h"
#include "tests/wq/OffscreenGL.h"
#include "textures/Clut.h"

using namespace objects_test;

namespace {

struct CurtainLoad {
    std::unique_ptr<Curtain> curtain;
    int code = 0;
    std::string err;
};

CurtainLoad loadCurtainText(const std::string& text) {
    static ScratchFolder curtainFolder;
    static int serial = 0;
    const auto file = curtainFolder.write("c" + std::to_string(++serial) + ".ctn", text);
    CurtainLoad result;
    result.curtain.reset(dynamic_cast<Curtain*>(ObjectTypeRegistry::createByExtension(".ctn")));
    if (!result.curtain)
        return result;
    result.curtain->setFileName(file);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    result.code = result.curtain->Load();
    testing::internal::GetCapturedStdout();
    result.err = testing::internal::GetCapturedStderr();
    return result;
}

std::string curtainHeader(const std::string& mode, int columns, const std::string& extra = "") {
    return "BEGIN CURTAIN 1.0\n" + mode + "\nNCOLS " + std::to_string(columns) + "\nZ_STEP 2\n" + extra +
           "LOCAL_ORIGIN 0 0 0\n";
}

}  // namespace

TEST(Curtain, BadDataFailsTheLoadWithItsExactMessage) {
    const struct {
        std::string text, message;
    } cases[] = {
        {"BEGIN CURTAIN 1.0\nNCOLS 2\nLOCAL_ORIGIN 0 0 0\n0 0 0 0\n", "Z_STEP cannot be 0\n"},
        {curtainHeader("CLUT", 2) + "0 0 0 0\n1 0 0 3\n", "Curtain column 2 missing data!\n"},
        {curtainHeader("RGB", 1) + "0 0 0 1 zz0000\n", "Column 1 invalid hex number in data line!\n"},
        {curtainHeader("CLUT", 1) + "0 0 0 3 0a0b\n",
         "Curtain column 1 number of samples 3 does not match amount of data 2!\n"},
        {curtainHeader("CLUT", 3) + "0 0 0 1 0a\n", "Error reading curtain column 2!\n"},
        {curtainHeader("CLUT", 1) + "0 0 1 1 0a 9\n",
         "Curtain column 1 has missing/extra fields, should be <x, y, z, n, data>!\n"},
        {"BEGIN CURTAIN 1.0\nZ_STEP 1\nLOCAL_ORIGIN 0 0 0\n", "Curtain contains no columns. No data loaded.\n"},
    };
    for (const auto& c : cases) {
        CurtainLoad loaded = loadCurtainText(c.text);
        ASSERT_TRUE(loaded.curtain);
        EXPECT_EQ(loaded.code, 1) << c.text;
        EXPECT_NE(loaded.err.find(c.message), std::string::npos) << loaded.err;
    }
}

TEST(Curtain, HexSamplesDecodeAndLaterPairsThatAreNoHexGive255) {
    CurtainLoad loaded = loadCurtainText(curtainHeader("RGB", 2) + "0 0 0 1 ff00zz\n3 4 0 0\n");
    ASSERT_EQ(loaded.code, 0) << loaded.err;
    const Curtain::Column& column = loaded.curtain->getColumn(0);
    ASSERT_EQ(column.nSteps, 1);
    EXPECT_EQ(column.colours[0][0], 255);
    EXPECT_EQ(column.colours[0][1], 0);
    EXPECT_EQ(column.colours[0][2], 255);
    EXPECT_EQ(column.colours[0][3], 255);
    // An empty column (n = 0, no data) loads; the path reaches half a
    // spacing beyond both ends.
    EXPECT_EQ(loaded.curtain->getColumn(1).nSteps, 0);
    EXPECT_DOUBLE_EQ(loaded.curtain->getPathLength(), 10.0);
    EXPECT_DOUBLE_EQ(loaded.curtain->getMeanInterval(), 10.0);
}

TEST(Curtain, ThousandColumnsMakePanelsOf512And488) {
    std::string text = curtainHeader("CLUT", 1000);
    for (int i = 0; i < 1000; ++i)
        text += std::to_string(i) + " 0 0 2 0102\n";
    CurtainLoad loaded = loadCurtainText(text);
    ASSERT_EQ(loaded.code, 0) << loaded.err;
    const auto& panels = loaded.curtain->getPanels();
    ASSERT_EQ(panels.size(), 2u);
    EXPECT_EQ(panels[0].nSegs, 512);
    EXPECT_EQ(panels[1].nSegs, 488);
    EXPECT_EQ(panels[1].startColumn, 512);
    // Boundaries lie between columns; the ends half a spacing beyond.
    EXPECT_FLOAT_EQ(panels[0].points[0][0], -0.5f);
    EXPECT_FLOAT_EQ(panels[0].points[1][0], 0.5f);
    EXPECT_FLOAT_EQ(panels[1].points[0][0], 511.5f);
    EXPECT_FLOAT_EQ(panels[1].points[488][0], 999.5f);
    ASSERT_TRUE(panels[0].texture);
    EXPECT_EQ(panels[0].texture->width, 512);
    EXPECT_EQ(panels[1].texture->width, 512);
    EXPECT_EQ(panels[0].texture->height, 2);
}

TEST(Curtain, DecimationAndTheQuadsOfAPanel) {
    std::string text = curtainHeader("CLUT", 5);
    for (int i = 0; i < 5; ++i)
        text += std::to_string(i) + " 0 0 1 00\n";
    CurtainLoad loaded = loadCurtainText(text);
    ASSERT_EQ(loaded.code, 0) << loaded.err;
    Curtain& curtain = *loaded.curtain;
    // NTH by default: 2 at detail 0, 4 at 0.25, 256 at 1.
    EXPECT_EQ(curtain.decimationStep(0.0f), 2);
    EXPECT_EQ(curtain.decimationStep(0.25f), 4);
    EXPECT_EQ(curtain.decimationStep(1.0f), 256);
    std::vector<std::pair<int, int>> spans;
    curtain.drawPanel(curtain.getPanels()[0], 4, &spans);
    EXPECT_EQ(spans, (std::vector<std::pair<int, int>>{{0, 4}, {4, 5}}));
    CurtainLoad off = loadCurtainText(curtainHeader("CLUT", 1, "DEGRADATION OFF\n") + "0 0 0 1 00\n");
    ASSERT_EQ(off.code, 0) << off.err;
    EXPECT_EQ(off.curtain->decimationStep(0.0f), 1);
    EXPECT_EQ(off.curtain->decimationStep(0.9f), 1);
}

TEST(Curtain, ColourTableEntryIShowsIndexIAndPastTheTableOpaqueBlack) {
    CurtainLoad loaded = loadCurtainText(curtainHeader("CLUT", 1) + "0 0 0 3 0001ff\n");
    ASSERT_EQ(loaded.code, 0) << loaded.err;
    Curtain& curtain = *loaded.curtain;
    // Black until a table is applied.
    const auto& pixels = curtain.getPanels()[0].texture->pixels;
    EXPECT_EQ(pixels[0], 0);
    EXPECT_EQ(pixels[3], 255);
    Clut clut;
    for (ClutEntry* entry : {new ClutEntry{0.0, {10, 20, 30, 255}}, new ClutEntry{1.0, {40, 50, 60, 128}}})
        clut.insertEntry(entry);
    const int count = clut.count();
    ASSERT_GE(count, 2);
    testing::internal::CaptureStderr();
    curtain.applyTexture(&clut);
    testing::internal::GetCapturedStderr();
    const int width = curtain.getPanels()[0].texture->width;
    const unsigned char* texel = &curtain.getPanels()[0].texture->pixels[0];
    for (int s = 0; s < 2; ++s) {
        const unsigned char* expected = clut.colourAt(s);
        const unsigned char* got = texel + size_t(s) * size_t(width) * 4;
        EXPECT_EQ(std::vector<int>(got, got + 4), std::vector<int>(expected, expected + 4)) << s;
    }
    // Index 255 lies past a table of two entries.
    const unsigned char* past = texel + size_t(2) * size_t(width) * 4;
    if (count <= 255)
        EXPECT_EQ(std::vector<int>(past, past + 4), (std::vector<int>{0, 0, 0, 255}));
}

TEST(Curtain, BoxIsTakenFromProjectedPlacesAndOneColumnStillDraws) {
    // Geographic input: the box lies where the columns are drawn.
    CurtainLoad geographic = loadCurtainText("BEGIN CURTAIN 1.0\nCLUT\nNCOLS 2\nZ_STEP 1\nPROJECT AUTO\n"
                                             "-21.9 64.1 5 2 0000\n-21.8 64.1 5 1 00\n");
    ASSERT_EQ(geographic.code, 0) << geographic.err;
    BBox box;
    geographic.curtain->getBBox(box);
    const double* first = geographic.curtain->getPositionOf(0);
    const double* second = geographic.curtain->getPositionOf(1);
    // Projected metres about the local origin, not degrees: 0.1 degree of
    // longitude at 64 N is some 4.9 km.
    EXPECT_NEAR(std::fabs(second[0] - first[0]), 4880.0, 100.0);
    EXPECT_DOUBLE_EQ(box.w, std::min(first[0], second[0]));
    EXPECT_DOUBLE_EQ(box.e, std::max(first[0], second[0]));
    EXPECT_DOUBLE_EQ(box.t, 5.0);
    EXPECT_DOUBLE_EQ(box.b, 3.0);
    // One column: a sample's depth step wide, facing +x.
    CurtainLoad one = loadCurtainText(curtainHeader("CLUT", 1) + "7 8 9 2 0001\n");
    ASSERT_EQ(one.code, 0) << one.err;
    const auto& panel = one.curtain->getPanels()[0];
    ASSERT_EQ(panel.points.size(), 2u);
    EXPECT_FLOAT_EQ(panel.points[0][1], 7.0f);
    EXPECT_FLOAT_EQ(panel.points[1][1], 9.0f);
    EXPECT_FLOAT_EQ(one.curtain->getColumn(0).normal[0], 1.0f);
    EXPECT_DOUBLE_EQ(one.curtain->getMeanInterval(), 0.0);
}

class CurtainGL : public OffscreenGLSuite {};

TEST_F(CurtainGL, QuadsHangBelowTheTopsBySamplesTimesTheStep) {
    REQUIRE_OFFSCREEN_GL(*gl);
    CurtainLoad loaded =
        loadCurtainText(curtainHeader("RGBA", 3, "DEGRADATION OFF\n") + "0 0 100 2 ff0000ffff0000ff\n"
                        "100 0 100 1 00ff00ff\n200 0 100 2 0000ffff0000ffff\n");
    ASSERT_EQ(loaded.code, 0) << loaded.err;
    feedbacklines::setUpFrame();
    // Turned so that the curtain's x-z plane faces the viewer: z shows as -y.
    const feedbacklines::Capture seen = feedbacklines::captureAll([&] {
        glPushMatrix();
        glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
        loaded.curtain->Draw(0.0f, nullptr);
        glPopMatrix();
    });
    // Three quads (each two triangles); the first spans -50 .. 50 from
    // 101 down to 97 (two samples of 2).
    EXPECT_EQ(seen.polygons, 6);
    float top = -1e9f, bottom = 1e9f, left = 1e9f, right = -1e9f;
    for (const auto& v : seen.polygonVertices) {
        top = std::max(top, -v[1]);
        bottom = std::min(bottom, -v[1]);
        left = std::min(left, v[0]);
        right = std::max(right, v[0]);
    }
    EXPECT_NEAR(top, 101.0f, 0.6f);
    EXPECT_NEAR(bottom, 97.0f, 0.6f);
    EXPECT_NEAR(left, -50.0f, 0.6f);
    EXPECT_NEAR(right, 250.0f, 0.6f);
    ASSERT_TRUE(loaded.curtain->getPanels()[0].texture);
    EXPECT_NE(loaded.curtain->getPanels()[0].texture->textureID, 0u);
}

TEST(Curtain, PanelTexturesPastTheCapAreRefusedBeforeTheyAreMade) {
    // A panel's texture is as tall as its tallest column: one column of
    // 32769 samples in each of two panels makes 512 x 65536 texels each,
    // the cap together; a third panel passes it.
    const int columns = 2 * Curtain::PANEL_COLUMNS + 1;
    std::string text = curtainHeader("CLUT", columns);
    const std::string tall = " 0 0 32769 " + std::string(2 * 32769, '0') + "\n";
    for (int c = 0; c < columns; ++c)
        text += std::to_string(c) + (c % Curtain::PANEL_COLUMNS == 0 && c < columns - 1 ? tall : " 0 0 0\n");
    CurtainLoad loaded = loadCurtainText(text);
    ASSERT_TRUE(loaded.curtain);
    EXPECT_EQ(loaded.code, 1);
    EXPECT_NE(loaded.err.find("Out of memory allocating space for curtain!\n"), std::string::npos) << loaded.err;
    // The load's caller answers with the file.
    const std::string& problem = loaded.curtain->getLastError();
    EXPECT_NE(problem.find("Out of memory allocating space for curtain!"), std::string::npos) << problem;
    EXPECT_NE(problem.find(loaded.curtain->getFileName().string()), std::string::npos) << problem;
    for (const Curtain::Panel& panel : loaded.curtain->getPanels())
        EXPECT_FALSE(panel.texture) << panel.startColumn;
}

TEST(Curtain, AHeaderThatDoesNotEndSaysWhichWordOnWhichLine) {
    CurtainLoad loaded = loadCurtainText("BEGIN CURTAIN 1.0\nCLUT\nNCOLS 1\nZ_STEP 2\n0 0 0 1 0a\n");
    ASSERT_TRUE(loaded.curtain);
    EXPECT_EQ(loaded.code, 1);
    // The look-up's own warning stays as it was; the load's caller answers
    // with the word, the line and the file.
    const std::string file = loaded.curtain->getFileName().string();
    EXPECT_NE(loaded.err.find("Invalid keyword 0 in " + loaded.curtain->getFileName().parent_path().string() + "!"),
              std::string::npos)
        << loaded.err;
    EXPECT_EQ(loaded.curtain->getLastError(),
              "Invalid keyword 0 on line 5 of " + file + " (the header ends with its LOCAL_ORIGIN or PROJECT line)");
}
