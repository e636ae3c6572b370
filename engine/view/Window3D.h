// The window that shows the 3-D scene: a Togl window with its view
// manager, its own interactors, its overlays and its scene. It refines the
// picture on idle events, and there the main window acts on `tq exit`.
//
// Built before its widget exists; the widget's create callback runs the
// second pass of Init, after which the window may draw and take input.
#pragma once

#include <string>
#include <vector>

#include "engine/view/ToglWindow.h"
#include "engine/view/VideoRecorder.h"
#include "utilities/Mortal.h"

class CursorFollower;
class InputTentacle;
class Interactor;
class Notes;
class PosableStateBase;
class PositionDrag;
class QNV_Light;
class TimeControl;
class ViewNudger;
class Wq_Widgets;
class ZoomInteractor;
class Scene3D;
class TextureMap;
class ViewManager;
class Object;

class Window3D : public ToglWindow {
public:
    // parent: the window this one is a sub-window of, null for the main
    // window. Wires the view manager to the window's size and the linked
    // display variables; the input tentacle ("mouseMotionGrabber") hands
    // the window motion and idle events. Adds the window's priority to the
    // weight sum and counts it.
    Window3D(const std::string& name, Window3D* parent = nullptr);
    // Closes its sub-windows through the GUI, leaves the window mediator,
    // deletes what it owns and takes its weight back.
    ~Window3D() override;

    const char* className() const override { return "Window3D"; }

    // Renames the node; the tentacle's node follows below it.
    void setName(const std::string& name) override;

    // Scene, object and view events become redraws and GUI readouts; each
    // idle event runs one high-resolution step (once per event, even when
    // several mediators deliver it) and is passed on; the window's keys
    // and the right button act; the pointer is tracked. The rest goes to
    // the window base.
    int HandleInput(int type, Event* event) override;
    // Before each pick in this window: a click on empty space deselects,
    // a middle press forgets the object whose menu is shown.
    void pickedNothing(unsigned char code) override;
    // Swaps the GUI's side pane between the bridge (true) and the path
    // plan (false); program-wide, shown at start.
    static void showBridgePane(bool show);
    static bool isBridgePaneShown() { return bridgePaneShown; }

    // The place of the scene under window pixel (sx, sy), found with the
    // eye, viewport, matrices and height exaggeration that drew the pixel
    // (side by side, those of the half it lies in). Refined (a press, a
    // key: once, not at every motion): the place a fully refined picture
    // shows there, from a pass drawn for that pixel alone, whatever the
    // window shows now or how far any window's refinement got; otherwise
    // the depth of the picture shown. False outside the window, over
    // nothing and over a screen widget. The window depth used goes to
    // *depth when asked.
    bool pixelToWorld(double sx, double sy, double world[3], bool refined,
                      double* depth = nullptr);
    // The same at the event's pixel.
    bool eventToWorld(Event* event, double world[3], double* depth = nullptr,
                      bool refined = false);
    // The place under the pointer, mapped at most once between motions
    // and view changes (and once more when a refined one is asked after a
    // plain one); null when the pointer is outside or over nothing.
    const double* updatePointerPosition(bool refined);
    // Where the ray through the pointer meets the plane at height z; false
    // outside the window or for a horizontal ray.
    bool pointerAtHeight(double& x, double& y, double z);
    // The same for the ray through window pixel (sx, sy) (a click's,
    // whatever the pointer's last motion).
    bool pixelAtHeight(double sx, double sy, double z, double& x, double& y);
    // The place under the pointer, else the point at height z on the
    // pointer's ray, else null. Tools and handles place with it.
    const double* pointerWorldPosition(double z, bool refined);
    bool isPointerInside() const { return pointerInside; }
    // First call: the window base (the interpreter and Tk). Second pass,
    // with the widget's context current: notes, sub-command names,
    // interactors on the window's stacks, GL state, eye, overlays.
    void Init(int argc, char** argv) override;
    // Draws one complete low-resolution frame (both eyes in stereo) and
    // swaps; a window out of its share of frames draws nothing.
    void Display() override;
    // The window base's size handling, then the view's viewport origin and
    // a fresh view.
    void Reshape(int x, int y, int width, int height) override;

