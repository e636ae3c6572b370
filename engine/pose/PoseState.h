// A posable state with a full current pose of its own (position,
// orientation, scale); its only value class is current.
#pragma once

#include <string>

#include "engine/pose/PosableStateBase.h"

class PoseState : public PosableStateBase {
public:
    // Position 0, the identity orientation of the kind, scale 1.
    PoseState(PosableStateUser* user, const std::string& name, short orientationKind);
    // About to take other's place (see PosableStateBase).
    explicit PoseState(PosableStateBase* other);
    ~PoseState() override;

    std::uint32_t supportedMask(std::uint32_t mask) override;
    // Resets the named current attributes and reports the mask regardless.
    void resetValues(std::uint32_t mask) override;
    PoseRecord* getValueRecord(std::uint32_t mask) override;

    const char* className() const override { return "PoseState"; }

protected:
    PoseRecord current;
};
