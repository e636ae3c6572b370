// The path animator's model: its step along the wrapper's sequence, its
// named attributes and its scene-file attributes. Its sub-commands and
// input are in PathAnimatorCommands.cpp.
#include "interactors/PathAnimator.h"

#include <tcl.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include <kelp/Xml.h>

#include "engine/pose/PosableStateWrapper.h"
#include "engine/pose/PosableWrapperSupport.h"
#include "engine/pose/PoseRecord.h"
#include "engine/pose/TranslatableWrapper.h"
#include "engine/scene/Object.h"
#include "engine/view/TimeControl.h"
#include "utilities/SmartValue.h"

namespace {

// Each of these masks names a single pose part together with CURRENT. animate() uses them when a
// value comes from an attribute, so that setting the heading, say, does not name the other parts
// the effect mask may hold.
constexpr std::uint32_t currentScale = PoseMask::CURRENT | PoseMask::SCALE;
constexpr std::uint32_t currentHeading = PoseMask::CURRENT | PoseMask::HEADING;
constexpr std::uint32_t currentPitch = PoseMask::CURRENT | PoseMask::PITCH;
constexpr std::uint32_t currentRoll = PoseMask::CURRENT | PoseMask::ROLL;

// Made by kind, the animator starts with no target and no offset. animate() returns at once
// without a target, so it does nothing until these are supplied, for instance by LoadXML().
Animator* makePath() { return new PathAnimator(nullptr, nullptr); }

}  // namespace

PathAnimator::PathAnimator(const std::string& name, PosableStateBase* target,
                           PosableStateBase* offset)
    : Animator(target, name, 2) {
    initialise(offset);
}

PathAnimator::PathAnimator(PosableStateBase* target, PosableStateBase* offset)
    : Animator(target, 2) {
    initialise(offset);
}

PathAnimator::~PathAnimator() {
    // A wrapper made for a scene file belongs to no one else.
    if (PosableStateWrapper* own = madeWrapper.get())
        own->release();
}

// The order matters: the first operand added is slot WRAPPER and the second slot OFFSET. The null
// holds the wrapper's place until a sub-command or LoadXML() fills it.
void PathAnimator::initialise(PosableStateBase* offset) {
    addOperand(nullptr);
    addOperand(offset);
}

void PathAnimator::registerType() {
    if (!record)
        record = registerAnimatorType("PathAnimator", &makePath);
}

// Null means either an empty slot or a posable that is not a wrapper. animate() still copies the
// pose of the latter through getOperand(), but has nothing to advance or read attributes from.
PosableStateWrapper* PathAnimator::getWrapper() const {
    return dynamic_cast<PosableStateWrapper*>(getOperand(WRAPPER));
}

// --- attributes ---

bool PathAnimator::setTimeAttribute(PosableStateWrapper* wrapper, const std::string& name) {
    timeAttribute = name;
    // An empty name goes back to advancing by speed, because advance() looks only at whether
    // timeAttribute is empty. The wrapper is told to select index -1 so that it drops the
    // attribute chosen before.
    if (name.empty()) {
        if (wrapper)
            wrapper->selectAttribute(-1);
        return true;
    }
    if (!wrapper)
        return true;
    const int index = wrapper->getUserAttributeIndex(name.c_str());
    if (index < 0)
        return false;
    wrapper->selectAttribute(index);
    // The next advance() then maps the attribute with the current offset and scale before it
    // seeks.
    restart = true;
    return true;
}

bool PathAnimator::setTimeOffset(const char* text) {
    if (timeControl)
        timeControl->updateTime(false);
    // A null text never reaches strcmp and is read by atof as an empty string, giving 0. For "now"
    // the scene time is fetched after the update above.
    timeOffset = text && std::strcmp(text, "now") == 0 ? TimeControl::getTime()
                                                       : std::atof(text ? text : "");
    return true;
}

bool PathAnimator::setTimeScale(double scale) {
    // The scene time is divided by it.
    if (scale == 0.0 || !std::isfinite(scale))
        return false;
    timeScale = scale;
    return true;
}

bool PathAnimator::setNamedAttribute(NamedAttribute& attribute, PosableStateWrapper* wrapper,
                                     const std::string& name) {
    attribute.name = name;
    // The cached index belongs to the old name, so it is dropped before the lookup. Without a
    // wrapper the result is still true and the index stays -1, which makes readAttribute() look it
    // up at a later step.
    attribute.index = -1;
    if (name.empty() || !wrapper)
        return true;
    attribute.index = wrapper->getUserAttributeIndex(name.c_str());
    return attribute.index >= 0;
}

