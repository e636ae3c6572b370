// The view of one 3-D window. It holds the window's viewpoint as a posable
// state, models the physical display in front of the user (screen size in
// metres and pixels, the eye before it, stereo, head tracking, fish-tank),
// turns the current eye into the OpenGL projection of each draw buffer,
// caches the matrices and distances of the last view, applies the height
// exaggeration and answers the coordinate queries of tools, handles and
// objects. The display model is in metres from the centre of the physical
// screen (x right, y up, z towards the viewer); the view's scale converts
// metres into world units.
//
// OpenGL sees world points relative to the view position: the pose gives
// the matrices only its scale and orientation, and the queries add the
// position back. Large geographic coordinates thus stay out of the
// single-precision pipeline.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>

#include "engine/events/Interactor.h"
#include "engine/pose/PosableStateUser.h"
#include "utilities/Mortal.h"

class PosableStateLock;
class WindowAnchor;
class Window3D;
class WindowPoseState;

// A frustum's intersection with one or two horizontal planes, owned by
// whoever sliceFrustum handed it to.
struct FrustumSlice {
    unsigned char perspective = 0;
    unsigned char twoPlanes = 0;
    unsigned char wholeFrustum = 0;
    double zLow = 0, zHigh = 0;
    // Per plane up to twelve (x, y) points, packed from entry 0; an edge
    // that yields no point writes 0 at the next free valid entry.
    double points[2][12][2] = {};
    unsigned char valid[2][12] = {};
    double minY = 0, maxY = 0, minX = 0, maxX = 0;
};

class ViewManager : public Interactor, public PosableStateUser {
public:
    // The window's size and display switches are read through the
    // pointers on every use, so changes of the linked variables take
    // effect at once. The screen and the eye start as the program-wide
    // linked variables until setScreenSpecs and the eye sources say
    // otherwise. A window with a parent gets a window lock, "lockToParent".
    ViewManager(int* width, int* height, Window3D* window, int* fishtankFlag,
                int* headTrackingFlag, int* stereoFlag, int* sideBySideFlag);
    // A view of no window (or of one that never shows it): a size of its
    // own, 0 by 0 until setSize, and the program-wide switches.
    explicit ViewManager(Window3D* window);
    // Deletes the perspective state, the locks it still holds and the
    // spare slice; the user part deletes the viewpoint.
    ~ViewManager() override;

    const char* className() const override { return "ViewManager"; }
    // Named by its viewpoint's node; told through the viewpoint.
    DottedAddress* getAddress() override { return PosableStateUser::getAddress(); }
    int perform(int argc, const char** argv, Tcl_Interp* interp) override {
        return PosableStateUser::perform(argc, argv, interp);
    }
    int listCommands(Tcl_Interp* interp) override { return PosableStateUser::listCommands(interp); }
    void htmlInfo(std::ostream& out, short level) override {
        PosableStateUser::htmlInfo(out, level);
    }

    // ---- Wiring (the window, once after construction) ----
    void setScreenSpecs(int* screenWidthPix, int* screenHeightPix, double* left, double* right,
                        double* top, double* bottom, int* mainRightFlag);
    void setEyeXSource(double* x) { eyeSource[0] = x; }
    void setEyeYSource(double* y) { eyeSource[1] = y; }
    void setEyeZSource(double* z) { eyeSource[2] = z; }
    // The untracked eye position in use (metres).
    double getEyeSource(int i) const { return eyeSource[i] ? *eyeSource[i] : 0.0; }
    // The screen description in use: pixels (width, height) and edges
    // (left, right, top, bottom).
    void getScreenSpecs(int pixels[2], double edges[4]) const {
        pixels[0] = screenWidthPix ? *screenWidthPix : 0;
        pixels[1] = screenHeightPix ? *screenHeightPix : 0;
        edges[0] = screenLeft ? *screenLeft : 0;
        edges[1] = screenRight ? *screenRight : 0;
        edges[2] = screenTop ? *screenTop : 0;
        edges[3] = screenBottom ? *screenBottom : 0;
    }
    // Where the viewport starts when the view draws off screen.
    void setViewportOrigin(int x, int y) {
        viewportOriginX = x;
        viewportOriginY = y;
    }
    // The size of a view built without size pointers.
    void setSize(int newWidth, int newHeight) {
        ownSize[0] = newWidth;
        ownSize[1] = newHeight;
    }

