// The point handle: the one instrument that moves the edit point of the
// selected object. Its key grabber is the input tentacle through which key
// and idle events of the `internal` mediator reach it; naming the handle
// puts the grabber's and the wrapper's nodes below the handle's.
#pragma once

#include <cstdint>
#include <string>

#include "engine/events/Interactor.h"
#include "utilities/Mortal.h"

struct Event;
class InputTentacle;
class Object;
class PosableStateBase;
class PosableStateWrapper;
class Window3D;

class PointHandle : public Interactor {
public:
    // The marker states of drawMarker.
    enum MarkerState { MARKER_GRABBED = 0, MARKER_SELECTED = 1, MARKER_OTHER = 2 };

    PointHandle();
    ~PointHandle() override;

    const char* className() const override { return "PointHandle"; }

    void setName(const std::string& name) override;
    // Nothing is grabbed or edited yet: every event is left to others.
    int HandleInput(int type, Event* event) override;
    // The key grabber ("keyGrabber", keys down and up, idle events), owned
    // by the handle.
    InputTentacle* getTentacle() const { return keyGrabber; }
    // The "editPoint" wrapper (three index dimensions) through which the
    // indexed points of objects are edited; owned by the handle.
    PosableStateWrapper* getWrapper() const { return wrapper; }

    // The edit-point marker: a point of the given size coloured by state
    // (0 yellow, 1 red, 2 blue; 1 drawn as 0 while grabbed) with a grey
    // point two sizes larger behind it. A position that is not relative is
    // taken relative to the window's view position. States up to 1 make
    // the position the handle's start point.
    virtual void drawMarker(Window3D* window, const double position[3], int state, bool relative,
                            float size);

    // Starts editing the object's point in the window: the handle keeps
    // both (dragging the point comes with the handle's drag parts).
    void editPoint(Object* object, Window3D* window);
    // Stops editing and forgets the object and the window.
    virtual void reset();
    // A press on the selected object: the handle takes it once it drags
    // its parts; until then it is not taken (false).
    virtual bool picked(std::uint16_t kind, Event* event, const std::uint32_t* hit, int count);
    Object* getEditedObject() const { return editedObject.get(); }
    Window3D* getEditWindow() const { return editWindow.get(); }


    bool isGrabbed() const { return grabbed; }
    bool isPicking() const { return picking; }
    bool isStartKnown() const { return startKnown; }
    const double* getStartPoint() const { return startPoint; }

protected:
    // Filled in with the handle's parts and drags.
    virtual void prepareParts(Window3D* window, const double position[3]) {}
    virtual void drawParts(Window3D* window, const double position[3]) {}

    PosableStateBase* editedPosable = nullptr;
    bool picking = false;
    bool grabbed = false;
    double startPoint[3] = {0, 0, 0};
    bool startKnown = false;

private:
    PosableStateWrapper* wrapper;
    InputTentacle* keyGrabber;
    Watch<Object> editedObject;
    Watch<Window3D> editWindow;
};
