#include "engine/scene/ObjectCollection.h"

#include <GL/gl.h>
#include <tcl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <ostream>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/FileSavers.h"
#include "engine/scene/ObjectSuccession.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/pose/GlMatrixSteps.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/base/ProgramWide.h"
#include "engine/scene/Scene3D.h"
#include "engine/scene/SceneLoadScope.h"
#include "engine/scene/ScenePaths.h"
#include "engine/base/TclWordList.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/Window3D.h"
#include "interactors/PlanarPointHandle.h"
#include "kelp/ReplacingName.h"
#include "kelp/Xml.h"
#include "kelp/XmlEscape.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "textures/TextureMap.h"
#include "utilities/DottedAddress.h"

int16_t ObjectCollection::transparencyPass = 0;

namespace {

// What the writer prints, as text (its last line break dropped); false
// when the memory for it runs out.
template <typename Writer>
bool printed(Writer write, std::string& text) {
    char* buffer = nullptr;
    size_t length = 0;
    FILE* out = open_memstream(&buffer, &length);
    if (!out)
        return false;
    write(out);
    const bool failed = std::fclose(out) != 0;
    text = buffer ? std::string(buffer, length) : std::string();
    std::free(buffer);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return !failed;
}

Object* makeCollection() {
    return new ObjectCollection(true, Pickable::PICK_CLICK | Pickable::PICK_FORCED_SELECTION);
}

void raise(int type) {
    if (InputMediator* internal = InputMediator::getInternal())
        internal->trigger(type);
}

using scenePaths::extensionOf;
using scenePaths::joined;

}  // namespace

void ObjectCollection::registerType() {
    static bool done = false;
    if (done)
        return;
    done = true;
    ObjectTypeRegistry::registerType("ObjectCollection", "", makeCollection,
                                     ObjectTypeRegistry::standardMenu);
}

ObjectCollection::ObjectCollection(bool createPose, uint16_t pickKinds)
    : Object(createPose, pickKinds) {
    transparencyLevel = -1;
    if (getId() == 0)
        listedInGui = 1;
}

ObjectCollection::~ObjectCollection() {
    // The children live on; only the list goes, and with it the deleted
    // children still waiting for a purge, whose end was the list's to see to.
    std::vector<Object*> deleted;
    for (Node* node = head; node;) {
        Node* next = node->next;
        if (Object* ended = node->child.awaitingRelease(); ended && ended->isMarkedForDeletion())
            deleted.push_back(ended);
        delete node;
        node = next;
    }
    nodesByChild.clear();
    head = tail = cursor = traversal = nullptr;
    for (Object* gone : deleted)
        destroyDeleted(gone);
}

void ObjectCollection::attachSubAddresses() {
    DottedAddress* node = getAddress();
    if (!node)
        return;
    for (Node* entry = head; entry; entry = entry->next) {
        Object* child = entry->child.get();
        DottedAddress* below = child ? child->getAddress() : nullptr;
        if (!below || below == node || below->getParent() == node)
            continue;
        if (below->getParent())
            below->reparent(node);
        else
            node->addChild(below);
    }
}

ObjectTypeInfo* ObjectCollection::getTypeInfo() {
    return ObjectTypeRegistry::findType("ObjectCollection");
}

// --- the list ---

int ObjectCollection::addObject(Object* object, bool listInGui) {
    if (!object || object == this)
        return 1;
    object->setModified(false);
    object->reparent(this);
    invalidateBBox();
    object->reapplyTexture();
    Node* node = new Node;
    hold(node, object);
    node->prev = tail;
    if (tail)
        tail->next = node;
    else
        head = node;
    tail = node;
    ++count;
    if (!listInGui)
        object->excludeFromGuiList();
    else if (listedInGui == 1)
        object->addToGuiList(getId());
    // Joined the scene: the objects that follow added ones learn of it.
    if (Scene3D* scene = Scene3D::instance(); scene && scene->holds(this))
        scene->objectJoined(object);
    return 0;
}

void ObjectCollection::appendLiveDescendants(std::vector<Object*>& into) const {
    for (Node* node = head; node; node = node->next) {
        Object* child = node->child.get();
        if (!child || child->isMarkedForDeletion())
            continue;
        into.push_back(child);
        if (auto* collection = dynamic_cast<ObjectCollection*>(child))
            collection->appendLiveDescendants(into);
    }
}

void ObjectCollection::hold(Node* node, Object* object) {
    if (auto held = nodesByChild.find(node->held); held != nodesByChild.end() && held->second == node)
        nodesByChild.erase(held);
    node->child = object;
    node->held = object;
    if (object)
        nodesByChild[object] = node;
}

void ObjectCollection::unlink(Node* node) {
    if (auto held = nodesByChild.find(node->held); held != nodesByChild.end() && held->second == node)
        nodesByChild.erase(held);
    if (node->prev)
        node->prev->next = node->next;
    else
        head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        tail = node->prev;
    if (traversal == node)
        traversal = nullptr;
    if (cursor == node)
        cursor = nullptr;
    --count;
    delete node;
}

int ObjectCollection::removeObject(Object* target) {
    // The list is settled first: the GUI's script and the destructors run
    // afterwards, and may change it.
    std::vector<Watch<Object>> leaving;
    std::vector<Object*> deleted;
    bool removed = false;
    for (Node* node = head; node;) {
        Node* next = node->next;
        Object* child = node->child.get();
        if (!child || child == target) {
            // A child whose life ended at its mark is this list's to
            // destroy; one released while held, or being destroyed, its
            // holder finishes.
            Object* ended = child ? nullptr : node->child.awaitingRelease();
            if (ended && ended->isMarkedForDeletion())
                deleted.push_back(ended);
            if (child)
                leaving.emplace_back(child);
            unlink(node);
            removed = true;
        }
        node = next;
    }
    if (!removed)
        return 0;
    Tcl_Interp* tcl = ToglWindow::getMainInterp();
    // The GUI's list forgets the object, when the GUI has one.
    Tcl_CmdInfo info;
    const bool guiList = tcl && Tcl_GetCommandInfo(tcl, "removeobj", &info);
    for (const Watch<Object>& left : leaving)
        if (Object* child = left.get(); child && guiList)
            evalWordList(tcl, {"removeobj", std::to_string(child->getId())});
    for (Object* gone : deleted) {
        if (guiList)
            evalWordList(tcl, {"removeobj", std::to_string(gone->getId())});
        destroyDeleted(gone);
    }
    if (!head) {
        raise(sceneChangedEvent());
        if (Scene3D* scene = Scene3D::instance(); scene && scene->getRoot() == this)
            scene->resetViewIfEmpty();
        bounds.clear();
    } else if (target) {
        raise(sceneChangedEvent());
    }
    return 0;
}