    // ---- Eye and projection ----
    // Eye, viewport and projection for one draw buffer (GL_BACK_LEFT...,
    // the off-screen colour attachment, anything else as the default).
    void setEye(int code, bool resetProjection);
    void applyEye(bool resetProjection) { setEye(eyeCode, resetProjection); }
    // The projection for an eye at (ex, ey, ez) metres; ends in model-view
    // mode.
    void setFrustum(double ex, double ey, double ez, bool resetProjection);
    // Before a frame: finds the height of the ground the view shows nearest
    // its eye, from the surface heights `surface` answers (NaN: none there)
    // under the eye and where the window's bottom edge looks down on it,
    // or the view position's height where none answers. The projection's
    // near plane comes toward the eye as far as that ground needs to show
    // to every edge of the window; without a ground (none measured yet, the
    // eye not above it) it lies on the screen.
    void measureGround(const std::function<double(double, double)>& surface);
    // Before a frame: the scene's extent (world corners low and high), or
    // none. A parallel projection's depth range reaches beyond it.
    void setSceneExtent(const double low[3], const double high[3]);
    void clearSceneExtent() { sceneExtentKnown = false; }
    // How far beyond the view position (in the eye's metres) a parallel
    // projection keeps what it draws: 20,000 km of the world in every
    // direction (half the Earth's circumference, so any two places of a
    // projected Earth) and the whole scene's extent, never beyond the far
    // distance. The depth buffer's steps of a parallel view are even: over
    // the far distance of a perspective they would be kilometres wide.
    double parallelReach();
    static constexpr double PARALLEL_WORLD_REACH = 2.0e7;
    // The stencil bit the window sets where a screen widget is drawn (and
    // the scene clears where it draws over one): such a pixel maps to no
    // world point.
    static constexpr unsigned int WIDGET_STENCIL = 1;
    // The window depth, in the projection of the saved matrices, of a depth
    // measured with the near plane on the physical screen (0 there, 1 on
    // the far plane): what a caller that means "on the screen" or "that far
    // into the view" asks for, whatever the near plane. The window's context
    // current.
    double screenDepth(double depth);
    // Brackets drawing in this view; with save the matrices are kept for
    // the queries.
    void pushView(bool save);
    void popView();
    // The pose's scale and orientation and the exaggeration, applied to
    // the projection.
    void applyPose(bool save);
    void updateViewInfo();
    // The saved matrices no longer describe the current view.
    void clearMatricesSaved() { matricesSaved = 0; }
    void invalidateViewInfo() {
        viewInfoValid = false;
        eyepointValid = false;
    }

    // ---- Settings (each raises "windowChanged") ----
    void setFarDistance(float distance);
    void setPerspective(int mode);
    void setWidthRatio(float ratio);
    void setHeightRatio(float ratio);
    // 0 switches the view's own exaggeration off (its value is kept).
    void setLocalHeightExaggeration(float e);
    // The view's own exaggeration when it uses one, else the program-wide
    // one, which all views share ("spaceWarped" and "sceneChanged").
    void setHeightExaggeration(float e);
    float getHeightExaggeration() const {
        return useLocalExaggeration ? localHeightExaggeration : globalHeightExaggeration;
    }
    static float getGlobalHeightExaggeration() { return globalHeightExaggeration; }
    float getFarDistance() const { return static_cast<float>(farDistance); }
    int getPerspective() const { return perspective; }
    float getWidthRatio() const { return widthRatio; }
    float getHeightRatio() const { return heightRatio; }
    bool usesLocalExaggeration() const { return useLocalExaggeration; }
    float getLocalHeightExaggeration() const { return localHeightExaggeration; }
    float getMaxHeadingChange() const { return maxHeadingChange; }
    void setMaxHeadingChange(float degrees) { maxHeadingChange = degrees; }

    // ---- Coordinate queries (the window's context current) ----
    // A screen point is (x, y from the top of the viewport, window depth).
    // A depth outside 0..1 is read from the depth buffer at the pixel,
    // written back, and x, y move to the pixel's centre; over the
    // background the call fails. The result is relative to the view
    // position.
    bool unproject(double screen[3], float out[3]);
    // World point under the screen point; the output is untouched on
    // failure.
    bool screenToWorld(double screen[3], double world[3]);

