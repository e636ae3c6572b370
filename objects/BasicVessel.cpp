// The vessel's data: registration, construction, the keyword file and the
// scene element, Position samples, lock points, the course made good and
// the telemetry feed. Drawing is in BasicVesselDraw.cpp, the sub-commands
// and the information lines in BasicVesselCommands.cpp.

#include "objects/BasicVessel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "engine/scene/ObjectPoseState.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/base/ProgramWide.h"
#include "engine/pose/ProjectionSpec.h"
#include "kelp/Xml.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "ledgerline/RepeatLimiter.h"
#include "relationships/ObjectHistory.h"
#include "relationships/PosableStateLock.h"
#include "utilities/DottedAddress.h"
#include "utilities/Helpers.h"

namespace {

// The four size words stay together in the order bow, hull, stern, bridge: parseKeyword()
// subtracts BOW_SIZE to get the part's index.
const char* const basicVesselKeywords[] = {"PROJECT",  "LOCAL_ORIGIN", "REVERSED_XY", "DEGRADATION",
                                           "ON",       "OFF",          "BOW_SIZE",    "HULL_SIZE",
                                           "STERN_SIZE", "BRIDGE_SIZE", "SHADOW",     nullptr};

ObjectTypeInfo* vesselType = nullptr;

// Pose masks of a state's own (current) value record.
constexpr std::uint32_t OWN_POSITION = PoseMask::CURRENT | PoseMask::POSITION;
constexpr std::uint32_t OWN_SCALE = PoseMask::CURRENT | PoseMask::SCALE;
constexpr std::uint32_t OWN_ORIENTATION = PoseMask::CURRENT | PoseMask::ORIENTATION;

constexpr double degreesPerRadian = 180.0 / M_PI;

// Hangs node below parent unless it already is there.
void hangBelow(DottedAddress* node, DottedAddress* parent) {
    // Nothing happens for a null node, for a node under itself or for one already in place, so
    // attachSubAddresses() can run again without disturbing the tree.
    if (!node || !parent || node == parent || node->getParent() == parent)
        return;
    if (node->getParent())
        node->reparent(parent);
    else
        parent->addChild(node);
}

}  // namespace

ObjectTypeInfo* BasicVessel::basicVesselType() { return vesselType; }

BasicVessel::BasicVessel() : ObjectCollection(false, 513), wake(wakeCapacity, 0.5f) {
    setFileType("BASICVESSEL", 1, 0);
    setKeywords(basicVesselKeywords);
    // The pose state comes before the lock below, which is built on it. That lock has no second
    // state yet; updateGeometry() hands it the course made good.
    setPosableState(new ObjectPoseState(this, ""));
    courseMadeGood = new ObjectPoseState(this, "courseMadeGood");
    courseMadeGoodLock = new PosableStateLock(this, getPosableState(), nullptr, 0);
    // Shown at every scene time until the first Position sample.
    limitToHistoryTime = false;
    followHistory = 1;
    // Idle() polls this socket on the program's own pass, so a receive must return at once when
    // nothing has arrived.
    telemetrySocket.SetNonBlocking(true);
    getSocket().SetNonBlocking(true);
    // Until a scene names another telemetryPeer, only datagrams from this machine are taken. The
    // port of 0 plays no part, as Idle() compares hosts only.
    telemetryPeer = kelp::Socket::Address("127.0.0.1", 0);
}

BasicVessel::~BasicVessel() {
    declareDead();
    // Each lock is deleted before the state it refers to: this one before courseMadeGood, the
    // others through deleteLockPoint().
    delete courseMadeGoodLock.get();
    deleteLockPoint(gpsPoint, gpsLock);
    deleteLockPoint(bridgePoint, bridgeLock);
    deleteLockPoint(sternPoint, sternLock);
    delete courseMadeGood.get();
    delete[] aisCallSign;
    delete[] aisName;
    delete[] aisDestination;
}

Object* BasicVessel::create() { return new BasicVessel; }

