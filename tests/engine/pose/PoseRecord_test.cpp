// Pose records and the pose mask: descriptor letters, class letters and
// the masked arithmetic on records.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/pose/PoseRecord.h"

using namespace PoseMask;

namespace {

// Letters come in two sorts: attributes, which say what part of a pose is meant, and classes,
// which say which pose. Both s and S stand for the same scale bits.
TEST(PoseMask, DescriptorLettersAndTheirBits) {
    struct Case {
        char letter;
        std::uint32_t bits;
        bool isClass;
    };
    const Case cases[] = {{'x', 0x300, false},     {'y', 0xc00, false},    {'z', 0x3000, false},
                          {'h', 0xc0000, false},   {'p', 0x30000, false},  {'r', 0x300000, false},
                          {'s', 0x3f, false},      {'S', 0x3f, false},     {'C', 0x800000, true},
                          {'m', 0x40, true},       {'M', 0x80, true},      {'P', 0x4000, true},
                          {'H', 0x400000, true}};
    for (const Case& c : cases) {
        const Letter* letter = findLetter(c.letter);
        ASSERT_NE(letter, nullptr) << c.letter;
        EXPECT_EQ(letter->bits, c.bits) << c.letter;
        EXPECT_EQ(letter->isClass, c.isClass) << c.letter;
    }
    // Case matters, so X is no letter although x is, and the terminating null of a descriptor must
    // not match either.
    for (char other : {'q', 'X', ' ', '\0'})
        EXPECT_EQ(findLetter(other), nullptr) << static_cast<int>(other);
    // Groups are made of the attribute and class bits.
    EXPECT_EQ(POSITION | ORIENTATION | SCALE, ATTRIBUTES);
    // The class group also holds the bit 0x8000, which none of the letters above stands for.
    EXPECT_EQ(CURRENT | HOME | MAXIMUM | MINIMUM | PREFERRED | 0x8000, CLASSES);
    EXPECT_EQ(ALL_CURRENT, CURRENT | ATTRIBUTES);
    EXPECT_EQ(ALL_HOME, HOME | ATTRIBUTES);
}

TEST(PoseMask, TheClassLetterOfAMask) {
    // Attribute bits are ignored, and when several classes are set the order is H, then m, then M.
    // A mask with only the current class gives 0.
    EXPECT_EQ(classLetter(HOME | MINIMUM | X), 'H');
    EXPECT_EQ(classLetter(MINIMUM | MAXIMUM), 'm');
    EXPECT_EQ(classLetter(MAXIMUM), 'M');
    EXPECT_EQ(classLetter(PREFERRED), 'P');
    EXPECT_EQ(classLetter(CURRENT | X), 0);
}

// Pitch, heading and roll go to o1, o2 and o3; o0 and the orientation kind keep their defaults.
PoseRecord record(double x, double y, double z, double pitch, double heading, double roll,
                  double scale) {
    PoseRecord r;
    r.x = x;
    r.y = y;
    r.z = z;
    r.orientation.o1 = pitch;
    r.orientation.o2 = heading;
    r.orientation.o3 = roll;
    r.scale = scale;
    return r;
}

TEST(PoseRecord, MaskedArithmeticTouchesOnlyTheSelection) {
    PoseRecord a = record(1, 2, 3, 10, 20, 30, 2);
    const PoseRecord b = record(1, 1, 1, 1, 1, 1, 4);
    // Scale is a factor, so adding multiplies it: 2 * 4 = 8. Subtracting divides it back to 2,
    // while x and heading are plainly added and subtracted.
    PoseRecord::addMasked(a, b, X | HEADING | SCALE);
    EXPECT_EQ(a.x, 2);
    EXPECT_EQ(a.y, 2);
    EXPECT_EQ(a.orientation.o2, 21);
    EXPECT_EQ(a.orientation.o1, 10);
    EXPECT_EQ(a.scale, 8);
    PoseRecord::subtractMasked(a, b, X | HEADING | SCALE);
    EXPECT_EQ(a.x, 1);
    EXPECT_EQ(a.orientation.o2, 20);
    EXPECT_EQ(a.scale, 2);
    // Here each selected part is multiplied by 0.5, so z goes from 3 to 1.5, roll from 30 to 15
    // and scale from 2 to 1.
    PoseRecord::scaleMasked(a, 0.5f, Z | ROLL | SCALE);
    EXPECT_EQ(a.z, 1.5);
    EXPECT_EQ(a.orientation.o3, 15);
    EXPECT_EQ(a.orientation.o2, 20);
    EXPECT_EQ(a.scale, 1);

    // Orientations of different kinds are not added; other kinds add all
    // three vector parts.
    PoseRecord axis = record(0, 0, 0, 1, 2, 3, 1);
    // Now differs from the kind in a, so the first addition below must leave a's pitch at 10.
    axis.orientation.kind = ORIENTATION_ANGLE_AXIS;
    axis.orientation.o0 = 45;
    PoseRecord::addMasked(a, axis, ORIENTATION);
    EXPECT_EQ(a.orientation.o1, 10);
    PoseRecord axis2 = axis;
    // Only pitch is selected, yet the angle doubles to 90 and o3 to 6, because the parts of an
    // angle and axis have no meaning one by one.
    PoseRecord::addMasked(axis2, axis, PITCH);
    EXPECT_EQ(axis2.orientation.o0, 90);
    EXPECT_EQ(axis2.orientation.o3, 6);
}

TEST(PoseRecord, OrientationFromADirection) {
    PoseRecord r;
    const double eastAndDown[3] = {1, 0, -1};
    PoseRecord::setOrientationFromDirection(r, eastAndDown);
    EXPECT_EQ(r.orientation.kind, ORIENTATION_PITCH_HEADING);
    // Heading is measured from +y towards +x, so east is 90. Pitch is positive downwards, hence 45
    // for equal parts east and down.
    EXPECT_NEAR(r.orientation.o2, 90, 1e-5);
    EXPECT_NEAR(r.orientation.o1, 45, 1e-5);
    EXPECT_EQ(r.orientation.o3, 0);
    const double south[3] = {0, -2, 0};
    PoseRecord::setOrientationFromDirection(r, south);
    // 180 and -180 both point south, so either sign passes. The vector has length 2, which shows
    // that it need not be normalized.
    EXPECT_NEAR(std::fabs(r.orientation.o2), 180, 1e-5);
    EXPECT_NEAR(r.orientation.o1, 0, 1e-5);
}

TEST(Orientation, IdentityOfEachKind) {
    // A quaternion without rotation has 1 in its scalar part, whereas in angle-axis form o0 is the
    // angle and must be 0.
    EXPECT_EQ(Orientation::identity(ORIENTATION_QUATERNION).o0, 1);
    EXPECT_EQ(Orientation::identity(ORIENTATION_ANGLE_AXIS).o0, 0);
    EXPECT_EQ(Orientation::identity(ORIENTATION_PITCH_HEADING).kind, ORIENTATION_PITCH_HEADING);
}

}  // namespace
