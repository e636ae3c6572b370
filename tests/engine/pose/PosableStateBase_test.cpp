// The posable-state model shared by every kind: reading and writing value
// classes, what each setter reports, change groups, composite operations,
// freezing, taking another state's place and destruction.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/pose/TranslatableState.h"
#include "engine/view/WindowPoseState.h"
#include "relationships/RelationshipManager.h"
#include "tests/engine/events/EventTestSupport.h"
#include "tests/engine/pose/PosableTestSupport.h"
#include "utilities/DottedAddress.h"
#include "utilities/SmartValue.h"

using namespace PoseMask;

namespace {

// An object pose owned by a listening user, as objects own theirs (the
// user deletes it).
struct OwnedPose {
    // The user is declared before the pose, so it is already constructed when the pose receives
    // its address.
    OwnedPose() : pose(new ObjectPoseState(&user, "")) { user.setPosableState(pose); }
    ListeningUser user;
    ObjectPoseState* pose;
};

TEST(PosableStateBase, SettersReportOnlyWhatChangedExceptOrientationAndScale) {
    OwnedPose owned;
    PosableStateBase& pose = *owned.pose;
    // A reference, so it shows later reports without being fetched again.
    std::vector<std::uint32_t>& heard = owned.user.masks;

    pose.setPositionXYZ(1, 2, 3, CURRENT | X | Z);
    pose.setPositionXYZ(1, 7, 3, CURRENT | X | Z);  // the same x and z: silent
    pose.setPositionXYZ(std::nan(""), 0, 0, CURRENT | X);  // a NaN always differs
    Orientation angles;
    angles.o2 = 30;
    pose.setOrientation(angles, CURRENT | HEADING);
    pose.setOrientation(angles, CURRENT | HEADING);  // unchanged, still reported whole
    pose.setScale(2, CURRENT | SCALE);
    pose.setScale(2, CURRENT | SCALE);  // unchanged, still reported
    // Seven setter calls give six reports: only the second position call, whose selected x and z
    // were unchanged, is missing.
    EXPECT_EQ(heard, (std::vector<std::uint32_t>{CURRENT | X | Z, CURRENT | X, CURRENT | HEADING,
                                                 CURRENT | HEADING, CURRENT | SCALE,
                                                 CURRENT | SCALE}));
    // z survives the NaN call because that call selected X alone.
    EXPECT_EQ(pose.getPosition(CURRENT | POSITION)[2], 3);
    // The returned angles start at pitch, so heading, stored as o2 in an Orientation, is found at
    // index 1.
    EXPECT_EQ(pose.getAngles(CURRENT | ORIENTATION)[1], 30);
    EXPECT_EQ(pose.getScale(CURRENT | SCALE), 2);
}

TEST(PosableStateBase, OffsettersReportTheRequestMaskEvenWhenNothingMoved) {
    OwnedPose owned;
    PosableStateBase& pose = *owned.pose;
    pose.offsetPositionXYZ(1, 1, 1, CURRENT | Y);
    pose.offsetPositionXYZ(5, 5, 5, CURRENT);  // nothing selected, still reported
    pose.offsetAngles(10, 20, 30, CURRENT | PITCH | ROLL);
    pose.scaleBy(3, CURRENT | SCALE);
    EXPECT_EQ(owned.user.masks,
              (std::vector<std::uint32_t>{CURRENT | Y, CURRENT, CURRENT | PITCH | ROLL,
                                          CURRENT | SCALE}));
    const double* xyz = pose.getPosition(CURRENT | POSITION);
    // Only Y was selected by the first offset and nothing by the second, so x stays 0 and y gets 1
    // rather than 6.
    EXPECT_EQ(xyz[0], 0);
    EXPECT_EQ(xyz[1], 1);
    const double* angles = pose.getAngles(CURRENT | ORIENTATION);
    EXPECT_EQ(angles[0], 10);
    EXPECT_EQ(angles[1], 0);
    EXPECT_EQ(angles[2], 30);
    // Scaling multiplies: the starting scale of 1 becomes 3.
    EXPECT_EQ(pose.getScale(CURRENT | SCALE), 3);

    // An offset of another orientation kind does nothing and says nothing.
    owned.user.masks.clear();
    Orientation axis;
    // The pose was built with its default kind, not angle and axis, so this offset does not fit
    // and must leave the pitch at 10.
    axis.kind = ORIENTATION_ANGLE_AXIS;
    axis.o0 = 45;
    pose.offsetOrientation(axis, CURRENT | ORIENTATION);
    EXPECT_TRUE(owned.user.masks.empty());
    EXPECT_EQ(angles[0], 10);
}

TEST(PosableStateBase, ClassesTheKindLacksFindNoRecordAndStaySilent) {
    OwnedPose owned;
    PosableStateBase& pose = *owned.pose;
    pose.setPositionXYZ(4, 4, 4, HOME | POSITION);
    pose.setScale(4, MAXIMUM | SCALE);
    pose.setX(9);  // no class named at all
    EXPECT_TRUE(owned.user.masks.empty());
    EXPECT_EQ(pose.getPosition(HOME | POSITION), nullptr);
    EXPECT_EQ(pose.getPosition(CURRENT), nullptr);  // no position bits
    // A missing scale record reads as 0, while a missing position gives a null pointer, so callers
    // must test the two differently.
    EXPECT_EQ(pose.getScale(HOME | SCALE), 0);
    // None of the three writes above may spill over into the current position.
    EXPECT_EQ(pose.getPosition(CURRENT | POSITION)[0], 0);
}

TEST(PosableStateBase, AChangeGroupReportsOnceWithTheUnionOfItsMasks) {
    OwnedPose owned;
    PosableStateBase& pose = *owned.pose;
    pose.beginChange();
    pose.setPositionXYZ(1, 0, 0, CURRENT | X);
    pose.setPitchHeading(5, 6, CURRENT | PITCH | HEADING);
    pose.setScale(2, CURRENT | SCALE);
    EXPECT_TRUE(owned.user.masks.empty());
    pose.flushChange();
    // The three held masks are combined with OR, so the shared CURRENT bit appears once beside the
    // X, PITCH, HEADING and SCALE bits.
    EXPECT_EQ(owned.user.masks,
              (std::vector<std::uint32_t>{CURRENT | X | PITCH | HEADING | SCALE}));
    EXPECT_TRUE(pose.isMuted());
    pose.flushChange();  // nothing pending: nothing reported, still muted
    EXPECT_EQ(owned.user.masks.size(), 1u);
    EXPECT_TRUE(pose.isMuted());
    // The flush already emptied the pending mask, so closing the group lifts the muting without a
    // second report.
    pose.endChange();
    EXPECT_FALSE(pose.isMuted());
    EXPECT_EQ(owned.user.masks.size(), 1u);

    pose.changed(0);  // nothing at all
    EXPECT_EQ(owned.user.masks.size(), 1u);
    pose.changed(CURRENT);  // class bits alone still reach the user
    EXPECT_EQ(owned.user.masks.back(), CURRENT);
}

TEST(PosableStateBase, PoseRecordsAreSetAndOffsetAsOneChange) {
    OwnedPose owned;
    PosableStateBase& pose = *owned.pose;
    PoseRecord record;
    record.x = 1;
    record.y = 2;
    record.z = 3;
    record.orientation.o1 = 10;
    record.orientation.o2 = 20;
    record.scale = 4;
    pose.setPoseRecord(record, ALL_CURRENT);
    ASSERT_EQ(owned.user.masks.size(), 1u);
    // Compared for equality, so the absence of a ROLL bit is checked as well.
    EXPECT_EQ(owned.user.masks[0], CURRENT | POSITION | PITCH | HEADING | SCALE);
    const PoseRecord back = pose.getPose(ALL_CURRENT);
    EXPECT_EQ(back.y, 2);
    EXPECT_EQ(back.orientation.o2, 20);
    EXPECT_EQ(back.scale, 4);

    // Selected fields are combined with the same record again: x is 1 + 1 = 2 and heading 20 + 20
    // = 40, but scale is 4 * 4 = 16. Y and pitch are not selected and keep 2 and 10.
    pose.offsetPoseRecord(record, CURRENT | X | HEADING | SCALE);
    ASSERT_EQ(owned.user.masks.size(), 2u);
    const PoseRecord moved = pose.getPose(ALL_CURRENT);
    EXPECT_EQ(moved.x, 2);
    EXPECT_EQ(moved.y, 2);
    EXPECT_EQ(moved.orientation.o2, 40);
    EXPECT_EQ(moved.orientation.o1, 10);
    EXPECT_EQ(moved.scale, 16);
}

TEST(PosableStateBase, GetPoseLeavesUnselectedFieldsAlone) {
    OwnedPose owned;
    owned.pose->setPositionXYZ(5, 6, 7, CURRENT | POSITION);
    PoseRecord record;
    // The -1 values are markers: if they are still there after the call, the unselected fields
    // were not written.
    record.y = -1;
    record.orientation.o2 = -1;
    owned.pose->getPoseInto(record, CURRENT | X | Z);
    EXPECT_EQ(record.x, 5);
    EXPECT_EQ(record.y, -1);
    EXPECT_EQ(record.z, 7);
    EXPECT_EQ(record.orientation.o2, -1);
}

TEST(PosableStateBase, CopyValuesMakesTheHomePoseTheCurrentOneInOneChange) {
    // A window pose is used because it has a home class, which the object pose lacks. It has no
    // user, so it can live on the stack.
    WindowPoseState window(nullptr, "");
    WindowPoseState* pose = &window;
    pose->setPositionXYZ(1, 2, 3, CURRENT | POSITION);
    pose->setPitchHeading(4, 5, CURRENT | ORIENTATION);
    pose->setScale(6, CURRENT | SCALE);

    // The source classes come first and the destination second, so this stores the current pose as
    // home.
    pose->copyValues(ALL_CURRENT, ALL_HOME);
    const PoseRecord home = pose->getPose(ALL_HOME);
    EXPECT_EQ(home.x, 1);
    EXPECT_EQ(home.z, 3);
    EXPECT_EQ(home.orientation.o1, 4);
    EXPECT_EQ(home.orientation.o2, 5);
    EXPECT_EQ(home.scale, 6);

    // Moving the current position to 9 makes the two classes differ, so the next checks can tell
    // which way a copy went.
    pose->setPositionXYZ(9, 9, 9, CURRENT | POSITION);
    pose->copyValues(ALL_CURRENT, ALL_CURRENT);  // same classes: nothing
    EXPECT_EQ(pose->getPosition(HOME | POSITION)[0], 1);
    pose->copyValues(ALL_HOME, ALL_CURRENT);  // back home
    EXPECT_EQ(pose->getPosition(CURRENT | POSITION)[0], 1);
}

TEST(PosableStateBase, FreezeTellsTheUserOfTheFirstFreezeAndTheLastThaw) {
    OwnedPose owned;
    PosableStateBase& pose = *owned.pose;
    // The freezes nest as a count: 1, 2, then 1, 0, with the user told at the first 1 and at 0.
    // The extra thaw must not leave the count at -1, or the final freeze would only bring it to 0
    // and the third report would be lost.
    pose.freeze(true);
    pose.freeze(true);
    EXPECT_TRUE(pose.isFrozen());
    pose.freeze(false);
    pose.freeze(false);
    EXPECT_FALSE(pose.isFrozen());
    pose.freeze(false);  // below zero: back to zero, nothing said
    pose.freeze(true);
    EXPECT_EQ(owned.user.freezes, (std::vector<bool>{true, false, true}));
}

TEST(PosableStateBase, WithoutUserTheAttributesAreEmpty) {
    ObjectPoseState pose(nullptr, "");
    SmartValue value;
    EXPECT_EQ(pose.getUserAttributeCount(), 0);
    EXPECT_EQ(pose.getUserAttributeIndex("anything"), -1);
    EXPECT_STREQ(pose.getUserAttributeName(0), "");
    // A result of 1 means failure here; the test users that handle an attribute return 0.
    EXPECT_EQ(pose.getUserAttribute(value, 0), 1);
    EXPECT_EQ(pose.setUserAttribute(value, 0), 1);
}

TEST(PosableStateBase, DirectionsFromAndToAPoint) {
    ObjectPoseState pose(nullptr, "");
    pose.setPositionXYZ(0, 0, 0, CURRENT | POSITION);
    // A point along positive x lies at heading 90, and the next point, with positive y and no x,
    // lies at heading 0.
    const double east[3] = {10, 0, 0};
    Orientation toward;
    double distance = 0;
    pose.orientationToPoint(&toward, &distance, east);
    EXPECT_DOUBLE_EQ(distance, 10);
    EXPECT_DOUBLE_EQ(toward.o2, 90);
    EXPECT_DOUBLE_EQ(toward.o1, 0);
    // The distance is the square root of 9 + 16, which is 5. Pitch uses that length rather than
    // the horizontal 3, so it is about 38.66 degrees and not 53.13.
    const double below[3] = {0, 3, -4};
    pose.orientationToPoint(&toward, &distance, below);
    EXPECT_DOUBLE_EQ(distance, 5);
    EXPECT_DOUBLE_EQ(toward.o2, 0);
    // Pitch against the three-dimensional length: positive points down.
    EXPECT_NEAR(toward.o1, std::atan2(4.0, 5.0) * 180 / M_PI, 1e-12);
    pose.orientationFromPoint(&toward, &distance, east);
    // The reverse of heading 90 is given as -90, not 270.
    EXPECT_DOUBLE_EQ(toward.o2, -90);
    toward.o2 = 123;
    pose.orientationFromPoint(&toward, &distance, nullptr);  // no point: nothing written
    EXPECT_EQ(toward.o2, 123);
}

TEST(PosableStateBase, TakeOverKeepsNameValuesUserAndCouplingsAndDeletesTheOld) {
    RecordingInteractor listener;
    // The listener joins before any pose exists, so deletion events raised during the takeover
    // reach it.
    InputMediator::getInternal()->push(&listener, -1);

    ListeningUser user;
    auto* old = new ObjectPoseState(&user, "takenOver");
    user.setPosableState(old);
    old->setPositionXYZ(5, 6, 7, CURRENT | POSITION);
    // The node, index and count are saved now because the old pose is deleted by the takeover and
    // must not be read afterwards.
    DottedAddress* node = old->getAddress();
    RelationshipManager* manager = RelationshipManager::instance();
    const int index = old->getManagerIndex();
    const int live = manager->getPosableCount();

    // Constructing the replacement is the whole takeover: it inherits the address, user and
    // manager entry and deletes the old pose. The kinds differ, so the checks on copied values
    // look at the position, which both have.
    auto* replacement = new TranslatableState(old, CopyValues::Yes);
    EXPECT_EQ(replacement->getAddress(), node);
    EXPECT_EQ(node->getItem(), replacement);
    EXPECT_EQ(replacement->getUser(), &user);
    EXPECT_EQ(user.getPosableState(), replacement);
    EXPECT_EQ(user.replaced, (std::vector<PosableStateBase*>{replacement}));
    EXPECT_EQ(replacement->getManagerIndex(), index);
    EXPECT_EQ(manager->getPosableCount(), live);  // the old one left, the new one took its entry
    const double* xyz = replacement->getPosition(CURRENT | POSITION);
    EXPECT_EQ(xyz[0], 5);
    EXPECT_EQ(xyz[2], 7);

    // The listener is a local object, so it must leave the mediator before it goes out of scope.
    // The replacement, deleted later with its user, therefore adds no event to the count.
    InputMediator::getInternal()->remove(&listener);
    int deletions = 0;
    for (std::size_t i = 0; i < listener.types.size(); ++i)
        if (listener.types[i] == getPosableDeletedEventType())
            ++deletions;
    EXPECT_EQ(deletions, 1);
}

TEST(PosableStateBase, DestructionUnregistersAndRaisesPosableDeleted) {
    RecordingInteractor listener;
    InputMediator::getInternal()->push(&listener, -1);
    RelationshipManager* manager = RelationshipManager::instance();
    const int live = manager->getPosableCount();
    auto* pose = new ObjectPoseState(nullptr, "");
    EXPECT_EQ(manager->getPosableCount(), live + 1);
    // Converted to the Addressable base while the pose is alive, because the event carries that
    // address and the pose pointer must not be converted after deletion.
    const Addressable* address = pose;
    delete pose;
    EXPECT_EQ(manager->getPosableCount(), live);
    InputMediator::getInternal()->remove(&listener);
    // Stops the test if no event arrived, since back() on an empty vector is undefined.
    ASSERT_FALSE(listener.types.empty());
    EXPECT_EQ(listener.types.back(), getPosableDeletedEventType());
    EXPECT_EQ(listener.data.back().asPointer(), address);
}

TEST(PosableStateBase, AUserThatDeletesItsPoseWhenToldStopsTheReport) {
    // A script may delete the pose from inside its user's reaction: the
    // pose must not go on to tell the manager or the recorder.
    ListeningUser user;
    auto* pose = new ObjectPoseState(&user, "");
    user.setPosableState(pose);
    // The user lets go of the pose before deleting it, otherwise its own destructor would delete
    // the pose a second time.
    user.onChange = [&](PosableStateBase* changed, std::uint32_t) {
        user.setPosableState(nullptr);
        delete changed;
    };
    // The pose is destroyed inside this call, so the checks that follow use only the user.
    pose->setPositionXYZ(1, 1, 1, CURRENT | POSITION);
    EXPECT_EQ(user.masks.size(), 1u);
    EXPECT_EQ(user.getPosableState(), nullptr);
}

}  // namespace