bool PathAnimator::setHeadingAttribute(PosableStateWrapper* wrapper, const std::string& name) {
    return setNamedAttribute(headingAttribute, wrapper, name);
}

bool PathAnimator::setPitchAttribute(PosableStateWrapper* wrapper, const std::string& name) {
    return setNamedAttribute(pitchAttribute, wrapper, name);
}

bool PathAnimator::setRollAttribute(PosableStateWrapper* wrapper, const std::string& name) {
    return setNamedAttribute(rollAttribute, wrapper, name);
}

bool PathAnimator::setScaleAttribute(PosableStateWrapper* wrapper, const std::string& name) {
    return setNamedAttribute(scaleAttribute, wrapper, name);
}

// value is written only on success. An index that cannot be found stays negative, so the lookup is
// tried again at each step until the wrapper has the attribute.
bool PathAnimator::readAttribute(NamedAttribute& attribute, PosableStateWrapper* wrapper,
                                 float& value) {
    if (attribute.name.empty() || !wrapper)
        return false;
    if (attribute.index < 0)
        attribute.index = wrapper->getUserAttributeIndex(attribute.name.c_str());
    // An index cached on an earlier wrapper that this one lacks is left out.
    if (attribute.index < 0 || attribute.index >= wrapper->getUserAttributeCount())
        return false;
    SmartValue read;
    if (wrapper->getUserAttribute(read, attribute.index) != 0)
        return false;
    value = read.getFloat();
    return true;
}

int PathAnimator::reportUnknownAttribute(Tcl_Interp* interp, PosableStateWrapper* wrapper,
                                         const std::string& name) {
    Tcl_AppendResult(interp, "Unable to find attribute ", name.c_str(),
                     ".  Did you mean one of these?\n", (char*)nullptr);
    // Without a wrapper the message ends after the question, with no names listed.
    const int count = wrapper ? wrapper->getUserAttributeCount() : 0;
    for (int i = 0; i < count; ++i) {
        const char* known = wrapper->getUserAttributeName(i);
        // Tcl_AppendResult stops at the first null pointer, so a null name would end the arguments
        // early and lose the line break; an empty string stands in for it.
        Tcl_AppendResult(interp, "\t", known ? known : "", "\n", (char*)nullptr);
    }
    return TCL_ERROR;
}

void PathAnimator::poseSucceeded(PosableStateBase* old, PosableStateBase* successor) {
    // The base class call may end with this animator deleted, so the watch is checked before
    // stayAbove is read.
    Watch<PathAnimator> self(this);
    Animator::poseSucceeded(old, successor);
    if (!self)
        return;
    // Only the replacement of the ground object's own state matters here. When the successor is
    // null or belongs to something other than an Object, stayAbove is left as it was.
    if (Object* ground = stayAbove.get(); ground && ground->getPosableState() == old)
        if (auto* next = dynamic_cast<Object*>(successor ? successor->getUser() : nullptr))
            stayAbove = next;
}

void PathAnimator::setStayAbove(Object* object, float zOffset) {
    stayAbove = object;
    stayAboveOffset = zOffset;
}

// --- the step ---

bool PathAnimator::advance(PosableStateWrapper* wrapper) {
    // Moving the wrapper refreshes it, and its listeners may run scripts.
    PosableWrapperSupport* support = wrapper->getSupport();
    // A new sequence may be allocated at the address of a deleted one, so comparing pointers is
    // not enough: a watch that has gone null while the support has a Mortal also counts as a
    // change. A support without a Mortal is told apart by its address alone.
    if (support && (support != mappedSupport || (support->getMortal() && !mappedLife))) {
        mappedSupport = support;
        mappedLife = Watch<Mortal>(support->getMortal());
        // Attribute indices hold only for the sequence they were looked up on. Setting them to -1
        // makes readAttribute() resolve the names again on the new one.
        for (NamedAttribute* named : {&headingAttribute, &pitchAttribute, &rollAttribute, &scaleAttribute})
            named->index = -1;
        restart = true;
    }
    if (!timeAttribute.empty()) {
        if (restart) {
            // The mapping is made once after a restart, not at each step; the steps after it only
            // seek.
            wrapper->mapAttribute(timeOffset, timeScale);
            restart = false;
        }
        // With a scene time of 130, an offset of 100 and a scale of 2, the attribute is sought at
        // 15. A quotient too large for a float becomes infinite, and the step then leaves the
        // wrapper where it stands.
        const float t = static_cast<float>((TimeControl::getTime() - timeOffset) / timeScale);
        if (!std::isfinite(t))
            return true;
        const bool driven = wrapper->seekAttributeValue(t);
        // Seeking may run scripts that delete this animator, so this test comes before
        // timeAttribute or any other member is touched.
        if (isDying())
            return false;
        if (!driven) {
            std::cerr << "Error using " << timeAttribute
                      << " to drive PathAnimator.  Attribute disabled." << std::endl;
            // With the name cleared, the next step advances by speed. This step goes on with the
            // wrapper's present pose.
            timeAttribute.clear();
        }
        return true;
    }
    // speed is counted in index units per step, not per second: from index 4.0 with a speed of 0.1
    // the wrapper moves to 4.1.
    wrapper->setIndexFloat(wrapper->getIndexFloat(0) + speed, 0);
    return !isDying();
}

