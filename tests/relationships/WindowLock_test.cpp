// The window lock on real view managers: a window made with a parent gets
// one ("lockToParent", its view's viewpoint the owner, the parent's the
// target), and the view manager's parent operations drive it. Changes are
// delivered at once, the program's main window being current.

#include "tests/relationships/MainWindowContext.h"

#include <cmath>
#include <memory>
#include <vector>

#include "engine/pose/PosableStateBase.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "relationships/RelationshipManager.h"
#include "relationships/WindowLock.h"

using namespace PoseMask;

namespace {

using WindowPosition = std::vector<double>;

// Copies the three numbers out, so a result stays fixed when the pose moves later, and vectors
// compare element by element.
WindowPosition windowPosition(PosableStateBase* pose) {
    const double* xyz = pose->getPosition(CURRENT | POSITION);
    return {xyz[0], xyz[1], xyz[2]};
}

// Builds a fresh parent and child window for each test, with shortcuts to their views, poses and
// the lock between them.
class WindowLockTest : public MainWindowContext {
protected:
    void SetUp() override {
        parent = std::make_unique<Window3D>("");
        // The parent has to exist first, since the child is given a raw pointer to it.
        child = std::make_unique<Window3D>("", parent.get());
        parentView = parent->getViewManager();
        childView = child->getViewManager();
        parentPose = parentView->getPosableState();
        childPose = childView->getPosableState();
        // The cast yields null when the view holds no lock of this type, which is why the tests
        // assert on it before use.
        lock = dynamic_cast<WindowLock*>(childView->getParentLock());
    }
    void TearDown() override {
        // The child goes first because it was built on the parent.
        child.reset();
        parent.reset();
    }

