// The scene's AIS targets: every ship an AIS source hears is a
// BasicAisVessel in the program-wide collection "AIS_Targets", made at its
// first position report, moved by each later one and named by its static
// data. Each Ais source gets its own apply step (with the frame its
// reports are placed in, feeds/FeedFrame.h) when it is constructed. A report
// takes the time its log recorded it at when the source replays a log,
// else the scene time.
//
// The collection belongs to the scene; a script may delete it or any
// target, and the next report makes them anew. Targets are found through
// an index by MMSI. Static data of a ship not yet seen at a position are
// kept, in a bounded table, until its first position report.
#pragma once

#include <cstddef>
#include <string>

#include "feeds/FeedFrame.h"
#include "utilities/Mortal.h"

class Ais;
class BasicAisVessel;
class ObjectCollection;
class ProjectionSpec;
struct AisMessage;

class AisTargets {
public:
    // Ships heard through static data only that are remembered at once.
    static constexpr std::size_t pendingCapacity = 4096;
    static constexpr const char* collectionLabel = "AIS_Targets";

    AisTargets();
    ~AisTargets();
    AisTargets(const AisTargets&) = delete;
    AisTargets& operator=(const AisTargets&) = delete;

    // Gives the source an apply step of its own (called for every Ais as
    // it is constructed).
    static void attach(Ais& source);

    // The apply step: one decoded message of the type (-1 when rejected),
    // from the own ship (VDO) or another (VDM).
    void apply(int type, const AisMessage& message, bool ownShip);

    // Call sign (slot 5), name (slot 6) and destination (slot 18) of a
    // type 5 message; nothing for a null target.
    static void applyStaticData(BasicAisVessel* target, const AisMessage& message);

    // The collection, made (and added to the scene) when there is none.
    static ObjectCollection* targetCollection();
    // The live collection, or null.
    static ObjectCollection* existingCollection();
    // The live target of that MMSI, or null.
    static BasicAisVessel* findTarget(int mmsi);
    static std::size_t targetCount();
    static std::size_t pendingCount();
    // Forgets every target and kept static data (the targets stay alive).
    static void forgetAll();

    // The frame of this source's reports, or null before its first placed.
    ProjectionSpec* getProjection() const { return frame.get(); }
    // The time a position report takes: the time record before it in a
    // replayed log, else the scene time.
    double reportTime() const;

private:
    void applyPositionReport(const AisMessage& message, bool ownShip);
    void applyStaticReport(const AisMessage& message, bool ownShip);

    FeedFrame frame;
    // The source whose reports these are (it owns this step), or null.
    const Ais* source = nullptr;
};
