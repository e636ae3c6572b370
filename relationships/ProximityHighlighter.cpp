/*
 * Finds the closest pair of operands in a table of distances and turns it into a box pose, a
 * proximity state and events. The table's upper triangle holds the distances, its diagonal the row
 * minima, and nearest the columns they came from. Operand changes pass through updateOperand or
 * recomputeAll, then derivePair, then afterUpdate, which runs highlight before reporting a new
 * pair. While loading is set the table waits for finishLoading. Event handlers may end the object,
 * so Watch checks follow the events.
 */
#include "relationships/ProximityHighlighter.h"

#include <tcl.h>

#include <GL/gl.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/base/ScriptNumber.h"
#include "engine/events/EventType.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "kelp/Xml.h"

namespace {

const char* const highlighterKeywords[] = {"PROJECT", "LOCAL_ORIGIN", "REVERSED_XY", "DEGRADATION",
                                           "ON",      "OFF",          "N_RECORDS",   "THRESHOLD",
                                           "TRACKING", ""};
// Positions in highlighterKeywords, counted from 0, on which parseKeyword switches: array and enum
// must change together.
enum { OFF_KEY = 5, THRESHOLD_KEY = 7, TRACKING_KEY = 8 };
constexpr std::uint32_t TRANSLATION = 0x1500;

ObjectTypeInfo* highlighterType = nullptr;

Object* makeHighlighter() { return new ProximityHighlighter(); }

const double* positionOf(PosableStateBase* posable) {
    static const double origin[3] = {0, 0, 0};
    const double* xyz = posable ? posable->getPosition(CompositeObject::CURRENT_POSITION) : nullptr;
    return xyz ? xyz : origin;
}

// Distances are computed in double and kept as floats.
float distanceBetween(const double* a, const double* b) {
    const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

std::string formatted(const char* format, double value) {
    // The longest threshold, -FLT_MAX as %f, takes 47 characters and fits.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

void ProximityHighlighter::registerType() {
    if (!highlighterType)
        highlighterType = ObjectTypeRegistry::registerType(
            "ProximityHighlighter", "proximity", &makeHighlighter, ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* ProximityHighlighter::getTypeInfo() { return highlighterType; }

ProximityHighlighter::ProximityHighlighter() : CompositeObject(nullptr, PICK_CLICK) {
    setFileType("PROXIMITY_HIGHLIGHTER", 1, 0);
    setKeywords(highlighterKeywords);
    outputMask = 0x10001500;
    // This mask includes the TRANSLATION bits, so a new highlighter starts out tracking.
    inputMask = 0x10001515;
}

// Tracking has no field of its own: it is the TRANSLATION bits of inputMask, which isTracking
// tests.
void ProximityHighlighter::setTracking(bool on) {
    if (on) {
        inputMask |= TRANSLATION;
    } else {
        inputMask &= ~TRANSLATION;
        visible = 0;
    }
}

// ---------------------------------------------------------------------------
// The table

std::string ProximityHighlighter::refuseOperand(PosableStateBase*) {
    // Room for one more: the table's side must exceed the operand count.
    const std::size_t needed = static_cast<std::size_t>(operandCount()) + 1;
    const std::size_t have = static_cast<std::size_t>(capacity);
    if (have > needed)
        return {};
    std::size_t least = have;
    // With capacity 5 and a fifth operand coming, needed is 5, so least becomes 10.
    while (least <= needed)
        least += 5;
    const auto bytesFor = [](std::size_t side) {
        return side * side * sizeof(float) + side * sizeof(int);
    };
    // Growing by half keeps a long run of additions from remaking the
    // table every fifth operand; near the cap only what is needed.
    const std::size_t most = tableCapBytes();
    std::size_t side = std::max(least, have + have / 2);
    if (bytesFor(side) > most)
        side = least;
    if (bytesFor(side) > most) {
        char text[200];
        std::snprintf(text, sizeof text,
                      "A proximity highlighter of %zu operands would need %zu MiB for its "
                      "distances; it takes at most %zu MiB",
                      needed, bytesFor(side) >> 20, most >> 20);
        return text;
    }
    // Both arrays are built before either is swapped in, so running out of memory leaves the old
    // table, nearest and capacity matching.
    try {
        std::vector<float> freshTable(side * side, 0.0f);
        std::vector<int> freshNearest(side, -1);
        table.swap(freshTable);
        nearest.swap(freshNearest);
    } catch (const std::bad_alloc&) {
        return "Not enough memory for the distances of " + std::to_string(needed) + " operands";
    }
    capacity = static_cast<int>(side);
    // The new table holds zeros, not the old distances, so updateOperand must fall back on
    // recomputeAll until this is cleared.
    tableStale = true;
    return {};
}

// The strict comparison lets the lowest j win a tie, an order updateOperand has to match. A row
// with no distance below the cap gets the cap as its minimum and i + 1 as a placeholder, so
// nearest has meaning only where the diagonal is below the cap.
void ProximityHighlighter::searchRow(int i) {
    const int count = operandCount();
    float best = cap();
    int found = i + 1;
    for (int j = i + 1; j < count; ++j) {
        const float d = distance(i, j);
        if (d < best) {
            best = d;
            found = j;
        }
    }
    distance(i, i) = best;
    nearest[static_cast<std::size_t>(i)] = found;
}

// On equal minima the lowest row wins. If no row is below the cap, as with a threshold of zero or
// less, both indices become -1 and closestDistance holds the cap.
void ProximityHighlighter::derivePair() {
    const int count = operandCount();
    float best = cap();
    int a = -1;
    for (int i = 0; i < count; ++i)
        if (distance(i, i) < best) {
            best = distance(i, i);
            a = i;
        }
    closestDistance = best;
    closestA = a;
    closestB = a >= 0 ? nearest[static_cast<std::size_t>(a)] : -1;
}

void ProximityHighlighter::recomputeAll() {
    const int count = operandCount();
    // Rows and the spare nearest slot need a side larger than the operand count; otherwise there
    // is no pair.
    if (capacity <= count) {
        closestA = closestB = -1;
        return;
    }
    std::vector<const double*> at(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        at[static_cast<std::size_t>(i)] = positionOf(operand(i));
    for (int i = 0; i < count; ++i) {
        const double* from = at[static_cast<std::size_t>(i)];
        for (int j = i + 1; j < count; ++j)
            distance(i, j) = distanceBetween(from, at[static_cast<std::size_t>(j)]);
        searchRow(i);
    }
    for (int i = count; i < capacity; ++i)
        nearest[static_cast<std::size_t>(i)] = -1;
    tableStale = false;
    derivePair();
}

// Reaches the result of recomputeAll by touching only what depends on k. Rows after k hold no
// distance to it, since only j > i is stored: with 5 operands and k = 2 the entries are (0,2),
// (1,2), (2,3) and (2,4).
void ProximityHighlighter::updateOperand(int k) {
    const int count = operandCount();
    if (tableStale || capacity <= count || k < 0 || k >= count) {
        recomputeAll();
        return;
    }
    const float limit = cap();
    const double* moved = positionOf(operand(k));
    for (int i = 0; i < k; ++i) {
        const float d = distanceBetween(positionOf(operand(i)), moved);
        distance(i, k) = d;
        float& least = distance(i, i);
        int& closest = nearest[static_cast<std::size_t>(i)];
        if (!(least < limit)) {
            // The row had none: k is its only candidate.
            if (d < limit) {
                least = d;
                closest = k;
            }
        } else if (closest == k) {
            // Still the first minimum when it came no farther; else the
            // row is searched again.
            if (d <= least) {
                least = d;
            } else {
                searchRow(i);
            }
        } else if (d < least || (d == least && k < closest)) {
            // A tie goes to the lower index, as in searchRow: at equal distance column 2 takes
            // over from column 4.
            least = d;
            closest = k;
        }
    }
    for (int j = k + 1; j < count; ++j)
        distance(k, j) = distanceBetween(moved, positionOf(operand(j)));
    searchRow(k);
    // Index count is valid because capacity was checked to exceed it.
    nearest[static_cast<std::size_t>(count)] = -1;
    derivePair();
}

// ---------------------------------------------------------------------------
// Highlight and state

void ProximityHighlighter::highlight() {
    // Without a pose of its own or a valid pair, the highlighter leaves pose and state untouched.
    const int count = operandCount();
    PosableStateBase* own = getPosableState();
    if (!own || closestA < 0 || closestB < 0 || closestA >= count || closestB >= count)
        return;
    PosableStateBase* a = operand(closestA);
    PosableStateBase* b = operand(closestB);
    double pa[3], pb[3];
    std::copy(positionOf(a), positionOf(a) + 3, pa);
    std::copy(positionOf(b), positionOf(b) + 3, pb);

    Watch<ProximityHighlighter> self(this);
    own->beginChange();
    if (isTracking()) {
        // For a pair 10 apart the box sits midway with radius 5, and the scale below becomes 5 /
        // 0.25 = 20.
        own->setPositionXYZ((pa[0] + pb[0]) / 2, (pa[1] + pb[1]) / 2, (pa[2] + pb[2]) / 2,
                            CURRENT_POSITION);
        radius = closestDistance / 2;
    } else {
        double centre[3];
        std::copy(positionOf(own), positionOf(own) + 3, centre);
        // The box keeps its place, so the farther operand decides: distances 3 and 8 give radius
        // 8.
        radius = std::max(distanceBetween(centre, pa), distanceBetween(centre, pb));
    }
    if (radius < 1.0f)
        radius = 1.0f;
    // Only a real change is reported: most moves leave the box as it was.
    if (own->getScale(CURRENT_SCALE) != radius / 0.25)
        own->setScale(radius / 0.25, CURRENT_SCALE);
    own->endChange();
    // Ending the change can end this highlighter, so no member is read before this test.
    if (!self)
        return;

    // One event per change of state, each with the pair; the second of
    // two goes out only while the pair still exists.
    struct Step {
        int state;
        int code;
    };
    // Two steps at most: a jump between far and close passes through state 1 and raises both
    // events.
    Step steps[2];
    int stepCount = 0;
    const double d = closestDistance;
    const double t = threshold;
    // With a threshold of 60, the state falls to 0 beyond 66, and becomes 2 below 30. From 30 up
    // to 60, state 0 rises to 1, while state 2 drops to 1 only above 33. From 60 to 66 no branch
    // applies, so small moves around a limit raise no run of events.
    if (d > 1.1 * t) {
        if (state == 2)
            steps[stepCount++] = {1, getOutOfCloseProximityEventType()};
        if (state >= 1)
            steps[stepCount++] = {0, getOutOfProximityEventType()};
    } else if (d >= t / 2 && d < t) {
        if (state == 0)
            steps[stepCount++] = {1, getInProximityEventType()};
        else if (state == 2 && d > 0.55 * t)
            steps[stepCount++] = {1, getOutOfCloseProximityEventType()};
    } else if (d < t / 2) {
        if (state == 0)
            steps[stepCount++] = {1, getInProximityEventType()};
        if (state <= 1)
            steps[stepCount++] = {2, getInCloseProximityEventType()};
    }
    Mortal::KeepAlive hold(this);
    Watch<PosableStateBase> first(a), second(b);
    for (int i = 0; i < stepCount; ++i) {
        if (i > 0 && !(first && second && slotOf(a) >= 0 && slotOf(b) >= 0))
            return;
        // Stored before the event, so a handler calling getState sees the new state.
        state = steps[i].state;
        raise(steps[i].code, a, b);
        if (!self)
            return;
    }
}

// Indices are compared, not posables, so callers pass reportChange false where slots may have
// shifted. The pair is noted before highlight, whose event handlers may alter the operands.
void ProximityHighlighter::afterUpdate(int oldA, int oldB, bool reportChange) {
    const int a = closestA, b = closestB;
    if (a < 0 || b < 0)
        return;
    PosableStateBase* pa = operand(a);
    PosableStateBase* pb = operand(b);
    Watch<ProximityHighlighter> self(this);
    Watch<PosableStateBase> first(pa), second(pb);
    highlight();
    if (!self || !reportChange || (a == oldA && b == oldB))
        return;
    if (first && second && slotOf(pa) >= 0 && slotOf(pb) >= 0)
        raise(getProximityHighlightChangeEventType(), pa, pb);
}

// ---------------------------------------------------------------------------
// Operands

int ProximityHighlighter::addPosable(PosableStateBase* posable) {
    const int oldA = closestA, oldB = closestB;
    const int count = CompositeObject::addPosable(posable);
    if (count <= 0 || loading)
        return count;
    // The newcomer holds the last slot. If refuseOperand made a new table, tableStale turns this
    // into a full recomputation.
    updateOperand(count - 1);
    afterUpdate(oldA, oldB, true);
    return count;
}

void ProximityHighlighter::removePosable(PosableStateBase* posable) {
    // Asked first, since the base call takes the posable out of its slot.
    const bool held = slotOf(posable) >= 0;
    CompositeObject::removePosable(posable);
    if (!held || loading)
        return;
    // Later operands may now have other slots, so repairing single rows would not do, and the old
    // pair indices cannot be compared.
    recomputeAll();
    afterUpdate(closestA, closestB, false);
}

void ProximityHighlighter::operandReplaced(int slot, PosableStateBase*) {
    if (loading)
        return;
    const int oldA = closestA, oldB = closestB;
    updateOperand(slot);
    afterUpdate(oldA, oldB, true);
}

void ProximityHighlighter::finishLoading() {
    // Cleared first, so that handlers of the events below can change operands in the ordinary way.
    // No pair change is reported, though highlight may still raise state events.
    loading = false;
    recomputeAll();
    afterUpdate(closestA, closestB, false);
}

void ProximityHighlighter::posableChanged(PosableStateBase* posable, std::uint32_t mask) {
    // The box's own pose, which highlight sets, enters no distance in the table.
    if (isOwn(posable)) {
        Object::posableChanged(posable, mask);
        return;
    }
    if (!(mask & CURRENT) || !(mask & PoseMask::POSITION) || loading)
        return;
    // A handler of the events may take operands away or end this
    // highlighter: the slots are read again after each update.
    Mortal::KeepAlive hold(this);
    Watch<ProximityHighlighter> self(this);
    // The loop goes on after a match, because a posable found in several slots has a row and
    // column for each.
    for (int k = 0; k < operandCount(); ++k) {
        if (operand(k) != posable)
            continue;
        const int oldA = closestA, oldB = closestB;
        updateOperand(k);
        afterUpdate(oldA, oldB, true);
        if (!self)
            return;
    }
}

void ProximityHighlighter::setThreshold(float value) {
    threshold = value;
    if (loading || operandCount() < 2)
        return;
    // The cap moves with the threshold: every row is taken again, and the
    // state follows the new bands at once.
    const int oldA = closestA, oldB = closestB;
    // Rows without a candidate store the old cap: going from 60 to 30 moves it from 3600 to 1800,
    // so those minima no longer fit.
    recomputeAll();
    afterUpdate(oldA, oldB, true);
}

// ---------------------------------------------------------------------------
// Sub-commands, files, scenes

// threshold [v]: the threshold ("%f"). debug [v]: the debug switch ("%i").
int ProximityHighlighter::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc >= 1 && std::strcmp(argv[0], "threshold") == 0) {
        // The events of setThreshold may end this highlighter, so the result is read only while
        // the watch holds; the command succeeds either way.
        Watch<ProximityHighlighter> self(this);
        float value = threshold;
        if (argc > 1 && !scriptFloat(interp, "threshold", argv[1], -FLT_MAX, FLT_MAX, value))
            return TCL_ERROR;
        if (argc > 1)
            setThreshold(value);
        if (self)
            Tcl_SetObjResult(interp, Tcl_NewStringObj(formatted("%f", threshold).c_str(), -1));
        return TCL_OK;
    }
    if (argc >= 1 && std::strcmp(argv[0], "debug") == 0) {
        if (argc > 1) {
            int value = 0;
            if (!leadingInt(interp, argv[0], argv[1], 0, UCHAR_MAX, value))
                return TCL_ERROR;
            debug = static_cast<unsigned char>(value);
        }
        char text[16];
        std::snprintf(text, sizeof text, "%i", debug);
        Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
        return TCL_OK;
    }
    return CompositeObject::perform(argc, argv, interp);
}

int ProximityHighlighter::listCommands(Tcl_Interp* interp) {
    Tcl_AppendResult(interp, "threshold debug ", nullptr);
    return CompositeObject::listCommands(interp);
}

int ProximityHighlighter::parseKeyword(int index, char** fields) {
    int next = 1;
    switch (index) {
    case THRESHOLD_KEY: {
        double value = 0;
        if (!takeKeywordNumber(next, "THRESHOLD", -FLT_MAX, FLT_MAX, value))
            return 1;
        threshold = static_cast<float>(value);
        return 0;
    }
    case TRACKING_KEY:
        // TRACKING alone, or followed by a word other than OFF, means on.
        setTracking(!(getNumFields() > 1 && keywordIndex(fields[1], false, true) == OFF_KEY));
        return 0;
    default:
        return CompositeObject::parseKeyword(index, fields);
    }
}

void ProximityHighlighter::writeKindKeywords(FILE* out) {
    CompositeObject::writeKindKeywords(out);
    std::fprintf(out, "%s %f\n", "THRESHOLD", threshold);
    std::fprintf(out, "%s %s\n", "TRACKING", isTracking() ? "ON" : "OFF");
}

void ProximityHighlighter::writeSceneSettings(SceneElementParts& parts) {
    // Nine significant digits bring a float back exactly, which the six decimals of %f may not.
    parts.attributes.emplace_back("threshold", formatted("%.9g", threshold));
    parts.attributes.emplace_back("tracking", isTracking() ? "ON" : "OFF");
    parts.attributes.emplace_back("debug", std::to_string(debug));
}

bool ProximityHighlighter::readSceneSettings(kelp::Xml& xml) {
    double value = 0;
    bool given = false;
    int number = 0;
    std::string text;
    // A missing attribute keeps the present value; a rejected threshold ends the reading before
    // tracking and debug are touched.
    if (!sceneNumber(xml, "threshold", -FLT_MAX, FLT_MAX, value, given))
        return false;
    if (given)
        threshold = static_cast<float>(value);
    if (xml.getString(text, "tracking"))
        setTracking(keywordIndex(text.c_str(), false, true) != OFF_KEY);
    if (xml.getInt(number, "debug"))
        debug = static_cast<unsigned char>(number);
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

void ProximityHighlighter::Draw(float, Window3D*) {
    if (state == 0 && !debug)
        return;
    // State 1 gives cyan and state 2 white; state 0, drawn only with debug, asks for red -1, which
    // GL clamps to 0, so cyan again.
    glColor3f(static_cast<float>(state - 1), 1.0f, 1.0f);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glLineWidth(static_cast<float>(std::max(state, 1)));
    glDisable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    drawUnitBoxFaces();
    // Fill mode, width 1 and lighting are set outright, not restored from the values found on
    // entry.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glLineWidth(1.0f);
    glEnable(GL_LIGHTING);
}
