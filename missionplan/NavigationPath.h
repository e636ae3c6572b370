// A planned route for a vessel: waypoints in route order, each with its
// speed, from which the path works out every leg's length, course,
// duration and cost, the arrival time at each waypoint and a corridor of
// fixed half-width around the track. While the scene time runs a marker
// (or the vessel loaded from the file the Tcl variable `vesselFile` names)
// moves along it; terrain strips ask it when the route passes a cell. The
// GUI's path-planning table mirrors it and takes edits back.
//
// The waypoints are the nodes of its time line: their times follow from
// the start time and the legs' durations, so the order of insertion times
// only decides where a waypoint goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <tcl.h>

#include "engine/scene/NavigationRoute.h"
#include "engine/scene/ObjectCollection.h"
#include "lines/TimeLine.h"
#include "missionplan/WaypointNode.h"
#include "utilities/Mortal.h"

class BasicVessel;
class ValueDrag;

class NavigationPath : public ObjectCollection, public TimeLine, public NavigationRoute {
public:
    // The default rates: a time charge per second (29998.08 a day) and a
    // fuel charge per second and squared metre per second.
    static constexpr float defaultDayRate = 0.3472f;
    static constexpr float defaultFuelRate = 0.01f;
    // Knots per metre per second as the table shows speeds; metres per
    // statute mile.
    static constexpr double knotsPerMetrePerSecond = 1.945945946;
    static constexpr double metresPerMile = 1609.344;
    // What a number may be where it enters (file, command, table): within
    // these a leg's duration, the arrival times and the costs stay finite
    // and printable, and waypoints 60 s apart keep apart.
    static constexpr double maxTime = 1e12;        // |start time|, seconds
    static constexpr double minSpeed = 1e-3;       // metres per second
    static constexpr double maxSpeed = 1e4;
    static constexpr double maxRate = 1e6;         // |cost rate| per second
    static constexpr double maxCoordinate = 1e10;  // |x|, |y|, |z|, corridor width
    // The words and their ranges, for the messages.
    static const char* const timeRange;
    static const char* const speedRange;
    static const char* const rateRange;
    static const char* const coordinateRange;
    static const char* const widthRange;
    static bool within(double value, double low, double high) {
        return value >= low && value <= high;  // NaN is neither
    }
    static bool isSpeed(double value) { return within(value, minSpeed, maxSpeed); }
    static bool isCoordinate(double value) { return within(value, -maxCoordinate, maxCoordinate); }

    // Loads the vessel `vesselFile` names, and becomes the scene's path.
    NavigationPath();
    ~NavigationPath() override;

    const char* className() const override { return "NavigationPath"; }
    static Object* create();
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    // --- the route ---
    // A waypoint at the default speed; null when it moved the last one
    // (same time) or was refused (not finite).
    WaypointNode* addWaypoint(double time, double x, double y, double z);
    bool addWaypointAt(double time, double x, double y, double z) override;
    // Places the node (the path owns it from here on); keepSpeed keeps
    // the node's own speed. The new entry, or null when the node moved
    // the last waypoint instead (then deleted) or was refused (deleted).
    Entry* insert(double time, WaypointNode* node, double x, double y, double z, bool keepSpeed);
    // Recomputes the legs around the entry's waypoint, the arrival times
    // after it, the corridor there and the totals.
    void updateLeg(Entry* entry);
    void updateAllLegs();
    // The corridor corners over the range of entries (null: the ends).
    void updateCorridor(Entry* first = nullptr, Entry* last = nullptr);

    // The time at which the route passes (x, y); NaN where no leg's
    // corridor holds it. Overlapping corridors answer the earlier leg.
    double timeAtPosition(const double point[3]) override;
    // out[j * columns + i] = timeAtPosition(i * cellSize, j * cellSize),
    // unless version already equals the corridor's version; version then
    // takes it.
    void fillTimeGrid(double* out, float cellSize, int columns, int rows, int& version);
    // The place, leg and distance still to go at the time; false outside
    // the route. out's point must be given.
    bool waypointAt(double time, WaypointNode& out);

    WaypointNode* waypoint(int index) const {  // 1-based
        return static_cast<WaypointNode*>(getNodeByIndex(index));
    }
    int waypointCount() const { return static_cast<int>(size()); }
    static WaypointNode* waypointOf(const Entry* entry) {
        return static_cast<WaypointNode*>(nodeOf(entry));
    }

    // --- posable-state wrappers (the point handle's editPoint) ---
    // Moves the waypoint and updates its legs.
    void storeWrapper(PosableStateWrapper* wrapper, std::uint32_t& mask) override;
    // A waypoint before or after the wrapper's one (midway, or a leg's
    // length beyond the end).
    bool insertEntry(PosableStateWrapper* wrapper, bool before, int dimension) override;
    // Deletes the wrapper's waypoint; never the only one.
    bool deleteEntry(PosableStateWrapper* wrapper, int dimension) override;

