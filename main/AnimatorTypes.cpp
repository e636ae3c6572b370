/*
 * Runs each animator kind's own registration in turn, behind a static flag set beforehand so that
 * even a nested call returns.
 */
#include "main/AnimatorTypes.h"

#include "interactors/ImitatingAnimator.h"
#include "interactors/PathAnimator.h"
#include "interactors/VectorAnimator.h"

namespace AnimatorTypes {

void registerAll() {
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    ImitatingAnimator::registerType();
    PathAnimator::registerType();
    VectorAnimator::registerType();
}

}  // namespace AnimatorTypes
