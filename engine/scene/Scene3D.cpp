/*
 * Holds the scene together: the root collection with its objects, the list of textures, the
 * current projection, and the drawing passes over the root. Each frame is bracketed by two idle
 * events handled in HandleInput: the first resets the drawing flags, makes queued sub-windows and
 * updates textures and objects; the second measures the frame, purges deleted objects and adapts
 * the level of detail. The drawing methods set the flags that the second event reads. Changes are
 * announced as events through the internal mediator, and GUI state is shared through linked Tcl
 * variables and calls of GUI procedures. Objects, windows and the projection can go away at any
 * time, so they are looked up again after calls that may run scripts.
 */
#include "engine/scene/Scene3D.h"
#include "engine/scene/SceneTextureNames.h"

#include "engine/scene/NavigationRoute.h"

#include <tcl.h>

#include <GL/gl.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/view/SessionRecorder.h"
#include "engine/base/ProgramWide.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "textures/TextureMap.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/ProjectionDescription.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/remote/TclConsole.h"
#include "engine/remote/ViewSynchronizer.h"
#include "engine/base/TclWordList.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/TimeControl.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "utilities/DottedAddress.h"
#include "utilities/Helpers.h"

namespace {

// Doubles as a marker: setProjection compares the linked name with this text to see whether the
// GUI already shows that there is no projection.
const char* const unknownProjection = "<unknown>";
const char* const projectionPrefix = ".PROJECTION.";

constexpr std::uint32_t currentScaleMask = 0x80003f;
constexpr std::uint32_t currentPositionMask = 0x803f00;
// A queued sub-window's view: absolute translation, driven by the object.
constexpr int kQueuedSubwindowLock = 0x2001500;

// Without an internal mediator the event is dropped silently.
void raise(int type) {
    if (InputMediator* internal = InputMediator::getInternal())
        internal->trigger(type);
}

// Calls a GUI procedure with the words as a list, when the GUI defines it.
int callGui(Tcl_Interp* tcl, std::initializer_list<std::string> words) {
    if (!tcl)
        return TCL_ERROR;
    Tcl_CmdInfo info;
    // The look-up comes first so that a program running without the GUI's scripts gets a plain
    // TCL_ERROR instead of an evaluated unknown command. The callers in this file ignore the
    // result.
    if (!Tcl_GetCommandInfo(tcl, words.begin()->c_str(), &info))
        return TCL_ERROR;
    const int code = evalWordList(tcl, words);
    return code;
}

// The last interval getFrameInterval gave outside a recording, in milliseconds. It limits how far
// the next one may jump and is shared by all scenes.
int previousFrameInterval = 30;

}  // namespace

std::vector<Scene3D*>& Scene3D::live() {
    // Never freed: a scene held in a static may go at exit after it.
    static auto* scenes = new std::vector<Scene3D*>();
    return *scenes;
}
std::set<std::string> Scene3D::filesBeingRead;
std::vector<std::shared_ptr<SceneTextureNames>> Scene3D::textureNamesOfFiles;
int Scene3D::interactionCount = 0;
int Scene3D::lastFrameMilliseconds = 0;
double Scene3D::interactivityHint = 0.5;
int Scene3D::numEditedObjects = 0;

// An end without a begin leaves the count at 0 instead of making it negative. The variable was
// linked by InitTcl, and Tcl must be told of a change made from C++.
void Scene3D::countEdited(bool begin) {
    if (begin)
        ++numEditedObjects;
    else if (numEditedObjects > 0)
        --numEditedObjects;
    // Traces on the linked variable (the GUI's save reminder) run.
    if (Tcl_Interp* tcl = ToglWindow::getMainInterp())
        Tcl_UpdateLinkedVar(tcl, "numEditedObjects");
}

void Scene3D::countInteraction(bool begin) {
    if (begin)
        ++interactionCount;
    else if (interactionCount > 0)
        --interactionCount;
}

// The projection name lives in ckalloc memory, as Tcl requires of a variable linked with
// TCL_LINK_STRING. Any replacement must come from ckalloc as well, and projectionNameCapacity must
// keep giving its size.
Scene3D::Scene3D(int argc, char** argv)
    : Interactor("tq", 1), console(new TclConsole), viewSync(new ViewSynchronizer), root(true, 0),
      projectionName(static_cast<char*>(ckalloc(100))),
      projectionNameCapacity(100) {
    std::strcpy(projectionName, unknownProjection);
    root.setAuxiliaryText("");
    root.setName("Object");
    // The root itself is never picked, selected or locked to.
    root.disablePicking(Pickable::PICK_CLICK | Pickable::PICK_SECOND_PRESS |
                        Pickable::PICK_FORCED_SELECTION);
    // The root's address node belongs below the posable category. It is moved there when it
    // already has a parent and added when it has none.
    DottedAddress* rootNode = root.getAddress();
    if (rootNode) {
        if (rootNode->getParent())
            rootNode->reparent(CategoryNodes::posable());
        else
            CategoryNodes::posable()->addChild(rootNode);
    }
    CategoryNodes::setPosableObject(rootNode);
    live().push_back(this);
}

