/*
 * Builds a translate-only state on one virtual base and guards its records: a refused write ends
 * in the base's getValueRecord, while other requests reach TranslatableState's.
 */
#include "engine/pose/TranslatableWrapper.h"

#include "engine/pose/PosableWrapperSupport.h"

TranslatableWrapper::TranslatableWrapper(PosableStateUser* user, const std::string& name)
    : PosableStateBase(user, name), PosableStateWrapper(user, name), TranslatableState(user, name) {}

TranslatableWrapper::TranslatableWrapper(PosableStateBase* other, CopyValues)
    : PosableStateBase(other), PosableStateWrapper(nullptr, std::string()),
      TranslatableState(other, CopyValues::No) {
    // The handover runs here, not in TranslatableState (which gets CopyValues::No), so every base
    // is built first.
    if (other)
        takeOver(other);
}

TranslatableWrapper::~TranslatableWrapper() = default;

PoseRecord* TranslatableWrapper::getValueRecord(std::uint32_t mask) {
    if (hasWriteIntent() && !isSupportUpdate()) {
        PosableWrapperSupport* attached = getSupport();
        if (attached && !attached->hasEntry(this))
            return PosableStateBase::getValueRecord(mask);
    }
    clearWriteIntent();
    return TranslatableState::getValueRecord(mask);
}
