/*
 * Makes and runs the secondary 3-D windows of a parent window, plain ones or overviews. open and
 * openAt pick a name, construct the window and pass it to initialise, which sets up scene, names
 * and locks and then has a Tcl command create the widget; the widget's callback runs Init, where
 * the light lock to the parent is made. Scripts then reach the window through Command, and changes
 * of place, size, view or visibility go to the parent's mediator through windowChanged. A script
 * can destroy the window under a running method, so methods that carry on afterwards check a Watch
 * first.
 */
#include "main/SubWindow.h"

#include <tcl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/ScriptNumber.h"
#include "engine/base/TclWordList.h"
#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/view/QNV_Light.h"
#include "engine/view/ViewManager.h"
#include "relationships/PosableStateLock.h"
#include "utilities/DottedAddress.h"

// Bit 0 says that reported positions are relative to the parent (getOffsetX, getOffsetY). The
// exact value 3 also makes the widget a child of the parent's widget; with other values it gets a
// path directly under the root, such as ".sub0".
int SubWindow::subwindowsBehavior = 1;
// The first number chooseName tries for a generated name. Init links it to a Tcl variable, so
// scripts can change it.
int SubWindow::subWindowCount = 0;
bool SubWindow::variablesLinked = false;

namespace {

constexpr std::uint32_t SUB_POSITION = 0x803f00;
constexpr std::uint32_t SUB_SCALE = 0x80003f;
constexpr std::uint32_t SUB_ORIENTATION = 0xbf0000;
constexpr int LIGHT_BITS = 0x1500;
// LIGHT_BITS and BOTH_WAYS together: 0x1500 | 0x3000000 = 0x3001500. Change the three as one,
// since postMenu tests the lock with the separate parts.
constexpr std::uint32_t LIGHT_LOCK_MASK = 0x3001500;
constexpr std::uint32_t BOTH_WAYS = 0x3000000;

// Registered once by the first window that gets a widget. Command has to handle every name listed
// here, so a new sub-command needs an entry in both places.
const char* const subwindowCommands[] = {
    "minimize",           "positionUpdated",    "restore",           "view_set",
    "view_lock_scale",    "view_lock_position", "view_lock_rotate_x", "view_lock_rotate_y",
    "view_set_scale",     "view_get_scale",     "view_set_position", "view_get_position",
    "view_set_rotate_x",  "view_get_rotate_x",  "view_set_rotate_y", "view_get_rotate_y",
    "lighting"};

// Looks at direct children only and compares case-sensitively. A null node counts as having no
// children.
bool hasChildNamed(DottedAddress* node, const std::string& name) {
    if (!node)
        return false;
    for (int i = 0; i < node->getNumChildren(); ++i)
        if (DottedAddress* child = node->getChild(i))
            if (child->getName() == name)
                return true;
    return false;
}

// A window or view pose of that name exists already.
bool nameInUse(const std::string& name) {
    return hasChildNamed(CategoryNodes::interactorWindow(), name) ||
           hasChildNamed(CategoryNodes::posableWindow(), name);
}

// The name a new sub-window takes, or empty with the reason in the result.
std::string chooseName(Tcl_Interp* interp, const std::string& given, bool overview) {
    // With subWindowCount at 3 and "sub3" taken, the result is "sub4". A generated name gets no
    // "Overview" ending, even for an overview.
    if (given.empty()) {
        // Names never repeat: a generated one in use takes the next number.
        for (int n = SubWindow::subWindowCount; n < SubWindow::subWindowCount + 100000; ++n) {
            const std::string name = "sub" + std::to_string(n);
            if (!nameInUse(name))
                return name;
        }
        Tcl_SetObjResult(interp, Tcl_NewStringObj("no free sub-window name", -1));
        return std::string();
    }
    // The ending is added before the checks, so they judge the final name: "map" for an overview
    // is tested as "mapOverview".
    const std::string name = overview ? given + "Overview" : given;
    if (!SubWindow::isValidName(name)) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj(("bad sub-window name \"" + name +
                                                   "\": letters, digits and underscores, not "
                                                   "starting with an upper-case letter")
                                                      .c_str(),
                                                  -1));
        return std::string();
    }
    if (nameInUse(name)) {
        Tcl_SetObjResult(interp,
                         Tcl_NewStringObj(("window name \"" + name + "\" is already in use").c_str(), -1));
        return std::string();
    }
    return name;
}

}  // namespace

