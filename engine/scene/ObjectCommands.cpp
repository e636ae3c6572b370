// The sub-commands every scene object answers (through `tq tellObject`,
// its pose, its menu and its HTML page), `tq tellSelectedObject`, and the
// object's datagram socket.

#include <tcl.h>

#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/Object.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/base/ProgramWide.h"
#include "engine/base/ScriptNumber.h"
#include "engine/base/TclWordList.h"
#include "engine/view/TimeControl.h"
#include "engine/view/Window3D.h"
#include "engine/scene/AddressLookup.h"
#include "relationships/ObjectHistory.h"
#include "utilities/Helpers.h"

namespace {

void raiseObjectChanged() {
    if (InputMediator* internal = InputMediator::getInternal())
        internal->trigger(objectChangedEvent());
}

void setFormatted(Tcl_Interp* interp, const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
}

void setInteger(Tcl_Interp* interp, const char* format, int value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
}

}  // namespace

// Sub-commands of a scene object: see listCommands for the names; each
// answers its value (or nothing) and 0, a usage text and 1 when used
// wrongly. Unknown words go to the pose user's and tellable's handling.
int Object::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 1)
        return PosableStateUser::perform(argc, argv, interp);
    const char* word = argv[0];
    const int args = argc - 1;
    const auto is = [word](const char* name) { return std::strcmp(word, name) == 0; };

    if (is("setPositionOrientationTime")) {
        if (args != 7) {
            Tcl_AppendResult(interp, "Usage: setPositionOrientationTime x y z heading pitch roll time",
                             nullptr);
            return TCL_ERROR;
        }
        // x y z heading pitch roll time, each finite; nothing changes
        // when one is not.
        double read[7];
        if (!leadingDoubles(interp, word, argv + 1, 7, -DBL_MAX, DBL_MAX, read))
            return TCL_ERROR;
        double x = read[0];
        double y = read[1];
        const double z = read[2];
        Orientation orientation = Orientation::identity(ORIENTATION_PITCH_HEADING);
        orientation.o2 = read[3];
        orientation.o1 = read[4];
        orientation.o3 = read[5];
        const double time = read[6];
        if (geographicInput) {
            chooseProjection(x);
            // Projected coordinates as they are: no local origin here.
            if (ProjectionSpec* own = getProjection()) {
                double easting = 0, northing = 0;
                if (own->apply(x, y, easting, northing)) {
                    x = easting;
                    y = northing;
                }
            }
        }
        if (!setPositionOrientationTime(x, y, z, orientation, time, -1.0f)) {
            Tcl_AppendResult(interp, "setPositionOrientationTime: position and time must be finite",
                             nullptr);
            return TCL_ERROR;
        }
        return TCL_OK;
    }
    if (is("setPosition")) {
        if (args != 3) {
            Tcl_AppendResult(interp, "Usage: setPosition x y z", nullptr);
            return TCL_ERROR;
        }
        double xyz[3];
        if (!leadingDoubles(interp, word, argv + 1, 3, -DBL_MAX, DBL_MAX, xyz))
            return TCL_ERROR;
        setPositionXYZ(xyz[0], xyz[1], xyz[2]);
        return TCL_OK;
    }
    if (is("setRT")) {
        if (timeControl) {
            timeControl->setRTSource(this);
            timeControl->setRealTime();
        }
        return TCL_OK;
    }
    if (is("hide") || is("show")) {
        if (is("hide"))
            hide(-1);
        else
            show(-1);
        raiseObjectChanged();
        return TCL_OK;
    }
    if (is("info")) {
        info(0, nullptr);
        return TCL_OK;
    }
    if (is("save"))
        return TCL_OK;
    if (is("reload")) {
        // The scene's reload replaces this object: nothing of it is used
        // afterwards.
        return evalWordList(interp, {"tq", "reloadobject", std::to_string(getId())});
    }
    if (is("delete")) {
        markForDeletion();
        return TCL_OK;
    }
    if (is("wireframe")) {
        if (args > 0) {
            wireframe = stringToBool(argv[1]);
            raiseObjectChanged();
        }
        setInteger(interp, "%d", wireframe ? 1 : 0);
        return TCL_OK;
    }
    if (is("minimumPixelsPerMeter")) {
        PosableStateBase* posable = getPosableState();
        if (args > 0) {
            double value = 0;
            if (!leadingDouble(interp, word, argv[1], -DBL_MAX, DBL_MAX, value))
                return TCL_ERROR;
            if (posable)
                posable->setMinimumPixelsPerMeter(value);
            raiseObjectChanged();
        }
        setFormatted(interp, "%f", posable ? posable->getMinimumPixelsPerMeter() : 0.0);
        return TCL_OK;
    }
    if (is("path")) {
        if (!history) {
            Tcl_AppendResult(interp, "This object doesn't have a path.", nullptr);
            return TCL_ERROR;
        }
        return history->pathCommand(args, argv + 1, interp);
    }
    if (is("hud")) {
        if (args > 0) {
            hud = stringToBool(argv[1]);
            raiseObjectChanged();
        }
        setInteger(interp, "%d\n", hud ? 1 : 0);
        return TCL_OK;
    }
    if (is("clutMode")) {
        if (args > 0) {
            if (!leadingInt(interp, word, argv[1], INT_MIN, INT_MAX, colorMode))
                return TCL_ERROR;
            raiseObjectChanged();
        }
        setInteger(interp, "%d", colorMode);
        return TCL_OK;
    }
    if (is("edit")) {
        if (args > 0) {
            int flag = 0;
            if (!leadingInt(interp, word, argv[1], INT_MIN, INT_MAX, flag))
                return TCL_ERROR;
            editable = flag != 0;
            if (editable) {
                selectObject(nullptr, true);
                selectObject(this, false);
            } else if (selected) {
                selectObject(nullptr, false);
            }
        }
        return TCL_OK;
    }
    if (is("transparencyLevel")) {
        if (args > 0) {
            int level = 0;
            if (!leadingInt(interp, word, argv[1], INT16_MIN, INT16_MAX, level))
                return TCL_ERROR;
            transparencyLevel = static_cast<int16_t>(level);
            raiseObjectChanged();
        }
        setInteger(interp, "%d", transparencyLevel);
        return TCL_OK;
    }
    if (std::strncmp(word, "respondToPress", 14) == 0 || is("respondToClick"))
        return performPickFlag(argc, argv, interp);
    if (is("renderWindows")) {
        if (args == 1 && std::strcmp(argv[1], "all") == 0) {
            setRenderWindow(nullptr);
            return TCL_OK;
        }
        if (args == 2 && std::strcmp(argv[1], "only") == 0) {
            Addressable* item = nullptr;
            Window3D* window = nullptr;
            if (lookupWindow(interp, argv[2], item, window, true) != TCL_OK)
                return TCL_ERROR;
            setRenderWindow(window);
            return TCL_OK;
        }
        Tcl_AppendResult(interp, "Usage: renderWindows {all | only <window>}", nullptr);
        return TCL_ERROR;
    }
    if (is("goto")) {
        PosableStateBase* view = mainWindow ? mainWindow->getPoseState() : nullptr;
        const double* place = getViewPosition();
        if (place && !allFinite(place, 3)) {
            Tcl_AppendResult(interp, "goto: the object's position is not finite", nullptr);
            return TCL_ERROR;
        }
        if (view && place)
            view->setPosition(place, CURRENT_POSITION);
        if (InputMediator* internal = InputMediator::getInternal())
            internal->trigger(sceneChangedEvent());
        return TCL_OK;
    }
    if (is("connect")) {
        if (args != 2) {
            Tcl_AppendResult(interp, "usage: connect address port", nullptr);
            return TCL_ERROR;
        }
        int wanted = 0;
        if (!leadingInt(interp, word, argv[2], 0, UINT16_MAX, wanted))
            return TCL_ERROR;
        uint16_t port = 0;
        try {
            port = connectSocket(kelp::Socket::Address(argv[1], static_cast<uint16_t>(wanted)));
        } catch (const kelp::Exception&) {
            port = 0;
        }
        if (port == 0) {
            Tcl_AppendResult(interp, "Problem connecting", nullptr);
            return TCL_ERROR;
        }
        setInteger(interp, "%d", port);
        return TCL_OK;
    }
    if (is("projection")) {
        if (args == 1 && std::strcmp(argv[1], "Geographic") == 0)
            geographicInput = true;
        return TCL_OK;
    }
    if (is("setTexture") && args == 1) {
        setTexture(findSceneTexture(argv[1]));
        return TCL_OK;
    }
    if (is("select")) {
        if (args == 1) {
            int flag = 0;
            if (!leadingInt(interp, word, argv[1], INT_MIN, INT_MAX, flag))
                return TCL_ERROR;
            if (flag != 0)
                selectObject(this, true);
            else
                selectObject(nullptr, false);
        }
        setInteger(interp, "%d", selected ? 1 : 0);
        return TCL_OK;
    }
    return PosableStateUser::perform(argc, argv, interp);
}

