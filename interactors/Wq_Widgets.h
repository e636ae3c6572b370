// The screen widgets of one 3-D window, drawn over the scene while the
// scene shows widgets (`tq widgets`): a steering handle that turns and
// tilts the view, a north arrow, horizontal and vertical scale bars with
// decimal ticks and distance labels, axis lines and the light director.
// Dragging the handle turns the view (button 3 while it is held keeps it
// turning), its cone or ring tilts it, a pressed scale bar starts a scale
// drag. Which parts show is set by linked variables of the options menu.
//
// (It stands with the interactors, not with the foundation's widgets of
// wq/: it steers the engine's views, which wq/ may not know.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/events/Interactor.h"
#include "utilities/Mortal.h"

class DragHandle3D;
class LightDirector;
class PosableStateBase;
class ToglWindow;
class ViewManager;
class Window3D;

class Wq_Widgets : public Interactor {
public:
    // Which widget part a pick hit: the third name of its record.
    enum Part : short { NO_PART = -1, HANDLE = 2, CONE_OR_RING = 3, HSCALE = 5, VSCALE = 6 };
    // The drag states.
    enum State : short { GRABBED = 0, RELEASED = 1, PRESSED_AGAIN = 2, SPINNING = 3, IDLE = 4 };
    static constexpr short PICK_NAME = 733;
    // The display's unit (pixels per widget unit at the design size).
    static constexpr float UNIT = 37.6f;

    // unused: kept for the caller's sake, not consulted. small: the handle
    // a little smaller. With the window's context current.
    Wq_Widgets(ViewManager* view, float unused, unsigned short selectButton,
               unsigned short spinButton, bool small);
    // Lets go of the view, then of the handle and the light director.
    ~Wq_Widgets() override;

    const char* className() const override { return "Wq_Widgets"; }

    // The options cascade and its check buttons, and the seven linked
    // variables; non-zero when a link failed.
    static int initTcl(ToglWindow* window);
    // Over the scene, in the eye's frame (after the view's own pose is
    // undone); nothing while the scene hides widgets.
    void draw();
    int HandleInput(int type, Event* event) override;
    // -1, -1: reads the GL viewport; other sizes change nothing.
    void reshape(int width, int height);
    void refreshViewState();
    // The view goes home (its home values become its current ones) and the
    // handle follows its heading.
    void resetView();
    void setViewScale(double s);
    // A drag step to the last pointer position.
    void dragAtPointer();
    void stopSpin();
    void setOption(float, float) {}
    // The window's new size is read at the next draw (a pick and a drag
    // would otherwise measure from the first size's bottom edge).
    void resized() { aspect = -1.0f; }

    // The widgets' own selection pick at x, y (from the top); answers the
    // picked part (NO_PART when none) and may push a scale drag.
    short selectionPick(int x, int y);
    // The records of a selection buffer in order, each as the widget name
    // and part it hit, or (-1, -1) for a record that is not a widget part
    // (another first name, fewer than three names). An overflowing pick
    // (a negative count) and a record running past the buffer end the list.
    struct Hit {
        short name;
        short part;
    };
    static std::vector<Hit> readHits(const unsigned int* buffer, std::size_t words, int hits);

    DragHandle3D* getHandle() const { return handle; }
    LightDirector* getLightDirector() const { return lightDirector; }
    short getState() const { return state; }
    short getPickedName() const { return pickedName; }
    short getPickedPart() const { return pickedPart; }
    bool isSpinning() const { return spinning != 0; }
    short getLastTransition() const { return lastTransition; }
    const float* getProjection() const { return projection; }
    float getAspect() const { return aspect; }
    bool holdsViewFrozen() const { return frozenView.alive(); }

    // The north arrow's line width for the window's smaller side.
    static float northArrowWidth(int smallerDimension);
    // The label of decade e (5: 100 km ... -2: 1 cm), or null.
    static const char* decadeLabel(int e);

    // Linked Tcl variables, program-wide.
    static int widgetCompass;
    static int widgetHScale;
    static int widgetVScale;
    static int widgetLighting;
    static double widgetPickHeight;
    static double widgetPickWidth;
    static int widgetShallow;

private:
    bool shown() const;
    void buttonEvent(int buttons, bool press, int x, int y);
    void dragStep(int x, int y, bool press);
    void setViewFromHandle(float tilt);
    void releaseHandling();
    void idleStep();
    // The widgets hold the view frozen at most once: every freeze of
    // theirs is matched by one thaw.
    void freezeView();
    void thawView();
    void scaleBar(float halfLength, bool vertical, float labelAngle);
    // A scale bar's label at (x, y) of the bar's plane, moved up or down
    // in the window until it is clear of every label placed before it in
    // this drawing.
    void placeLabel(float x, float y, const char* label);
    void northArrow(float heading);
    void viewAngles(float& pitch, float& heading, float& roll) const;

    int dragX = 0, dragY = 0;
    int pointerX = 0, pointerY = 0;
    int viewportHeight = 0;
    float aspect = -1.0f;
    DragHandle3D* handle = nullptr;
    short pickedName = -1;
    short pickedPart = NO_PART;
    short spinning = 0;
    unsigned short selectButton;
    unsigned short spinButton;
    short lastTransition = 0x2000;
    short state = IDLE;
    short lastButtons = 0;
    bool pickPass = false;
    float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The window boxes of the labels placed in this drawing: left,
    // bottom, right, top.
    std::vector<std::array<int, 4>> placedLabels;
    // The window owns the view and the widgets, and deletes the widgets
    // first.
    ViewManager* view;
    Window3D* window;
    Watch<PosableStateBase> viewState;
    Watch<PosableStateBase> frozenView;
    LightDirector* lightDirector = nullptr;
};
