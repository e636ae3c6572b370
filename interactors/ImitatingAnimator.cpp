/*
 * Moves a target pose a bounded step at a time towards a goal read from two operand poses. Each
 * call of animate builds the goal from the base plus the offset, subtracts the target's current
 * pose, caps the position, orientation and scale parts separately against the same speed, and adds
 * what is left to the target. The moving flag carries over between calls, so that arrival is
 * announced by one event and not by each idle step. Sub-commands and arrow keys change the speed,
 * operands and scale rule that the next step reads.
 */
#include "interactors/ImitatingAnimator.h"

#include <tcl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/base/ScriptNumber.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"

namespace {

constexpr std::uint32_t currentScale = PoseMask::CURRENT | PoseMask::SCALE;

const char* const imitatingSpeedUsage = "Usage: speed {<value> | usage}";

// The angle brought into [-180, 180].
double halfTurn(double degrees) {
    // fmod keeps the sign and leaves less than a full turn, so a single correction is enough: 270
    // becomes -90 and -350 becomes 10. Both 180 and -180 stay as they are.
    double angle = std::fmod(degrees, 360.0);
    if (angle > 180.0)
        angle -= 360.0;
    else if (angle < -180.0)
        angle += 360.0;
    return angle;
}

// The registered kind starts with no target and no poses; animate answers 0 without doing anything
// until it has a target and at least one operand.
Animator* makeImitating() { return new ImitatingAnimator(nullptr, nullptr); }

}  // namespace

ImitatingAnimator::ImitatingAnimator(const std::string& name, PosableStateBase* target,
                                     PosableStateBase* offset)
    : Animator(target, name, 2) {
    initialise(offset);
}

ImitatingAnimator::ImitatingAnimator(PosableStateBase* target, PosableStateBase* offset)
    : Animator(target, 2) {
    initialise(offset);
}

void ImitatingAnimator::initialise(PosableStateBase* offset) {
    // The order fills the slots: the empty base must come first and the offset second, to match
    // BASE and OFFSET.
    addOperand(nullptr);
    addOperand(offset);
}

void ImitatingAnimator::registerType() {
    if (!record)
        record = registerAnimatorType("ImitatingAnimator", &makeImitating);
}

// --- the step ---

int ImitatingAnimator::animate() {
    PosableStateBase* target = getTarget();
    PosableStateBase* base = getOperand(BASE);
    PosableStateBase* offset = getOperand(OFFSET);
    // Either operand can serve alone: without a base, the offset pose itself is the goal.
    // Returning here leaves the moving flag untouched and raises no event.
    if (!target || (!base && !offset))
        return 0;
    const std::uint32_t effect = getEffectMask();

    PoseRecord goal;
    if (base) {
        base->getPoseInto(goal, effect);
        if (offset) {
            PoseRecord shift;
            offset->getPoseInto(shift, effect);
            PoseRecord::addMasked(goal, shift, effect);
        }
    } else {
        offset->getPoseInto(goal, effect);
    }
    PoseRecord current;
    target->getPoseInto(current, effect);
    PoseRecord step = goal;
    PoseRecord::subtractMasked(step, current, effect);

    bool stepMoves = false;
    if (effect & PoseMask::POSITION) {
        // Sums just the axes in the effect mask, so a difference on a masked-out axis uses up none
        // of the speed. The sum is a float, so a tiny difference whose square underflows to zero
        // counts as arrived.
        float squared = 0.0f;
        const std::uint32_t axes[3] = {PoseMask::X, PoseMask::Y, PoseMask::Z};
        const double parts[3] = {step.x, step.y, step.z};
        for (int i = 0; i < 3; ++i) {
            if (effect & axes[i]) {
                const float part = static_cast<float>(parts[i]);
                squared += part * part;
            }
        }
        if (squared != 0.0f) {
            const float distance = std::sqrt(squared);
            double limit = speed;
            // The scale value is a natural logarithm here. At speed 1, a value of 0 gives a limit
            // of 1000, and a value of about 6.9 (ln 1000) gives a limit of 1.
            if (scaleSpeed)
                limit = 1000.0 * speed / std::exp(target->getScale(currentScale));
            // Scaling all parts by one factor keeps the direction: a distance of 10 with a limit
            // of 1 is multiplied by 0.1. A distance within the limit is covered whole, which is
            // how the target arrives instead of creeping closer for ever.
            if (distance > limit)
                PoseRecord::scaleMasked(step, static_cast<float>(limit / distance),
                                        effect & PoseMask::POSITION);
            stepMoves = true;
        }
    }
    if (effect & PoseMask::ORIENTATION) {
        Orientation& turn = step.orientation;
        double magnitude;
        if (turn.kind == ORIENTATION_PITCH_HEADING) {
            double* angles[3] = {&turn.o1, &turn.o2, &turn.o3};
            const std::uint32_t bits[3] = {PoseMask::PITCH, PoseMask::HEADING, PoseMask::ROLL};
            double sum = 0.0;
            for (int i = 0; i < 3; ++i) {
                // Each difference is wrapped before it is measured, so the turn takes the short
                // way: from heading 350 to 10 the raw -340 becomes 20.
                if (effect & bits[i]) {
                    *angles[i] = halfTurn(*angles[i]);
                    sum += *angles[i] * *angles[i];
                }
            }
            // Differences of 3 and 4 degrees combine to 5, a magnitude of 50; at speed 1 the step
            // is then a fiftieth of the turn, 0.1 degree.
            magnitude = 10.0 * std::sqrt(sum);
        } else {
            magnitude = turn.o0;
        }
        if (magnitude != 0.0) {
            if (magnitude > speed)
                PoseRecord::scaleMasked(step, static_cast<float>(speed / magnitude),
                                        effect & PoseMask::ORIENTATION);
            stepMoves = true;
        }
    }
    if (effect & PoseMask::SCALE) {
        // The scale part of the step is a factor, with 1 meaning no change, so its limits are
        // reciprocal. At speed 1 a wanted factor of 2 is cut to about 1.010 and one of 0.5 is
        // raised to about 0.990. Taking a negative speed as 0 keeps the upper limit from falling
        // below the lower one.
        const double most = std::exp(std::max(speed, 0.0f) / 100.0);
        double& ratio = step.scale;
        if (ratio > most)
            ratio = most;
        else if (ratio < 1.0 / most)
            ratio = 1.0 / most;
        if (ratio != 1.0)
            stepMoves = true;
    }

    // The flag starts out true, so an animator already at its goal still announces that on its
    // first step. After the event it stays silent until some step moves the target again.
    if (stepMoves) {
        moving = true;
        // Listeners of the target may run scripts: nothing is touched after.
        target->offsetPoseRecord(step, effect);
    } else if (moving) {
        // Written before the event, whose handlers may delete this animator.
        moving = false;
        if (InputMediator* user = InputMediator::getUser())
            user->trigger(getImitationStabilizedEventType(), static_cast<const Addressable*>(this),
                          static_cast<const Addressable*>(target));
    }
    return 0;
}

