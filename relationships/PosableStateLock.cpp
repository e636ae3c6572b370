/*
 * Couples two poses, an owner and a target, so that a change in one is carried over to the other.
 * setLock merges the wanted bits into lockMask and records how the two stand to each other;
 * posableChanged later filters each notification and lets propagate copy the changed pose and
 * apply the recorded ratio and offsets. All differences are stored as owner relative to target, so
 * they are added going to the owner and subtracted going to the target. While the driven pose
 * sends its own notifications the busy flag keeps the lock from answering itself, and watches
 * guard against either object ending meanwhile.
 */
#include "relationships/PosableStateLock.h"

#include <cmath>

#include "engine/pose/PosableStateBase.h"
#include "engine/view/WindowPoseState.h"
#include "relationships/RelationshipManager.h"
#include "wq/Wq_Matrix4.h"

namespace {
// The attribute pairs whose two bits choose between absolute and relative.
const std::uint32_t attributePairs[] = {0x3, 0xc, 0x30, 0x300, 0xc00, 0x3000,
                                        0x30000, 0xc0000, 0x300000};
// Relative bits of pitch, heading and roll, in angle-slot order.
const std::uint32_t relativeAngleBits[3] = {0x20000, 0x80000, 0x200000};

bool isWindow(PosableStateBase* posable) { return dynamic_cast<WindowPoseState*>(posable); }
}  // namespace

// A missing pose or position reads as the origin, so an offset taken without a target is the
// owner's plain position.
void PosableStateLock::readPosition(PosableStateBase* posable, double out[3]) {
    const double* xyz = posable ? posable->getPosition(POSITION_NOW) : nullptr;
    for (int i = 0; i < 3; ++i)
        out[i] = xyz ? xyz[i] : 0;
}

// The result tells real angles from the zeros filled in for a pose that has none; setLock treats
// the two differently.
bool PosableStateLock::readAngles(PosableStateBase* posable, double out[3]) {
    const double* angles = posable ? posable->getAngles(ANGLES_NOW) : nullptr;
    for (int i = 0; i < 3; ++i)
        out[i] = angles ? angles[i] : 0;
    return angles != nullptr;
}

// A pair touched by the new mask loses its old choice first, so absolute and relative replace each
// other: 0x1500 merged with 0x2a00 gives 0x2a00, while 0x1500 merged with 0x80000 gives 0x81500.
// Bits outside the pairs, such as the driving directions, can only be added here.
void PosableStateLock::mergeMask(std::uint32_t mask) {
    for (std::uint32_t pair : attributePairs)
        if (mask & pair)
            lockMask &= ~pair;
    lockMask |= mask;
}

PosableStateLock::PosableStateLock(PosableStateUser* user, PosableStateBase* owner,
                                   PosableStateBase* target, std::uint32_t mask)
    : PosableStateRelationship(user) {
    // Inside this constructor owner and target are the parameters, not the fields. The owner is
    // added first because the first pose added takes the owner's place; setLock then adds the
    // target.
    if (owner) {
        addPosable(owner);
        setLock(mask, target);
    }
}

PosableStateLock::~PosableStateLock() {
    // Holders watching the lock learn of it before anything else goes.
    declareDead();
    // Null stands for both sides.
    removePosable(nullptr);
}

// Fills the owner's place first, then the target's, and answers the place: 0 for owner, 1 for
// target, -1 for null. A third pose pushes out the current target, which is detached first; adding
// a pose already held changes nothing.
int PosableStateLock::addPosable(PosableStateBase* posable) {
    if (!posable)
        return -1;
    if (posable == owner)
        return 0;
    const bool window = isWindow(posable);
    if (owner) {
        if (posable != target) {
            if (target)
                removePosable(target);
            RelationshipManager::instance()->attach(this, posable);
            target = posable;
            targetIsWindow = window;
        }
        return 1;
    }
    owner = posable;
    RelationshipManager::instance()->attach(this, posable);
    ownerIsWindow = window;
    return 0;
}

// Takes out one side, or both for null. The mask and the recorded offsets stay, so the remaining
// side can be joined by a new partner.
void PosableStateLock::removePosable(PosableStateBase* posable) {
    RelationshipManager* manager = RelationshipManager::instance();
    if (!posable || posable == owner) {
        manager->detach(this, owner);
        owner = nullptr;
    }
    if (!posable || posable == target) {
        manager->detach(this, target);
        target = nullptr;
    }
}

// Swaps the pointer and nothing else: no attaching or detaching, no new window flag, and the
// offsets stay as recorded.
void PosableStateLock::replacePosable(PosableStateBase* oldPosable, PosableStateBase* replacement) {
    if (owner == oldPosable)
        owner = replacement;
    else if (target == oldPosable)
        target = replacement;
}

