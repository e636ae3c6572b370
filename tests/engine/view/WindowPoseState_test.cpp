// A window's viewpoint: four value classes, limits that clamp the current
// values once set, and the viewing rotation.

#include <gtest/gtest.h>

#include "engine/scene/ObjectPoseState.h"
#include "engine/view/ViewManager.h"
#include "engine/view/WindowPoseState.h"
#include "tests/engine/pose/PosableTestSupport.h"

#include "tests/engine/pose/PoseTransformSupport.h"

using namespace PoseMask;

namespace {

// A view that remembers what its viewpoint reported.
class ListeningView : public ViewManager {
public:
    ListeningView() : ViewManager(nullptr) {}
    // Reports are kept in order of arrival, so back() is the latest one; tests that compare the
    // whole list clear it first.
    void posableChanged(PosableStateBase*, std::uint32_t mask) override { masks.push_back(mask); }
    // The cast is unchecked and relies on this view's posable state being a WindowPoseState.
    WindowPoseState& pose() { return *static_cast<WindowPoseState*>(getPosableState()); }
    std::vector<std::uint32_t> masks;
};

TEST(WindowPoseState, StartsResetAndServesEveryClassButPreferred) {
    ListeningView view;
    WindowPoseState& pose = view.pose();
    EXPECT_EQ(pose.getUser(), &view);
    EXPECT_EQ(pose.getView(), &view);
    EXPECT_EQ(pose.getScale(ALL_CURRENT), 1);
    struct Case {
        std::uint32_t asked, served;
    };
    // A mask with just one of the bits 0x400000, 0x80 or 0x40 above the 0x3f3f3f part comes back
    // whole, while 0x4000 in that place, or no such bit, yields 0. With every bit set, only
    // 0x800000 survives of these bits.
    const Case cases[] = {{0xffffff, 0xbf3f3f}, {0x7f3f3f, 0x7f3f3f}, {0x3f3fbf, 0x3f3fbf},
                          {0x3f3f7f, 0x3f3f7f}, {0x4000 | 0x3f3f3f, 0}, {0x3f3f3f, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(pose.supportedMask(c.asked), c.served) << std::hex << c.asked;
    EXPECT_STREQ(pose.kindWord(), "window");
}

TEST(WindowPoseState, AMinimumClampsAtOnceAndUntilItIsUnset) {
    ListeningView view;
    WindowPoseState& pose = view.pose();
    view.masks.clear();

    pose.setPositionXYZ(0, 0, 5, MINIMUM | Z);
    EXPECT_EQ(pose.getPosition(CURRENT | POSITION)[2], 5);
    // Setting the minimum also moves the current z to 5, yet exactly one report arrives, carrying
    // the minimum's mask; the clamp is not announced separately.
    EXPECT_EQ(view.masks, (std::vector<std::uint32_t>{0x3040}));
    EXPECT_EQ(pose.getMinimumSet(), Z);

    pose.setPositionXYZ(0, 0, 2, 0x803000);
    EXPECT_EQ(pose.getPosition(CURRENT | POSITION)[2], 5);
    EXPECT_EQ(view.masks.back(), 0x803000u);

    // Resetting lifts the mark that getMinimumSet returns, and it is this mark, not the stored 5,
    // that makes the limit act. The 2 refused above is therefore accepted now.
    pose.resetValues(MINIMUM | Z);
    pose.setPositionXYZ(0, 0, 2, 0x803000);
    EXPECT_EQ(pose.getPosition(CURRENT | POSITION)[2], 2);
    EXPECT_EQ(pose.getPosition(MINIMUM | POSITION)[2], 5);  // the value stays stored

    // Setting it anew applies it again, also to the value it still holds.
    pose.setPositionXYZ(0, 0, 5, MINIMUM | Z);
    EXPECT_EQ(pose.getMinimumSet(), Z);
    EXPECT_EQ(pose.getPosition(CURRENT | POSITION)[2], 5);
    EXPECT_EQ(view.masks.back(), 0x3040u);
    pose.setPositionXYZ(0, 0, 6, MINIMUM | Z);
    EXPECT_EQ(pose.getPosition(CURRENT | POSITION)[2], 6);
}

TEST(WindowPoseState, AMaximumScaleStopsScaling) {
    ListeningView view;
    WindowPoseState& pose = view.pose();
    pose.setScale(2, MAXIMUM | SCALE);
    // The scale starts at 1, so this would reach 10 and is cut to 2.
    pose.scaleBy(10, 0x80003f);
    EXPECT_EQ(pose.getScale(0x80003f), 2);
    pose.setScale(0.5, 0x80003f);  // below the maximum is fine
    EXPECT_EQ(pose.getScale(0x80003f), 0.5);

    // Angles are limited as numbers.
    pose.setPitchHeading(-10, 0, MINIMUM | PITCH);
    pose.setPitchHeading(80, 0, MAXIMUM | PITCH);
    pose.setPitchHeading(95, 0, CURRENT | PITCH);
    EXPECT_EQ(pose.getAngles(ALL_CURRENT)[0], 80);
    // 80 - 200 gives -120, which is raised to the minimum of -10. Were the angle wrapped to 240
    // first, it would end at the maximum of 80 instead.
    pose.offsetAngles(-200, 0, 0, CURRENT | PITCH);
    EXPECT_EQ(pose.getAngles(ALL_CURRENT)[0], -10);
}

// Between beginChange and endChange a current value may lie outside its limits, so code reading it
// there can see 150 despite a maximum of 100. The clamp is applied by endChange.
TEST(WindowPoseState, InsideAGroupTheLimitWaitsForItsEnd) {
    ListeningView view;
    WindowPoseState& pose = view.pose();
    pose.setPositionXYZ(100, 0, 0, MAXIMUM | X);
    pose.beginChange();
    pose.setPositionXYZ(150, 0, 0, CURRENT | X);
    EXPECT_EQ(pose.getPosition(CURRENT | POSITION)[0], 150);
    pose.endChange();
    EXPECT_EQ(pose.getPosition(CURRENT | POSITION)[0], 100);
}

TEST(WindowPoseState, AMaskWithoutAttributesIsDropped) {
    ListeningView view;
    view.masks.clear();
    // CURRENT names a class of values but no attribute, so there is nothing to report and the view
    // is not called.
    view.pose().changed(CURRENT);
    EXPECT_TRUE(view.masks.empty());
    // A home value marks the home set, and unsetting it lifts the mark.
    view.pose().setPositionXYZ(1, 1, 1, HOME | X | Y);
    // Only the attributes in the mask are marked: z was passed as 1 too, but stays unmarked.
    EXPECT_EQ(view.pose().getHomeSet(), X | Y);
    view.pose().resetValues(HOME | X);
    EXPECT_EQ(view.pose().getHomeSet(), Y);
    // Several classes at once mark nothing.
    view.pose().setScale(3, MINIMUM | MAXIMUM | SCALE);
    EXPECT_EQ(view.pose().getMaximumSet(), 0u);
    EXPECT_EQ(view.pose().getMinimumSet(), 0u);
}

TEST(WindowPoseState, PointDistanceInSinglePrecision) {
    // The differences are 3, 4 and 0, so the distance is 5, which single precision holds exactly
    // and EXPECT_EQ can compare.
    const double a[3] = {1, 2, 3};
    const double b[3] = {4, 6, 3};
    EXPECT_EQ(WindowPoseState::pointDistance(a, b), 5);
}

class WindowPoseTransform : public OffscreenGLSuite {};

// Each check sends a world point through the viewing rotation and reads its eye coordinates. The
// direction being looked at must land on -z: east with heading 90, straight down with pitch 90.
TEST_F(WindowPoseTransform, LooksNorthWithZUpAndTurnsWithTheAngles) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ListeningView view;
    WindowPoseState& pose = view.pose();
    // North is ahead (-z of the eye), up is the eye's y, east its x.
    EXPECT_POINT_NEAR(transformed(pose, nullptr, 0, 1, 0), 0, 0, -1);
    EXPECT_POINT_NEAR(transformed(pose, nullptr, 0, 0, 1), 0, 1, 0);
    EXPECT_POINT_NEAR(transformed(pose, nullptr, 1, 0, 0), 1, 0, 0);

    pose.setPitchHeading(0, 90, ALL_CURRENT);  // looks east
    EXPECT_POINT_NEAR(transformed(pose, nullptr, 1, 0, 0), 0, 0, -1);
    pose.setPitchHeading(90, 0, ALL_CURRENT);  // looks down
    EXPECT_POINT_NEAR(transformed(pose, nullptr, 0, 0, -1), 0, 0, -1);

    // The pitch of 90 has to be cleared first, or north would point up in the eye instead of
    // ahead. With level angles the scale of 2 simply doubles the distance, from -1 to -2.
    pose.setPitchHeading(0, 0, ALL_CURRENT);
    pose.setScale(2, 0x80003f);
    EXPECT_POINT_NEAR(transformed(pose, nullptr, 0, 1, 0), 0, 0, -2);
}

}  // namespace
