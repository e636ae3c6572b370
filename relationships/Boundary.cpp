/*
 * Decides for each operand whether it lies in or out of a boundary and raises an event when that
 * changes. The boundary is a plane through the own position, turned by the own heading and pitch,
 * and optionally narrowed by a surface object. Moves arrive in posableChanged, which refreshes the
 * cached sines and cosines when the own angles changed; evaluate then asks sideOf and compares the
 * answer with the one kept in sides. While loading is set no sides are taken, until finishLoading
 * clears it. A region read from a scene stays a name until resolveSceneNames looks it up.
 */
#include "relationships/Boundary.h"

#include <tcl.h>

#include <GL/gl.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/ScriptNumber.h"
#include "engine/events/CategoryNodes.h"
#include "engine/events/EventType.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/ObjectSuccession.h"
#include "engine/scene/AddressLookup.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "kelp/Xml.h"
#include "utilities/DottedAddress.h"

namespace {

const char* const boundaryKeywords[] = {"PROJECT",   "LOCAL_ORIGIN", "REVERSED_XY", "DEGRADATION",
                                        "ON",        "OFF",          "N_RECORDS",   "SCALE",
                                        "HEIGHT_RATIO", "YAW",       "PITCH",       "ROLL",
                                        ""};
// Positions in boundaryKeywords, counted from 0. parseKeyword treats SCALE_KEY to ROLL_KEY as one
// unbroken range of words that take a number, so they have to stay adjacent.
enum { SCALE_KEY = 7, HEIGHT_RATIO_KEY = 8, YAW_KEY = 9, PITCH_KEY = 10, ROLL_KEY = 11 };
// Indexes into the angles of a pose, angleBits and the slots in setOwnAngle; the three orders have
// to agree.
enum { PITCH_ANGLE = 0, HEADING_ANGLE = 1, ROLL_ANGLE = 2 };

// Degrees to radians as the whole program converts them.
constexpr double RADIANS_PER_DEGREE = 0.017453293005625408;
const std::uint32_t angleBits[3] = {PoseMask::PITCH, PoseMask::HEADING, PoseMask::ROLL};

ObjectTypeInfo* boundaryType = nullptr;

Object* makeBoundary() { return new Boundary(); }

std::string formatted(const char* format, double value) {
    // Enough for %f of -FLT_MAX: a sign, 39 digits, the point and six decimals make 47 characters.
    // snprintf would cut a longer text, not overrun the array.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The object a region word names: from the scene's objects, then Posable.
Object* findRegion(Tcl_Interp* interp, const char* name) {
    Addressable* item = nullptr;
    if (lookupAddress(interp, name, CategoryNodes::posableObject(), item, CategoryNodes::posable(),
                      false) != 0)
        return nullptr;
    auto* posable = dynamic_cast<PosableStateBase*>(item);
    return posable ? dynamic_cast<Object*>(posable->getUser()) : nullptr;
}

}  // namespace

void Boundary::registerType() {
    if (!boundaryType)
        boundaryType = ObjectTypeRegistry::registerType("Boundary", "boundary", &makeBoundary,
                                                        ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* Boundary::getTypeInfo() { return boundaryType; }

Boundary::Boundary() : CompositeObject(nullptr, PICK_CLICK | PICK_FORCED_SELECTION) {
    setFileType("BOUNDARY", 1, 0);
    setKeywords(boundaryKeywords);
    outputMask = 0x1500;
    inputMask = 0;
}

// ---------------------------------------------------------------------------
// Operands

int Boundary::addPosable(PosableStateBase* posable) {
    const int count = CompositeObject::addPosable(posable);
    if (count <= 0)
        return count;
    // Parallel to the operand slots: 1 is out, -1 is in and 0 is not taken yet.
    sides.resize(static_cast<size_t>(count), 0);
    // A new operand's first side is taken without an event.
    sides[static_cast<size_t>(count - 1)] = 0;
    // An earlier side of 0 cannot match in evaluate, since a new side is 1 or -1. While loading,
    // the 0 stays until finishLoading.
    evaluate(count - 1, count);
    return count;
}

void Boundary::removePosable(PosableStateBase* posable) {
    // The base runs first: operandCount is then the new count, and a move reported to operandMoved
    // meanwhile still finds the old entries.
    CompositeObject::removePosable(posable);
    sides.resize(static_cast<size_t>(operandCount()), 0);
}

void Boundary::operandMoved(int from, int to) {
    // An operand that moves to a lower slot takes its side along. Otherwise it would be compared
    // with the side of the slot's former operand and could raise a crossing that never happened.
    if (from >= 0 && from < static_cast<int>(sides.size()) && to >= 0 && to < from)
        sides[static_cast<size_t>(to)] = sides[static_cast<size_t>(from)];
}

void Boundary::operandReplaced(int slot, PosableStateBase*) {
    // The new operand's side is taken afresh, without an event.
    if (slot >= 0 && slot < static_cast<int>(sides.size()))
        sides[static_cast<size_t>(slot)] = 0;
    evaluate(slot, slot + 1);
}

void Boundary::finishLoading() {
    // Cleared first, because evaluate returns at once while it is set.
    loading = false;
    evaluateAll();
}

// ---------------------------------------------------------------------------
// Sides

int Boundary::sideOf(PosableStateBase* posable) {
    // A posable without a position is tested as if it were at the origin.
    double at[3] = {0, 0, 0};
    if (const double* xyz = posable ? posable->getPosition(CURRENT_POSITION) : nullptr)
        for (int axis = 0; axis < 3; ++axis)
            at[axis] = xyz[axis];
    // The surface can only rule a point out; one that passes here still has to lie on the in side
    // of the plane.
    if (Object* surface = region.get()) {
        const double h = surface->getHeight(at[0], at[1]);
        // A place without a surface height counts as not above. With a height of 10, z = 12 is
        // above: without the not flag it goes on to the plane test, with it the point is out.
        const bool above = h > NO_VALUE && h < at[2];
        if (above == notFlag)
            return 1;
    }
    double own[3] = {0, 0, 0};
    copyPosition(own);
    // Subtracted in double and only then narrowed, which keeps small distances between large
    // coordinates.
    const float dx = static_cast<float>(at[0] - own[0]);
    const float dy = static_cast<float>(at[1] - own[1]);
    const float dz = static_cast<float>(at[2] - own[2]);
    // Signed distance from the plane. Up to rounding it is dy at pitch 0 and heading 0, dx at
    // pitch 0 and heading 90, and -dz at pitch 90, where lower points are therefore in. A point
    // exactly on the plane has v = 0 and is in.
    const float v = (dx * sinHeading + dy * cosHeading) * cosPitch - dz * sinPitch;
    return v < 0 ? 1 : -1;
}

void Boundary::evaluate(int first, int last) {
    if (loading)
        return;
    PosableStateBase* own = getPosableState();
    // A handler may take operands away or end the boundary: the operands
    // are read again after every event.
    Mortal::KeepAlive hold(this);
    Watch<Boundary> self(this);
    for (int i = first; i < last && i < operandCount(); ++i) {
        // A handler may have changed the number of operands, so the vector is fitted again before
        // it is indexed.
        sides.resize(static_cast<size_t>(operandCount()), 0);
        PosableStateBase* posable = operand(i);
        const int side = sideOf(posable);
        const int was = sides[static_cast<size_t>(i)];
        // Stored before the event is raised, so a handler that leads back here compares with the
        // new side and does not raise the same crossing twice.
        sides[static_cast<size_t>(i)] = side;
        // Going from -1 to 1 raises crossed out, from 1 to -1 crossed in.
        if (was == -side) {
            raise(side == 1 ? getBoundaryCrossedOutEventType() : getBoundaryCrossedInEventType(),
                  own, posable);
            if (!self)
                return;
        }
    }
}

void Boundary::takeAngles() {
    // Kept as sines and cosines so that sideOf needs no trigonometry for each operand. Roll is
    // left out because sideOf does not use it.
    const double pitch = ownAngle(PITCH_ANGLE) * RADIANS_PER_DEGREE;
    const double heading = ownAngle(HEADING_ANGLE) * RADIANS_PER_DEGREE;
    sinPitch = static_cast<float>(std::sin(pitch));
    cosPitch = static_cast<float>(std::cos(pitch));
    sinHeading = static_cast<float>(std::sin(heading));
    cosHeading = static_cast<float>(std::cos(heading));
}

void Boundary::posableChanged(PosableStateBase* posable, std::uint32_t mask) {
    if (!(mask & CURRENT))
        return;
    if (isOwn(posable)) {
        Watch<Boundary> self(this);
        Object::posableChanged(posable, mask);
        if (!self)
            return;
        // Has to come before evaluateAll, or the operands would be tested against the old plane.
        if (mask & (PoseMask::PITCH | PoseMask::HEADING))
            takeAngles();
        evaluateAll();
        return;
    }
    // An operand's angles and scale play no part in sideOf, so just its position matters.
    if (mask & PoseMask::POSITION) {
        const int slot = slotOf(posable);
        if (slot >= 0)
            evaluate(slot, slot + 1);
    }
}

double Boundary::ownAngle(int which) {
    PosableStateBase* own = getPosableState();
    const double* angles = own ? own->getAngles(CURRENT_ANGLES) : nullptr;
    return angles ? angles[which] : 0.0;
}

void Boundary::setOwnAngle(int which, double degrees) {
    PosableStateBase* own = getPosableState();
    if (!own)
        return;
    // Starting from the current angles keeps the two that are not set here. An orientation of
    // another kind does not hold pitch and heading, so the change then starts from the identity.
    Orientation turned = Orientation::identity(ORIENTATION_PITCH_HEADING);
    if (const Orientation* now = own->getOrientation(CURRENT_ANGLES);
        now && now->kind == ORIENTATION_PITCH_HEADING)
        turned = *now;
    double* slots[3] = {&turned.o1, &turned.o2, &turned.o3};
    *slots[which] = degrees;
    own->setOrientation(turned, CURRENT | angleBits[which]);
}

// ---------------------------------------------------------------------------
// Sub-commands

// heightRatio [v]: the ratio ("%f"). regionOf <pose>: "in" or "out".
// inWhen [not] above [<object>]: the region object's address, or nothing.
int Boundary::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 1)
        return CompositeObject::perform(argc, argv, interp);
    const char* word = argv[0];
    if (std::strcmp(word, "heightRatio") == 0) {
        if (argc > 1 && !scriptFloat(interp, "heightRatio", argv[1], -FLT_MAX, FLT_MAX, heightRatio))
            return TCL_ERROR;
        Tcl_SetObjResult(interp, Tcl_NewStringObj(formatted("%f", heightRatio).c_str(), -1));
        return TCL_OK;
    }
    if (std::strcmp(word, "regionOf") == 0) {
        if (argc < 2) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj("usage: regionOf <pose>", -1));
            return TCL_ERROR;
        }
        Addressable* item = nullptr;
        PosableStateBase* posable = nullptr;
        if (lookupPosable(interp, argv[1], item, posable, true, CategoryNodes::posable()) != TCL_OK)
            return TCL_ERROR;
        // Asks sideOf directly: the posable need not be an operand, and neither the kept sides nor
        // events are touched.
        Tcl_SetObjResult(interp, Tcl_NewStringObj(sideOf(posable) == 1 ? "out" : "in", -1));
        return TCL_OK;
    }
    if (std::strcmp(word, "inWhen") == 0) {
        int at = 1;
        // In "inWhen not above hill" the index steps from 1 over "not" to 2 and over "above" to 3,
        // the object word.
        const bool negated = at < argc && std::strcmp(argv[at], "not") == 0;
        if (negated)
            ++at;
        if (at >= argc || std::strcmp(argv[at], "above") != 0) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj("usage: inWhen [not] above [<object>]", -1));
            return TCL_ERROR;
        }
        ++at;
        // Without an object word the command just reports, and region and notFlag stay as they
        // are. An empty word clears the region.
        if (at < argc) {
            Object* named = nullptr;
            if (argv[at][0] != '\0') {
                named = findRegion(interp, argv[at]);
                if (!named) {
                    // Drops whatever the lookup left in the result, so that the message stands
                    // alone.
                    Tcl_ResetResult(interp);
                    Tcl_AppendResult(interp, argv[at], " is not a valid Object.", nullptr);
                    return TCL_ERROR;
                }
            }
            region = named;
            notFlag = negated;
        }
        Tcl_ResetResult(interp);
        if (Object* surface = region.get())
            if (DottedAddress* node = surface->getAddress())
                Tcl_SetObjResult(interp, Tcl_NewStringObj(node->getFullName().c_str(), -1));
        return TCL_OK;
    }
    return CompositeObject::perform(argc, argv, interp);
}

