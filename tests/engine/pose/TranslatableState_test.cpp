// Translate-only and exaggerating poses: two position classes, the
// exaggeration reported as their scale, and their transforms.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/pose/ExaggeratableState.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/pose/TranslatableState.h"
#include "tests/engine/pose/PosableTestSupport.h"
#include "utilities/DottedAddress.h"

#include "tests/engine/pose/PoseTransformSupport.h"

using namespace PoseMask;

namespace {

// Checks two pose states, one that keeps only a position and one that adds a single scale, the
// exaggeration. Both hold a current and a home value, and a bit mask in each call picks the class
// and the parts meant. The tests follow masks through setters, getters and the user's
// notifications, then swap one kind of state for another inside its user. The last two need an
// offscreen GL context and compare the transforms with worked points and with a matrix made on the
// CPU.
TEST(TranslatableState, KeepsCurrentAndHomePositionsOnly) {
    ListeningUser user;
    auto* pose = new TranslatableState(&user, "");
    user.setPosableState(pose);

    for (std::uint32_t mask : {0x803f00u, 0x403f00u}) {
        const double* xyz = pose->getPosition(mask);
        ASSERT_NE(xyz, nullptr);
        EXPECT_EQ(xyz[0], 0);
        EXPECT_EQ(xyz[2], 0);
    }
    EXPECT_EQ(pose->getPosition(0x833f00), nullptr);  // names pitch as well

    // The mask names home only, so the user hears exactly that mask and the current position stays
    // at 0.
    pose->setPositionXYZ(1, 2, 3, 0x403f00);
    EXPECT_EQ(user.masks, (std::vector<std::uint32_t>{0x403f00}));
    EXPECT_EQ(pose->getPosition(CURRENT | POSITION)[0], 0);
    EXPECT_EQ(pose->getPosition(HOME | POSITION)[1], 2);

    // Orientation and scale find no record: nothing changes or is heard.
    Orientation angles;
    angles.o2 = 10;
    pose->setOrientation(angles, ALL_CURRENT);
    pose->setScale(5, ALL_CURRENT);
    // Still the one mask from the position call above: the two setters were dropped silently, and
    // a scale that is not kept reads as 0.
    EXPECT_EQ(user.masks.size(), 1u);
    EXPECT_EQ(pose->getScale(ALL_CURRENT), 0);

    // Whole records still reach the position, and reads of it.
    PoseRecord record;
    record.x = 7;
    record.scale = 9;
    pose->setPoseRecord(record, ALL_CURRENT);
    EXPECT_EQ(pose->getPosition(CURRENT | POSITION)[0], 7);
    PoseRecord back;
    // The -1 values mark fields that the state does not keep. Reading must leave them as the
    // caller had them, while y receives the 2 set as home earlier.
    back.orientation.o2 = -1;
    back.scale = -1;
    pose->getPoseInto(back, ALL_HOME);
    EXPECT_EQ(back.y, 2);
    EXPECT_EQ(back.orientation.o2, -1);
    EXPECT_EQ(back.scale, -1);
}

TEST(TranslatableState, SupportedMasksOfTheKinds) {
    TranslatableState translate(nullptr, "");
    ExaggeratableState exaggerate(nullptr, "");
    struct Case {
        std::uint32_t asked, translate, exaggerate;
    };
    const Case cases[] = {
        {0xffffff, 0x803f00, 0x803f3f},
        {0x7f3f3f, 0x403f00, 0x403f3f},
        {0x3f3fff & ~CURRENT, 0, 0},  // limits only
        {0x3f3f3f, 0, 0},             // no class
    };
    // A request that names both classes is answered for current alone: 0xffffff becomes 0x803f00.
    // Without the current bit, 0x7f3f3f falls to home, 0x403f00. The exaggerating kind adds the
    // scale bits 0x3f, and with no class bit nothing is left.
    for (const Case& c : cases) {
        EXPECT_EQ(translate.supportedMask(c.asked), c.translate) << std::hex << c.asked;
        EXPECT_EQ(exaggerate.supportedMask(c.asked), c.exaggerate) << std::hex << c.asked;
    }
    EXPECT_STREQ(translate.kindWord(), "translate");
    EXPECT_STREQ(exaggerate.kindWord(), "exaggerate");
}

TEST(ExaggeratableState, TheExaggerationIsItsScale) {
    ListeningUser user;
    auto* pose = new ExaggeratableState(&user, "");
    user.setPosableState(pose);
    EXPECT_EQ(pose->getScale(0x80003f), 1);
    pose->setScale(2, 0x80003f);
    pose->setScale(2, 0x80003f);
    // The second call sets the value already there, so its scale bits drop out of the mask, yet
    // the user is still told, with the class bit alone.
    EXPECT_EQ(user.masks, (std::vector<std::uint32_t>{0x80003f, 0x800000}));
    EXPECT_EQ(pose->getScale(0x80003f), 2);
    // Scaling multiplies the stored value, 2 * 1.5 = 3, and touches only the class in the mask.
    pose->scaleBy(1.5, 0x80003f);
    EXPECT_EQ(pose->getScale(0x80003f), 3);
    EXPECT_EQ(pose->getScale(0x40003f), 1);  // home untouched
    pose->setScale(4, 0x40003f);
    EXPECT_EQ(pose->getScale(0x40003f), 4);

    double scale = 0;
    double xyz[3] = {-1, -1, -1};
    // A null pointer skips that part. The position starts at -1 so that the 0 read back shows it
    // was written.
    pose->getPoseParts(xyz, nullptr, &scale, ALL_CURRENT);
    EXPECT_EQ(scale, 3);
    EXPECT_EQ(xyz[0], 0);
}

TEST(TranslatableState, SubstitutingKeepsThePlaceAndTheValues) {
    ListeningUser user;
    auto* object = new ObjectPoseState(&user, "substituted");
    user.setPosableState(object);
    object->setPositionXYZ(5, 6, 7, CURRENT | POSITION);
    object->setScale(2.5, CURRENT | SCALE);

    // Constructing from an existing state puts the new one in its place: the user now points to
    // it, and the position comes along.
    auto* translate = new TranslatableState(object, CopyValues::Yes);
    EXPECT_EQ(user.getPosableState(), translate);
    EXPECT_EQ(translate->getUser(), &user);
    const double* xyz = translate->getPosition(CURRENT | POSITION);
    EXPECT_EQ(xyz[0], 5);
    EXPECT_EQ(xyz[1], 6);
    EXPECT_EQ(xyz[2], 7);

    // The object's scale becomes the exaggeration when it is substituted again.
    auto* back = new ObjectPoseState(translate, CopyValues::Yes);
    // The translate-only state in between kept no scale, so 2.5 has to be set again before the
    // next substitution can carry it over.
    back->setScale(2.5, CURRENT | SCALE);
    auto* exaggerate = new ExaggeratableState(back, CopyValues::Yes);
    EXPECT_EQ(exaggerate->getScale(0x80003f), 2.5);
    EXPECT_EQ(exaggerate->getPosition(CURRENT | POSITION)[2], 7);
    // The name given to the first state has survived three substitutions.
    EXPECT_EQ(exaggerate->getAddress()->getName(), "substituted");

    // Without copying it is a fresh state of its own.
    ExaggeratableState fresh(exaggerate, CopyValues::No);
    // With CopyValues::No the new state takes over neither the address nor the place in the user,
    // and it gets a manager index of its own.
    EXPECT_NE(fresh.getManagerIndex(), exaggerate->getManagerIndex());
    EXPECT_EQ(fresh.getAddress(), nullptr);
    EXPECT_EQ(user.getPosableState(), exaggerate);
}

class TranslatableTransform : public OffscreenGLSuite {};

TEST_F(TranslatableTransform, TranslatesAndExaggerates) {
    REQUIRE_OFFSCREEN_GL(*gl);
    TranslatableState translate(nullptr, "");
    translate.setPositionXYZ(1, 2, 3, CURRENT | POSITION);
    EXPECT_POINT_NEAR(transformed(translate, nullptr, 1, 1, 1), 2, 3, 4);

    ExaggeratableState exaggerate(nullptr, "");
    exaggerate.setPositionXYZ(0, 0, 10, CURRENT | POSITION);
    exaggerate.setScale(3, 0x80003f);
    // The exaggeration stretches the translation's height too.
    EXPECT_POINT_NEAR(transformed(exaggerate, nullptr, 0, 0, 0), 0, 0, 30);
    // The translation comes first and the stretch after it, on height only: (1 + 10) * 3 = 33,
    // while x stays 1.
    EXPECT_POINT_NEAR(transformed(exaggerate, nullptr, 1, 0, 1), 1, 0, 33);
}

// The matrix made on the CPU holds the very bits the GL makes: children
// loaded with it draw exactly as under applyTransform.
TEST_F(TranslatableTransform, CpuMatrixHoldsTheGlBits) {
    REQUIRE_OFFSCREEN_GL(*gl);
    // At 4.4e6 neighbouring floats are 0.5 apart, so the fractions here are rounded away, and both
    // paths must round alike. The -0.0 matters because the comparison is by bytes, which tells it
    // from 0.0.
    const double places[][3] = {{0, 0, 0},       {1, 2, 3},          {-123.456, 7.1e-8, 9876.54321},
                                {4.4e6 + 0.3, 5.1e6 - 0.7, -2.5e3}, {1e-30, -0.0, 3e30}};
    const float exaggerations[] = {1.0f, 3.0f, 0.37f, -2.0f, 1e-3f};
    // Loads identity first so that the matrix read back is the pose's transform alone; the push
    // and pop leave the caller's matrix as it was.
    auto glMatrix = [](PosableStateBase& pose, float out[16]) {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        pose.applyTransform(nullptr);
        glGetFloatv(GL_MODELVIEW_MATRIX, out);
        glPopMatrix();
    };
    for (const auto& at : places) {
        TranslatableState translate(nullptr, "");
        translate.setPositionXYZ(at[0], at[1], at[2], CURRENT | POSITION);
        float fromGl[16], fromCpu[16];
        glMatrix(translate, fromGl);
        // An ASSERT, since fromCpu holds nothing to compare unless the call succeeds.
        ASSERT_TRUE(translate.transformMatrix(nullptr, fromCpu));
        EXPECT_EQ(0, std::memcmp(fromGl, fromCpu, sizeof fromGl)) << at[0] << " " << at[1] << " " << at[2];
        for (float e : exaggerations) {
            ExaggeratableState exaggerate(nullptr, "");
            exaggerate.setPositionXYZ(at[0], at[1], at[2], CURRENT | POSITION);
            exaggerate.setScale(e, 0x80003f);
            glMatrix(exaggerate, fromGl);
            ASSERT_TRUE(exaggerate.transformMatrix(nullptr, fromCpu));
            EXPECT_EQ(0, std::memcmp(fromGl, fromCpu, sizeof fromGl)) << at[0] << " " << at[1] << " " << at[2]
                                                                      << " exaggerated " << e;
        }
    }
}

}  // namespace
