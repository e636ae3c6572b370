/*
 * Computes how strongly a grid of sound-emitting elements radiates in each direction and draws the
 * result as a decibel surface with a polar scale. The sub-commands and the scene attributes only
 * store parameters; rebuild turns them into an element, an array, a filled raster and finally the
 * surface, so a changed parameter reaches the surface only through it. The constructor, LoadXML
 * and the update command each end up there. Draw then uses what is stored, and the scale is worked
 * out afresh from the decibel floor at each draw.
 */
#include "acoustics/BeamPattern.h"

#include <GL/gl.h>
#include <tcl.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "acoustics/AcousticsText.h"
#include "engine/base/ScriptNumber.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/view/ToglWindow.h"
#include "kelp/Xml.h"
#include "kelp/acoustic/CircularElement.h"
#include "kelp/acoustic/LineElement.h"
#include "kelp/acoustic/RectangularElement.h"
#include "ledgerline/Logger.h"

namespace {

using acoustics::general;

// Null until registerType has run, and so is the answer of getTypeInfo until then.
ObjectTypeInfo* beamPatternType = nullptr;

constexpr double kPi = 3.14159265358979323846;
// Radians in one degree; the angles handed to the grid are in radians.
constexpr float kDegree = float(kPi / 180.0);
// GLUT's Helvetica 18.
constexpr int kLabelFont = 8;

// Both the setNM command and the scene attributes N and M are held to this range, so an array has
// at least one element each way.
bool elementsFit(int value) { return value >= 1 && value <= BeamPattern::kMaxElements; }

// The lowest level shown must be a finite level below 0 dB: it divides the
// radius scale.
bool floorFits(double value) { return std::isfinite(value) && value < 0.0; }

// The length of -1 lets Tcl measure the text, which must therefore end in a null character.
void setMessage(Tcl_Interp* interp, const char* text) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
}

// Words 1 and 2 as finite numbers into the pair, or neither changed.
int pairOfDoubles(Tcl_Interp* interp, const char* name, const char** argv, double& first, double& second) {
    double pair[2];
    // The numbers start at argv + 1 because argv[0] is the sub-command itself. They land in a
    // local pair first, so a bad second word cannot leave the first one stored.
    if (!leadingDoubles(interp, name, argv + 1, 2, -DBL_MAX, DBL_MAX, pair))
        return TCL_ERROR;
    first = pair[0];
    second = pair[1];
    return TCL_OK;
}

}  // namespace

Object* BeamPattern::create() { return new BeamPattern; }

