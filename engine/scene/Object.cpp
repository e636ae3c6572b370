#include "engine/scene/Object.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <sstream>

#include "engine/events/CategoryNodes.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/base/ProgramWide.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/scene/Scene3D.h"
#include "engine/pose/TranslatableState.h"
#include "engine/scene/ViewRanges.h"
#include "engine/view/TimeControl.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/Window3D.h"
#include "interactors/PlanarPointHandle.h"
#include "kelp/Xml.h"
#include "kelp/XmlEscape.h"
#include "relationships/ObjectHistory.h"
#include "relationships/PosableStateLock.h"
#include "textures/Clut.h"
#include "textures/TextureMap.h"
#include "utilities/AcousticSignature.h"
#include "utilities/DottedAddress.h"
#include "utilities/SmartValue.h"

const char* const Object::baseKeywords[] = {"PROJECT", "LOCAL_ORIGIN", "REVERSED_XY", "DEGRADATION",
                                            "ON",      "OFF",          ""};

float Object::heightExaggeration = 1.0f;
Object* Object::selectedObject = nullptr;
Object* Object::menuObject = nullptr;
TextureMap** Object::defaultTextureSlot = nullptr;
bool Object::recoloured = false;
bool Object::refinedFormPass = false;
int* Object::sceneCounters[2] = {nullptr, nullptr};
std::shared_ptr<const std::array<double, 3>> Object::sharedRangeCentre;
int Object::sharedRangeCount = 0;

namespace {

// The revision of a colour table's colours; 0 for other kinds, whose
// colours no object copies.
unsigned long coloursRevision(const TextureMap* texture) {
    return texture && texture->getType() == TextureMap::CLUT
               ? static_cast<const Clut*>(texture)->getRevision()
               : 0;
}

const char* const objectAttributeNames[] = {"wireframe",      "visible",         "clutMode",
                                      "useTextures",    "isEditable",      "respondToPress",
                                      "respondToPress2", "degradation",    "hud"};

void raiseObjectChanged() {
    if (InputMediator* internal = InputMediator::getInternal())
        internal->trigger(objectChangedEvent());
}

// Brings an angle into [0, 360), or (0, 360] when upper is set.
float wrapDegrees(float angle, bool upper) {
    if (!std::isfinite(angle))
        return angle;
    angle = std::fmod(angle, 360.0f);
    if (angle < 0.0f)
        angle += 360.0f;
    if (upper && angle == 0.0f)
        angle = 360.0f;
    if (!upper && angle >= 360.0f)
        angle -= 360.0f;
    return angle;
}

}  // namespace

Object::Object() : Object(true, PICK_CLICK | PICK_FORCED_SELECTION) {}

Object::Object(bool createPose, uint16_t pickKinds) : PosableStateUser(nullptr), Pickable(pickKinds) {
    construct(createPose);
}

void Object::construct(bool createPose) {
    // A derived type's constructor, which runs later, installs its own.
    if (getKeywordCount() == 0)
        setKeywords(baseKeywords);
    setAttributeNames(static_cast<int>(sizeof objectAttributeNames / sizeof objectAttributeNames[0]),
                      objectAttributeNames);
    if (createPose)
        setPosableState(new TranslatableState(this, ""));
    bounds.clear();
}

Object::~Object() {
    if (modified)
        Scene3D::countEdited(false);
    if (selectedObject == this)
        selectObject(nullptr, false);
    if (menuObject == this)
        menuObject = nullptr;
    if (ProjectionSpec* own = projection.get())
        own->releaseUse();
    delete[] auxiliaryText;
}

void Object::takeIdFrom(Object* other) {
    if (!other || other == this)
        return;
    Watch<Object> self(this), old(other);
    // Listed under its own id (made by a file that lists what it builds):
    // that row goes, the other's is this one's now. The GUI's script may
    // end either.
    if (getId() != other->getId())
        dropGuiRow();
    if (!self || !old)
        return;
    const int row = other->listedInGui;
    other->listedInGui = 0;
    setId(other->getId());
    // The row shows a name and a type: another's are written again.
    listedInGui = row == 1 && (other->getName() != getName() || other->typeName() != typeName()) ? 0 : row;
    // Deleted, through release: a dispatch that stands inside the other
    // object (its own reload command) finishes before it goes.
    ObjectCollection::discard(other);
}