void ObjectCollection::destroyDeleted(Object* gone) {
    // Its children go with it, those it took after its mark too.
    if (auto* collection = dynamic_cast<ObjectCollection*>(gone)) {
        collection->markForDeletion();
        collection->removeObject(nullptr);
    }
    if (Object::getSelectedObject() == gone)
        Object::selectObject(nullptr, true);
    // Its node left the tree at the mark, with whatever hangs below it (an
    // animator made under its pose): the node goes now, and they with it.
    if (DottedAddress* node = gone->getAddress(); node && !node->getParent())
        delete node;
    // A command or handler running inside it keeps its memory until it
    // returns.
    gone->release();
}

void ObjectCollection::purgeDeleted() {
    removeObject(nullptr);
    std::vector<Watch<ObjectCollection>> below;
    for (Node* node = head; node; node = node->next)
        if (auto* collection = dynamic_cast<ObjectCollection*>(node->child.get()))
            below.emplace_back(collection);
    for (const Watch<ObjectCollection>& watched : below)
        if (ObjectCollection* collection = watched.get())
            collection->purgeDeleted();
}

void ObjectCollection::discard(Object* object) {
    if (!object)
        return;
    object->markForDeletion();
    if (ObjectCollection* owner = object->getParent())
        if (Node* node = owner->nodeHolding(object))
            owner->unlink(node);
    // Its row goes with it (its parts' rows go as they are destroyed).
    object->dropGuiRow();
    destroyDeleted(object);
}

bool ObjectCollection::markMadeSince(int firstId) {
    bool marked = false;
    for (Node* node = head; node; node = node->next) {
        Object* child = node->child.get();
        if (!child)
            continue;
        if (child->getId() >= firstId) {
            child->markForDeletion();
            marked = true;
        } else if (auto* collection = dynamic_cast<ObjectCollection*>(child)) {
            marked = collection->markMadeSince(firstId) || marked;
        }
    }
    return marked;
}

bool ObjectCollection::holdsMadeBetween(int first, int end) const {
    for (const Node* node = head; node; node = node->next) {
        const Object* child = node->child.get();
        if (!child || child->isMarkedForDeletion())
            continue;
        if (child->getId() >= first && child->getId() < end)
            return true;
        if (const auto* collection = dynamic_cast<const ObjectCollection*>(child);
            collection && collection->holdsMadeBetween(first, end))
            return true;
    }
    return false;
}

void ObjectCollection::collectLiveIds(std::vector<int>& ids) const {
    for (const Node* node = head; node; node = node->next) {
        const Object* child = node->child.get();
        if (!child || child->isMarkedForDeletion())
            continue;
        ids.push_back(child->getId());
        if (const auto* collection = dynamic_cast<const ObjectCollection*>(child))
            collection->collectLiveIds(ids);
    }
}

void ObjectCollection::collectLiveFiles(std::vector<std::pair<int, std::string>>& files) const {
    for (const Node* node = head; node; node = node->next) {
        const Object* child = node->child.get();
        if (!child || child->isMarkedForDeletion())
            continue;
        if (!child->getFileName().empty())
            files.emplace_back(child->getId(), child->getFileName());
        if (const auto* collection = dynamic_cast<const ObjectCollection*>(child))
            collection->collectLiveFiles(files);
    }
}

void ObjectCollection::markForDeletion() {
    // The scene's root lives with the scene: deleting it deletes what it
    // holds.
    Scene3D* scene = Scene3D::instance();
    if (!scene || scene->getRoot() != this)
        Object::markForDeletion();
    for (Node* node = head; node; node = node->next)
        if (Object* child = node->child.get())
            child->markForDeletion();
}

// The cursor passes over deleted children: a walk goes on past them.
bool ObjectCollection::rewind() {
    cursor = head;
    while (cursor && !cursor->child.get())
        cursor = cursor->next;
    return cursor == nullptr;
}

Object* ObjectCollection::nextChild() {
    if (cursor)
        do
            cursor = cursor->next;
        while (cursor && !cursor->child.get());
    return cursor ? cursor->child.get() : nullptr;
}

Object* ObjectCollection::currentChild() { return cursor ? cursor->child.get() : nullptr; }

// --- bounds ---

void ObjectCollection::invalidateBBox() {
    // A parent chain is a tree path; the bound keeps a corrupted (cyclic)
    // chain from hanging the program.
    int depth = 0;
    for (ObjectCollection* collection = this; collection && depth < 100000;
         collection = collection->getParent(), ++depth)
        collection->boxStale = 1;
}

BBox& ObjectCollection::ownExtentBox() {
    if (!ownExtent) {
        ownExtent = std::make_unique<BBox>();
        ownExtent->clear();
    }
    return *ownExtent;
}

void ObjectCollection::extendTimeRange(double time) {
    ownExtentBox().extendTime(time);
    invalidateBBox();
}

void ObjectCollection::extendToTrackPoint(const double point[3]) {
    ownExtentBox().includePoint(point);
    invalidateBBox();
}

void ObjectCollection::getBBox(BBox& box) {
    if (boxStale && (head || ownExtent)) {
        // A child without a place (its box all zeros) adds its time range
        // only: it does not pull the box to the origin.
        bounds.clear();
        if (ownExtent)
            bounds.join(*ownExtent);
        for (Node* node = head; node; node = node->next) {
            Object* child = node->child.get();
            if (!child)
                continue;
            BBox childBox;
            child->getBBox(childBox);
            bounds.join(childBox);
        }
        boxStale = 0;
    }
    box = bounds;
}

// --- drawing ---

bool ObjectCollection::skipsDrawing(Object* child, Window3D* window) const {
    const int16_t level = child->getTransparencyLevel();
    return child->isMarkedForDeletion() || !child->isShownIn(window) ||
           (level >= 0 && level != transparencyPass) || child->isOutOfTimeRange();
}

// Children are drawn at two matrix levels below the caller's: a run level
// pushed once for all of them, and a level of each child's own. A child
// whose pose the CPU can make gets its matrix loaded at the run level and
// draws a level deeper; the next child with the same matrix then finds it
// in place. Loading the current matrix again and popping a level the
// child left as it found it are no changes to the GL, so a row of such
// children stays one batch of drawing instead of one per child. Other
// children have their matrix made by the GL on their own level, as before.
bool ObjectCollection::openRun() {
    // Two levels per nesting: a deep tree falls back to the GL's matrices
    // before the stack runs out.
    static GLint deepest = 0;
    if (deepest == 0)
        glGetIntegerv(GL_MAX_MODELVIEW_STACK_DEPTH, &deepest);
    GLint depth = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depth);
    runOpen = depth + 4 <= deepest;
    runMatrixLoaded = false;
    if (runOpen)
        glPushMatrix();
    return runOpen;
}

void ObjectCollection::closeRun(bool opened) {
    if (opened)
        glPopMatrix();
    runOpen = false;
}