Scene3D::~Scene3D() {
    // Textures that are objects too (image streams) see the scene gone as
    // the root deletes them.
    declareDead();
    std::vector<Scene3D*>& scenes = live();
    scenes.erase(std::remove(scenes.begin(), scenes.end(), this), scenes.end());
    // Balances the addUse that setProjection made for the projection still in force.
    if (ProjectionSpec* projection = currentProjection.get())
        projection->releaseUse();
    ckfree(projectionName);
    // The time bar outlives a scene only in tests; it must not keep our range.
    if (timeControl && timeControl->getTimeRange() == root.getCachedBox())
        timeControl->setTimeRange(nullptr);
    // The category must not keep pointing at the root that is about to go. Another instance's root
    // takes over when there is one, otherwise nothing does.
    if (CategoryNodes::posableObject() == root.getAddress())
        CategoryNodes::setPosableObject(instance() ? instance()->root.getAddress() : nullptr);
    // The scene owns the textures it was given; objects only point at them
    // and touch none of them when they go. A texture that is a scene object
    // as well belongs to its collection.
    std::vector<TextureMap*> owned;
    // The list is emptied before the first delete, so that a texture's destructor that calls back
    // into the scene does not change the vector being walked here.
    owned.swap(textures);
    for (TextureMap* texture : owned)
        if (!dynamic_cast<Object*>(texture))
            delete texture;
}

// --- the idle pass ---

int Scene3D::HandleInput(int type, Event* event) {
    // Reacts to user events alone. The data-kind bits are stripped for the two idle events, while
    // the colour-table event is compared with its full type, because its data is then read as a
    // texture pointer.
    if (!(type & EventCode::User)) return 0;
    const int userType = type & ~EventCode::DataKindMask;
    if (userType == BEGIN_IDLE_EVENT) {
        if (timeControl) timeControl->updateTime(false);
        // Both flags describe the frame now starting. The drawing methods set them, and
        // END_IDLE_EVENT reads them.
        drewLowRes = 0;
        drewHighRes = 0;
        createQueuedSubwindows();
        update();
        return 1;
    }
    if (userType == END_IDLE_EVENT) {
        // Waits until OpenGL has carried out the frame's commands, so that the time measured below
        // includes the drawing itself.
        glFinish();
        rootBounds();
        // Measures the frame.
        if (timeControl) {
            timeControl->updateTime(true);
            const double ms = timeControl->getFrameDelta() * 1000.0;
            // The range test keeps the conversion to int defined: a NaN, a negative or a huge time
            // gives 0, while 0.0167 seconds gives 16.
            lastFrameMilliseconds = ms > 0.0 && ms < 2e9 ? static_cast<int>(ms) : 0;
        }
        // Deleted objects go, at any depth, while no incremental drawing
        // walks the scene.
        if (!drewHighRes && Mortal::lossesSoFar() != lossesAtPurge) {
            // Noted before the purge, so that losses counted during the purge itself bring about
            // another one in a later frame.
            lossesAtPurge = Mortal::lossesSoFar();
            root.purgeDeleted();
        }
        paceFrame();
        return 1;
    }
    if (type == getClutChangedEventType()) {
        if (event)
            root.refreshTexture(static_cast<TextureMap*>(event->data.asPointer()));
        return 0;
    }
    return 0;
}

// A smaller lod means finer drawing, so fast frames lower it and slow ones raise it. A frame of 8
// ms passes both of the first tests: a lod of 0.5 becomes 0.45 and then 0.4275. Frames of 31 to 40
// ms leave it unchanged.
void Scene3D::paceFrame() {
    if (!drewLowRes || root.isEmpty())
        return;
    int ms = lastFrameMilliseconds;
    if (ms <= 10)
        lod *= 0.9f;
    if (ms <= 20)
        lod *= 0.95f;
    if (ms <= 30) {
        // Fills a short frame up to 30 ms. The clock is updated again afterwards so that the sleep
        // counts as part of this frame and not of the next.
        Tcl_Sleep(30 - ms);
        if (timeControl)
            timeControl->updateTime(true);
        ms = 30;
        lastFrameMilliseconds = 30;
    }
    if (ms > 40) {
        // A floor for the climb: very small values grow too slowly by factors, so a slow frame
        // starts again from 0.1.
        if (lod <= 0.1f)
            lod = 0.1f;
        // Frames just over the limit, or a lod already near 1, take steps of one percent.
        // Otherwise half the way to 1 is covered at once: at 60 ms a lod of 0.5 becomes 0.75.
        if (ms < 50 || lod > 0.93f)
            lod *= 1.01f;
        else
            lod = lod + (1.0f - lod) * 0.5f;
    }
}

void Scene3D::update() {
    CheckSockets();
    // One time for the whole pass, so that the textures and the objects are brought to the same
    // moment.
    const double now = TimeControl::getTime();
    // By index: a handler of the change may add or unlist textures.
    for (std::size_t i = 0; i < textures.size(); ++i)
        if (textures[i]->update(now))
            raise(objectChangedEvent());
    rootBounds();
    root.Idle(now);
    // Objects that took a table's edited colours again are drawn anew.
    if (Object::takeRecoloured())
        raise(objectChangedEvent());
}

// Makes nothing yet. The request waits for the next BEGIN_IDLE_EVENT, and both object and window
// may be gone by then.
void Scene3D::queueSubwindow(Object* object, Window3D* parent) {
    subwindowRequests.push_back({object, parent});
}