namespace {

bool samePose(const PoseRecord& a, const PoseRecord& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.orientation.kind == b.orientation.kind &&
           a.orientation.o0 == b.orientation.o0 && a.orientation.o1 == b.orientation.o1 &&
           a.orientation.o2 == b.orientation.o2 && a.orientation.o3 == b.orientation.o3 &&
           a.scale == b.scale;
}

}  // namespace

namespace {

// The settings of an element as noted: each name and value followed by a
// '\0'.
std::string flattened(const Object::SceneElementParts& parts) {
    std::string flat;
    for (const auto& setting : parts.attributes) {
        flat.append(setting.first).push_back('\0');
        flat.append(setting.second).push_back('\0');
    }
    return flat;
}

// The value noted for the name, or null.
const char* notedValue(const std::string& flat, const std::string& name) {
    for (size_t at = 0; at < flat.size();) {
        const char* key = flat.c_str() + at;
        const size_t keyLength = std::strlen(key);
        const char* value = key + keyLength + 1;
        if (name == key)
            return value;
        at += keyLength + 1 + std::strlen(value) + 1;
    }
    return nullptr;
}

}  // namespace

void Object::noteFileGiven() {
    auto noted = std::make_unique<Given>();
    if (PosableStateBase* posable = getPosableState()) {
        noted->poseMask = posable->supportedMask(PoseMask::ALL_CURRENT);
        noted->hasPose = (noted->poseMask & PoseMask::ATTRIBUTES) != 0;
        if (noted->hasPose)
            noted->pose = posable->getPose(noted->poseMask);
    }
    SceneElementParts parts;
    describeSettings(parts, true);
    noted->settings = flattened(parts);
    given = std::move(noted);
}

void Object::elementSettings(SceneElementParts& parts) {
    if (!given) {
        describeSettings(parts, false);
        return;
    }
    SceneElementParts now;
    describeSettings(now, true);
    for (auto& setting : now.attributes) {
        const char* was = notedValue(given->settings, setting.first);
        if (!was || setting.second != was)
            parts.attributes.push_back(std::move(setting));
    }
}

void Object::takeSettingsFrom(const Object& other) {
    if (&other == this)
        return;
    Object& old = const_cast<Object&>(other);
    const Given* before = old.given.get();
    const Given* now = given.get();

    // The place first, while the object is not yet editable, so that the
    // move marks nothing modified. It is the old object's unless the file
    // gives another than it gave the old one.
    Watch<Object> self(this);
    PosableStateBase* own = getPosableState();
    PosableStateBase* theirs = old.getPosableState();
    const bool placeKept = !before || !now ||
                           (before->hasPose == now->hasPose && before->poseMask == now->poseMask &&
                            samePose(before->pose, now->pose));
    if (own && theirs && placeKept) {
        const std::uint32_t mask = own->supportedMask(PoseMask::ALL_CURRENT);
        if ((mask & PoseMask::ATTRIBUTES) && mask == theirs->supportedMask(PoseMask::ALL_CURRENT)) {
            const PoseRecord wanted = theirs->getPose(mask);
            if (!samePose(wanted, own->getPose(mask))) {
                // Part of the reload command: a recorded session replays the
                // command, not this move.
                PosableStateBase::suppressEcho();
                own->setPoseRecord(wanted, mask);
                PosableStateBase::releaseEcho();
                // A handler of the move may have ended this object.
                if (!self)
                    return;
            }
        }
    }

    // Each setting the old object's element describes comes to this one,
    // unless the file gives it otherwise than it gave the old one: then
    // the file's stands. An object whose load was not noted counts as read
    // from the same file.
    SceneElementParts theirSettings, mine;
    old.describeSettings(theirSettings, true);
    describeSettings(mine, true);
    std::string element = "<Object ";
    bool any = false;
    for (const auto& [name, value] : theirSettings.attributes) {
        if (before && now) {
            const char* was = notedValue(before->settings, name);
            const char* is = notedValue(now->settings, name);
            if ((was == nullptr) != (is == nullptr) || (was && std::strcmp(was, is) != 0))
                continue;
        }
        const auto same = std::find_if(mine.attributes.begin(), mine.attributes.end(),
                                       [&](const auto& setting) { return setting.first == name; });
        if (same != mine.attributes.end() && same->second == value)
            continue;
        element += name + "=\"" + kelp::xmlEscape(value) + "\" ";
        any = true;
    }
    element += "/>";
    kelp::Xml xml;
    if (any && xml.parseText(element))
        readSettings(xml);
}