int Boundary::listCommands(Tcl_Interp* interp) {
    Tcl_AppendResult(interp, "regionOf heightRatio inWhen ", nullptr);
    return CompositeObject::listCommands(interp);
}

// ---------------------------------------------------------------------------
// Files and scenes

int Boundary::parseKeyword(int index, char** fields) {
    int next = 1;
    double value = 0;
    // The five number keywords share one check; a bad number returns 1 before anything is set.
    if (index >= SCALE_KEY && index <= ROLL_KEY &&
        !takeKeywordNumber(next, getKeyword(index), -FLT_MAX, FLT_MAX, value))
        return 1;
    switch (index) {
    case SCALE_KEY:
        if (PosableStateBase* own = getPosableState())
            own->setScale(value, CURRENT_SCALE);
        return 0;
    case HEIGHT_RATIO_KEY:
        heightRatio = static_cast<float>(value);
        return 0;
    case YAW_KEY:
        setOwnAngle(HEADING_ANGLE, value);
        return 0;
    case PITCH_KEY:
        setOwnAngle(PITCH_ANGLE, value);
        return 0;
    case ROLL_KEY:
        setOwnAngle(ROLL_ANGLE, value);
        return 0;
    default:
        return CompositeObject::parseKeyword(index, fields);
    }
}

