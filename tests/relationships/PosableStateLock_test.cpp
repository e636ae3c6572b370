// Locks between real poses, driven through the relationship manager with
// the program's main window current: absolute and relative couplings,
// directions, dynamic re-basing, windows' inverse scale, localized
// offsets (and their frame changes against OpenGL's own), release and
// restore, and the end of a lock with its poses.

#include "tests/relationships/MainWindowContext.h"

#include <sstream>

#include "engine/scene/ObjectPoseState.h"
#include "engine/pose/TranslatableState.h"
#include "engine/view/ViewManager.h"
#include "engine/view/WindowPoseState.h"
#include "relationships/PosableStateLock.h"
#include "relationships/RelationshipManager.h"
#include "tests/engine/pose/PosableTestSupport.h"
#include "wq/Wq_Matrix4.h"

// After the engine's headers: X11's macros would clash with them.
#include <GL/gl.h>
#include <GL/glx.h>

using namespace PoseMask;

namespace {

class PosableStateLockTest : public MainWindowContext {
protected:
    // Returns a copy of the three numbers, so that a position can be compared as a whole and kept
    // while the pose moves on.
    static std::vector<double> position(PosableStateBase& pose) {
        const double* xyz = pose.getPosition(CURRENT | POSITION);
        return {xyz[0], xyz[1], xyz[2]};
    }
    static double heading(PosableStateBase& pose) { return pose.getAngles(ALL_CURRENT)[1]; }
};

using Position = std::vector<double>;

TEST_F(PosableStateLockTest, AbsoluteTranslationSnapsAndFollowsOneWay) {
    ObjectPoseState source(nullptr, ""), coupled(nullptr, "");
    source.setPositionXYZ(1, 2, 3, CURRENT | POSITION);
    // Building the lock already applies it: the coupled pose jumps to the source before anything
    // changes.
    PosableStateLock lock(nullptr, &source, &coupled, 0x2001500);  // "T"
    EXPECT_EQ(position(coupled), (Position{1, 2, 3}));
    source.setPositionXYZ(4, 5, 6, CURRENT | POSITION);
    EXPECT_EQ(position(coupled), (Position{4, 5, 6}));
    // The lock has only the direction from source to coupled, so moving the coupled pose by hand
    // must not reach the source.
    coupled.setPositionXYZ(0, 0, 0, CURRENT | POSITION);
    EXPECT_EQ(position(source), (Position{4, 5, 6}));
    EXPECT_EQ(lock.getOwner(-1), &source);
    EXPECT_EQ(lock.getTarget(-1), &coupled);
    EXPECT_EQ(lock.getPosableCount(), 2);
}

TEST_F(PosableStateLockTest, RelativeCouplingsKeepTheirOffsets) {
    ObjectPoseState source(nullptr, ""), coupled(nullptr, "");
    source.setPositionXYZ(1, 0, 0, CURRENT | POSITION);
    source.setPitchHeading(0, 10, ALL_CURRENT);
    source.setScale(2, CURRENT | SCALE);
    coupled.setPitchHeading(0, 30, ALL_CURRENT);
    coupled.setScale(4, CURRENT | SCALE);
    // A relative coupling records the difference at this moment: the position offset is 1 in x,
    // the headings differ by 20, and the scale ratio is source over coupled, 2 / 4 = 0.5.
    PosableStateLock lock(nullptr, &source, &coupled, 0x2000000 | 0x2a00 | 0x80000 | 0x2a);  // "t h s"
    EXPECT_EQ(position(coupled), (Position{0, 0, 0}));  // nothing moves at lock time
    EXPECT_EQ(heading(coupled), 30);
    EXPECT_EQ(lock.getScaleRatio(), 0.5);

    source.beginChange();
    source.setPositionXYZ(5, 1, 0, CURRENT | POSITION);
    source.setPitchHeading(0, 50, ALL_CURRENT);
    source.setScale(3, CURRENT | SCALE);
    source.endChange();
    // The recorded differences are applied to the new source values: heading 50 + 20 = 70, and
    // scale 3 / 0.5 = 6.
    EXPECT_EQ(heading(coupled), 70);
    EXPECT_EQ(coupled.getScale(0x80003f), 6);
    // With a scale coupling the translation offset grows with the scale.
    const Position moved = position(coupled);
    // The source's scale went from 2 to 3, a factor of 1.5, so the offset of 1 in x became 1.5 and
    // is taken off the source's 5. In y the offset was 0, so the source's 1 passes through
    // unchanged.
    EXPECT_DOUBLE_EQ(moved[0], 5 - 1.5);
    EXPECT_DOUBLE_EQ(moved[1], 1);
}

TEST_F(PosableStateLockTest, TwoWayAndReverseCouplings) {
    ListeningUser sourceUser, coupledUser;
    auto* source = new ObjectPoseState(&sourceUser, "");
    sourceUser.setPosableState(source);
    auto* coupled = new ObjectPoseState(&coupledUser, "");
    coupledUser.setPosableState(coupled);
    coupled->setPositionXYZ(7, 0, 0, CURRENT | POSITION);

    // The mask holds both direction bits, 0x2000000 and 0x1000000. At lock time the reverse one
    // wins, so the source goes to 7 instead of the coupled pose going to 0.
    auto* twoWay = new PosableStateLock(nullptr, source, coupled, 0x3001500);  // "+T"
    EXPECT_EQ(position(*source), (Position{7, 0, 0}));  // the source snaps to the coupled
    // Emptied so that the count below covers the next change alone. One entry means the source was
    // told once, although the lock also runs from source back to coupled.
    sourceUser.masks.clear();
    coupled->setPositionXYZ(8, 0, 0, CURRENT | POSITION);
    EXPECT_EQ(position(*source), (Position{8, 0, 0}));
    EXPECT_EQ(sourceUser.masks.size(), 1u);  // the echo does not bounce back
    coupledUser.masks.clear();
    source->setPositionXYZ(9, 0, 0, CURRENT | POSITION);
    EXPECT_EQ(position(*coupled), (Position{9, 0, 0}));
    EXPECT_EQ(coupledUser.masks.size(), 1u);
    // Must go before the next lock is made. Its forward direction would otherwise still carry the
    // source's last move to the coupled pose, and the final check would fail.
    delete twoWay;

    // With only the reverse bit the roles turn round: the pose given as source is driven, and its
    // own moves stay its own.
    PosableStateLock reverse(nullptr, source, coupled, 0x1001500);  // "<T"
    coupled->setPositionXYZ(1, 1, 1, CURRENT | POSITION);
    EXPECT_EQ(position(*source), (Position{1, 1, 1}));
    source->setPositionXYZ(2, 2, 2, CURRENT | POSITION);
    EXPECT_EQ(position(*coupled), (Position{1, 1, 1}));
}

TEST_F(PosableStateLockTest, ADynamicLockLetsTheDrivenSideBeMoved) {
    ObjectPoseState source(nullptr, ""), coupled(nullptr, "");
    coupled.setPositionXYZ(1, 0, 0, CURRENT | POSITION);
    PosableStateLock lock(nullptr, &source, &coupled, 0x22002a00);  // "dt"
    // The lock began with an offset of -1 in x, source minus coupled. Moving the driven pose to 10
    // re-bases it to -10, so the source's step in y gives (10, 1, 0); the first offset would have
    // pulled the pose back to (1, 1, 0).
    coupled.setPositionXYZ(10, 0, 0, CURRENT | POSITION);  // by hand: stays
    EXPECT_EQ(position(coupled), (Position{10, 0, 0}));
    source.setPositionXYZ(0, 1, 0, CURRENT | POSITION);
    EXPECT_EQ(position(coupled), (Position{10, 1, 0}));
}

TEST_F(PosableStateLockTest, AWindowReceivesTheInverseOfAnObjectsScale) {
    ViewManager view(nullptr);
    // The pose belongs to the view, so the reference is good only while the view lives. The view
    // is declared first and therefore outlasts both locks.
    PosableStateBase& window = *view.getPosableState();
    ObjectPoseState object(nullptr, "");
    object.setScale(2, CURRENT | SCALE);
    PosableStateLock lock(nullptr, &object, &window, 0x2000015);  // "S"
    // The window gets one over the object's scale: 2 gives 0.5, and 4 gives 0.25 below.
    EXPECT_EQ(window.getScale(0x80003f), 0.5);
    object.setScale(4, CURRENT | SCALE);
    EXPECT_EQ(window.getScale(0x80003f), 0.25);

    // A relative scale against a window keeps the window where it was.
    ObjectPoseState other(nullptr, "");
    other.setScale(2, CURRENT | SCALE);
    // The first lock still drives this window, but only from the object's side, so a scale set
    // here by hand stays.
    window.setScale(0.5, CURRENT | SCALE);
    PosableStateLock relative(nullptr, &other, &window, 0x200002a);  // "s"
    other.setScale(2, CURRENT | SCALE);
    EXPECT_DOUBLE_EQ(window.getScale(0x80003f), 0.5);
    // Doubling the scale from 2 to 4 halves the window's from 0.5 to 0.25, so the relative
    // coupling is inverse as well.
    other.setScale(4, CURRENT | SCALE);
    EXPECT_DOUBLE_EQ(window.getScale(0x80003f), 0.25);
}

TEST_F(PosableStateLockTest, MergingReleasingAndRestoring) {
    ObjectPoseState source(nullptr, ""), coupled(nullptr, "");
    PosableStateLock lock(nullptr, &source, &coupled, 0x2001500);
    lock.setLock(0x2a00 | 0x40000, nullptr);  // relative translation replaces absolute
    // Setting a lock merges by group: the new translation bits displace the old ones, the
    // direction bit stays, and 0x40000 is added.
    EXPECT_EQ(lock.getLockMask(), 0x2002a00u | 0x40000u);
    EXPECT_EQ(lock.getMask(0x2000000, 0), lock.getLockMask());
    // The lock has no reverse direction, so asking for it gives back the selector alone, without
    // coupling bits.
    EXPECT_EQ(lock.getMask(0x1000000, 0), 0x1000000u);

    lock.setLock(0x1500, nullptr);
    // Clears the low 24 bits, which hold the couplings, and leaves the direction above them. The
    // whole mask from before is kept for restoring.
    lock.releaseLock(0xffffff);
    EXPECT_EQ(lock.getLockMask(), 0x2000000u);
    EXPECT_EQ(lock.getSavedMask(), 0x2001500u | 0x40000u);
    // Moved while released, so the coupled pose stays behind until the restore brings it here.
    source.setPositionXYZ(3, 3, 3, CURRENT | POSITION);
    EXPECT_EQ(position(coupled), (Position{0, 0, 0}));
    lock.restoreLock();  // back, and re-applied at once
    EXPECT_EQ(lock.getLockMask(), 0x2001500u | 0x40000u);
    EXPECT_EQ(position(coupled), (Position{3, 3, 3}));
    // Unlike a release, this takes the direction bit away too.
    lock.clearLock();
    EXPECT_EQ(lock.getLockMask(), 0u);
}

TEST_F(PosableStateLockTest, AbsoluteTranslationAskedOfARelativeLockMakesItAbsolute) {
    ObjectPoseState source(nullptr, ""), coupled(nullptr, "");
    coupled.setPositionXYZ(1, 0, 0, CURRENT | POSITION);
    PosableStateLock lock(nullptr, &source, &coupled, 0x2002a00);
    lock.propagate(&source, 0x1500, true);
    // 0x3f00 is 0x1500 and 0x2a00 together, so it cuts out the translation bits of both sorts and
    // shows that the relative ones are gone.
    EXPECT_EQ(lock.getLockMask() & 0x3f00, 0x1500u);
    EXPECT_EQ(position(coupled), (Position{0, 0, 0}));
    source.setPositionXYZ(2, 0, 0, CURRENT | POSITION);
    // The old offset is no longer used: with it the coupled pose would stand at 3, not 2.
    EXPECT_EQ(position(coupled), (Position{2, 0, 0}));
}

TEST_F(PosableStateLockTest, LocalizedOffsetsTurnWithTheSource) {
    ObjectPoseState source(nullptr, ""), coupled(nullptr, "");
    source.setPitchHeading(0, 90, ALL_CURRENT);  // facing east
    coupled.setPositionXYZ(0, 10, 0, CURRENT | POSITION);  // on its left
    PosableStateLock lock(nullptr, &source, &coupled, 0x2000000 | 0x8000000 | 0x2a00);  // "lt"
    const double* offset = lock.getTranslationOffset();
    // Owner minus target in the owner's frame: its right (+x) side.
    EXPECT_NEAR(offset[0], 10, 1e-5);
    EXPECT_NEAR(offset[1], 0, 1e-5);
    source.setPitchHeading(0, 180, ALL_CURRENT);  // facing south: its left is east
    // Facing south, the owner's right is west, so the offset of 10 to the right is -10 in world x.
    // The target is owner minus offset, which gives +10.
    const Position moved = position(coupled);
    EXPECT_NEAR(moved[0], 10, 1e-5);
    EXPECT_NEAR(moved[1], 0, 1e-5);
    source.setPositionXYZ(1, 1, 0, CURRENT | POSITION);
    const Position followed = position(coupled);
    EXPECT_NEAR(followed[0], 11, 1e-5);
    EXPECT_NEAR(followed[1], 1, 1e-5);
}

TEST_F(PosableStateLockTest, LocalizedLocksNeedNoContext) {
    // As when Tethyra.conf couples poses before any window exists.
    Display* display = glXGetCurrentDisplay();
    ASSERT_NE(display, nullptr);
    // Releases the context. The display has to be fetched before this, because GLX reports none
    // once no context is current.
    ASSERT_TRUE(glXMakeCurrent(display, None, nullptr));
    ASSERT_EQ(glXGetCurrentContext(), nullptr);
    // With the main window gone nothing can make the context current again. Declared before the
    // poses and the lock, it is destroyed after them, so the window stays away for their
    // destruction too.
    HeldChanges noWindow;
    ObjectPoseState source(nullptr, ""), coupled(nullptr, "");
    source.setPitchHeading(0, 90, ALL_CURRENT);
    coupled.setPositionXYZ(0, 10, 0, CURRENT | POSITION);
    PosableStateLock lock(nullptr, &source, &coupled, 0x2000000 | 0x8000000 | 0x2a00);
    EXPECT_EQ(glXGetCurrentContext(), nullptr);
    EXPECT_NEAR(lock.getTranslationOffset()[0], 10, 1e-5);
    EXPECT_NEAR(lock.getTranslationOffset()[1], 0, 1e-5);
}

TEST_F(PosableStateLockTest, FrameChangesMatchOpenGLsRotations) {
    // The test above leaves no context current, and the GL calls here need one.
    ASSERT_TRUE(mainWindow->makeCurrent());
    const double angleSets[][3] = {{0, 90, 0}, {30, 0, 0}, {0, 0, 45}, {10, 200, -35}, {-80, 33, 170}};
    const double offsets[][3] = {{1, 0, 0}, {0, 1, 0}, {3, -4, 5}};
    for (const auto& angles : angleSets) {
        for (bool inverse : {true, false}) {
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            glLoadIdentity();
            if (inverse) {
                // OpenGL multiplies each new rotation on the right, so the last call acts on the
                // vector first. The inverse therefore lists the negated angles in the opposite
                // order to the forward branch. For the first angle set, (1, 0, 0) goes to (0, 1,
                // 0) forward and to (0, -1, 0) inverse.
                glRotated(-angles[1], 0, 0, 1);
                glRotated(-angles[0], 1, 0, 0);
                glRotated(-angles[2], 0, 1, 0);
            } else {
                glRotated(angles[2], 0, 1, 0);
                glRotated(angles[0], 1, 0, 0);
                glRotated(angles[1], 0, 0, 1);
            }
            Wq_Matrix4 readBack;
            // Read before the pop, which brings back the caller's matrix.
            readBack.GetFromGL();
            glPopMatrix();
            for (const auto& offset : offsets) {
                const float v[4] = {static_cast<float>(offset[0]), static_cast<float>(offset[1]),
                                    static_cast<float>(offset[2]), 1};
                float expected[4];
                readBack.MultiplyVector(v, expected);
                // A fresh copy for each run, because rotateOffset works in place.
                double ours[3] = {offset[0], offset[1], offset[2]};
                PosableStateLock::rotateOffset(ours, angles, inverse);
                for (int i = 0; i < 3; ++i)
                    EXPECT_NEAR(ours[i], expected[i], 1e-5)
                        << "angles " << angles[0] << " " << angles[1] << " " << angles[2]
                        << (inverse ? " inverse" : " forward") << " component " << i;
            }
        }
    }
}

TEST_F(PosableStateLockTest, ALockEndsWithEitherPoseAndSurvivesSubstitution) {
    ListeningUser user;
    auto* source = new ObjectPoseState(&user, "");
    user.setPosableState(source);
    auto* coupled = new ObjectPoseState(nullptr, "");
    auto* lock = new PosableStateLock(&user, source, coupled, 0x2001500);
    Watch<PosableStateLock> watch(lock);

    // Constructing the replacement from the source is enough: the lock names it as owner from then
    // on, with no call on the lock itself.
    auto* replacement = new TranslatableState(source, CopyValues::Yes);
    EXPECT_EQ(lock->getOwner(-1), replacement);
    replacement->setPositionXYZ(2, 4, 6, CURRENT | POSITION);
    EXPECT_EQ(position(*coupled), (Position{2, 4, 6}));
    // The arguments are in the opposite order to the lock's own, since either order finds it. The
    // list belongs to the caller, who deletes it.
    RelationshipList* found = RelationshipManager::instance()->findLocksBetween(coupled, replacement);
    EXPECT_EQ(found->first(), lock);
    delete found;

    // Takes the lock with it, so the test must not delete the lock itself; the watch tells that it
    // is gone.
    delete coupled;
    EXPECT_FALSE(watch);
}

TEST_F(PosableStateLockTest, TheInformationPageNamesBothSides) {
    ObjectPoseState source(nullptr, "");
    // No target and an empty mask: the page has to cope with a side that is missing.
    PosableStateLock lonely(nullptr, &source, nullptr, 0);
    lonely.setKind(1);
    std::ostringstream page;
    // The second argument sets the level of the top heading: 2 gives h2, with the two sides one
    // level below.
    lonely.htmlInfo(page, 2);
    const std::string text = page.str();
    EXPECT_EQ(text.rfind("<h2>PosableStateLock:</h2><h3>Owner</h3>", 0), 0u) << text;
    EXPECT_NE(text.find("<h3>Target</h3>None."), std::string::npos) << text;
}

}  // namespace