void Scene3D::createQueuedSubwindows() {
    Window3D::SubwindowMaker make = Window3D::getSubwindowMaker();
    while (!subwindowRequests.empty()) {
        // The request is copied and taken off the queue before any script can run. One that is
        // queued meanwhile is served by this same loop, and a failed one is not tried again.
        SubwindowRequest request = subwindowRequests.front();
        subwindowRequests.erase(subwindowRequests.begin());
        // An object that died or was deleted since the request (a deleted
        // collection marks its children) makes nothing; without its window
        // the request is reported.
        Object* object = request.object.get();
        Window3D* parent = request.parent.get();
        if (!object || object->isMarkedForDeletion())
            continue;
        if (!parent) {
            theLog() << "No sub-window made for " << object->getName()
                     << ": its window has gone" << complete;
            continue;
        }
        const std::string name = object->getName();
        Tcl_Interp* interp = parent->getInterp();
        // The GUI's script that makes the widget may close the parent or
        // delete the object: the parent's memory is held until the new
        // window has let go of it, and both are asked again after.
        Mortal::KeepAlive keepParent(parent);
        // The maker is optional. Without one, each request whose object and window still exist is
        // reported and dropped; when the maker itself fails, the reason is read from the
        // interpreter's result.
        Window3D* made = make ? make(parent, false, "") : nullptr;
        if (!made) {
            theLog() << "No sub-window made for " << name << ": "
                     << (make ? Tcl_GetStringResult(interp)
                              : "sub-windows are not part of this program")
                     << complete;
            continue;
        }
        // Without its parent the new window closes, as the parent's
        // sub-windows do when it goes.
        if (!request.parent) {
            theLog() << "No sub-window kept for " << name << ": its window has gone" << complete;
            made->detachFromParent();
            if (evalWordList(interp, {"subwindowDestroy", made->getIdent()}) != TCL_OK)
                Tcl_BackgroundError(interp);
            continue;
        }
        parent->addSubwindow(made);
        // The view's centre is put on the object and follows it there, at
        // the scale that frames it (home comes back to that view).
        object = request.object.get();
        if (!object || object->isMarkedForDeletion())
            continue;
        PosableStateBase* pose = made->getPoseState();
        // A scale that is zero, negative or not finite is passed over and the window keeps the one
        // it came with; the lock on the object is made all the same.
        const double scale = object->getViewScale();
        if (pose && scale > 0.0 && std::isfinite(scale))
            pose->setScale(scale, currentScaleMask);
        if (ViewManager* view = made->getViewManager())
            view->lockTo(object, kQueuedSubwindowLock);
        // Must come after the scale and the lock, since it copies the view as it stands at that
        // point.
        if (pose)
            pose->copyValues(0xbf3f3f, 0x7f3f3f);
    }
}

int Scene3D::getFrameInterval() {
    // While the recorder is in any state but 0 the interval is a fixed 40 ms, and
    // previousFrameInterval is left alone.
    if (sessionRecorder && sessionRecorder->getState() != 0)
        return 40;
    int ms = lastFrameMilliseconds;
    if (ms < 30)
        ms = 30;
    if (ms > 250)
        ms = 250;
    // From one call to the next the interval grows by at most 30 percent and shrinks by at most
    // 25. After 30, a frame of 200 ms gives 39 and then 50; after 100, a frame of 30 ms gives 75
    // and then 56.
    if (ms > previousFrameInterval * 1.3)
        ms = static_cast<int>(previousFrameInterval * 1.3);
    if (ms < previousFrameInterval * 0.75)
        ms = static_cast<int>(previousFrameInterval * 0.75);
    previousFrameInterval = ms;
    return ms;
}

// The local box is thrown away. The call is made for the box the root caches, which is also the
// one the time bar was given as its range.
const BBox& Scene3D::rootBounds() {
    BBox box;
    root.getBBox(box);
    return *root.getCachedBox();
}

// --- Tcl set-up ---

int Scene3D::InitTcl(Window3D* window) {
    // The time control is set up even without a window; the links and the GUI option below need
    // one.
    if (!timeControl) timeControl = new TimeControl();
    rootBounds();
    timeControl->setTimeRange(root.getCachedBox());
    if (!window) return 0;
    // Tcl cannot link the watched window pointer itself, so the lock's holder is mirrored as an
    // integer that acquireHighResLock and releaseHighResLock keep up to date.
    window->linkVar("highResMutexHolder", &highResHolderValue,
                    TCL_LINK_WIDE_INT | TCL_LINK_READ_ONLY, true);
    window->linkVar("drewLowRes", &drewLowRes, TCL_LINK_INT, true);
    window->linkVar("interactivityHint", &interactivityHint, TCL_LINK_DOUBLE, true);
    // The address of the pointer is linked, not the text, so setProjection may replace the buffer
    // without linking again.
    window->linkVar("currentProjection", &projectionName, TCL_LINK_STRING | TCL_LINK_READ_ONLY,
                    true);
    window->linkVar("numEditedObjects", &numEditedObjects, TCL_LINK_INT | TCL_LINK_READ_ONLY,
                    true);
    // The third word is a Tcl list of label and value pairs, from 1.0 for the fastest drawing down
    // to 0.0 for the finest.
    callGui(ToglWindow::getMainInterp(),
            {"addOption", "Interactivity Hint", "cascade",
             "{ Best Interactivity} 1.0 { High Interactivity} 0.75 { Balanced} 0.5"
             " { High Resolution} 0.25 { Best Resolution} 0.0",
             "interactivityHint"});
    return 0;
}

