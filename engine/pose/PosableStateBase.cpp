/*
 * Gives a pose state its masked reads and writes, its change reports and its succession by another
 * state. A mask says which values (position, angles, scale) and which class of them a call means;
 * getValueRecord turns it into the record to use. Reads copy from that record or point into it,
 * while setters raise the write intent, look the record up, store and pass a mask of what they
 * touched to changed. That call tells the user, then the relationship manager, then the recorder,
 * unless beginChange has muted the state and the masks are being gathered for one later report.
 */
#include "engine/pose/PosableStateBase.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateUser.h"
#include "relationships/RelationshipManager.h"
#include "utilities/DottedAddress.h"

using namespace PoseMask;

// Shared by all states, so it has to be raised directly before the lookup it belongs to, as the
// setters do; the getters look up without raising it.
bool PosableStateBase::writeIntent = false;
// While this is above zero, changed skips recordChange; the user and the relationship manager are
// still told.
int PosableStateBase::echoSuppression = 0;

namespace {
constexpr double DEGREES_PER_RADIAN = 180.0 / 3.141592653589793;

// The order must match angleSlot and angleOf: index 0 is pitch in o1, 1 is heading in o2, 2 is
// roll in o3. The loops below pair bit and slot by this index.
const std::uint32_t angleBits[3] = {PITCH, HEADING, ROLL};

double& angleSlot(Orientation& o, int i) { return i == 0 ? o.o1 : i == 1 ? o.o2 : o.o3; }
double angleOf(const Orientation& o, int i) { return i == 0 ? o.o1 : i == 1 ? o.o2 : o.o3; }

// A stored value is rewritten when the new one differs; a NaN always does.
bool differs(double stored, double value) { return std::isnan(value) || stored != value; }
}  // namespace

// Registration comes before naming. A subclass override of setName is not reached from here,
// because the subclass part does not exist yet.
PosableStateBase::PosableStateBase(PosableStateUser* user, const std::string& name) : user(user) {
    managerIndex = RelationshipManager::instance()->registerPosable(this);
    if (!name.empty())
        setName(name);
}

// With another state given, its manager index is shared and this state is not registered here;
// with null it registers like any other.
PosableStateBase::PosableStateBase(PosableStateBase* other) {
    managerIndex = other ? other->managerIndex
                         : RelationshipManager::instance()->registerPosable(this);
}

bool PosableStateBase::transformMatrix(ViewManager*, float*) { return false; }

PosableStateBase::~PosableStateBase() {
    // Watchers (a walk of the manager, a reaction) see the death first.
    declareDead();
    RelationshipManager::instance()->unregisterPosable(this);
    // Subclass destructors have already run, so reactions to this event may use the pointer as an
    // identity, but virtual calls on it reach no further down than this class.
    InputMediator::getInternal()->trigger(getPosableDeletedEventType(),
                                          EventValue(static_cast<const Addressable*>(this)),
                                          EventValue(0));
    // Its node goes with whatever hangs below it, whoever owned the pose (a
    // window, a light, an object, a script): left behind, the node would
    // stay listed without a pose, and an animator made under it would go on
    // driving its target, frozen, from the mediator. The animators below go
    // with the node; anything else lives on without an address.
    if (DottedAddress* node = getAddress())
        delete node;
}

void PosableStateBase::setName(const std::string& name) { Addressable::setName(name); }

// The user's class name wins, so a state that serves a window or a light reports as that and not
// as a pose state.
std::string PosableStateBase::typeName() const {
    return user ? std::string(user->className()) : std::string(className());
}

// ---------------------------------------------------------------------------
// Reading

PoseRecord PosableStateBase::getPose(std::uint32_t mask) {
    PoseRecord record;
    // Passing &record.x as an array of three relies on x, y and z lying next to each other in
    // PoseRecord. Fields the mask leaves out keep the values of a fresh record.
    getPoseParts(&record.x, &record.orientation, &record.scale, mask);
    return record;
}

// Writes just what the mask names, so a caller can gather one record from several calls with
// different masks.
void PosableStateBase::getPoseInto(PoseRecord& record, std::uint32_t mask) {
    getPoseParts(&record.x, &record.orientation, &record.scale, mask);
}