    // --- the planning table ---
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;
    bool connectToTable(Tcl_Interp* interp);
    // Every cell of the table; null: the interpreter remembered at the
    // first connection (nothing without one).
    bool refreshTable(Tcl_Interp* interp = nullptr);
    // Takes the cell's value back into its waypoint; false when the cell
    // names nothing.
    bool updateFromTable(Tcl_Interp* interp, const char* arrayName, const char* cellName);
    // Both change the table only while it shows this route.
    bool insertTableRow(Tcl_Interp* interp, WaypointNode* waypoint);
    bool deleteTableRow(Tcl_Interp* interp, int row);
    // A deleted route's table empties (the GUI's closeNavPath) when it
    // shows this route.
    void markForDeletion() override;
    // The label, or the table row's number.
    static std::string waypointText(const WaypointNode* waypoint);
    // "  hhh:mm:ss".
    static std::string formatDuration(float seconds);

    // --- scene XML ---
    bool readsOwnElement() const override { return true; }
    Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid = -1) override;
    int WriteXML(FILE* out, const std::string& basePath) override;
    void WriteXMLAttributes(FILE* out) override;
    virtual void writeWaypoint(FILE* out, const WaypointNode* waypoint);
    // The path lives in scene XML only.
    int readFrom(FILE* in) override { return 0; }
    int writeKeywords(FILE* out) override { return 0; }

    // --- life in the scene ---
    void Idle(double time) override;
    void Draw(float detail, Window3D* window) override;
    // The refined pass draws the whole path at once (its children too).
    int DrawHighRes(int eye, Window3D* window) override;
    // A click selects the path; a press on a corridor edge drags the width
    // (answering true), any other press chooses the waypoint hit and goes on
    // to the point handle.
    bool picked(uint16_t kind, Event* event, const uint32_t* hit, int count) override;

    // --- state, for the GUI and tests ---
    float corridorWidth = 100.0f;
    float defaultSpeed = 2.57f;
    float zLevel = 0.0f;
    float dayCostRate = defaultDayRate;
    float fuelCostRate = defaultFuelRate;
    float getTotalDuration() const { return totalDuration; }
    float getTotalCost() const { return totalCost; }
    double getTotalLength() const { return totalLength; }
    int getCorridorVersion() const { return corridorVersion; }
    float getMarkerX() const { return markerX; }
    float getMarkerY() const { return markerY; }
    float getMarkerHeading() const { return markerHeading; }
    int getSelectedIndex() const { return selectedIndex; }
    bool isTableDirty() const { return tableDirty; }
    bool isTableConnected() const { return tableConnected; }
    ValueDrag* getCorridorDrag() const { return corridorDrag.get(); }
    // The vessel it follows is the one that replaced its own (a reload).
    void followSuccessors(const ObjectSuccession& succession) override;
    Object* getVesselObject() const { return vesselObject.get(); }

    // The array that mirrors the table: the GUI's own, whatever the path
    // is named ("row,column" cells).
    static constexpr const char* tableCells = "::pathPlan::cells";

private:
    // Length, heading, duration and cost of the leg from a to b.
    void computeLeg(WaypointNode& from, const WaypointNode& to);
    // Arrival times from the elapsed times; the first waypoint's time
    // stays.
    void retimeWaypoints();
    // Start time of the route (the first waypoint's time).
    double startTime() const { return getStartTime(); }
    double timeOf(std::size_t index) const;
    void setMarkerAt(const WaypointNode& waypoint);
    // The route's start moves to the time; the arrival times follow.
    bool setStartTime(double time);
    // A row numbered r, tagged by its parity.
    bool addTableRow(Tcl_Interp* interp, int r);
    void closeTable();
    // "startTime", "dayRate", "fuelRate" and "corridor".
    int numberCommand(const char* name, int argc, const char** argv, Tcl_Interp* interp);
    void raiseSelected();
    void drawStrips();
    void drawEdge(bool left, bool track);

    Watch<Object> vesselObject;
    std::string vesselFileName;
    Watch<BasicVessel> vessel;
    float markerHeading = 0.0f;
    bool tableFrozen = false;
    float markerX = 0.0f;
    float markerY = 0.0f;
    float totalDuration = 0.0f;
    float totalCost = 0.0f;
    double totalLength = 0.0;
    double idleTime = 0.0;
    bool idled = false;
    int nextTableRow = 1;
    int corridorVersion = 0;
    bool corridorChanged = false;
    std::unique_ptr<ValueDrag> corridorDrag;
    Tcl_Interp* tableInterp = nullptr;
    bool tableConnected = false;
    bool tableDirty = true;
    std::size_t idleCursor = 0;
    int selectedIndex = -1;
    WaypointNode* selectedWaypoint = nullptr;
};