void ObjectCollection::Draw(float detail, Window3D* window) {
    // The parents are asked once here, not again for every child.
    if (!isVisibleIn(window))
        return;
    const bool run = openRun();
    for (Node* node = head; node; node = node->next)
        if (Object* child = node->child.get())
            DrawChild(child, detail, window);
    closeRun(run);
}

bool ObjectCollection::marksHandle(Object* child) const {
    return pointHandle && child->isSelected() && child->isEditable() && child->hasHandle();
}

void ObjectCollection::drawHandleMarker(Object* child, Window3D* window) {
    if (!marksHandle(child))
        return;
    double position[3];
    child->copyPosition(position);
    pointHandle->drawMarker(window, position, child->isHandleActive() ? 2 : 1, false, 5.0f);
}

void ObjectCollection::enterChildPose(Object* child, Window3D* window) {
    PosableStateBase* pose = child->getPosableState();
    ViewManager* view = window ? window->getViewManager() : nullptr;
    float matrix[16];
    bool made = false;
    if (runOpen && !hasChildPoseHooks()) {
        if (pose) {
            made = pose->transformMatrix(view, matrix);
        } else {
            glMatrixSteps::identity(matrix);
            made = true;
        }
    }
    if (made) {
        if (!runMatrixLoaded || std::memcmp(runMatrix, matrix, sizeof runMatrix) != 0) {
            glLoadMatrixf(matrix);
            std::memcpy(runMatrix, matrix, sizeof runMatrix);
            runMatrixLoaded = true;
        }
        glPushMatrix();
    } else {
        glPushMatrix();
        glLoadIdentity();
        beforeChildPose();
        if (pose)
            pose->applyTransform(view);
        afterChildPose();
    }
    if (child->isWireframe())
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
}

void ObjectCollection::leaveChildPose(Object* child, const Watch<Object>& alive, Window3D* window) {
    // Drawing may have deleted the child: restore the fill mode then too.
    if (!alive || child->isWireframe())
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (alive && marksHandle(child)) {
        glLoadIdentity();
        drawHandleMarker(child, window);
    }
    glPopMatrix();
}

void ObjectCollection::DrawChild(Object* child, float detail, Window3D* window) {
    if (skipsDrawing(child, window))
        return;
    const int16_t pass = transparencyPass;
    // A child of its own pass draws its own children as if in pass 0.
    if (child->getTransparencyLevel() > 0)
        transparencyPass = 0;
    enterChildPose(child, window);
    Watch<Object> alive(child);
    child->drawExtras(static_cast<int>(detail), window);
    child->Draw(child->getDegradation() == OFF ? 0.0f : detail, window);
    leaveChildPose(child, alive, window);
    transparencyPass = pass;
}

int ObjectCollection::DrawHighRes(int eye, Window3D* window) {
    if (highResDone)
        return 1;
    highResDone = 1;
    if (!isVisibleIn(window))
        return 1;
    const bool run = openRun();
    for (Node* node = head; node; node = node->next)
        if (Object* child = node->child.get())
            if (!DrawChildHighRes(child, eye, window))
                highResDone = 0;
    closeRun(run);
    return highResDone;
}

int ObjectCollection::DrawChildHighRes(Object* child, int eye, Window3D* window) {
    if (skipsDrawing(child, window))
        return 1;
    const int16_t pass = transparencyPass;
    if (child->getTransparencyLevel() > 0)
        transparencyPass = 0;
    enterChildPose(child, window);
    Watch<Object> alive(child);
    child->drawExtras(0, window);
    const int done = child->DrawHighRes(eye, window);
    leaveChildPose(child, alive, window);
    transparencyPass = pass;
    return done;
}

void ObjectCollection::resetHighRes() {
    for (Node* node = head; node; node = node->next) {
        Object* child = node->child.get();
        if (child && !child->isMarkedForDeletion() && child->isVisibleIn(nullptr))
            child->resetHighRes();
    }
    Object::resetHighRes();
}

void ObjectCollection::resetHighResFrom(int index) {
    Node* node = head;
    for (int i = 0; node && i < index; ++i)
        node = node->next;
    for (; node; node = node->next)
        if (Object* child = node->child.get())
            child->resetHighRes();
}

// --- passed on ---

void ObjectCollection::Idle(double time) {
    Object::Idle(time);
    Watch<ObjectCollection> self(this);
    for (Node* node = head; node && self;) {
        // The step may run scripts; the next node is taken after it only
        // when the list still holds this one.
        traversal = node;
        if (Object* child = node->child.get(); child && !child->isMarkedForDeletion())
            child->Idle(time);
        if (!self)
            return;
        node = traversal ? traversal->next : nullptr;
    }
    traversal = nullptr;
}

void ObjectCollection::enableTextures() {
    Object::enableTextures();
    for (Node* node = head; node; node = node->next)
        if (Object* child = node->child.get(); child && !child->isMarkedForDeletion())
            child->enableTextures();
}

void ObjectCollection::disableTextures() {
    Object::disableTextures();
    for (Node* node = head; node; node = node->next)
        if (Object* child = node->child.get(); child && !child->isMarkedForDeletion())
            child->disableTextures();
}

void ObjectCollection::hide(int id) { setShown(id, false); }

void ObjectCollection::show(int id) { setShown(id, true); }

void ObjectCollection::setShown(int id, bool shown) {
    // Each change raises "objectChanged", whose handlers may delete this
    // collection, the child being told or its siblings (and run the idle
    // pass that unlinks them): the walk goes over watches of the children
    // taken before it, and holds each child while it is told.
    Watch<ObjectCollection> self(this);
    if (shown)
        Object::show(id);
    else
        Object::hide(id);
    if (!self || id == getId() || id == -1)
        return;
    std::vector<Watch<Object>> children;
    children.reserve(static_cast<std::size_t>(count));
    for (Node* node = head; node; node = node->next)
        children.push_back(node->child);
    for (const Watch<Object>& watched : children) {
        Object* child = watched.get();
        if (!child)
            continue;
        KeepAlive keep(child);
        if (shown)
            child->show(id);
        else
            child->hide(id);
    }
}

Object* ObjectCollection::findById(int wanted) {
    if (Object* found = Object::findById(wanted))
        return found;
    for (Node* node = head; node; node = node->next)
        if (Object* child = node->child.get())
            if (Object* found = child->findById(wanted))
                return found;
    return nullptr;
}

Object* ObjectCollection::findByName(const std::string& wanted) {
    if (Object* found = Object::findByName(wanted))
        return found;
    for (Node* node = head; node; node = node->next)
        if (Object* child = node->child.get())
            if (Object* found = child->findByName(wanted))
                return found;
    return nullptr;
}

void ObjectCollection::objectAdded(Object* object) {
    for (Node* node = head; node; node = node->next) {
        Object* child = node->child.get();
        if (!child)
            continue;
        if (!object) {
            if (Scene3D* scene = Scene3D::instance())
                scene->objectAdded(child);
        } else {
            child->objectAdded(object);
        }
    }
}

