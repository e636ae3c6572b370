// Composites in the program's own set-up (the main window current, so that
// operand changes reach them at once): what the three kinds draw, read
// back through GL feedback; the keyword file's warnings; the highlighter's
// incremental updates against a full search of every pair, over random
// moves, additions and removals; its refusal of a table past the cap; how
// the manager ends a composite left without operands; and the masks.

#include "tests/relationships/MainWindowContext.h"

#include <GL/gl.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/events/CategoryNodes.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/ObjectPoseState.h"
#include "relationships/AveragingOverview.h"
#include "relationships/Boundary.h"
#include "relationships/ProximityHighlighter.h"
#include "relationships/RelationshipManager.h"
#include "tests/support/FeedbackLines.h"
#include "tests/support/FileText.h"
#include "tests/support/TempFolder.h"
#include "utilities/DottedAddress.h"

using namespace PoseMask;

namespace {

constexpr std::uint32_t NOW_POSITION = CURRENT | POSITION;

class CompositeTest : public MainWindowContext {
protected:
    // A free pose at a place, owned by the test.
    ObjectPoseState* place(double x, double y, double z) {
        poses.push_back(std::make_unique<ObjectPoseState>(nullptr, ""));
        poses.back()->setPositionXYZ(x, y, z, NOW_POSITION);
        return poses.back().get();
    }
    // What a drawing sends to GL, a hundred times its size.
    template <class Drawing>
    static feedbacklines::Capture drawn(Drawing draw) {
        feedbacklines::setUpFrame();
        glScalef(100.0f, 100.0f, 100.0f);
        feedbacklines::Capture seen = feedbacklines::captureAll(draw);
        glDisable(GL_LIGHTING);
        return seen;
    }

    std::vector<std::unique_ptr<ObjectPoseState>> poses;
};

// ---------------------------------------------------------------------------
// Drawing

TEST_F(CompositeTest, TheOverviewIsAWhiteWireBox) {
    AveragingOverview overview;
    const feedbacklines::Capture seen = drawn([&] { overview.Draw(0.0f, nullptr); });
    ASSERT_EQ(seen.lines.size(), 24u);  // six faces, four edges each
    EXPECT_EQ(seen.polygons, 0);
    for (const feedbacklines::Line& line : seen.lines) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_FLOAT_EQ(line.rgb[c], 1.0f);
            EXPECT_NEAR(std::fabs(line.a[c]), 50.0f, 0.05f);
            EXPECT_NEAR(std::fabs(line.b[c]), 50.0f, 0.05f);
        }
    }
}

TEST_F(CompositeTest, TheBoundaryIsARoseRectangleAsHighAsItsRatio) {
    Boundary boundary;
    const char* words[] = {"heightRatio", "2"};
    ASSERT_EQ(boundary.perform(2, words, interp), TCL_OK);
    // Turned so that its plane faces the frame: z becomes -y.
    const feedbacklines::Capture seen = drawn([&] {
        glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
        boundary.Draw(0.0f, nullptr);
    });
    // One quadrilateral (GL may hand it back as two triangles): every
    // vertex a corner, every corner there, all of them rose.
    ASSERT_GE(seen.polygons, 1);
    const float corners[4][2] = {{0, 0}, {100, 0}, {100, -200}, {0, -200}};
    bool cornerSeen[4] = {false, false, false, false};
    for (size_t i = 0; i < seen.polygonVertices.size(); ++i) {
        int which = -1;
        for (int c = 0; c < 4; ++c)
            if (std::fabs(seen.polygonVertices[i][0] - corners[c][0]) < 0.05f &&
                std::fabs(seen.polygonVertices[i][1] - corners[c][1]) < 0.05f)
                which = c;
        ASSERT_GE(which, 0) << seen.polygonVertices[i][0] << " " << seen.polygonVertices[i][1];
        cornerSeen[which] = true;
        EXPECT_FLOAT_EQ(seen.polygonColours[i][0], 1.0f);
        EXPECT_NEAR(seen.polygonColours[i][1], 0.4f, 1e-6);
        EXPECT_NEAR(seen.polygonColours[i][2], 0.4f, 1e-6);
    }
    for (bool corner : cornerSeen)
        EXPECT_TRUE(corner);
}

