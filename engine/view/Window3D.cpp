#include "engine/view/Window3D.h"

#include <malloc.h>
#include <tcl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/InputMediator.h"
#include "engine/view/Notes.h"
#include "engine/view/QNV_Light.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/base/ProgramWide.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/Scene3D.h"
#include "engine/base/TclWordList.h"
#include "engine/view/ViewManager.h"
#include "engine/view/WindowMediator.h"
#include "engine/view/WindowPoseState.h"
#include "interactors/InputTentacle.h"
#include "interactors/PositionDrag.h"
#include "interactors/ViewNudger.h"
#include "interactors/Wq_Widgets.h"
#include "interactors/ZoomInteractor.h"
#include "relationships/PosableStateLock.h"
#include "utilities/DottedAddress.h"

// After the engine's headers: X11's macros would clash with them.
#include <GL/glew.h>
#include <togl.h>
#include "textures/TextureMap.h"

float Window3D::windowWeightSum = 0.0f;
int Window3D::weightedWindowCount = 0;
int Window3D::frameSharing = 0;
bool Window3D::subcommandNamesRegistered = false;
Object* Window3D::cursorObject = nullptr;
TextureMap* Window3D::watermarkTexture = nullptr;
TextureMap* Window3D::compassRoseTexture = nullptr;
TextureMap* Window3D::compassPointsTexture = nullptr;
float Window3D::compassInnerX[16];
float Window3D::compassInnerY[16];
float Window3D::compassOuterX[16];
float Window3D::compassOuterY[16];
bool Window3D::compassTablesComputed = false;
int Window3D::viewMovesWithWindow = 0;

namespace {

// The 3-D window's sub-command names, in their registration order.
const char* const subcommandNames3D[] = {
    "overview", "restoreSubwindows", "limitScale", "createSubwindow", "lockTo", "inParent",
    "setHeightExaggeration", "plotPoint", "clippingPlane", "getHeightExaggeration",
    "useHeightExaggeration", "distanceToFarPlane", "getEyepoint", "perspective", "wireframe",
    "localHeightExaggeration", "maxHeadingChange", "priority", "perspectiveWidthRatio",
    "perspectiveHeightRatio", "screenSpecs", "screenToEye", "videoRecorder", "showWatermark",
    "showCompass", "screenShot"};

// Moves an item's address node below a parent node, when both have one.
void hangBelow(Addressable* item, DottedAddress* parent) {
    if (item && parent && item->getAddress())
        item->getAddress()->reparent(parent);
}

}  // namespace

namespace {

// The software GL driver takes scratch memory for every batch of drawing
// in proportion to its vertices and frees it after. With the C library's
// default thresholds a batch of a few hundred kilobytes is mapped fresh
// from the system and faulted in page by page every time, which costs more
// than drawing it (a frame of 10k boxes drawn in one batch took ten times
// as long as the same boxes drawn one by one). The thresholds are raised
// once, when the first 3-D window is made, so that freed scratch stays in
// the heap for the next batch.
void keepDrawingScratchInHeap() {
    static const bool raised = [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
        return true;
    }();
    (void)raised;
}

}  // namespace

Window3D::Window3D(const std::string& name, Window3D* parent)
    : ToglWindow(name), viewManager(nullptr), viewState(nullptr), parent(parent) {
    keepDrawingScratchInHeap();
    // The view learns of the parent while it is built: made after it.
    viewManager = new ViewManager(&width, &height, this, &fishtankVRflag, &headtrackingflag,
                                  &stereoflag, &ssstereoflag);
    viewManager->setScreenSpecs(&screenWidth_pix, &screenHeight_pix, &screenLeft, &screenRight,
                                &screenTop, &screenBottom, &mainRight);
    viewManager->setEyeXSource(&eyeX);
    viewManager->setEyeYSource(&eyeY);
    viewManager->setEyeZSource(&eyeZ);
    viewState = viewManager->getPosableState();
    // The first 3-D window makes the program's one 3-D cursor.
    if (!cursorObject) {
        cursorObject = ObjectTypeRegistry::create("CursorObject");
        // Its persistence name only: the cursor hangs in no address tree.
        if (cursorObject)
            cursorObject->Persistence::setName("3D_Cursor");
    }
    inputTentacle = new InputTentacle("mouseMotionGrabber");
    inputTentacle->setOwner(this);
    inputTentacle->setFilter(EventCode::Motion, true);
    windowWeightSum += priority;
    ++weightedWindowCount;
}

Window3D::~Window3D() {
    // A window deleted while it records gives the time back.
    giveTheTimeBack();
    // (The scene's high-resolution lock watches its holder: it lets go of
    // a dead window by itself.)
    // The GUI closes the sub-windows; each identifier is one list element,
    // so no identifier can add script. The idents are taken first: closing
    // one changes the list.
    // Each sub-window first lets go of this window, so that nothing it
    // does on its way out touches this window, its light or its view.
    std::vector<std::string> idents;
    for (SubwindowNode* node = subwindowHead; node; node = node->next)
        if (node->window) {
            idents.emplace_back(node->window->getIdent());
            node->window->detachFromParent();
        }
    overview = nullptr;
    if (Tcl_Interp* interp = idents.empty() ? nullptr : getInterp()) {
        for (const std::string& ident : idents)
            if (evalWordList(interp, {"subwindowDestroy", ident}) != TCL_OK)
                Tcl_BackgroundError(interp);
    }
    while (SubwindowNode* node = subwindowHead) {
        subwindowHead = node->next;
        delete node;
    }
    subwindowTail = nullptr;
    if (WindowMediator* windows = WindowMediator::instance())
        windows->InputMediator::remove(this, -1);
    if (Notes* own = ownsNotes ? notes.get() : nullptr)
        own->release();  // its `tqnotes` may be running
    delete positionDrag;
    delete viewNudger;
    delete zoomInteractor;
    delete widgets;
    delete inputTentacle;
    // The light's node hangs below the view's.
    delete light;
    delete viewManager;
    windowWeightSum -= priority;
    if (priority != 0.0f)
        --weightedWindowCount;
}