// The name becomes the last part of a Tk widget path, where a dot would separate levels and a
// leading upper-case letter is refused by Tk. "sub_1" and "2nd" pass; "", "Sub1" and "a.b" do not.
// The casts matter because the ctype functions are undefined for negative char values.
bool SubWindow::isValidName(const std::string& name) {
    if (name.empty() || std::isupper(static_cast<unsigned char>(name[0])))
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    return true;
}

// Hands over the two makers typed on Window3D, so that code knowing only the base class can open
// sub-windows. Until this has run, those makers are not in place.
void SubWindow::registerKind() {
    setSubwindowMakers(
        [](Window3D* parent, bool overview, const std::string& name) -> Window3D* {
            return open(parent, overview, name);
        },
        [](Window3D* parent, const double* position, double scale,
           const std::string& name) -> Window3D* { return openAt(parent, position, scale, name); });
}

// Starts without a name: initialise gives the real one once chooseName has accepted it.
SubWindow::SubWindow(Window3D* parent, bool overview) : Window3D("", parent), overview(overview) {}

// Returns null on failure, with the reason in the interpreter's result unless there is no parent
// or interpreter to hold one. On success the result is the chosen name, left there by initialise.
SubWindow* SubWindow::open(Window3D* parent, bool overview, const std::string& name) {
    Tcl_Interp* interp = parent ? parent->getInterp() : nullptr;
    if (!interp)
        return nullptr;
    const std::string chosen = chooseName(interp, name, overview);
    if (chosen.empty())
        return nullptr;
    auto* window = new SubWindow(parent, overview);
    // A widget the script made and destroyed took the window with it.
    Watch<SubWindow> made(window);
    if (!window->initialise(chosen)) {
        // Deletes only a window that still exists; without the check, a script that had already
        // destroyed the widget would lead to a second delete.
        if (made)
            delete window;
        return nullptr;
    }
    return window;
}

// Opens a plain window that starts from the parent's view. A null position or a scale of 0.0 means
// that this part of the copied view is kept.
SubWindow* SubWindow::openAt(Window3D* parent, const double* position, double scale,
                             const std::string& name) {
    Tcl_Interp* interp = parent ? parent->getInterp() : nullptr;
    if (!interp)
        return nullptr;
    const std::string chosen = chooseName(interp, name, false);
    if (chosen.empty())
        return nullptr;
    auto* window = new SubWindow(parent, false);
    // Copied before initialise, because the widget's create callback runs inside it and should
    // already find this view.
    if (ViewManager* parentView = parent->getViewManager())
        window->viewManager->copyView(parentView);
    Watch<SubWindow> made(window);
    if (!window->initialise(chosen)) {
        if (made)
            delete window;
        return nullptr;
    }
    if (PosableStateBase* pose = window->viewState) {
        if (position)
            pose->setPosition(position, SUB_POSITION);
        if (scale != 0.0)
            pose->setScale(scale, SUB_SCALE);
        // Makes the opening pose the home pose too, so that going home returns to the requested
        // place and scale.
        pose->copyValues(PoseMask::ALL_CURRENT, PoseMask::ALL_HOME);
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(chosen.c_str(), -1));
    return window;
}

