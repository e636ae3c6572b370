#include "objects/AisTargets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <iostream>
#include <memory>
#include <unordered_map>

#include "feeds/Ais.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/TimeControl.h"
#include "objects/BasicAisVessel.h"

namespace {

// Slots of the decoded messages.
constexpr int TYPE_SLOT = 0;
constexpr int MMSI_SLOT = 2;
constexpr int SPEED_SLOT = 5;
constexpr int LONGITUDE_SLOT = 7;
constexpr int LATITUDE_SLOT = 8;
constexpr int COURSE_SLOT = 9;
constexpr int CALL_SIGN_SLOT = 5;
constexpr int NAME_SLOT = 6;
constexpr int DESTINATION_SLOT = 18;
// The transmitter's "not available" values.
constexpr std::uint32_t SPEED_UNAVAILABLE = 1023;
constexpr std::uint32_t COURSE_LIMIT = 3600;

struct StaticData {
    std::string callSign, name, destination;
    bool hasCallSign = false, hasName = false, hasDestination = false;
};

// What is kept for the whole program: the collection, the index of the
// targets by MMSI and the static data of ships not yet seen at a position.
struct Registry {
    Watch<ObjectCollection> collection;
    std::unordered_map<int, Watch<BasicAisVessel>> targets;
    std::unordered_map<int, StaticData> pending;
    std::deque<int> pendingOrder;
};

Registry& registry() {
    // Never destroyed: targets and sources may outlive static destruction.
    static Registry* kept = new Registry;
    return *kept;
}

bool numberAt(const AisMessage& message, int slot, std::uint32_t& value) {
    if (slot < 0 || slot >= message.count || slot >= AisMessage::capacity)
        return false;
    const AisSlot& held = message.slots[slot];
    if (held.kind != AisSlot::Number)
        return false;
    value = held.number;
    return true;
}

bool textAt(const AisMessage& message, int slot, const char*& text) {
    if (slot < 0 || slot >= message.count || slot >= AisMessage::capacity)
        return false;
    const AisSlot& held = message.slots[slot];
    if (held.kind != AisSlot::Text || !held.text)
        return false;
    text = held.text;
    return true;
}

// The low bits of a field as a two's-complement number.
double signedField(std::uint32_t value, int bits) {
    const std::uint32_t mask = bits >= 32 ? 0xffffffffu : ((1u << bits) - 1u);
    std::int64_t v = value & mask;
    if (v & (std::int64_t(1) << (bits - 1)))
        v -= std::int64_t(1) << bits;
    return static_cast<double>(v);
}

StaticData staticDataOf(const AisMessage& message) {
    StaticData data;
    const char* text = nullptr;
    if ((data.hasCallSign = textAt(message, CALL_SIGN_SLOT, text)))
        data.callSign = text;
    if ((data.hasName = textAt(message, NAME_SLOT, text)))
        data.name = text;
    if ((data.hasDestination = textAt(message, DESTINATION_SLOT, text)))
        data.destination = text;
    return data;
}

void applyKept(BasicAisVessel* target, const StaticData& data) {
    if (data.hasCallSign)
        target->setCallSign(data.callSign.c_str());
    if (data.hasName)
        target->setAisName(data.name.c_str());
    if (data.hasDestination)
        target->setDestination(data.destination.c_str());
}

void installApplyStep(Ais& source) { AisTargets::attach(source); }

const bool hookInstalled = (Ais::setConstructionHook(&installApplyStep), true);

}  // namespace

AisTargets::AisTargets() { (void)hookInstalled; }

AisTargets::~AisTargets() = default;

void AisTargets::attach(Ais& source) {
    // The first source of a program with a scene makes the collection.
    if (Scene3D::instance())
        targetCollection();
    auto targets = std::make_shared<AisTargets>();
    // The handler, and the targets' step with it, live in the source.
    targets->source = &source;
    source.setMessageHandler([targets](int type, const AisMessage& message, bool ownShip) {
        targets->apply(type, message, ownShip);
    });
}

ObjectCollection* AisTargets::existingCollection() {
    ObjectCollection* live = registry().collection.get();
    return live && !live->isMarkedForDeletion() ? live : nullptr;
}

ObjectCollection* AisTargets::targetCollection() {
    Registry& kept = registry();
    ObjectCollection* live = kept.collection.get();
    if (live && !live->isMarkedForDeletion())
        return live;
    // Made anew: the targets of a deleted collection went with it.
    kept.targets.clear();
    auto* made = new ObjectCollection(true, 513);
    made->setName(collectionLabel);
    // The feeds make it again when a saved scene loads.
    made->setLeftOutOfScenes(true);
    kept.collection = made;
    if (Scene3D* scene = Scene3D::instance())
        scene->AddObject(made, nullptr);
    return made;
}

BasicAisVessel* AisTargets::findTarget(int mmsi) {
    Registry& kept = registry();
    auto found = kept.targets.find(mmsi);
    if (found == kept.targets.end())
        return nullptr;
    BasicAisVessel* target = found->second.get();
    if (target && !target->isMarkedForDeletion())
        return target;
    kept.targets.erase(found);
    return nullptr;
}

std::size_t AisTargets::targetCount() { return registry().targets.size(); }

std::size_t AisTargets::pendingCount() { return registry().pending.size(); }

void AisTargets::forgetAll() {
    Registry& kept = registry();
    kept.targets.clear();
    kept.pending.clear();
    kept.pendingOrder.clear();
}

