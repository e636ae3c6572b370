/*
 * Turns a track of positions and orientations into a drawn ribbon with its stroke signal, and
 * moves a cursor along it. LoadXML gathers the samples and then calls analyseMotion, which works
 * once: it halves them, replaces two of the angle lists by changes between samples and lays out
 * the ribbon's edges. Samples must therefore be added before it runs. advance moves `offset`, fits
 * the stroke's wavelength from there and poses the cursor, and Draw shows what these two have left
 * in the lists.
 */
#include "acoustics/WhalePath.h"

#include <GL/gl.h>
#include <GL/glut.h>
#include <tcl.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "engine/base/GlutOnDemand.h"
#include "engine/base/ScriptNumber.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/view/Window3D.h"
#include "kelp/Xml.h"
#include "utilities/DottedAddress.h"
#include "wq/Wq_Matrix4.h"

namespace {

ObjectTypeInfo* whalePathType = nullptr;

// Mean of each pair of samples; an odd last sample is lost.
void halve(std::vector<float>& values, std::size_t count) {
    const std::size_t half = count / 2;
    // Working in place is possible because slot i is filled from 2i and 2i + 1, which no earlier
    // step has overwritten. Samples 1, 3, 5, 7, 9 become 2 and 6.
    for (std::size_t i = 0; i < half; ++i)
        values[i] = (values[2 * i] + values[2 * i + 1]) / 2.0f;
    values.resize(half);
}

float whaleDot(const float a[4], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace

Object* WhalePath::create() { return new WhalePath; }

void WhalePath::registerType() {
    if (!whalePathType)
        whalePathType = ObjectTypeRegistry::registerType("WhalePath", "", &WhalePath::create,
                                                         ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* WhalePath::getTypeInfo() { return whalePathType; }

WhalePath::WhalePath() {
    for (std::vector<float>* values : {&pathX, &pathY, &pathZ, &roll, &elevation, &azimuth})
        values->reserve(maxSamples);
    cursorPose = new ObjectPoseState(this, "cursor", ORIENTATION_PITCH_HEADING);
}

WhalePath::~WhalePath() {
    declareDead();
    // Made with new in the constructor and owned by this object.
    delete cursorPose.get();
}

// False, with nothing stored, once the analysis has run or the path is full: a later sample would
// stand as read among averaged ones.
bool WhalePath::addSample(const float position[3], const float orientation[3]) {
    if (analysed || pathX.size() >= maxSamples)
        return false;
    pathX.push_back(position[0]);
    pathY.push_back(position[1]);
    pathZ.push_back(position[2]);
    roll.push_back(orientation[0]);
    elevation.push_back(orientation[1]);
    azimuth.push_back(orientation[2]);
    sampleCount = pathX.size();
    // Kept as given, since analyseMotion averages the other lists and overwrites roll and
    // elevation; sceneElementState writes the path back from these.
    rawSamples.push_back({position[0], position[1], position[2], orientation[0], orientation[1],
                          orientation[2]});
    return true;
}

Object* WhalePath::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    Object::LoadXML(xml, baseDirectory, sceneNcid);
    // The walk over the children ends where it started, so that the scene's
    // later elements load.
    const kelp::Xml::Place element = xml.place();
    if (xml.childNode()) {
        while (xml.hasCurrentNode() && pathX.size() < maxSamples) {
            double position[3], orientation[3];
            // A Position without both attributes is skipped.
            if (xml.nodeName() == "Position" && xml.getDoubleTriple(position, "position") &&
                xml.getDoubleTriple(orientation, "orientation")) {
                const float p[3] = {float(position[0]), float(position[1]), float(position[2])};
                const float o[3] = {float(orientation[0]), float(orientation[1]),
                                    float(orientation[2])};
                addSample(p, o);
            }
            xml.nextNode();
        }
    }
    xml.restore(element);
    analyseMotion();
    return this;
}

bool WhalePath::sceneElementState(SceneElementParts& parts, const std::string&) {
    parts.children.reserve(rawSamples.size());
    for (const std::array<float, 6>& sample : rawSamples)
        parts.children.push_back("<Position position=\"" + SceneElementParts::triple(sample.data()) +
                                 "\" orientation=\"" + SceneElementParts::triple(sample.data() + 3) +
                                 "\"/>");
    return true;
}

void WhalePath::attachSubAddresses() {
    PosableStateBase* own = getPosableState();
    DottedAddress* node = own ? own->getAddress() : nullptr;
    DottedAddress* cursor = cursorPose ? cursorPose->getAddress() : nullptr;
    // Nothing is done when an address is missing or the cursor already hangs under this object's
    // node, so the call may be repeated.
    if (!node || !cursor || cursor == node || cursor->getParent() == node)
        return;
    if (cursor->getParent())
        cursor->reparent(node);
    else
        node->addChild(cursor);
}

void WhalePath::analyseMotion() {
    // A second run would halve the lists again and take the changes now held in elevation and roll
    // for angles.
    if (analysed)
        return;
    analysed = true;
    const std::size_t count = pathX.size();
    for (std::vector<float>* values : {&pathX, &pathY, &pathZ, &roll, &elevation, &azimuth})
        halve(*values, count);
    sampleCount = count / 2;
    const std::size_t n = sampleCount;
    for (std::vector<Vec3>* frame : {&bandTopA, &bandTopB, &bandBottomA, &bandBottomB, &sidewaysAt,
                                     &dorsalAt, &ventralAt, &strokeTip, &strokeColour})
        frame->assign(n, Vec3{0.0f, 0.0f, 0.0f});
    strokeSignal.assign(n, 0.0f);
    if (n == 0)
        return;
    // The first sample has none before it and is measured against these fixed axes.
    float oldForward[3] = {1.0f, 0.0f, 0.0f}, oldSideways[3] = {0.0f, 0.0f, 1.0f};
    for (std::size_t s = 0; s + 1 < n; ++s) {
        Wq_Matrix4 identity, mro, mel, maz;
        identity.SetIdentity();
        mro.BuildRotation(roll[s], 'y');
        mel.BuildRotation(-elevation[s], 'x');
        maz.BuildRotation(-azimuth[s], 'z');
        const Wq_Matrix4 m1 = identity * mro * mel * maz;
        // The body's own axes: y forward, x sideways, z dorsal.
        const float unitY[4] = {0, 1, 0, 0}, unitX[4] = {1, 0, 0, 0}, unitZ[4] = {0, 0, 1, 0};
        float forward[4], sideways[4], dorsal[4];
        m1.PreMultiplyVector(unitY, forward);
        m1.PreMultiplyVector(unitX, sideways);
        m1.PreMultiplyVector(unitZ, dorsal);
        const float a = whaleDot(forward, oldForward);
        const float b = whaleDot(dorsal, oldForward);
        const float c = whaleDot(sideways, oldSideways);
        // The change of pitch since the sample before, in radians: the old forward axis is
        // measured in the plane of the new forward and dorsal axes. It is positive when the old
        // axis leans to the dorsal side of the new one, that is, when the nose has dropped.
        float theta1 = std::atan2(b, a);
        float theta2 = std::atan2(b, c);
        if (theta1 > 3.0f) {
            std::cerr << "forward " << forward[0] << " " << forward[1] << " " << forward[2] << "\n";
            std::cerr << "oldforward " << oldForward[0] << " " << oldForward[1] << " "
                      << oldForward[2] << "\n";
            std::cerr << "THETA " << theta1 << " " << a << " " << b << "\n\n";
        }
        for (int k = 0; k < 3; ++k) {
            oldForward[k] = forward[k];
            oldSideways[k] = sideways[k];
            sidewaysAt[s][k] = sideways[k];
            dorsalAt[s][k] = dorsal[k];
            ventralAt[s][k] = -dorsal[k];
        }
        // A change of more than 0.2 radians, about 11.5 degrees, between two samples is counted as
        // none.
        if (theta1 > 0.2f || theta1 < -0.2f)
            theta1 = 0.0f;
        // This sample's matrix is already built, so its slot can now take the change in degrees:
        // 0.1 radians gives about 5.73. roll is reused in the same way, while azimuth keeps its
        // angles.
        elevation[s] = float(theta1 * 180.0 / 3.14159);
        if (theta2 > 0.3f || theta2 < -0.3f)
            theta2 = 0.0f;
        roll[s] = float(theta2 * 180.0 / 3.14159);
    }
    // The loop stopped before the last sample, which still holds angles; without these zeros the
    // difference below would mix one in with the changes.
    elevation[n - 1] = 0.0f;
    roll[n - 1] = 0.0f;
    // Half the difference of the two neighbours: 2 degrees before and 6 after give 2. The first
    // and last samples lack a neighbour and stay 0.
    for (std::size_t i = 1; i + 1 < n; ++i)
        strokeSignal[i] = (elevation[i + 1] - elevation[i - 1]) / 2.0f;
    static const Vec3 dorsalPlus{1.0f, 0.3f, 0.0f}, dorsalMinus{0.0f, 1.0f, 1.0f};
    for (std::size_t s = 0; s + 1 < n; ++s) {
        const float p[3] = {pathX[s], pathY[s], pathZ[s]};
        // The ribbon reaches 2 units to each side of the path and is 0.4 thick toward the ventral
        // side. The tip leaves the path along the dorsal axis by 0.7 of the signal, so a signal of
        // -3 puts it 2.1 units to the ventral side.
        for (int k = 0; k < 3; ++k) {
            const float side = sidewaysAt[s][k], up = dorsalAt[s][k];
            bandTopA[s][k] = p[k] + 2.0f * side;
            bandBottomA[s][k] = bandTopA[s][k] - 0.4f * up;
            bandTopB[s][k] = p[k] - 2.0f * side;
            bandBottomB[s][k] = bandTopB[s][k] - 0.4f * up;
            strokeTip[s][k] = p[k] + up * strokeSignal[s] * 0.7f;
        }
        // A signal of exactly 0 takes the second colour, with the negative ones.
        strokeColour[s] = strokeSignal[s] > 0.0f ? dorsalPlus : dorsalMinus;
    }
}

// Afterwards offset can index the sample lists whenever sampleCount is above 0; for an empty path
// it is 0.
void WhalePath::clampOffset() {
    if (offset < 0 || sampleCount == 0)
        offset = 0;
    else if (std::size_t(offset) >= sampleCount)
        offset = int(sampleCount - 1);
}

// Tries 30 lengths, from 6 to 20.5 samples. For each, five stretches from offset on are laid over
// one another and summed: a signal that repeats at that length builds up, one out of step partly
// cancels. The greatest sum of magnitudes per sample wins, the shorter length on a tie. Where the
// signal is 0 throughout, wavelength stays as it was and the template is all 0.
void WhalePath::findWavelength() {
    strokeTemplate.fill(0.0f);
    float best = 0.0f;
    const std::size_t available = strokeSignal.size();
    for (int i = 0; i < 30; ++i) {
        const float length = 6.0f + 0.5f * float(i);
        std::array<float, 100> avg{};
        for (int k = 0; k < 5; ++k) {
            // Adding 0.5 before the cut to long rounds each edge to the nearest sample, so that
            // fractional lengths do not drift. From offset 0, a length of 6.5 gives edges 0, 7,
            // 13, 20, 26 and 33: stretches of 7, 6, 7, 6 and 7 samples.
            const float a0 = float(offset) + float(k) * length + 0.5f;
            const float a1 = a0 + length;
            const long from = long(a0), to = long(a1);
            // Only samples the path has count: near its end the folds are
            // shorter.
            for (long j = from; j < to; ++j)
                if (j >= 0 && std::size_t(j) < available && j - from < 100)
                    avg[std::size_t(j - from)] += strokeSignal[std::size_t(j)];
        }
        float energy = 0.0f;
        for (float value : avg)
            energy += std::fabs(value);
        // A longer length sums more entries; the division keeps it from winning by that alone.
        energy /= length;
        if (energy > best) {
            best = energy;
            wavelength = length;
            // Lengths are tried in rising order, so a new winner overwrites every entry the one
            // before it filled.
            for (int j = 0; j < 100 && float(j) < length; ++j)
                strokeTemplate[std::size_t(j)] = avg[std::size_t(j)] / 5.0f;
        }
    }
    std::cerr << "Wavelength = " << wavelength << " Energy " << best << "\n";
}

void WhalePath::advance(int n) {
    const long moved = long(offset) + long(n);
    // The sum is cut to int's range before it is narrowed, and clampOffset then brings it within
    // the path: a huge step ends on the last sample.
    offset = int(std::max(long(INT32_MIN), std::min(long(INT32_MAX), moved)));
    clampOffset();
    // The stretches start at offset, so each move needs a new fit.
    findWavelength();
    if (cursorPose && sampleCount > 0) {
        const std::size_t at = std::size_t(offset);
        const std::uint32_t ownPosition = PoseMask::CURRENT | PoseMask::POSITION;
        const std::uint32_t ownOrientation = PoseMask::CURRENT | PoseMask::ORIENTATION;
        cursorPose->beginChange();
        cursorPose->setPositionXYZ(pathX[at], pathY[at], pathZ[at], ownPosition);
        Orientation orientation;
        orientation.kind = ORIENTATION_PITCH_HEADING;
        orientation.o1 = elevation[at];
        orientation.o2 = azimuth[at];
        orientation.o3 = roll[at];
        cursorPose->setOrientation(orientation, ownOrientation);
        cursorPose->flushChange();
    }
    if (InputMediator* internal = InputMediator::getInternal())
        internal->trigger(objectChangedEvent());
}

int WhalePath::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc >= 1 && std::strcmp(argv[0], "advance") == 0) {
        // Without a count the cursor goes 10 samples on; a negative count takes it back. A count
        // leadingInt refuses gives an error before anything moves.
        int steps = 10;
        if (argc > 1 && !leadingInt(interp, argv[0], argv[1], INT_MIN, INT_MAX, steps))
            return TCL_ERROR;
        advance(steps);
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    return Object::perform(argc, argv, interp);
}

int WhalePath::listCommands(Tcl_Interp* interp) {
    // The space at the end parts this name from those Object adds after it.
    Tcl_AppendResult(interp, "advance ", nullptr);
    return Object::listCommands(interp);
}

void WhalePath::Draw(float, Window3D* window) {
    // Fewer than two frames (four samples read) give nothing to draw.
    if (!drawable())
        return;
    clampOffset();
    const std::size_t at = std::size_t(offset);
    const std::size_t n = sampleCount;
    // glutSolidSphere below needs GLUT to be initialised.
    GlutOnDemand::ensureStarted();
    glColor3f(1.0f, 1.0f, 0.0f);
    glPushMatrix();
    glTranslatef(pathX[at], pathY[at], pathZ[at]);
    glutSolidSphere(1.5, 12, 12);
    double turn = 0.0;
    if (window && window->getPoseState())
        if (const double* angles =
                window->getPoseState()->getAngles(PoseMask::CURRENT | PoseMask::ORIENTATION))
            turn = angles[0];
    // The graph below stands at the cursor and is turned about z against the window's first angle,
    // or not at all when the window gives none.
    glRotatef(float(-turn), 0.0f, 0.0f, 1.0f);
    glColor3f(0.7f, 0.9f, 0.7f);
    glDisable(GL_LIGHTING);
    glBegin(GL_QUAD_STRIP);
    // One repeat of the stroke pattern as a filled curve: entry 2 with a value of 0.4 stands at x
    // 14, from z -10 up to -8. The loop ends at the length findWavelength filled.
    for (int i = 0; i < 100 && float(i) < wavelength; ++i) {
        glVertex3f(4.0f * i + 6.0f, 0.0f, -10.0f);
        glVertex3f(4.0f * i + 6.0f, 0.0f, 5.0f * strokeTemplate[std::size_t(i)] - 10.0f);
    }
    glEnd();
    glEnable(GL_LIGHTING);
    glPopMatrix();
    const GLfloat noEmission[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glMaterialfv(GL_FRONT, GL_EMISSION, noEmission);
    // Flat shading gives each quad one colour, so the two greys below alternate along the ribbon
    // instead of blending.
    glShadeModel(GL_FLAT);
    glBegin(GL_LINE_STRIP);
    for (std::size_t s = 0; s < n; ++s)
        glVertex3f(pathX[s], pathY[s], pathZ[s]);
    glEnd();
    glEnable(GL_LIGHTING);
    struct Strip {
        const std::vector<Vec3>& normal;
        const std::vector<Vec3>& first;
        const std::vector<Vec3>& second;
    };
    const Strip strips[4] = {{dorsalAt, bandTopA, bandTopB},
                             {ventralAt, bandBottomA, bandBottomB},
                             {sidewaysAt, bandTopA, bandBottomA},
                             {sidewaysAt, bandTopB, bandBottomB}};
    for (const Strip& strip : strips) {
        glBegin(GL_QUAD_STRIP);
        // The last sample's edges were left at zero by analyseMotion; taking it in would pull the
        // strip to the origin.
        for (std::size_t s = 0; s + 1 < n; ++s) {
            const float grey = (s % 2 == 0) ? 0.7f : 0.8f;
            glColor3f(grey, grey, grey);
            glNormal3fv(strip.normal[s].data());
            glVertex3fv(strip.first[s].data());
            glVertex3fv(strip.second[s].data());
        }
        glEnd();
    }
    glDisable(GL_LIGHTING);
    // Smooth shading lets each quad fade from black on the path to the stroke's colour at its tip.
    glShadeModel(GL_SMOOTH);
    glBegin(GL_QUAD_STRIP);
    for (std::size_t s = 0; s + 1 < n; ++s) {
        glNormal3fv(sidewaysAt[s].data());
        glColor3f(0.0f, 0.0f, 0.0f);
        glVertex3f(pathX[s], pathY[s], pathZ[s]);
        glColor3fv(strokeColour[s].data());
        glVertex3fv(strokeTip[s].data());
    }
    glEnd();
}
