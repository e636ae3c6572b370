#include "engine/Pickable.h"

namespace {
// Program-wide and never reset: a pick name is never given twice.
int nextPickName = 1;
}  // namespace

Pickable::Pickable(uint16_t kinds) : pickName(nextPickName++) { enablePicking(kinds); }

Pickable::~Pickable() = default;
