/*
 * Keeps a route as timed waypoints and derives its legs, costs, corridor and a Tcl table from
 * them. Waypoints from addWaypoint, insertEntry and LoadXML all pass through insert. After an
 * insertion, move or deletion, updateLeg computes the legs around the waypoint, then the corridor,
 * the totals and last the entry times. Those times follow from leg length and speed, so a changed
 * position or speed needs an updateLeg call before timeAtPosition or waypointAt can answer for it.
 * WriteXML stores settings, start time, positions, speeds and labels, and LoadXML rebuilds the
 * rest.
 */
#include "missionplan/NavigationPath.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/pose/PosableStateWrapper.h"
#include "engine/scene/ObjectSuccession.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ToglWindow.h"
#include "interactors/ValueDrag.h"
#include "kelp/Xml.h"
#include "kelp/XmlEscape.h"
#include "ledgerline/Logger.h"
#include "lines/Line.h"
#include "objects/BasicVessel.h"

namespace {

ObjectTypeInfo* navigationPathType = nullptr;

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double degreesPerRadian = 180.0 / 3.141592653589793;
constexpr float radiansPerDegree = 0.017453292f;

// The attribute as a number from low to high: true with the value when it
// is one; a present attribute that is not one is reported, naming the word
// and what it must be, and left (false).
bool numberAttribute(kelp::Xml& xml, const char* name, double low, double high,
                     const char* range, const char* otherwise, double& value) {
    // The text is fetched first to tell an absent attribute, which is passed over silently, from a
    // present one that is no number or out of range, which is logged.
    std::string text;
    if (!xml.getString(text, name))
        return false;
    double read = 0.0;
    if (xml.getDouble(read, name) && NavigationPath::within(read, low, high)) {
        value = read;
        return true;
    }
    theLog() << "NavigationPath: " << xml.nodeName() << " " << name << "=\"" << text
             << "\" is not " << range << "; " << otherwise << complete;
    return false;
}

}  // namespace

const char* const NavigationPath::timeRange = "a time from -1e12 to 1e12 seconds";
const char* const NavigationPath::speedRange = "a speed from 0.001 to 10000 m/s";
const char* const NavigationPath::rateRange = "a rate from -1e6 to 1e6";
const char* const NavigationPath::coordinateRange = "a number from -1e10 to 1e10";
const char* const NavigationPath::widthRange = "a width from 0 to 1e10";

Object* NavigationPath::create() { return new NavigationPath; }

