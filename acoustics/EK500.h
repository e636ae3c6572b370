// The single targets of one echo-sounder channel: points in space that
// appear and fade with the scene time. Scripts add targets one by one
// (`addTarget`); display zones give the time window around each target's
// time in which it shows, with colours and sizes that the object's HTML
// page edits. Created by type name only.
#pragma once

#include <limits>
#include <string>
#include <vector>

#include "engine/scene/Object.h"

class EK500 : public Object {
public:
    struct Target {
        float time;  // after originTime
        float x;     // relative to originX
        float y;     // relative to originY
        float z;
        float value;
    };
    struct EndPoint {
        float time;  // relative to a target's time
        float color[4];
        float size;
    };
    struct Zone {
        EndPoint start;
        EndPoint end;
    };

    EK500();
    ~EK500() override;

    const char* className() const override { return "EK500"; }
    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;
    void htmlInfo(std::ostream& out, short level) override;
    void Draw(float detail, Window3D* window) override;

    // What a frame at the stored scene time shows: the indices of the
    // targets inside the zones' window.
    template <class Visit>
    void forEachVisible(Visit visit) const;

    const std::vector<Target>& getTargets() const { return targets; }
    const std::vector<Zone>& getZones() const { return zones; }
    double getOriginTime() const { return originTime; }

private:
    int zoneCommand(int argc, const char** argv, Tcl_Interp* interp);
    static Zone defaultZone();

    std::vector<Target> targets;
    std::vector<Zone> zones;
    double originTime = std::numeric_limits<double>::quiet_NaN();
    double originX = 0.0;
    double originY = 0.0;
};

template <class Visit>
void EK500::forEachVisible(Visit visit) const {
    // The window every zone together spans, always around 0.
    float earliest = 0.0f, latest = 0.0f;
    for (const Zone& zone : zones) {
        if (zone.start.time < earliest)
            earliest = zone.start.time;
        if (zone.end.time > latest)
            latest = zone.end.time;
    }
    const float now = float(getLastIdleTime() - originTime);
    for (const Target& target : targets)
        if (target.time + earliest <= now && target.time + latest >= now)
            visit(target);
}