TEST_F(CompositeTest, TheHighlighterDrawsItsStateAsItsBox) {
    ObjectPoseState* a = place(0, 0, 0);
    ObjectPoseState* b = place(100, 0, 0);
    ProximityHighlighter highlighter;
    highlighter.addPosable(a);
    highlighter.addPosable(b);
    // Far: nothing, unless debugging.
    EXPECT_EQ(highlighter.getState(), 0);
    EXPECT_TRUE(drawn([&] { highlighter.Draw(0.0f, nullptr); }).lines.empty());
    const char* debug[] = {"debug", "1"};
    ASSERT_EQ(highlighter.perform(2, debug, interp), TCL_OK);
    EXPECT_EQ(drawn([&] { highlighter.Draw(0.0f, nullptr); }).lines.size(), 24u);
    debug[1] = "0";
    highlighter.perform(2, debug, interp);

    // In proximity a thin cyan box, in close proximity a white one.
    b->setPositionXYZ(50, 0, 0, NOW_POSITION);
    ASSERT_EQ(highlighter.getState(), 1);
    feedbacklines::Capture seen = drawn([&] { highlighter.Draw(0.0f, nullptr); });
    ASSERT_EQ(seen.lines.size(), 24u);
    EXPECT_FLOAT_EQ(seen.lines[0].rgb[0], 0.0f);
    EXPECT_FLOAT_EQ(seen.lines[0].rgb[1], 1.0f);
    EXPECT_FLOAT_EQ(seen.lines[0].rgb[2], 1.0f);
    b->setPositionXYZ(10, 0, 0, NOW_POSITION);
    ASSERT_EQ(highlighter.getState(), 2);
    seen = drawn([&] { highlighter.Draw(0.0f, nullptr); });
    ASSERT_EQ(seen.lines.size(), 24u);
    EXPECT_FLOAT_EQ(seen.lines[0].rgb[0], 1.0f);
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 1.0f);  // put back after the box
}

// ---------------------------------------------------------------------------
// Keyword files