std::string Scene3D::defaultTablePath() {
    // A default.clut in the working folder is the user's own; otherwise
    // the one that ships with the GUI scripts.
    const std::string own = "default.clut";
    std::error_code failed;
    if (std::filesystem::is_regular_file(own, failed) || !appdir || !*appdir)
        return own;
    const std::filesystem::path shipped = std::filesystem::path(appdir) / own;
    // When neither file exists the plain name is returned, so the caller gets a path in every
    // case. The error_code overloads keep a failed check from throwing.
    return std::filesystem::is_regular_file(shipped, failed) ? shipped.string() : own;
}

void Scene3D::InitTexture(Tcl_Interp* interp) {
    // The colour-table kind makes the default table.
    TextureMap* table = TextureMap::createFromFile("default.clut");
    if (!table)
        return;
    table->setFileName(defaultTablePath());
    table->Init();
    // A second default table (the editor's New Table) is listed under a
    // name of its own: the table the scene draws with is always listed.
    table->setName(freeTextureName(table->getName()));
    // Until AddTexture accepts the table it still belongs to this method, which therefore deletes
    // a refused one.
    if (AddTexture(table) != 0) {
        delete table;
        return;
    }
    currentTexture = table;
    // Objects get the address of currentTexture, not the table, so a later change by
    // SetDefaultTexture or forgetTexture shows through the same slot.
    Object::setDefaultTextureSlot(&currentTexture);
}

// --- objects ---

int Scene3D::AddObject(Object* object, Tcl_Interp* interp) {
    // Must be read before the object goes in: the view is placed just for the first object of an
    // empty scene.
    const bool wasEmpty = root.isEmpty();
    if (!object) return -1;
    const int result = root.addObject(object, true);
    postAddObject(object);
    if (wasEmpty)
        placeViewOn(object);
    return result;
}

// Moves the main window's view only while it is untouched, at scale 1 and at the origin, so a view
// that the user or a script has set is kept.
void Scene3D::placeViewOn(Object* object) {
    Window3D* window = mainWindow;
    PosableStateBase* view = window ? window->getPoseState() : nullptr;
    if (!view || !object)
        return;
    const double* position = view->getPosition(currentPositionMask);
    if (view->getScale(currentScaleMask) != 1.0 || !position || position[0] != 0.0 ||
        position[1] != 0.0 || position[2] != 0.0)
        return;
    const double scale = object->getViewScale();
    const double* at = object->getViewPosition();
    // A place that is not finite would leave the view nowhere.
    if (scale == 0.0 || !allFinite(&scale, 1) || (at && !allFinite(at, 3)))
        return;
    // An object without a view position still sets the scale and the pitch; the view then stays at
    // the origin.
    view->setScale(scale, currentScaleMask);
    if (at)
        view->setPosition(at, currentPositionMask);
    view->setPitchHeading(20.0, 0.0, 0x830000);
    // Home (the h key) comes back to this first view, not to the empty
    // origin the view left.
    view->copyValues(0xbf3f3f, 0x7f3f3f);
}

void Scene3D::postAddObject(Object*) { raise(getAddObjectEventType()); }

Object* Scene3D::NewObject(const std::string& type, Tcl_Interp* interp, const std::string& label,
                           double x, double y, double z, bool keepPosition) {
    Object* object = CreateObject(type);
    if (!object) {
        std::fputs("No object created!\n", stderr);
        return nullptr;
    }
    // Name and position are set before the object joins, so that whoever reacts to the add event
    // finds both in place.
    object->setName(label);
    if (!keepPosition)
        object->setPositionXYZ(x, y, z);
    AddObject(object, interp);
    raise(sceneChangedEvent());
    return object;
}

Object* Scene3D::CreateObject(const std::string& type) {
    // A leading dot marks a file extension, as in ".txt"; anything else, the empty string
    // included, is looked up as a type name.
    if (!type.empty() && type[0] == '.')
        return ObjectTypeRegistry::createByExtension(type);
    return ObjectTypeRegistry::create(type);
}

ObjectCollection* Scene3D::findOrCreateCollection(const std::string& path) {
    if (path.empty())
        return nullptr;
    ObjectCollection* parent = &root;
    std::string name = path;
    // Works from the last dot backwards: "a.b.c" first finds or makes "a.b", which in turn asks
    // for "a", and then looks for "c" below it. An empty part, as in "a..b" or ".a", gives null.
    const std::size_t dot = path.find_last_of('.');
    if (dot != std::string::npos) {
        parent = findOrCreateCollection(path.substr(0, dot));
        name = path.substr(dot + 1);
    }
    if (!parent || name.empty())
        return nullptr;
    DottedAddress* node = parent->getAddress();
    DottedAddress* found = nullptr;
    for (int i = 0; node && (found = node->getChild(i)) != nullptr; ++i)
        if (found->getName() == name)
            break;
    if (!found) {
        auto* collection = new ObjectCollection(true, Pickable::PICK_CLICK |
                                                          Pickable::PICK_FORCED_SELECTION);
        collection->setName(name);
        parent->addObject(collection, true);
        return collection;
    }
    // A name already taken by something other than a collection gives null; no second child of
    // that name is made.
    auto* posable = dynamic_cast<PosableStateBase*>(found->getItem());
    return posable ? dynamic_cast<ObjectCollection*>(posable->getUser()) : nullptr;
}

