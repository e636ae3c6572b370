#include "engine/Window3D.h"

#include "engine/Event.h"
#include "engine/PosableStateUser.h"
#include "engine/ViewManager.h"
#include "engine/tqCommandInterface.h"

// After the engine's headers: X11's macros would clash with them.
#include <togl.h>

Window3D::Window3D(const std::string& name, Window3D* parent)
    : ToglWindow(name), viewManager(new ViewManager(this)), parent(parent) {}

Window3D::~Window3D() { delete viewManager; }

int Window3D::HandleInput(int type, Event* event) {
    if (type == EventCode::Idle && event && event->serial != lastIdleSerial) {
        lastIdleSerial = event->serial;
        DrawHighRes();
        return 0;
    }
    return ToglWindow::HandleInput(type, event);
}

void Window3D::Init(int argc, char** argv) {
    ToglWindow::Init(argc, argv);
    if (!togl)
        return;
    glViewport(0, 0, width, height);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_NORMALIZE);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_BLEND);
}

void Window3D::Display() {
    if (!togl)
        return;
    makeToglCurrent(togl);
    // Windows that share a context share its state: set ours every frame.
    const float* background = getBackgroundColor();
    glClearColor(background[0], background[1], background[2], 0.0f);
    glDrawBuffer(GL_BACK);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    Togl_SwapBuffers(togl);
}

PosableStateBase* Window3D::getPoseState() const { return viewManager->getPosableState(); }

void Window3D::DrawHighRes() {
    if (exitRequested)
        Tcl_Exit(0);
}

Window3D* asWindow3D(ToglWindow* window) { return dynamic_cast<Window3D*>(window); }