void NavigationPath::registerType() {
    if (!navigationPathType)
        navigationPathType = ObjectTypeRegistry::registerType(
            "NavigationPath", "", &NavigationPath::create, ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* NavigationPath::getTypeInfo() { return navigationPathType; }

NavigationPath::NavigationPath()
    : ObjectCollection(true, 0x103),
      corridorDrag(std::make_unique<ValueDrag>(&corridorWidth, 0.0f, 0.0f)) {
    setEditable(true);
    // The path draws its own waypoint handles.
    setHasPointHandle(false);
    // A selected path is still picked, for its handles and edges.
    setPickBodyWhenSelected(true);
    corridorDrag->setChangedFlag(&corridorChanged);
    corridorDrag->setNonNegative(true);
    if (Tcl_Interp* tcl = ToglWindow::getMainInterp()) {
        // The loaded object belongs to the path whatever its type, so vesselObject keeps it for
        // the destructor; vessel is null when it is not a BasicVessel.
        if (const char* file = Tcl_GetVar2(tcl, "vesselFile", nullptr, TCL_GLOBAL_ONLY)) {
            vesselFileName = file;
            if (Object* loaded = LoadXMLFile(vesselFileName)) {
                vesselObject = loaded;
                vessel = dynamic_cast<BasicVessel*>(loaded);
            }
        }
    }
    if (Scene3D* scene = Scene3D::instance())
        scene->setNavigationPath(this);
}

NavigationPath::~NavigationPath() {
    // The table first, while the route still answers as the one it shows;
    // then watchers (the scene, terrain strips) learn of the death.
    closeTable();
    declareDead();
    // The vessel the path loaded goes with it.
    if (Object* own = vesselObject.get())
        own->release();
    if (tableInterp)
        Tcl_Release(tableInterp);
}

// --- the route ---

WaypointNode* NavigationPath::addWaypoint(double time, double x, double y, double z) {
    auto* node = new WaypointNode;
    Entry* entry = insert(time, node, x, y, z, false);
    return entry ? waypointOf(entry) : nullptr;
}

bool NavigationPath::addWaypointAt(double time, double x, double y, double z) {
    const std::size_t before = size();
    addWaypoint(time, x, y, z);
    return size() > before;
}

// Takes ownership of node: it is deleted when a number is refused and when no new entry results,
// so a caller must not touch it after a null return. keepSpeed leaves the speed the caller has
// set; otherwise the default replaces it.
TimeSequence::Entry* NavigationPath::insert(double time, WaypointNode* node, double x, double y,
                                            double z, bool keepSpeed) {
    if (!node)
        return nullptr;
    if (!std::isfinite(time) || !isCoordinate(x) || !isCoordinate(y) || !isCoordinate(z)) {
        delete node;
        return nullptr;
    }
    if (!keepSpeed)
        node->speed = defaultSpeed;
    node->elapsed = 0.0f;
    node->label.clear();
    node->legCost = 0.0f;
    node->tableRow = nextTableRow;
    Tcl_Interp* tcl = ToglWindow::getMainInterp();
    const bool sameTime = !empty() && time == getEndTime();
    // A waypoint that only moves the last one gets no row of its own.
    if (!sameTime) {
        if (!tcl)
            ++nextTableRow;
        else if (!insertTableRow(tcl, node))
            std::fputs("tcl evaluation failed: NavigationPath::insert()\n", stderr);
    }
    Entry* entry = appendNode(time, node, x, y, z);
    // zLevel follows the latest waypoint, and insertEntry uses it as the height of the waypoint it
    // adds.
    zLevel = static_cast<float>(z);
    const double place[3] = {x, y, z};
    extendToTrackPoint(place);
    extendTimeRange(time);
    if (!entry) {
        // The last waypoint moved there instead.
        delete node;
        if (!empty())
            updateLeg(getTail());
        return nullptr;
    }
    updateLeg(entry);
    return entry;
}

void NavigationPath::computeLeg(WaypointNode& from, const WaypointNode& to) {
    // Only x and y count; height adds nothing to a leg. From (0, 0) to (300, 400) at speed 5 the
    // length is 500, the heading about 53.13 degrees counted from x towards y, and the duration
    // 100 seconds. The cost is then 100 times dayCostRate plus 100 * 25 = 2500 times fuelCostRate.
    // The speed divides, so it must not be zero.
    const double dx = to.x() - from.x();
    const double dy = to.y() - from.y();
    from.legLength = std::sqrt(static_cast<float>(dx * dx + dy * dy));
    from.heading = static_cast<float>(std::atan2(dy, dx) * degreesPerRadian);
    from.sinHeading = std::sin(from.heading * radiansPerDegree);
    from.cosHeading = std::cos(from.heading * radiansPerDegree);
    from.legDuration = from.legLength / from.speed;
    const double d = from.legDuration;
    const double s = from.speed;
    from.legCost = static_cast<float>(d * dayCostRate + d * s * s * fuelCostRate);
}

double NavigationPath::timeOf(std::size_t index) const {
    const Entry* entry = entryAt(index);
    return entry ? entry->getTime() : notANumber;
}

void NavigationPath::retimeWaypoints() {
    const std::size_t count = size();
    if (count < 2)
        return;
    // The first waypoint keeps its time and the others are set from it: a start of 100 and legs of
    // 60 and 30 seconds give elapsed times of 60 and 90, so the entries move to 160 and 190.
    const double start = startTime();
    std::vector<double> times(count - 1);
    for (std::size_t i = 1; i < count; ++i)
        times[i - 1] = start + waypointOf(entryAt(i))->elapsed;
    retime(1, times.data(), times.size());
}

// The incoming leg comes first, because a waypoint's elapsed time is the previous one's plus that
// leg's duration. The outgoing leg follows, and the change runs on through the later waypoints.
// The corridor needs the new headings and retimeWaypoints the new elapsed times, so both come
// after. An entry that is not in the route is ignored.
void NavigationPath::updateLeg(Entry* entry) {
    if (!contains(entry))
        return;
    if (!tableConnected) {
        if (Tcl_Interp* tcl = ToglWindow::getMainInterp())
            connectToTable(tcl);
        tableConnected = true;
    }
    Entry* previous = before(entry);
    Entry* next = after(entry);
    WaypointNode* w = waypointOf(entry);
    if (previous) {
        WaypointNode* p = waypointOf(previous);
        computeLeg(*p, *w);
        w->elapsed = p->elapsed + p->legDuration;
    }
    if (next) {
        computeLeg(*w, *waypointOf(next));
        for (Entry* e = next; e; e = after(e)) {
            const WaypointNode* p = waypointOf(before(e));
            waypointOf(e)->elapsed = p->elapsed + p->legDuration;
        }
    } else {
        // The last waypoint has no leg of its own. It borrows the heading before it, so its
        // corners stand square to the incoming leg, and adds nothing to length, time or cost. A
        // lone waypoint faces along x.
        const WaypointNode* p = previous ? waypointOf(previous) : nullptr;
        w->heading = p ? p->heading : 0.0f;
        w->sinHeading = p ? p->sinHeading : 0.0f;
        w->cosHeading = p ? p->cosHeading : 1.0f;
        w->legLength = 0.0f;
        w->legDuration = 0.0f;
        w->legCost = 0.0f;
    }
    updateCorridor(previous ? previous : getHead(), next ? next : getTail());
    totalLength = 0.0;
    totalCost = 0.0f;
    totalDuration = 0.0f;
    for (std::size_t i = 0; i < size(); ++i) {
        const WaypointNode* n = waypointOf(entryAt(i));
        if (i + 1 < size())
            totalLength += n->legLength;
        totalCost += n->legCost;
        totalDuration += n->legDuration;
    }
    waypointOf(getHead())->elapsed = 0.0f;
    retimeWaypoints();
    corridorChanged = false;
    if (tableConnected && !tableFrozen)
        tableDirty = true;
}

void NavigationPath::updateAllLegs() {
    // Runs from last to first, so the final call, on the first waypoint, carries elapsed times
    // over legs that are all computed. Testing before the decrement ends an empty route at once,
    // though the index is unsigned.
    for (std::size_t i = size(); i-- > 0;)
        updateLeg(entryAt(i));
}

void NavigationPath::updateCorridor(Entry* first, Entry* last) {
    if (empty())
        return;
    if (!first)
        first = getHead();
    if (!last)
        last = getTail();
    const std::size_t from = indexOf(first);
    const std::size_t to = indexOf(last);
    if (from == npos || to == npos)
        return;
    for (std::size_t i = from; i <= to; ++i) {
        WaypointNode* w = waypointOf(entryAt(i));
        const WaypointNode* q = i > 0 ? waypointOf(entryAt(i - 1)) : nullptr;
        float a, b;
        if (q) {
            // The corners lie on the line that halves the angle between the way back and the way
            // on; a is its direction and b its angle from the way back. Dividing by the sine of b
            // lengthens the mitre so that both edges stay corridorWidth from the legs. Headings 0
            // and then 90 with width 10 give a = 135, b = -45 and r = -14.14: left corner at (-10,
            // 10), right at (10, -10) from the waypoint.
            a = (q->heading + 180.0f + w->heading) / 2.0f;
            b = a - (q->heading + 180.0f);
        } else {
            // Without an incoming leg the corners stand square to the outgoing one. With heading 0
            // and width 10, r is -10 and the left corner lies 10 up in y.
            a = w->heading + 90.0f;
            b = -90.0f;
        }
        float sinB = std::sin(b * radiansPerDegree);
        // A turn straight back has no mitre: both corners stand square to
        // the incoming leg.
        if (q && std::fabs(sinB) < 1e-6f) {
            a = q->heading + 90.0f;
            sinB = -1.0f;
        }
        const double r = corridorWidth / sinB;
        const double dx = std::cos(a * radiansPerDegree) * r;
        const double dy = std::sin(a * radiansPerDegree) * r;
        w->leftCorner[0] = w->x() - dx;
        w->leftCorner[1] = w->y() - dy;
        w->rightCorner[0] = w->x() + dx;
        w->rightCorner[1] = w->y() + dy;
    }
    if (++corridorVersion < 0)
        corridorVersion = 0;
}

double NavigationPath::timeAtPosition(const double point[3]) {
    const std::size_t count = size();
    if (count == 0 || !point)
        return notANumber;
    const double width = corridorWidth;
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const WaypointNode* w = waypointOf(entryAt(i));
        const double dx = point[0] - w->x();
        const double dy = point[1] - w->y();
        // The leg's unit direction splits the offset into a distance along the leg and one to its
        // left. For a leg from (0, 0) to (100, 0), timed 0 to 50, the point (25, 3) has along 25,
        // lateral 3 and time 12.5.
        const double along = w->cosHeading * dx + w->sinHeading * dy;
        const double lateral = w->cosHeading * dy - w->sinHeading * dx;
        // Up to one width before a leg still counts and gives its start time; the far end is left
        // to the next leg. With the return for along <= 0, this keeps a leg of zero length from
        // reaching the division. Where the corridor overlaps itself, the earliest fitting leg
        // wins.
        if (lateral < -width || lateral > width || along < -width || !(along < w->legLength))
            continue;
        const double t = timeOf(i);
        if (along <= 0.0)
            return t;
        return t + (timeOf(i + 1) - t) * along / w->legLength;
    }
    return notANumber;
}

void NavigationPath::fillTimeGrid(double* out, float cellSize, int columns, int rows,
                                  int& version) {
    // The caller keeps version between calls, and the grid is filled only when the corridor has
    // changed since. A caller that changes the cell size or the grid's dimensions must therefore
    // pass a different version too. With 10 columns, i = 3 and j = 2 land in out[23]; points off
    // the corridor hold NaN.
    if (version == corridorVersion || !out)
        return;
    double point[3] = {0.0, 0.0, 0.0};
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i) {
            point[0] = i * double(cellSize);
            point[1] = j * double(cellSize);
            out[std::size_t(j) * std::size_t(columns) + std::size_t(i)] = timeAtPosition(point);
        }
    version = corridorVersion;
}