Object* Scene3D::findObjectById(int id) { return root.findById(id); }

Object* Scene3D::findObjectByName(const std::string& name) { return root.findByName(name); }

void Scene3D::objectAdded(Object* object) { root.objectAdded(object); }

// Climbs to the topmost parent and compares it with the root. The root itself counts as held,
// while an object taken out of the tree does not.
bool Scene3D::holds(const Object* object) const {
    if (!object)
        return false;
    while (const Object* parent = object->getParent())
        object = parent;
    return object == &root;
}

void Scene3D::objectJoined(Object* object) {
    if (!object || object->isMarkedForDeletion())
        return;
    // A collection brings its live descendants along, and each of them counts as an arrival of its
    // own.
    std::vector<Object*> joined{object};
    if (auto* collection = dynamic_cast<ObjectCollection*>(object))
        collection->appendLiveDescendants(joined);
    // Followers destroyed since the last join leave empty watches behind, which are swept out
    // here.
    followers.erase(std::remove_if(followers.begin(), followers.end(),
                                   [](const Watch<Object>& follower) { return !follower; }),
                    followers.end());
    // Most joins concern nobody: no follower is there, and none joins.
    if (followers.empty() && std::none_of(joined.begin(), joined.end(), [](const Object* arrival) {
            return arrival->followsAddedObjects();
        }))
        return;
    // Those that followed before are told of each; watched, as a reaction
    // may run scripts.
    const std::vector<Watch<Object>> before = followers;
    std::vector<Watch<Object>> arrivals(joined.begin(), joined.end());
    for (const Watch<Object>& follower : before)
        for (const Watch<Object>& arrival : arrivals) {
            Object* told = follower.get();
            Object* added = arrival.get();
            // Tested anew for each pair, as an earlier reaction may have deleted either side. A
            // follower that has left the tree stays listed but is told nothing.
            if (told && added && told != added && !told->isMarkedForDeletion() &&
                !added->isMarkedForDeletion() && holds(told))
                told->objectAdded(added);
        }
    // A follower that joined learns of everything there, itself aside.
    for (const Watch<Object>& arrival : arrivals) {
        Object* follower = arrival.get();
        if (!follower || follower->isMarkedForDeletion() || !follower->followsAddedObjects())
            continue;
        // Newcomers are listed after the copy above was taken, so they missed the first loop and
        // hear of the objects here instead, those that arrived with them included.
        followers.emplace_back(follower);
        std::vector<Object*> present;
        root.appendLiveDescendants(present);
        std::vector<Watch<Object>> there(present.begin(), present.end());
        for (const Watch<Object>& other : there)
            if (Object* seen = other.get(); seen && seen != follower && arrival)
                follower->objectAdded(seen);
    }
}

int Scene3D::reloadObject(Object* object, std::string* problem) {
    // Null stands for the whole scene. Otherwise the reload is left to the parent, because a
    // collection reloads its children; the root has no parent and fails here.
    if (!object)
        return root.reloadObjects(nullptr, problem);
    ObjectCollection* parent = object->getParent();
    if (!parent) {
        if (problem)
            *problem = "it is in no collection";
        return 1;
    }
    return parent->reloadObjects(object, problem);
}

void Scene3D::clear() {
    // A non-zero answer from rewind means there is no child. The objects are just marked here; the
    // purge at the end of an idle pass removes them.
    if (!root.rewind()) {
        for (Object* object = root.currentChild(); object; object = root.nextChild())
            object->markForDeletion();
    }
    // Forced, as a projection in force otherwise refuses to be replaced.
    setProjection(nullptr, true);
    // Slaves whose frame came from here clear theirs and load again what
    // this viewer holds from now on.
    viewSync->sceneCleared();
}

bool Scene3D::resetViewIfEmpty() {
    // Answers false and leaves the view alone as long as the root has a child.
    if (!root.rewind())
        return false;
    if (Window3D* window = mainWindow) {
        if (PosableStateBase* view = window->getPoseState()) {
            // The zoom of the window is the view's scale.
            view->setScale(1.0, currentScaleMask);
            view->setPositionXYZ(0.0, 0.0, 0.0, currentPositionMask);
            view->setPitchHeading(0.0, 0.0, 0xbf0000);
            view->copyValues(0xbf3f3f, 0x7f3f3f);
        }
    }
    raise(getSceneResetEventType());
    return true;
}

int Scene3D::setMaxTransparencyLevel(int16_t level) {
    if (level < 0)
        return 1;
    maxTransparencyLevel = level;
    raise(sceneChangedEvent());
    return 0;
}

void Scene3D::setShowWidgets(bool on) {
    showWidgets = on;
    raise(sceneChangedEvent());
}

// --- textures ---

int Scene3D::AddTexture(TextureMap* texture) {
    if (!texture)
        return 1;
    // Names are unique in the list. On 1 the texture still belongs to the caller; on 0 the scene
    // has taken it over.
    for (TextureMap* held : textures)
        if (held->getName() == texture->getName())
            return 1;
    textures.push_back(texture);
    callGui(ToglWindow::getMainInterp(),
            {"addtexture", std::to_string(texture->getId()) + " - " + texture->getName()});
    return 0;
}