void ObjectCollection::postMenu(int id) {
    Object::postMenu(id);
    for (Node* node = head; node; node = node->next)
        if (Object* child = node->child.get())
            child->postMenu(id);
}

void ObjectCollection::setTexture(TextureMap* newTexture) {
    Object::setTexture(newTexture);
    for (Node* node = head; node; node = node->next)
        if (Object* child = node->child.get())
            child->setTexture(newTexture);
}

void ObjectCollection::setTextureById(int wanted, TextureMap* newTexture) {
    if (wanted == getId())
        Object::setTexture(newTexture);
    for (Node* node = head; node; node = node->next)
        if (Object* child = node->child.get())
            child->setTextureById(wanted, newTexture);
}

void ObjectCollection::forgetTexture(TextureMap* gone) {
    Object::forgetTexture(gone);
    for (Node* node = head; node; node = node->next)
        if (Object* child = node->child.get())
            child->forgetTexture(gone);
}

void ObjectCollection::addToGuiList(int parentId) {
    Object::addToGuiList(parentId);
    if (listedInGui != 1)
        return;
    for (Node* node = head; node; node = node->next)
        if (Object* child = node->child.get())
            child->addToGuiList(getId());
}

double ObjectCollection::getHeight(double x, double y) {
    double height = Object::getHeight(x, y);
    for (Node* node = head; node; node = node->next)
        if (Object* child = node->child.get()) {
            const double value = child->getHeight(x, y);
            if (value != NO_VALUE)
                height = value;
        }
    return height;
}

double ObjectCollection::aggregateValue(double x, double y, int mode, float halfWidth) {
    double result = NO_VALUE;
    int counted = 0;
    for (Node* node = head; node; node = node->next) {
        Object* child = node->child.get();
        if (!child)
            continue;
        const double value = child->getValue(x, y, halfWidth, mode);
        if (!(value > NO_VALUE))
            continue;
        if (counted == 0)
            result = value;
        else if (mode == 1)
            result = std::min(result, value);
        else if (mode == 2)
            result += value;
        else
            result = std::max(result, value);
        ++counted;
    }
    if (mode == 2 && counted > 0)
        result /= counted;
    return result;
}

void ObjectCollection::setHeightExaggeration(float factor) {
    Object::setHeightExaggeration(factor);
    for (Node* node = head; node; node = node->next)
        if (Object* child = node->child.get())
            child->setHeightExaggeration(factor);
}

void ObjectCollection::applyHeightExaggeration(float factor) {
    for (Node* node = head; node; node = node->next)
        if (Object* child = node->child.get())
            child->setHeightExaggeration(factor);
    raise(sceneChangedEvent());
}

void ObjectCollection::refreshTexture(TextureMap* changed) {
    for (Node* node = head; node; node = node->next)
        if (Object* child = node->child.get(); child && child->getTexture() == changed)
            child->reapplyTexture();
}

int ObjectCollection::saveObjectById(int id, const std::filesystem::path& path) {
    // Virtual: a collection may save itself its own way (a tiled mosaic).
    int failed = saveById(id, path);
    for (Node* node = head; node; node = node->next)
        if (Object* child = node->child.get()) {
            if (auto* collection = dynamic_cast<ObjectCollection*>(child))
                failed |= collection->saveObjectById(id, path);
            else
                failed |= child->saveById(id, path);
        }
    return failed;
}

namespace {

void addLine(std::string& lines, const std::string& line) {
    lines += (lines.empty() ? "" : "\n") + line;
}

}  // namespace

void ObjectCollection::collectSaves(const std::string* base, std::vector<Object*>& saves,
                                    std::vector<std::string>& notes,
                                    std::vector<Object*>* heldByScene) {
    if (!writesChildElements())
        return;
    for (Node* node = head; node; node = node->next) {
        Object* child = node->child.get();
        if (!child || child->isMarkedForDeletion() || child->isLeftOutOfScenes())
            continue;
        // What a scene cannot make again is left out of it, with what it
        // holds, and the save says so.
        if (const std::string why = base ? child->notMadeAgainByScenes() : std::string(); !why.empty()) {
            const ObjectTypeInfo* type = child->getTypeInfo();
            notes.push_back("The " + (type ? type->name : std::string(child->className())) + " " +
                            child->getName() + " is left out of the scene: " + why);
            continue;
        }
        auto* collection = dynamic_cast<ObjectCollection*>(child);
        // A plain collection lives in scenes alone: its children are saved.
        if (!(collection && collection->isPlainCollection())) {
            if (!base) {
                if (child->isModified())
                    saves.push_back(child);
            } else {
                // What its element holds, or the shared file builds, comes
                // back from the scene; an edited file of its own, or a
                // keyword file it has not got yet, is saved first.
                const bool wanted = child->getFileName().empty()
                                        ? !collection && child->holdsOwnData() && child->hasKeywordFile()
                                        : child->isModified();
                SceneElementParts parts;
                if ((wanted || child->isModified()) && !child->isFileGenerated()) {
                    // The element carries the type's state, or, for a type
                    // with no keyword file to write, the place and settings
                    // that are all its edits can be: the scene holds them.
                    if (child->sceneElementState(parts, *base) || !child->hasKeywordFile()) {
                        if (child->isModified() && heldByScene)
                            heldByScene->push_back(child);
                    } else if (wanted) {
                        saves.push_back(child);
                    }
                }
                const std::string note = child->unkeptByScenes();
                if (!note.empty())
                    notes.push_back(note);
            }
        }
        if (collection)
            collection->collectSaves(base, saves, notes, heldByScene);
    }
}

std::string ObjectCollection::saveEach(const std::vector<Object*>& objects) {
    // Saving may run scripts (a progress dialog): each object is asked
    // before it is saved.
    std::vector<Watch<Object>> watched(objects.begin(), objects.end());
    std::string problems;
    for (Watch<Object>& watch : watched)
        if (Object* object = watch.get(); object && object->Save({}) != 0 && watch)
            addLine(problems, object->getLastError());
    return problems;
}

std::string ObjectCollection::saveEdited() {
    std::vector<Object*> saves;
    std::vector<std::string> notes;
    collectSaves(nullptr, saves, notes, nullptr);
    return saveEach(saves);
}

std::string ObjectCollection::saveForScene(const std::string& base,
                                           std::vector<Watch<Object>>& heldByScene) {
    std::vector<Object*> saves;
    std::vector<std::string> notes;
    std::vector<Object*> held;
    collectSaves(&base, saves, notes, &held);
    // Watched: the saves may run scripts that delete objects.
    heldByScene.assign(held.begin(), held.end());
    std::string problems = saveEach(saves);
    for (const std::string& note : notes)
        addLine(problems, note);
    return problems;
}

