/*
 * Registers land areas as a feature type of their own; drawing and attributes come from the base
 * class.
 */
#include "s57/S57_land.h"

#include "engine/scene/ObjectTypeRegistry.h"
#include "s57/S57Types.h"

namespace {
const bool landProvided = (S57Types::land.provide(&S57_land::create), true);
}

Object* S57_land::create() { return new S57_land(); }

ObjectTypeInfo* S57_land::getTypeInfo() { return S57Types::land.getTypeInfo(); }