bool NavigationPath::waypointAt(double time, WaypointNode& out) {
    double fraction = 0.0;
    TimeLineNode* next = nullptr;
    double position[3];
    auto* earlier = static_cast<WaypointNode*>(interpolatePosition(time, fraction, next, position));
    // out must bring its own point, which is written into, not replaced. Its legLength becomes the
    // rest of the leg: a quarter of the way along 400, it is 300. Elapsed time, duration and cost
    // are left as they were.
    if (!earlier || !out.point)
        return false;
    out.point->x = position[0];
    out.point->y = position[1];
    out.point->z = position[2];
    out.heading = earlier->heading;
    out.sinHeading = earlier->sinHeading;
    out.cosHeading = earlier->cosHeading;
    out.speed = earlier->speed;
    out.legLength = static_cast<float>((1.0 - fraction) * earlier->legLength);
    out.leftCorner[0] = out.rightCorner[0] = position[0];
    out.leftCorner[1] = out.rightCorner[1] = position[1];
    out.label.clear();
    return true;
}

// --- wrappers ---

void NavigationPath::storeWrapper(PosableStateWrapper* wrapper, std::uint32_t& mask) {
    // The base class stores first, and only a mask that is not zero afterwards leads to new legs.
    // The wrapper's index counts from 1, entryAt from 0.
    TimeLine::storeWrapper(wrapper, mask);
    if (mask != 0)
        updateLeg(entryAt(static_cast<std::size_t>(wrapper->getIndexInteger(0)) - 1));
}

