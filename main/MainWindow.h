// The one main window: the 3-D window named "main" that the program entry
// creates and whose Init starts the interactive program. It reads the
// command line (start-up script, GUI mode, files to load), gives the scene
// its place on the `internal` mediator and the GUI its object menus.
#pragma once

#include <deque>
#include <string>

#include "engine/view/Window3D.h"
#include "utilities/Mortal.h"

class ClutEditor;

class MainWindow : public Window3D {
public:
    // Makes the window mediator "Window" when there is none and stacks it
    // on `internal`; the double-click interactor goes on the priority
    // mediator of `internal`.
    MainWindow();
    // Clears the program-wide main-window pointer when it names this one.
    ~MainWindow() override;

    const char* className() const override { return "MainWindow"; }

    // First call (the command line): selects the start-up script, reads
    // the switches and enters Tk (does not return). Second call (the
    // create callback, no arguments): the set-up that needs the
    // interpreter and a GL context.
    void Init(int argc, char** argv) override;
    // The interpreter is up: the event loop acts on the signals that end
    // the viewer; the screen cursor goes on the `internal` and `user`
    // mediators and watches `oneEyedFlag`.
    void appInitialized(Tcl_Interp* interp) override;
    // -nav, -cp and -wall choose the start-up script (and the GUI mode);
    // every other argument after the program name is a file to load.
    void parseArgs(int argc, char** argv);
    // Replaces the scene on the `internal` mediator, tagged with this
    // window.
    void setScene(Scene3D* newScene) override;
    // At the first idle event every file of the command line loads, in
    // order, into the scene; "sceneReset" sends the view home; then the
    // window's own handling.
    int HandleInput(int type, Event* event) override;
    // Hands the GUI one object-creation menu per registered type (aliases
    // have none), in registration order. A failing GUI procedure goes to
    // its background error handling and the next type follows.
    void createObjectMenu();

    const std::deque<std::string>& getFilesToLoad() const { return filesToLoad; }
    // The colour-table editor and the colour key (null before the second
    // pass, or once their widgets are gone).
    ClutEditor* getClutEditor() const { return clutEditor.get(); }
    ClutEditor* getColorKey() const { return colorKey.get(); }

private:
    // A colour-table window on the scene's first table, given the scene
    // and this window's widget.
    ClutEditor* makeClutWindow(const char* name, bool key);

    Watch<ClutEditor> clutEditor;
    Watch<ClutEditor> colorKey;
    std::deque<std::string> filesToLoad;
};
