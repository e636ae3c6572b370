#include "engine/Window3D.h"

#include "engine/Event.h"
#include "engine/InputMediator.h"
#include "engine/Notes.h"
#include "engine/PosableStateUser.h"
#include "engine/ViewManager.h"
#include "engine/WindowMediator.h"
#include "engine/ProgramWide.h"
#include "main/MainWindow.h"
#include "engine/tqCommandInterface.h"
#include "interactors/InputTentacle.h"

// After the engine's headers: X11's macros would clash with them.
#include <togl.h>

Window3D::Window3D(const std::string& name, Window3D* parent)
    : ToglWindow(name),
      viewManager(new ViewManager(this)),
      parent(parent),
      inputTentacle(new InputTentacle("mouseMotionGrabber")) {
    inputTentacle->setOwner(this);
    inputTentacle->setFilter(EventCode::Motion, true);
}

Window3D::~Window3D() {
    if (WindowMediator* windows = WindowMediator::instance())
        windows->InputMediator::remove(this, -1);
    if (Notes* own = ownsNotes ? notes.get() : nullptr)
        own->release();  // its `tqnotes` may be running
    delete inputTentacle;
    delete viewManager;
}

int Window3D::HandleInput(int type, Event* event) {
    if (!event)
        return ToglWindow::HandleInput(type, event);
    // The tentacle and the window's own stack may both bring an idle
    // event: it refines the picture once.
    if (type == EventCode::Idle && event->serial != inputTentacle->getIgnore()) {
        DrawHighRes();
        inputTentacle->setIgnore(event->serial);
        return 0;
    }
    inputTentacle->setIgnore(event->serial);
    return ToglWindow::HandleInput(type, event);
}

void Window3D::Init(int argc, char** argv) {
    ToglWindow::Init(argc, argv);
    if (!togl)
        return;
    // One notes manager for all windows: the main window's when it has one.
    if (!notes) {
        Notes* shared = mainWindow ? mainWindow->getNotes() : nullptr;
        if (shared) {
            notes = shared;
        } else {
            notes = new Notes(this);
            ownsNotes = true;
        }
    }
    getMediator()->getPriorityMediator()->push(inputTentacle, -1);
    if (WindowMediator* windows = WindowMediator::instance())
        windows->addWindow(this, -1);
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
    if (Notes* shared = notes.get(); shared && shared->isFlying())
        shared->applySelectedNote();
}

Window3D* asWindow3D(ToglWindow* window) { return dynamic_cast<Window3D*>(window); }