void Window3D::setName(const std::string& name) {
    if (name.empty())
        return;
    if (DottedAddress* node = getAddress()) {
        node->setName(name);
    } else {
        Addressable::setName(name);
        hangBelow(this, CategoryNodes::interactorWindow());
    }
    inputTentacle->setOwner(this);
}

void Window3D::refreshPoseState() {
    viewState = viewManager->getPosableState();
    if (widgets)
        widgets->refreshViewState();
}

void Window3D::registerSubcommandNames() {
    for (const char* name : subcommandNames3D)
        registerSubcommand(name);
}

void Window3D::Init(int argc, char** argv) {
    // 1. The window base: on the very first call it enters Tk for good.
    ToglWindow::Init(argc, argv);
    if (!togl)
        return;

    // 2. Every window shares the first notes object: the main window's
    // when it has one.
    if (!notes) {
        Window3D* main = mainWindow;
        if (Notes* shared = main ? main->getNotes() : nullptr) {
            notes = shared;
        } else {
            notes = new Notes(this);
            ownsNotes = true;
        }
    }

    // 3. Names and the GUI switch, once per process.
    if (!subcommandNamesRegistered) {
        subcommandNamesRegistered = true;
        registerSubcommandNames();
        linkVar("viewMovesWithWindow", &viewMovesWithWindow, TCL_LINK_INT, true);
        evalTcl("addOption {Subwindow Perspective Tracking} checkbutton {} viewMovesWithWindow");
        evalTcl("addOption {}");
    }

    // 4. The light hangs below the window's pose.
    if (!light) {
        light = new QNV_Light(viewState);
        light->setWindow(this);
    }

    // 5. The view's own nodes below the window's pose.
    if (DottedAddress* poseNode = viewState ? viewState->getAddress() : nullptr) {
        hangBelow(viewManager->getPerspectiveState(), poseNode);
        hangBelow(viewManager->getObjectLock(), poseNode);
        if (parent)
            hangBelow(viewManager->getParentLock(), poseNode);
    }

    // 6. The window's own interactors.
    widgets = new (std::nothrow) Wq_Widgets(viewManager, 640.0f, 0x40, 0x100, false);
    if (widgets)
        widgets->setOption(0.0f, 1.5f);
    zoomInteractor = new (std::nothrow) ZoomInteractor(viewManager, 0);
    viewNudger = new (std::nothrow) ViewNudger(viewManager);
    // 7.
    if (!widgets || !zoomInteractor || !viewNudger) {
        std::fprintf(stderr, "Out of memory for creating interactors!\n");
        // Through Tcl's exit, as every way out: movies being recorded in
        // other windows are finished first.
        Tcl_Exit(1);
    }
    // 8. Position dragging belongs to the control-panel GUI only.
    if (getGuiMode() == 2) {
        positionDrag = new PositionDrag();
        mediator->push(positionDrag, -1);
    }
    // 9. Zooming is asked before nudging; the widgets, the view and the
    // tentacle see every event before the window's own stack.
    mediator->push(viewNudger, -1);
    mediator->push(zoomInteractor, -1);
    InputMediator* first = mediator->getPriorityMediator();
    first->push(widgets, -1);
    if (auto* view = dynamic_cast<Interactor*>(viewManager))
        first->push(view, -1);
    first->push(inputTentacle, -1);
    if (WindowMediator* windows = WindowMediator::instance())
        windows->addWindow(this, -1);

    // 10. GL defaults of a 3-D window, in its own context (a sub-window
    // has one of its own, and the steps above may have made another's
    // current).
    makeCurrent();
    glViewport(0, 0, width, height);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_NORMALIZE);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_BLEND);
    light->init();

    // 11.
    hangBelow(widgets, getAddress());
    hangBelow(zoomInteractor, getAddress());
    hangBelow(viewNudger, getAddress());

    // 12.
    viewManager->applyEye(true);

    // 13.
    loadOverlayTextures();
}

void Window3D::loadOverlayTextures() {
    const std::string folder = getAppdir();
    auto load = [&folder](TextureMap*& texture, const char* file) {
        if (texture)
            return;
        std::string path = folder;
        if (!path.empty() && path.back() != '/')
            path += '/';
        // A missing or unreadable file leaves that overlay undrawn.
        texture = Scene3D::LoadTexture(path + file, nullptr);
    };
    load(watermarkTexture, "watermark.tif");
    load(compassRoseTexture, "Compass_rose_pale.tif");
    computeCompassTables();
    load(compassPointsTexture, "CompassPoints.tif");
}

void Window3D::computeCompassTables() {
    if (compassTablesComputed)
        return;
    for (int i = 0; i < 16; ++i) {
        const double angle = i * M_PI / 8.0;
        compassInnerX[i] = static_cast<float>(0.5 + (3.0 / 14.0) * std::sin(angle));
        compassInnerY[i] = static_cast<float>(0.5 + (3.0 / 14.0) * std::cos(angle));
        compassOuterX[i] = static_cast<float>(0.5 + (5.0 / 14.0) * std::sin(angle));
        compassOuterY[i] = static_cast<float>(0.5 + (5.0 / 14.0) * std::cos(angle));
    }
    compassTablesComputed = true;
}

Window3D* asWindow3D(ToglWindow* window) { return dynamic_cast<Window3D*>(window); }
