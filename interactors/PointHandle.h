// The point handle: the one instrument that moves the edit point of the
// selected object. Its key grabber is the input tentacle through which key
// and idle events of the `internal` mediator reach it; naming the handle
// puts the grabber's node below the handle's.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Interactor.h"
#include "utilities/Mortal.h"

struct Event;
class InputTentacle;
class Object;
class Window3D;

class PointHandle : public Interactor {
public:
    PointHandle();
    ~PointHandle() override;

    const char* className() const override { return "PointHandle"; }

    void setName(const std::string& name) override;
    // Nothing is grabbed or edited yet: every event is left to others.
    int HandleInput(int type, Event* event) override;
    // The key grabber ("keyGrabber", keys down and up, idle events), owned
    // by the handle.
    InputTentacle* getTentacle() const { return keyGrabber; }

    // Starts editing the object's point in the window: the handle keeps
    // both (dragging the point comes with the handle's drag parts).
    void editPoint(Object* object, Window3D* window);
    // Stops editing and forgets the object and the window.
    virtual void reset();
    // A press on the selected object: the handle takes it once it drags
    // its parts; until then it is not taken (false).
    virtual bool picked(std::uint16_t kind, Event* event, const std::uint32_t* hit, int count);
    // The edit-point marker: a point of the size, coloured by the state
    // (0 plain, 1 selected, 2 active), in a grey point two sizes larger.
    // The position is relative to the window's view unless relative is
    // set; the point size goes back to 1.
    void drawPoint(Window3D* window, const double position[3], int state, bool relative,
                   float size);

    Object* getEditedObject() const { return editedObject.get(); }
    Window3D* getEditWindow() const { return editWindow.get(); }

private:
    InputTentacle* keyGrabber;
    Watch<Object> editedObject;
    Watch<Window3D> editWindow;
};
