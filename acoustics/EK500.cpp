/*
 * Holds point targets that scripts add one at a time and draws those whose time window takes in
 * the current scene time. The first addTarget fixes an origin in time and place and moves the
 * object there; targets are stored as float offsets from it. The zones, edited through
 * zoneCommand, together give the window that forEachVisible applies when Draw runs. The page from
 * htmlInfo holds forms whose paths spell the same zone sub-commands, so scripts and page share one
 * set of values.
 */
#include "acoustics/EK500.h"

#include <GL/gl.h>
#include <tcl.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>

#include "acoustics/AcousticsText.h"
#include "engine/base/ScriptNumber.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/scene/ObjectTypeRegistry.h"

namespace {

using acoustics::general;
using acoustics::setResult;

// Null until registerType has run, and getTypeInfo returns it as it stands.
ObjectTypeInfo* ek500Type = nullptr;

std::string colorText(const float color[4]) {
    return general(color[0]) + " " + general(color[1]) + " " + general(color[2]) + " " +
           general(color[3]);
}

// One end point's three forms; `prefix` is "s" or "e", `end` "start" or "end".
void writeEndForms(std::ostream& out, int id, std::size_t zone, const EK500::EndPoint& point,
                   const char* end, const char* prefix) {
    // The path ends in the property, followed by the names of the form's inputs. For object 7,
    // zone 0 and the start point, the time form gets
    // /command/tq/tellObject/7/zone/0/startTime/sTime.
    const std::string path = "/command/tq/tellObject/" + std::to_string(id) + "/zone/" +
                             std::to_string(zone) + "/" + end;
    const std::string p = prefix;
    out << "<form action=\"" << path << "Time/" << p << "Time\">Time<input type=\"text\" name=\""
        << p << "Time\" value=\"" << general(point.time)
        << "\"/><input type=\"submit\" value=\"Set\"/></form>";
    out << "<form action=\"" << path << "Size/" << p << "Size\">Size<input type=\"text\" name=\""
        << p << "Size\" value=\"" << general(point.size)
        << "\"/><input type=\"submit\" value=\"Set\"/></form>";
    // The four names follow in the order red, green, blue, alpha, the order in which zoneCommand
    // takes a colour's values.
    out << "<form action=\"" << path << "Color/" << p << "Red/" << p << "Green/" << p << "Blue/"
        << p << "Alpha\">Color ";
    const char* letters[4] = {"r", "g", "b", "a"};
    const char* names[4] = {"Red", "Green", "Blue", "Alpha"};
    for (int c = 0; c < 4; ++c)
        out << letters[c] << "<input type=\"text\" name=\"" << p << names[c] << "\" value=\""
            << general(point.color[c]) << "\"/>";
    out << "<input type=\"submit\" value=\"Set\"/></form>";
}

}  // namespace

Object* EK500::create() { return new EK500; }