void PosableStateBase::getPoseParts(double position[3], Orientation* orientation, double* scale,
                                    std::uint32_t mask) {
    if (mask & POSITION) {
        // The position is looked up with the other value bits removed, and the rest is looked up
        // again below with the full mask. If this first lookup finds nothing, orientation and
        // scale stay untouched as well.
        const PoseRecord* record = getValueRecord(mask & (POSITION | CLASSES));
        if (!record)
            return;
        if (position) {
            if (mask & X) position[0] = record->x;
            if (mask & Y) position[1] = record->y;
            if (mask & Z) position[2] = record->z;
        }
    }
    const PoseRecord* record = getValueRecord(mask);
    if (!record)
        return;
    if ((mask & ORIENTATION) && orientation) {
        const Orientation& stored = record->orientation;
        orientation->kind = stored.kind;
        // Pitch, heading and roll can be read one by one, but the numbers of another kind belong
        // together and are copied whole. With PITCH alone on a pitch/heading record, o1 is written
        // and o2 and o3 keep the caller's values; kind and o0 are copied in either case.
        for (int i = 0; i < 3; ++i)
            if (stored.kind != ORIENTATION_PITCH_HEADING || (mask & angleBits[i]))
                angleSlot(*orientation, i) = angleOf(stored, i);
        orientation->o0 = stored.o0;
    }
    if ((mask & SCALE) && scale)
        *scale = record->scale;
}

// Returns a pointer into the live record, not a copy, and it leads to all three coordinates
// whatever axes the mask names. Null means no position bit or no record.
const double* PosableStateBase::getPosition(std::uint32_t mask) {
    if (!(mask & POSITION))
        return nullptr;
    const PoseRecord* record = getValueRecord(mask);
    return record ? &record->x : nullptr;
}

// Reads o0, which counts only for kinds other than pitch/heading. A result of 0 can also mean that
// there is no such angle.
double PosableStateBase::getAngle(std::uint32_t mask) {
    if (!(mask & ORIENTATION))
        return 0;
    const PoseRecord* record = getValueRecord(mask);
    if (!record || record->orientation.kind == ORIENTATION_PITCH_HEADING)
        return 0;
    return record->orientation.o0;
}

// Points at o1 with o2 and o3 behind it, whatever the kind; callers have to check the kind
// themselves before reading them as pitch, heading and roll.
const double* PosableStateBase::getAngles(std::uint32_t mask) {
    if (!(mask & ORIENTATION))
        return nullptr;
    const PoseRecord* record = getValueRecord(mask);
    return record ? &record->orientation.o1 : nullptr;
}

const Orientation* PosableStateBase::getOrientation(std::uint32_t mask) {
    if (!(mask & ORIENTATION))
        return nullptr;
    const PoseRecord* record = getValueRecord(mask);
    return record ? &record->orientation : nullptr;
}

// Without a record the answer is 0, not a neutral 1, so a caller that multiplies by it must check
// first.
double PosableStateBase::getScale(std::uint32_t mask) {
    if (!(mask & SCALE))
        return 0;
    const PoseRecord* record = getValueRecord(mask);
    return record ? record->scale : 0;
}

// At this level there is no storage, so getters come back empty and setters stop after the lookup.
// Dropping the write intent here keeps a setter's request from being taken for part of the next
// plain read.
PoseRecord* PosableStateBase::getValueRecord(std::uint32_t mask) {
    clearWriteIntent();
    return nullptr;
}

// ---------------------------------------------------------------------------
// Whole records

void PosableStateBase::setPose(const PoseRecord& record) {
    setPoseParts(&record.x, &record.orientation, record.scale);
}

// Does nothing at this level, and so neither does setPose; setPoseRecord is the masked route that
// goes through the setters.
void PosableStateBase::setPoseParts(const double*, const Orientation*, double) {}

void PosableStateBase::offsetPose(const PoseRecord& record) {
    offsetPoseParts(&record.x, &record.orientation, record.scale);
}

void PosableStateBase::offsetPoseParts(const double*, const Orientation*, double) {}

// ---------------------------------------------------------------------------
// The user's attributes

int PosableStateBase::getUserAttributeCount() { return user ? user->getAttributeCount() : 0; }