void Object::takeTiesFrom(Object& old) {
    // Coloured once its records are there: by the table the user gave the
    // old one (Use on Object, which reaches a collection's members too), or
    // by its own or the default one.
    if (TextureMap* own = old.getOwnTexture(); own && own != texture)
        setTexture(own);
    else
        Object::setTexture(texture);
    renderWindow = old.renderWindow;
    // Set by the first move as much as by scripts: no setting an element
    // keeps.
    setPickFlag("respondToPress2", old.respondToPress2);
    // Longitudes and latitudes the user said it is given (`projection`).
    if (old.geographicInput)
        geographicInput = true;
    if (timeControl && timeControl->getRTSource() == static_cast<RTSource*>(&old))
        timeControl->setRTSource(this);
    // The peer the user connected it to goes on sending to the same socket.
    if (old.socket && *old.socket)
        socket = std::move(old.socket);
}

void Object::takeLiveDataFrom(Object& old) {
    ObjectHistory* theirs = old.history.get();
    if (!theirs || theirs->getSampleCount() == 0 || (history && history->getSampleCount() > 0))
        return;
    // The path's look is the one the user gave, which the old one's has.
    history = std::move(old.history);
    history->setOwner(this);
    // Its span and track are this object's now, as its samples made them.
    const std::size_t samples = history->getSampleCount();
    double low[3] = {DBL_MAX, DBL_MAX, DBL_MAX}, high[3] = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (std::size_t i = 0; i < samples; ++i) {
        const ObjectHistory::Sample sample = history->getSample(i);
        const double point[3] = {sample.x, sample.y, sample.z};
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], point[axis]);
            high[axis] = std::max(high[axis], point[axis]);
        }
    }
    extendTimeRange(history->getStartTime());
    extendTimeRange(history->getEndTime());
    extendToTrackPoint(low);
    extendToTrackPoint(high);
}

int Object::getAttribute(SmartValue& value, int index) {
    switch (index) {
    case 0:
        value.setByte(wireframe);
        return 0;
    case 1:
        value.setInteger(visible);
        return 0;
    case 2:
        value.setInteger(colorMode);
        return 0;
    case 3:
        value.setInteger(useTextures);
        return 0;
    case 4:
        value.setByte(editable);
        return 0;
    case 5:
        value.setInteger(respondToPress);
        return 0;
    case 6:
        value.setInteger(respondToPress2);
        return 0;
    case 7: {
        const char* keyword = getKeyword(degradation);
        value.setStringRef(keyword ? keyword : "");
        return 0;
    }
    default:
        return 1;
    }
}

int Object::setAttribute(SmartValue& value, int index) {
    switch (index) {
    case 0:
        wireframe = value.getBool();
        break;
    case 1:
        visible = value.getInt();
        break;
    case 2:
        colorMode = value.getInt();
        break;
    case 3:
        useTextures = value.getInt();
        break;
    case 4:
        editable = value.getBool();
        break;
    case 5:
    case 6: {
        // A byte each: a value it cannot hold is refused, not wrapped.
        const int flag = value.getInt();
        if (flag < 0 || flag > UCHAR_MAX)
            return 1;
        (index == 5 ? respondToPress : respondToPress2) = static_cast<unsigned char>(flag);
        return 0;
    }
    case 7: {
        const int found = keywordIndex(value.getString(), true, true);
        if (found < 0 || found == NUMBER_INDEX)
            return 1;
        degradation = found;
        return 0;
    }
    default:
        return 1;
    }
    raiseObjectChanged();
    return 0;
}

double Object::getViewScale() {
    // Asked afresh: a collection's cached box may be stale when it is added.
    BBox box;
    getBBox(box);
    return viewScaleOf(box);
}

double Object::viewScaleOf(const BBox& box) {
    if (!box.isSet())
        return 0.0;
    const double extent = std::max(box.e - box.w, box.n - box.s);
    // A single point (or a line along z) has no extent to fit.
    if (!(extent > 0.0))
        return 0.0;
    return 0.25 / extent;
}

void Object::hide(int id) {
    if (id != getId() && id != -1)
        return;
    visible = 0;
    raiseObjectChanged();
}

void Object::show(int id) {
    if (id != getId() && id != -1)
        return;
    visible = 1;
    raiseObjectChanged();
}

Object* Object::findByName(const std::string& wanted) {
    return getName() == wanted && !markedForDeletion ? this : nullptr;
}

Object* Object::findById(int wanted) {
    return getId() == wanted && !markedForDeletion ? this : nullptr;
}