int Scene3D::DeleteTexture(int id) {
    for (auto it = textures.begin(); it != textures.end(); ++it)
        if ((*it)->getId() == id) {
            // Objects may still point at it: it lives on, unlisted, as the
            // texture a scene file or script deleted always has.
            textures.erase(it);
            return 0;
        }
    return 1;
}

void Scene3D::forgetTexture(TextureMap* gone) {
    if (!gone)
        return;
    // The texture must leave the list before a successor is chosen, or the front could be the very
    // one that is going. Nothing is deleted here.
    textures.erase(std::remove(textures.begin(), textures.end(), gone), textures.end());
    root.forgetTexture(gone);
    if (currentTexture == gone) {
        // The first texture left becomes the current one. With none left the slot holds null, and
        // the root is refreshed with that.
        currentTexture = textures.empty() ? nullptr : textures.front();
        root.refreshTexture(currentTexture);
    }
}

void Scene3D::dropTexture(TextureMap* gone) {
    if (!gone)
        return;
    // Every reference in the scene is dropped before the delete. The menu entry is built from the
    // id and the name, so it too must be removed while the texture exists.
    forgetTexture(gone);
    // The menu's entry reads as addtexture wrote it.
    callGui(ToglWindow::getMainInterp(),
            {"removetexture", std::to_string(gone->getId()) + " - " + gone->getName()});
    delete gone;
}

// The texture returned is not listed and belongs to the caller. A null with `problem` untouched
// means that no texture could be made for the path at all.
TextureMap* Scene3D::LoadTexture(const std::string& path, Tcl_Interp* interp,
                                 std::string* problem) {
    TextureMap* texture = TextureMap::createFromFile(path);
    if (!texture)
        return nullptr;
    if (texture->setFileName(path) != 0 || texture->Load() != 0) {
        if (problem) {
            *problem = texture->getLastError();
            if (problem->empty())
                *problem = "not a texture file that can be read";
        }
        delete texture;
        return nullptr;
    }
    return texture;
}

Scene3D::TextureListing Scene3D::listTextureFile(const std::string& path, const std::string& label) {
    TextureListing listing;
    std::unique_ptr<TextureMap> texture(TextureMap::createFromFile(path));
    if (!texture || texture->setFileName(path) != 0) {
        // No texture and no problem text: the path is empty or of no known texture kind. A file
        // that exists as a kind but cannot be read sets `problem` instead.
        listing.wanted = label;
        return listing;
    }
    listing.wanted = label.empty() ? texture->getName() : label;
    // The same file by any path is the one listed: not read again.
    if (TextureMap* same = textureReadFrom(texture->getFileName())) {
        listing.texture = same;
        return listing;
    }
    if (texture->Load() != 0) {
        listing.problem = texture->getLastError();
        if (listing.problem.empty())
            listing.problem = "not a texture file that can be read";
        return listing;
    }
    // Another file of a listed name is another table, under a name of its own.
    texture->setName(freeTextureName(listing.wanted));
    if (AddTexture(texture.get()) != 0) {
        listing.problem = "a texture named " + texture->getName() + " is listed already";
        return listing;
    }
    // From here on the scene owns the texture. On each earlier return the unique_ptr deletes it.
    listing.texture = texture.release();
    listing.added = true;
    return listing;
}

std::shared_ptr<const SceneTextureNames> Scene3D::textureNamesBeingRead() {
    if (textureNamesOfFiles.empty())
        return nullptr;
    // The last element belongs to the innermost file being read.
    return textureNamesOfFiles.back();
}

TextureMap* Scene3D::GetTexture(int id) {
    for (TextureMap* texture : textures)
        if (texture->getId() == id)
            return texture;
    return nullptr;
}

TextureMap* Scene3D::FindTexture(const std::string& text) {
    // Only a whole decimal number names an id: "2m grid" is a name, not
    // texture 2.
    char* end = nullptr;
    errno = 0;
    const long id = std::strtol(text.c_str(), &end, 10);
    // The test for empty text is needed because strtol leaves `end` at the terminator there too,
    // which would read as id 0. A number too large for a long sets errno and counts as a name.
    const bool isId = !text.empty() && end && *end == '\0' && errno == 0;
    for (TextureMap* texture : textures)
        if (texture->getName() == text || (isId && texture->getId() == id))
            return texture;
    return nullptr;
}

std::string Scene3D::freeTextureName(const std::string& wanted) const {
    auto taken = [this](const std::string& name) {
        return std::any_of(textures.begin(), textures.end(),
                           [&name](const TextureMap* held) { return held->getName() == name; });
    };
    std::string name = wanted;
    // With "Grid" and "Grid (2)" listed, "Grid" gives "Grid (3)". The name is not reserved:
    // another texture could take it until AddTexture is called.
    for (std::size_t n = 2; taken(name); ++n)
        name = wanted + " (" + std::to_string(n) + ")";
    return name;
}

