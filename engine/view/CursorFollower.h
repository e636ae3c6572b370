// What the screen cursor and the 3-D windows need of the program's 3-D
// cursor object: it follows the pointer over the surface, or a posable,
// and shows a marker that depends on the view. The cursor object (a scene
// object) implements it; the windows reach it through
// Window3D::getCursorFollower.
#pragma once

struct Event;
class PosableStateBase;

class CursorFollower {
public:
    virtual ~CursorFollower() = default;
    // With an event: follow the pointer of its window (placed on the
    // surface under it at the next update); null: stop following it.
    virtual void lockToObject(Event* event) = 0;
    // Follow the posable (null: follow none).
    virtual void setLockTarget(PosableStateBase* target) = 0;
    // The marker that turns with the view, on at creation.
    virtual void setViewDependentMarker(bool on) = 0;
    virtual bool getViewDependentMarker() const = 0;
};
