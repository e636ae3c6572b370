// A posable-state user that remembers what its pose told it, shared by the
// tests of posable states and of the relationships between them.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PosableStateUser.h"

class ListeningUser : public PosableStateUser {
public:
    void posableChanged(PosableStateBase* posable, std::uint32_t mask) override {
        masks.push_back(mask);
        if (onChange)
            onChange(posable, mask);
    }
    void posableFreezeChanged(PosableStateBase*, bool frozen) override {
        freezes.push_back(frozen);
    }
    void posableReplaced(PosableStateBase* oldState, PosableStateBase* newState) override {
        replaced.push_back(newState);
    }
    const char* className() const override { return "ListeningUser"; }

    std::vector<std::uint32_t> masks;
    std::vector<bool> freezes;
    std::vector<PosableStateBase*> replaced;
    std::function<void(PosableStateBase*, std::uint32_t)> onChange;
};
