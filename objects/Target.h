// A marked point ("Target", made from a scene element): a solid white
// sphere of radius 1 and a point at its centre.
#pragma once

#include "engine/scene/Object.h"

class Target : public Object {
public:
    Target();
    ~Target() override;

    const char* className() const override { return "Target"; }
    static void registerType();
    static Object* create();
    ObjectTypeInfo* getTypeInfo() override { return typeInfo; }

    void Draw(float detail, Window3D* window) override;

private:
    float color[3] = {1.0f, 1.0f, 1.0f};
    float radius = 1.0f;

    static inline ObjectTypeInfo* typeInfo = nullptr;
};