std::string ObjectCollection::getChildExtension(int id) {
    for (Node* node = head; node; node = node->next)
        if (Object* child = node->child.get(); child && child->getId() == id)
            return child->getDefaultExtension();
    return {};
}

void ObjectCollection::resolveTextures() {
    for (Node* node = head; node; node = node->next)
        if (Object* child = node->child.get())
            child->resolveTextureIndex();
}

// --- reloading and loading ---

int ObjectCollection::reloadObjects(Object* target, std::string* problem) {
    bool replaced = false;
    std::string why = "it is not in its collection";
    ObjectSuccession succession;
    // The children as they are now: a file of several objects adds its new
    // ones at the end of the list, which are not read again.
    std::vector<Watch<Object>> children;
    for (Node* node = head; node; node = node->next)
        if (Object* child = node->child.get(); child && (!target || child == target))
            children.emplace_back(child);
    // The objects each shared file built, gathered once for every file.
    std::unordered_map<std::string, std::vector<Watch<Object>>> sharedFiles;
    bool sharedGathered = false;
    // What came live into an object and would be lost keeps it as it is,
    // said before anything is dropped.
    std::vector<std::string> kept;
    for (const Watch<Object>& watched : children) {
        Object* child = watched.get();
        if (!child || child->isMarkedForDeletion() || succession.successorOf(child))
            continue;
        const std::string file = Persistence::nativeOf(child->getFileName());
        // A file a save did not finish may be half new: the object stays
        // as it was.
        if (const std::string copy = kelp::ReplacingName::InterruptedCopy(file); !copy.empty()) {
            why = "its file " + file + " could not be read: " +
                  kelp::ReplacingName::InterruptedText(copy, true);
            continue;
        }
        if (child->isFileGenerated()) {
            if (!sharedGathered) {
                sharedGathered = true;
                for (Node* node = head; node; node = node->next)
                    if (Object* member = node->child.get();
                        member && !member->isMarkedForDeletion() && member->isFileGenerated())
                        sharedFiles[member->getFileName().generic_string()].emplace_back(member);
            }
            // Its file is read once, whole, for all the objects it built.
            auto members = sharedFiles.find(child->getFileName().generic_string());
            if (members == sharedFiles.end())
                continue;
            const std::vector<Watch<Object>> built = std::move(members->second);
            sharedFiles.erase(members);
            std::string lost;
            for (const Watch<Object>& member : built)
                if (Object* alive = member.get())
                    if (std::string reason = alive->unkeptByReload(); !reason.empty())
                        lost += (lost.empty() ? "" : "; ") + reason;
            if (!lost.empty()) {
                kept.push_back(std::move(lost));
                continue;
            }
            if (Object::getSelectedObject() == child)
                Object::selectObject(nullptr, true);
            for (const Watch<Object>& member : built)
                if (Object* alive = member.get())
                    noteDroppedEdits(*alive, file);
            if (reloadSharedFile(child->getFileName(), built, succession))
                replaced = true;
            else
                why = "its file " + file + " could not be read";
            continue;
        }
        if (child->getFileName().empty()) {
            std::fputs("Error finding original file!\n", stderr);
            why = "it was not read from a file";
            continue;
        }
        if (std::string lost = child->unkeptByReload(); !lost.empty()) {
            kept.push_back(std::move(lost));
            continue;
        }
        if (Object::getSelectedObject() == child)
            Object::selectObject(nullptr, true);
        noteDroppedEdits(*child, file);
        ObjectTypeInfo* type = child->getTypeInfo();
        Object* fresh = type && type->factory ? type->factory() : nullptr;
        if (!fresh) {
            why = "its type makes no new object";
            continue;
        }
        fresh->reparent(this);
        fresh->setFileName(child->getFileName());
        fresh->prepareReloadOf(*child);
        // A reload that runs out of memory keeps the object as it was.
        int loaded = 1;
        Scene3D* scene = Scene3D::instance();
        const std::optional<FileSavers::Stamp> before = FileSavers::stampOf(child->getFileName());
        std::string cause;
        if (!scene)
            loaded = fresh->Load();
        else if (!scene->runLoad(file, [&] { loaded = fresh->Load(); }))
            cause = scene->lastLoadProblem();
        if (loaded != 0) {
            std::fputs("Error reloading object!\n", stderr);
            why = "its file " + file + " could not be read";
            if (cause.empty())
                cause = fresh->getLastError();
            if (!cause.empty())
                why += ": " + cause;
            delete fresh;
            continue;
        }
        FileSavers::read(*fresh, before);
        // What its file gave it, before the old object's settings come.
        fresh->noteFileGiven();
        // The list and the name now reach the new object only.
        if (Node* node = nodeHolding(child))
            hold(node, fresh);
        const std::string name = child->getName();
        if (!name.empty())
            fresh->setName(name);
        takeOverFrom(child, fresh, succession);
        replaced = true;
    }
    succession.complete(Scene3D::instance() ? Scene3D::instance()->getRoot() : this);
    if (replaced) {
        // The old objects' extents, in space and time, went with them.
        invalidateBBox();
        raise(sceneChangedEvent());
    }
    // An object kept for what it would lose is the caller's answer, of
    // every child too; any other trouble of every child's reload is
    // reported by its own, one object's is the caller's answer.
    if (!kept.empty()) {
        if (problem) {
            problem->clear();
            for (const std::string& reason : kept)
                *problem += (problem->empty() ? "" : "; ") + reason;
        }
        return 1;
    }
    if (!target || replaced)
        return 0;
    if (problem)
        *problem = why;
    return 1;
}

void ObjectCollection::noteDroppedEdits(Object& object, const std::string& file) {
    // A reload reads the file again, as asked, in place of what the user
    // edited and did not save: said before the edits go.
    if (object.isModified() && !object.isMarkedForDeletion())
        theLog() << "Reloading " << object.getName() << " from " << file
                 << ": its edits that no file holds are dropped" << complete;
}

std::string ObjectCollection::unkeptByReload() {
    std::string lost;
    for (Node* node = head; node; node = node->next)
        if (Object* child = node->child.get(); child && !child->isMarkedForDeletion())
            if (std::string reason = child->unkeptByReload(); !reason.empty())
                lost += (lost.empty() ? "" : "; ") + reason;
    return lost;
}

ObjectCollection::Node* ObjectCollection::nodeHolding(const Object* child) const {
    const auto found = child ? nodesByChild.find(child) : nodesByChild.end();
    return found != nodesByChild.end() && found->second->child.watches(child) ? found->second : nullptr;
}

