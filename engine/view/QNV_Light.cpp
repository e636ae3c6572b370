/*
 * Keeps the settings of one GL light, its material and the fog, and lets scripts read and change
 * them. perform writes the new numbers into the fields, then makes the owning window current,
 * sends the whole set to GL and raises the scene-changed event. The position comes from the
 * light's posable state instead: a change there only raises the event, and apply copies the new
 * place and sends it.
 */
#include "engine/view/QNV_Light.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/TranslatableState.h"
#include "engine/view/ToglWindow.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "utilities/DottedAddress.h"

#include <tcl.h>

// After the engine's headers: X11's macros would clash with them.
#include <GL/glew.h>

namespace {

constexpr std::uint32_t CURRENT_POSITION = PoseMask::CURRENT | PoseMask::POSITION;
constexpr std::uint32_t HOME_POSITION = PoseMask::HOME | PoseMask::POSITION;

const char lightHelp[] =
    "sub commands:\n  ambient [r g b a]\n  diffuse [r g b a]\n  specular [r g b a]\n"
    "  fog mode [m]\n      start [s]\n      end [e]\n      density [d]\n      color [r g b a]";

// Script numbers as the light has always read them: no check, text that is
// not a number reads as 0.
float number(const char* word) { return static_cast<float>(std::atof(word)); }

void setValues(Tcl_Interp* interp, const float* values, int count) {
    std::ostringstream text;
    // The stream's default precision gives six significant digits, so 0.123456789 is answered as
    // 0.123457.
    for (int i = 0; i < count; ++i)
        text << (i ? " " : "") << values[i];
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.str().c_str(), -1));
}

void raiseSceneChanged() {
    // Without an internal mediator the change is still stored, but no event is raised.
    if (InputMediator* internal = InputMediator::getInternal())
        internal->trigger(getSceneChangedEventType());
}

}  // namespace

const char* QNV_Light::helpText() { return lightHelp; }

QNV_Light::QNV_Light(PosableStateBase* parent) : fogMode(GL_LINEAR) {
    auto* state = new TranslatableState(this, "Light");
    setPosableState(state);
    // Without a parent, or with one that has no address, the light's node stays where its state
    // put it.
    if (DottedAddress* node = state->getAddress())
        if (DottedAddress* parentNode = parent ? parent->getAddress() : nullptr)
            node->reparent(parentNode);
    state->setPositionXYZ(-1.0, 1.0, 1.0, CURRENT_POSITION);
    state->setPositionXYZ(-1.0, 1.0, 1.0, HOME_POSITION);
    readPosition();
}

QNV_Light::~QNV_Light() = default;

void QNV_Light::setWindow(ToglWindow* owner) { window = owner; }

// Copies the pose's doubles into the floats GL takes. Without a state or a position the last copy
// stays; the fourth component is not touched.
void QNV_Light::readPosition() {
    PosableStateBase* state = getPosableState();
    const double* xyz = state ? state->getPosition(CURRENT_POSITION) : nullptr;
    if (!xyz)
        return;
    position[0] = static_cast<float>(xyz[0]);
    position[1] = static_cast<float>(xyz[1]);
    position[2] = static_cast<float>(xyz[2]);
}

void QNV_Light::init() {
    // Fog depth comes from the fog coordinate given with each vertex, not from the fragment's
    // distance to the eye, so geometry has to supply it. Needs a current context, like the rest of
    // init.
    glFogi(GL_FOG_COORDINATE_SOURCE, GL_FOG_COORDINATE);
    applyParameters();
    readPosition();
    glShadeModel(GL_SMOOTH);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
}

void QNV_Light::apply() {
    readPosition();
    // GL transforms the position by the modelview matrix current at this call, so the caller must
    // have set the matrix the light is meant to be placed in.
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
}

// Sends the stored fields as they are, without reading the pose again, to whichever context is
// current.
void QNV_Light::applyParameters() {
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, materialSpecular);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, materialDiffuse);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, shininess);
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    glFogi(GL_FOG_MODE, fogMode);
    glFogfv(GL_FOG_COLOR, fogColour);
    // Start and end count only in GL_LINEAR mode, density only in the exponential modes; all are
    // sent so that a later mode change finds them set.
    glFogf(GL_FOG_START, fogStart);
    glFogf(GL_FOG_END, fogEnd);
    glFogf(GL_FOG_DENSITY, fogDensity);
}