void BeamPattern::registerType() {
    // A second call keeps the first registration.
    if (!beamPatternType)
        beamPatternType = ObjectTypeRegistry::registerType("BeamPattern", "", &BeamPattern::create,
                                                           ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* BeamPattern::getTypeInfo() { return beamPatternType; }

BeamPattern::BeamPattern()
    : Object(false, 0x201),
      pattern(std::make_shared<kelp::Raster<float>>()),
      thetaRange(0.0f, float(kPi / 2.0)),
      phiRange(0.0f, float(kPi)) {
    setPosableState(new ObjectPoseState(this, ""));
    // The radius is 1 + level / -MinDB: with the default floor of -30 dB, a level of -15 dB lies
    // at 0.5.
    pattern.SetValueScaler(-1.0 / MinDB, 1.0);
    surface.SetData(pattern);
    // Six half rings in the x-z plane, radius 0 to 1 in steps of 0.2, each
    // from polar angle -90 to 90 degrees.
    grid.SetOrigin({0.0f, -90.0f * kDegree, 0.0f});
    // 36 steps of 5 degrees span the 180 degrees of a half ring, and the five radial steps below
    // end where drawScale puts its labels.
    grid.SetFirstAxis({0.0f, 5.0f * kDegree, 0.0f}, 36);
    grid.SetSecondAxis({0.2f, 0.0f, 0.0f}, 5);
    // The GL lists of surface and grid are made at their first draw: a
    // new object may have no context yet.
    rebuild();
}

BeamPattern::~BeamPattern() = default;

// Carries the stored parameters through in a fixed order: the element goes into the array, the
// raster gets its size and intervals, the cells are evaluated from both, and the surface takes the
// finished raster. Evaluating earlier would use the previous array or the previous directions.
void BeamPattern::rebuild() {
    std::shared_ptr<kelp::acoustic::Element> element;
    // The names are matched exactly, including case. Any other text, which setType and the scene
    // attribute both accept, selects the plain base element, for which Lx and Ly play no part.
    if (ElementType == "Rectangular")
        element = std::make_shared<kelp::acoustic::RectangularElement>(kelp::acoustic::Size(Lx, Ly));
    else if (ElementType == "Line")
        element = std::make_shared<kelp::acoustic::LineElement>(Lx, 0.0);
    else if (ElementType == "Circular")
        element = std::make_shared<kelp::acoustic::CircularElement>(Lx);
    else
        element = std::make_shared<kelp::acoustic::Element>();
    array.SetElement(element);
    array.SetNM(N, M);
    array.SetSpacing(kelp::acoustic::Size(NSpacing, MSpacing));
    array.SetSteering(steeringX, steeringY);

    pattern.GetRaster()->resize(std::size_t(thetaSamples), std::size_t(phiSamples));
    pattern.SetPhiInterval(phiRange);
    pattern.SetThetaInterval(thetaRange);
    // 0 dB at radius 1, MinDB at radius 0.
    pattern.SetValueScaler(-1.0 / MinDB, 1.0);
    evaluateBeamPattern(array, pattern, Amplitude);
    surface.SetData(pattern);
}

void BeamPattern::evaluateBeamPattern(const kelp::acoustic::UniformArray& array,
                                      kelp::SphericalRaster<float>& raster, float amplitude) {
    // The wave's 2 pi stands for one full turn of phase per unit of length, which is what makes
    // the element sizes and spacings count in wavelengths.
    kelp::acoustic::Wave wave(std::complex<double>(amplitude, 0.0), kelp::acoustic::Wave::kTwoPi,
                              kelp::Vector3d());
    kelp::Raster<float>& cells = *raster.GetRaster();
    const std::size_t rows = raster.Rows(), columns = raster.Columns();
    // Each row holds one phi, so its sine and cosine are worked out once and shared by the thetas
    // along the columns.
    for (std::size_t i = 0; i < rows; ++i) {
        const float phi = raster.Phi(i);
        const float cosPhi = std::cos(phi), sinPhi = std::sin(phi);
        float* row = cells.row(i);
        for (std::size_t j = 0; j < columns; ++j) {
            const float theta = raster.Theta(j);
            const float sinTheta = std::sin(theta);
            // A unit vector with theta measured from the z axis and phi turning from x towards y:
            // theta 0 gives (0, 0, 1), while theta 90 degrees with phi 0 gives (1, 0, 0).
            wave.SetDirection(sinTheta * cosPhi, sinTheta * sinPhi, std::cos(theta));
            const float p = float(array.Response(wave));
            // Squaring drops the sign of the response before the logarithm. A response of 0.1
            // gives 10 * log10(0.01) = -20 dB, and 1 gives 0 dB.
            row[j] = 10.0f * std::log10(p * p);
        }
    }
}

// Each setter checks its word count, converts its values and stores them without recomputing, so a
// script can change several parameters and pay for one update. Words not known here go on to
// Object.
int BeamPattern::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 1)
        return Object::perform(argc, argv, interp);
    const char* word = argv[0];
    const auto is = [word](const char* name) { return std::strcmp(word, name) == 0; };
    // A known word with the wrong count: TCL_ERROR, no message.
    const auto pair = [&](const char* name) { return is(name) ? (argc == 3 ? 1 : -1) : 0; };
    // Holds what pair answers: 0 when the word is another one, 1 when it has its two values, -1
    // when the count is wrong.
    int form;
    if ((form = pair("setNM")) != 0) {
        if (form < 0)
            return TCL_ERROR;
        // Both counts are converted before either is stored, so a refused M leaves N as it was.
        int n = 0, m = 0;
        if (!leadingInt(interp, word, argv[1], 1, kMaxElements, n) ||
            !leadingInt(interp, word, argv[2], 1, kMaxElements, m))
            return TCL_ERROR;
        N = n;
        M = m;
        return TCL_OK;
    }
    if ((form = pair("setSpacing")) != 0) {
        if (form < 0)
            return TCL_ERROR;
        return pairOfDoubles(interp, word, argv, NSpacing, MSpacing);
    }
    if ((form = pair("setL")) != 0) {
        if (form < 0)
            return TCL_ERROR;
        return pairOfDoubles(interp, word, argv, Lx, Ly);
    }
    if ((form = pair("setResolution")) != 0) {
        if (form < 0)
            return TCL_ERROR;
        int theta = 0, phi = 0;
        if (!leadingInt(interp, word, argv[1], kMinSamples, kMaxSamples, theta) ||
            !leadingInt(interp, word, argv[2], kMinSamples, kMaxSamples, phi))
            return TCL_ERROR;
        thetaSamples = theta;
        phiSamples = phi;
        return TCL_OK;
    }
    if ((form = pair("setSteering")) != 0) {
        if (form < 0)
            return TCL_ERROR;
        return pairOfDoubles(interp, word, argv, steeringX, steeringY);
    }
    if (is("setType")) {
        if (argc != 2)
            return TCL_ERROR;
        // Not checked against the known names here; rebuild decides what the text selects.
        ElementType = argv[1];
        return TCL_OK;
    }
    if (is("setAmplitude")) {
        if (argc != 2)
            return TCL_ERROR;
        return leadingFloat(interp, word, argv[1], -FLT_MAX, FLT_MAX, Amplitude) ? TCL_OK : TCL_ERROR;
    }
    if (is("setMinDB")) {
        if (argc != 2)
            return TCL_ERROR;
        double value = 0;
        if (!leadingDouble(interp, word, argv[1], -DBL_MAX, DBL_MAX, value))
            return TCL_ERROR;
        // A floor of 0 would divide by zero in the radius scale, and a positive one would turn the
        // scale inside out.
        if (!floorFits(value)) {
            setMessage(interp, "setMinDB: the lowest level must be below 0 dB");
            return TCL_ERROR;
        }
        MinDB = value;
        return TCL_OK;
    }
    if (is("setRange")) {
        if (argc != 5)
            return TCL_ERROR;
        // The order is theta start, theta end, phi start, phi end, in radians like the defaults of
        // 0 to pi / 2 and 0 to pi.
        float ends[4];
        if (!leadingFloats(interp, word, argv + 1, 4, -FLT_MAX, FLT_MAX, ends))
            return TCL_ERROR;
        thetaRange = {ends[0], ends[1]};
        phiRange = {ends[2], ends[3]};
        return TCL_OK;
    }
    if (is("update")) {
        if (argc != 1)
            return TCL_ERROR;
        rebuild();
        // Triggered after the rebuild, so that whoever responds finds the new surface.
        InputMediator::getInternal()->trigger(sceneChangedEvent());
        return TCL_OK;
    }
    return Object::perform(argc, argv, interp);
}