// Without a user the answer is -1, so the result must be checked before it is used as an index.
int PosableStateBase::getUserAttributeIndex(const char* name) {
    return user ? user->getAttributeIndex(name) : -1;
}

const char* PosableStateBase::getUserAttributeName(int index) {
    return user ? user->getAttributeName(index) : "";
}

// Without a user this returns 1 and leaves value as it was.
int PosableStateBase::getUserAttribute(SmartValue& value, int index) {
    return user ? user->getAttribute(value, index) : 1;
}

int PosableStateBase::setUserAttribute(SmartValue& value, int index) {
    return user ? user->setAttribute(value, index) : 1;
}

// ---------------------------------------------------------------------------
// Setters and offsetters

void PosableStateBase::setPosition(const double xyz[3], std::uint32_t mask) {
    // All three elements are read even when the mask names one axis, so the array must be
    // complete.
    setPositionXYZ(xyz[0], xyz[1], xyz[2], mask);
}

// Reports only the axes whose value really changed. With (1, 2, 3) stored, setting (1, 5, 3) for
// all axes writes y and reports Y plus the class bits. Setting the same position again reports
// nothing, which stops reactions that write the same value back from going round forever.
void PosableStateBase::setPositionXYZ(double x, double y, double z, std::uint32_t mask) {
    raiseWriteIntent();
    PoseRecord* record = getValueRecord(mask);
    if (!record)
        return;
    std::uint32_t report = mask & CLASSES;
    const double values[3] = {x, y, z};
    double* slots[3] = {&record->x, &record->y, &record->z};
    const std::uint32_t bits[3] = {X, Y, Z};
    for (int i = 0; i < 3; ++i)
        if ((mask & bits[i]) && differs(*slots[i], values[i])) {
            *slots[i] = values[i];
            report |= bits[i];
        }
    // The class bits were put into the report at the start, so they alone must not count as a
    // change.
    if (report & POSITION)
        changed(report);
}

// The zeros are placeholders: the mask names one axis, so the other two coordinates are neither
// compared nor written.
void PosableStateBase::setX(double x) { setPositionXYZ(x, 0, 0, X); }
void PosableStateBase::setY(double y) { setPositionXYZ(0, y, 0, Y); }
void PosableStateBase::setZ(double z) { setPositionXYZ(0, 0, z, Z); }

void PosableStateBase::setPitchHeading(double pitch, double heading, std::uint32_t mask) {
    if (!(mask & ORIENTATION))
        return;
    raiseWriteIntent();
    PoseRecord* record = getValueRecord(mask);
    if (!record)
        return;
    Orientation& stored = record->orientation;
    // A record of another kind becomes pitch/heading here, and its leftover o3 must not turn into
    // a roll. A record already of this kind keeps its roll.
    if (stored.kind != ORIENTATION_PITCH_HEADING) {
        stored.kind = ORIENTATION_PITCH_HEADING;
        stored.o3 = 0;
    }
    std::uint32_t report = mask & CLASSES;
    if ((mask & PITCH) && differs(stored.o1, pitch)) {
        stored.o1 = pitch;
        report |= PITCH;
    }
    if ((mask & HEADING) && differs(stored.o2, heading)) {
        stored.o2 = heading;
        report |= HEADING;
    }
    // Unlike a position, an orientation that did not change is still reported when the mask names
    // a class, and then with the caller's whole mask.
    if (report & ORIENTATION)
        changed(report);
    else if (mask & CLASSES)
        changed(mask);
}

void PosableStateBase::setOrientation(const Orientation& orientation, std::uint32_t mask) {
    if (!(mask & ORIENTATION))
        return;
    raiseWriteIntent();
    PoseRecord* record = getValueRecord(mask);
    if (!record)
        return;
    const Orientation given = orientation;  // may be this state's own record
    Orientation& stored = record->orientation;
    stored.kind = given.kind;
    std::uint32_t report = mask & CLASSES;
    for (int i = 0; i < 3; ++i) {
        // The numbers of the other kinds cannot be set one axis at a time, so all three are stored
        // and reported whatever the mask names and even if they are equal. For pitch/heading, only
        // named angles that differ are.
        if (given.kind != ORIENTATION_PITCH_HEADING) {
            angleSlot(stored, i) = angleOf(given, i);
            report |= angleBits[i];
        } else if ((mask & angleBits[i]) && differs(angleOf(stored, i), angleOf(given, i))) {
            angleSlot(stored, i) = angleOf(given, i);
            report |= angleBits[i];
        }
    }
    stored.o0 = given.o0;
    if (report & ORIENTATION)
        changed(report);
    else if (mask & CLASSES)
        changed(mask);
}

