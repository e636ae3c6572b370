/*
 * Turns the current position into a translation, either on the GL matrix or in a caller's float
 * array, and picks the current or home record by mask bits. Both translation paths subtract the
 * eye's position when given a view, so they must change together.
 */
#include "engine/pose/TranslatableState.h"

#include <GL/gl.h>

#include "engine/pose/GlMatrixSteps.h"
#include "engine/view/ViewManager.h"

using namespace PoseMask;

TranslatableState::TranslatableState(PosableStateUser* user, const std::string& name)
    : PosableStateBase(user, name) {}

TranslatableState::TranslatableState(PosableStateBase* other, CopyValues copyValues)
    : PosableStateBase(copyValues == CopyValues::Yes ? other : nullptr) {
    // A derived kind passes false and takes over in its own constructor,
    // once its own values exist.
    if (copyValues == CopyValues::Yes && other)
        takeOver(other);
}

TranslatableState::~TranslatableState() = default;

std::uint32_t TranslatableState::supportedMask(std::uint32_t mask) {
    // CURRENT is tested first, so a mask with both CURRENT and HOME takes this branch; one with
    // neither gives 0.
    if (mask & CURRENT)
        return mask & 0x803f00;
    if (mask & HOME)
        return mask & 0x403f00;
    return 0;
}

PoseRecord* TranslatableState::getValueRecord(std::uint32_t mask) {
    // Must precede the tests below: CURRENT with SCALE would otherwise return the position record.
    if (mask & (ORIENTATION | SCALE))
        return PosableStateBase::getValueRecord(mask);
    if (mask & CURRENT) {
        clearWriteIntent();
        return &current;
    }
    if (mask & HOME) {
        clearWriteIntent();
        return &home;
    }
    return PosableStateBase::getValueRecord(mask);
}

void TranslatableState::applyTransform(ViewManager* view) {
    if (view) {
        const double* eye = view->getPosition();
        glTranslated(current.x - eye[0], current.y - eye[1], current.z - eye[2]);
    } else {
        glTranslated(current.x, current.y, current.z);
    }
}

// The GL takes glTranslated's arguments as floats.
void TranslatableState::translateMatrix(ViewManager* view, float m[16]) const {
    // Subtract in double, then narrow: with the eye at 4000000 and x at 4000000.1 this keeps 0.1,
    // which narrowing first would round away.
    if (view) {
        const double* eye = view->getPosition();
        glMatrixSteps::translate(m, static_cast<float>(current.x - eye[0]), static_cast<float>(current.y - eye[1]),
                                 static_cast<float>(current.z - eye[2]));
    } else {
        glMatrixSteps::translate(m, static_cast<float>(current.x), static_cast<float>(current.y),
                                 static_cast<float>(current.z));
    }
}

bool TranslatableState::transformMatrix(ViewManager* view, float m[16]) {
    // Whatever the caller left in m is discarded.
    glMatrixSteps::identity(m);
    translateMatrix(view, m);
    return true;
}