void Object::ensurePicking(uint16_t kinds) {
    const uint16_t missing = static_cast<uint16_t>(kinds & ~getPickKinds());
    if (missing)
        enablePicking(missing);
}

void Object::setPickFlag(const char* word, unsigned char value) {
    if (std::strcmp(word, "respondToClick") == 0) {
        if (value == respondToClick)
            return;
        respondToClick = value;
        if (value)
            ensurePicking(PICK_CLICK);
        else
            disablePicking(PICK_CLICK);
    } else if (std::strcmp(word, "respondToPress2") == 0) {
        respondToPress2 = value;
        if (value == 1)
            ensurePicking(PICK_SECOND_PRESS);
        else
            disablePicking(PICK_SECOND_PRESS);
    } else {
        respondToPress = value;
        if (respondToPress) {
            ensurePicking(PICK_PRESS);
            disablePicking(PICK_CLICK);
        } else {
            ensurePicking(PICK_CLICK);
            disablePicking(PICK_PRESS);
        }
    }
}

int Object::performPickFlag(int argc, const char** argv, Tcl_Interp* interp) {
    const char* word = argv[0];
    if (std::strcmp(word, "respondToClick") != 0) {
        // The character after "respondToPress" names the flag; a longer
        // word ("respondToPress12") names none.
        const char which = word[14];
        if ((which != '\0' && which != '1' && which != '2') || (which != '\0' && word[15] != '\0'))
            return TellableInterface::perform(argc, argv, interp);
    }
    const bool second = word[14] == '2';
    const bool click = std::strcmp(word, "respondToClick") == 0;
    if (argc > 1) {
        int read = 0;
        if (!leadingInt(interp, word, argv[1], 0, UCHAR_MAX, read))
            return TCL_ERROR;
        // The click flag set to what it is answers nothing.
        if (click && read == respondToClick)
            return TCL_OK;
        setPickFlag(click ? "respondToClick" : second ? "respondToPress2" : "respondToPress",
                    static_cast<unsigned char>(read));
    }
    setInteger(interp, "%d", click ? respondToClick : second ? respondToPress2 : respondToPress);
    return TCL_OK;
}