void AisTargets::applyStaticData(BasicAisVessel* target, const AisMessage& message) {
    if (!target)
        return;
    applyKept(target, staticDataOf(message));
}

double AisTargets::reportTime() const {
    // A replayed log says when each report was heard: the report takes
    // that time, so that a target's track is the one heard, whenever the
    // replay reads it (a jump reads many reports at once).
    const double heard = source ? source->getLastTimeRecord() : NmeaSource::noTimeRecord;
    if (heard != NmeaSource::noTimeRecord && std::isfinite(heard))
        return heard;
    return TimeControl::getTime();
}

void AisTargets::apply(int type, const AisMessage& message, bool ownShip) {
    switch (type) {
    case 1:
    case 2:
    case 3:
        applyPositionReport(message, ownShip);
        return;
    case 5:
        applyStaticReport(message, ownShip);
        return;
    case 0:
    case 4:
    case 10:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 18:
    case 19:
        return;
    default:
        // Said of the source's input, as its other refusals are.
        const std::string line = "aisType = " + std::to_string(type);
        if (source)
            source->reportInput("aisType", line);
        else
            std::cerr << line << "\n";
    }
}

void AisTargets::applyPositionReport(const AisMessage& message, bool ownShip) {
    std::uint32_t mmsiValue = 0, rawLatitude = 0, rawLongitude = 0;
    if (!numberAt(message, MMSI_SLOT, mmsiValue) || !numberAt(message, LATITUDE_SLOT, rawLatitude) ||
        !numberAt(message, LONGITUDE_SLOT, rawLongitude))
        return;
    const double latitude = signedField(rawLatitude, 27) / 600000.0;
    const double longitude = signedField(rawLongitude, 28) / 600000.0;
    // 91 and 181 mean "not available": such a report places nothing.
    if (!(std::fabs(latitude) <= 90.0) || !(std::fabs(longitude) <= 180.0))
        return;
    double x = 0.0, y = 0.0;
    if (!frame.project(longitude, latitude, x, y) || ownShip)
        return;

    const int mmsi = static_cast<int>(mmsiValue);
    ObjectCollection* collection = targetCollection();
    BasicAisVessel* target = findTarget(mmsi);
    const bool isNew = target == nullptr;
    if (isNew)
        target = new BasicAisVessel;
    Watch<BasicAisVessel> alive(target);
    target->mmsi = mmsi;
    target->latitude = latitude;
    target->longitude = longitude;
    target->x = x;
    target->y = y;
    if (isNew) {
        target->setName(std::to_string(mmsi));
        target->updateGeometry(0.0f);
        target->setWireframe(true);
        Registry& kept = registry();
        auto waiting = kept.pending.find(mmsi);
        if (waiting != kept.pending.end()) {
            applyKept(target, waiting->second);
            kept.pending.erase(waiting);
            // The order lists exactly the waiting ships: a leftover entry
            // would grow it without bound and, should the ship wait again,
            // evict its newer data as if they were the oldest.
            const auto listed = std::find(kept.pendingOrder.begin(), kept.pendingOrder.end(), mmsi);
            if (listed != kept.pendingOrder.end())
                kept.pendingOrder.erase(listed);
        }
    }
    std::uint32_t speed = SPEED_UNAVAILABLE, course = COURSE_LIMIT;
    if (numberAt(message, SPEED_SLOT, speed) && speed != SPEED_UNAVAILABLE)
        target->speedOverGround = static_cast<float>(speed) * 0.1f;
    if (numberAt(message, COURSE_SLOT, course) && course < COURSE_LIMIT)
        target->courseOverGround = static_cast<float>(course * 0.1);
    target->reportTime = reportTime();

    // The sample carries the course as heading, so that replay keeps the
    // ship turned along it.
    Orientation heading = Orientation::identity(ORIENTATION_PITCH_HEADING);
    heading.o2 = target->courseOverGround;
    target->setPositionOrientationTime(x, y, 0.0, heading, target->reportTime, -1.0f);
    target->boundLiveHistory();
    target->setPositionXYZ(x, y, 0.0);
    if (!alive)
        return;
    if (isNew) {
        collection->addObject(target, true);
        registry().targets[mmsi] = target;
        if (Scene3D* scene = Scene3D::instance())
            scene->postAddObject(target);
        if (!alive)
            return;
    }
    target->setCourse(target->courseOverGround, true);
    target->setSpeed(target->speedOverGround);
}

void AisTargets::applyStaticReport(const AisMessage& message, bool ownShip) {
    std::uint32_t mmsiValue = 0;
    if (ownShip || !numberAt(message, MMSI_SLOT, mmsiValue))
        return;
    const int mmsi = static_cast<int>(mmsiValue);
    if (BasicAisVessel* target = findTarget(mmsi)) {
        applyStaticData(target, message);
        return;
    }
    Registry& kept = registry();
    auto waiting = kept.pending.find(mmsi);
    if (waiting != kept.pending.end()) {
        waiting->second = staticDataOf(message);
        return;
    }
    if (kept.pending.size() >= pendingCapacity) {
        // The oldest waiting ship makes room.
        while (!kept.pendingOrder.empty() && kept.pending.size() >= pendingCapacity) {
            kept.pending.erase(kept.pendingOrder.front());
            kept.pendingOrder.pop_front();
        }
    }
    kept.pending.emplace(mmsi, staticDataOf(message));
    kept.pendingOrder.push_back(mmsi);
}
