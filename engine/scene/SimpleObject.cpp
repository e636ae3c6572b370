/*
 * Gives each new element a cleared bounding box with zeroed times.
 */
#include "engine/scene/SimpleObject.h"

SimpleObject::SimpleObject() {
    box.clear();
    box.start = 0.0;
    box.end = 0.0;
}

SimpleObject::~SimpleObject() = default;
