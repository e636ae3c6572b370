#include "engine/scene/Pickable.h"

#include "engine/scene/PickRegistry.h"

namespace {
// Program-wide and never reset: a pick name is never given twice.
uint32_t nextPickName = 1;
}  // namespace

Pickable::Pickable(uint16_t kinds) : pickName(nextPickName++) {
    // 0 stands for "no pickable"; a counter that wrapped skips it.
    if (pickName == 0)
        pickName = nextPickName++;
    enablePicking(kinds);
}

Pickable::~Pickable() { PickRegistry::instance().unregisterPickable(this); }

void Pickable::enablePicking(uint16_t kinds) {
    PickRegistry::instance().registerPickable(this, kinds);
}

void Pickable::disablePicking(uint16_t kinds) {
    PickRegistry::instance().clearPickFlags(this, kinds);
}

uint16_t Pickable::getPickKinds() const { return PickRegistry::instance().flagsOf(this); }

uint32_t Pickable::peekNextPickName() { return nextPickName; }
