// The vessel's Tcl sub-commands and its lines in the information panel.

#include <tcl.h>

#include <cfloat>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/base/ScriptNumber.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/ObjectSuccession.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "kelp/Xml.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/Window3D.h"
#include "engine/scene/AddressLookup.h"
#include "objects/BasicVessel.h"
#include "utilities/Helpers.h"

namespace {

// The attribute has the compiler check each call's arguments against its format: the format is
// parameter 2 and the values start at 3. It sits on a separate declaration because GCC takes no
// such attribute on a function definition.
void answer(Tcl_Interp* interp, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Formats into a local buffer, where text past 127 characters is cut off, and makes it the
// interpreter's result. Tcl copies the string, so the buffer may go when the function returns; -1
// tells Tcl to measure up to the terminating null.
void answer(Tcl_Interp* interp, const char* format, ...) {
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
}

// Every format passed here must hold exactly one conversion for a double, since nothing declares
// that pairing to the compiler as it is for answer(). Text past 63 characters is cut off.
std::string formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

}  // namespace

// The vessel's own words: wake length, flags, colour, model visibility,
// model windows and the shadow's surface; every other word goes to the
// collection. Each answers the setting it reads or changes.
int BasicVessel::perform(int argc, const char** argv, Tcl_Interp* interp) {
    // Keeps argv[0] from being read when there is no word at all.
    if (argc < 1)
        return ObjectCollection::perform(argc, argv, interp);
    const char* word = argv[0];
    const int args = argc - 1;
    const auto is = [word](const char* name) { return std::strcmp(word, name) == 0; };

    // Unlike the flags below, this word needs its argument, and on success it leaves an empty
    // result instead of a value.
    if (is("truncateTail")) {
        if (args < 1) {
            Tcl_AppendResult(interp, "usage: truncateTail <index>", nullptr);
            return TCL_ERROR;
        }
        int length = 0;
        if (!leadingInt(interp, word, argv[1], INT_MIN, INT_MAX, length))
            return TCL_ERROR;
        wake.setDrawLength(length);
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    if (is("opaque")) {
        // With no argument value is neither parsed nor stored, so the word only reports the
        // current setting. The range check comes before the cast to unsigned char, which would
        // otherwise turn 256 into 0.
        int value = 0;
        if (args >= 1 && !leadingInt(interp, word, argv[1], 0, UCHAR_MAX, value))
            return TCL_ERROR;
        if (args >= 1)
            opaque = static_cast<unsigned char>(value);
        answer(interp, "%d", opaque);
        return TCL_OK;
    }
    if (is("cogPitch")) {
        int value = 0;
        if (args >= 1 && !leadingInt(interp, word, argv[1], 0, UCHAR_MAX, value))
            return TCL_ERROR;
        if (args >= 1)
            cogPitch = static_cast<unsigned char>(value);
        answer(interp, "%d", cogPitch);
        return TCL_OK;
    }
    if (is("drawCMG")) {
        int value = 0;
        if (args >= 1 && !leadingInt(interp, word, argv[1], INT_MIN, INT_MAX, value))
            return TCL_ERROR;
        if (args >= 1)
            drawCmg = value != 0;
        answer(interp, "%d", drawCmg ? 1 : 0);
        return TCL_OK;
    }
    if (is("drawTail")) {
        // Takes its argument through stringToBool and has no error path, whereas drawCMG parses an
        // integer and rejects text that is not one.
        if (args >= 1)
            drawTail = stringToBool(argv[1]);
        answer(interp, "%d", drawTail ? 1 : 0);
        return TCL_OK;
    }
    if (is("color")) {
        // Only as many components as there are arguments are read, at most three. After the
        // default colour, "color 1" changes red alone and answers 1.000000 0.550000 0.600000; with
        // no argument the count is 0 and the colour is just reported.
        if (!leadingFloats(interp, word, argv + 1, args < 3 ? args : 3, -FLT_MAX, FLT_MAX, color))
            return TCL_ERROR;
        answer(interp, "%f %f %f", color[0], color[1], color[2]);
        return TCL_OK;
    }
    if (is("toggle")) {
        // Stores the integer it is given and does not flip anything; without an argument it
        // reports hideModel unchanged.
        if (args >= 1 && !leadingInt(interp, word, argv[1], INT_MIN, INT_MAX, hideModel))
            return TCL_ERROR;
        answer(interp, "%d", hideModel);
        return TCL_OK;
    }
    if (is("modelWindows")) {
        if (args >= 1 && std::strcmp(argv[1], "all") == 0) {
            setModelWindow(nullptr);
            Tcl_ResetResult(interp);
            return TCL_OK;
        }
        if (args >= 2 && std::strcmp(argv[1], "only") == 0) {
            Addressable* item = nullptr;
            Window3D* window = nullptr;
            // A null window must not get through to setModelWindow, where it means every window
            // and would undo the restriction being asked for.
            if (lookupWindow(interp, argv[2], item, window, true) != TCL_OK || !window)
                return TCL_ERROR;
            setModelWindow(window);
            Tcl_ResetResult(interp);
            return TCL_OK;
        }
        Tcl_AppendResult(interp, "Usage: renderWindows {all | only <window>}", nullptr);
        return TCL_ERROR;
    }
    if (is("shadowOver")) {
        if (args >= 1) {
            // Any argument that starts with a dash clears the surface. The answer for no surface
            // is also "-", so an answer can be passed back as the argument.
            if (argv[1][0] == '-') {
                shadowOver.reset();
            } else {
                Addressable* item = nullptr;
                Object* object = nullptr;
                if (lookupObject(interp, argv[1], item, object, true) != TCL_OK || !object)
                    return TCL_ERROR;
                shadowOver = object;
            }
        }
        Object* surface = shadowOver.get();
        Tcl_SetObjResult(interp, Tcl_NewStringObj(surface ? surface->addressText() : "-", -1));
        return TCL_OK;
    }
    return ObjectCollection::perform(argc, argv, interp);
}

// With whole set every setting is written; otherwise only those that differ from their defaults,
// which keeps an untouched vessel's element short. Attribute names must match the ones
// readSettings looks up, or a saved setting is lost on loading.
void BasicVessel::describeSettings(SceneElementParts& parts, bool whole) {
    ObjectCollection::describeSettings(parts, whole);
    auto add = [&](const char* name, std::string value) { parts.attributes.emplace_back(name, std::move(value)); };
    if (whole || drawTail)
        add("draw_tail", drawTail ? "true" : "false");
    if (whole || drawCmg)
        add("draw_cmg", drawCmg ? "true" : "false");
    // The default is a wake drawn to its full capacity: at a capacity of 60, a limit of 20 is
    // written and a limit of 60 is left out.
    if (whole || wake.getDrawLimit() != wake.getCapacity())
        add("tailLength", std::to_string(wake.getDrawLimit()));
    // The unsigned char is promoted to int here, so the attribute holds digits and not a raw
    // character.
    if (whole || opaque)
        add("opaque", std::to_string(opaque));
    if (whole || cogPitch)
        add("cogPitch", std::to_string(cogPitch));
    // Must equal the initial value of color in the class. If only one of them changed, a vessel in
    // the old default colour would be saved without it and load with the new one. Exact comparison
    // works because both come from the same literals.
    const float usual[3] = {0.5f, 0.55f, 0.6f};
    if (whole || !std::equal(color, color + 3, usual))
        add("color", SceneElementParts::triple(color));
    if (whole || hideModel)
        add("hideModel", std::to_string(hideModel));
}

void BasicVessel::readSettings(kelp::Xml& xml) {
    ObjectCollection::readSettings(xml);
    xml.getBool(drawTail, "draw_tail");
    xml.getBool(drawCmg, "draw_cmg");
    int number = 0;
    // number is shared by the three reads below, so each uses it only after its own getInt
    // succeeds. A value out of range is ignored and the setting stays as it was; 256 for opaque is
    // skipped, not wrapped to 0.
    if (xml.getInt(number, "tailLength") && number >= 0)
        wake.setDrawLength(number);
    if (xml.getInt(number, "opaque") && number >= 0 && number <= UCHAR_MAX)
        opaque = static_cast<unsigned char>(number);
    if (xml.getInt(number, "cogPitch") && number >= 0 && number <= UCHAR_MAX)
        cogPitch = static_cast<unsigned char>(number);
    // Read into a temporary first, so that a triple with one infinite or NaN component leaves the
    // whole colour untouched.
    float rgb[3];
    if (xml.getFloatTriple(rgb, "color") && std::isfinite(rgb[0]) && std::isfinite(rgb[1]) && std::isfinite(rgb[2]))
        std::copy(rgb, rgb + 3, color);
    xml.getInt(hideModel, "hideModel");
}

void BasicVessel::takeTiesFrom(Object& old) {
    ObjectCollection::takeTiesFrom(old);
    // An old object of another type hands over only the ties the collection knows. The model
    // window is taken over even when it is null, which opens this vessel to every window, while
    // the shadow's surface is taken only if this vessel has none yet.
    if (auto* before = dynamic_cast<BasicVessel*>(&old)) {
        setModelWindow(before->modelWindow.get());
        if (!shadowOver)
            shadowOver = before->shadowOver;
    }
}

void BasicVessel::followSuccessors(const ObjectSuccession& succession) {
    ObjectCollection::followSuccessors(succession);
    // A null successor leaves the present surface in place.
    if (Object* next = succession.successorOf(shadowOver.get()))
        shadowOver = next;
}

int BasicVessel::listCommands(Tcl_Interp* interp) {
    Tcl_AppendResult(interp,
                     "truncateTail opaque cogPitch drawTail drawCMG color toggle modelWindows shadowOver ",
                     nullptr);
    return Object::listCommands(interp);
}

void BasicVessel::setModelWindow(Window3D* window) {
    // Setting the same window again returns here, so no needless scene change is announced.
    if (modelWindow.get() == window)
        return;
    modelWindow = window;
    // Without a global mediator the new window is still stored, just not announced.
    if (InputMediator* global = InputMediator::getGlobal())
        global->trigger(sceneChangedEvent());
}

std::vector<std::string> BasicVessel::infoLines() {
    std::vector<std::string> lines;
    std::string type = "BasicVessel";
    if (ObjectTypeInfo* record = getTypeInfo())
        type = record->name;
    lines.push_back("Type:\t" + type + "\n");
    // Once an AIS name is known it takes the name line, and the object's own name is shown as the
    // MMSI instead.
    if (aisName) {
        lines.push_back(std::string("AIS Nam:") + aisName + "\n");
        lines.push_back("MMSI:\t" + getName() + "\n");
    } else {
        lines.push_back("Name:\t" + getName() + "\n");
    }
    if (aisCallSign)
        lines.push_back(std::string("Callsgn:") + aisCallSign + "\n");
    if (aisDestination)
        lines.push_back(std::string("Dest.:\t") + aisDestination + "\n");
    // The course pose is watched and may be gone, in which case speed and course both read 0.
    PosableStateBase* cmg = courseMadeGood.get();
    const double speed = cmg ? cmg->getScale(PoseMask::CURRENT | PoseMask::SCALE) : 0.0;
    const double* angles = cmg ? cmg->getAngles(PoseMask::CURRENT | PoseMask::ORIENTATION) : nullptr;
    lines.push_back(formatted("SOG:\t%f\n", speed));
    // Element 1 of the angles is the one shown as the course.
    lines.push_back(formatted("COG:\t%f\n", angles ? angles[1] : 0.0));
    if (!getFileName().empty())
        lines.push_back("File:\t" + nativeOf(getFileName()) + "\n");
    double position[3];
    copyPosition(position);
    char text[160];
    std::snprintf(text, sizeof text, "Last Pos:%f, %f, %f\n", position[0], position[1], position[2]);
    lines.push_back(text);
    lines.push_back("--------------------\n");
    return lines;
}

void BasicVessel::info(int argc, const char** argv) {
    (void)argc;
    (void)argv;
    // Without a scene there is no panel to append to, so the lines are not even built.
    Scene3D* scene = Scene3D::instance();
    if (!scene)
        return;
    // Names and destinations from the air reach Tcl only as words.
    for (const std::string& line : infoLines())
        scene->appendObjectInfo(line, false);
}