int Object::listCommands(Tcl_Interp* interp) {
    Tcl_AppendResult(interp,
                     "hide show info reload delete wireframe edit clutMode transparencyLevel "
                     "respondToPress respondToPress2 respondToClick renderWindows goto select ",
                     nullptr);
    return PosableStateUser::listCommands(interp);
}

// tq tellSelectedObject <words...>: the selected object's pose answers the
// words; nothing selected answers 0 and nothing.
int Object::tellSelectedObject(int argc, const char** argv, Tcl_Interp* interp) {
    Object* object = selectedObject;
    if (!object)
        return TCL_OK;
    PosableStateBase* posable = object->getPosableState();
    if (!posable)
        return TCL_OK;
    // The words may delete the object; the selection then is empty.
    const int code = posable->perform(argc, argv, interp);
    if (selectedObject && !selectedObject->editable)
        selectObject(nullptr, true);
    return code;
}

kelp::UDPSocket& Object::getSocket() {
    if (!socket)
        socket = std::make_unique<kelp::UDPSocket>();
    return *socket;
}

uint16_t Object::connectSocket(const kelp::Socket::Address& address) {
    try {
        kelp::UDPSocket& own = getSocket();
        kelp::Socket::Address local("ANY", 0);
        if (!own.IsBound() && socketBindAddress(local))
            own.Bind(local);
        own.Connect(address);
        own.GetLocalAddress(local);
        return local.GetPort();
    } catch (const kelp::Exception&) {
        return 0;
    }
}