int PathAnimator::animate() {
    if (!getTarget())
        return 0;
    // The mask is taken once, before the advance, so the whole step works on the same set of pose
    // parts.
    const std::uint32_t effect = getEffectMask();
    if (PosableStateWrapper* wrapper = getWrapper())
        if (!advance(wrapper))
            return 0;

    // Read after the advance: a script may have changed any of them.
    PosableStateBase* target = getTarget();
    PosableStateBase* path = getOperand(WRAPPER);
    PosableStateBase* offset = getOperand(OFFSET);
    PosableStateWrapper* wrapper = getWrapper();
    // One of the two operands is enough. With only an offset, its pose is used directly as the
    // place.
    if (!target || (!path && !offset))
        return 0;
    PoseRecord place;
    if (path) {
        path->getPoseInto(place, effect);
        if (offset) {
            PoseRecord shift;
            offset->getPoseInto(shift, effect);
            PoseRecord::addMasked(place, shift, effect);
        }
    } else {
        offset->getPoseInto(place, effect);
    }

    if (Object* ground = stayAbove.get()) {
        // The height is taken under the new place, not under the target's present one. Where the
        // surface has no value, z is left alone; otherwise z is only raised. With a surface at 120
        // and an offset of 5, a z of 110 becomes 125, while 200 stays.
        const double surface = ground->getHeight(place.x, place.y);
        if (surface != Object::NO_VALUE) {
            const double lowest = surface + stayAboveOffset;
            if (place.z < lowest)
                place.z = lowest;
        }
    }

    // The old pose must be read before the position is set below: the direction of travel is the
    // new place minus this one, and would come out as zero afterwards.
    PoseRecord current;
    target->getPoseInto(current, effect);
    Watch<PosableStateBase> alive(target);
    target->beginChange();
    if (effect & PoseMask::POSITION)
        target->setPositionXYZ(place.x, place.y, place.z, effect);
    float value = 0.0f;
    if (effect & PoseMask::SCALE) {
        if (!scaleAttribute.name.empty() && wrapper) {
            // An attribute that cannot be read leaves the target's scale as it is; the reset to 1
            // below applies only when no attribute is named or there is no wrapper.
            if (readAttribute(scaleAttribute, wrapper, value)) {
                if (scaleAsExponent)
                    value = std::pow(2.0f, value);
                value = std::fabs(value);
                // Values up to 0.0001 are not inverted, which avoids dividing by zero. As an
                // example with both options on, an attribute of -2 becomes 0.25 as an exponent and
                // 4 after inversion.
                if (invertScale && value > 0.0001f)
                    value = 1.0f / value;
                target->setScale(value, currentScale);
            }
        } else {
            target->setScale(1.0, effect);
        }
    }
    if (effect & PoseMask::ORIENTATION) {
        // A named heading attribute takes the place of facing along the way, so headingOffset and
        // lastHeading play no part in that branch.
        if (!headingAttribute.name.empty() && wrapper) {
            if (readAttribute(headingAttribute, wrapper, value))
                target->setPitchHeading(0.0, std::fmod(value, 360.0), currentHeading);
        } else {
            PoseRecord way = place;
            PoseRecord::subtractMasked(way, current, effect);
            // A target that did not move has no direction to face. It keeps the last heading, and
            // the offset is still added so that a joystick can turn it while it stands.
            if (way.x == 0.0 && way.y == 0.0 && way.z == 0.0) {
                target->setPitchHeading(0.0, std::fmod(lastHeading + headingOffset, 360.0),
                                        currentHeading);
            } else {
                // Backwards along the path the target still faces forwards.
                if (speed < 0.0f) {
                    way.x = -way.x;
                    way.y = -way.y;
                    way.z = -way.z;
                }
                const double direction[3] = {way.x, way.y, way.z};
                PoseRecord::setOrientationFromDirection(place, direction);
                Orientation& facing = place.orientation;
                // The heading is stored without the offset, otherwise the offset would build up
                // over steps at rest. With a direction of 350 and an offset of 20, lastHeading is
                // 350 and the target faces 10; at rest the sum gives 10 again.
                lastHeading = std::fmod(facing.o2, 360.0);
                facing.o1 = std::fmod(facing.o1, 360.0);
                facing.o2 = std::fmod(facing.o2 + headingOffset, 360.0);
                facing.o3 = std::fmod(facing.o3, 360.0);
                target->setOrientation(facing, effect);
            }
        }
        // Pitch and roll come after the direction, so that their attributes replace what it gave
        // for those parts.
        if (!pitchAttribute.name.empty() && wrapper && readAttribute(pitchAttribute, wrapper, value))
            target->setPitchHeading(value, 0.0, currentPitch);
        if (!rollAttribute.name.empty() && wrapper && readAttribute(rollAttribute, wrapper, value)) {
            Orientation roll = Orientation::identity(ORIENTATION_PITCH_HEADING);
            roll.o3 = value;
            target->setOrientation(roll, currentRoll);
        }
    }
    // One change for the whole step; its listeners may run scripts, so
    // nothing is touched after.
    if (alive)
        target->endChange();
    return 0;
}

