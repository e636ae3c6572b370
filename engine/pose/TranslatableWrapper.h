// A translate-only state that follows an entry of a wrapper support: the
// wrapper kind the system builds (`tq posable create ... translate_wrapper`).
#pragma once

#include <string>

#include "engine/pose/PosableStateWrapper.h"
#include "engine/pose/TranslatableState.h"

class TranslatableWrapper : public TranslatableState, public virtual PosableStateWrapper {
public:
    TranslatableWrapper(PosableStateUser* user, const std::string& name);
    // An unnamed wrapper without user that takes other's place when one is
    // given (the path animator's stand-in). The copy flag is not consulted.
    TranslatableWrapper(PosableStateBase* other, CopyValues copyValues);
    ~TranslatableWrapper() override;

    // Refuses a write while attached to an index that names no stored
    // entry (a wrapper between two keyframes cannot be moved); the
    // support's own writes always pass.
    PoseRecord* getValueRecord(std::uint32_t mask) override;

    const char* kindWord() const override { return "translate_wrapper"; }
    const char* className() const override { return "TranslatableWrapper"; }
};