TextureMap* Scene3D::textureReadFrom(const std::filesystem::path& file) const {
    std::error_code failed;
    // Resolves links and dot parts, so two spellings of one path compare equal. The weak form also
    // accepts a path whose last parts do not exist.
    const std::filesystem::path wanted = std::filesystem::weakly_canonical(file, failed);
    if (failed || file.empty())
        return nullptr;
    for (TextureMap* texture : textures) {
        if (texture->getFileName().empty())
            continue;
        std::error_code unknown;
        if (std::filesystem::weakly_canonical(texture->getFileName(), unknown) == wanted && !unknown)
            return texture;
    }
    return nullptr;
}

TextureMap* Scene3D::getTextureByIndex(int index) {
    if (index < 0 || index >= static_cast<int>(textures.size()))
        return nullptr;
    return textures[static_cast<size_t>(index)];
}

void Scene3D::SetDefaultTexture(int id) {
    TextureMap* texture = GetTexture(id);
    // An unknown id changes nothing, so the current table stays in force.
    if (!texture)
        return;
    currentTexture = texture;
    root.refreshTexture(texture);
}

void Scene3D::UseCustomTexture(int objectId, int textureId) {
    if (TextureMap* texture = GetTexture(textureId))
        root.setTextureById(objectId, texture);
}

void Scene3D::DisplayTexture(Tcl_Interp* interp, int id, float minimum, float maximum,
                             const char* editor) {
    TextureMap* texture = GetTexture(id);
    if (!texture)
        return;
    if (texture->getType() == 0)
        texture->displayInEditor(interp, minimum, maximum, editor);
    else
        std::fputs("Only CLUT textures can be displayed\n", stderr);
}

int Scene3D::SaveTexture(const char* file, int id) {
    TextureMap* texture = GetTexture(id);
    // A null file name is passed on as an empty one. An unknown id gives 1, just like a failed
    // save.
    return texture && texture->Save(file ? file : "") == 0 ? 0 : 1;
}

// --- drawing ---

void Scene3D::setGlobalWindowContext(Window3D* window) { globalWindowContext = window; }

void Scene3D::DrawAllLowRes(Window3D* window) {
    LogScope scope(&theLog(), "Scene3D::DrawAllLowRes");
    // paceFrame multiplies lod without holding it in range, so the limits are applied here, before
    // it is used.
    if (lod > 1.0f)
        lod = 1.0f;
    if (lod < 0.001f)
        lod = 0.001f;
    // The collections draw the children of the drawing window's pass.
    ObjectCollection::setTransparencyPass(window ? window->getTransparencyLevel() : 0);
    if (Window3D* context = globalWindowContext.get())
        window = context;
    glPushMatrix();
    // A window being recorded is drawn at 0, the finest level, whatever the pacing has settled on.
    root.Draw(window && window->isRecording() ? 0.0f : lod, window);
    glPopMatrix();
    ObjectCollection::setTransparencyPass(0);
    // Lets paceFrame adjust lod at the end of this frame; a frame without this pass leaves lod as
    // it is.
    drewLowRes = 1;
}

void Scene3D::DrawAllRefined(Window3D* window) {
    ObjectCollection::setTransparencyPass(window ? window->getTransparencyLevel() : 0);
    if (Window3D* context = globalWindowContext.get())
        window = context;
    // Holds for as long as this object lives, so it must stay in scope across the Draw call. This
    // pass does not set drewLowRes, so by itself it has no effect on the pacing.
    const Object::RefinedFormPass refined;
    glPushMatrix();
    root.Draw(0.0f, window);
    glPopMatrix();
    ObjectCollection::setTransparencyPass(0);
}

int Scene3D::DrawAllHighRes(int pass, Window3D* window) {
    LogScope scope(&theLog(), "Scene3D::DrawAllHighRes");
    ObjectCollection::setTransparencyPass(window ? window->getTransparencyLevel() : 0);
    glPushMatrix();
    const int done = root.DrawHighRes(pass, window);
    glPopMatrix();
    ObjectCollection::setTransparencyPass(0);
    // Holds back the purge at the end of the frame, since the incremental drawing may still refer
    // to objects in the scene.
    drewHighRes = 1;
    return done;
}

bool Scene3D::acquireHighResLock(Window3D* window) {
    // The holder is watched, so a window that is destroyed without releasing the lock does not
    // block the others. The holder may ask again and gets true; it still releases once.
    Window3D* holder = highResMutexHolder.get();
    if (holder == window)
        return true;
    if (holder)
        return false;
    highResMutexHolder = window;
    highResHolderValue = reinterpret_cast<Tcl_WideInt>(window);
    return true;
}

void Scene3D::releaseHighResLock(Window3D* window) {
    // A release from a window that does not hold the lock is ignored, so it cannot take the lock
    // from the one that does.
    if (highResMutexHolder.get() != window)
        return;
    highResMutexHolder.reset();
    highResHolderValue = 0;
}

// --- tides and the navigation path ---

void Scene3D::setTides(Object* newTides) {
    if (tides.get())
        std::fputs("Uh-oh! Tides are already present, but the new ones will replace them...\n",
                   stderr);
    tides = newTides;
}

void Scene3D::setNavigationPath(Object* path) {
    if (navigationPath.get())
        std::fputs("Uh-oh! A navigation path is already present, but the new ones will replace "
                   "it...\n",
                   stderr);
    navigationPath = path;
}

NavigationRoute* Scene3D::getNavigationRoute() const {
    // Null both when no path is set and when the object set is not a route.
    return dynamic_cast<NavigationRoute*>(navigationPath.get());
}

