/*
 * A pickable scene object drawn with immediate-mode OpenGL around its own origin, in its own
 * coordinates.
 */
#include "objects/Target.h"

#include <GL/freeglut.h>

#include "engine/base/GlutOnDemand.h"
#include "engine/scene/ObjectTypeRegistry.h"

Target::Target() : Object(true, PICK_CLICK | PICK_FORCED_SELECTION) {}

Target::~Target() = default;

void Target::registerType() {
    if (!typeInfo)
        typeInfo = ObjectTypeRegistry::registerType("Target", "", &Target::create,
                                                    ObjectTypeRegistry::standardMenu);
}

Object* Target::create() { return new Target; }

void Target::Draw(float, Window3D*) {
    glColor3fv(color);
    // freeglut ends the program when a solid shape is drawn before its initialisation, so this
    // comes before the sphere.
    GlutOnDemand::ensureStarted();
    glutSolidSphere(radius, 15, 15);
    glPointSize(2.0f);
    glBegin(GL_POINTS);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glEnd();
}
