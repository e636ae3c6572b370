// A light drawable element that is not a scene object: no pose, name, file
// or pick name of its own, only a bounding box and a draw operation (path
// segments of lines and mission plans, entities of drawings).
#pragma once

#include "utilities/BBox.h"

class SimpleObjectCollection;
class Window3D;

class SimpleObject {
public:
    // The box starts empty, with a time range of 0 to 0.
    SimpleObject();
    virtual ~SimpleObject();
    SimpleObject(const SimpleObject&) = delete;
    SimpleObject& operator=(const SimpleObject&) = delete;
    virtual void Draw(float detail, Window3D* window) = 0;
    BBox getBBox() const { return box; }

protected:
    BBox box;

private:
    // The collection that owns the element links it among its others, so
    // that it can take any one out at once.
    friend class SimpleObjectCollection;
    SimpleObjectCollection* owner = nullptr;
    SimpleObject* previousElement = nullptr;
    SimpleObject* nextElement = nullptr;
};