// --- input ---

int ImitatingAnimator::HandleInput(int type, Event* event) {
    // Must come before the test for user events, which hands them straight to the animator. The
    // answer 0 leaves the event unconsumed.
    if (isBreakEvent(type)) {
        releaseTargetFreeze();
        return 0;
    }
    if (type & EventCode::User)
        return Animator::HandleInput(type, event);
    const bool windowKeyDown =
        (type & EventCode::FromWindow) && (type & EventCode::KeyDown) && !(type & EventCode::User);
    if (windowKeyDown && event && (event->data.asInt() & 0xff00) &&
        arrowChangesSpeed(event->data.asInt(), speed))
        return 1;
    return Animator::HandleInput(type, event);
}

// --- sub-commands ---

// speed {<value> | usage}, base <pose>, offset <pose>, scalespeed {1 | 0}:
// the speed, the two operands and the scale rule; anything else goes to
// the animator. Empty results; usage texts on errors.
int ImitatingAnimator::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc >= 1) {
        const char* word = argv[0];
        if (std::strcmp(word, "speed") == 0) {
            // A bare "speed" and "speed usage" both append the usage text, but the bare form is an
            // error and the other succeeds.
            if (argc >= 2 && std::strcmp(argv[1], "usage") != 0)
                return scriptFloat(interp, "speed", argv[1], 0, FLT_MAX, speed) ? TCL_OK
                                                                                 : TCL_ERROR;
            Tcl_AppendResult(interp, imitatingSpeedUsage, (char*)nullptr);
            return argc >= 2 ? TCL_OK : TCL_ERROR;
        }
        const bool isBase = std::strcmp(word, "base") == 0;
        if (isBase || std::strcmp(word, "offset") == 0) {
            if (argc < 2) {
                Tcl_AppendResult(interp, isBase ? "Usage: base <pose>" : "Usage: offset <pose>",
                                 (char*)nullptr);
                return TCL_ERROR;
            }
            // Resolved into a local first, so an address that fails leaves the present operand in
            // place.
            PosableStateBase* posable = nullptr;
            if (resolvePose(interp, argv[1], posable) != TCL_OK)
                return TCL_ERROR;
            setOperand(posable, isBase ? BASE : OFFSET);
            return TCL_OK;
        }
        if (std::strcmp(word, "scalespeed") == 0) {
            if (argc < 2) {
                Tcl_AppendResult(interp, "Usage: scalespeed {1 | 0}", (char*)nullptr);
                return TCL_ERROR;
            }
            // The low byte of the number decides: 1 and -1 switch the rule on, while 0, 256 and
            // text that is no number switch it off.
            scaleSpeed = (std::atoi(argv[1]) & 0xff) != 0;
            return TCL_OK;
        }
    }
    return Animator::perform(argc, argv, interp);
}

int ImitatingAnimator::listCommands(Tcl_Interp* interp) {
    // The trailing space separates these words from the ones the animator appends next.
    Tcl_AppendResult(interp, "speed base offset scalespeed ", (char*)nullptr);
    return Animator::listCommands(interp);
}
