// A land area of a chart: a plain feature with a type of its own.
#pragma once

#include "s57/S57_object.h"

class S57_land : public S57_object {
public:
    const char* className() const override { return "S57_land"; }
    static Object* create();
    ObjectTypeInfo* getTypeInfo() override;
};