TEST_F(CompositeTest, OperandsNotFoundOrMissingWarnAndTheRestLoads) {
    ObjectPoseState named(nullptr, "compositeTestNamed");
    CategoryNodes::posable()->addChild(named.getAddress());
    TempFolder folder;
    const std::filesystem::path file = folder.write(
        "warned.avov", "BEGIN AVERAGING_OVERVIEW 1.0\nN_RECORDS 3\nTRACKING TS\nLOCAL_ORIGIN 0 0 0\n"
                       ".Posable.noSuchPose\n.Posable.compositeTestNamed\n");
    AveragingOverview overview;
    overview.setFileName(file);
    testing::internal::CaptureStderr();
    EXPECT_EQ(overview.Load(), 0);
    const std::string warned = testing::internal::GetCapturedStderr();
    EXPECT_NE(warned.find("Warning: could not find posable .Posable.noSuchPose\n"), std::string::npos);
    EXPECT_NE(warned.find("Warning: missing operands\n"), std::string::npos);
    EXPECT_NE(warned.find("warned.avov: read 2 of 3 operands\n"), std::string::npos);
    ASSERT_EQ(overview.operandCount(), 1);
    EXPECT_EQ(overview.operand(0), &named);
    EXPECT_EQ(overview.getInputMask(), 0x10001515u);

    // A nameless operand cannot be written: it is left out with a warning.
    overview.addPosable(place(1, 1, 1));
    testing::internal::CaptureStderr();
    EXPECT_EQ(overview.SaveAs(folder.path / "saved.avov"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: nameless operand (2) not written to file\n");
    EXPECT_EQ(readAll(folder.path / "saved.avov"),
              "BEGIN AVERAGING_OVERVIEW 1.0\nN_RECORDS 2\nTRACKING TS\nAVERAGE MIN_MAX\n"
              "LOCAL_ORIGIN 0.500000 0.500000 0.500000\n.Posable.compositeTestNamed\n");
}

TEST_F(CompositeTest, OperandLinesWithoutARecordCountAreNamedNotSilentlyDropped) {
    ObjectPoseState named(nullptr, "compositeTestCounted");
    CategoryNodes::posable()->addChild(named.getAddress());
    TempFolder folder;
    AveragingOverview overview;
    overview.setFileName(folder.write("uncounted.avov", "BEGIN AVERAGING_OVERVIEW 1.0\nLOCAL_ORIGIN 0 0 0\n"
                                                        ".Posable.compositeTestCounted\n.Posable.b\n"));
    testing::internal::CaptureStderr();
    EXPECT_EQ(overview.Load(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "uncounted.avov: read 0 of 2 operands: no N_RECORDS line\n"),
              std::string::npos);
    EXPECT_EQ(overview.operandCount(), 0);

    // A negative count is refused where it enters, naming the word.
    AveragingOverview negative;
    negative.setFileName(folder.write("negative.avov", "BEGIN AVERAGING_OVERVIEW 1.0\nN_RECORDS -2\n"
                                                       "LOCAL_ORIGIN 0 0 0\n.Posable.compositeTestCounted\n"));
    testing::internal::CaptureStderr();
    EXPECT_NE(negative.Load(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "N_RECORDS on line 2 of negative.avov is not a finite number from 0 to 2147483647"),
              std::string::npos);
    EXPECT_EQ(negative.operandCount(), 0);
}

TEST_F(CompositeTest, AHugeRecordCountSizesNothing) {
    TempFolder folder;
    const std::filesystem::path file = folder.write(
        "claims.proximity",
        "BEGIN PROXIMITY_HIGHLIGHTER 1.0\nN_RECORDS 2000000000\nLOCAL_ORIGIN 0 0 0\n");
    ProximityHighlighter highlighter;
    highlighter.setFileName(file);
    testing::internal::CaptureStderr();
    EXPECT_EQ(highlighter.Load(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Warning: missing operands\n"),
              std::string::npos);
    EXPECT_EQ(highlighter.operandCount(), 0);
    EXPECT_EQ(highlighter.getTableCapacity(), 0);
}

// ---------------------------------------------------------------------------
// The highlighter's table

// The closest pair as a search of every pair finds it, by the same rules:
// distances in double kept as floats, nothing at or beyond the cap, ties
// to the earlier row and column.
struct Pair {
    int a = -1, b = -1;
    float distance = 0;
};
Pair searchEveryPair(const std::vector<PosableStateBase*>& operands, float threshold) {
    const float cap = 60.0f * threshold;
    Pair found;
    float best = cap;
    const int count = static_cast<int>(operands.size());
    for (int i = 0; i < count; ++i) {
        const double* p = operands[static_cast<size_t>(i)]->getPosition(NOW_POSITION);
        float rowBest = cap;
        int rowNearest = i + 1;
        for (int j = i + 1; j < count; ++j) {
            const double* q = operands[static_cast<size_t>(j)]->getPosition(NOW_POSITION);
            const float d = static_cast<float>(
                std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                          (p[2] - q[2]) * (p[2] - q[2])));
            if (d < rowBest) {
                rowBest = d;
                rowNearest = j;
            }
        }
        if (rowBest < best) {
            best = rowBest;
            found.a = i;
            found.b = rowNearest;
        }
    }
    found.distance = best;
    return found;
}

TEST_F(CompositeTest, IncrementalUpdatesEqualASearchOfEveryPair) {
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> grid(0, 12);
    std::uniform_int_distribution<int> dice(0, 99);
    ProximityHighlighter highlighter;
    // Cap 12: on a small grid many pairs are beyond it, many tie.
    highlighter.setThreshold(0.2f);
    auto operands = [&] {
        std::vector<PosableStateBase*> list;
        for (int i = 0; i < highlighter.operandCount(); ++i)
            list.push_back(highlighter.operand(i));
        return list;
    };
    for (int i = 0; i < 25; ++i)
        highlighter.addPosable(place(grid(random), grid(random), grid(random) / 4));
    for (int step = 0; step < 3000; ++step) {
        const int roll = dice(random);
        const int count = highlighter.operandCount();
        if (roll < 8 && count < 60) {
            highlighter.addPosable(place(grid(random), grid(random), 0));
        } else if (roll < 12 && count > 2) {
            highlighter.removePosable(highlighter.operand(dice(random) % count));
        } else if (count > 0) {
            PosableStateBase* moved = highlighter.operand(dice(random) % count);
            // Now and then far away, beyond every cap.
            const double far = roll > 95 ? 1000.0 : 0.0;
            moved->setPositionXYZ(grid(random) + far, grid(random), grid(random) / 4,
                                  NOW_POSITION);
        }
        const Pair expected = searchEveryPair(operands(), highlighter.getThreshold());
        ASSERT_EQ(highlighter.getClosestA(), expected.a) << "step " << step;
        ASSERT_EQ(highlighter.getClosestB(), expected.b) << "step " << step;
        ASSERT_EQ(highlighter.getClosestDistance(), expected.distance) << "step " << step;
    }
}

// A highlighter whose table may take only 64 KiB: 127 floats a side.
class SmallTableHighlighter : public ProximityHighlighter {
protected:
    std::size_t tableCapBytes() const override { return std::size_t(64) << 10; }
};

TEST_F(CompositeTest, AnOperandPastTheTablesCapIsRefusedAndNothingChanges) {
    std::vector<ObjectPoseState*> operands;
    for (int i = 0; i < 130; ++i)
        operands.push_back(place(i, 0, 0));
    SmallTableHighlighter highlighter;
    int managed = 0;
    while (highlighter.addPosable(operands[static_cast<size_t>(managed)]) > 0)
        ++managed;
    // Refused once the side must grow by five past 127.
    EXPECT_GT(managed, 100);
    EXPECT_EQ(highlighter.operandCount(), managed);
    EXPECT_EQ(highlighter.getTableCapacity(), managed + 1);
    EXPECT_GT(highlighter.getTableCapacity() + 5, 127);
    EXPECT_NE(highlighter.getRefusal().find(std::to_string(managed + 1) + " operands"),
              std::string::npos)
        << highlighter.getRefusal();
    EXPECT_EQ(highlighter.getClosestA(), 0);
    EXPECT_EQ(highlighter.getClosestB(), 1);

    // The sub-command answers the refusal as its error.
    ObjectPoseState extra(nullptr, "compositeTestExtra");
    CategoryNodes::posable()->addChild(extra.getAddress());
    const char* words[] = {"manage", "compositeTestExtra"};
    EXPECT_EQ(highlighter.perform(2, words, interp), TCL_ERROR);
    EXPECT_NE(std::string(Tcl_GetStringResult(interp)).find("would need"), std::string::npos);
    EXPECT_EQ(highlighter.operandCount(), managed);
}

// ---------------------------------------------------------------------------
// The manager and the masks

TEST_F(CompositeTest, LeftWithoutOperandsACompositeInTheSceneIsMarkedOneAloneGoes) {
    auto* a = new ObjectPoseState(nullptr, "");
    auto* b = new ObjectPoseState(nullptr, "");
    auto* alone = new Boundary();
    Watch<Boundary> aloneAlive(alone);
    alone->addPosable(a);
    ObjectCollection collection(true, 0);
    auto* member = new AveragingOverview();
    collection.addObject(member, false);
    Watch<AveragingOverview> memberAlive(member);
    member->addPosable(b);
    member->addPosable(a);

    delete a;
    EXPECT_FALSE(aloneAlive);  // no purge would ever take it: it goes at once
    ASSERT_TRUE(memberAlive);
    EXPECT_EQ(member->operandCount(), 1);
    delete b;
    // Deleted: nothing reaches it any more; its memory waits for the purge.
    EXPECT_FALSE(memberAlive);
    ASSERT_EQ(memberAlive.awaitingRelease(), member);
    EXPECT_TRUE(member->isMarkedForDeletion());
    collection.removeObject(nullptr);  // the scene's purge
    EXPECT_EQ(memberAlive.awaitingRelease(), nullptr);
}

TEST_F(CompositeTest, MasksOwnersAndTargets) {
    ObjectPoseState* a = place(0, 0, 0);
    ObjectPoseState* b = place(1, 0, 0);
    AveragingOverview overview;
    overview.addPosable(a);
    overview.addPosable(b);
    EXPECT_EQ(overview.getMask(0x1000000, 0), 0x10051515u);
    EXPECT_EQ(overview.getMask(0x2000000, 0), 0x10051500u);
    EXPECT_EQ(overview.getMask(0x3000000, 0), 0x10051515u);
    EXPECT_EQ(overview.getOwner(-1), a);
    EXPECT_EQ(overview.getOwner(2), b);
    EXPECT_EQ(overview.getOwner(3), nullptr);
    EXPECT_EQ(overview.getTarget(-1), overview.getPosableState());
    EXPECT_EQ(overview.getTarget(1), nullptr);
    EXPECT_EQ(overview.getPosableCount(), 3);
    EXPECT_STREQ(overview.relationshipClass(), "AveragingOverview");

    overview.removeTracking(0x10051515);
    EXPECT_EQ(overview.getInputMask(), 0u);
    EXPECT_EQ(overview.getOutputMask(), 0u);
    overview.addTracking(0x15);  // a tracked scale brings its translation
    EXPECT_EQ(overview.getInputMask(), 0x10000015u);
    EXPECT_EQ(overview.getOutputMask(), 0x10001500u);
    EXPECT_EQ(AveragingOverview::trackingLetters(0x10051515), "TSHP");
    EXPECT_EQ(AveragingOverview::trackingMask("X-Y?Z r"), 0x1500u);

    Boundary boundary;
    EXPECT_EQ(boundary.getMask(0x3000000, 0), 0x1500u);
    ProximityHighlighter highlighter;
    EXPECT_EQ(highlighter.getMask(0x1000000, 0), 0x10001515u);
    EXPECT_EQ(highlighter.getMask(0x2000000, 0), 0x10001500u);
}

}  // namespace