bool NavigationPath::insertEntry(PosableStateWrapper* wrapper, bool before, int dimension) {
    (void)dimension;
    const int index = wrapper ? wrapper->getIndexInteger(0) : 0;
    WaypointNode* c = waypoint(index);
    if (!c)
        return false;
    Entry* entry = entryAt(static_cast<std::size_t>(index) - 1);
    Entry* b = TimeSequence::before(entry);
    Entry* n = after(entry);
    const double tc = entry->getTime();
    double time, x, y;
    auto alone = [&](double sign) {
        const double step = c->speed * 60.0 / 1.414;
        time = tc + sign * 60.0;
        x = c->x() + step;
        y = c->y() + step;
    };
    // Between two waypoints the new one takes the middle in time and place; at an end it mirrors
    // the neighbour through the current waypoint. At time 100 with the previous one at 40, a
    // waypoint before gets 70, and one after the last gets 160. Past the first waypoint these
    // times hold only until updateLeg derives them again.
    if (before) {
        if (b) {
            const WaypointNode* p = waypointOf(b);
            time = (b->getTime() + tc) / 2.0;
            x = (p->x() + c->x()) / 2.0;
            y = (p->y() + c->y()) / 2.0;
        } else if (n) {
            const WaypointNode* q = waypointOf(n);
            time = tc - (n->getTime() - tc);
            x = c->x() + (c->x() - q->x());
            y = c->y() + (c->y() - q->y());
        } else {
            alone(-1.0);
        }
    } else {
        if (n) {
            const WaypointNode* q = waypointOf(n);
            time = (tc + n->getTime()) / 2.0;
            x = (c->x() + q->x()) / 2.0;
            y = (c->y() + q->y()) / 2.0;
        } else if (b) {
            const WaypointNode* p = waypointOf(b);
            time = tc + (tc - b->getTime());
            x = c->x() + (c->x() - p->x());
            y = c->y() + (c->y() - p->y());
        } else {
            alone(1.0);
        }
        selectedIndex = index;
        selectedWaypoint = c;
    }
    addWaypoint(time, x, y, zLevel);
    idleCursor = 0;
    return true;
}

