#include "objects/DynamicTides.h"

#include "engine/tqCommandInterface.h"

DynamicTides::DynamicTides() = default;

DynamicTides::~DynamicTides() {
    if (getDefaultTides() == this) setDefaultTides(nullptr);
}
