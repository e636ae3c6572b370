// The widget sub-commands of a 3-D window: overlays, height exaggeration,
// scale limits, sub-windows, locks, the anchor in the parent, point
// mapping, clipping planes, projection, frame priority and the physical
// display. Every number is checked where it enters (finite, in range): a
// word that fails is named in the error and changes nothing.
#include <tcl.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/base/ProgramWide.h"
#include "engine/base/ScriptNumber.h"
#include "engine/events/CategoryNodes.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/scene/AddressLookup.h"
#include "engine/scene/Object.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "interactors/WindowAnchor.h"
#include "relationships/CouplingType.h"
#include "relationships/PosableStateLock.h"
#include "relationships/RelationshipManager.h"
#include "utilities/DottedAddress.h"
#include "utilities/Helpers.h"

namespace {

constexpr std::uint32_t COMMAND_SCALE = 0x80003f;
constexpr std::uint32_t COMMAND_POSITION = 0x803f00;
// The localized-relative bit of a coupling mask (the letter "l").
constexpr std::uint32_t LOCALIZED_BIT = PosableStateLock::LOCALIZED;

// The format must hold exactly one floating-point conversion, since a single double is passed. A
// value of 1.0e30 under "%f" takes 38 characters, so the numbers these sub-commands accept fit the
// buffer. Tcl_NewStringObj copies the text, so the local array may go out of scope.
void setFormatted(Tcl_Interp* interp, const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
}

void setFloat(Tcl_Interp* interp, double value) { setFormatted(interp, "%f", value); }

void setInt(Tcl_Interp* interp, int value) {
    Tcl_SetObjResult(interp, Tcl_NewIntObj(value));
}

// Three coordinates at the limit of 1.0e15, each with a sign and six decimals, take 24 characters
// apiece, 74 with the two blanks, which leaves room in the 128.
void setPoint(Tcl_Interp* interp, const double p[3]) {
    char text[128];
    std::snprintf(text, sizeof text, "%f %f %f", p[0], p[1], p[2]);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
}

// This appends to the interpreter's result and does not replace it, so the result has to be empty
// beforehand or older text would precede the message. The closing nullptr ends Tcl_AppendResult's
// argument list. It returns TCL_ERROR so that a caller can report and leave in one statement.
int failWith(Tcl_Interp* interp, const std::string& text) {
    Tcl_AppendResult(interp, text.c_str(), nullptr);
    return TCL_ERROR;
}

// The ranges the numbers of these sub-commands are held to.
constexpr double kLargest = 1.0e30;        // scales, distances
constexpr double kWorld = 1.0e15;          // world coordinates, plane offsets
constexpr double kFactor = 1.0e6;          // exaggerations, ratios, weights, screen sizes
constexpr double kSmallest = 1.0e-6;       // what must stay above 0
constexpr int kMostPixels = 1000000;

}  // namespace

