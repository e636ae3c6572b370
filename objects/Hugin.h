// A Hugin vehicle: an elongated orange body with a wake, in a sub-window
// of its own; a double click from a 3-D window locks that window's view
// to it, and the next one unlocks it.
#pragma once

#include "engine/scene/Object.h"
#include "objects/WakeTube.h"

class Hugin : public Object {
public:
    // What the view's lock follows.
    static constexpr std::uint32_t lockMask = 0x22a2a00;

    Hugin();
    ~Hugin() override;
    const char* className() const override { return "Hugin"; }
    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    void posableChanged(PosableStateBase* posable, std::uint32_t mask) override;
    // Skips the first line and takes the second's position.
    int readFrom(FILE* in) override;
    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;
    // A double click (kind 4) from a 3-D window toggles the view's lock.
    bool picked(uint16_t kind, Event* event, const uint32_t* hit, int count) override;
    // Frames its body (it keeps no bounds): what its sub-window and a
    // first view open at.
    double getViewScale() override;

    WakeTube& getWake() { return wake; }

private:
    WakeTube wake{30, 0.5f};
};