    // Brackets drawing into one buffer: buffer selection, eye, projection,
    // view pose and clip planes; endView undoes it.
    void beginView(unsigned int buffer, bool clearDepth, int eyeFlag);
    void endView();
    // The screen widgets over the scene, their pixels marked.
    void drawWidgets();
    // Clip planes move and turn with the viewpoint; answers how many are on.
    int enableClipPlanes();
    void disableClipPlanes();
    // Clip plane k (0 or 1) as a, b, d of a*x + b*y + d >= 0 in view
    // coordinates; clearClipPlane switches it off.
    void setClipPlane(int k, double a, double b, double d);
    void clearClipPlane(int k);
    void drawOverlays(unsigned int buffer);
    void paintFarBackground();
    void drawWatermark();
    void drawCompass();
    // Text at a world point (drawn relative to the view position) with
    // drawString's options; whether anything was drawn.
    bool drawStringAt(double x, double y, double z, const char* text, unsigned char style,
                      int font, int dx, int dy, bool overlay);
    void setShowWatermark(bool on) { showWatermark = on; }
    void setShowCompass(bool on) { showCompass = on; }
    void setWireframe(bool on) { wireframe = on; }
    int getLowResFrameState() const { return lowResFrameState; }
    bool isHighResComplete() const { return highResComplete != 0; }

    virtual void setScene(Scene3D* newScene) { scene = newScene; }
    Scene3D* getScene() const { return scene; }
    ViewManager* getViewManager() const { return viewManager; }
    // The window's view pose (the view manager's posable state, cached);
    // null while the view has none.
    PosableStateBase* getPoseState() const { return viewState; }
    Window3D* getParent() const { return parent; }
    InputTentacle* getInputTentacle() const { return inputTentacle; }
    // The notes every 3-D window shares: the main window's, or the ones
    // this window made because the main window had none; null before the
    // second pass.
    Notes* getNotes() const { return notes.get(); }
    // Whether the window renders a frame for the frame recorder (or a
    // screen shot) now: Display then draws into the bound off-screen
    // buffer at full detail, without notes and without a swap. The
    // recorder's flag, set around each captured frame.
    bool isRecording() const { return recorder.isRecording(); }
    void setCapturing(bool on) { recorder.setCapturing(on); }
    VideoRecorder& getRecorder() { return recorder; }

    // `videoRecorder <word> ...` (the words after "videoRecorder"): start
    // [with time | with <window>], stop, addFrame [weight], recordFrame,
    // set <key> <value>, get. Answers a Tcl code, the reason in the result.
    int videoRecorderCommand(int argc, const char** argv);
    // Starts the recorder; with "with time" or "with <window>" that window
    // is composed into every added frame (the time bar below, a 3-D window
    // above: drawn in its own context and read back). An unknown window
    // starts nothing.
    int startRecording(int argc, const char** argv);
    int stopRecording();
    // Whether this window holds the time bar for its movie (from a start
    // to its stop, in preview too).
    bool holdsTheTime() const { return timeHeld.alive(); }
    // The widget is going: a movie being recorded ends with it, kept.
    void toglClosing() override;
    // Renders the window (and its companion) off screen and adds the
    // rendering to the recorder with the weight.
    int addFrame(float weight);
    int recordFrame();
    // Renders the window off screen at width x height and saves it as an
    // image by the path's extension (PNG, JPEG, TIFF); false, the reason
    // in error and logged, when the buffer, the size or the file fails.
    // The time bar's recording mode is as it was afterwards.
    bool screenShot(int width, int height, const std::string& path, std::string& error);
    // Draws a frame of width x height off screen in this window's own
    // context and reads it into rgba (width x height x 4 bytes, rows from
    // the bottom); false, the reason in error and logged, when the size is
    // not one from 1 to the largest buffer or no buffer can be made. The
    // time bar's recording mode is as it was afterwards.
    bool drawPicture(int width, int height, unsigned char* rgba, std::string& error);
    // The window composed into recorded frames, or null.
    static ToglWindow* getRecordingCompanion();
    // The view's pitch and heading in degrees (0 without a view pose).
    double getViewPitch() const;
    double getViewHeading() const;
    // The view goes home (its home values become its current ones); the
    // widgets' steering handle follows.
    void resetViewToHome();
    void setFullRedrawPending() { fullRedrawPending = 1; }
    // The transparency pass being drawn (a pick draws at level 0).
    short getTransparencyLevel() const { return transparencyLevel; }
    void setTransparencyLevel(short level) { transparencyLevel = level; }
    // Re-reads the view manager's posable state (it was replaced).
    void refreshPoseState();
    // Frame sharing between windows: the view boosts its window while its
    // pose moves and restores it after. Windows share frames equally until
    // frame priorities are drawn on.
    void setPriority(float p);
    void setDefaultPriority(float p);
    void restorePriority() { setPriority(defaultPriority); }
    void boostPriority();
    static bool isFrameSharing() { return frameSharing != 0; }
    // How many times Display drew a frame (skipped frames not counted).
    long getFramesDrawn() const { return framesDrawn; }

