// A seven-jointed robot arm, drawn from boxes and drums, whose joints the
// joystick moves: the base turns, the shoulder, elbow and wrist bend, the
// wrist turns and rolls, and the gripper opens and closes.
#pragma once

#include "engine/events/Interactor.h"
#include "engine/scene/Object.h"
#include "objects/ArmBox.h"
#include "objects/ArmCylinder.h"

class arm : public Object, public Interactor {
public:
    static constexpr int joints = 7;

    // On the joystick's stack from its construction.
    arm();
    // Off the joystick's stack.
    ~arm() override;
    const char* className() const override { return "arm"; }
    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    // Skips the first line and takes the second's position.
    int readFrom(FILE* in) override;
    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;
    // Joystick events that carry the joystick's own state move the joints
    // (taken); every other event is not taken.
    int HandleInput(int type, Event* event) override;

    float getAngle(int joint) const { return angle[joint]; }
    float getMinimum(int joint) const { return minimum[joint]; }
    float getMaximum(int joint) const { return maximum[joint]; }

private:
    void clampJoint(int joint);

    float angle[joints] = {0, 90, -45, 0, 0, 0, 10};
    float minimum[joints] = {-137.5f, -30, -168, -100, -100, -170, 1.25f};
    float maximum[joints] = {137.5f, 90, -38, 100, 100, 170, 20};
    ArmCylinder base{0.09842f, 0.2032f};
    ArmCylinder largeJoint{0.07f, 0.2f};
    ArmCylinder smallJoint{0.06f, 0.14f};
    ArmCylinder wrist{0.035f, 0.17958f};
    ArmBox upperArm{0.05f, 0.08f, 0.8753f};
    ArmBox forearmInner{0.05f, 0.05f, 0.21f};
    ArmBox forearmOuter{0.05f, 0.05f, 0.45f};
    ArmBox hand{0.05f, 0.05f, 0.12065f};
    ArmBox finger{0.01f, 0.01f, 0.1f};
};
