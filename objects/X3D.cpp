/*
 * Shows one X3D file as a scene object by passing loading, bounds and drawing to a kelp scene
 * graph it owns. Load and Draw must apply the same quarter turn about x, or the box would not
 * match the picture.
 */
#include "objects/X3D.h"

#include <GL/gl.h>

#include <exception>

#include "engine/scene/ObjectPoseState.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "kelp/X3D.h"

namespace {
ObjectTypeInfo* x3dType = nullptr;
}

X3D::X3D() : Object(false, 0x201), scene(std::make_unique<kelp::X3D>()) {
    auto* pose = new ObjectPoseState(this, "", ORIENTATION_PITCH_HEADING);
    setPosableState(pose);
    pose->keepTrueShapeByKind();
}

X3D::~X3D() { scene.reset(); }

Object* X3D::create() { return new X3D; }

void X3D::registerType() {
    if (!x3dType)
        x3dType = ObjectTypeRegistry::registerType("X3D", "x3d", &X3D::create,
                                                   ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* X3D::getTypeInfo() { return x3dType; }

// Both kinds of failure, a thrown error and a false answer, end in setLastError and 1; postLoad
// runs only after a successful read.
int X3D::Load() {
    bool loaded = false;
    try {
        loaded = scene->Load(getFileName().string());
    } catch (const std::exception& error) {
        scene->Reset(false);
        setLastError(std::string("X3D: ") + error.what());
        return 1;
    }
    if (!loaded) {
        setLastError(scene->getLastError());
        return 1;
    }
    // X3D's y stands up the scene's z (the turn Draw makes): x, -z, y.
    float low[3], high[3];
    if (scene->getBounds(low, high))
        bounds.set(-low[2], -high[2], high[0], low[0], high[1], low[1], bounds.start, bounds.end);
    postLoad();
    return 0;
}

// The pointer leads to a member that the next call may overwrite.
const double* X3D::getViewPosition() {
    return boxCentre(viewCentre, true) ? viewCentre : Object::getViewPosition();
}

void X3D::Draw(float detail, Window3D* window) {
    glPushMatrix();
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    scene->Draw();
    glPopMatrix();
}