    // The window's offset inside its parent (absolute: from the main
    // window); a window that is not a sub-window has none.
    virtual int getOffsetX(int absolute) { return 0; }
    virtual int getOffsetY(int absolute) { return 0; }

    // ---- Sub-windows (the sub-window kind answers these for itself) ----
    virtual bool isSubwindow() const { return false; }
    // Minimises (false) or restores (true) through the GUI; a Tcl code.
    virtual int setShown(bool show) { return 0; }
    virtual bool isShown() const { return true; }
    // The size the GUI last reported for a sub-window; 0 until then.
    virtual int getReportedWidth() const { return 0; }
    virtual int getReportedHeight() const { return 0; }
    // The sub-window forgets its parent, which is going away.
    virtual void detachFromParent() { parent = nullptr; }
    // Appends the sub-window (with null a new unnamed one) to the list;
    // the list and the shown count grow by one.
    Window3D* addSubwindow(Window3D* subwindow);
    // Unlinks the sub-window (the overview too, when it is that one).
    void removeSubwindow(Window3D* subwindow);
    void countShownSubwindow(bool shown) { shownSubwindowCount += shown ? 1 : -1; }
    // Asks every listed sub-window to restore itself; 0.
    int restoreSubwindows();
    // Opens the overview, or restores it; 1 when it is not listed.
    int showOverview();
    Window3D* getOverview() const { return overview; }
    int getShownSubwindowCount() const { return shownSubwindowCount; }
    // The listed sub-windows, in order.
    std::vector<Window3D*> listSubwindows() const;
    // The scene opens, at its next idle pass, a sub-window of the window
    // whose view follows the object.
    void queueSubwindow(Object* object, Window3D* window);
    void addObject(Object* object);
    // This window's anchor draws itself in the window.
    virtual void drawAnchorIn(Window3D* window);
    // Every sub-window's anchor draws itself here.
    virtual void drawSubwindowAnchors();
    void updateAnchor();
    // The window's popup menu through the GUI's postSubToglMenu.
    virtual void postMenu(int x, int y);
    // Locks the view to a posable (the lockTo sub-command).
    int lockTo(int argc, const char** argv);
    // The sub-commands of a 3-D window; the rest go to the window base.
    int Command(int argc, const char** argv) override;

    // How sub-windows are made: the sub-window kind sits above the
    // engine and registers these once at start-up.
    using SubwindowMaker = Window3D* (*)(Window3D* parent, bool overview, const std::string& name);
    using SubwindowMakerAt = Window3D* (*)(Window3D* parent, const double* position, double scale,
                                           const std::string& name);
    static void setSubwindowMakers(SubwindowMaker plain, SubwindowMakerAt placed) {
        subwindowMaker = plain;
        subwindowMakerAt = placed;
    }
    static SubwindowMaker getSubwindowMaker() { return subwindowMaker; }
    static SubwindowMakerAt getSubwindowMakerAt() { return subwindowMakerAt; }