void ObjectCollection::takeOverFrom(Object* old, Object* successor, ObjectSuccession& succession) {
    // A reload is no deletion: the new object is drawn and answers as the
    // old one was set to, and takes the old one's place everywhere once
    // the succession completes.
    Watch<Object> fresh(successor);
    successor->takeSettingsFrom(*old);
    if (fresh)
        successor->takeTiesFrom(*old);
    if (fresh)
        successor->takeLiveDataFrom(*old);
    if (!fresh) {
        discard(old);
        return;
    }
    succession.add(old, successor);
    // What the file built inside it (a drawing's layers, a chart's
    // features, a feature's photographs): each part takes the place of
    // the old one's part of its name and type.
    auto* inside = dynamic_cast<ObjectCollection*>(successor);
    auto* before = dynamic_cast<ObjectCollection*>(old);
    if (!inside || !before)
        return;
    std::unordered_multimap<std::string, Watch<Object>> parts;
    for (Node* node = before->head; node; node = node->next)
        if (Object* part = node->child.get(); part && !part->isMarkedForDeletion())
            parts.emplace(part->getName(), part);
    std::vector<Watch<Object>> made;
    for (Node* node = inside->head; node; node = node->next)
        if (Object* part = node->child.get())
            made.emplace_back(part);
    for (const Watch<Object>& watched : made) {
        Object* part = watched.get();
        if (!part)
            continue;
        auto [first, last] = parts.equal_range(part->getName());
        for (auto at = first; at != last; ++at)
            if (Object* was = at->second.get(); was && was->getTypeInfo() == part->getTypeInfo()) {
                parts.erase(at);
                takeOverFrom(was, part, succession);
                break;
            }
    }
}

bool ObjectCollection::reloadSharedFile(const std::filesystem::path& file,
                                        const std::vector<Watch<Object>>& before, ObjectSuccession& succession) {
    const int firstId = Persistence::idsGiven();
    Watch<ObjectCollection> self(this);
    if (!loadFile(file.generic_string()) || !self)
        return false;
    // What the file built now: the objects it added at the list's end, the
    // only ones made since.
    std::vector<Watch<Object>> made;
    for (Node* node = tail; node; node = node->prev) {
        Object* child = node->child.get();
        // A deleted one awaiting its purge tells its age too.
        if (const Object* seen = child ? child : node->child.awaitingRelease(); seen && seen->getId() < firstId)
            break;
        if (child && !child->isMarkedForDeletion() && child->isFileGenerated())
            made.emplace_back(child);
    }
    std::reverse(made.begin(), made.end());
    // Each new one takes the place of the old one of its name and type (in
    // order): only that one succeeds it, keeping its id, settings and what
    // scripts hold of it. Another name is another object.
    std::vector<bool> taken(before.size(), false);
    auto take = [&](Object* made, size_t i) {
        Watch<Object> fresh(made);
        Object* old = before[i].get();
        taken[i] = true;
        if (!old)
            return;
        // The new one stands in the old one's place in the list.
        if (Node* spare = nodeHolding(made)) {
            hold(spare, nullptr);
            if (Node* node = nodeHolding(old))
                hold(node, fresh.get());
            unlink(spare);
        }
        // The new one takes the old one's row in the GUI's list with its id.
        if (fresh && before[i])
            takeOverFrom(before[i].get(), fresh.get(), succession);
    };
    // The first old one not yet taken of the new one's name and type.
    std::unordered_multimap<std::string, size_t> byName;
    for (size_t i = 0; i < before.size(); ++i)
        if (Object* old = before[i].get())
            byName.emplace(old->getName(), i);
    auto oldFor = [&](Object* fresh) {
        size_t found = before.size();
        auto [first, last] = byName.equal_range(fresh->getName());
        for (auto at = first; at != last; ++at)
            if (Object* old = before[at->second].get();
                old && !taken[at->second] && old->getTypeInfo() == fresh->getTypeInfo())
                found = std::min(found, at->second);
        return found;
    };
    for (const Watch<Object>& watched : made)
        if (Object* fresh = watched.get())
            if (const size_t found = oldFor(fresh); found < before.size())
                take(fresh, found);
    // What the file no longer builds goes.
    for (size_t i = 0; i < before.size(); ++i)
        if (Object* old = before[i].get(); old && !taken[i])
            discard(old);
    return true;
}

Object* ObjectCollection::loadFile(const std::string& path) {
    const std::string extension = extensionOf(path);
    Object* object = nullptr;
    if (extension == ".tqx") {
        // The elements join this collection; no single object results. A
        // scene too large for the memory left is taken back, as the
        // scene's own loads are.
        if (Scene3D* scene = Scene3D::instance())
            scene->runLoad(path, [&] { LoadXMLFile(path); });
    } else if (!extension.empty()) {
        if (Scene3D* scene = Scene3D::instance())
            object = scene->LoadObject(path, nullptr, nullptr, false, this);
    }
    if (object) {
        addObject(object, true);
        return object;
    }
    std::fprintf(stderr, "Problem loading %s\n", Persistence::nativeOf(path).c_str());
    return nullptr;
}

// loadobject <file>: loads the file into this collection; answers the new
// object's address, or an error.
int ObjectCollection::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc >= 1 && std::strcmp(argv[0], "loadobject") == 0) {
        if (argc != 2) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj("Usage: loadobject filename", -1));
            return TCL_ERROR;
        }
        Object* object = loadFile(argv[1]);
        if (!object) {
            Tcl_ResetResult(interp);
            Tcl_AppendResult(interp, "Problem loading ", argv[1], nullptr);
            return TCL_ERROR;
        }
        const std::string address = object->addressText();
        Tcl_SetObjResult(interp, Tcl_NewStringObj(address.data(), static_cast<int>(address.size())));
        return TCL_OK;
    }
    return Object::perform(argc, argv, interp);
}

bool ObjectCollection::picked(uint16_t kind, Event* event, const uint32_t* hit, int count) {
    if (kind == PICK_SECOND_PRESS)
        return false;
    return Object::picked(kind, event, hit, count);
}

// --- scene XML ---

Object* ObjectCollection::LoadXMLFile(const std::string& path, int* taken, std::string* why) {
    LogScope scope(&theLog(), "ObjectCollection::LoadXML");
    const auto refuse = [&](const std::string& reason) -> Object* {
        if (why)
            *why = reason;
        return nullptr;
    };
    Scene3D::FileGuard guard(path);
    if (!guard.entered())
        return refuse("the scene includes itself");
    SceneLoadScope sceneLoad;
    kelp::Xml xml;
    if (!xml.parse(path)) {
        // The scene being read stops for want of memory, as for its objects.
        if (xml.ranOutOfMemory())
            throw std::bad_alloc();
        theLog() << "Error parsing " << path << complete;
        return refuse("not an XML file that can be read");
    }
    if (xml.docName() != "TQ")
        return refuse("not a scene (no TQ root element)");
    // Places in another projection than this viewer's would land far
    // from where they belong: nothing of such a scene loads.
    if (Scene3D* scene = Scene3D::instance())
        if (std::string clash = scene->refusedProjection(xml); !clash.empty())
            return refuse(clash);
    if (!xml.childNode())
        return nullptr;
    // A file's elements join this collection whatever its kind: a kind's
    // own reader (a path's, a vessel's) reads its own element, not a file
    // of them, and a constructor that loads a file reaches it too.
    return readElements(xml, Persistence::directoryOf(path), -1, taken);
}

