// A pose as plain values (position, orientation, scale) and the pose mask
// that selects its attributes and value classes. Records are copied freely.
#pragma once

#include <cstdint>

// Orientation kinds: what o0..o3 mean.
enum OrientationKind : short {
    ORIENTATION_QUATERNION = 0,    // o0 scalar part, o1..o3 vector part
    ORIENTATION_ANGLE_AXIS = 1,    // o0 angle in degrees, o1..o3 the axis
    ORIENTATION_PITCH_HEADING = 2  // o1 pitch, o2 heading, o3 roll (degrees); o0 carried along
};

struct Orientation {
    short kind = ORIENTATION_PITCH_HEADING;
    double o0 = 0, o1 = 0, o2 = 0, o3 = 0;

    // The identity of a kind: o0 = 1 for quaternions, all zero otherwise.
    static Orientation identity(short kind);
};

// Pose mask bits. Every attribute owns two adjacent bits (scale three
// pairs) and is selected when either is set; couplings use the lower bit
// of a pair for an absolute and the upper one for a relative coupling.
namespace PoseMask {
constexpr std::uint32_t SCALE = 0x3f;
constexpr std::uint32_t MINIMUM = 0x40;
constexpr std::uint32_t MAXIMUM = 0x80;
constexpr std::uint32_t X = 0x300;
constexpr std::uint32_t Y = 0xc00;
constexpr std::uint32_t Z = 0x3000;
constexpr std::uint32_t PREFERRED = 0x4000;
constexpr std::uint32_t PITCH = 0x30000;
constexpr std::uint32_t HEADING = 0xc0000;
constexpr std::uint32_t ROLL = 0x300000;
constexpr std::uint32_t HOME = 0x400000;
constexpr std::uint32_t CURRENT = 0x800000;
// The values came from a wrapper's support, not from a setter.
constexpr std::uint32_t REFRESH = 0x1000000;

constexpr std::uint32_t POSITION = 0x3f00;
constexpr std::uint32_t ORIENTATION = 0x3f0000;
constexpr std::uint32_t ATTRIBUTES = 0x3f3f3f;
constexpr std::uint32_t CLASSES = 0xc0c0c0;
constexpr std::uint32_t EVERYTHING = 0xffffff;
constexpr std::uint32_t ALL_CURRENT = 0xbf3f3f;
constexpr std::uint32_t ALL_HOME = 0x7f3f3f;

// One letter of a value descriptor ("xyzhprsS" attributes, "CmMPH"
// classes): the bits it names and whether it is a value class.
struct Letter {
    char letter;
    std::uint32_t bits;
    bool isClass;
};
// The descriptor letter, or null for any other character.
const Letter* findLetter(char letter);
// The class letter that names the class of a mask, in the order home,
// minimum, maximum, preferred; 0 for the current class.
char classLetter(std::uint32_t mask);
}  // namespace PoseMask

struct PoseRecord {
    double x = 0, y = 0, z = 0;
    Orientation orientation;
    double scale = 1;

    // a += b for the selected attributes (scales multiply); orientations
    // only when their kinds agree.
    static void addMasked(PoseRecord& a, const PoseRecord& b, std::uint32_t mask);
    // a -= b likewise (scales divide).
    static void subtractMasked(PoseRecord& a, const PoseRecord& b, std::uint32_t mask);
    // Multiplies the selected coordinates, angles and the scale.
    static void scaleMasked(PoseRecord& a, float factor, std::uint32_t mask);
    // Heading and pitch looking along the direction, roll 0 (single precision).
    static void setOrientationFromDirection(PoseRecord& a, const double direction[3]);
};
