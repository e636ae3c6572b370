#include "relationships/WindowLock.h"

#include "engine/pose/PosableStateBase.h"

namespace {
// Relative bits of pitch, heading and roll, in angle-slot order, and both
// bits of each pair.
const std::uint32_t relativeAngleBit[3] = {0x20000, 0x80000, 0x200000};
const std::uint32_t anglePair[3] = {0x30000, 0xc0000, 0x300000};
}  // namespace

WindowLock::WindowLock(PosableStateUser* user, PosableStateBase* owner, PosableStateBase* target,
                       std::uint32_t mask)
    : PosableStateLock(user, nullptr, nullptr, 0) {
    // Here rather than in the base's constructor, where this class's
    // setLock would not yet be the one called.
    if (owner) {
        addPosable(owner);
        setLock(mask, target);
    }
}

void WindowLock::coupledTargetAngles(std::uint32_t pairs, double angles[3]) {
    double read[3];
    readAngles(target, read);
    for (int i = 0; i < 3; ++i)
        angles[i] = (pairs & anglePair[i]) ? read[i] : 0.0;
}

void WindowLock::setLock(std::uint32_t mask, PosableStateBase* posable) {
    if (!owner)
        return;
    // The target first, as a plain lock takes it.
    if (posable && posable != target)
        addPosable(posable);
    if (!target)
        return;

    const double s = usableScale(owner->getScale(SCALE_NOW));
    double ownerPosition[3], ownerAngles[3];
    readPosition(owner, ownerPosition);
    readAngles(owner, ownerAngles);

    mergeMask(mask);
    const bool askedRelativeScale = mask & RELATIVE_SCALE;
    const bool askedRelativeTranslation = mask & RELATIVE_TRANSLATION;
    const bool askedRelativeAngles = mask & RELATIVE_ANGLES;
    const bool relativeScale = lockMask & RELATIVE_SCALE;
    const bool relativeTranslation = lockMask & RELATIVE_TRANSLATION;

    if (askedRelativeScale || (askedRelativeTranslation && relativeScale)) {
        scaleRatio = s / usableScale(target->getScale(SCALE_NOW));
        ownerScaleAtLock = s;
    } else if (!relativeScale) {
        scaleRatio = 1.0;
        ownerScaleAtLock = 1.0;
    }

    // The offset is kept in the target's frame while angles are coupled
    // relatively, so it is taken afresh (and turned once) whenever they
    // are asked for: setting the same coupling twice turns it only once.
    if (askedRelativeTranslation || (askedRelativeScale && relativeTranslation) ||
        askedRelativeAngles) {
        double targetPosition[3];
        readPosition(target, targetPosition);
        for (int i = 0; i < 3; ++i)
            translationOffset[i] = ownerPosition[i] - targetPosition[i];
        if (lockMask & RELATIVE_ANGLES) {
            double turn[3];
            coupledTargetAngles(lockMask & RELATIVE_ANGLES, turn);
            rotateOffset(translationOffset, turn, true);
        }
    }
    if (askedRelativeAngles) {
        double targetAngles[3];
        readAngles(target, targetAngles);
        for (int i = 0; i < 3; ++i)
            if (lockMask & relativeAngleBit[i])
                angleOffsets[i] = static_cast<float>(ownerAngles[i] - targetAngles[i]);
    }

    if (mask & ABSOLUTE_BITS) {
        if (lockMask & TARGET_DRIVES)
            propagateWindow(target, mask);
        else if (lockMask & OWNER_DRIVES)
            propagateWindow(owner, mask);
    }
}

void WindowLock::releaseLock(std::uint32_t bits) {
    if (!owner || !target)
        return;
    lockMask &= ~bits;
    setLock(lockMask, nullptr);
}

void WindowLock::propagateWindow(PosableStateBase* changedPosable, std::uint32_t mask) {
    if (!changedPosable || (changedPosable != owner && changedPosable != target) || busy)
        return;
    const bool fromOwner = changedPosable == owner;
    if (!(lockMask & (fromOwner ? OWNER_DRIVES : TARGET_DRIVES)))
        return;
    mask &= lockMask;
    if (mask == 0)
        return;
    PosableStateBase* destination = fromOwner ? target : owner;
    if (!destination)
        return;
    const double direction = fromOwner ? -1 : 1;

    // Reactions to the destination's change may end the lock or either pose.
    Watch<PosableStateLock> self(this);
    Watch<PosableStateBase> destinationAlive(destination);
    destination->beginChange();

    if (mask & PoseMask::SCALE) {
        double v = changedPosable->getScale(SCALE_NOW);
        if (mask & RELATIVE_SCALE)
            v = direction > 0 ? v * scaleRatio : v / usableScale(scaleRatio);
        destination->setScale(v, SCALE_NOW);
    }

    if (mask & PoseMask::ORIENTATION)
        copyAngles(changedPosable, destination, mask, direction);

    const bool turning =
        (lockMask & RELATIVE_TRANSLATION) && (lockMask & RELATIVE_ANGLES);
    if ((mask & PoseMask::POSITION) || turning) {
        double position[3];
        readPosition(changedPosable, position);
        destination->setPosition(position, POSITION_NOW);
        if ((lockMask & RELATIVE_TRANSLATION) && (mask & ABSOLUTE_TRANSLATION)) {
            // An absolute translation asked of a relative lock makes it absolute.
            setLock(ABSOLUTE_TRANSLATION, nullptr);
            if (destinationAlive)
                destination->endChange();
            return;
        }
        if ((mask & RELATIVE_TRANSLATION) || turning) {
            double k = direction;
            if (lockMask & PoseMask::SCALE)
                k = direction * ownerScaleAtLock /
                    usableScale(changedPosable->getScale(SCALE_NOW));
            double offset[3] = {translationOffset[0], translationOffset[1], translationOffset[2]};
            if (lockMask & RELATIVE_ANGLES) {
                // By the target's orientation, whichever side changed.
                double turn[3];
                coupledTargetAngles(lockMask, turn);
                rotateOffset(offset, turn, false);
            }
            destination->offsetPositionXYZ(k * offset[0], k * offset[1], k * offset[2],
                                           POSITION_NOW);
        }
    }

    releaseDestination(self, destinationAlive);
}