bool NavigationPath::deleteEntry(PosableStateWrapper* wrapper, int dimension) {
    (void)dimension;
    const int index = wrapper ? wrapper->getIndexInteger(0) : 0;
    WaypointNode* c = waypoint(index);
    // The only waypoint of a route cannot be deleted, so keep below finds a neighbour.
    if (!c || size() < 2)
        return false;
    Entry* entry = entryAt(static_cast<std::size_t>(index) - 1);
    Entry* keep = after(entry) ? after(entry) : TimeSequence::before(entry);
    // While frozen, updateLeg does not mark the table dirty. The selection is cleared and the time
    // read before dropEntry, since neither the entry nor its waypoint may be used after it.
    tableFrozen = true;
    if (selectedWaypoint == c) {
        selectedWaypoint = nullptr;
        selectedIndex = -1;
    }
    const bool wasFirst = entry == getHead();
    const double firstTime = entry->getTime();
    dropEntry(entry);
    if (wasFirst) {
        // The route keeps its start time.
        const double start[1] = {firstTime};
        retime(0, start, 1);
    }
    updateLeg(keep);
    idleCursor = 0;
    tableFrozen = false;
    // The row goes before the cells are written: the table moves the
    // cells below a deleted row up, and would move the fresh ones too.
    Tcl_Interp* tcl = ToglWindow::getMainInterp();
    if (tcl && !deleteTableRow(tcl, index))
        std::fputs("tcl evaluation failed: NavigationPath::deleteValue()\n", stderr);
    refreshTable();
    return true;
}

// --- scene XML ---