    std::unique_ptr<Window3D> parent, child;
    // Borrowed from the windows above, so none of these may be used once TearDown has run.
    ViewManager* parentView = nullptr;
    ViewManager* childView = nullptr;
    PosableStateBase* parentPose = nullptr;
    PosableStateBase* childPose = nullptr;
    WindowLock* lock = nullptr;
};

TEST_F(WindowLockTest, ASubWindowsViewHoldsAWindowLockThatIsNoCoupling) {
    ASSERT_NE(lock, nullptr);
    EXPECT_STREQ(lock->relationshipClass(), "WindowLock");
    EXPECT_EQ(lock->getOwner(-1), childPose);
    EXPECT_EQ(lock->getTarget(-1), parentPose);
    // Both direction bits, 0x1000000 and 0x2000000, are on from the start with no coupling bits
    // beside them. Later tests therefore add couplings without naming a direction.
    EXPECT_EQ(childView->parentLockState(), 0x3000000);

    RelationshipManager* manager = RelationshipManager::instance();
    // The caller owns the returned list, hence the unique_ptr. The lock does exist at this point,
    // yet this search must not report it.
    std::unique_ptr<RelationshipList> couplings(manager->findLocksBetween(childPose, parentPose));
    EXPECT_EQ(couplings->getCount(), 0);
    // The poses are passed in the opposite order to owner and target, and the lock is still found.
    std::unique_ptr<RelationshipList> between(manager->findBetween(parentPose, childPose));
    EXPECT_EQ(between->getCount(), 1);
    EXPECT_EQ(between->first(), lock);
}

TEST_F(WindowLockTest, AbsoluteTranslationSnapsTheChildToTheParentAndFollowsIt) {
    ASSERT_NE(lock, nullptr);
    parentPose->setPositionXYZ(1, 2, 3, CURRENT | POSITION);
    childPose->setPositionXYZ(-5, -5, -5, CURRENT | POSITION);
    childView->lockToParentBits(0x1001500);
    EXPECT_EQ(windowPosition(childPose), (WindowPosition{1, 2, 3}));
    // No further call on the lock: moving the parent is enough to carry the child along.
    parentPose->setPositionXYZ(4, 5, 6, CURRENT | POSITION);
    EXPECT_EQ(windowPosition(childPose), (WindowPosition{4, 5, 6}));
}

TEST_F(WindowLockTest, RelativeScaleKeepsTheRatioAndNeverInverts) {
    ASSERT_NE(lock, nullptr);
    parentPose->setScale(2, CURRENT | SCALE);
    childPose->setScale(0.4, CURRENT | SCALE);
    childView->lockToParentBits(0x2a);
    // The ratio is child over parent, 0.4 / 2 = 0.2, so a parent scale of 4 gives the child 4 *
    // 0.2 = 0.8.
    EXPECT_DOUBLE_EQ(lock->getScaleRatio(), 0.2);
    EXPECT_DOUBLE_EQ(childPose->getScale(0x80003f), 0.4);  // nothing moves when set
    parentPose->setScale(4, CURRENT | SCALE);
    EXPECT_DOUBLE_EQ(childPose->getScale(0x80003f), 0.8);
    // Both directions: the child drives the parent by the same ratio.
    childPose->setScale(1.6, CURRENT | SCALE);
    // Going back divides, 1.6 / 0.2 = 8. Multiplying by an unturned ratio would give 0.32.
    EXPECT_DOUBLE_EQ(parentPose->getScale(0x80003f), 8);
}

TEST_F(WindowLockTest, ReleasingBitsReappliesWhatIsLeft) {
    ASSERT_NE(lock, nullptr);
    parentPose->setPositionXYZ(1, 0, 0, CURRENT | POSITION);
    childView->lockToParentBits(0x1500);
    EXPECT_EQ(windowPosition(childPose), (WindowPosition{1, 0, 0}));
    // Without the child's drive, the child may be moved by hand...
    childView->unlockFromParentBits(0x2000000);
    childPose->setPositionXYZ(9, 9, 9, CURRENT | POSITION);
    EXPECT_EQ(windowPosition(parentPose), (WindowPosition{1, 0, 0}));
    EXPECT_EQ(windowPosition(childPose), (WindowPosition{9, 9, 9}));
    // ... until a release sets what is left again: it snaps back.
    childView->unlockFromParentBits(0x2a);
    EXPECT_EQ(windowPosition(childPose), (WindowPosition{1, 0, 0}));
    // Starts as 0x3000000, gains 0x1500, then loses 0x2000000, which leaves 0x1001500.
    EXPECT_EQ(lock->getLockMask(), 0x1001500u);
    EXPECT_EQ(lock->getSavedMask(), 0u);
}

TEST_F(WindowLockTest, FollowParentAndResetGoThroughTheLock) {
    ASSERT_NE(lock, nullptr);
    parentPose->setPositionXYZ(3, 0, 0, CURRENT | POSITION);
    childView->followParent(0x1000000 | 0x1500);
    EXPECT_EQ(windowPosition(childPose), (WindowPosition{3, 0, 0}));
    childView->lockToParentBits(0x2a);
    // Clears the couplings gathered above but keeps both direction bits, so the lock is back in
    // its starting state.
    childView->reset();
    EXPECT_EQ(childView->parentLockState(), 0x3000000);
    EXPECT_EQ(lock->getLockMask(), 0x3000000u);

    // Another parent view: the lock's target moves to it.
    Window3D other("");
    childView->setParentView(other.getViewManager());
    // Read through the pointer taken in SetUp, so a change of parent view has to retarget the
    // existing lock and not replace it.
    EXPECT_EQ(lock->getTarget(-1), other.getViewManager()->getPosableState());
}

TEST_F(WindowLockTest, RelativeAnglesTurnTheOffsetIntoTheTargetsFrameOnce) {
    ASSERT_NE(lock, nullptr);
    parentPose->setPitchHeading(0, 90, CURRENT | ORIENTATION);
    childPose->setPositionXYZ(0, 10, 0, CURRENT | POSITION);
    childView->lockToParentBits(0x2a00 | 0x80000);
    const double* offset = lock->getTranslationOffset();
    // Copied before the second lock call, to compare against the first result and not whatever the
    // pointer shows afterwards.
    const std::vector<double> turned = {offset[0], offset[1], offset[2]};
    EXPECT_NEAR(std::hypot(turned[0], turned[1]), 10, 1e-4);
    // The offset lay along y with length 10, and a heading of 90 moves it onto x. The absolute
    // value accepts either direction of turn.
    EXPECT_NEAR(std::fabs(turned[0]), 10, 1e-4);  // a quarter turn
    // The same coupling again takes the offset afresh: no second turn.
    childView->lockToParentBits(0x80000);
    // Turning the stored offset again would bring it back onto y and x close to 0.
    EXPECT_NEAR(lock->getTranslationOffset()[0], turned[0], 1e-9);
    EXPECT_NEAR(lock->getTranslationOffset()[1], turned[1], 1e-9);
}

TEST(WindowLockAlone, WithoutOwnerOrTargetSettingAndReleasingDoNothing) {
    ObjectPoseState pose(nullptr, "");
    // Declared after the pose it is used with, so it is destroyed before it. The same order holds
    // for the owner below.
    WindowLock empty(nullptr, nullptr, nullptr, 0);
    empty.setLock(0x3001500, &pose);
    EXPECT_EQ(empty.getLockMask(), 0u);
    EXPECT_EQ(empty.getPosableCount(), 0);

    ObjectPoseState owner(nullptr, "");
    // The mask given here is dropped because there is no target, while the owner still counts as
    // one posable.
    WindowLock ownerOnly(nullptr, &owner, nullptr, 0x3002a00);
    EXPECT_EQ(ownerOnly.getLockMask(), 0u);
    ownerOnly.setLock(0x2a, nullptr);
    ownerOnly.releaseLock(0x2a);
    EXPECT_EQ(ownerOnly.getLockMask(), 0u);
    EXPECT_EQ(ownerOnly.getPosableCount(), 1);
}

}  // namespace