// --- the GUI's panel and the type lists ---

void Scene3D::clearObjectInfo() { callGui(ToglWindow::getGuiInterp(), {"clearObjectInfo"}); }

void Scene3D::appendObjectInfo(const std::string& text, bool newline) {
    callGui(ToglWindow::getGuiInterp(), {"appendObjectInfo", newline ? text + "\n" : text});
}

const std::string& Scene3D::getObjectTypes() {
    const int count = ObjectTypeRegistry::getRegisteredTypeCount();
    // The lists are rebuilt when the number of registered types has changed since the last call.
    if (count != cachedTypeCount) {
        objectTypeNames.clear();
        objectTypeExtensions.clear();
        ObjectTypeInfo* const* types = ObjectTypeRegistry::getRegisteredTypes();
        for (int i = 0; i < count; ++i) {
            const ObjectTypeInfo* type = types[i];
            if (type->isAlias())
                continue;
            if (!objectTypeNames.empty()) {
                objectTypeNames += ' ';
                objectTypeExtensions += ' ';
            }
            objectTypeNames += type->name;
            // An empty extension is written as "{}", an empty Tcl list element, so that entry n of
            // one list still belongs to entry n of the other.
            objectTypeExtensions += type->extension.empty() ? "{}" : type->extension;
        }
        cachedTypeCount = count;
    }
    return objectTypeNames;
}

const std::string& Scene3D::getObjectExtensions() {
    // Called for its side effect, as it brings both lists up to date.
    getObjectTypes();
    return objectTypeExtensions;
}

double Scene3D::setTimeBufferAmount(double value) {
    // A negative value just asks for the current amount. Amount and fraction exclude each other,
    // so setting one zeroes the other, here and in setTimeBufferFraction.
    if (value >= 0.0) {
        timeBufferAmount = value;
        timeBufferFraction = 0.0;
    }
    return timeBufferAmount;
}

double Scene3D::setTimeBufferFraction(double value) {
    if (value >= 0.0) {
        timeBufferFraction = value;
        timeBufferAmount = 0.0;
    }
    return timeBufferFraction;
}

bool Scene3D::setTimeBufferMinus(int value) {
    // 0 and positive values set the flag; a negative one leaves it and asks for its state.
    if (value >= 0) timeBufferMinus = value != 0;
    return timeBufferMinus;
}

bool Scene3D::setTimeBufferPlus(int value) {
    if (value >= 0) timeBufferPlus = value != 0;
    return timeBufferPlus;
}


ProjectionSpec* Scene3D::getCurrentProjection() const { return currentProjection.get(); }

int Scene3D::setProjection(ProjectionSpec* projection, bool force) {
    ProjectionSpec* current = currentProjection.get();
    // A projection that was destroyed leaves the watch null but its name still on show. Setting
    // null then goes on to reset the name, and returns early just when the name is already the
    // unknown one.
    if (projection == current && (current || std::strcmp(projectionName, unknownProjection) == 0))
        return 0;
    if (current && !force)
        return 1;
    // The old projection's use is given back here, and the new one's is taken below. The same
    // projection cannot be on both sides, as that case returned above.
    if (current)
        current->releaseUse();
    currentProjection = projection;
    // Taken while a master's datagrams are applied (its projection, or
    // the one its paths' data chose): a clear of the master's is followed.
    projectionFromMaster = projection && followingMaster;
    std::string name = unknownProjection;
    if (projection) {
        projection->addUse();
        name = projection->addressText();
        // Below PROJECTION the name is the relative address.
        if (name.compare(0, std::strlen(projectionPrefix), projectionPrefix) == 0)
            name.erase(0, std::strlen(projectionPrefix));
    }
    // One more than the length for the terminator. A name of 120 characters replaces the first 100
    // bytes by 152, leaving some room for the next name.
    if (name.size() + 1 > static_cast<size_t>(projectionNameCapacity)) {
        projectionNameCapacity = static_cast<int>(name.size()) + 32;
        ckfree(projectionName);
        projectionName = static_cast<char*>(ckalloc(projectionNameCapacity));
    }
    std::memcpy(projectionName, name.c_str(), name.size() + 1);
    if (Tcl_Interp* tcl = ToglWindow::getMainInterp())
        Tcl_UpdateLinkedVar(tcl, "currentProjection");
    return 0;
}

std::string Scene3D::describeProjection() const {
    ProjectionSpec* current = currentProjection.get();
    return current ? ProjectionDescription::of(*current).element() : std::string();
}

bool Scene3D::applyProjection(const std::string& element, std::string& problem) {
    ProjectionDescription description;
    return description.parse(element, problem) && applyProjection(description, problem);
}

bool Scene3D::applyProjection(const ProjectionDescription& description, std::string& problem) {
    // As `tq projection set`: a scene that has a projection keeps it, and
    // nothing is made for a description it refuses.
    if (ProjectionSpec* current = currentProjection.get()) {
        // Asking for the projection already in force succeeds without a change, so applying the
        // same description twice does no harm.
        if (description.describes(*current))
            return true;
        problem = description.getName() + " was requested, but " + projectionName + " is active";
        return false;
    }
    ProjectionSpec* wanted = description.findOrMake(problem);
    return wanted && setProjection(wanted, false) == 0;
}
