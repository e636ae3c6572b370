// Multibeam sounding files (".pts") growing a quadtree block by block, and
// recorded swath streams (".sws") replayed swath by swath into the one
// quadtree every swath stream shares, with the ship and the swath buffer
// read back through GL feedback; and the files they refuse.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "engine/scene/ObjectTypeRegistry.h"
#include "objects/QNV_Data.h"
#include "objects/Quadtree.h"
#include "objects/Reson.h"
#include "objects/SwathStream.h"
#include "tests/objects/ObjectsTestSupport.h"
#include "tests/support/FeedbackLines.h"
#include "tests/wq/OffscreenGL.h"

using namespace objects_test;

namespace {

template <class T>
T* soundingObjectFrom(const ScratchFolder& folder, const std::string& leaf, const std::string& text,
                      int& code, std::string* said = nullptr) {
    const fs::path file = folder.write(leaf, text);
    Object* made = ObjectTypeRegistry::createByExtension(file.extension().string());
    auto* object = dynamic_cast<T*>(made);
    if (!object) {
        delete made;
        return nullptr;
    }
    object->setFileName(file);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    code = object->Load();
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    if (said)
        *said = out + err;
    return object;
}

float resonHeightAt(Quadtree& tree, double x, double y) {
    QuadtreeNode* node = tree.find(x, y);
    return node && node->handler() ? node->handler()->height() : NAN;
}

}  // namespace

TEST(Reson, OriginThenOneBlockPerIdleStep) {
    ScratchFolder folder;
    int code = -1;
    Reson* r = soundingObjectFrom<Reson>(
        folder, "survey.pts",
        "header line\nSOL E: 500000.0 N: 4800000.0 more\n500010.0 4800020.0 -35.5 7\n"
        "500011.0 4800020.0 -36 x\n500012.5 4800020 -37\nSOL E: 1 N: 2\n"
        "500020.0 4800020.0 -40\nnoise\n500030 4800030 -41",
        code);
    ASSERT_NE(r, nullptr);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(r->getTypeInfo()->name, "Reson");
    EXPECT_DOUBLE_EQ(r->getPositionAxis(0), 500000);
    EXPECT_DOUBLE_EQ(r->getPositionAxis(1), 4800000);
    EXPECT_DOUBLE_EQ(r->getPositionAxis(2), 0);
    EXPECT_EQ(r->getSoundingCount(), 0);
    EXPECT_FALSE(r->isFinished());

    r->Idle(0);
    EXPECT_EQ(r->getSoundingCount(), 3);
    EXPECT_FLOAT_EQ(resonHeightAt(r->getQuadtree(), 10, 20), -35.5f);
    EXPECT_FLOAT_EQ(resonHeightAt(r->getQuadtree(), 11, 20), -36.0f);
    EXPECT_TRUE(std::isnan(resonHeightAt(r->getQuadtree(), 20, 20)));

    r->Idle(0);  // the block after the second SOL line
    EXPECT_EQ(r->getSoundingCount(), 4);
    EXPECT_FLOAT_EQ(resonHeightAt(r->getQuadtree(), 20, 20), -40.0f);
    r->Idle(0);  // the last line, without its end
    EXPECT_EQ(r->getSoundingCount(), 5);
    EXPECT_FLOAT_EQ(resonHeightAt(r->getQuadtree(), 30, 30), -41.0f);
    EXPECT_TRUE(r->isFinished());
    r->Idle(0);
    EXPECT_EQ(r->getSoundingCount(), 5);
    delete r;

    // Positions are read in double and taken from the origin before they
    // narrow: a northing of 9000020.3 is 9000020 as a float, a cell off.
    Reson* south = soundingObjectFrom<Reson>(folder, "south.pts",
                                             "SOL E: 500000 N: 9000000\n500010 9000020 -1\n500012 9000020.3 -2\n", code);
    ASSERT_EQ(code, 0);
    south->Idle(0);
    EXPECT_FLOAT_EQ(resonHeightAt(south->getQuadtree(), 12, 20.5), -2.0f);
    EXPECT_TRUE(std::isnan(resonHeightAt(south->getQuadtree(), 12, 20.0)));
    delete south;
}

