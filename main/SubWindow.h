// A 3-D window that belongs to a parent 3-D window: a second view of the
// same scene in a widget the GUI places over the parent (the overview map,
// a window of createSubwindow or of the zoom-window tool, one the scene
// opens for a vessel). Its view follows chosen parts of the parent's view
// through the view's parent lock, its light is locked to the parent's, its
// anchor marks it in the parent, and it tells the parent of every change.
// The GUI minimises and restores it.
#pragma once

#include <string>

#include "engine/view/Window3D.h"
#include "utilities/Mortal.h"

class PosableStateLock;

class SubWindow : public Window3D {
public:
    // Opens a sub-window of the parent: checks the name (letters, digits
    // and underscores, not starting upper-case; empty: "sub" and the next
    // free number), builds the window and has the GUI make its widget.
    // Answers the window with its name in the interpreter's result, or
    // null with the error there (nothing is then pending, listed or
    // counted). The caller lists it (Window3D::addSubwindow).
    static SubWindow* open(Window3D* parent, bool overview, const std::string& name);
    // As open, at a position (null: the parent's) and scale (0: the
    // parent's), the view first copied from the parent.
    static SubWindow* openAt(Window3D* parent, const double* position, double scale,
                             const std::string& name);
    // Makes Window3D open sub-windows through these; once at start-up.
    static void registerKind();

    // Lets go of the parent: anchor off its mediator, counts, list.
    ~SubWindow() override;

    const char* className() const override { return "SubWindow"; }

    int HandleInput(int type, Event* event) override;
    void Init(int argc, char** argv) override;
    void pickedNothing(unsigned char code) override;
    void Reshape(int x, int y, int width, int height) override;
    int Command(int argc, const char** argv) override;
    void drawAnchorIn(Window3D* window) override;
    void drawSubwindowAnchors() override;
    int getOffsetX(int absolute) override;
    int getOffsetY(int absolute) override;
    void postMenu(int x, int y) override;
    void DrawHighRes() override;
    bool isSubwindow() const override { return true; }
    int setShown(bool show) override;
    bool isShown() const override { return shown; }
    int getReportedWidth() const override { return reportedWidth; }
    int getReportedHeight() const override { return reportedHeight; }
    void detachFromParent() override;
    // The GUI reports the placement: x y [width [height]].
    int positionUpdated(int argc, const char** argv);

    bool isOverview() const { return overview; }
    bool isPositionLocked() const { return positionLocked; }
    PosableStateLock* getLightLock() const { return lightLock.get(); }

    // Linked `subwindowsBehavior` (odd: placement relative to the parent;
    // 3: the widget inside the parent's) and `subWindowCount` (the GUI
    // counts the widgets it made).
    static int subwindowsBehavior;
    static int subWindowCount;
    // Whether the name may name a sub-window (and a Tk window).
    static bool isValidName(const std::string& name);

protected:
    // Built waiting for its widget; open and openAt finish it.
    SubWindow(Window3D* parent, bool overview);

private:
    // The name, the nodes, the GUI's widget, the parent lock; false with
    // the GUI's error in the result.
    bool initialise(const std::string& name);
    void windowChanged();
    // Takes a whole number a script already gave the global variable.
    void keepScriptValue(const char* name, int& value);
    // One of the view locks on or off.
    void setViewLock(bool& flag, bool on, int mask);

    bool shown = true;
    bool overview = false;
    bool anchorShown = true;
    bool viewSet = false;
    bool rotateXLocked = false;
    bool rotateYLocked = false;
    bool scaleLocked = false;
    bool positionLocked = false;
    int reportedX = 0;
    int reportedY = 0;
    int reportedWidth = 0;
    int reportedHeight = 0;
    Watch<PosableStateLock> lightLock;

    static bool variablesLinked;
};