int PosableStateLock::getPosableCount() { return (owner ? 1 : 0) + (target ? 1 : 0); }

// One shared bit is enough to get the whole lock mask. With a lock of 0x1500, selector 0x100
// answers 0x1500 and selector 0x80000 comes back unchanged.
std::uint32_t PosableStateLock::getMask(std::uint32_t selector, int) {
    return (lockMask & selector) ? lockMask : selector;
}

void PosableStateLock::posableChanged(PosableStateBase* posable, std::uint32_t mask) {
    if ((posable != owner && posable != target) || busy)
        return;
    // A localized lock reacts to any change, since turning or scaling one side also moves the
    // other.
    const std::uint32_t relevant = mask & lockMask;
    if (relevant == 0 && !(lockMask & LOCALIZED))
        return;
    if (lockMask & DYNAMIC) {
        // Driven is the side that the lock moves: the target when the owner drives, the owner when
        // the target drives. In a two-way dynamic lock both are.
        const bool driven = (posable == target && (lockMask & OWNER_DRIVES)) ||
                            (posable == owner && (lockMask & TARGET_DRIVES));
        if (driven) {
            // Moved by someone else: the new offsets hold from now on.
            setLock(lockMask, nullptr);
            return;
        }
    }
    // The direction is checked in there, so a change of the driven side of a one-way lock ends
    // without effect.
    propagate(posable, relevant, false);
}

void PosableStateLock::setLock(std::uint32_t mask, PosableStateBase* posable) {
    RelationshipManager* manager = RelationshipManager::instance();
    // Without an owner there is nothing to measure, so the mask is not merged on this path.
    if (!owner) {
        if (posable && target) {
            // Attached, so that the new owner's changes reach the lock.
            owner = posable;
            ownerIsWindow = isWindow(posable);
            manager->attach(this, posable);
        }
        return;
    }
    // The target first: whether exactly one side is a window decides how
    // the owner's scale is read.
    if (posable && posable != target)
        addPosable(posable);

    // A window's scale counts inversely, so with exactly one window the owner's scale is turned
    // over: an owner at 2 and a window target at 4 give 0.5 / 4 = 0.125, and an owner change at 2
    // leads back to 0.5 / 0.125 = 4.
    double s = usableScale(owner->getScale(SCALE_NOW));
    if (ownerIsWindow != targetIsWindow)
        s = 1 / s;
    double ownerPosition[3], ownerAngles[3];
    readPosition(owner, ownerPosition);
    const bool ownerHasAngles = readAngles(owner, ownerAngles);

    // Merged before the tests below, so a lock that was localized earlier is measured again on
    // every call.
    mergeMask(mask);
    const bool localized = lockMask & LOCALIZED;

    // Owner 6 and target 2 give ratio 3; an owner at 9 then sets the target to 3. A ratio that is
    // relative already but not asked for in this call is kept, and only an absolute or uncoupled
    // scale resets it to 1.
    if ((mask & RELATIVE_SCALE) || localized) {
        scaleRatio = s / usableScale(target ? target->getScale(SCALE_NOW) : 1);
        ownerScaleAtLock = s;
    } else if (!(lockMask & RELATIVE_SCALE)) {
        scaleRatio = 1.0;
        ownerScaleAtLock = 1.0;
    }

    // With the owner at 10 and the target at 4 the offset is 6, so an owner at 12 puts the target
    // at 6.
    if ((mask & RELATIVE_TRANSLATION) || localized) {
        double targetPosition[3];
        readPosition(target, targetPosition);
        for (int i = 0; i < 3; ++i)
            translationOffset[i] = ownerPosition[i] - targetPosition[i];
    }

    double targetAngles[3] = {0, 0, 0};
    const bool targetHasAngles =
        ((mask & RELATIVE_ANGLES) || localized) && readAngles(target, targetAngles);
    // Tested against lockMask, so asking for one relative angle measures all angles that are
    // relative by now.
    if (((mask & RELATIVE_ANGLES) || localized) && ownerHasAngles)
        for (int i = 0; i < 3; ++i)
            if (lockMask & relativeAngleBits[i])
                angleOffsets[i] = static_cast<float>(ownerAngles[i] - targetAngles[i]);

    // A localized lock keeps all three angle differences and stores the translation turned back
    // out of the owner's frame, or the target's if the owner has no angles. propagate can then
    // turn it by whatever the angles are at that time.
    if (localized) {
        for (int i = 0; i < 3; ++i)
            angleOffsets[i] =
                ownerHasAngles ? static_cast<float>(ownerAngles[i] - targetAngles[i]) : 0.0f;
        const double* frame = ownerHasAngles ? ownerAngles : targetAngles;
        if (ownerHasAngles || targetHasAngles)
            rotateOffset(translationOffset, frame, true);
    }

    // Absolute attributes are aligned at once instead of at the next change. When both sides
    // drive, the target wins and the owner takes its values.
    if (mask & ABSOLUTE_BITS) {
        if (lockMask & TARGET_DRIVES)
            propagate(target, mask, false);
        else if (lockMask & OWNER_DRIVES)
            propagate(owner, mask, false);
    }
}