    // ---- The pixel a user points at (the window's context current) ----
    // The eye whose picture holds window column sx becomes the one the
    // queries map with: side by side, the left eye's in the left half and
    // the right eye's in the right half; otherwise the eye in use stays.
    void takeEyeAt(double sx);
    // Whether the window's pixel under the screen point shows a screen
    // widget (marked in the stencil buffer, where the window has one).
    bool isWidgetPixel(double sx, double sy);
    // Pushes the view of the one pixel under the screen point: the eye's
    // projection and viewport, moved so that the pixel falls on (0, 0) of
    // a one-pixel target; popView takes the matrices back (the caller the
    // viewport). The saved matrices stay those of the whole view, which
    // the queries go on answering.
    void pushPixelView(double sx, double sy);
    // While a pass is drawn for one pixel (begun with the world points
    // where its line of sight meets the near and the far plane): that line
    // in the coordinates of what is being drawn now (the current
    // model-view matrix undone). False outside such a pass, or under a
    // matrix that cannot be undone. A surface that refines draws only what
    // lies along it, at full detail.
    static bool pixelRayInModel(double nearPoint[3], double farPoint[3]);
    void beginPixelRay(const double nearPoint[3], const double farPoint[3]);
    static void endPixelRay() {
        pixelRayOn = false;
        pixelPass = false;
    }
    // True from beginPixelRay to endPixelRay.
    static bool inPixelPass() { return pixelPass; }
    bool worldToScreen(const double world[3], double screen[3]);
    // Within marginPixels of the window (right and bottom exclusive).
    bool isOnScreen(const double world[3], int marginPixels, double* depth);
    // The saved values; null when stale and refresh is false.
    const double* getProjectionMatrix(bool refresh);
    const double* getModelviewMatrix(bool refresh);
    const int* getViewport(bool refresh);
    double getEyeToScreenDistance();
    double getScreenToCenterDistance();
    double getEyeDistance();
    // World units per pixel at the screen plane.
    double getPixelSize();
    // World units per pixel at the point's depth.
    double getPixelSizeAt(const double point[3]);
    // The viewpoint's world position (cached).
    const double* getPosition();
    // The world points of the screen centre and of the eye, or null while
    // the screen centre cannot be unprojected.
    const double* getScreenCenter();
    const double* getEyepoint();

    // ---- Frustum ----
    // Corner 4*xi + 2*yi + di: xi left/right, yi bottom/top, di near/far.
    const double* getFrustumCorner(int index);
    double getBottomFrustumArea();
    double getTopFrustumArea();
    // The frustum between two heights (or at one); null when they miss it.
    // Without a record the view's spare one is filled and handed over.
    FrustumSlice* sliceFrustum(double zLow, double zHigh, double epsilon, FrustumSlice* slice);
    FrustumSlice* sliceFrustumAt(double z, double epsilon, FrustumSlice* slice) {
        return sliceFrustum(z, z, epsilon, slice);
    }

    // ---- Locks and views ----
    // Locks the view to the object's posable; mask -1 picks the default.
    void lockTo(PosableStateUser* object, int mask);
    // Lets the object go; the viewpoint stays in the lock.
    void resetLock();
    PosableStateBase* getLockedPosable();
    PosableStateLock* getObjectLock() const { return objectLock.get(); }
    // The window lock ("lockToParent") of a sub-window's view; null for a
    // window without parent, and once the parent's view has gone.
    PosableStateLock* getParentLock() const { return parentLock.get(); }
    WindowPoseState* getPerspectiveState() const { return perspectiveState; }
    void setParentView(ViewManager* parentView);
    void lockToParentBits(int bits);
    void unlockFromParentBits(int bits);
    int parentLockState();
    void followParent(int mask);
    void reset();
    ViewManager* copyView(const ViewManager* other);

    // ---- The anchor: where this view looks, drawn in other windows ----
    WindowAnchor* getAnchor() const { return anchor; }
    void showAnchor(bool on);
    // A minimised sub-window's anchor shows only its flagpole.
    void setAnchorMode(bool minimised);
    // Draws the anchor in the host, whose view is applied.
    void drawAnchor(Window3D* host);
    // The anchor copies the program-wide anchor switch.
    void updateAnchor();
    // Takes the anchor off the window's mediator (a drag in it ends).
    void removeAnchorFrom(Window3D* host);

    // ---- Notifications ----
    // "spaceWarped" invalidates the view information; nothing is taken.
    int HandleInput(int type, Event* event) override;
    void posableChanged(PosableStateBase* posable, std::uint32_t mask) override;
    void posableFreezeChanged(PosableStateBase* posable, bool frozen) override;
    void posableReplaced(PosableStateBase* oldState, PosableStateBase* newState) override;

