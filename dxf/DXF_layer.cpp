#include "dxf/DXF_layer.h"

#include <GL/gl.h>

#include "dxf/DXF_colorIndex.h"
#include "dxf/DXF_entity.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/view/Window3D.h"

namespace {
ObjectTypeInfo* layerType = nullptr;
}

DXF_layer::DXF_layer() : SimpleObjectCollection(false, 0x201) {
    auto* pose = new ObjectPoseState(this, "");
    pose->keepTrueShapeByKind();
    setPosableState(pose);
}

DXF_layer::~DXF_layer() { declareDead(); }

Object* DXF_layer::create() { return new DXF_layer; }

void DXF_layer::registerType() {
    if (!layerType)
        layerType = ObjectTypeRegistry::registerType("DXF_layer", "", &DXF_layer::create, ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* DXF_layer::getTypeInfo() { return layerType; }

void DXF_layer::setColor(float red, float green, float blue) {
    color[0] = red;
    color[1] = green;
    color[2] = blue;
}

int DXF_layer::readFrom(FILE*) {
    while (!atEnd() && code != 0) {
        if (!readGroup() && code == 62) {
            // A negative colour number switches the layer off; the colour
            // stays. A number outside the table leaves the colour too.
            const int number = valueInt();
            float rgb[3];
            if (number < 0)
                hide(-1);
            else if (DXF_colorIndex::lookup(number, rgb))
                setColor(rgb[0], rgb[1], rgb[2]);
        }
        readPair();
    }
    // The label is the DXF name made address-safe; entities find the layer
    // by the DXF name itself.
    if (const char* dxfName = DXF_thing::getName())
        setName(dxfName);
    return 0;
}

void DXF_layer::Draw(float detail, Window3D* window) {
    glPushMatrix();
    glLoadIdentity();
    // A layer draws in its drawing's placement whatever its caller set up.
    if (ObjectCollection* drawing = getParent())
        if (PosableStateBase* pose = drawing->getPosableState())
            pose->applyTransform(window ? window->getViewManager() : nullptr);
    glColor3f(color[0], color[1], color[2]);
    // Every layer marks the drawing's origin in its colour while the view
    // moves; the refined picture has no mark.
    if (!drawsRefinedForm()) {
        glPointSize(10.0f);
        glBegin(GL_POINTS);
        glVertex3f(0.0f, 0.0f, 0.0f);
        glEnd();
    }
    SimpleObjectCollection::Draw(detail, window);
    glPopMatrix();
}

int DXF_layer::DrawHighRes(int eye, Window3D* window) {
    glColor3f(color[0], color[1], color[2]);
    return SimpleObjectCollection::DrawHighRes(eye, window);
}

int DXF_layer::countOf(const char* kind) const {
    return countEntitiesOfKind(*this, kind);
}

int DXF_layer::entityCount() const {
    int count = 0;
    forEachElement([&](const SimpleObject&) { ++count; });
    return count;
}