// The whole mask is saved, not only the released bits, and a second release before restoreLock
// overwrites it with the reduced one.
void PosableStateLock::releaseLock(std::uint32_t bits) {
    savedMask = lockMask;
    lockMask &= ~bits;
    if (lockMask & LOCALIZED)
        setLock(lockMask, nullptr);
}

void PosableStateLock::clearLock() {
    lockMask = 0;
    busy = false;
}

// Relative offsets are measured afresh, so the lock resumes from where the poses stand now, not
// from where they stood at the release.
void PosableStateLock::restoreLock() { setLock(savedMask, nullptr); }

// force skips the busy and direction tests and the limiting of the mask to the lock's own bits.
void PosableStateLock::propagate(PosableStateBase* changedPosable, std::uint32_t mask, bool force) {
    if (!changedPosable || (changedPosable != owner && changedPosable != target))
        return;
    if (!force) {
        if (busy)
            return;
        if (changedPosable == owner && !(lockMask & OWNER_DRIVES))
            return;
        if (changedPosable == target && !(lockMask & TARGET_DRIVES))
            return;
        mask &= lockMask;
    }
    const bool localized = lockMask & LOCALIZED;
    if (mask == 0 && !localized)
        return;
    const bool fromOwner = changedPosable == owner;
    PosableStateBase* destination = fromOwner ? target : owner;
    const double direction = fromOwner ? -1 : 1;
    if (!destination)
        return;

    // Reactions to the destination's change may end the lock or either pose.
    Watch<PosableStateLock> self(this);
    Watch<PosableStateBase> destinationAlive(destination);
    // Each way out below must close this change again if the destination still lives.
    destination->beginChange();

    if (mask & PoseMask::SCALE) {
        double v = changedPosable->getScale(SCALE_NOW);
        if (ownerIsWindow != targetIsWindow)
            v = 1 / usableScale(v);
        if ((mask & RELATIVE_SCALE) || localized)
            v = direction > 0 ? v * scaleRatio : v / usableScale(scaleRatio);
        destination->setScale(v, SCALE_NOW);
    }

    if ((mask & PoseMask::ORIENTATION) || localized)
        copyAngles(changedPosable, destination, mask, direction);

    // The position is copied first, then shifted by the offset, so the result does not depend on
    // where the destination was.
    if ((mask & PoseMask::POSITION) || localized) {
        double position[3];
        readPosition(changedPosable, position);
        destination->setPosition(position, POSITION_NOW);
        if ((lockMask & RELATIVE_TRANSLATION) && (mask & ABSOLUTE_TRANSLATION)) {
            // An absolute translation asked of a relative lock makes it absolute.
            setLock(ABSOLUTE_TRANSLATION, nullptr);
            // setLock may have set off reactions, so only the watch is consulted here and no field
            // is touched.
            if (destinationAlive)
                destination->endChange();
            return;
        }
        if ((mask & RELATIVE_TRANSLATION) || localized) {
            // The distance grows with the scale: offset 6, scale 1 at the lock and 2 now give k =
            // -2 for an owner change, so an owner at 10 puts the target at 10 - 12 = -2.
            double k = direction;
            if ((lockMask & PoseMask::SCALE) || localized)
                k = direction * usableScale(changedPosable->getScale(SCALE_NOW)) /
                    usableScale(ownerScaleAtLock);
            // A copy, because the turn below works in place and the stored offset must serve the
            // next change.
            double offset[3] = {translationOffset[0], translationOffset[1], translationOffset[2]};
            if (localized) {
                double angles[3];
                readAngles(changedPosable, angles);
                rotateOffset(offset, angles, false);
            }
            destination->offsetPositionXYZ(k * offset[0], k * offset[1], k * offset[2],
                                           POSITION_NOW);
        }
    }

    releaseDestination(self, destinationAlive);
}