void Object::markForDeletion() {
    if (markedForDeletion)
        return;
    markedForDeletion = 1;
    // Its attribute panel goes with it (while its address still names it).
    if (PosableStateBase* posable = getPosableState())
        posable->closeAttributePanel(ToglWindow::getGuiInterp());
    // Out of the address tree at once, with everything below it.
    if (DottedAddress* node = getAddress())
        if (DottedAddress* above = node->getParent())
            above->removeChild(node);
    declareDead();
}

void Object::setTextureById(int wanted, TextureMap* newTexture) {
    if (wanted == getId())
        setTexture(newTexture);
}

void Object::forgetTexture(TextureMap* gone) {
    if (gone && texture == gone)
        Object::setTexture(nullptr);
}

void Object::setTexture(TextureMap* newTexture) {
    texture = newTexture;
    if (texture)
        applyTexture(texture);
    else if (defaultTextureSlot)
        applyTexture(*defaultTextureSlot);
    // Other colours (another table, or Use on Object's) are drawn at the
    // next frame: nothing else asks the windows to draw them.
    TextureMap* drape = getTexture();
    if (drape != colouredBy || coloursRevision(drape) != colouredAt)
        recoloured = true;
    colouredBy = drape;
    colouredAt = coloursRevision(drape);
}

void Object::followTextureEdits() {
    // Not through setTexture: a collection would hand its own texture to
    // every child.
    TextureMap* drape = getTexture();
    if (drape == colouredBy && coloursRevision(drape) == colouredAt)
        return;
    if (drape) {
        applyTexture(drape);
        recoloured = true;
    }
    colouredBy = drape;
    colouredAt = coloursRevision(drape);
}

bool Object::takeRecoloured() {
    const bool was = recoloured;
    recoloured = false;
    return was;
}

TextureMap* Object::getTexture() const {
    if (texture)
        return texture;
    return defaultTextureSlot ? *defaultTextureSlot : nullptr;
}

void Object::setModified(bool flag) {
    if (flag == modified)
        return;
    modified = flag;
    Scene3D::countEdited(flag);
}

void Object::selectObject(Object* object, bool force) {
    if (object && !force && !object->editable)
        object = nullptr;
    if (object == selectedObject)
        return;
    if (selectedObject) {
        selectedObject->selected = false;
        selectedObject->handleActive = false;
    }
    selectedObject = object;
    if (object)
        object->selected = true;
    else if (pointHandle)
        pointHandle->reset();
    if (force && (!selectedObject || !selectedObject->editable))
        return;
    raiseObjectChanged();
}

void Object::setSceneCounters(int* first, int* second) {
    sceneCounters[0] = first;
    sceneCounters[1] = second;
}

void Object::setRenderWindow(Window3D* window) {
    if (window == renderWindow.get())
        return;
    renderWindow = window;
    if (InputMediator* internal = InputMediator::getInternal())
        internal->trigger(sceneChangedEvent());
}

void Object::setAuxiliaryText(const char* text) {
    delete[] auxiliaryText;
    auxiliaryText = copyString(text);
}


// --- pose ---

void Object::posableChanged(PosableStateBase* posable, std::uint32_t mask) {
    if (!modified && editable)
        setModified(true);
    // A moved object that cannot be edited may still have the view follow
    // it: a second press locks the view to it (once enabled, scripts decide).
    if (!respondToPress2 && !editable) {
        enablePicking(PICK_SECOND_PRESS);
        respondToPress2 = 1;
    }
    // A handler of either event may end this object (or its pose).
    Watch<Object> self(this);
    Watch<PosableStateBase> pose(posable);
    raiseObjectChanged();
    if (!self)
        return;
    if (InputMediator* user = InputMediator::getUser(); user && pose)
        user->trigger(getObjectPoseChangedEventType(),
                      EventValue(static_cast<const Addressable*>(posable)), EventValue(mask));
    if (self)
        invalidateParentBox();
}

void Object::posableFreezeChanged(PosableStateBase* posable, bool frozen) {
    if (frozen || !posable || posable != getPosableState())
        return;
    if (InputMediator* user = InputMediator::getUser())
        user->trigger(getObjectStabilizedEventType(),
                      EventValue(static_cast<const Addressable*>(posable)));
}

// --- name ---

bool Object::setName(std::string newName) {
    PosableStateBase* posable = getPosableState();
    DottedAddress* node = posable ? posable->getAddress() : nullptr;
    const bool renaming = !getName().empty() && node;
    Persistence::setName(std::move(newName));
    sanitizeName();
    if (!posable)
        return false;
    if (renaming)
        node->setName(getName());
    else
        postLoad();
    return true;
}

