#include "interactors/PointHandle.h"

#include <GL/gl.h>

#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/ViewManager.h"
#include "engine/Window3D.h"
#include "interactors/InputTentacle.h"
#include "utilities/DottedAddress.h"

PointHandle::PointHandle() : Interactor(1), keyGrabber(new InputTentacle("keyGrabber")) {
    keyGrabber->setFilter(EventCode::KeyDown | EventCode::KeyUp, true);
    keyGrabber->setOwner(this);
}

PointHandle::~PointHandle() { delete keyGrabber; }

void PointHandle::setName(const std::string& name) {
    Interactor::setName(name);
    DottedAddress* node = getAddress();
    DottedAddress* grabberNode = keyGrabber->getAddress();
    if (node && grabberNode)
        grabberNode->reparent(node);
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

void PointHandle::drawPoint(Window3D* window, const double position[3], int state, bool relative,
                            float size) {
    double at[3] = {position[0], position[1], position[2]};
    ViewManager* view = window ? window->getViewManager() : nullptr;
    if (!relative && view) {
        const double* origin = view->getPosition();
        for (int i = 0; i < 3; ++i)
            at[i] -= origin[i];
    }
    const float red = 1.0f - ((state & 2) ? 0.6f : 0.0f);
    const float green = 1.0f - (state >= 1 ? 0.6f : 0.0f);
    const float blue = 0.4f + (state == 2 ? 0.4f : 0.0f);
    glPointSize(size);
    glBegin(GL_POINTS);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glColor3f(red, green, blue);
    glVertex3dv(at);
    glEnd();
    glPointSize(size + 2.0f);
    glBegin(GL_POINTS);
    glColor3f(0.7f, 0.7f, 0.7f);
    glVertex3dv(at);
    glEnd();
    glPointSize(1.0f);
}
