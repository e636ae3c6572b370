/*
 * Keeps the object an instance built and, while still owned, releases it on destruction.
 */
#include "objects/X3DPrototypeInstance.h"

#include "engine/scene/Object.h"

void X3DPrototypeInstance::hold(Object* built) { object = built; }

X3DPrototypeInstance::~X3DPrototypeInstance() {
    if (owned)
        if (Object* left = object.get())
            left->release();
}