void BasicVessel::registerType() {
    if (!vesselType)
        vesselType = ObjectTypeRegistry::registerType("BasicVessel", "bvessel", &BasicVessel::create, ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* BasicVessel::getTypeInfo() { return vesselType; }

PosableStateBase* BasicVessel::getVesselPose() const { return getPosableState(); }

// --- view ---

double BasicVessel::getViewScale() {
    BBox box;
    getBBox(box);
    const double* at = getPosition();
    if (!box.isSet() || !at)
        return ObjectCollection::getViewScale();
    // The farthest box edge from the vessel's position, not from the box's middle, so the whole
    // box fits even when the position lies near one end.
    const double reach = std::max({std::fabs(at[0] - box.w), std::fabs(box.e - at[0]),
                                   std::fabs(at[1] - box.s), std::fabs(box.n - at[1])});
    // Written as a negated test so that a NaN reach also falls back to the collection's scale, as
    // zero does.
    if (!(reach > 0.0) || !std::isfinite(reach))
        return ObjectCollection::getViewScale();
    // Twice the reach comes out as 0.25: a reach of 50 gives a scale of 0.0025, and 100 * 0.0025 =
    // 0.25.
    return 0.25 / (2.0 * reach);
}

// --- addresses ---

void BasicVessel::attachSubAddresses() {
    ObjectCollection::attachSubAddresses();
    PosableStateBase* pose = getPosableState();
    DottedAddress* node = pose ? pose->getAddress() : nullptr;
    if (!node)
        return;
    if (PosableStateBase* cmg = courseMadeGood.get())
        hangBelow(cmg->getAddress(), node);
    if (PosableStateLock* lock = courseMadeGoodLock.get())
        lock->setName("CMGlock");
    for (PosableStateBase* point : {gpsPoint.get(), bridgePoint.get(), sternPoint.get()})
        if (point)
            hangBelow(point->getAddress(), node);
    for (PosableStateLock* lock : {gpsLock.get(), bridgeLock.get(), sternLock.get()})
        if (lock)
            hangBelow(lock->getAddress(), node);
}

void BasicVessel::posableReplaced(PosableStateBase* oldState, PosableStateBase* newState) {
    // The watch has to move to the replacement here, or later course and speed changes would miss
    // the new state.
    if (courseMadeGood.watches(oldState))
        courseMadeGood = newState;
    ObjectCollection::posableReplaced(oldState, newState);
}

bool BasicVessel::picked(uint16_t kind, Event* event, const uint32_t* hit, int count) {
    return Object::picked(kind, event, hit, count);
}

// --- geometry, lock points, course and speed ---

void BasicVessel::updateGeometry(float bridgeNudge) {
    // Derives the positions along the vessel from the part lengths, so it must run again after a
    // size changes, as readFrom() and LoadXML() do. With a stern of 10 and a hull of 40, sternEnd
    // is 10, hullEnd 50 and the bridge stands at 12.5 plus the nudge.
    sternStart = 0.0f;
    sternEnd = sternStart + lengths[STERN];
    hullEnd = lengths[HULL] + sternEnd;
    bridgePosition = hullEnd / 4.0f + bridgeNudge;
    PosableStateBase* pose = getPosableState();
    PosableStateBase* cmg = courseMadeGood.get();
    if (pose && cmg) {
        // The course made good is placed a hull and a bow length ahead along y before the lock is
        // set. Without a vessel position the placing is skipped, but the lock is still set.
        const double* at = pose->getPosition(OWN_POSITION);
        if (at)
            cmg->setPositionXYZ(at[0], at[1] + lengths[HULL] + lengths[BOW], at[2], OWN_POSITION);
        if (PosableStateLock* lock = courseMadeGoodLock.get())
            lock->setLock(LOCK_POINT_MASK, cmg);
    }
    cmgDistance = lengths[HULL] + lengths[BOW];
}

void BasicVessel::deleteLockPoint(Watch<PosableStateBase>& point, Watch<PosableStateLock>& lock) {
    // The lock goes first: it refers to the point.
    delete lock.get();
    lock.reset();
    delete point.get();
    point.reset();
}

void BasicVessel::makeLockPoint(Watch<PosableStateBase>& point, const char* pointName,
                                Watch<PosableStateLock>& lock, const char* lockName,
                                const float offset[3]) {
    PosableStateBase* pose = getPosableState();
    if (!pose || !pointName || !lockName)
        return;
    // A repeated call replaces the earlier pair. It comes after the checks, so a call with a
    // missing name or pose leaves the old pair in place.
    deleteLockPoint(point, lock);
    PosableStateBase* made = new ObjectPoseState(nullptr, pointName);
    point = made;
    DottedAddress* vesselNode = pose->getAddress();
    hangBelow(made->getAddress(), vesselNode);
    const double* at = pose->getPosition(OWN_POSITION);
    const double origin[3] = {0.0, 0.0, 0.0};
    if (!at)
        at = origin;
    made->setPositionXYZ(at[0] + offset[0], at[1] + offset[1], at[2] + offset[2], OWN_POSITION);
    // The GPS antenna drives the vessel; the vessel drives the others.
    const bool drivesVessel = pointName[0] != '\0' && pointName[1] == 'P';
    // The driving state is passed first and the driven one second; swapping them would reverse
    // which one follows the other.
    PosableStateLock* tie = drivesVessel ? new PosableStateLock(this, made, pose, 0)
                                         : new PosableStateLock(this, pose, made, 0);
    lock = tie;
    tie->setName(lockName);
    tie->setKind(0);
    hangBelow(tie->getAddress(), vesselNode);
    // Locked last, once the point stands at its offset from the vessel.
    tie->setLock(LOCK_POINT_MASK, nullptr);
}

void BasicVessel::setLockPoints(const float gpsOffset[3]) {
    // The offsets below use bridgePosition, so updateGeometry() must have run for the current
    // sizes. With bridgePosition 12.5 and a bridge length of 8 the bridge point lies 26.5 ahead;
    // with a stern length of 10 the stern point lies 20 behind.
    makeLockPoint(gpsPoint, "GPS", gpsLock, "lockFromGPS", gpsOffset);
    const float bridge[3] = {0.0f, bridgePosition + lengths[BRIDGE] + 6.0f,
                             heights[HULL] + heights[BRIDGE] / 2.0f};
    makeLockPoint(bridgePoint, "Bridge", bridgeLock, "lockFromBridge", bridge);
    const float stern[3] = {0.0f, -2.0f * lengths[STERN], 0.0f};
    makeLockPoint(sternPoint, "Stern", sternLock, "lockFromStern", stern);
}

void BasicVessel::setSpeed(float speed) {
    // The state's scale carries the speed times ten: 5 is stored as 50. Clearing speedFromWake
    // keeps that branch of posableChanged() from overwriting it at the next move; courseFromWake,
    // when set, still does.
    if (PosableStateBase* cmg = courseMadeGood.get())
        cmg->setScale(10.0 * speed, OWN_SCALE);
    speedFromWake = 0;
}

void BasicVessel::setCourse(float course, bool alsoVessel) {
    // Pitch is set to 0 along with the heading, so any earlier pitch is lost, for the vessel as
    // well when alsoVessel is set.
    if (PosableStateBase* cmg = courseMadeGood.get())
        cmg->setPitchHeading(0.0, course, OWN_ORIENTATION);
    if (alsoVessel)
        if (PosableStateBase* pose = getPosableState())
            pose->setPitchHeading(0.0, course, OWN_ORIENTATION);
}

void BasicVessel::replaceString(char** field, const char* value) {
    // A null value means no change, not an empty string.
    if (!field || !value)
        return;
    if (*field && std::strcmp(*field, value) == 0)
        return;
    const std::size_t length = std::strlen(value);
    // The old text's length stands in for the buffer's size, which is not kept. "BETA" over
    // "ALPHA" reuses the buffer; "GAMMA" after that allocates a new one although the old would
    // have held it. The array form of new matches the delete[] in the destructor.
    if (!*field || std::strlen(*field) < length) {
        delete[] *field;
        *field = new char[length + 1];
    }
    std::memcpy(*field, value, length + 1);
}

void BasicVessel::posableChanged(PosableStateBase* posable, std::uint32_t mask) {
    PosableStateBase* pose = getPosableState();
    // Only a move of the vessel's own state feeds the wake; changes of the course made good or of
    // the lock points go straight to the base class, which is told in every case.
    if ((mask & POSITION_CHANGE) && posable && posable == pose) {
        const double* at = pose->getPosition(OWN_POSITION);
        if (at) {
            // Unless cogPitch is set, the wake gets height 0, so that climbing or sinking does not
            // count in the course and speed taken from it.
            const double flat[3] = {at[0], at[1], 0.0};
            wake.addSample(cogPitch ? at : flat);
        }
        PosableStateBase* cmg = courseMadeGood.get();
        if (cmg && courseFromWake) {
            const double s = pose->getScale(OWN_SCALE);
            // Whatever changes on the course made good until endChange() belongs to one change, so
            // listeners need not see a new course with an old speed.
            cmg->beginChange();
            const float speed = wake.courseFromTail(3, cmg);
            // The wake's speed is multiplied by the square of the vessel's scale: a speed of 5 at
            // scale 2 is stored as 20.
            cmg->setScale(speed * s * s, OWN_SCALE);
            cmg->endChange();
        } else if (cmg && speedFromWake) {
            cmg->setScale(wake.courseFromTail(3, nullptr), OWN_SCALE);
        }
    }
    ObjectCollection::posableChanged(posable, mask);
}

// --- keyword file ---

int BasicVessel::readFrom(FILE* in) {
    // A failed read returns before the geometry is derived again, so the positions still belong to
    // the sizes before it.
    if (Object::readFrom(in) != 0)
        return 1;
    updateGeometry(0.0f);
    return 0;
}

int BasicVessel::parseKeyword(int index, char** fields) {
    switch (index) {
    case BOW_SIZE:
    case HULL_SIZE:
    case STERN_SIZE:
    case BRIDGE_SIZE: {
        // HULL_SIZE gives part 1, for example. The values come as width, length, height, starting
        // at field 1, just past the keyword.
        const int part = index - BOW_SIZE;
        int next = 1;
        widths[part] = static_cast<float>(getDouble(next));
        lengths[part] = static_cast<float>(getDouble(next));
        heights[part] = static_cast<float>(getDouble(next));
        return 0;
    }
    // Accepted so that files holding the word still load; its value is not used.
    case SHADOW:
        return 0;
    default:
        return Object::parseKeyword(index, fields);
    }
}

// --- scene element ---

Object* BasicVessel::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    LogScope scope(&theLog(), "BasicVessel::LoadXML", 2);
    // Calls Object's loader, not the collection's: the collection's part runs near the end, and
    // only when the element has children.
    Object::LoadXML(xml, baseDirectory, sceneNcid);
    const char* const sizeNames[4] = {"bow_size", "hull_size", "stern_size", "bridge_size"};
    for (int part = 0; part < 4; ++part) {
        float size[3];
        // A size that is not given keeps the value it had.
        if (xml.getFloatTriple(size, sizeNames[part])) {
            widths[part] = size[0];
            lengths[part] = size[1];
            heights[part] = size[2];
        }
    }
    float bridgeNudge = 0.0f;
    xml.getFloat(bridgeNudge, "bridge_nudge");
    float offset[3];
    // A lock point is made only when its offset is given. The offset is taken from the vessel's
    // position, not from the derived bridge or stern positions, so this may run before
    // updateGeometry().
    if (xml.getFloatTriple(offset, "gps_offset"))
        makeLockPoint(gpsPoint, "GPS", gpsLock, "lockFromGPS", offset);
    if (xml.getFloatTriple(offset, "bridge_offset"))
        makeLockPoint(bridgePoint, "Bridge", bridgeLock, "lockFromBridge", offset);
    if (xml.getFloatTriple(offset, "stern_offset"))
        makeLockPoint(sternPoint, "Stern", sternLock, "lockFromStern", offset);
    int port = 0;
    if (xml.getInt(port, "telemetryPort")) {
        std::string address = "127.0.0.1";
        xml.getString(address, "telemetryAddress");
        std::string peer;
        if (xml.getString(peer, "telemetryPeer")) {
            try {
                // If the name does not resolve, the exception comes before the assignment and the
                // peer set earlier stays in force.
                telemetryPeer = kelp::Socket::Address(peer, 0);
            } catch (const kelp::Socket::Exception& error) {
                std::cerr << "BasicVessel " << getName() << ": telemetryPeer " << peer
                          << " does not resolve (" << error.what() << "); taking 127.0.0.1\n";
            }
        }
        bindTelemetry(address, port);
    }
    xml.getFloat(targetInnerSize, "target_inner_size");
    xml.getFloat(targetOuterSize, "target_outer_size");
    xml.getFloatTriple(targetInnerColor, "target_inner_color");
    xml.getFloatTriple(targetOuterColor, "target_outer_color");
    xml.getBool(drawTail, "draw_tail");
    xml.getBool(drawCmg, "draw_cmg");
    // Runs after the sizes and the nudge were read, as it derives from both.
    updateGeometry(bridgeNudge);
    std::string projection;
    // Must be known before the Position children are applied, since each sample is projected as it
    // comes in.
    if (xml.getString(projection, "projection") && projection == "Geographic")
        setGeographicInput(true);

    applyPositionChildren(xml, true);
    // The children other than Position samples make a detailed model.
    // Back on the element whether or not it had children: a reader left
    // on none would end the walk of the elements after it.
    if (xml.childNode())
        ObjectCollection::LoadXML(xml, baseDirectory, sceneNcid);
    xml.parentNode();
    return this;
}

bool BasicVessel::sceneElementState(SceneElementParts& parts, const std::string&) {
    // A vessel with a file of its own reports no state here. Otherwise the attribute names below
    // match those LoadXML() reads, so what is written can be read back.
    if (!getFileName().empty())
        return false;
    const char* const sizeNames[4] = {"bow_size", "hull_size", "stern_size", "bridge_size"};
    for (int part = 0; part < 4; ++part) {
        const float size[3] = {widths[part], lengths[part], heights[part]};
        parts.attributes.emplace_back(sizeNames[part], SceneElementParts::triple(size));
    }
    parts.attributes.emplace_back("target_inner_size", SceneElementParts::number(targetInnerSize));
    parts.attributes.emplace_back("target_outer_size", SceneElementParts::number(targetOuterSize));
    parts.attributes.emplace_back("target_inner_color", SceneElementParts::triple(targetInnerColor));
    parts.attributes.emplace_back("target_outer_color", SceneElementParts::triple(targetOuterColor));
    if (hasGeographicInput())
        parts.attributes.emplace_back("projection", "Geographic");
    return true;
}

int BasicVessel::applyPositionChildren(kelp::Xml& xml, bool fromSceneFile) {
    int applied = 0;
    // parentNode() is called on the empty path too, to bring the reader back to the element.
    if (!xml.childNode()) {
        xml.parentNode();
        return 0;
    }
    // One state serves the whole batch: after a sample with pitch 5, a later one without a pitch
    // also gets 5. The next batch starts afresh.
    SampleState state;
    do {
        if (xml.nodeName() == "Position" && applyPositionSample(xml, fromSceneFile, state))
            ++applied;
    } while (xml.nextNode());
    xml.parentNode();
    return applied;
}

bool BasicVessel::applyPositionSample(kelp::Xml& xml, bool fromSceneFile, SampleState& state) {
    double position[3];
    double time = 0.0;
    // Position and time are required and must be finite. Every given number is checked before the
    // history is touched, so a refused sample adds nothing to it and the rest of the batch goes
    // on.
    if (!xml.getDoubleTriple(position, "position") || !xml.getDouble(time, "time") ||
        !allFinite(position, 3) || !std::isfinite(time))
        return false;
    float altitude = -1.0f;
    if (xml.getFloat(altitude, "altitude") && !std::isfinite(altitude))
        return false;
    double orientation[3];
    const bool oriented = xml.getDoubleTriple(orientation, "orientation");
    if (oriented && !allFinite(orientation, 3))
        return false;
    double heading = 0.0;
    double pitch = state.pitch;
    double roll = state.roll;
    bool headingGiven = false;
    // Single angles count only in a scene file and only without an orientation triple; in
    // telemetry they are ignored and the heading comes from the movement.
    if (fromSceneFile && !oriented) {
        double value = 0.0;
        if (xml.getDouble(value, "heading")) {
            if (!std::isfinite(value))
                return false;
            heading = value;
            headingGiven = true;
        }
        if (xml.getDouble(value, "pitch")) {
            if (!std::isfinite(value))
                return false;
            pitch = value;
        }
        if (xml.getDouble(value, "roll")) {
            if (!std::isfinite(value))
                return false;
            roll = value;
        }
    }

    double x = position[0];
    double y = position[1];
    const double z = position[2];
    if (hasGeographicInput()) {
        // The projection is chosen from the first coordinate before it is fetched. If there is
        // none, the coordinates go on as given.
        chooseProjection(x);
        ProjectionSpec* projection = getProjection();
        double easting = 0.0;
        double northing = 0.0;
        if (projection) {
            if (!projection->apply(x, y, easting, northing) || !std::isfinite(easting) ||
                !std::isfinite(northing))
                return false;
            x = easting;
            y = northing;
        }
    }

    // From the first accepted sample on, the history's times limit when the vessel is shown; the
    // constructor had switched this off.
    limitToHistoryTime = true;
    Orientation record = Orientation::identity(ORIENTATION_PITCH_HEADING);
    if (oriented) {
        // The triple is given as roll, pitch, heading, while the record keeps pitch, heading,
        // roll: "1 2 3" becomes o1 = 2, o2 = 3, o3 = 1.
        record.o3 = orientation[0];
        record.o1 = orientation[1];
        record.o2 = orientation[2];
    } else {
        // The x difference goes first, so the angle counts clockwise from +y: a move along +x
        // gives 90, along +y 0, along -x -90. A repeated position gives 0.
        if (!headingGiven)
            heading = std::atan2(x - lastPosition[0], y - lastPosition[1]) * degreesPerRadian;
        state.pitch = pitch;
        state.roll = roll;
        record.o1 = pitch;
        record.o2 = heading;
        record.o3 = roll;
        // Kept in the vessel, so a heading can be derived across datagrams. Samples with an
        // orientation triple do not update it, and the next derived heading still starts from the
        // last sample without one.
        lastPosition[0] = x;
        lastPosition[1] = y;
        lastPosition[2] = z;
    }
    setPositionOrientationTime(x, y, z, record, time, altitude);
    setTurnAlongPath(false);
    return true;
}

// --- telemetry ---

bool BasicVessel::bindTelemetry(const std::string& address, int port) {
    // Checked before the cast to 16 bits, which would turn 65537 into port 1.
    if (port <= 0 || port > 65535) {
        std::cerr << "BasicVessel " << getName() << ": telemetry port " << port
                  << " is not a port number; loading without telemetry\n";
        return false;
    }
    try {
        // Closing first lets go of an earlier binding, so a second call moves to the new port;
        // non-blocking mode is then requested again for the new socket.
        telemetrySocket.Close();
        telemetrySocket.SetNonBlocking(true);
        telemetrySocket.Bind(kelp::Socket::Address(address, static_cast<std::uint16_t>(port)));
        return true;
    } catch (const kelp::Socket::Exception& error) {
        // Closed after a failure too, so that no half-prepared socket stays behind for Idle() to
        // poll.
        telemetrySocket.Close();
        std::cerr << "BasicVessel " << getName() << ": cannot bind telemetry port " << port
                  << " on " << address << " (" << error.what()
                  << "); loading without telemetry\n";
        return false;
    }
}

int BasicVessel::getTelemetryPort() const {
    if (!telemetrySocket)
        return 0;
    kelp::Socket::Address local;
    try {
        telemetrySocket.GetLocalAddress(local);
    } catch (const kelp::Socket::Exception&) {
        return 0;
    }
    return local.GetPort();
}

int BasicVessel::takeDatagram(const char* data, std::size_t length) {
    // Returns -1 for a datagram dropped whole, while 0 means it parsed but held no usable
    // Position. Only the first kind counts as dropped.
    if (!data || length > maxDatagramBytes) {
        ++droppedDatagrams;
        return -1;
    }
    kelp::Xml xml;
    if (!xml.parseText(std::string(data, length))) {
        ++droppedDatagrams;
        return -1;
    }
    const int applied = applyPositionChildren(xml, false);
    if (applied > 0)
        boundLiveHistory();
    return applied;
}

void BasicVessel::Idle(double time) {
    LogScope scope(&theLog(), "BasicVessel::Idle", 2);
    // An unbound socket has nothing to give; asking it would only raise
    // its would-block exception every pass.
    if (telemetrySocket) {
        // Applying a sample can reach listeners that delete this vessel; the watch tells whether
        // members may still be used afterwards.
        Watch<BasicVessel> self(this);
        // One byte more than allowed, so that a datagram that is too long shows itself: one of
        // exactly the maximum is taken, and a longer one fills the extra byte and is dropped.
        receiveBuffer.resize(maxDatagramBytes + 1);
        kelp::Socket::Address sender;
        std::size_t length = 0;
        bool received = false;
        try {
            // One datagram at most is taken per pass; others wait in the socket for later passes.
            length = telemetrySocket.RecvFrom(receiveBuffer, sender);
            received = true;
        } catch (const kelp::Socket::WouldBlockException&) {
        } catch (const kelp::Socket::Exception& error) {
            theLog() << "BasicVessel " << getName() << ": telemetry receive failed: " << error.what()
                     << complete;
        }
        if (received) {
            const std::uint32_t host = sender.native().sin_addr.s_addr;
            // Only the host is compared, so the sender may use any port; a peer of "any" admits
            // every host.
            if (!telemetryPeer.IsAny() && !sender.SameHost(telemetryPeer)) {
                ++droppedDatagrams;
                // A refused host is reported the first time only, while every one of its datagrams
                // is counted.
                if (std::find(refusedSenders.begin(), refusedSenders.end(), host) ==
                    refusedSenders.end()) {
                    refusedSenders.push_back(host);
                    std::cerr << "BasicVessel " << getName() << ": telemetry from "
                              << sender.GetName() << " refused (only " << telemetryPeer.GetName()
                              << " is taken)\n";
                }
            } else if (length > maxDatagramBytes) {
                ++droppedDatagrams;
                RepeatLimiter::shared().say(
                    RepeatLimiter::networkSender(sender.GetName(), sender.GetPort(),
                                                 static_cast<unsigned>(getTelemetryPort())),
                    "telemetry too long",
                    "BasicVessel " + getName() + ": telemetry datagram of " +
                        std::to_string(length) + " bytes dropped (at most " +
                        std::to_string(maxDatagramBytes) + ")");
            } else {
                takeDatagram(receiveBuffer.data(), length);
            }
        }
        if (!self)
            return;
    }
    // Runs after the receive, so a sample that has just arrived is already in the history for this
    // pass.
    ObjectCollection::Idle(time);
}

// --- live history ---

void BasicVessel::boundLiveHistory() {
    ObjectHistory* own = getHistory();
    if (!own)
        return;
    // The limit is at least 1: a maximum of 0 or -5 gives 1. Testing the sign before the cast
    // matters, as -5 would become a huge unsigned number and bound nothing.
    const std::size_t limit = liveHistoryMax > 0 ? static_cast<std::size_t>(liveHistoryMax) : 1;
    own->dropOldest(limit);
}