// The old value is not compared: setting the same scale again still sends a report.
void PosableStateBase::setScale(double scale, std::uint32_t mask) {
    if (!(mask & SCALE))
        return;
    raiseWriteIntent();
    PoseRecord* record = getValueRecord(mask);
    if (!record)
        return;
    record->scale = scale;
    changed((mask & CLASSES) | SCALE);
}

void PosableStateBase::offsetPosition(const double delta[3], std::uint32_t mask) {
    offsetPositionXYZ(delta[0], delta[1], delta[2], mask);
}

// Adds to the named axes without comparing, so even a zero step goes on to changed.
void PosableStateBase::offsetPositionXYZ(double dx, double dy, double dz, std::uint32_t mask) {
    raiseWriteIntent();
    PoseRecord* record = getValueRecord(mask);
    if (!record)
        return;
    if (mask & X) record->x += dx;
    if (mask & Y) record->y += dy;
    if (mask & Z) record->z += dz;
    changed(mask & 0xc0ffc0);
}

void PosableStateBase::offsetOrientation(const Orientation& orientation, std::uint32_t mask) {
    if (!(mask & ORIENTATION))
        return;
    raiseWriteIntent();
    PoseRecord* record = getValueRecord(mask);
    // An offset of one kind cannot be added to a record of another; on a mismatch nothing is
    // written or reported.
    if (!record || record->orientation.kind != orientation.kind)
        return;
    if (orientation.kind == ORIENTATION_PITCH_HEADING) {
        const Orientation given = orientation;
        for (int i = 0; i < 3; ++i)
            if (mask & angleBits[i])
                angleSlot(record->orientation, i) += angleOf(given, i);
    }
    changed(mask & 0xffc0c0);
}

void PosableStateBase::offsetAngles(double dpitch, double dheading, double droll,
                                    std::uint32_t mask) {
    if (!(mask & ORIENTATION))
        return;
    raiseWriteIntent();
    PoseRecord* record = getValueRecord(mask);
    if (!record)
        return;
    Orientation& stored = record->orientation;
    if (stored.kind == ORIENTATION_PITCH_HEADING) {
        if (mask & PITCH) stored.o1 += dpitch;
        if (mask & HEADING) stored.o2 += dheading;
        if (mask & ROLL) stored.o3 += droll;
    }
    changed(mask & 0xffc0c0);
}

// The factor multiplies what is stored: a scale of 2 with a factor of 1.5 becomes 3, and a scale
// of 0 stays 0.
void PosableStateBase::scaleBy(double factor, std::uint32_t mask) {
    if (!(mask & SCALE))
        return;
    raiseWriteIntent();
    PoseRecord* record = getValueRecord(mask);
    if (!record)
        return;
    record->scale *= factor;
    changed(mask & 0xc0c0ff);
}

// ---------------------------------------------------------------------------
// Change notification

void PosableStateBase::changed(std::uint32_t mask) {
    if (mask == 0)
        return;
    // Masks are merged while muted, so setting X and then HEADING leads to one later report naming
    // both. The values themselves are already in the record by then.
    if (muted) {
        pendingMask |= mask;
        return;
    }
    // Any of the three may end this state (a script deleting it, a
    // coupling's reaction): each step runs only while it lives.
    Watch<PosableStateBase> self(this);
    if (user)
        user->posableChanged(this, mask);
    if (!self)
        return;
    RelationshipManager::instance()->posableChanged(this, mask);
    if (!self)
        return;
    // Comes last, so reactions of the user and the manager have already run, and a state that died
    // in one of them is not recorded.
    if ((mask & ATTRIBUTES) && echoSuppression <= 0)
        recordChange(this, mask);
}

// Muting is a flag, not a count: the first endChange lifts it however often beginChange was
// called.
void PosableStateBase::beginChange() { muted = true; }