Object* NavigationPath::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    if (!Object::LoadXML(xml, baseDirectory, sceneNcid))
        return nullptr;
    // Each number out of its range is reported and the field keeps its
    // value.
    double number = 0.0;
    if (numberAttribute(xml, "corridorWidth", 0.0, maxCoordinate, widthRange, "kept", number))
        corridorWidth = static_cast<float>(number);
    if (numberAttribute(xml, "defaultSpeed", minSpeed, maxSpeed, speedRange, "kept", number))
        defaultSpeed = static_cast<float>(number);
    if (numberAttribute(xml, "zLevel", -maxCoordinate, maxCoordinate, coordinateRange, "kept",
                        number))
        zLevel = static_cast<float>(number);
    if (numberAttribute(xml, "dayCostRate", -maxRate, maxRate, rateRange, "kept", number))
        dayCostRate = static_cast<float>(number);
    if (numberAttribute(xml, "fuelCostRate", -maxRate, maxRate, rateRange, "kept", number))
        fuelCostRate = static_cast<float>(number);
    double start = 0.0;
    numberAttribute(xml, "startTime", -maxTime, maxTime, timeRange, "the route starts at 0",
                    start);
    if (xml.childNode()) {
        do {
            if (xml.nodeName() != "Waypoint")
                continue;
            double position[3] = {0.0, 0.0, 0.0};
            std::string place;
            if (!xml.getString(place, "position")) {
                theLog() << "NavigationPath: a Waypoint without a position stands at 0 0 0"
                         << complete;
            } else if (!xml.getDoubleTriple(position, "position") || !isCoordinate(position[0]) ||
                       !isCoordinate(position[1]) || !isCoordinate(position[2])) {
                theLog() << "NavigationPath: Waypoint position=\"" << place
                         << "\" is not three of " << coordinateRange
                         << "; the waypoint is left out" << complete;
                continue;
            }
            double waypointSpeed = defaultSpeed;
            numberAttribute(xml, "speed", minSpeed, maxSpeed, speedRange,
                            "it takes the default speed", waypointSpeed);
            std::string label;
            xml.getString(label, "label");
            auto* node = new WaypointNode;
            node->speed = static_cast<float>(waypointSpeed);
            // A later waypoint needs a time past the end, or insert would take it for a move of
            // the last one. The 60 seconds are provisional: with a start of 0 and a first leg of
            // 500 at speed 5, updateLeg puts the second waypoint at 100.
            const double time = empty() ? start : getEndTime() + 60.0;
            Entry* entry = insert(time, node, position[0], position[1], position[2], true);
            // insert clears the label, so it is set afterwards, and a connected table must be
            // written again to show it.
            if (entry && !label.empty()) {
                waypointOf(entry)->label = label;
                tableDirty = tableConnected;
            }
        } while (xml.nextNode());
    }
    xml.parentNode();
    return this;
}

void NavigationPath::followSuccessors(const ObjectSuccession& succession) {
    ObjectCollection::followSuccessors(succession);
    if (Object* next = succession.successorOf(vesselObject.get()))
        vesselObject = next;
}

int NavigationPath::WriteXML(FILE* out, const std::string& basePath) {
    (void)basePath;
    std::fputs("<Object type=\"NavigationPath\" ", out);
    WriteXMLAttributes(out);
    std::fputs(">\n", out);
    for (std::size_t i = 0; i < size(); ++i)
        writeWaypoint(out, waypointOf(entryAt(i)));
    std::fputs("</Object>\n", out);
    // The stream's error flag stays set once a write has failed, so one test here stands for the
    // calls above.
    return ferror(out) ? -1 : 0;
}

void NavigationPath::WriteXMLAttributes(FILE* out) {
    Object::WriteXMLAttributes(out);
    std::fprintf(out, "corridorWidth=\"%f\" ", corridorWidth);
    std::fprintf(out, "defaultSpeed=\"%f\" ", defaultSpeed);
    std::fprintf(out, "zLevel=\"%f\" ", zLevel);
    std::fprintf(out, "dayCostRate=\"%f\" ", dayCostRate);
    std::fprintf(out, "fuelCostRate=\"%f\" ", fuelCostRate);
    // A path without waypoints has no start: it writes none.
    if (!empty())
        std::fprintf(out, "startTime=\"%f\" ", startTime());
}

void NavigationPath::writeWaypoint(FILE* out, const WaypointNode* waypoint) {
    // The time is not written, as LoadXML works it out from startTime, positions and speeds. The
    // label is escaped because a quote in it would end the attribute early.
    std::fprintf(out, "<Waypoint position=\"%f %f %f\" ", waypoint->x(), waypoint->y(),
                 waypoint->z());
    std::fprintf(out, "speed=\"%f\" ", waypoint->speed);
    if (!waypoint->label.empty())
        std::fprintf(out, "label=\"%s\" ", kelp::xmlEscape(waypoint->label).c_str());
    std::fputs("/>\n", out);
}
