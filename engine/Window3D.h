// The window that shows the 3-D scene: a Togl window with its view
// manager and its scene. It refines the picture on idle events, and there
// the main window acts on `tq exit`.
#pragma once

#include <string>

#include "engine/ToglWindow.h"
#include "utilities/Mortal.h"

class InputTentacle;
class Notes;
class PosableStateBase;
class Scene3D;
class ViewManager;

class Window3D : public ToglWindow {
public:
    // parent: the window this one is a sub-window of, null for the main
    // window. The window's input tentacle ("mouseMotionGrabber") hands it
    // motion and idle events.
    Window3D(const std::string& name, Window3D* parent = nullptr);
    // Leaves the window mediator; deletes the tentacle and the view manager.
    ~Window3D() override;

    const char* className() const override { return "Window3D"; }

    // Each idle event runs one high-resolution step (once per event, even
    // when several mediators deliver it) and is passed on; everything else
    // goes to the window base.
    int HandleInput(int type, Event* event) override;
    // Second pass: the tentacle on the window's own priority mediator, the
    // window on the window mediator, the GL defaults of a 3-D window.
    void Init(int argc, char** argv) override;
    // Clears the frame in the background colour and shows it.
    void Display() override;

    virtual void setScene(Scene3D* newScene) { scene = newScene; }
    Scene3D* getScene() const { return scene; }
    ViewManager* getViewManager() const { return viewManager; }
    // The window's view pose (the view manager's posable state); null
    // while the view has none.
    PosableStateBase* getPoseState() const;
    Window3D* getParent() const { return parent; }
    InputTentacle* getInputTentacle() const { return inputTentacle; }

    // One step of the high-resolution pass; ends the process through Tcl's
    // exit (code 0) once `tq exit` has been asked for, and moves a flight
    // to a note on.
    virtual void DrawHighRes();

    // The notes every 3-D window shares: the main window's, or the ones
    // this window made because the main window had none; null before the
    // second pass.
    Notes* getNotes() const { return notes.get(); }

private:
    ViewManager* viewManager;
    Scene3D* scene = nullptr;
    Window3D* parent;
    InputTentacle* inputTentacle;
    Watch<Notes> notes;
    bool ownsNotes = false;
};

// The window as a 3-D window, or null for any other kind of window.
Window3D* asWindow3D(ToglWindow* window);