void PosableStateLock::copyAngles(PosableStateBase* from, PosableStateBase* to, std::uint32_t mask,
                                  double direction) {
    double angles[3];
    readAngles(from, angles);
    Orientation copy;
    copy.o1 = angles[0];
    copy.o2 = angles[1];
    copy.o3 = angles[2];
    // The pose's own orientation, if it has one, takes precedence over the one built from angles,
    // so its kind is kept.
    if (const Orientation* given = from->getOrientation(ANGLES_NOW))
        copy = *given;
    to->setOrientation(copy, PoseMask::CURRENT | (mask & PoseMask::ORIENTATION));
    // Owner heading 90 and target 30 give offset 60; an owner at 100 is first copied as 100, then
    // the target is turned back to 40.
    if (mask & RELATIVE_ANGLES)
        to->offsetAngles(direction * angleOffsets[0], direction * angleOffsets[1],
                         direction * angleOffsets[2], PoseMask::CURRENT | (mask & RELATIVE_ANGLES));
}

void PosableStateLock::releaseDestination(const Watch<PosableStateLock>& self,
                                          const Watch<PosableStateBase>& destination) {
    // The destination's notifications reach this lock again: busy, it
    // ignores that echo.
    busy = true;
    if (PosableStateBase* alive = destination.get())
        alive->endChange();
    // The notifications may have ended this lock, and its field must not be written then.
    if (self)
        busy = false;
}

namespace {
// A rotation in Wq_Matrix4's row-vector layout (that of BuildRotation),
// with the angle converted at full precision as GL converts it.
Wq_Matrix4 rotationAbout(double degrees, char axis) {
    const double angle = degrees * 3.141592653589793 / 180.0;
    const float c = static_cast<float>(std::cos(angle));
    const float s = static_cast<float>(std::sin(angle));
    Wq_Matrix4 rotation;
    rotation.SetIdentity();
    // x turns rows 1 and 2, y turns 0 and 2, z turns 0 and 1; a stays below b, so (a, b) lies
    // above the diagonal.
    const int a = axis == 'x' ? 1 : 0;  // the two rows and columns that turn
    const int b = axis == 'z' ? 1 : 2;
    rotation.SetElement(a, a, c);
    rotation.SetElement(b, b, c);
    // BuildRotation's sign pattern: +s above the diagonal for x and z,
    // below it for y.
    const float upper = axis == 'y' ? -s : s;
    rotation.SetElement(a, b, upper);
    rotation.SetElement(b, a, -upper);
    return rotation;
}
}  // namespace

void PosableStateLock::rotateOffset(double offset[3], const double angles[3], bool inverse) {
    // GL would compose the rotations R1 * R2 * R3 (each call multiplying on
    // the right) and read the matrix back in its own element order, which
    // is the transpose: R3^T * R2^T * R1^T. Wq_Matrix4 keeps rotations in
    // that transposed (row-vector) form, so the product below is what the
    // read-back would hold, and the offset is multiplied by it as a column
    // vector.
    struct Turn {
        double degrees;
        char axis;
    };
    const double pitch = angles[0];
    const double heading = angles[1];
    const double roll = angles[2];
    // The two lists are exact opposites in order and sign, so one undoes the other. With heading
    // 90 alone, the inverse takes (1, 0, 0) to about (0, 1, 0) and the forward turn brings it
    // back.
    const Turn inverseTurns[3] = {{-heading, 'z'}, {-pitch, 'x'}, {-roll, 'y'}};
    const Turn forwardTurns[3] = {{roll, 'y'}, {pitch, 'x'}, {heading, 'z'}};
    Wq_Matrix4 product;
    product.SetIdentity();
    // Each new turn is multiplied on the left, so the first in the list acts on the offset first.
    for (const Turn& turn : inverse ? inverseTurns : forwardTurns)
        product = rotationAbout(turn.degrees, turn.axis) * product;
    const float v[4] = {static_cast<float>(offset[0]), static_cast<float>(offset[1]),
                        static_cast<float>(offset[2]), 1.0f};
    float out[4];
    product.MultiplyVector(v, out);
    for (int i = 0; i < 3; ++i)
        offset[i] = out[i];
}

void PosableStateLock::htmlInfo(std::ostream& out, short level) {
    out << "<h" << level << ">PosableStateLock:</h" << level << ">";
    out << "<h" << level + 1 << ">Owner</h" << level + 1 << ">";
    // Either side can be missing, since removePosable clears them separately.
    if (owner)
        owner->htmlInfo(out, level);
    else
        out << "None.";
    out << "<h" << level + 1 << ">Target</h" << level + 1 << ">";
    if (target)
        target->htmlInfo(out, level);
    else
        out << "None.";
}