// --- the scene file ---

int PathAnimator::LoadXML(kelp::Xml& xml) {
    // Attaching the wrapper refreshes it: its listeners may run scripts.
    KeepAlive keep(this);
    // The base class goes first, since the WRAPPER operand is read just below.
    Animator::LoadXML(xml);
    bool useWrapper = true;
    xml.getBool(useWrapper, "useWrapper");
    PosableStateWrapper* made = nullptr;
    if (useWrapper) {
        // The posable in the slot serves only to find the sequence behind it. A new wrapper on
        // that sequence then takes over the slot.
        PosableStateBase* path = getOperand(WRAPPER);
        auto* support = path ? dynamic_cast<PosableWrapperSupport*>(path->getUser()) : nullptr;
        if (!support) {
            std::cerr << "Unable to create a wrapper for XML animator target.\n";
            return 0;
        }
        // The destructor releases only the wrapper that madeWrapper holds, so one from an earlier
        // load has to be released before it is replaced.
        if (PosableStateWrapper* earlier = madeWrapper.get())
            earlier->release();
        made = new TranslatableWrapper(nullptr, "");
        // The watch is set before attaching, because scripts run by the attachment may delete the
        // wrapper; madeWrapper then reads null and made must not be used.
        madeWrapper = made;
        setOperand(made, WRAPPER);
        made->attachTo(support);
        if (isDying() || !madeWrapper)
            return 0;
        made->setIndexDimensions(2);
        made->setIndexFloat(0.0f, 0);
        bool spline = true;
        xml.getBool(spline, "spline");
        if (spline && madeWrapper)
            made->setIndexString("cubic_spline", 1);
        if (isDying() || !madeWrapper)
            return 0;
    }
    // When useWrapper is off, made is null: the heading, pitch, roll and scale names are stored
    // unresolved and looked up at a later step.
    std::string text;
    if (xml.getString(text, "time_name"))
        setTimeAttribute(made, text);
    if (xml.getString(text, "time_offset"))
        setTimeOffset(text.c_str());
    double scale = 0.0;
    // A refused scale leaves the earlier one in force, and loading goes on.
    if (xml.getDouble(scale, "time_scale") && !setTimeScale(scale))
        std::cerr << "Invalid time_scale " << scale
                  << " for XML PathAnimator (a number other than 0).\n";
    if (xml.getString(text, "heading_name"))
        setHeadingAttribute(made, text);
    if (xml.getString(text, "pitch_name"))
        setPitchAttribute(made, text);
    if (xml.getString(text, "roll_name"))
        setRollAttribute(made, text);
    if (xml.getString(text, "scale_name"))
        setScaleAttribute(made, text);
    return 0;
}
