/*
 * Moves a target by one vector per step and turns it to face the way it goes. The length comes
 * from the speed operand's scale, the direction from the direction operand's position, or from its
 * angles when that position is zero. Both go into one PoseRecord, which is then applied as far as
 * the effect mask allows. The operands are read again at each step, so setting them through the
 * sub-commands takes effect at the next one.
 */
#include "interactors/VectorAnimator.h"

#include <tcl.h>

#include <cmath>
#include <cstring>

#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"

namespace {

constexpr std::uint32_t currentScale = PoseMask::CURRENT | PoseMask::SCALE;
constexpr std::uint32_t currentPosition = PoseMask::CURRENT | PoseMask::POSITION;
constexpr std::uint32_t currentAngles = PoseMask::CURRENT | PoseMask::ORIENTATION;
constexpr double pi = 3.141592653589793;

const char* const vectorSpeedUsage = "Usage: speed {usage | <pose>}";

Animator* makeVector() { return new VectorAnimator(nullptr, nullptr); }

}  // namespace

VectorAnimator::VectorAnimator(const std::string& name, PosableStateBase* target,
                               PosableStateBase* direction)
    : Animator(target, name, 2) {
    // The order fills the slots: the direction goes in as DIRECTION (0), then an empty one as
    // SPEED (1), which animate reads as length 1.
    addOperand(direction);
    addOperand(nullptr);
}

VectorAnimator::VectorAnimator(PosableStateBase* target, PosableStateBase* direction)
    : Animator(target, 2) {
    addOperand(direction);
    addOperand(nullptr);
}

void VectorAnimator::registerType() {
    if (!record)
        record = registerAnimatorType("VectorAnimator", &makeVector);
}

int VectorAnimator::animate() {
    PosableStateBase* target = getTarget();
    PosableStateBase* direction = getOperand(DIRECTION);
    if (!target)
        return 0;
    double length = 1.0;
    if (PosableStateBase* speed = getOperand(SPEED))
        length = speed->getScale(currentScale);
    if (!direction)
        return 0;

    PoseRecord push;
    const double* d = direction->getPosition(currentPosition);
    const double along[3] = {d ? d[0] : 0.0, d ? d[1] : 0.0, d ? d[2] : 0.0};
    float squared = 0.0f;
    for (double part : along)
        squared += static_cast<float>(part) * static_cast<float>(part);
    if (squared == 0.0f) {
        // At the origin the posable's heading and pitch give the direction.
        const Orientation* facing = direction->getOrientation(currentAngles);
        // Angles of another kind, or none, count as zero, which pushes along +y.
        const bool angles = facing && facing->kind == ORIENTATION_PITCH_HEADING;
        const double pitch = angles ? facing->o1 : 0.0;
        const double heading = angles ? facing->o2 : 0.0;
        const double roll = angles ? facing->o3 : 0.0;
        const float a = static_cast<float>(-pitch * pi / 180.0);
        const float b = static_cast<float>(-heading * pi / 180.0);
        // Heading turns from +y towards +x: at pitch 0 and heading 90, b is -pi/2 and the push is
        // (length, 0, 0).
        push.x = -std::sin(b) * std::cos(a) * length;
        push.y = std::cos(b) * std::cos(a) * length;
        push.z = std::sin(a) * length;
        push.orientation = Orientation::identity(ORIENTATION_PITCH_HEADING);
        push.orientation.o1 = pitch;
        push.orientation.o2 = heading;
        push.orientation.o3 = roll;
    } else {
        // A squared length within a thousandth of 1 is taken as a unit.
        if (squared < 0.999f || squared > 1.001f)
            length /= std::sqrt(static_cast<double>(squared));
        // With position (0, 3, 4) and speed 10, squared is 25, length becomes 2 and the push is
        // (0, 6, 8).
        push.x = static_cast<float>(length * along[0]);
        push.y = static_cast<float>(length * along[1]);
        push.z = static_cast<float>(length * along[2]);
        const double vector[3] = {push.x, push.y, push.z};
        PoseRecord::setOrientationFromDirection(push, vector);
    }

    const std::uint32_t effect = getEffectMask();
    // The calls below may lead to the target's destruction, so the later uses check this watch
    // first.
    Watch<PosableStateBase> alive(target);
    target->beginChange();
    if (effect & PoseMask::POSITION)
        target->offsetPositionXYZ(push.x, push.y, push.z,
                                  (effect & PoseMask::POSITION) | PoseMask::CURRENT);
    if (alive && (effect & PoseMask::ORIENTATION)) {
        double& heading = push.orientation.o2;
        // Heading is brought into -180 to 180: 270 becomes -90, and 540 becomes 180 through fmod.
        heading = std::fmod(heading, 360.0);
        if (heading > 180.0)
            heading -= 360.0;
        else if (heading < -180.0)
            heading += 360.0;
        target->setOrientation(push.orientation, effect);
    }
    // The target's listeners hear one change, and may run scripts:
    // nothing is touched after.
    if (alive)
        target->endChange();
    return 0;
}

int VectorAnimator::HandleInput(int type, Event* event) {
    if (isBreakEvent(type)) {
        // The freeze is given up, but 0 is returned, so the break is not consumed here.
        releaseTargetFreeze();
        return 0;
    }
    return Animator::HandleInput(type, event);
}

// direction <pose>, speed {usage | <pose>}: the direction and speed
// operands; anything else goes to the animator. Empty results; usage texts
// on errors.
int VectorAnimator::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc >= 1) {
        const char* word = argv[0];
        const bool isDirection = std::strcmp(word, "direction") == 0;
        if (isDirection || std::strcmp(word, "speed") == 0) {
            // Only speed has a usage word; "direction usage" is looked up as a pose. A missing
            // argument gives the usage text for either.
            if (argc < 2 || (!isDirection && std::strcmp(argv[1], "usage") == 0)) {
                Tcl_AppendResult(interp, isDirection ? "Usage: direction <pose>" : vectorSpeedUsage,
                                 (char*)nullptr);
                return TCL_ERROR;
            }
            PosableStateBase* posable = nullptr;
            // The operand is set only after the pose resolves, so a failed lookup keeps the old
            // one.
            if (resolvePose(interp, argv[1], posable) != TCL_OK)
                return TCL_ERROR;
            setOperand(posable, isDirection ? DIRECTION : SPEED);
            return TCL_OK;
        }
    }
    return Animator::perform(argc, argv, interp);
}

int VectorAnimator::listCommands(Tcl_Interp* interp) {
    Tcl_AppendResult(interp, "speed direction ", (char*)nullptr);
    return Animator::listCommands(interp);
}