void PosableStateBase::flushChange() {
    if (!muted || pendingMask == 0)
        return;
    // The mask is taken and cleared and the muting lifted before the report; otherwise changed
    // would just gather the same mask again. Changes made by reactions are thus reported at once.
    const std::uint32_t mask = pendingMask;
    pendingMask = 0;
    muted = false;
    Watch<PosableStateBase> self(this);
    changed(mask);
    // Mutes again so that the caller's batch goes on until endChange, unless a reaction deleted
    // the state.
    if (self)
        muted = true;
}

void PosableStateBase::endChange() {
    Watch<PosableStateBase> self(this);
    // Does nothing when no mask is pending, so an empty batch ends without a report.
    flushChange();
    if (self)
        muted = false;
}

// ---------------------------------------------------------------------------
// Composite operations

void PosableStateBase::setPoseRecord(const PoseRecord& given, std::uint32_t mask) {
    const PoseRecord record = given;  // may be a record of this state
    Watch<PosableStateBase> self(this);
    // The setters below would each send a report; muted, they add up to one that names every part
    // changed, and no reaction sees a half-written pose.
    beginChange();
    if (mask & POSITION)
        setPositionXYZ(record.x, record.y, record.z, mask & (POSITION | CLASSES));
    if (mask & ORIENTATION)
        setOrientation(record.orientation, mask);
    if (mask & SCALE)
        setScale(record.scale, mask);
    if (self)
        endChange();
}

void PosableStateBase::offsetPoseRecord(const PoseRecord& given, std::uint32_t mask) {
    const PoseRecord record = given;
    Watch<PosableStateBase> self(this);
    beginChange();
    if (mask & POSITION)
        offsetPositionXYZ(record.x, record.y, record.z, mask & (POSITION | CLASSES));
    if (mask & ORIENTATION)
        offsetOrientation(record.orientation, mask);
    if (mask & SCALE)
        scaleBy(record.scale, mask);
    if (self)
        endChange();
}

void PosableStateBase::copyValues(std::uint32_t fromMask, std::uint32_t toMask) {
    // Within the same class, source and target would be the same values.
    if ((fromMask & CLASSES) == (toMask & CLASSES))
        return;
    // Keeps the value bits that both masks name while each side retains its own class bits. From X
    // and Y of one class to Y and Z of another, just Y is copied.
    const std::uint32_t source = fromMask & (toMask | CLASSES);
    const std::uint32_t target = toMask & (fromMask | CLASSES);
    Watch<PosableStateBase> self(this);
    beginChange();
    if (const double* position = getPosition(source)) {
        // The pointer leads into a live record, so the numbers are taken out before the setter
        // looks up and writes the target.
        const double xyz[3] = {position[0], position[1], position[2]};
        setPosition(xyz, target);
    }
    if (const Orientation* orientation = getOrientation(source)) {
        const Orientation copy = *orientation;
        setOrientation(copy, target);
    }
    if (source & SCALE)
        setScale(getScale(source), target);
    if (self)
        endChange();
}

void PosableStateBase::resetValues(std::uint32_t) {}

// Freezes are counted, and the user hears only of the first freeze and the last release: on, on,
// off, off calls it at the first and fourth step. A release without a freeze brings the count to
// -1, which is put back to 0 without telling the user.
void PosableStateBase::freeze(bool on) {
    if (on) {
        Watch<PosableStateBase> self(this);
        if (user && freezeCount <= 0)
            user->posableFreezeChanged(this, true);
        // The user's reaction may have deleted this state, so the count is touched only if it
        // still lives.
        if (self)
            ++freezeCount;
        return;
    }
    --freezeCount;
    if (user && freezeCount == 0)
        user->posableFreezeChanged(this, false);
    else if (freezeCount < 0)
        freezeCount = 0;
}

// ---------------------------------------------------------------------------
// Taking another state's place

