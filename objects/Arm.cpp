/*
 * Turns joystick readings into seven joint angles and draws the arm from them. Construction puts
 * the object on the joystick's stack; HandleInput() then changes the angles, keeps each within its
 * limits and triggers the object-changed event. Draw() reads the same angles and nests its OpenGL
 * transforms, so that a joint carries all that lies beyond it. getTypeInfo() answers null until
 * registerType() has run.
 */
#include "objects/Arm.h"

#include <GL/gl.h>

#include "engine/base/ProgramWide.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/events/Joystick.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "objects/PlacementFile.h"

namespace {
ObjectTypeInfo* armType = nullptr;
constexpr unsigned kJoystickBits = 0xfff0000u;
}  // namespace

Object* arm::create() { return new arm; }

void arm::registerType() {
    if (!armType)
        armType = ObjectTypeRegistry::registerType("arm", "arm", &arm::create,
                                                   ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* arm::getTypeInfo() { return armType; }

arm::arm() : Object(true, 0x201), Interactor("robotArm", 0) {
    if (Joystick* stick = InputMediator::getJoystick())
        stick->push(this);
}

// Leaves the stack so that the joystick does not go on handing events to a destroyed object.
arm::~arm() {
    if (Joystick* stick = InputMediator::getJoystick())
        stick->remove(this);
}

int arm::readFrom(FILE* in) { return readPlacementFile(*this, in); }

void arm::clampJoint(int joint) {
    if (angle[joint] > maximum[joint])
        angle[joint] = maximum[joint];
    if (angle[joint] < minimum[joint])
        angle[joint] = minimum[joint];
}

int arm::HandleInput(int type, Event* event) {
    if (!(static_cast<unsigned>(type) & kJoystickBits))
        return 0;
    // Only an event from a joystick that carries that joystick's own state
    // is a reading; a scripted event of the same name is not.
    auto* stick = event ? dynamic_cast<Joystick*>(event->target.get()) : nullptr;
    if (!stick || event->data.asPointer() != static_cast<const void*>(&stick->getState()))
        return 0;
    const Joystick::State& state = stick->getState();
    const auto axis = [&state](int i) {
        return i < state.axisCount && i < static_cast<int>(state.axisValues.size())
                   ? state.axisValues[static_cast<std::size_t>(i)]
                   : 0;
    };
    const auto button = [&state](int i) {
        return i < state.buttonCount && i < static_cast<int>(state.buttonStates.size())
                   ? state.buttonStates[static_cast<std::size_t>(i)]
                   : 0;
    };
    const int a0 = axis(0), a1 = axis(1), a2 = axis(2), a3 = axis(3);
    // Readings within 1000 of zero are ignored, so a stick that rests slightly off centre leaves
    // the base still. Larger ones add up per event: 20000 turns it by 2 degrees.
    if (a0 > 1000 || a0 < -1000) {
        angle[0] -= static_cast<float>(a0) / 10000.0f;
        clampJoint(0);
    }
    if (a1 > 1000 || a1 < -1000) {
        const int b2 = button(2), b3 = button(3);
        // Buttons 2 and 3 choose the joint: neither gives 1, button 3 alone 2, button 2 alone 3;
        // both together give -1, which moves nothing.
        const int joint = b2 == 0 && b3 == 0 ? 1 : b2 == 0 && b3 == 1 ? 2 : b2 == 1 && b3 == 0 ? 3 : -1;
        if (joint > 0) {
            angle[joint] += static_cast<float>(a1) / 10000.0f;
            clampJoint(joint);
        }
    }
    // Set straight from the axis, not added to, so repeating a reading leaves this joint where it
    // is.
    angle[5] = minimum[5] + static_cast<float>(a2) / 65534.0f * (maximum[5] - minimum[5]);
    clampJoint(5);
    if (a3 > 3500 || a3 < -3500) {
        angle[4] -= static_cast<float>(a3) / 15000.0f;
        clampJoint(4);
    }
    angle[6] += button(0) == 1 ? -1.0f : 1.0f;
    clampJoint(6);
    if (InputMediator* global = InputMediator::getGlobal())
        global->trigger(objectChangedEvent());
    return 1;
}

void arm::Draw(float, Window3D*) {
    highResDone = 0;
    // The model is built with y up; these turns send its x to y, y to z and z to x.
    glRotatef(90, 0, 0, 1);
    glRotatef(90, 1, 0, 0);
    const auto grey = [] { glColor3f(0.6f, 0.6f, 0.7f); };
    const auto light = [] { glColor3f(0.8f, 0.8f, 0.9f); };
    const auto largeDrum = [this, &light] {
        light();
        glPushMatrix();
        glRotatef(90, 0, 1, 0);
        // The drum starts at its origin, so half its length of 0.2 is taken back to centre it on
        // the joint.
        glTranslatef(-0.1f, 0, 0);
        largeJoint.draw();
        glPopMatrix();
    };
    const auto smallDrum = [this, &light](float angleZ, float angleY) {
        light();
        glPushMatrix();
        glRotatef(angleZ, 0, 0, 1);
        glRotatef(angleY, 0, 1, 0);
        glTranslatef(-0.07f, 0, 0);
        smallJoint.draw();
        glPopMatrix();
    };
    glPushMatrix();
    glTranslatef(0, -2, 0);
    glRotatef(angle[0], 0, 1, 0);
    grey();
    glPushMatrix();
    glRotatef(90, 0, 0, 1);
    base.draw();
    glPopMatrix();
    glTranslatef(0.1529f, 0.2032f, 0);
    largeDrum();
    glRotatef(angle[1], 0, 0, 1);
    grey();
    upperArm.draw();
    glTranslatef(0.8753f, 0, 0);
    largeDrum();
    glRotatef(angle[2], 0, 0, 1);
    grey();
    // The forearm's bend stays inside this push: 33 degrees, then 33 - 45 = -12. The step to the
    // next joint is measured along the unbent axis.
    glPushMatrix();
    glRotatef(33, 0, 0, 1);
    forearmInner.draw();
    glTranslatef(0.17f, 0, 0);
    glRotatef(-45, 0, 0, 1);
    glTranslatef(0, 0.01f, 0);
    forearmOuter.draw();
    glPopMatrix();
    glTranslatef(0.5662f, 0, 0);
    smallDrum(0, 90);
    glRotatef(angle[3], 0, 0, 1);
    grey();
    hand.draw();
    glTranslatef(0.12065f, 0, 0);
    smallDrum(90, 0);
    glColor3f(1, 0.4f, 0.2f);
    glTranslatef(0, 0.03f, 0);
    glRotatef(angle[4], 0, 1, 0);
    wrist.draw();
    glTranslatef(0.17958f, 0, 0);
    glRotatef(angle[5], 1, 0, 0);
    glColor3f(1, 1, 0);
    // At angle 10 one finger stands at +0.04 and the other, after stepping back 0.08, at -0.04.
    glTranslatef(0, 0, angle[6] * 0.004f);
    finger.draw();
    glTranslatef(0, 0, -angle[6] * 0.008f);
    finger.draw();
    glPopMatrix();
}

int arm::DrawHighRes(int eye, Window3D* window) {
    // Draw() clears highResDone, so the mark has to be set after it.
    Draw(0.0f, window);
    if (eye == dominantEye || eye == 2)
        highResDone = 1;
    return 1;
}
