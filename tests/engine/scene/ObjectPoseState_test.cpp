// The pose of an object drawn with its own placement: one current class,
// its reset and the transform it draws under.

#include <gtest/gtest.h>

#include "engine/scene/ObjectPoseState.h"
#include "engine/view/ViewManager.h"
#include "tests/engine/pose/PosableTestSupport.h"

#include "tests/engine/pose/PoseTransformSupport.h"

using namespace PoseMask;

namespace {

TEST(ObjectPoseState, StartsAtTheIdentityPose) {
    ObjectPoseState pose(nullptr, "");
    const PoseRecord record = pose.getPose(ALL_CURRENT);
    EXPECT_EQ(record.x, 0);
    EXPECT_EQ(record.orientation.kind, ORIENTATION_PITCH_HEADING);
    EXPECT_EQ(record.orientation.o1, 0);
    EXPECT_EQ(record.orientation.o2, 0);
    EXPECT_EQ(record.orientation.o3, 0);
    EXPECT_EQ(pose.getScale(0x80003f), 1);
    EXPECT_EQ(pose.supportedMask(0x7f3f3f), 0u);
    EXPECT_EQ(pose.supportedMask(0xffffff), 0xbf3f3fu);
    EXPECT_STREQ(pose.kindWord(), "object");

    ObjectPoseState quaternion(nullptr, "", ORIENTATION_QUATERNION);
    EXPECT_EQ(quaternion.getOrientation(ALL_CURRENT)->o0, 1);
}

TEST(ObjectPoseState, ResetClearsTheNamedAttributesAndAlwaysReports) {
    ListeningUser user;
    auto* pose = new ObjectPoseState(&user, "");
    user.setPosableState(pose);
    pose->setPositionXYZ(1, 2, 3, CURRENT | POSITION);
    pose->setPitchHeading(4, 5, CURRENT | ORIENTATION);
    pose->setScale(6, CURRENT | SCALE);
    user.masks.clear();

    pose->resetValues(0x800300);  // x alone resets the whole position
    const PoseRecord record = pose->getPose(ALL_CURRENT);
    EXPECT_EQ(record.y, 0);
    EXPECT_EQ(record.z, 0);
    EXPECT_EQ(record.orientation.o1, 4);
    EXPECT_EQ(record.scale, 6);
    pose->resetValues(0x400300);  // a class it lacks: nothing reset, still reported
    pose->resetValues(CURRENT | HEADING | SCALE);
    EXPECT_EQ(user.masks, (std::vector<std::uint32_t>{0x800300, 0x400300, CURRENT | HEADING | SCALE}));
    EXPECT_EQ(pose->getAngles(ALL_CURRENT)[0], 0);
    EXPECT_EQ(pose->getScale(ALL_CURRENT), 1);

    // A mask with class bits alone still reaches an object's user.
    pose->changed(CURRENT);
    EXPECT_EQ(user.masks.back(), CURRENT);
}

// A view whose exaggeration a test chooses.
class ExaggeratingView : public ViewManager {
public:
    explicit ExaggeratingView(float exaggeration) : ViewManager(nullptr) {
        useLocalExaggeration = true;
        localHeightExaggeration = exaggeration;
    }
};

class ObjectPoseTransform : public OffscreenGLSuite {};

TEST_F(ObjectPoseTransform, TranslateScaleThenHeadingPitchRoll) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ObjectPoseState pose(nullptr, "");
    pose.setPitchHeading(0, 90, ALL_CURRENT);
    // A positive heading turns clockwise seen from above: +x onto -y.
    EXPECT_POINT_NEAR(transformed(pose, nullptr, 1, 0, 0), 0, -1, 0);
    EXPECT_POINT_NEAR(transformed(pose, nullptr, 0, 1, 0), 1, 0, 0);

    pose.setPitchHeading(90, 0, ALL_CURRENT);
    // A positive pitch points the nose (+y) down.
    EXPECT_POINT_NEAR(transformed(pose, nullptr, 0, 1, 0), 0, 0, -1);

    Orientation roll;
    roll.o3 = 90;
    pose.setOrientation(roll, ALL_CURRENT);
    // A roll of 90 about the nose (+y) takes the right side (+x) down.
    EXPECT_POINT_NEAR(transformed(pose, nullptr, 1, 0, 0), 0, 0, -1);

    pose.resetValues(ALL_CURRENT);
    pose.setPositionXYZ(10, 20, 30, CURRENT | POSITION);
    pose.setScale(2, CURRENT | SCALE);
    EXPECT_POINT_NEAR(transformed(pose, nullptr, 1, 1, 1), 12, 22, 32);

    Orientation axis;
    axis.kind = ORIENTATION_ANGLE_AXIS;
    axis.o0 = 90;
    axis.o3 = 1;
    pose.setOrientation(axis, ALL_CURRENT);
    EXPECT_POINT_NEAR(transformed(pose, nullptr, 1, 0, 0), 10, 22, 30);
    axis.kind = ORIENTATION_QUATERNION;  // drawn without rotation
    pose.setOrientation(axis, ALL_CURRENT);
    EXPECT_POINT_NEAR(transformed(pose, nullptr, 1, 0, 0), 12, 20, 30);
}

TEST_F(ObjectPoseTransform, RelativeToTheViewAndAgainstItsExaggeration) {
    REQUIRE_OFFSCREEN_GL(*gl);
    ExaggeratingView view(4);
    view.getPosableState()->setPositionXYZ(4, 5, 6, CURRENT | POSITION);
    ObjectPoseState pose(nullptr, "");
    pose.setPositionXYZ(10, 10, 10, CURRENT | POSITION);
    EXPECT_POINT_NEAR(transformed(pose, &view, 0, 0, 0), 6, 5, 4);
    EXPECT_POINT_NEAR(transformed(pose, &view, 1, 1, 1), 7, 6, 5);

    pose.setIgnoreHeightExaggeration(true);
    EXPECT_POINT_NEAR(transformed(pose, &view, 1, 1, 1), 7, 6, 4.25);
    // Without a view there is nothing to compensate.
    EXPECT_POINT_NEAR(transformed(pose, nullptr, 1, 1, 1), 11, 11, 11);
}

}  // namespace
