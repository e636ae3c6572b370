// A lock couples two posable states, its owner and its target, so that a
// change of one is applied to the other: attributes are copied (absolute)
// or kept at the offset they had when the lock was set (relative), one way
// or both, optionally in the changed posable's own frame (localized).
// Couplings made by `tq posable couple` are locks named "Coupling_<n>"
// below the "Coupling" node.
#pragma once

#include <cstdint>
#include <ostream>

#include "relationships/PosableStateRelationship.h"
#include "utilities/Addressable.h"

class PosableStateLock : public PosableStateRelationship, public Addressable {
public:
    // Coupling mask bits beyond the pose mask's attribute pairs.
    static constexpr std::uint32_t ABSOLUTE_BITS = 0x151515;
    static constexpr std::uint32_t RELATIVE_BITS = 0x2a2a2a;
    static constexpr std::uint32_t ABSOLUTE_TRANSLATION = 0x1500;
    static constexpr std::uint32_t RELATIVE_TRANSLATION = 0x2a00;
    static constexpr std::uint32_t RELATIVE_SCALE = 0x2a;
    static constexpr std::uint32_t RELATIVE_ANGLES = 0x2a0000;
    static constexpr std::uint32_t TARGET_DRIVES = 0x1000000;  // target's changes reach the owner
    static constexpr std::uint32_t OWNER_DRIVES = 0x2000000;   // owner's changes reach the target
    static constexpr std::uint32_t LOCALIZED = 0x8000000;
    static constexpr std::uint32_t DYNAMIC = 0x20000000;

    // Unnamed; with an owner it adds it and sets the lock (mask, target).
    PosableStateLock(PosableStateUser* user, PosableStateBase* owner, PosableStateBase* target,
                     std::uint32_t mask);
    // Detaches both posables and leaves the manager; the node goes too.
    ~PosableStateLock() override;

    int addPosable(PosableStateBase* posable) override;
    void removePosable(PosableStateBase* posable) override;
    void replacePosable(PosableStateBase* oldPosable, PosableStateBase* replacement) override;
    int getPosableCount() override;
    void posableChanged(PosableStateBase* posable, std::uint32_t mask) override;
    std::uint32_t getMask(std::uint32_t selector, int unused) override;
    PosableStateBase* getOwner(int index) override { return owner; }
    PosableStateBase* getTarget(int index) override { return target; }
    const char* relationshipClass() const override { return "PosableStateLock"; }

    virtual std::uint32_t getLockMask() { return lockMask; }
    // Merges the coupling into the lock (per attribute the new mode wins),
    // takes the present offsets and snaps absolute couplings at once.
    virtual void setLock(std::uint32_t mask, PosableStateBase* posable);
    // Remembers the mask, then clears the bits (the lock stays).
    virtual void releaseLock(std::uint32_t bits);
    virtual void clearLock();
    virtual void restoreLock();

    // Applies a change of one side to the other.
    void propagate(PosableStateBase* changedPosable, std::uint32_t mask, bool force);

    // The lock, then its owner's and target's pages.
    void htmlInfo(std::ostream& out, short level) override;
    const char* className() const override { return "PosableStateLock"; }

    std::uint32_t getSavedMask() const { return savedMask; }
    const double* getTranslationOffset() const { return translationOffset; }
    const float* getAngleOffsets() const { return angleOffsets; }
    double getScaleRatio() const { return scaleRatio; }

    // Turns v (a 4-vector, w = 1) by the rotations of a posable's angles
    // (pitch, heading, roll in degrees): the forward form applies roll about
    // y, pitch about x, heading about z, the inverse form -heading about z,
    // -pitch about x, -roll about y, each in that order as GL would compose
    // them. Computed in single precision without GL, so it also works
    // before any context exists.
    static void rotateOffset(double offset[3], const double angles[3], bool inverse);

protected:
    // Every pose value a lock reads or writes is the current one.
    static constexpr std::uint32_t POSITION_NOW = 0x803f00;
    static constexpr std::uint32_t ANGLES_NOW = 0xbf0000;
    static constexpr std::uint32_t SCALE_NOW = 0x80003f;
    // The current position (zeros without a posable).
    static void readPosition(PosableStateBase* posable, double out[3]);
    // Pitch, heading, roll; false (and zeros) without orientation.
    static bool readAngles(PosableStateBase* posable, double out[3]);
    // A scale of 0 counts as 1 wherever a scale divides or is inverted.
    static double usableScale(double scale) { return scale == 0 ? 1 : scale; }
    // Per attribute pair named in the mask, the other mode's bit goes;
    // then every bit of the mask is taken.
    void mergeMask(std::uint32_t mask);
    // The angles the mask names go from one side to the other, offset by
    // direction times the angle offsets where they are relative.
    void copyAngles(PosableStateBase* from, PosableStateBase* to, std::uint32_t mask,
                    double direction);
    // Ends a propagation: the destination's held notifications go out.
    void releaseDestination(const Watch<PosableStateLock>& self,
                            const Watch<PosableStateBase>& destination);

    PosableStateBase* owner = nullptr;
    PosableStateBase* target = nullptr;
    std::uint32_t lockMask = 0;
    std::uint32_t savedMask = 0;
    bool busy = false;
    bool ownerIsWindow = false;
    bool targetIsWindow = false;
    double translationOffset[3] = {0, 0, 0};
    float angleOffsets[3] = {0, 0, 0};  // pitch, heading, roll
    double scaleRatio = 1;
    double ownerScaleAtLock = 1;
};