void Object::postLoad() {
    sanitizeName();
    // A deleted object does not come back into the address tree.
    if (markedForDeletion)
        return;
    PosableStateBase* posable = getPosableState();
    if (!posable)
        return;
    DottedAddress* node = posable->getAddress();
    if (!node) {
        posable->setName(getName());
        node = posable->getAddress();
    } else if (!getName().empty() && node->getName() != getName()) {
        node->setName(getName());
    }
    if (node) {
        ObjectCollection* owner = parent.get();
        DottedAddress* place = owner ? owner->getAddress() : CategoryNodes::posableObject();
        if (place && place != node && node->getParent() != place) {
            if (node->getParent())
                node->reparent(place);
            else
                place->addChild(node);
        }
    }
    attachSubAddresses();
}

// --- parent ---

ObjectCollection* Object::getParent() const { return parent.get(); }

PosableStateLock* Object::getParentLock() const { return parentLock.get(); }

void Object::releaseParentLock() {
    delete parentLock.get();
    parentLock.reset();
}

void Object::reparent(ObjectCollection* newParent) {
    // A collection inside itself would make its pose follow itself.
    if (newParent == this)
        return;
    DottedAddress* node = markedForDeletion ? nullptr : getAddress();
    DottedAddress* parentNode = newParent ? newParent->getAddress() : nullptr;
    if (node && parentNode && node != parentNode) {
        if (node->getParent())
            node->reparent(parentNode);
        else
            parentNode->addChild(node);
    }
    parent = newParent;
    if (!newParent)
        return;
    PosableStateBase* parentPose = newParent->getPosableState();
    PosableStateBase* ownPose = getPosableState();
    if (!parentLock && parentPose && ownPose) {
        auto* lock = new PosableStateLock(newParent, parentPose, ownPose, 0);
        lock->setLock(PARENT_COUPLING, nullptr);
        parentLock = lock;
    }
    if (priority == 0.0f)
        priority = newParent->getPriority();
}

void Object::invalidateParentBox() {
    if (ObjectCollection* owner = parent.get())
        owner->invalidateBBox();
}

// --- bounds ---

bool Object::extendBBox(const BBox& box) {
    const bool moved = bounds.extend(box);
    if (moved)
        invalidateParentBox();
    return moved;
}

void Object::extendTimeRange(double time) {
    bounds.extendTime(time);
    invalidateParentBox();
}

void Object::extendToTrackPoint(const double point[3]) {
    bounds.includePoint(point);
    invalidateParentBox();
}

const double* Object::getViewPosition() { return getPosition(); }

bool Object::boxCentre(double out[3], bool ownFrame) {
    BBox box;
    getBBox(box);
    return boxCentre(box, out, ownFrame);
}

bool Object::boxCentre(const BBox& box, double out[3], bool ownFrame) {
    if (!box.hasPlace())
        return false;
    out[0] = (box.w + box.e) / 2.0;
    out[1] = (box.s + box.n) / 2.0;
    out[2] = (box.b + box.t) / 2.0;
    const double* at = ownFrame ? getPosition() : nullptr;
    if (at)
        for (int i = 0; i < 3; ++i)
            out[i] += at[i];
    return true;
}

// --- position and history ---

void Object::setPosition(const double xyz[3]) {
    if (PosableStateBase* posable = getPosableState())
        posable->setPosition(xyz, CURRENT_POSITION);
}

void Object::setPositionXYZ(double x, double y, double z) {
    if (PosableStateBase* posable = getPosableState())
        posable->setPositionXYZ(x, y, z, CURRENT_POSITION);
}

const double* Object::getPosition() {
    PosableStateBase* posable = getPosableState();
    return posable ? posable->getPosition(CURRENT_POSITION) : nullptr;
}

double Object::getPositionAxis(int axis) {
    const double* position = getPosition();
    if (!position || axis < 0 || axis > 2)
        return 0.0;
    return position[axis];
}

void Object::copyPosition(double xyz[3]) {
    const double* position = getPosition();
    for (int i = 0; i < 3; ++i)
        xyz[i] = position ? position[i] : 0.0;
}

void Object::setPositionTime(double x, double y, double z, double time, float value) {
    setPositionOrientationTime(x, y, z, Orientation::identity(ORIENTATION_PITCH_HEADING), time,
                               value);
}