// Returns false with the window only partly set up; the caller then deletes it if it is still
// there. The parent must not be null, which open and openAt have checked through its interpreter.
bool SubWindow::initialise(const std::string& name) {
    shown = true;
    anchorShown = !overview;
    setScene(parent->getScene());
    setName(name);
    if (DottedAddress* node = getAddress())
        if (node->getParent() != CategoryNodes::interactorWindow())
            node->reparent(CategoryNodes::interactorWindow());
    if (viewState) {
        viewState->setName(name);
        if (DottedAddress* node = viewState->getAddress())
            node->reparent(CategoryNodes::posableWindow());
    }
    mediator->setName(name);

    // The lock flags and the parent lock come before the widget: its
    // second pass may already see the parent's changes.
    viewSet = rotateXLocked = rotateYLocked = scaleLocked = positionLocked = false;
    viewManager->setParentView(parent->getViewManager());
    if (!anchorShown)
        viewManager->showAnchor(false);
    // An overview starts locked to the parent's position. The mask equals that of
    // view_lock_position in Command, and positionLocked is set by hand to match; otherwise
    // setViewLock would take a later unlock for a repeat and ignore it.
    if (overview) {
        viewManager->lockToParentBits(0x1500);
        positionLocked = true;
        if (viewState) {
            Orientation down = Orientation::identity(ORIENTATION_PITCH_HEADING);
            down.o1 = 90.0;
            down.o2 = 0.0;
            viewState->setOrientation(down, SUB_ORIENTATION);
            PosableStateBase* parentPose = parent->getPoseState();
            // The overview opens at a fifth of the parent's scale value: 50 in the parent gives 10
            // here. Without a parent pose it keeps its own scale.
            if (parentPose)
                viewState->setScale(0.2 * parentPose->getScale(SUB_SCALE), SUB_SCALE);
            viewState->copyValues(PoseMask::ALL_CURRENT, PoseMask::ALL_HOME);
        }
    }

    // The GUI makes the widget; its create callback runs the second pass.
    Tcl_Interp* interp = parent->getInterp();
    const std::string parentIdent = parent->getIdent();
    std::vector<std::string> words{"subtogl"};
    // Builds the command as separate words, so names need no quoting. If toglPath(main) is
    // ".f.view", "sub0" becomes ".f.view.sub0" and no size is passed; in the other branch it is
    // ".sub0" at 380 by 285.
    if (subwindowsBehavior == 3) {
        const char* parentPath =
            Tcl_GetVar2(interp, "toglPath", parentIdent.c_str(), TCL_GLOBAL_ONLY);
        if (!parentPath) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj(("no toglPath(" + parentIdent +
                                                       ") for the sub-window's widget")
                                                          .c_str(),
                                                      -1));
            return false;
        }
        words.push_back(std::string(parentPath) + "." + name);
        if (overview) {
            words.push_back("-overview");
            words.push_back("1");
        }
        words.insert(words.end(), {"-parent", parentIdent, "-double", "true", "-depth", "true"});
    } else {
        words.push_back("." + name);
        if (overview) {
            words.push_back("-overview");
            words.push_back("1");
        }
        words.insert(words.end(), {"-parent", parentIdent, "-width", "380", "-height", "285",
                                   "-double", "true", "-depth", "true"});
    }
    Watch<SubWindow> alive(this);
    if (evalWordList(interp, words) != TCL_OK)
        return false;
    // The widget exists (and holds this window) or nothing waits for it.
    if (!alive)
        return false;
    // The command may succeed without the create callback having attached a widget. That counts as
    // a failure, since the window could never be drawn.
    if (!togl) {
        Tcl_SetObjResult(interp, Tcl_NewStringObj("subtogl made no widget for the sub-window", -1));
        return false;
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(name.c_str(), -1));
    return true;
}

void SubWindow::Init(int argc, char** argv) {
    Window3D::Init(argc, argv);
    if (!togl)
        return;
    // The variables and sub-commands belong to the program, not to one window, so only the first
    // window to get here sets them up.
    if (!variablesLinked) {
        variablesLinked = true;
        // Linking writes the program's value into the variable: a value a
        // script gave before (Tethyra.conf) is taken first.
        keepScriptValue("subwindowsBehavior", subwindowsBehavior);
        keepScriptValue("subWindowCount", subWindowCount);
        linkVar("subwindowsBehavior", &subwindowsBehavior, TCL_LINK_INT, true);
        linkVar("subWindowCount", &subWindowCount, TCL_LINK_INT, true);
        for (const char* name : subwindowCommands)
            registerSubcommand(name);
    }
    // The light starts out locked to the parent's in both directions. The lock is made only when
    // both lights have a pose; otherwise lightLock stays empty and the "lighting" sub-command does
    // nothing.
    QNV_Light* parentLight = parent ? parent->getLight() : nullptr;
    if (light && parentLight && light->getPosableState() && parentLight->getPosableState())
        lightLock = new PosableStateLock(light, parentLight->getPosableState(),
                                         light->getPosableState(), LIGHT_LOCK_MASK);
}