int BeamPattern::listCommands(Tcl_Interp* interp) {
    Tcl_AppendResult(interp,
                     "setNM setSpacing setL setResolution setSteering setType setAmplitude "
                     "setMinDB setRange update ",
                     nullptr);
    return Object::listCommands(interp);
}

// Counts and floor go through a local and are stored only when they fit. A refused value is logged
// and the one held before stays, while the rest of the element still loads. One rebuild at the end
// covers all the attributes.
Object* BeamPattern::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    Object::LoadXML(xml, baseDirectory, sceneNcid);
    int count = 0;
    if (xml.getInt(count, "N")) {
        if (elementsFit(count))
            N = count;
        else
            theLog() << "BeamPattern: N " << count << " refused (1 to 1024)" << complete;
    }
    if (xml.getInt(count, "M")) {
        if (elementsFit(count))
            M = count;
        else
            theLog() << "BeamPattern: M " << count << " refused (1 to 1024)" << complete;
    }
    xml.getDouble(NSpacing, "NSpacing");
    xml.getDouble(MSpacing, "MSpacing");
    xml.getDouble(Lx, "Lx");
    xml.getDouble(Ly, "Ly");
    xml.getFloat(Amplitude, "Amplitude");
    xml.getString(ElementType, "ElementType");
    double floor = 0.0;
    if (xml.getDouble(floor, "MinDB")) {
        if (floorFits(floor))
            MinDB = floor;
        else
            theLog() << "BeamPattern: MinDB " << floor << " refused (below 0)" << complete;
    }
    rebuild();
    return this;
}

// The attribute names must stay the same as those LoadXML asks for, or a saved array would not
// come back as it was.
bool BeamPattern::sceneElementState(SceneElementParts& parts, const std::string&) {
    parts.attributes.emplace_back("N", std::to_string(N));
    parts.attributes.emplace_back("M", std::to_string(M));
    parts.attributes.emplace_back("NSpacing", SceneElementParts::number(NSpacing));
    parts.attributes.emplace_back("MSpacing", SceneElementParts::number(MSpacing));
    parts.attributes.emplace_back("Lx", SceneElementParts::number(Lx));
    parts.attributes.emplace_back("Ly", SceneElementParts::number(Ly));
    parts.attributes.emplace_back("Amplitude", SceneElementParts::number(Amplitude));
    parts.attributes.emplace_back("ElementType", ElementType);
    parts.attributes.emplace_back("MinDB", SceneElementParts::number(MinDB));
    return true;
}