    // One step of the high-resolution pass; ends the process through Tcl's
    // exit (code 0) once `tq exit` has been asked for, and moves a flight
    // to a note on.
    virtual void DrawHighRes();

    // The window's own interactors, in their stacking places.
    Wq_Widgets* getWidgets() const { return widgets; }
    ZoomInteractor* getZoomInteractor() const { return zoomInteractor; }
    ViewNudger* getViewNudger() const { return viewNudger; }
    PositionDrag* getPositionDrag() const { return positionDrag; }
    // The window's light; null before the second pass of Init.
    QNV_Light* getLight() const { return light; }
    float getPriority() const { return priority; }
    int getSubwindowCount() const { return subwindowCount; }

    // Program-wide state.
    static float getWindowWeightSum() { return windowWeightSum; }
    static int getWeightedWindowCount() { return weightedWindowCount; }
    // The 3-D cursor object all windows share; null until it exists.
    static Object* getCursorObject() { return cursorObject; }
    // The same object as the screen cursor and the keys c and d reach it;
    // null while there is none.
    static CursorFollower* getCursorFollower();
    // The first 3-D window makes the cursor object; tests give their own.
    static void setCursorObject(Object* object) { cursorObject = object; }
    static TextureMap* getWatermarkTexture() { return watermarkTexture; }
    static TextureMap* getCompassRoseTexture() { return compassRoseTexture; }
    static TextureMap* getCompassPointsTexture() { return compassPointsTexture; }
    // The compass ring: 16 points from north clockwise on the inner
    // (radius 3/14) and outer (5/14) circles about (0.5, 0.5).
    static const float* getCompassInnerX() { return compassInnerX; }
    static const float* getCompassInnerY() { return compassInnerY; }
    static const float* getCompassOuterX() { return compassOuterX; }
    static const float* getCompassOuterY() { return compassOuterY; }
    static bool compassTablesReady() { return compassTablesComputed; }
    // Linked `viewMovesWithWindow`: a sub-window's eye follows its place
    // inside the main window.
    static int viewMovesWithWindow;
    static bool subcommandsRegistered() { return subcommandNamesRegistered; }

protected:
    // One node of the sub-window list.
    struct SubwindowNode {
        Window3D* window;
        SubwindowNode* next;
        SubwindowNode* previous;
    };