// An unset variable or one that is no integer leaves the value alone. The null interpreter given
// to Tcl_GetIntFromObj keeps a failed conversion from leaving an error message.
void SubWindow::keepScriptValue(const char* name, int& value) {
    Tcl_Interp* interp = getInterp();
    Tcl_Obj* set = interp ? Tcl_GetVar2Ex(interp, name, nullptr, TCL_GLOBAL_ONLY) : nullptr;
    int given = 0;
    if (set && Tcl_GetIntFromObj(nullptr, set, &given) == TCL_OK)
        value = given;
}

SubWindow::~SubWindow() {
    // lightLock does not own the lock, so it is deleted by hand. This can follow detachFromParent,
    // which relies on the pointer reading null once the lock is gone.
    delete lightLock.get();
    // A window whose widget never came was never listed or counted.
    const std::vector<Window3D*> listed = parent ? parent->listSubwindows() : std::vector<Window3D*>();
    if (parent) {
        viewManager->removeAnchorFrom(parent);
        if (std::find(listed.begin(), listed.end(), this) == listed.end())
            return;
        // setShown has already taken a minimised window off the parent's shown count; taking it
        // off again would leave the count one too low.
        if (shown)
            parent->countShownSubwindow(false);
        parent->removeSubwindow(this);
        windowChanged();
    }
}

// The anchor comes off while the parent is still known, so the base class's part comes last.
void SubWindow::detachFromParent() {
    delete lightLock.get();
    if (parent)
        viewManager->removeAnchorFrom(parent);
    viewManager->setParentView(nullptr);
    Window3D::detachFromParent();
}

void SubWindow::windowChanged() {
    if (parent && parent->getMediator())
        parent->getMediator()->trigger(windowChangedEvent());
}

// ---------------------------------------------------------------------------
// Placement

int SubWindow::getOffsetX(int absolute) {
    // With bit 0 set, a parent at 100 and a reported 30 give 130 absolute and 30 relative. With it
    // clear, the reported value is the absolute one: 130 stays 130, and 30 is the relative offset.
    if (subwindowsBehavior & 1)
        return absolute && parent ? parent->getOffsetX(1) + reportedX : reportedX;
    return absolute || !parent ? reportedX : reportedX - parent->getOffsetX(0);
}

int SubWindow::getOffsetY(int absolute) {
    if (subwindowsBehavior & 1)
        return absolute && parent ? parent->getOffsetY(1) + reportedY : reportedY;
    return absolute || !parent ? reportedY : reportedY - parent->getOffsetY(0);
}

int SubWindow::positionUpdated(int argc, const char** argv) {
    // x y [width [height]]: all read before any is kept.
    Tcl_Interp* interp = getInterp();
    int read[4] = {reportedX, reportedY, reportedWidth, reportedHeight};
    const int most = 1000000;
    // The values start at argv[2]. Fewer than two are ignored, and so are those after the fourth.
    // Positions may be negative, sizes may not. With "10 20 300" the count is 3 and the old height
    // stays.
    const int count = argc >= 4 ? std::min(argc - 2, 4) : 0;
    for (int i = 0; i < count; ++i)
        if (!scriptInt(interp, "positionUpdated", argv[i + 2], i < 2 ? -most : 0, most, read[i]))
            return TCL_ERROR;
    if (argc >= 4) {
        reportedX = read[0];
        reportedY = read[1];
    }
    if (argc >= 5)
        reportedWidth = read[2];
    if (argc >= 6)
        reportedHeight = read[3];
    windowChanged();
    // Redraws at once only for a report without a size, and only when the view moves along with
    // the window.
    if (viewMovesWithWindow && argc < 5)
        Display();
    return TCL_OK;
}