// A script can run while another window's context is current, and GL settings belong to a context.
// Without a window the current context stays as it is.
void QNV_Light::makeOwnerCurrent() {
    if (ToglWindow* owner = window.get())
        owner->makeCurrent();
}

int QNV_Light::perform(int argc, const char** argv, Tcl_Interp* interp) {
    LogScope scope(&theLog(), "QNV_Light::perform");
    // Returns the member array itself, so the five-word form writes straight into the light; null
    // means the word is not a colour.
    auto colourOf = [this](const char* word) -> float* {
        if (std::strcmp(word, "ambient") == 0)
            return ambient;
        if (std::strcmp(word, "diffuse") == 0)
            return diffuse;
        if (std::strcmp(word, "specular") == 0)
            return specular;
        return nullptr;
    };
    // The context must be current before the parameters go out, and the event comes last so that
    // its handlers find GL already updated.
    auto changed = [this]() {
        makeOwnerCurrent();
        applyParameters();
        raiseSceneChanged();
    };
    const bool fog = argc >= 1 && std::strcmp(argv[0], "fog") == 0;
    float* colour = argc >= 1 ? colourOf(argv[0]) : nullptr;
    switch (argc) {
    case 1:
        if (colour) {
            setValues(interp, colour, 4);
            return TCL_OK;
        }
        break;
    case 2:
        if (fog) {
            const char* what = argv[1];
            // Cleared first, so an unknown fog word answers with an empty result and TCL_OK.
            Tcl_ResetResult(interp);
            if (std::strcmp(what, "color") == 0)
                setValues(interp, fogColour, 4);
            else if (std::strcmp(what, "start") == 0)
                setValues(interp, &fogStart, 1);
            else if (std::strcmp(what, "end") == 0)
                setValues(interp, &fogEnd, 1);
            else if (std::strcmp(what, "density") == 0)
                setValues(interp, &fogDensity, 1);
            else if (std::strcmp(what, "mode") == 0)
                Tcl_SetObjResult(interp, Tcl_NewIntObj(fogMode));
            return TCL_OK;
        }
        break;
    case 3:
        if (fog) {
            const char* what = argv[1];
            if (std::strcmp(what, "start") == 0)
                fogStart = number(argv[2]);
            else if (std::strcmp(what, "end") == 0)
                fogEnd = number(argv[2]);
            else if (std::strcmp(what, "density") == 0)
                fogDensity = number(argv[2]);
            else if (std::strcmp(what, "mode") == 0)
                fogMode = static_cast<std::int32_t>(std::atol(argv[2]));
            changed();
            // Comes after the event, so whatever handlers left in the interpreter does not become
            // the answer.
            Tcl_ResetResult(interp);
            return TCL_OK;
        }
        break;
    case 5:
        if (colour) {
            for (int i = 0; i < 4; ++i)
                colour[i] = number(argv[1 + i]);
            changed();
            Tcl_ResetResult(interp);
            return TCL_OK;
        }
        break;
    case 6:
        if (fog && std::strcmp(argv[1], "color") == 0) {
            for (int i = 0; i < 4; ++i)
                fogColour[i] = number(argv[2 + i]);
            changed();
            return TCL_OK;
        }
        break;
    default:
        break;
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(lightHelp, -1));
    return TCL_ERROR;
}

int QNV_Light::listCommands(Tcl_Interp* interp) {
    // The trailing blank separates these names from those the base class adds. The cast matters: a
    // variadic call needs a null of pointer type to end its list.
    Tcl_AppendResult(interp, "ambient diffuse specular fog ", (char*)nullptr);
    return PosableStateUser::listCommands(interp);
}

// Makes no GL calls, since a pose can change while another context is current; the next apply
// picks up the position.
void QNV_Light::posableChanged(PosableStateBase*, std::uint32_t) { raiseSceneChanged(); }