Object* ObjectCollection::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    return readElements(xml, baseDirectory, sceneNcid, nullptr);
}

void ObjectCollection::tellLeftOut(kelp::Xml& xml, const std::string& baseDirectory,
                                   const std::string& why) {
    Scene3D* scene = Scene3D::instance();
    if (!scene)
        return;
    // The element as a user finds it in the file: the file it names, else
    // its kind and type.
    const std::string name = xml.nodeName();
    std::string text, described;
    if (xml.getFilename(text, "filename", baseDirectory)) {
        described = Persistence::nativeOf(joined(baseDirectory, text));
    } else {
        described = std::string(name.find_first_of("AEIOU") == 0 ? "an " : "a ") + name + " element";
        if (xml.getString(text, "type"))
            described += " of type " + text;
        if (xml.getString(text, "label"))
            described += " (" + text + ")";
    }
    scene->noteLeftOut(described, why.empty() ? scene->takeElementProblem() : why);
}

Object* ObjectCollection::readElements(kelp::Xml& xml, const std::string& baseDirectory,
                                       int sceneNcid, int* taken) {
    LogScope scope(&theLog(), "ObjectCollection::LoadXML");
    Scene3D* scene = Scene3D::instance();
    Object* last = nullptr;
    Watch<ObjectCollection> self(this);
    for (bool more = xml.hasCurrentNode(); more && self; more = xml.nextNode()) {
        // Each element's reader may leave the cursor anywhere below or
        // beside its element: the walk goes on from the element itself.
        const kelp::Xml::Place element = xml.place();
        const std::string name = xml.nodeName();
        Object* made = nullptr;
        bool took = false;
        bool read = true;  // an element of the scene format
        std::string why;
        if (scene)
            scene->takeElementProblem();
        if (name == "Texture") {
            took = scene && scene->LoadXMLTexture(xml, baseDirectory, sceneNcid);
        } else if (name == "Script") {
            took = scene && scene->LoadXMLScript(xml, baseDirectory, sceneNcid);
        } else if (name == "Animator") {
            took = scene && scene->LoadXMLAnimator(xml, baseDirectory, sceneNcid);
        } else if (name == "Projection") {
            took = scene && scene->LoadXMLProjection(xml, baseDirectory, sceneNcid);
        } else if (name == "Object") {
            made = LoadXMLObject(xml, baseDirectory, sceneNcid, &why);
            took = why.empty();
        } else if (name == "Collection") {
            made = LoadXMLCollection(xml, baseDirectory, sceneNcid);
        } else {
            read = false;
        }
        // What brought nothing is told: the load answers that not all of
        // the scene came.
        if (read && !made && !took) {
            xml.restore(element);
            tellLeftOut(xml, baseDirectory, why);
        }
        xml.restore(element);
        // An element that made nothing (and has said why) leaves the last
        // object made before it as the result.
        if (made)
            last = made;
        if (taken && (made || took))
            ++*taken;
    }
    return last;
}

Object* ObjectCollection::LoadXMLCollection(kelp::Xml& xml, const std::string& baseDirectory,
                                            int sceneNcid) {
    auto* collection = new ObjectCollection(true, 0);
    // As made: its element writes what the element or the user changed.
    collection->noteFileGiven();
    ObjectCollection* owner = this;
    try {
        // The attributes every object reads (label, priority, place, states).
        collection->Object::LoadXML(xml, baseDirectory, sceneNcid);
        applyNamedTexture(collection);
        owner = collection->getParent();
        if (!owner || owner == collection)
            owner = this;
        // Joins first, so that its children's nodes hang below its own.
        owner->addObject(collection, true);
    } catch (const std::bad_alloc&) {
        // Out of memory before it joined: the element's own to free (the
        // scene's load takes back what joined).
        discard(collection);
        throw;
    }
    if (xml.childNode())
        collection->LoadXML(xml, baseDirectory, sceneNcid);
    xml.parentNode();
    return collection;
}

void ObjectCollection::applyNamedTexture(Object* object) {
    Scene3D* scene = Scene3D::instance();
    const std::string textureName = object->pendingTextureListedName();
    if (scene && !textureName.empty() && textureName != "default")
        if (TextureMap* named = scene->FindTexture(textureName))
            object->setTexture(named);
}

Object* ObjectCollection::LoadXMLObject(kelp::Xml& xml, const std::string& baseDirectory,
                                        int sceneNcid, std::string* why) {
    LogScope scope(&theLog(), "ObjectCollection::LoadXMLObject");
    Scene3D* scene = Scene3D::instance();
    // Made here and not yet in a collection: this element's own to free
    // when the memory runs out before it joins.
    Object* unjoined = nullptr;
    std::string problem;
    try {
        Object* made = readObjectElement(xml, baseDirectory, sceneNcid, scene, unjoined, problem);
        if (why)
            *why = made ? std::string() : problem;
        return made;
    } catch (const std::bad_alloc&) {
        discard(unjoined);
        throw;
    }
}

Object* ObjectCollection::readObjectElement(kelp::Xml& xml, const std::string& baseDirectory,
                                            int sceneNcid, Scene3D* scene, Object*& unjoined,
                                            std::string& why) {
    Object* object = nullptr;
    bool fromSceneFile = false;
    std::string text;
    // A parent named by a dotted path is made when missing.
    std::string parentPath;
    if (scene && xml.getString(parentPath, "parent"))
        scene->findOrCreateCollection(parentPath);
    if (xml.getFilename(text, "filename", baseDirectory)) {
        const std::string path = joined(baseDirectory, text);
        const std::string extension = extensionOf(path);
        if (extension == ".tqx") {
            int taken = 0;
            object = LoadXMLFile(path, &taken, &why);
            fromSceneFile = true;
            // Its own elements told what of them brought nothing.
            if (!object && taken == 0 && why.empty())
                why = "nothing in the scene loaded";
            else if (taken > 0)
                why.clear();
        } else if (!extension.empty() && scene) {
            object = scene->LoadObject(path, nullptr, nullptr, false, this);
            // A file refused for memory ends the scene's load: its elements
            // would find none either.
            if (!object && scene->lastLoadRanOutOfMemory())
                throw std::bad_alloc();
            unjoined = object;
            // A scene, notes or texture file takes without an object.
            if (!object && !scene->lastLoadSucceeded()) {
                theLog() << "Problem loading " << Persistence::nativeOf(path) << complete;
                why = scene->lastLoadProblem().empty() ? "it could not be read" : scene->lastLoadProblem();
            }
        } else {
            theLog() << "Problem loading " << Persistence::nativeOf(path) << complete;
            why = extension.empty() ? "no object type reads a file without an extension"
                                    : "it could not be read";
        }
        if (object && !fromSceneFile)
            object->Object::LoadXML(xml, baseDirectory, sceneNcid);
    } else if (xml.getString(text, "type")) {
        object = scene ? scene->CreateObject(text) : ObjectTypeRegistry::create(text);
        unjoined = object;
        if (!object) {
            theLog() << "Error creating object of type " << text << complete;
            why = "no object type is named " + text;
        } else if (auto* collection = dynamic_cast<ObjectCollection*>(object);
                   collection && !collection->readsOwnElement()) {
            // The element reader of a collection reads the elements at the
            // cursor's level, which holds this very element: only the
            // shared attributes are read, giving one empty collection.
            object->Object::LoadXML(xml, baseDirectory, sceneNcid);
        } else {
            Object* made = object;
            object = made->LoadXML(xml, baseDirectory, sceneNcid);
            // A refused element leaves nothing behind: no object, no
            // address, no scene-wide part it took on the way.
            unjoined = object;
            if (!object) {
                why = made->getLastError().empty() ? "its reader refused it" : made->getLastError();
                discard(made);
            }
        }
    } else {
        theLog() << "Unkown type " << complete;
        why = "it names neither a file nor a type";
    }
    // A texture named by the element drapes the object.
    if (object && !fromSceneFile)
        applyNamedTexture(object);
    if (object && !fromSceneFile) {
        ObjectCollection* owner = object->getParent();
        if (!owner || owner == object)
            owner = this;
        owner->addObject(object, true);
    }
    unjoined = nullptr;
    return object;
}

