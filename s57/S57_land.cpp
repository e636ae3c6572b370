#include "s57/S57_land.h"

#include "engine/ObjectTypeRegistry.h"

namespace {
ObjectTypeInfo* const landType =
    ObjectTypeRegistry::registerType("S57_land", "", &S57_land::create, S57_object::menu);
}

Object* S57_land::create() { return new S57_land(); }

ObjectTypeInfo* S57_land::getTypeInfo() { return landType; }