void Boundary::writeKindKeywords(FILE* out) {
    CompositeObject::writeKindKeywords(out);
    PosableStateBase* own = getPosableState();
    std::fprintf(out, "%s %f\n", "SCALE", own ? own->getScale(CURRENT_SCALE) : 1.0);
    std::fprintf(out, "%s %f\n", "HEIGHT_RATIO", heightRatio);
    std::fprintf(out, "%s %f\n", "YAW", ownAngle(HEADING_ANGLE));
    std::fprintf(out, "%s %f\n", "PITCH", ownAngle(PITCH_ANGLE));
    std::fprintf(out, "%s %f\n", "ROLL", ownAngle(ROLL_ANGLE));
}

void Boundary::writeSceneSettings(SceneElementParts& parts) {
    PosableStateBase* own = getPosableState();
    // 17 significant digits bring a double back exactly, and 9 do the same for a float such as
    // heightRatio.
    parts.attributes.emplace_back("scale",
                                  formatted("%.17g", own ? own->getScale(CURRENT_SCALE) : 1.0));
    parts.attributes.emplace_back("heightRatio", formatted("%.9g", heightRatio));
    parts.attributes.emplace_back("yaw", formatted("%.17g", ownAngle(HEADING_ANGLE)));
    parts.attributes.emplace_back("pitch", formatted("%.17g", ownAngle(PITCH_ANGLE)));
    parts.attributes.emplace_back("roll", formatted("%.17g", ownAngle(ROLL_ANGLE)));
    // A region without an address has no name to store, so neither attribute is written.
    if (Object* surface = region.get())
        if (DottedAddress* node = surface->getAddress()) {
            parts.attributes.emplace_back("region", node->getFullName());
            parts.attributes.emplace_back("regionNot", notFlag ? "1" : "0");
        }
}

