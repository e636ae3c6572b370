/*
 * Does masked arithmetic on poses and translates between descriptor letters and mask bits. The
 * masked operations treat position and scale themselves and hand the orientation to eachAngle,
 * which applies their lambda to the slots that the mask selects.
 */
#include "engine/pose/PoseRecord.h"

#include <cmath>

namespace {
constexpr double DEGREES_PER_RADIAN = 180.0 / 3.141592653589793;

// Case matters: 'p' is pitch but 'P' the preferred class, 'h' heading but 'H' home. Only scale
// answers to both cases.
const PoseMask::Letter letters[] = {
    {'x', PoseMask::X, false},        {'y', PoseMask::Y, false},
    {'z', PoseMask::Z, false},        {'h', PoseMask::HEADING, false},
    {'p', PoseMask::PITCH, false},    {'r', PoseMask::ROLL, false},
    {'s', PoseMask::SCALE, false},    {'S', PoseMask::SCALE, false},
    {'C', PoseMask::CURRENT, true},   {'m', PoseMask::MINIMUM, true},
    {'M', PoseMask::MAXIMUM, true},   {'P', PoseMask::PREFERRED, true},
    {'H', PoseMask::HOME, true},
};

// The angle slots o1, o2, o3 and the mask bits that select them.
const std::uint32_t angleBits[3] = {PoseMask::PITCH, PoseMask::HEADING, PoseMask::ROLL};

double* angleSlot(Orientation& o, int i) { return i == 0 ? &o.o1 : i == 1 ? &o.o2 : &o.o3; }

// Applies op to each selected angle (all three for kinds other than
// angles) and to o0.
template <class Op>
void eachAngle(Orientation& a, const Orientation& b, std::uint32_t mask, Op op) {
    const double others[3] = {b.o1, b.o2, b.o3};
    for (int i = 0; i < 3; ++i)
        if (a.kind != ORIENTATION_PITCH_HEADING || (mask & angleBits[i]))
            op(*angleSlot(a, i), others[i]);
    // Runs whatever angle bits are set: adding with HEADING alone changes o2 and o0 and leaves o1
    // and o3.
    op(a.o0, b.o0);
}
}  // namespace

Orientation Orientation::identity(short kind) {
    Orientation o;
    o.kind = kind;
    o.o0 = kind == ORIENTATION_QUATERNION ? 1 : 0;
    return o;
}

const PoseMask::Letter* PoseMask::findLetter(char letter) {
    for (const Letter& entry : letters)
        if (entry.letter == letter)
            return &entry;
    return nullptr;
}

// The first match wins, so a mask with both HOME and MINIMUM gives 'H'. CURRENT is not tested and
// ends at 0.
char PoseMask::classLetter(std::uint32_t mask) {
    if (mask & HOME) return 'H';
    if (mask & MINIMUM) return 'm';
    if (mask & MAXIMUM) return 'M';
    if (mask & PREFERRED) return 'P';
    return 0;
}

void PoseRecord::addMasked(PoseRecord& a, const PoseRecord& b, std::uint32_t mask) {
    if (mask & PoseMask::X) a.x += b.x;
    if (mask & PoseMask::Y) a.y += b.y;
    if (mask & PoseMask::Z) a.z += b.z;
    if ((mask & PoseMask::ORIENTATION) && a.orientation.kind == b.orientation.kind)
        eachAngle(a.orientation, b.orientation, mask, [](double& x, double y) { x += y; });
    // Scales combine as factors, so 2 and 3 give 6 and the default of 1 changes nothing.
    if (mask & PoseMask::SCALE) a.scale *= b.scale;
}

void PoseRecord::subtractMasked(PoseRecord& a, const PoseRecord& b, std::uint32_t mask) {
    if (mask & PoseMask::X) a.x -= b.x;
    if (mask & PoseMask::Y) a.y -= b.y;
    if (mask & PoseMask::Z) a.z -= b.z;
    if ((mask & PoseMask::ORIENTATION) && a.orientation.kind == b.orientation.kind)
        eachAngle(a.orientation, b.orientation, mask, [](double& x, double y) { x -= y; });
    // Reverses the product of addMasked, 6 / 3 giving 2 again; b.scale must not be zero for a
    // finite result.
    if (mask & PoseMask::SCALE) a.scale /= b.scale;
}

void PoseRecord::scaleMasked(PoseRecord& a, float factor, std::uint32_t mask) {
    if (mask & PoseMask::X) a.x *= factor;
    if (mask & PoseMask::Y) a.y *= factor;
    if (mask & PoseMask::Z) a.z *= factor;
    if (mask & PoseMask::ORIENTATION)
        eachAngle(a.orientation, a.orientation, mask,
                  [factor](double& x, double) { x *= factor; });
    if (mask & PoseMask::SCALE) a.scale *= factor;
}

// Heading is measured from +y towards +x, and pitch is negative for a direction with positive z:
// (1, 0, 0) gives heading 90, and (0, 1, 1) gives heading 0 and pitch -45. The length of the
// direction does not matter. Straight up, h is 0 and atan2 still yields pitch -90 with heading 0.
// o0 keeps its value.
void PoseRecord::setOrientationFromDirection(PoseRecord& a, const double direction[3]) {
    const float x = static_cast<float>(direction[0]);
    const float y = static_cast<float>(direction[1]);
    const float z = static_cast<float>(direction[2]);
    const float h = std::sqrt(x * x + y * y);
    a.orientation.kind = ORIENTATION_PITCH_HEADING;
    a.orientation.o2 = std::atan2(x, y) * DEGREES_PER_RADIAN;
    a.orientation.o1 = -std::atan2(z, h) * DEGREES_PER_RADIAN;
    a.orientation.o3 = 0;
}