void EK500::registerType() {
    // The test makes repeated calls harmless: the type is registered on the first one only.
    if (!ek500Type)
        ek500Type = ObjectTypeRegistry::registerType("EK500", "", &EK500::create,
                                                     ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* EK500::getTypeInfo() { return ek500Type; }

EK500::Zone EK500::defaultZone() {
    // From the target's own time to an hour after it, opaque white, 0.1.
    return Zone{{0.0f, {1.0f, 1.0f, 1.0f, 1.0f}, 0.1f}, {3600.0f, {1.0f, 1.0f, 1.0f, 1.0f}, 0.1f}};
}

EK500::EK500() : Object(false, 0x201) {
    setPosableState(new ObjectPoseState(this, ""));
    // One zone exists from the start, so a target added at time 100 shows from 100 to 3700 with no
    // zone command given.
    zones.push_back(defaultZone());
}

EK500::~EK500() = default;

int EK500::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 1) {
        setResult(interp, "Valid commands:\n\taddTarget\t-Add a target");
        return TCL_ERROR;
    }
    if (std::strcmp(argv[0], "addTarget") == 0) {
        // The count includes the sub-command's own name, so five values make six.
        if (argc != 6) {
            setResult(interp, "usage: addTarget time x y z value");
            return TCL_ERROR;
        }
        // time x y z value, each finite (z and value as floats): a first
        // target without a finite place would leave the origin unset, so
        // that every later one moved the object.
        double time = 0, x = 0, y = 0;
        float z = 0, value = 0;
        // The tests stop at the first bad value, and nothing is stored until all five have passed,
        // so a refused command leaves targets and origin alone.
        if (!leadingDouble(interp, argv[0], argv[1], -DBL_MAX, DBL_MAX, time) ||
            !leadingDouble(interp, argv[0], argv[2], -DBL_MAX, DBL_MAX, x) ||
            !leadingDouble(interp, argv[0], argv[3], -DBL_MAX, DBL_MAX, y) ||
            !leadingFloat(interp, argv[0], argv[4], -FLT_MAX, FLT_MAX, z) ||
            !leadingFloat(interp, argv[0], argv[5], -FLT_MAX, FLT_MAX, value))
            return TCL_ERROR;
        // NaN marks that no origin is set yet, so this branch runs for the first target only.
        if (std::isnan(originTime)) {
            originTime = time;
            originX = x;
            originY = y;
            // Only x and y move into the object's position. Its z is 0 because each target keeps
            // its own z unchanged.
            setPositionXYZ(x, y, 0.0);
        }
        // Subtract as doubles, then narrow. A time near 1700000000 held as a float moves in steps
        // of 128 seconds, while an offset of an hour keeps fractions of a millisecond.
        const Target target{float(time - originTime), float(x - originX), float(y - originY), z, value};
        targets.push_back(target);
        // This takes the absolute time, unlike the box below, which is in coordinates relative to
        // the origin.
        extendTimeRange(time);
        BBox box = bounds;
        const double point[3] = {x - originX, y - originY, double(target.z)};
        box.extendToPoint(point);
        extendBBox(box);
        InputMediator::getInternal()->trigger(objectChangedEvent());
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    if (std::strcmp(argv[0], "zone") == 0)
        return zoneCommand(argc, argv, interp);
    return Object::perform(argc, argv, interp);
}

// argv[0] is "zone", argv[1] an index or "add", argv[2] the property, and the rest are new values.
// Zones are only ever appended, so an index once handed out stays valid.
int EK500::zoneCommand(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc == 2 && std::strcmp(argv[1], "add") == 0) {
        zones.push_back(defaultZone());
        // The reply is the new zone's index; the first add gives 1, as the constructor made zone
        // 0.
        setResult(interp, std::to_string(zones.size() - 1));
        return TCL_OK;
    }
    if (argc < 3) {
        setResult(interp, "zone add | id [startTime|endTime|startColor|endColor|startSize|endSize]");
        return TCL_ERROR;
    }
    int id = -1;
    if (!leadingInt(interp, "zone", argv[1], INT_MIN, INT_MAX, id))
        return TCL_ERROR;
    // A negative index is turned away before the cast to an unsigned type.
    if (id < 0 || std::size_t(id) >= zones.size()) {
        setResult(interp, "Invalid zone number");
        return TCL_ERROR;
    }
    // The reference and the field pointers below stay good because nothing after this point adds a
    // zone, which could move the vector's storage.
    Zone& zone = zones[std::size_t(id)];
    const char* property = argv[2];
    const int values = argc - 3;
    struct Number {
        const char* name;
        float* field;
        const char* usage;
    };
    const Number numbers[] = {
        {"startTime", &zone.start.time, "usage: startTime [newTime]"},
        {"endTime", &zone.end.time, "usage: endTime [newTime]"},
        {"startSize", &zone.start.size, "usage: startSize [newSize]"},
        {"endSize", &zone.end.size, "usage: endSize [newSize]"},
    };
    for (const Number& number : numbers) {
        if (std::strcmp(property, number.name) != 0)
            continue;
        if (values > 1) {
            setResult(interp, number.usage);
            return TCL_ERROR;
        }
        // With no value this is a query. With one it is stored first, and either way the reply is
        // the value now held.
        if (values == 1 && !leadingFloat(interp, number.name, argv[3], -FLT_MAX, FLT_MAX, *number.field))
            return TCL_ERROR;
        setResult(interp, general(*number.field));
        return TCL_OK;
    }
    struct Colour {
        const char* name;
        float* rgba;
        const char* usage;
    };
    const Colour colours[] = {
        {"startColor", zone.start.color, "usage: startColor [r g b a]"},
        {"endColor", zone.end.color, "usage: endColor [r g b a]"},
    };
    for (const Colour& colour : colours) {
        if (std::strcmp(property, colour.name) != 0)
            continue;
        // A colour is given whole or not at all; one to three values get the usage text.
        if (values != 0 && values != 4) {
            setResult(interp, colour.usage);
            return TCL_ERROR;
        }
        if (values == 4 && !leadingFloats(interp, colour.name, argv + 3, 4, -FLT_MAX, FLT_MAX, colour.rgba))
            return TCL_ERROR;
        setResult(interp, colorText(colour.rgba));
        return TCL_OK;
    }
    setResult(interp, "Invalid zone number");
    return TCL_ERROR;
}

int EK500::listCommands(Tcl_Interp* interp) {
    // The trailing space separates these names from those the base class appends.
    Tcl_AppendResult(interp, "addTarget zone ", nullptr);
    return Object::listCommands(interp);
}

void EK500::Draw(float, Window3D*) {
    glPointSize(5.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    glBegin(GL_POINTS);
    // The visitor runs inside an open GL_POINTS run, so it may do no more than emit vertices.
    // Coordinates are relative to the origin set by the first target.
    forEachVisible([](const Target& target) { glVertex3f(target.x, target.y, target.z); });
    glEnd();
}

void EK500::htmlInfo(std::ostream& out, short level) {
    out << "<h" << level << ">EK500 Channel:</h" << level << ">";
    out << "Target count: " << static_cast<unsigned>(targets.size()) << "<br>";
    out << "<table><tr>" << "<th>Zone</th>" << "<th>Start</th>" << "<th>Finish</th></tr>";
    for (std::size_t i = 0; i < zones.size(); ++i) {
        out << "<tr><td>" << static_cast<unsigned>(i) << "</td>" << "<td>";
        writeEndForms(out, getId(), i, zones[i].start, "start", "s");
        out << "</td>" << "<td>";
        writeEndForms(out, getId(), i, zones[i].end, "end", "e");
        out << "</td>" << "</tr>";
    }
    out << "</table>";
    Object::htmlInfo(out, level);
}