TEST(Reson, FilesWithoutOriginOrReadableLinesAndLongLines) {
    ScratchFolder folder;
    int code = -1;
    std::string said;
    struct Case {
        const char* leaf;
        std::string text;
    };
    const Case refused[] = {{"none.pts", "1 2 3\n4 5 6\n"},
                            {"empty.pts", ""},
                            {"nan.pts", "SOL E: nan N: 5\n"}};
    for (const Case& c : refused) {
        Reson* r = soundingObjectFrom<Reson>(folder, c.leaf, c.text, code, &said);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(code, 1) << c.leaf;
        EXPECT_NE(said.find(c.leaf), std::string::npos) << said;
        delete r;
    }
    auto* missing = new Reson;
    missing->setFileName(folder.path / "absent.pts");
    testing::internal::CaptureStdout();
    EXPECT_EQ(missing->Load(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nCannot open " + (folder.path / "absent.pts").string() + "\n");
    delete missing;

    // A line past 999 characters goes whole; a sounding with a value that
    // is not finite is skipped but keeps the block.
    const std::string longLine = std::string(990, ' ') + "1 2 3 40 50 -9\n";
    Reson* r = soundingObjectFrom<Reson>(folder, "long.pts",
                                         "SOL E: 0 N: 0\n1 1 -1\n" + longLine + "2 2 nan\n3 3 -3\n", code);
    ASSERT_EQ(code, 0);
    r->Idle(0);
    EXPECT_EQ(r->getSoundingCount(), 2);
    EXPECT_TRUE(std::isnan(resonHeightAt(r->getQuadtree(), 40, 50)));
    EXPECT_FLOAT_EQ(resonHeightAt(r->getQuadtree(), 3, 3), -3.0f);
    delete r;
}

namespace {

const char* const swathText =
    "Pos: (easting northing) 100 200\n"
    "Attitude: (roll pitch heading heave) 1 2 90 0.5\n"
    "Soundings: 3\n"
    "99 200 -10\n100 200 -11\n101 200 -12\n"
    "Pos: (easting northing) 110 200\n"
    "Attitude: (roll pitch heading heave) 0 0 0 0\n"
    "Soundings: 2000000000\n"
    "110 201 -20\n";

struct SwathFolder {
    SwathFolder() {
        SwathStream::resetShared();
        folder.write("survey.txt", swathText);
    }
    ~SwathFolder() { SwathStream::resetShared(); }
    SwathStream* load(const std::string& leaf, const std::string& text) {
        return soundingObjectFrom<SwathStream>(folder, leaf, text, code, &said);
    }
    ScratchFolder folder;
    int code = -1;
    std::string said;
};

}  // namespace

TEST(SwathStream, TwoStreamsGridIntoTheFirstsQuadtreeSwathBySwath) {
    SwathFolder f;
    SwathStream* first = f.load("a.sws",
                                "ignored\nBEGIN SWATH_STREAM\nFNAME survey.txt\nFTYPE ascii\n"
                                "RESOLUTION 1\nHANDLER swa\nRADIUS 2.5\nDEVICE x\nLAT 1\nLON 2");
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(f.code, 0) << f.said;
    EXPECT_NE(f.said.find("Creating SwathBuffer of length 100\n"), std::string::npos);
    EXPECT_NE(f.said.find("Res: 1 Type: swa\n"), std::string::npos) << f.said;
    EXPECT_TRUE(first->drawsSharedCells());
    EXPECT_DOUBLE_EQ(first->getRadius(), 2.5);
    // Placed at the first position; the first step reads that swath again.
    EXPECT_DOUBLE_EQ(first->getPositionAxis(0), 100);
    EXPECT_DOUBLE_EQ(first->getPositionAxis(1), 200);
    Quadtree* cells = SwathStream::sharedQuadtree();
    ASSERT_NE(cells, nullptr);

    SwathStream* second = f.load("b.sws", "BEGIN SWATH_STREAM\nFNAME survey.txt\nFTYPE ascii\n"
                                          "RESOLUTION 7\nHANDLER s\n");
    ASSERT_EQ(f.code, 0);
    EXPECT_FALSE(second->drawsSharedCells());
    EXPECT_EQ(SwathStream::sharedQuadtree(), cells);
    EXPECT_EQ(SwathStream::sharedHandler(), "swa");

    first->Idle(0);
    EXPECT_EQ(first->getSwathCount(), 1);
    EXPECT_EQ(first->getSoundingCount(), 3);
    EXPECT_DOUBLE_EQ(first->getHeading(), 90);
    EXPECT_DOUBLE_EQ(first->getPositionAxis(2), 0.5);
    // Radius 2.5 around (100, 200): the cells overlapping the square
    // (97.5, 197.5) - (102.5, 202.5) are reached; those whose centre lies
    // within the radius keep the sounding, none beyond the square has one.
    for (double x = 97.6; x < 102.5; x += 0.4)
        for (double y = 197.6; y < 202.5; y += 0.4) {
            QuadtreeNode* node = cells->find(x, y);
            if (std::hypot(x - 100, y - 200) < 1.7)
                EXPECT_TRUE(node && node->handler()) << x << " " << y;
        }
    for (double x : {95.9, 104.1})
        for (double y = 196.0; y < 204.0; y += 0.5) {
            QuadtreeNode* node = cells->find(x, y);
            EXPECT_FALSE(node && node->handler()) << x << " " << y;
        }

    // The second swath claims two thousand million soundings and holds one:
    // nothing is sized by the claim.
    second->Idle(0);
    second->Idle(0);
    EXPECT_EQ(second->getSwathCount(), 2);
    EXPECT_EQ(second->getSoundingCount(), 4);
    ASSERT_NE(second->getBuffer(), nullptr);
    EXPECT_EQ(second->getBuffer()->getHead(), 2);
    EXPECT_EQ(second->getBuffer()->slot(2).count, 1);
    second->Idle(0);
    EXPECT_FALSE(second->isStreaming());

    struct Wrapper {
        objects_test::TclScene tcl;
    } panel;
    ASSERT_EQ(panel.tcl.eval("proc appendObjectInfo {args} {lappend ::panel $args}"), TCL_OK);
    second->info(0, nullptr);
    ASSERT_EQ(panel.tcl.eval("lrange $::panel 0 2"), TCL_OK);
    EXPECT_EQ(panel.tcl.result, "{{Sounding count: 4\n}} {{Swath count: 2\n}} {{--- Generic Info:---\n}}");
    delete second;
    delete first;
}

// The cells are drawn by the oldest stream not deleted, not by the first
// ever made: a stream loaded again after the first was deleted (a cleared
// scene) draws them, and they are its own, not the deleted one's.
TEST(SwathStream, AStreamLoadedAfterTheFirstWasDeletedDrawsItsOwnCells) {
    SwathFolder f;
    const char* text = "BEGIN SWATH_STREAM\nFNAME survey.txt\nFTYPE ascii\nRESOLUTION 1\nHANDLER s\n";
    SwathStream* first = f.load("a.sws", text);
    ASSERT_EQ(f.code, 0) << f.said;
    first->Idle(0);
    ASSERT_NE(SwathStream::sharedQuadtree(), nullptr);
    const std::size_t nodes = SwathStream::sharedQuadtree()->nodeCount();
    EXPECT_GT(nodes, 0u);
    EXPECT_TRUE(first->drawsSharedCells());
    first->markForDeletion();
    EXPECT_FALSE(first->drawsSharedCells());

    SwathStream* again = f.load("a.sws", text);
    ASSERT_EQ(f.code, 0) << f.said;
    EXPECT_TRUE(again->drawsSharedCells());
    EXPECT_EQ(SwathStream::sharedQuadtree()->nodeCount(), 0u);
    delete first;
    again->Idle(0);
    EXPECT_EQ(SwathStream::sharedQuadtree()->nodeCount(), nodes);
    SwathStream* later = f.load("b.sws", text);
    EXPECT_TRUE(again->drawsSharedCells());
    EXPECT_FALSE(later->drawsSharedCells());
    delete again;
    EXPECT_TRUE(later->drawsSharedCells());
    delete later;
    EXPECT_EQ(SwathStream::sharedQuadtree(), nullptr);
}

TEST(SwathStream, RefusedDescriptionsAndOtherFileTypes) {
    SwathFolder f;
    const char* refused[] = {"FNAME survey.txt\n", "", "BEGIN SWATH_STREAM\nRESOLUTION 0\n",
                             "BEGIN SWATH_STREAM\nRESOLUTION -1\n", "BEGIN SWATH_STREAM\nRESOLUTION 1e300\n",
                             "BEGIN SWATH_STREAM\nRADIUS nan\n",
                             "BEGIN SWATH_STREAM\nRESOLUTION 0.5\nHANDLER swa\nRADIUS 250.5\n"};
    for (const char* text : refused) {
        SwathStream* s = f.load("bad.sws", text);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(f.code, 1) << text;
        EXPECT_NE(f.said.find("bad.sws"), std::string::npos) << f.said;
        delete s;
    }
    EXPECT_EQ(SwathStream::sharedQuadtree(), nullptr);
    // Another file type: initialised, nothing read. An unknown rule:
    // counted, not gridded.
    SwathStream* binary = f.load("bin.sws", "BEGIN SWATH_STREAM\nFNAME survey.txt\nFTYPE xtf\nHANDLER odd\n");
    ASSERT_EQ(f.code, 0);
    EXPECT_NE(binary->getBuffer(), nullptr);
    EXPECT_FALSE(binary->isStreaming());
    SwathStream* odd = f.load("odd.sws", "BEGIN SWATH_STREAM\nFNAME survey.txt\nFTYPE ascii\n");
    odd->Idle(0);
    EXPECT_EQ(odd->getSoundingCount(), 3);
    EXPECT_EQ(SwathStream::sharedHandler(), "odd");
    EXPECT_EQ(SwathStream::sharedQuadtree()->nodeCount(), 0u);
    delete odd;
    // A stream that ends inside a swath ends; the position line is not
    // read again for ever.
    f.folder.write("cut.txt", "Pos: (easting northing) 100 200");
    SwathStream* cut = f.load("cut.sws", "BEGIN SWATH_STREAM\nFNAME cut.txt\nFTYPE ascii\n");
    for (int i = 0; i < 3; ++i)
        cut->Idle(0);
    EXPECT_FALSE(cut->isStreaming());
    EXPECT_EQ(cut->getSwathCount(), 0);
    delete cut;
    delete binary;
}

class SwathDrawing : public OffscreenGLSuite {};

TEST_F(SwathDrawing, ShipAndBufferReadBackThroughFeedback) {
    REQUIRE_OFFSCREEN_GL(*gl);
    SwathFolder f;
    SwathStream* s = f.load("a.sws", "BEGIN SWATH_STREAM\nFNAME survey.txt\nFTYPE ascii\n"
                                     "RESOLUTION 1\nHANDLER s\n");
    ASSERT_EQ(f.code, 0);
    feedbacklines::setUpFrame();
    // Before any swath: the ship alone (hull, roof, corner lines); GL
    // hands the faces back as triangles (two pentagons, six quads).
    feedbacklines::Capture ship = feedbacklines::captureAll([&] { s->Draw(0.0f, nullptr); });
    EXPECT_EQ(ship.polygons, 2 * 3 + 6 * 2);
    EXPECT_EQ(ship.lines.size(), 4u);
    EXPECT_EQ(ship.points, 0);
    float highest = -1e9f, longest = -1e9f;
    for (const auto& v : ship.polygonVertices) {
        highest = std::max(highest, v[2]);
        longest = std::max(longest, v[1]);
    }
    EXPECT_NEAR(highest, 3.0f, 0.01f);   // the roof at 10, scaled by 0.3
    EXPECT_NEAR(longest, 10.5f, 0.01f);  // the bow at 35
    s->Idle(0);
    feedbacklines::Capture after = feedbacklines::captureAll([&] { s->Draw(0.0f, nullptr); });
    // The buffer's points at their world places, in its colour, and the
    // outline from the first sounding through the ship to the last.
    ASSERT_EQ(after.points, 3);
    EXPECT_NEAR(after.pointVertices[0][0], 99.0f, 0.01f);
    EXPECT_NEAR(after.pointVertices[2][1], 200.0f, 0.01f);
    EXPECT_NEAR(after.pointVertices[2][2], -12.0f, 0.01f);
    EXPECT_NEAR(after.pointColours[0][2], 0.5f, 0.01f);
    std::vector<feedbacklines::Line> outline;
    for (const auto& line : after.lines)
        if (line.rgb[0] > 0.9f && line.rgb[1] < 0.1f)
            outline.push_back(line);
    ASSERT_EQ(outline.size(), 2u);
    EXPECT_NEAR(outline[0].a[0], 99.0f, 0.01f);
    EXPECT_NEAR(outline[0].b[0], 100.0f, 0.01f);
    EXPECT_NEAR(outline[0].b[2], 0.5f, 0.01f);
    EXPECT_NEAR(outline[1].b[0], 101.0f, 0.01f);
    delete s;
}