void Boundary::takeTiesFrom(Object& old) {
    CompositeObject::takeTiesFrom(old);
    // A region already set here wins over the old object's. notFlag moves with the region because
    // sideOf uses it only when there is one.
    if (auto* before = dynamic_cast<Boundary*>(&old); before && before->region && !region) {
        region = before->region;
        notFlag = before->notFlag;
    }
}

void Boundary::followSuccessors(const ObjectSuccession& succession) {
    CompositeObject::followSuccessors(succession);
    // Just the object is exchanged; notFlag applies to the successor as before.
    if (Object* next = succession.successorOf(region.get()))
        region = next;
}

bool Boundary::readSceneSettings(kelp::Xml& xml) {
    double values[5] = {0, 0, 0, 0, 0};
    bool given[5] = {false, false, false, false, false};
    const char* const names[5] = {"scale", "heightRatio", "yaw", "pitch", "roll"};
    // All five numbers are read before one is applied, so a bad one returns false and leaves the
    // boundary unchanged.
    for (int i = 0; i < 5; ++i)
        if (!sceneNumber(xml, names[i], -FLT_MAX, FLT_MAX, values[i], given[i]))
            return false;
    if (given[0])
        if (PosableStateBase* own = getPosableState())
            own->setScale(values[0], CURRENT_SCALE);
    if (given[1])
        heightRatio = static_cast<float>(values[1]);
    if (given[2])
        setOwnAngle(HEADING_ANGLE, values[2]);
    if (given[3])
        setOwnAngle(PITCH_ANGLE, values[3]);
    if (given[4])
        setOwnAngle(ROLL_ANGLE, values[4]);
    // The region's object may not be there yet while settings are read, so its name is kept for
    // resolveSceneNames. Clearing it first stops an earlier name from surviving.
    pendingRegion.clear();
    xml.getString(pendingRegion, "region");
    pendingNot = false;
    xml.getBool(pendingNot, "regionNot");
    return true;
}

void Boundary::resolveSceneNames() {
    if (pendingRegion.empty())
        return;
    if (Object* surface = findRegion(nullptr, pendingRegion.c_str())) {
        region = surface;
        notFlag = pendingNot;
    } else {
        std::fprintf(stderr, "Warning: could not find region object %s\n", pendingRegion.c_str());
    }
    // Cleared whether or not the object was found, so a second call does nothing.
    pendingRegion.clear();
}

// ---------------------------------------------------------------------------
// Drawing

void Boundary::Draw(float, Window3D*) {
    glNormal3f(0.0f, 0.0f, 1.0f);
    glLineWidth(1.0f);
    glDisable(GL_LIGHTING);
    glColor3f(1.0f, 0.4f, 0.4f);
    // A quad in the plane y = 0, one unit wide and heightRatio high, which matches the plane
    // sideOf tests at pitch 0 and heading 0. That test has no edges, so heightRatio changes the
    // picture and not the sides.
    glBegin(GL_QUADS);
    glVertex3f(0.0f, 0.0f, 0.0f);
    glVertex3f(1.0f, 0.0f, 0.0f);
    glVertex3f(1.0f, 0.0f, heightRatio);
    glVertex3f(0.0f, 0.0f, heightRatio);
    glEnd();
    glEnable(GL_LIGHTING);
}
