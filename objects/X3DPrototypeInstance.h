// An X3D fragment's prototype instance that builds a scene object while
// its fields are read ("Feature" and "Image" instances). The node holds the
// object until it is handed to the scene: an object never handed over (a
// failed load, an instance inside a plain Group) goes with the node, when
// the fragment graph is reset.
#pragma once

#include "kelp/X3DNode.h"
#include "utilities/Mortal.h"

class Object;

class X3DPrototypeInstance : public kelp::X3DPrototypeInstance {
public:
    X3DPrototypeInstance() = default;
    // Releases the object unless it was handed over.
    ~X3DPrototypeInstance() override;

    // The object the node built; null once it is gone.
    Object* getObject() const { return object.get(); }
    // The scene owns the object from now on; nodes nested in it follow.
    virtual void handOver() { owned = false; }
    bool ownsObject() const { return owned; }

protected:
    // Called by the constructor of each kind with its new object.
    void hold(Object* built);

private:
    Watch<Object> object;
    bool owned = true;
};