// ---------------------------------------------------------------------------
// Minimise and restore

int SubWindow::setShown(bool show) {
    if (show == shown)
        return TCL_OK;
    Tcl_Interp* interp = getInterp();
    Watch<SubWindow> alive(this);
    // The GUI procedure runs before any state changes, so if it fails the window still counts as
    // it did. The choice reads the old value: a shown window is being minimised.
    if (evalWordList(interp, {shown ? "subwindowMinimize" : "subwindowRestore", getIdent()}) !=
        TCL_OK)
        return TCL_ERROR;
    if (!alive)
        return TCL_OK;
    shown = show;
    if (parent)
        parent->countShownSubwindow(show);
    windowChanged();
    // The anchor mode tells a minimised window from a shown one in the parent's view, hence the
    // parent's redraw below. anchorShown is not touched, so drawAnchorIn still holds back an
    // overview's anchor.
    viewManager->showAnchor(true);
    viewManager->setAnchorMode(!show);
    if (parent)
        parent->setFullRedrawPending();
    return TCL_OK;
}

// ---------------------------------------------------------------------------
// Anchors and picking

void SubWindow::drawAnchorIn(Window3D* window) {
    if (anchorShown)
        Window3D::drawAnchorIn(window);
}

void SubWindow::drawSubwindowAnchors() {
    Window3D::drawSubwindowAnchors();
    // An overview free to move shows where the parent looks.
    if (overview && !positionLocked && parent)
        parent->drawAnchorIn(this);
}

void SubWindow::pickedNothing(unsigned char code) {
    Window3D::pickedNothing(code);
    // The counterpart of drawSubwindowAnchors: the parent's anchor is drawn in a free overview, so
    // a pick there that hits nothing may have to move it.
    if (code == 0x02 && overview && !positionLocked && parent)
        parent->updateAnchor();
}

// ---------------------------------------------------------------------------
// Input and drawing

int SubWindow::HandleInput(int type, Event* event) {
    // The base class's handling may destroy this window. Both special cases below let it finish
    // first, so that the parent is told about the new view, and then return 1 whatever the base
    // returned.
    Watch<SubWindow> alive(this);
    if ((type & EventCode::User) &&
        (type & ~EventCode::DataKindMask) ==
            (getViewChangedEventType() & ~EventCode::DataKindMask)) {
        Window3D::HandleInput(type, event);
        if (alive)
            windowChanged();
        return 1;
    }
    if (event && (type & EventCode::KeyDown) && event->data.asInt() == 'h') {
        Window3D::HandleInput(type, event);
        if (alive)
            windowChanged();
        return 1;
    }
    return Window3D::HandleInput(type, event);
}

void SubWindow::Reshape(int x, int y, int width, int height) {
    Window3D::Reshape(x, y, width, height);
    windowChanged();
}

void SubWindow::DrawHighRes() {
    Watch<SubWindow> alive(this);
    Window3D::DrawHighRes();
    if (alive && viewState && viewState->isFrozen())
        windowChanged();
}

void SubWindow::postMenu(int x, int y) {
    // True when some of this window's own sub-windows are minimised, for example 2 shown out of 3.
    const bool minimisedOwn =
        getSubwindowCount() > 0 && getShownSubwindowCount() != getSubwindowCount();
    PosableStateLock* lock = lightLock.get();
    // Any light bit still held in either direction counts as locked, so exactly one of the two
    // lighting entries is active. Without a lock object that is "Lock Lighting".
    const bool lightLocked = lock && (lock->getMask(BOTH_WAYS, 0) & LIGHT_BITS) != 0;
    auto entry = [](const char* label, bool active) {
        return std::string("entryconfigure {") + label + "} -state " +
               (active ? "active" : "disabled");
    };
    Tcl_Interp* interp = getInterp();
    // No script is waiting for a result here, so a failure goes to Tcl's background error
    // handling.
    if (evalWordList(interp, {"postSubToglMenu", getIdent(), std::to_string(x), std::to_string(y),
                              entry("Restore Subwindows", minimisedOwn),
                              entry("Lock Lighting", !lightLocked),
                              entry("Unlock Lighting", lightLocked)}) != TCL_OK)
        Tcl_BackgroundError(interp);
}