// --- writing ---

bool ObjectCollection::writesChildElements() {
    // The root writes only its children. A plain collection is a
    // Collection element around its children; any other kind is the
    // Object element of its type (or file), holding its children only
    // when its own reader takes them back.
    return !getParent() || isPlainCollection() || readsOwnElement();
}

bool ObjectCollection::isPlainCollection() {
    return getTypeInfo() == ObjectTypeRegistry::findType("ObjectCollection");
}

bool ObjectCollection::saveBesideScene(const std::filesystem::path& sceneFile,
                                       std::set<std::filesystem::path>& written, std::string& error) {
    if (!writesChildElements())
        return true;
    for (Node* node = head; node; node = node->next)
        if (Object* child = node->child.get();
            inScenes(child) && !child->saveBesideScene(sceneFile, written, error))
            return false;
    return true;
}

bool ObjectCollection::inScenes(Object* child) {
    return child && !child->isMarkedForDeletion() && !child->isLeftOutOfScenes() &&
           child->notMadeAgainByScenes().empty();
}

void ObjectCollection::writeChildElement(Object* child, FILE* out, const std::string& basePath,
                                         std::set<std::filesystem::path>& sharedFiles) {
    if (!inScenes(child))
        return;
    // Objects built from one shared file come back by loading that file
    // once: the first of them writes its element, the others nothing.
    if (!child->isFileGenerated())
        child->WriteXML(out, basePath);
    else if (sharedFiles.insert(child->getFileName()).second)
        child->writeSharedFileElement(out, basePath);
}

int ObjectCollection::WriteXML(FILE* out, const std::string& basePath) {
    if (!out)
        return 0;
    const bool plain = isPlainCollection();
    const bool children = writesChildElements();
    // A kind of collection may keep state of its own in its element.
    SceneElementParts parts;
    const bool byType = getParent() && !plain && sceneElementState(parts, basePath);
    // Children left out of scenes do not open the element.
    bool written = false;
    for (Node* node = children ? head : nullptr; node && !written; node = node->next)
        written = inScenes(node->child.get());
    const bool enclosing = plain || written || !parts.children.empty();
    if (getParent()) {
        if (plain) {
            writeCollectionOpening(out);
        } else {
            writeXMLOpening(out, basePath, byType);
            writeStateAttributes(out, parts);
        }
        std::fputs(enclosing ? ">\n" : "/>\n", out);
        // Its kept children come first, as its reader takes them.
        for (const std::string& child : parts.children)
            std::fprintf(out, "%s\n", child.c_str());
    }
    std::set<std::filesystem::path> sharedFiles;
    if (children)
        for (Node* node = head; node; node = node->next)
            writeChildElement(node->child.get(), out, basePath, sharedFiles);
    if (getParent() && enclosing)
        std::fputs(plain ? "</Collection>\n" : "</Object>\n", out);
    return ferror(out) ? -1 : 0;
}

void ObjectCollection::writeCollectionOpening(FILE* out) {
    std::fputs("<Collection ", out);
    writeLocalOrigin(out);
    WriteXMLAttributes(out);
}

int ObjectCollection::writeObjectElements(Tcl_Interp* interp,
                                          const std::function<int(const std::string&)>& put,
                                          const std::string& base, int depth) {
    const std::string indent(static_cast<size_t>(depth), '\t');
    std::set<std::filesystem::path> sharedFiles;
    int code = TCL_OK;
    for (Node* node = head; node && code == TCL_OK; node = node->next) {
        Object* child = node->child.get();
        if (!inScenes(child))
            continue;
        auto* collection = dynamic_cast<ObjectCollection*>(child);
        if (collection && collection->isPlainCollection()) {
            // The state savescene writes: place, name, texture, visibility,
            // priority.
            std::string open;
            if (!printed([&](FILE* out) { collection->writeCollectionOpening(out); }, open)) {
                Tcl_SetObjResult(interp, Tcl_NewStringObj("buildscene: out of memory", -1));
                return TCL_ERROR;
            }
            code = put(indent + open + ">");
            if (code == TCL_OK)
                code = collection->writeObjectElements(interp, put, base, depth + 1);
            if (code == TCL_OK)
                code = put(indent + "</Collection>");
            continue;
        }
        // Any other element is the one savescene writes, whole: text
        // inside it keeps its own lines.
        std::string written;
        if (!printed([&](FILE* out) { writeChildElement(child, out, base, sharedFiles); }, written)) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj("buildscene: out of memory", -1));
            return TCL_ERROR;
        }
        if (!written.empty())
            code = put(indent + written);
    }
    return code;
}

void ObjectCollection::htmlInfo(std::ostream& out, short level) {
    Object::htmlInfo(out, level);
    out << "<h" << level << ">ObjectCollection:</h" << level << ">";
    for (Node* node = head; node; node = node->next) {
        Object* child = node->child.get();
        if (!child)
            continue;
        const int id = child->getId();
        out << "<a href=\"/object/" << id << "\">" << id << ": "
            << kelp::xmlEscape(child->getName()) << "</a>";
        if (child->isVisibleIn(nullptr))
            out << " visible <a href=\"/command/tq/tellObject/" << id << "/hide\">hide</a><br>";
        else
            out << " hidden <a href=\"/command/tq/tellObject/" << id << "/show\">show</a><br>";
    }
}