void BeamPattern::Draw(float, Window3D*) {
    bindTexture(3);
    glPushMatrix();
    glColor3f(1.0f, 1.0f, 1.0f);
    surface.Draw();
    glPopMatrix();
    unbindTexture();

    glColor3f(1.0f, 1.0f, 1.0f);
    grid.Draw();
    drawScale();
}

void BeamPattern::drawScale() {
    // These three groups cover all the state switched below: blending, lighting, and line width
    // and smoothing. A new kind of state set here needs its bit added.
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_LIGHTING_BIT | GL_LINE_BIT);
    glDisable(GL_LIGHTING);
    for (int i = 0; i <= 5; ++i) {
        const std::string label = scaleLabel(i, MinDB);
        ToglWindow::drawString(float(i) / 5.0f, -0.02f, 0.0f, label.c_str(), 0, kLabelFont, 0, 0,
                               false);
    }
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_LINE_SMOOTH);
    glLineWidth(1.5f);
    // The -3 dB ring follows the same radius rule as the surface: a floor of -30 gives 1 - 0.1 =
    // 0.9. At a floor of -3 the radius would be 0 and above that negative, so the ring is then
    // left out.
    if (MinDB < -3.0) {
        glColor4f(1.0f, 0.8f, 0.8f, 0.9f);
        const double r = 3.0 / MinDB + 1.0;
        glBegin(GL_LINE_STRIP);
        // 31 points at 6 degree steps close the half circle from the +x to the -x side, just off
        // the grid's plane at y = 0.
        for (int k = 0; k <= 30; ++k) {
            const double a = k * kPi / 30.0;
            glVertex3d(std::cos(a) * r, -0.01, std::sin(a) * r);
        }
        glEnd();
    }
    glBegin(GL_LINES);
    for (int k = 1; k < 180; ++k) {
        const double a = k * kPi / 180.0;
        double q = 0.85, alpha = 0.35;
        // The test for 30 must come before the one for 10, since multiples of 30 pass both. Ticks
        // run inward from the rim to q: nearly to the centre every 30 degrees, halfway every 10,
        // and a short mark at the other degrees.
        if (k % 30 == 0) {
            q = 0.05;
            alpha = 0.9;
        } else if (k % 10 == 0) {
            q = 0.5;
            alpha = 0.5;
        }
        glColor4d(1.0, 1.0, 1.0, alpha);
        glVertex3d(std::cos(a), -0.01, std::sin(a));
        glVertex3d(std::cos(a) * q, -0.01, std::sin(a) * q);
    }
    glEnd();
    glPopAttrib();
}

// Levels rise evenly from the floor at the centre to 0 dB at the rim: label 2 of a scale down to
// -30 is 3 * -30 / 5, written as -18dB.
std::string BeamPattern::scaleLabel(int i, double minDB) {
    // + 0.0 turns the rim's -0 into 0.
    return general((5 - i) * minDB / 5.0 + 0.0) + "dB";
}

// Spacings appear only along a direction with more than one element, where they mean something.
// The default array reads "N:1  M:1  Rectangular  Lx:0.5  Ly:0.5".
std::string BeamPattern::cursorReadout() {
    std::string text = "N:" + general(N) + "  M:" + general(M);
    if (N > 1)
        text += "  Dx:" + general(NSpacing);
    if (M > 1)
        text += "  Dy:" + general(MSpacing);
    text += "  " + ElementType;
    // A circular element shows half of Lx as its radius, and a type with none of these names shows
    // no size.
    if (ElementType == "Line")
        text += "  L:" + general(Lx);
    else if (ElementType == "Circular")
        text += "  R:" + general(Lx / 2.0);
    else if (ElementType == "Rectangular")
        text += "  Lx:" + general(Lx) + "  Ly:" + general(Ly);
    // Steering is held in radians and shown in degrees, and left out when it is exactly 0.
    if (steeringX != 0.0)
        text += " Xs:" + general(steeringX * 180.0 / kPi);
    if (steeringY != 0.0)
        text += " Ys:" + general(steeringY * 180.0 / kPi);
    return text;
}
