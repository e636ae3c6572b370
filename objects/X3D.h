// A scene object showing the whole content of an X3D file (.x3d), drawn
// with X3D's y axis up the scene's z axis.
#pragma once

#include <memory>

#include "engine/scene/Object.h"

namespace kelp {
class X3D;
}

class X3D : public Object {
public:
    X3D();
    ~X3D() override;

    const char* className() const override { return "X3D"; }
    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    // Reads the file into the object's scene graph: 0 when read, 1 (with
    // the reason in getLastError) when not; a failed read leaves nothing.
    int Load() override;
    void Draw(float detail, Window3D* window) override;
    // The middle of what it draws where it is placed (its box lies in its
    // own frame, scene axes), so that a model opened alone is framed.
    const double* getViewPosition() override;

    kelp::X3D& getScene() { return *scene; }

private:
    std::unique_ptr<kelp::X3D> scene;
    double viewCentre[3] = {0.0, 0.0, 0.0};
};