bool Object::setPositionOrientationTime(double x, double y, double z,
                                        const Orientation& orientation, double time,
                                        float value) {
    if (!ObjectHistory::acceptsSample(time, x, y, z))
        return false;
    ensureHistory()->addSnapshot(time, x, y, z, &orientation, value);
    setTime(time);
    extendTimeRange(time);
    // The box of a moving object spans its track, as its time range does.
    const double point[3] = {x, y, z};
    extendToTrackPoint(point);
    return true;
}

ObjectHistory* Object::ensureHistory() {
    if (!history)
        history = std::make_unique<ObjectHistory>(this);
    return history.get();
}

// --- view ranges ---

ViewRanges* Object::ensureViewRanges() {
    if (!viewRanges)
        viewRanges = std::make_unique<ViewRanges>();
    return viewRanges.get();
}

void Object::takeSharedRangeCentre() {
    if (!sharedRangeCentre || sharedRangeCount == 0)
        return;
    viewRanges->centre = sharedRangeCentre;
    viewRanges->centreOwned = false;
    if (sharedRangeCount > 0)
        --sharedRangeCount;
}

void Object::setHeadingRange(float low, float high) {
    ViewRanges* ranges = ensureViewRanges();
    low = wrapDegrees(low, false);
    high = wrapDegrees(high, true);
    if (low == high) {
        low = 0.0f;
        high = 360.0f;
    }
    ranges->minHeading = low;
    ranges->maxHeading = high;
    ranges->useHeading = true;
    takeSharedRangeCentre();
}

void Object::setScaleRange(float low, float high) {
    ViewRanges* ranges = ensureViewRanges();
    low = std::fabs(low);
    high = std::fabs(high);
    ranges->minScale = std::min(low, high);
    ranges->maxScale = std::max(low, high);
    ranges->useScale = true;
    takeSharedRangeCentre();
}

void Object::setDistanceRange(float low, float high) {
    ViewRanges* ranges = ensureViewRanges();
    low = std::fabs(low);
    high = std::fabs(high);
    ranges->minDistance = std::min(low, high);
    ranges->maxDistance = std::max(low, high);
    ranges->useDistance = true;
    takeSharedRangeCentre();
}

void Object::setCommonRangeStart(const double point[3]) {
    if (!viewRanges)
        return;
    auto centre = std::make_shared<const std::array<double, 3>>(
        std::array<double, 3>{point[0], point[1], point[2]});
    viewRanges->centre = centre;
    viewRanges->centreOwned = true;
    sharedRangeCentre = centre;
    sharedRangeCount = -1;
}

void Object::setCommonRangeCount(int count) {
    sharedRangeCount = count;
    if (count < 1)
        sharedRangeCentre.reset();
}

// --- textures ---

void Object::resolveTextureIndex() {
    // 1-based into the scene's list; 0 (or a texture gone from the list)
    // is none.
    Scene3D* scene = Scene3D::instance();
    texture = textureIndex > 0 && scene ? scene->getTextureByIndex(textureIndex - 1) : nullptr;
}

void Object::bindTexture(int mode) {
    if (!useTextures)
        return;
    TextureMap* drape = getTexture();
    if (!drape)
        return;
    if (mode == 0)
        mode = colorMode;
    // Mode 1 lets GL generate the coordinates from the object's own, at its
    // position; otherwise the object gives them itself.
    const double* position = mode == 1 ? getPosition() : nullptr;
    if (position)
        drape->bindGenerated(position);
    else
        drape->bind();
}

void Object::unbindTexture() {
    if (!useTextures)
        return;
    if (TextureMap* drape = getTexture())
        drape->unbind();
}

void Object::getClutColor(float value, unsigned char rgba[4]) {
    const unsigned char* colour = nullptr;
    if (TextureMap* drape = getTexture()) {
        if (drape->getType() == TextureMap::CLUT)
            colour = static_cast<Clut*>(drape)->getColor(value);
    }
    static const unsigned char opaqueWhite[4] = {255, 255, 255, 255};
    std::memcpy(rgba, colour ? colour : opaqueWhite, 4);
}

// --- drawing ---

int Object::DrawHighRes(int eye, Window3D* window) {
    if (highResDone)
        return highResDone;
    Draw(0.0f, window);
    if (eye == dominantEye || eye == 2)
        highResDone = 1;
    return highResDone;
}

// --- saving by id ---

int Object::saveById(int wanted, const std::filesystem::path& path) {
    return wanted == getId() ? SaveAs(path) : 0;
}
