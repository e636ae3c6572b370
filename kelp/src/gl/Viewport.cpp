/*
 * Passes the stored rectangle to GL as its viewport.
 */
#include "kelp/Viewport.h"

namespace kelp {

void Viewport::apply() const
{
    glViewport(x, y, width, height);
}

}  // namespace kelp
