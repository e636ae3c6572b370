/*
 * Hands the current raster to the drawable on each draw and shows it textured and turned upright;
 * with no raster it returns before touching any GL state.
 */
#include "objects/DistortionGrid.h"

#include <GL/gl.h>

#include "engine/scene/ObjectTypeRegistry.h"

namespace {

ObjectTypeInfo* distortionGridType = nullptr;

}  // namespace

Object* DistortionGrid::create() { return new DistortionGrid; }

void DistortionGrid::registerType() {
    if (!distortionGridType)
        distortionGridType = ObjectTypeRegistry::registerType(
            "DistortionGrid", "", &DistortionGrid::create, ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* DistortionGrid::getTypeInfo() { return distortionGridType; }

void DistortionGrid::Draw(float, Window3D*) {
    if (!currentRaster)
        return;
    drawable.SetData(currentRaster);
    glPushMatrix();
    // The quarter turn takes y to z: (1, 2, 0) is drawn at (1, 0, 2).
    glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
    bindTexture(3);
    drawable.Draw();
    unbindTexture();
    glPopMatrix();
}