// ---------------------------------------------------------------------------
// Sub-commands

void SubWindow::setViewLock(bool& flag, bool on, int mask) {
    // Repeating the current state does nothing, so the view manager gets one lock or unlock per
    // change of the flag.
    if (flag == on)
        return;
    if (on)
        viewManager->lockToParentBits(mask);
    else
        viewManager->unlockFromParentBits(mask);
    flag = on;
}

// The sub-window's own sub-commands; the rest go to the 3-D window.
int SubWindow::Command(int argc, const char** argv) {
    // Without a sub-command the word is empty, matches nothing here and goes on to the 3-D window.
    // The branches clear the result first, so that nothing from earlier commands is returned.
    Tcl_Interp* interp = getInterp();
    const char* word = argc > 1 ? argv[1] : "";
    auto is = [word](const char* name) { return std::strcmp(word, name) == 0; };
    if (is("minimize") || is("restore")) {
        Tcl_ResetResult(interp);
        return setShown(is("restore"));
    }
    if (is("positionUpdated")) {
        Tcl_ResetResult(interp);
        return positionUpdated(argc, argv);
    }
    struct Lock {
        const char* name;
        bool SubWindow::*flag;
        int mask;
    };
    // Member pointers let one static table serve every window: each row pairs a flag with the mask
    // that setViewLock applies.
    static const Lock locks[] = {
        {"view_set", &SubWindow::viewSet, 0x6000000},
        {"view_lock_scale", &SubWindow::scaleLocked, 0x2a},
        {"view_lock_position", &SubWindow::positionLocked, 0x1500},
        {"view_lock_rotate_x", &SubWindow::rotateXLocked, 0x20000},
        {"view_lock_rotate_y", &SubWindow::rotateYLocked, 0x80000},
    };
    for (const Lock& lock : locks) {
        if (!is(lock.name))
            continue;
        Tcl_ResetResult(interp);
        // Without an argument the lock is switched off.
        bool on = false;
        if (argc > 2 && !flagWord(interp, word, argv[2], on))
            return TCL_ERROR;
        setViewLock(this->*lock.flag, on, lock.mask);
        return TCL_OK;
    }
    // Tested after the exact names above; the trailing underscore keeps "view_set" itself out. Set
    // and get share the mask and differ by one added bit: for scale, 0x15 against 0x2000015.
    const bool set = std::strncmp(word, "view_set_", 9) == 0;
    if (set || std::strncmp(word, "view_get_", 9) == 0) {
        Tcl_ResetResult(interp);
        const char* what = word + 9;
        int mask = 0;
        if (std::strcmp(what, "scale") == 0)
            mask = 0x15;
        else if (std::strcmp(what, "position") == 0)
            mask = 0x1500;
        else if (std::strcmp(what, "rotate_x") == 0)
            mask = 0x10000;
        else if (std::strcmp(what, "rotate_y") == 0)
            mask = 0x40000;
        else
            return TCL_ERROR;
        viewManager->followParent(set ? mask | 0x2000000 : mask);
        return TCL_OK;
    }
    if (is("lighting")) {
        Tcl_ResetResult(interp);
        // Only the exact word "unlock" releases; another word, or none, locks. The lock object
        // survives a release, so the light can be locked again later.
        if (PosableStateLock* lock = lightLock.get()) {
            if (argc > 2 && std::strcmp(argv[2], "unlock") == 0)
                lock->releaseLock(LIGHT_BITS);
            else
                lock->setLock(LIGHT_BITS, nullptr);
        }
        return TCL_OK;
    }
    return Window3D::Command(argc, argv);
}