void PosableStateBase::takeOver(PosableStateBase* old) {
    if (!old || old == this)
        return;
    // With no user set, storing the old state's values below is not reported to one; the
    // relationship manager still hears of it.
    user = nullptr;
    // The node has to move over before the old state is deleted, because a state's destructor
    // deletes the node it still has.
    if (DottedAddress* node = old->getAddress())
        node->replaceItem(this);

    PoseRecord values;
    old->getPoseParts(&values.x, &values.orientation, &values.scale, EVERYTHING);
    setPoseRecord(values, EVERYTHING);
    // The size the user had it drawn at least goes on.
    setMinimumPixelsPerMeter(old->getMinimumPixelsPerMeter());

    // The user changes hands only once the values are in place, so it never finds this state with
    // an unfilled pose.
    user = old->user;
    old->user = nullptr;
    panelWords = std::move(old->panelWords);
    if (user) {
        // The user is pointed at this state before it is told of the replacement, and the old one
        // still exists during that call.
        user->setPosableState(this);
        user->posableReplaced(old, this);
    }
    RelationshipManager::instance()->replacePosable(old, this);
    // The old state must have been made with new, and every pointer the caller holds to it is
    // invalid from here on.
    delete old;
}

namespace {

std::vector<PosableStateBase::SuccessionListener*>& successionListeners() {
    // Allocated on first use and not freed, so listeners destroyed during program exit can still
    // take themselves off the list.
    static auto* listeners = new std::vector<PosableStateBase::SuccessionListener*>;
    return *listeners;
}

}  // namespace

// Duplicates are not filtered: a listener added twice is told twice, and forgetSuccessionListener
// removes both entries. Null is ignored.
void PosableStateBase::listenToSuccessions(SuccessionListener* listener) {
    if (listener)
        successionListeners().push_back(listener);
}

void PosableStateBase::forgetSuccessionListener(SuccessionListener* listener) {
    auto& listeners = successionListeners();
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

// Hands over the relationships and tells the listeners, but copies no values and deletes nothing;
// unlike takeOver, it leaves the old state to its owner.
void PosableStateBase::announceSuccessor(PosableStateBase* old, PosableStateBase* successor) {
    if (!old || !successor || old == successor)
        return;
    RelationshipManager::instance()->replacePosable(old, successor);
    // A listener's reaction may run scripts that end other listeners: each
    // is asked for only while it still listens.
    const std::vector<SuccessionListener*> told = successionListeners();
    // Walks a copy, since a reaction may add or remove listeners and so invalidate iterators of
    // the real list. One added during the walk is not told of this succession.
    for (SuccessionListener* listener : told) {
        const auto& now = successionListeners();
        // Only addresses are compared, so a listener that has since been destroyed and taken off
        // the list is not dereferenced.
        if (std::find(now.begin(), now.end(), listener) != now.end())
            listener->poseSucceeded(old, successor);
    }
}

// ---------------------------------------------------------------------------
// Directions

void PosableStateBase::directionTo(Orientation* orientation, double* distance,
                                   const double point[3], bool fromPoint) {
    if (!point)
        return;
    const double* here = getPosition(CURRENT | POSITION);
    // A state without a position record counts as standing at the origin.
    const double p[3] = {here ? here[0] : 0, here ? here[1] : 0, here ? here[2] : 0};
    double d[3];
    for (int i = 0; i < 3; ++i)
        d[i] = fromPoint ? p[i] - point[i] : point[i] - p[i];
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (distance)
        *distance = length;
    if (orientation) {
        orientation->kind = ORIENTATION_PITCH_HEADING;
        // Heading is measured from the +y axis towards +x: a direction of (1, 0, 0) gives 90
        // degrees, (0, 1, 0) gives 0 and (-1, 0, 0) gives -90.
        orientation->o2 = std::atan2(d[0], d[1]) * DEGREES_PER_RADIAN;
        orientation->o1 = -std::atan2(d[2], length) * DEGREES_PER_RADIAN;
        // A direction says nothing about roll, so it is set to zero and not left as the caller had
        // it.
        orientation->o3 = 0;
    }
}

// Looks from the point towards this state. With the state at the origin and the point at (3, 4,
// 0), the difference is (-3, -4, 0): distance 5, heading about -143.13 degrees.
void PosableStateBase::orientationFromPoint(Orientation* orientation, double* distance,
                                            const double point[3]) {
    directionTo(orientation, distance, point, true);
}

// Looks from this state towards the point: in the same example the difference is (3, 4, 0), with
// distance 5 and a heading of about 36.87 degrees.
void PosableStateBase::orientationToPoint(Orientation* orientation, double* distance,
                                          const double point[3]) {
    directionTo(orientation, distance, point, false);
}
