#include "interactors/PointHandle.h"

#include <GL/gl.h>

#include "engine/events/Event.h"
#include "engine/scene/Object.h"
#include "engine/pose/TranslatableWrapper.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "interactors/InputTentacle.h"
#include "utilities/DottedAddress.h"

PointHandle::PointHandle()
    : Interactor(1), wrapper(new TranslatableWrapper(nullptr, "editPoint")),
      keyGrabber(new InputTentacle("keyGrabber")) {
    wrapper->setIndexDimensions(3);
    keyGrabber->setFilter(EventCode::KeyDown | EventCode::KeyUp, true);
    keyGrabber->setOwner(this);
}

PointHandle::~PointHandle() {
    delete keyGrabber;
    delete wrapper;
}

void PointHandle::setName(const std::string& name) {
    Interactor::setName(name);
    DottedAddress* node = getAddress();
    if (!node)
        return;
    if (DottedAddress* grabberNode = keyGrabber->getAddress())
        grabberNode->reparent(node);
    if (DottedAddress* wrapperNode = wrapper->getAddress())
        wrapperNode->reparent(node);
}

int PointHandle::HandleInput(int type, Event* event) { return 0; }

void PointHandle::editPoint(Object* object, Window3D* window) {
    if (!object || !window)
        return;
    editedObject = object;
    editWindow = window;
}

void PointHandle::reset() {
    editedObject = nullptr;
    editWindow = nullptr;
}

bool PointHandle::picked(std::uint16_t, Event*, const std::uint32_t*, int) { return false; }

void PointHandle::drawMarker(Window3D* window, const double position[3], int state, bool relative,
                             float size) {
    double at[3] = {position[0], position[1], position[2]};
    if (!relative && window && window->getViewManager()) {
        if (const double* view = window->getViewManager()->getPosition())
            for (int axis = 0; axis < 3; ++axis)
                at[axis] -= view[axis];
    }
    if (grabbed && state == MARKER_SELECTED)
        state = MARKER_GRABBED;
    const float red = 1.0f - ((state & 2) ? 0.6f : 0.0f);
    const float green = 1.0f - (state >= 1 ? 0.6f : 0.0f);
    const float blue = 0.4f + (state == 2 ? 0.4f : 0.0f);
    glNormal3f(0, 0, 1);
    glPointSize(size);
    glColor3f(red, green, blue);
    glBegin(GL_POINTS);
    glVertex3dv(at);
    glEnd();
    glPointSize(size + 2.0f);
    glColor3f(0.7f, 0.7f, 0.7f);
    glBegin(GL_POINTS);
    glVertex3dv(at);
    glEnd();
    glPointSize(1.0f);
    if (state <= MARKER_SELECTED && !picking) {
        for (int axis = 0; axis < 3; ++axis)
            startPoint[axis] = position[axis];
        startKnown = true;
        // Choosing the edited posable and the parts come with the rest
        // of the handle's editing.
    }
}