// Compares the sub-command with the 3-D window's own, in their order;
// answers through the interpreter's result.
int Window3D::Command(int argc, const char** argv) {
    Tcl_Interp* interp = getInterp();
    const char* word = argc > 1 ? argv[1] : "";
    // With no sub-command this is -1 and word is empty, so no branch matches. Every branch that
    // reads args tests extra first, and a new one must do the same.
    const int extra = argc - 2;  // words after the sub-command
    const char** args = argv + 2;
    // The match is exact and case-sensitive; abbreviations are not accepted.
    auto is = [word](const char* name) { return std::strcmp(word, name) == 0; };

    if (is("restoreSubwindows")) {
        Tcl_ResetResult(interp);
        return restoreSubwindows();
    }
    if (is("overview")) {
        Tcl_ResetResult(interp);
        // showOverview counts as successful when it returns 0; any other value becomes a Tcl
        // error.
        return showOverview() == 0 ? TCL_OK : TCL_ERROR;
    }
    if (is("videoRecorder")) {
        Tcl_ResetResult(interp);
        return videoRecorderCommand(argc - 2, argv + 2);
    }
    if (is("screenShot")) {
        // screenShot width height filename: renders the window off screen
        // at that size and saves it by the file's extension; empty result.
        Tcl_ResetResult(interp);
        if (argc != 5)
            return failWith(interp, "usage: <window> screenShot width height filename");
        int shotWidth = 0, shotHeight = 0;
        // Tcl_GetInt leaves its own message in the result, so nothing is added here. What
        // screenShot itself refuses comes back in why.
        if (Tcl_GetInt(interp, argv[2], &shotWidth) != TCL_OK ||
            Tcl_GetInt(interp, argv[3], &shotHeight) != TCL_OK)
            return TCL_ERROR;
        std::string why;
        if (!screenShot(shotWidth, shotHeight, argv[4], why))
            return failWith(interp, why);
        return TCL_OK;
    }
    if (is("showWatermark"))
        return showOverlayCommand(argc, argv, false);
    if (is("showCompass"))
        return showOverlayCommand(argc, argv, true);
    // The branches from here on, and the base class at the end, start with an empty result.
    // inParentCommand, clippingPlaneCommand and priorityCommand do not reset it themselves and
    // count on this line, whereas the branches above take care of it on their own.
    Tcl_ResetResult(interp);
    // The view state may be null, so the branches below test it before use.
    PosableStateBase* pose = viewState;
    if (is("limitScale")) {
        if (extra < 2)
            return failWith(interp, "usage: <window> limitScale <min> <max>");
        // Both words are read before either limit is applied, so a bad maximum leaves the minimum
        // as it was.
        double low = 0, high = 0;
        if (!scriptDouble(interp, word, args[0], 0.0, kLargest, low) ||
            !scriptDouble(interp, word, args[1], 0.0, kLargest, high))
            return TCL_ERROR;
        if (pose) {
            // A zero does not become a limit: it resets that bound. "limitScale 0 500" resets the
            // minimum and sets the maximum to 500.
            if (low != 0.0)
                pose->setScale(low, PoseMask::MINIMUM | PoseMask::SCALE);
            else
                pose->resetValues(PoseMask::MINIMUM | PoseMask::SCALE);
            if (high != 0.0)
                pose->setScale(high, PoseMask::MAXIMUM | PoseMask::SCALE);
            else
                pose->resetValues(PoseMask::MAXIMUM | PoseMask::SCALE);
        }
        return TCL_OK;
    }
    if (is("setHeightExaggeration") || is("useHeightExaggeration")) {
        if (extra < 1)
            return failWith(interp, std::string("usage: <window> ") + word + " <value>");
        double read = 0;
        if (!scriptDouble(interp, word, args[0], -kFactor, kFactor, read))
            return TCL_ERROR;
        const float e = static_cast<float>(read);
        // Zero passes the range check but changes nothing, and the command still succeeds. The
        // test comes after narrowing to float, so a value too small for a float, such as 1e-60,
        // counts as zero too.
        if (e != 0.0f) {
            viewManager->setHeightExaggeration(e);
            // Both words change this window's view manager; only useHeightExaggeration also
            // changes the scene. The window's own scene is preferred, with the program-wide
            // instance as the fallback, and either may be null.
            if (is("useHeightExaggeration"))
                if (Scene3D* target = scene ? scene : Scene3D::instance())
                    target->setHeightExaggeration(e);
        }
        return TCL_OK;
    }
    if (is("getHeightExaggeration")) {
        setFloat(interp, viewManager->getHeightExaggeration());
        return TCL_OK;
    }
    if (is("localHeightExaggeration")) {
        double read = 0;
        if (extra >= 1) {
            if (!scriptDouble(interp, word, args[0], -kFactor, kFactor, read))
                return TCL_ERROR;
            viewManager->setLocalHeightExaggeration(static_cast<float>(read));
        }
        // The answer is read back from the view manager after any change, so the caller sees the
        // value in force and not merely the word it passed.
        setFloat(interp, viewManager->getHeightExaggeration());
        return TCL_OK;
    }
    if (is("maxHeadingChange")) {
        double read = 0;
        if (extra >= 1) {
            if (!scriptDouble(interp, word, args[0], 0.0, 360.0, read))
                return TCL_ERROR;
            viewManager->setMaxHeadingChange(static_cast<float>(read));
        }
        setFloat(interp, viewManager->getMaxHeadingChange());
        return TCL_OK;
    }
    if (is("createSubwindow")) {
        // The maker is a function pointer that may be unset, and then the command fails with a
        // message before anything is touched.
        SubwindowMakerAt make = subwindowMakerAt;
        if (!make)
            return failWith(interp, "createSubwindow: sub-windows are not part of this program");
        // Without a view state, or when it gives no position, the maker receives a null position
        // in place of the zeros in where. The pointer it otherwise gets refers to a local copy
        // that lives only until this branch returns, so the maker must not keep it.
        const double* at = pose ? pose->getPosition(COMMAND_POSITION) : nullptr;
        double where[3] = {0, 0, 0};
        if (at)
            std::copy(at, at + 3, where);
        // The sub-window is given four times this view's scale: a view at scale 500 passes 2000.
        // Without a view state it passes 0.
        const double scale = pose ? 4.0 * pose->getScale(COMMAND_SCALE) : 0.0;
        // The sub-window answers its name, or the GUI's error.
        Window3D* made = make(this, at ? where : nullptr, scale, extra >= 1 ? args[0] : "");
        // The maker has already put its error in the result, so it is passed on unchanged.
        // Likewise nothing may overwrite the result after a success, because it holds the new
        // window's name.
        if (!made)
            return TCL_ERROR;
        addSubwindow(made);
        return TCL_OK;
    }
    if (is("lockTo"))
        return lockTo(argc, argv);
    // A call with a value sets it and answers nothing; only a call without one answers.
    // maxHeadingChange and the two ratio sub-commands differ: they answer in both cases.
    if (is("distanceToFarPlane")) {
        double read = 0;
        if (extra >= 1) {
            if (!scriptDouble(interp, word, args[0], kSmallest, kLargest, read))
                return TCL_ERROR;
            viewManager->setFarDistance(static_cast<float>(read));
        } else
            setFloat(interp, viewManager->getFarDistance());
        return TCL_OK;
    }
    if (is("getEyepoint")) {
        makeCurrent();
        // A null eyepoint gives an empty result with TCL_OK, so a script has to test for the empty
        // string.
        if (const double* eye = viewManager->getEyepoint())
            setPoint(interp, eye);
        return TCL_OK;
    }
    if (is("inParent"))
        return inParentCommand(argc, argv);
    if (is("plotPoint")) {
        if (extra < 4)
            return failWith(interp,
                            "usage: <window> plotPoint {world|screen} <x> <y> {<z>|<depth>}");
        const bool world = std::strcmp(args[0], "world") == 0;
        if (!world && std::strcmp(args[0], "screen") != 0)
            return failWith(interp, std::string("Invalid argument ") + args[0] +
                                        ".  Must be world or screen.");
        // All three numbers are checked before any mapping starts. A point that cannot be mapped
        // is not an error: the result stays empty and the status is TCL_OK.
        double in[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
            if (!scriptDouble(interp, word, args[1 + i], -kWorld, kWorld, in[i]))
                return TCL_ERROR;
        double out[3] = {0, 0, 0};
        bool mapped = false;
        if (world) {
            makeCurrent();
            // The third number chooses the method for a screen point. "plotPoint screen 100 200
            // -1" lies outside 0 to 1, so pixelToWorld looks up the place; "plotPoint screen 100
            // 200 0.5" goes to screenToWorld with 0.5 as the depth.
            mapped = viewManager->worldToScreen(in, out);
        } else if (in[2] < 0.0 || in[2] > 1.0) {
            // The place under the pixel, as the tools find it.
            mapped = pixelToWorld(in[0], in[1], out, true);
        } else if (makeCurrent()) {
            viewManager->takeEyeAt(in[0]);
            mapped = viewManager->screenToWorld(in, out);
        }
        if (mapped)
            setPoint(interp, out);
        return TCL_OK;
    }
    if (is("clippingPlane"))
        return clippingPlaneCommand(argc, argv);
    if (is("perspective")) {
        int mode = 0;
        if (extra >= 1) {
            if (!scriptInt(interp, word, args[0], 0, 1, mode))
                return TCL_ERROR;
            viewManager->setPerspective(mode);
        } else
            setInt(interp, viewManager->getPerspective());
        return TCL_OK;
    }
    if (is("wireframe")) {
        if (extra >= 1) {
            // The word is read into a local, so one that is not a flag leaves the present setting
            // alone.
            bool on = false;
            if (!flagWord(interp, word, args[0], on))
                return TCL_ERROR;
            wireframe = on;
        } else
            setInt(interp, wireframe ? 1 : 0);
        return TCL_OK;
    }
    if (is("priority"))
        return priorityCommand(argc, argv);
    if (is("perspectiveWidthRatio")) {
        double read = 0;
        if (extra >= 1) {
            if (!scriptDouble(interp, word, args[0], kSmallest, kFactor, read))
                return TCL_ERROR;
            viewManager->setWidthRatio(static_cast<float>(read));
        }
        setFloat(interp, viewManager->getWidthRatio());
        return TCL_OK;
    }
    if (is("perspectiveHeightRatio")) {
        double read = 0;
        if (extra >= 1) {
            if (!scriptDouble(interp, word, args[0], kSmallest, kFactor, read))
                return TCL_ERROR;
            viewManager->setHeightRatio(static_cast<float>(read));
        }
        setFloat(interp, viewManager->getHeightRatio());
        return TCL_OK;
    }
    if (is("screenToEye")) {
        // Exactly three words set the eye and none at all asks for it; any other count is a usage
        // error, where most sub-commands above ignore surplus words.
        if (extra == 3) {
            // The eye stays in front of the screen: the near plane lies on it.
            double eye[3] = {0, 0, 0};
            // The numbers go into a local array first. ownEye may already be in use as the view
            // manager's source, and a failure at the third word must not leave it half changed.
            if (!scriptDouble(interp, word, args[0], -kFactor, kFactor, eye[0]) ||
                !scriptDouble(interp, word, args[1], -kFactor, kFactor, eye[1]) ||
                !scriptDouble(interp, word, args[2], kSmallest, kFactor, eye[2]))
                return TCL_ERROR;
            for (int i = 0; i < 3; ++i)
                ownEye[i] = eye[i];
            // The view manager is handed the addresses of members, not of the local array, because
            // these remain valid after the command returns. The view info is invalidated last,
            // once the new numbers and sources are in place.
            viewManager->setEyeXSource(&ownEye[0]);
            viewManager->setEyeYSource(&ownEye[1]);
            viewManager->setEyeZSource(&ownEye[2]);
            viewManager->invalidateViewInfo();
            return TCL_OK;
        }
        if (extra != 0)
            return failWith(interp, "usage: <window> screenToEye <x> <y> <z>");
        const double eye[3] = {viewManager->getEyeSource(0), viewManager->getEyeSource(1),
                               viewManager->getEyeSource(2)};
        setPoint(interp, eye);
        return TCL_OK;
    }
    if (is("screenSpecs")) {
        if (extra == 6) {
            // The six words are width, height, left, right, top and bottom. They are gathered in
            // locals and copied to the members only after every check has passed, so a refused
            // command leaves the screen as it was.
            int pixels[2] = {0, 0};
            double edges[4] = {0, 0, 0, 0};
            for (int i = 0; i < 2; ++i)
                if (!scriptInt(interp, word, args[i], 1, kMostPixels, pixels[i]))
                    return TCL_ERROR;
            for (int i = 0; i < 4; ++i)
                if (!scriptDouble(interp, word, args[2 + i], -kFactor, kFactor, edges[i]))
                    return TCL_ERROR;
            // A screen without width or height would divide by zero.
            if (edges[0] == edges[1] || edges[2] == edges[3])
                return failWith(interp, std::string(word) + ": left and right, and top and "
                                                            "bottom, must differ");
            std::copy(pixels, pixels + 2, ownScreenPixels);
            std::copy(edges, edges + 4, ownScreen);
            // As with the eye, addresses of members are passed and not copies. mainRight goes
            // along with them, though none of the six words sets it.
            viewManager->setScreenSpecs(&ownScreenPixels[0], &ownScreenPixels[1], &ownScreen[0],
                                        &ownScreen[1], &ownScreen[2], &ownScreen[3], &mainRight);
            viewManager->invalidateViewInfo();
            return TCL_OK;
        }
        if (extra != 0)
            return failWith(interp, "usage: <window> screenSpecs <width> <height> <left> "
                                    "<right> <top> <bottom>");
        char text[256];
        int pixels[2];
        double edges[4];
        viewManager->getScreenSpecs(pixels, edges);
        std::snprintf(text, sizeof text, "%i %i %f %f %f %f", pixels[0], pixels[1], edges[0],
                      edges[1], edges[2], edges[3]);
        Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
        return TCL_OK;
    }
    // The base class receives the original argc and argv, sub-command included, and its status is
    // returned as it is.
    return ToglWindow::Command(argc, argv);
}

// showWatermark / showCompass [X x] [Y y] [S s] [on-off]: a keyword as
// the last word answers its value and changes nothing.
int Window3D::showOverlayCommand(int argc, const char** argv, bool compass) {
    Tcl_Interp* interp = getInterp();
    Tcl_ResetResult(interp);
    // The reference and the three pointers select the compass or the watermark once; the code
    // below then serves both, and each write through them lands in the chosen overlay's members.
    bool& on = compass ? showCompass : showWatermark;
    float* values[3] = {compass ? &compassX : &watermarkX, compass ? &compassY : &watermarkY,
                        compass ? &compassS : &watermarkS};
    // The bare sub-command switches the overlay on and leaves its position and size alone.
    if (argc <= 2) {
        on = true;
        fullRedrawPending = 1;
        return TCL_OK;
    }
    const char* keys[3] = {"X", "Y", "S"};
    int at = 2;
    // The keys are tried once each in the order X, Y, S, and the position moves on only after a
    // match. Any of them may be left out, but their order is fixed. In "showCompass X 0.8 S 2
    // off", X takes two words, Y matches nothing, S takes two more, and "off" remains for the
    // switch.
    for (int k = 0; k < 3 && at < argc; ++k) {
        if (std::strcmp(argv[at], keys[k]) != 0)
            continue;
        if (at + 1 >= argc) {
            setFloat(interp, *values[k]);
            return TCL_OK;
        }
        double read = 0;
        if (!scriptDouble(interp, argv[1], argv[at + 1], -kFactor, kFactor, read))
            return TCL_ERROR;
        *values[k] = static_cast<float>(read);
        // Setting a value also switches the overlay on. The on-off word is read after the loop, so
        // it has the last say.
        on = true;
        at += 2;
    }
    if (at < argc)
        on = stringToBool(argv[at]);
    fullRedrawPending = 1;
    return TCL_OK;
}

// inParent part action [value]: a setting of this view's anchor in its
// parent; answers the setting.
int Window3D::inParentCommand(int argc, const char** argv) {
    Tcl_Interp* interp = getInterp();
    if (argc < 4)
        return failWith(interp, "usage: <window> inParent "
                                "{proxy|tethers|flagpole|eyepoint|center} "
                                "{show|pick|strength|linewidth} [<val>]");
    // The anchor may be null. It is tested only after the words have been matched, so a misspelt
    // part or action is reported even then.
    WindowAnchor* anchor = viewManager->getAnchor();
    const std::string part = argv[2];
    const std::string action = argv[3];
    // When no value is given, -2 is passed to the setting's accessor. A typed -2 is within the
    // accepted range and reaches the accessor in just the same way.
    double read = -2.0;
    if (argc > 4 && !scriptDouble(interp, "inParent", argv[4], -kFactor, kFactor, read))
        return TCL_ERROR;
    const float value = static_cast<float>(read);
    // Show and pick take the value truncated.
    const int whole = static_cast<int>(value);
    using IntAccess = int (WindowAnchor::*)(int);
    using FloatAccess = float (WindowAnchor::*)(float);
    // Each row fills exactly one of the two member pointers and leaves the other null; the call
    // below relies on that to choose between int and float. A new setting needs only a new row.
    struct Setting {
        const char* part;
        const char* action;
        IntAccess asInt;
        FloatAccess asFloat;
    };
    static const Setting settings[] = {
        {"proxy", "show", &WindowAnchor::proxyShow, nullptr},
        {"proxy", "pick", &WindowAnchor::proxyPick, nullptr},
        {"proxy", "strength", nullptr, &WindowAnchor::proxyStrength},
        {"proxy", "linewidth", nullptr, &WindowAnchor::proxyLinewidth},
        {"tethers", "show", &WindowAnchor::tethersShow, nullptr},
        {"tethers", "strength", nullptr, &WindowAnchor::tethersStrength},
        {"flagpole", "show", &WindowAnchor::flagpoleShow, nullptr},
        {"flagpole", "strength", nullptr, &WindowAnchor::flagpoleStrength},
        {"eyepoint", "show", &WindowAnchor::eyepointShow, nullptr},
        {"center", "show", &WindowAnchor::centerShow, nullptr},
        {"center", "strength", nullptr, &WindowAnchor::centerStrength},
    };
    // This separates the two errors. "tethers pick" finds the part but no row with that action, so
    // the message is about the action; an unknown part never sets the flag.
    bool knownPart = false;
    for (const Setting& setting : settings) {
        if (part != setting.part)
            continue;
        knownPart = true;
        if (action != setting.action)
            continue;
        if (!anchor)
            return TCL_OK;
        // One accessor serves for both setting and asking: it takes the value and returns what is
        // answered.
        if (setting.asInt)
            setInt(interp, (anchor->*setting.asInt)(whole));
        else
            setFloat(interp, (anchor->*setting.asFloat)(value));
        // The anchor belongs to this view but sits in the parent, so both windows are asked to
        // redraw. This happens on every matched call with an anchor, including one without a
        // value.
        fullRedrawPending = 1;
        if (parent)
            parent->setFullRedrawPending();
        return TCL_OK;
    }
    if (!knownPart)
        return failWith(interp, "Invalid argument " + part +
                                    ".  Must be proxy, tethers, or flagpole.");
    return failWith(interp, action + " is not a valid action for " + part + "." +
                                (part[0] == 'p' ? "Use show, strength, linewidth, or pick"
                                                : "Use show or strength"));
}

// clippingPlane plane [OFF | x y distance]: planes 0 and 1.
int Window3D::clippingPlaneCommand(int argc, const char** argv) {
    Tcl_Interp* interp = getInterp();
    const char* usage =
        "usage: <window> clippingPlane <plane#> [OFF | <x> <y> <distance-from-center>]";
    if (argc < 4)
        return failWith(interp, usage);
    int plane = 0;
    // Any int is let through here so that a whole number other than 0 or 1 gets the usage text
    // below and not a range error.
    if (!scriptInt(interp, "clippingPlane", argv[2], INT_MIN, INT_MAX, plane))
        return TCL_ERROR;
    if (plane != 0 && plane != 1)
        return failWith(interp, usage);
    // OFF must be in capitals and the last word; in any other position it would be read as a
    // number or end in the usage error.
    if (argc == 4 && std::strcmp(argv[3], "OFF") == 0) {
        clearClipPlane(plane);
        fullRedrawPending = 1;
        return TCL_OK;
    }
    if (argc == 6) {
        // All three terms are read before the plane is touched, so a bad word leaves the earlier
        // plane in force.
        double terms[3] = {0, 0, 0};
        for (int i = 0; i < 3; ++i)
            if (!scriptDouble(interp, "clippingPlane", argv[3 + i], -kWorld, kWorld, terms[i]))
                return TCL_ERROR;
        setClipPlane(plane, terms[0], terms[1], terms[2]);
        fullRedrawPending = 1;
        return TCL_OK;
    }
    return failWith(interp, usage);
}

// priority [default [p] | restore | nudge [amount] | p]: answers a
// priority with "%f".
int Window3D::priorityCommand(int argc, const char** argv) {
    Tcl_Interp* interp = getInterp();
    // Without further words the present priority is answered and nothing changes.
    if (argc < 3) {
        setFloat(interp, priority);
        return TCL_OK;
    }
    const char* what = argv[2];
    double read = 0;
    if (std::strcmp(what, "default") == 0) {
        if (argc > 3) {
            if (!scriptDouble(interp, "priority", argv[3], 0.0, kFactor, read))
                return TCL_ERROR;
            setDefaultPriority(static_cast<float>(read));
        }
        // This branch answers the default priority, with or without a new value; the other forms
        // answer the window's present priority.
        setFloat(interp, defaultPriority);
        return TCL_OK;
    }
    if (std::strcmp(what, "restore") == 0) {
        restorePriority();
    } else if (std::strcmp(what, "nudge") == 0) {
        // A nudge adds to the frame credit, by 1 unless an amount is given, and a negative amount
        // takes credit away. The priority is not changed by the addition.
        read = 1.0;
        if (argc > 3 && !scriptDouble(interp, "priority", argv[3], -kFactor, kFactor, read))
            return TCL_ERROR;
        frameCredit += static_cast<float>(read);
    } else {
        // Any word that is not a keyword is read as the new priority, so a misspelt keyword ends
        // in the number reader's error.
        if (!scriptDouble(interp, "priority", what, 0.0, kFactor, read))
            return TCL_ERROR;
        setPriority(static_cast<float>(read));
    }
    setFloat(interp, priority);
    return TCL_OK;
}

// lockTo name lock-type: the view follows the posable; a localized lock
// to a scene object goes through the view's own object lock.
int Window3D::lockTo(int argc, const char** argv) {
    Tcl_Interp* interp = getInterp();
    Tcl_ResetResult(interp);
    if (argc != 4)
        return failWith(interp, "Incorrect use of lockTo subcommand.  Usage options:\n"
                                "<window> lockTo <name> <lock-type>\n");
    Addressable* item = nullptr;
    PosableStateBase* posable = nullptr;
    // The lookup and the parser below report their own errors through the interpreter, so a
    // failure is passed on without further text.
    if (lookupPosable(interp, argv[2], item, posable, true, CategoryNodes::posable()) != TCL_OK)
        return TCL_ERROR;
    const int mask = parseCouplingType(interp, argv[3], true);
    // A negative mask is the parser's sign of failure. That is why it is held as an int and cast
    // to unsigned only after this test.
    if (mask < 0)
        return TCL_ERROR;
    // There is nothing to lock if either side is missing, and a view locked to its own state would
    // be following itself. These cases succeed quietly.
    if (!posable || !viewState || posable == viewState)
        return TCL_OK;
    // The cast gives null when the posable's user is null or is not a scene object.
    auto* object = dynamic_cast<Object*>(posable->getUser());
    // The view's own lock is used only if all three hold: the mask has the localized bit, the view
    // manager has no locked posable yet, and the target is an object. Otherwise a relationship
    // lock is used below.
    if ((static_cast<std::uint32_t>(mask) & LOCALIZED_BIT) && !viewManager->getLockedPosable() &&
        object) {
        viewManager->lockTo(object, mask);
        return TCL_OK;
    }
    RelationshipManager* manager = RelationshipManager::instance();
    // The list is this method's to delete, but the locks in it are not: found is taken out first
    // and used after the list is gone.
    RelationshipList* locks = manager->findLocksBetween(posable, viewState);
    auto* found = static_cast<PosableStateLock*>(locks ? locks->first() : nullptr);
    delete locks;
    // A lock already joining the two states gets the new mask, so repeating lockTo with another
    // lock type changes that lock and does not add a second one. Only the first lock in the list
    // is changed.
    if (found) {
        found->setLock(static_cast<std::uint32_t>(mask), nullptr);
        return TCL_OK;
    }
    // The number is drawn only once a new lock is certain, so changing an existing lock uses up
    // none.
    const std::string name = "Coupling_" + std::to_string(nextCouplingNumber());
    auto* made = new PosableStateLock(posable->getUser(), posable, viewState,
                                      static_cast<std::uint32_t>(mask));
    // The new lock is named and filed only if the watch still holds it. This method neither
    // deletes the lock nor keeps its pointer after returning.
    Watch<PosableStateLock> lock(made);
    if (lock) {
        made->setName(name);
        // The address is asked for after the name is set and may be null; without one the lock is
        // not listed under the coupling category.
        if (made->getAddress())
            CategoryNodes::coupling()->addChild(made->getAddress());
    }
    return TCL_OK;
}
