// tq time: the scene's time buffer and the time bar's real-time source.
#include "engine/scene/AddressLookup.h"
#include "tq/tqCommandInterface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <tcl.h>

#include "engine/events/CategoryNodes.h"
#include "engine/scene/Object.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/base/RTSource.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/TimeControl.h"
#include "utilities/Addressable.h"
#include "utilities/DottedAddress.h"

namespace {

const char* const timeUsageText =
    "Incorrect use of time subcommand.  Usage options:\n"
    "tq time buffer [+ | - | +-] [<amount> | <percentage>%]\n"
    "tq time rtSource [<realtimeSource>]\n";

// Clears the result first, so the usage text stands alone and does not follow an earlier message.
int timeUsage(Tcl_Interp* interp) {
    Tcl_ResetResult(interp);
    Tcl_AppendResult(interp, timeUsageText, nullptr);
    return TCL_ERROR;
}

// The address a real-time source is known by: its own, or for a scene
// object its pose's.
const char* sourceAddress(RTSource* source) {
    // RTSource is cast across to the object's other bases: its own address wins, then the pose of
    // a scene object. A source with neither, or an object without a pose, gives an empty string.
    if (auto* addressable = dynamic_cast<Addressable*>(source))
        return addressable->addressText();
    if (auto* object = dynamic_cast<Object*>(source))
        if (PosableStateBase* pose = object->getPosableState())
            return pose->addressText();
    return "";
}

// tq time buffer [sides] [amount | percentage%]
int bufferForm(Tcl_Interp* interp, Scene3D* scene, int argc, const char* argv[]) {
    // Stays null when no amount is given, which turns the call into a report, even after a side
    // has been set.
    const char* amount = nullptr;
    if (argc >= 4) {
        const char* sides = argv[3];
        // Each sign switches its own side on, and the second character decides the other: "+"
        // means plus only, while "+-" and "-+" both mean the two sides.
        if (sides[0] == '+') {
            scene->setTimeBufferPlus(1);
            scene->setTimeBufferMinus(sides[1] == '-' ? 1 : 0);
            amount = argc >= 5 ? argv[4] : nullptr;
        } else if (sides[0] == '-') {
            scene->setTimeBufferMinus(1);
            scene->setTimeBufferPlus(sides[1] == '+' ? 1 : 0);
            amount = argc >= 5 ? argv[4] : nullptr;
        } else {
            // With no leading sign the word is the amount itself, and the sides stay as they were.
            amount = sides;
        }
    }
    if (amount) {
        // A negative amount only reads the buffer back: nothing changes.
        const std::size_t length = std::strlen(amount);
        // atof stops at the percent sign, so "25%" sets a fraction of 0.25, while "25" sets an
        // amount of 25.
        if (length > 0 && amount[length - 1] == '%')
            scene->setTimeBufferFraction(std::atof(amount) * 0.01);
        else
            scene->setTimeBufferAmount(std::atof(amount));
        return TCL_OK;
    }
    char text[TCL_DOUBLE_SPACE + 8];
    // A nonzero fraction takes precedence over the amount. The text has the form the command
    // accepts: a fraction of 0.25 reads back as "25%".
    const double fraction = scene->getTimeBufferFraction();
    if (fraction != 0.0)
        std::snprintf(text, sizeof text, "%g%%", fraction * 100.0);
    else
        std::snprintf(text, sizeof text, "%g", scene->getTimeBufferAmount());
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
    return TCL_OK;
}

// tq time rtSource [name]
int rtSourceForm(Tcl_Interp* interp, int argc, const char* argv[]) {
    // Asking without a time bar is no error and answers "{}", as with no source set; only setting
    // a source needs the bar.
    if (argc < 4) {
        RTSource* source = timeControl ? timeControl->getRTSource() : nullptr;
        Tcl_SetObjResult(interp, Tcl_NewStringObj(source ? sourceAddress(source) : "{}", -1));
        return TCL_OK;
    }
    if (!timeControl) {
        Tcl_AppendResult(interp, "tq time rtSource: there is no time bar yet", nullptr);
        return TCL_ERROR;
    }
    const char* name = argv[3];
    // Accepts the two-character "{}" as well as an empty word, so the answer given for no source
    // can be passed back to clear it.
    if (name[0] == '\0' || std::strcmp(name, "{}") == 0) {
        timeControl->setRTSource(nullptr);
        Tcl_SetObjResult(interp, Tcl_NewStringObj("{}", -1));
        return TCL_OK;
    }
    Addressable* item = nullptr;
    Object* object = nullptr;
    // The lookup may succeed without finding a scene object. Then object stays null and the name
    // is looked up again among the posable objects below.
    if (lookupObject(interp, name, item, object, false) != TCL_OK)
        return TCL_ERROR;
    RTSource* source = nullptr;
    if (object) {
        source = dynamic_cast<RTSource*>(object);
    } else {
        if (lookupAddress(interp, name, CategoryNodes::posableObject(), item) != TCL_OK)
            return TCL_ERROR;
        source = dynamic_cast<RTSource*>(item);
    }
    // Reached when the named thing exists but does not implement RTSource. Nothing has been set
    // yet, so the previous source stays in place.
    if (!source) {
        Tcl_AppendResult(interp, name, " is not a valid real-time source.  Discarding.", nullptr);
        return TCL_ERROR;
    }
    // The source is in place before the time bar is switched to real time.
    timeControl->setRTSource(source);
    timeControl->setRealTime();
    Tcl_SetObjResult(interp, Tcl_NewStringObj(item->addressText(), -1));
    return TCL_OK;
}

}  // namespace

// tq time buffer ... | tq time rtSource ...: sets or reports the scene's
// time buffer, or the time bar's real-time source (its address, or {}).
int tqCommandInterface::TimeCommand(Tcl_Interp* interp, int argc, const char* argv[]) {
    if (argc < 3)
        return timeUsage(interp);
    if (std::strcmp(argv[2], "buffer") == 0) {
        // Checked here because bufferForm uses the scene without testing it.
        Scene3D* buffered = Scene3D::instance();
        if (!buffered) {
            Tcl_AppendResult(interp, "tq time: no scene", nullptr);
            return TCL_ERROR;
        }
        return bufferForm(interp, buffered, argc, argv);
    }
    if (std::strcmp(argv[2], "rtSource") == 0)
        return rtSourceForm(interp, argc, argv);
    return timeUsage(interp);
}