    ViewManager* viewManager;
    PosableStateBase* viewState;
    Scene3D* scene = nullptr;
    Window3D* parent;
    double clipPlanes[2][4] = {};
    bool clipPlaneSet[2] = {false, false};
    float priority = 1.0f;
    float defaultPriority = 1.0f;
    float frameCredit = 0.0f;
    int pointerX = 0;
    int pointerY = 0;
    bool pointerInside = false;
    double pointerWorld[3] = {0, 0, 0};
    bool pointerWorldValid = false;
    bool pointerWorldRefined = false;
    double rayNear[3] = {0, 0, 0};
    double rayFar[3] = {0, 0, 0};
    double pointAtHeight[3] = {0, 0, 0};
    double rayHeightDifference = 0;
    short rayState = 0;
    Wq_Widgets* widgets = nullptr;
    ZoomInteractor* zoomInteractor = nullptr;
    ViewNudger* viewNudger = nullptr;
    InputTentacle* inputTentacle = nullptr;
    PositionDrag* positionDrag = nullptr;
    QNV_Light* light = nullptr;
    int lowResFrameState = 0;
    int highResComplete = 0;
    bool wireframe = false;
    short transparencyLevel = 0;
    bool showWatermark = false;
    bool showCompass = false;
    float watermarkX = 1.0f, watermarkY = 0.0f, watermarkS = 4.0f;
    float compassX = 1.0f, compassY = 0.0f, compassS = 4.0f;
    int fullRedrawPending = 0;
    SubwindowNode* subwindowHead = nullptr;
    SubwindowNode* subwindowTail = nullptr;
    int subwindowCount = 0;
    int shownSubwindowCount = 0;
    Window3D* overview = nullptr;
    // A window's own eye position and screen description (screenToEye,
    // screenSpecs) once given.
    double ownEye[3] = {0, 0, 0};
    int ownScreenPixels[2] = {0, 0};
    double ownScreen[4] = {0, 0, 0, 0};
    Watch<Notes> notes;
    // The time bar held for this window's movie: given back once, at its
    // stop, when the window closes or when it goes.
    Watch<TimeControl> timeHeld;
    void holdTheTime();
    void giveTheTimeBack();
    bool ownsNotes = false;
    long framesDrawn = 0;
    VideoRecorder recorder;
    // Stereo that cannot be drawn here has been told of since it was
    // asked for.
    bool toldStereoMissing = false;

private:
    // Two world points on the line of sight through window pixel (sx, sy).
    bool rayThrough(double sx, double sy, double nearPoint[3], double farPoint[3]);
    // Draws the scene for window pixel (sx, sy) alone, at full detail,
    // off screen, and reads the window depth there (1 over nothing); false
    // when no such pass can be drawn here. The eye is the one taken for
    // the pixel.
    bool drawPixelPass(double sx, double sy, double& depth);
    // GUI readouts of the pointer in the navigation GUI; false when a
    // readout procedure destroyed the window.
    bool updateNavigationReadouts(Event* event);
    // A key of the window's own; whether it is consumed here.
    bool handleKey(int key, Event* event);

    // Selects the buffer for drawing and reading through Togl, so that its
    // anaglyph mode shows the eyes on a visual without stereo buffers.
    // Side by side, an eye's buffer is the one buffer both eyes share.
    void selectBuffer(unsigned int buffer);
    // Both eyes are drawn: side by side (`stereoflag` and `ssstereoflag`
    // 1) on any widget, else on a widget that has two eyes (a stereo
    // visual, or Togl's anaglyph). Stereo asked for where it cannot be
    // drawn is said once in the log, and the window draws in mono.
    bool stereoOn();
    bool sideBySideOn() const;
    // The watermark and the compass; side by side, in each eye's half.
    void drawCornerOverlays(bool watermark);
    void drawSceneLowRes();
    // With `oneEyedFlag` set, the screen cursor's arrow over this window.
    void drawScreenCursor();
    // Shows the frame just drawn by copying it into the front buffer, in
    // place of a swap: the refinement paints on the front buffer over the
    // frame and photos read it, but Mesa's software GLX keeps a front
    // buffer of its own that a swap leaves as it was (black before the
    // first refinement), and a swap leaves the back buffer undefined.
    void showFrame();
    void placeOverlay(float x, float y, float inverseSize);

    static void registerSubcommandNames();
    static void loadOverlayTextures();
    static void computeCompassTables();

    static float windowWeightSum;
    static int weightedWindowCount;
    static int frameSharing;
    static bool subcommandNamesRegistered;
    static Object* cursorObject;
    static TextureMap* watermarkTexture;
    static TextureMap* compassRoseTexture;
    static TextureMap* compassPointsTexture;
    static float compassInnerX[16];
    static float compassInnerY[16];
    static float compassOuterX[16];
    static float compassOuterY[16];
    static bool compassTablesComputed;
    static bool bridgePaneShown;
    static SubwindowMaker subwindowMaker;
    static SubwindowMakerAt subwindowMakerAt;

    int showOverlayCommand(int argc, const char** argv, bool compass);
    int inParentCommand(int argc, const char** argv);
    int clippingPlaneCommand(int argc, const char** argv);
    int priorityCommand(int argc, const char** argv);
};

// The window as a 3-D window, or null for any other kind of window (the
// time bar, a colour-table editor).
Window3D* asWindow3D(ToglWindow* window);