    Window3D* getWindow() { return window; }
    int getEyeCode() const { return eyeCode; }
    int getReadBuffer() const { return readBuffer; }
    bool isViewInfoValid() const { return viewInfoValid; }
    bool isFrustumValid() const { return frustumValid; }
    bool isEyepointValid() const { return eyepointValid; }

protected:
    static float globalHeightExaggeration;
    // The line of sight of the pixel pass under way, relative to the view
    // position of the view drawing it.
    static bool pixelRayOn;
    static bool pixelPass;
    static double pixelRay[2][3];
    bool useLocalExaggeration = false;
    float localHeightExaggeration = 1.0f;

private:
    // The window's size, or 0 by 0 while it has none.
    int windowWidth() const { return width ? *width : 0; }
    int windowHeight() const { return height ? *height : 0; }
    static bool flagOn(const int* flag) { return flag && *flag == 1; }
    // The scale of the viewpoint.
    double viewScale();
    // Whether the window's pixel (px, py from the bottom) bears a widget's
    // stencil mark.
    static bool widgetMarkAt(int px, int py);
    // The eye shift for a window placed inside the main window.
    void shiftEyeWithWindow(double& ex, double& ey);
    bool computeEyepoint();
    void computeFrustum();
    // The frustum's left, right, bottom and top on the screen for an eye
    // at (ex, ey) in the normal mode, the ratios applied.
    void frustumBounds(double ex, double ey, double bounds[4]) const;
    // The images of the world's x, y and z axes under the pose's scale,
    // orientation and the exaggeration (display metres, the GL's own
    // matrix); false without a usable pose.
    bool poseAxes(double axes[3][3]);
    // A vector of the eye's frame (display metres) as a world vector.
    static void toWorld(const double axes[3][3], const double v[3], double out[3]);
    // The near plane for the eye (ex, ey, ez) and those bounds: ez, or
    // nearer as the measured ground needs.
    double nearPlaneFor(double ex, double ey, double ez, const double bounds[4]);
    void raiseWindowChanged();
    // Whether the saved values may be handed out: they are current, or
    // refresh brought them up to date.
    bool viewInfoAvailable(bool refresh);

    int matricesSaved = 0;
    Window3D* window;
    // Nothing is raised while the window that builds the view is itself
    // still being built.
    bool constructed = false;
    WindowPoseState* perspectiveState = nullptr;
    // Locks can be destroyed by the relationship manager when a member
    // goes; the watches say so.
    Watch<PosableStateLock> parentLock;
    Watch<PosableStateLock> objectLock;
    float widthRatio = 1.0f;
    float heightRatio = 1.0f;
    float maxHeadingChange = -1.0f;
    float lastHeading = 0.0f;
    double screenToCentre = 0.25;
    double eyeDistance = 0.75;
    double centreBehindScreen = 0.25;
    double eyeToScreen = 0.5;
    double farDistance = 60000.0;
    double nearScale = 1.0;
    // The ground measured for the frame (world z); NaN: none.
    double groundHeight = std::numeric_limits<double>::quiet_NaN();
    // The near plane and the eye's distance from the screen of the last
    // projection made, and of the one the saved matrices hold.
    double nearUsed = 1.0, eyeUsed = 1.0, farUsed = 60001.0;
    double nearSaved = 1.0, eyeSaved = 1.0, farSaved = 60001.0;
    // The scene's extent of the frame (world), when it has one.
    double sceneLow[3] = {0, 0, 0};
    double sceneHigh[3] = {0, 0, 0};
    bool sceneExtentKnown = false;
    int perspectiveSaved = 1;
    double halfEyeSeparation = 0.01;
    int* width;
    int* height;
    int ownSize[2] = {0, 0};
    int viewportOriginX = 0;
    int viewportOriginY = 0;
    bool frustumValid = false;
    double frustumCorners[8][3] = {};
    double frustumMin[3] = {};
    double frustumMax[3] = {};
    double bottomArea = 0;
    double topArea = 0;
    int perspective = 1;
    bool positionCached = false;
    double position[3] = {0, 0, 0};
    bool viewInfoValid = false;
    double projectionMatrix[16] = {};
    double modelviewMatrix[16] = {};
    int viewport[4] = {0, 0, 0, 0};
    int eyeCode = 0x405;
    int readBuffer = 0x404;
    int* fishtankFlag;
    int* headTrackingFlag;
    double eyeToScreenWorld = 0.5;
    double pixelSize = 0;
    FrustumSlice* spareSlice = nullptr;
    bool eyepointValid = false;
    double screenCentre[3] = {0, 0, 0};
    double eyepoint[3] = {0, 0, 0};
    int* stereoFlag;
    int* sideBySideFlag;
    int* screenWidthPix;
    int* screenHeightPix;
    double* screenLeft;
    double* screenRight;
    double* screenTop;
    double* screenBottom;
    double* eyeSource[3];
    int* mainRight;
    // The last usable window-to-screen ratios: a window or screen without
    // pixels keeps the projection it had.
    double lastRatioX = 1.0;
    double lastRatioY = 1.0;
    // The last eye in front of the screen (metres).
    double lastEye[3] = {0.0, 0.0, 1.0};
    // An eyepoint was computed at least once.
    bool eyepointKnown = false;
    WindowAnchor* anchor = nullptr;
};
