/*
 * Draws drogue tracks from a netCDF variable as short coloured trails that follow the scene time.
 * LoadXML checks the variable, sizes a ring of buffered steps for each coordinate, loads step 0
 * and only then applies the colour elements, because the box test looks at the loaded positions.
 * From then on Idle turns the time into a step and a fraction, loadTimeStep shifts or refills the
 * ring when the step changes, and Draw blends neighbouring buffers by that fraction. A drogue
 * count of 0 marks an element without tracks, which loading and drawing pass over.
 */
#include "acoustics/Flow.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "acoustics/NetcdfReader.h"
#include "engine/base/NetcdfFile.h"
#include "engine/base/ProgramWide.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/ScenePaths.h"
#include "kelp/Xml.h"

namespace {

ObjectTypeInfo* flowType = nullptr;

}  // namespace

Flow::Flow() = default;

Flow::~Flow() { declareDead(); }

Object* Flow::factory() { return new Flow(); }

void Flow::registerType() {
    if (flowType)
        return;
    flowType = ObjectTypeRegistry::registerType("Flow", "flow", &Flow::factory,
                                                ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* Flow::getTypeInfo() { return flowType; }

// There are two kinds of failure. Without an open file or a "Drogues" variable the element is
// kept, but empty; with a named file that cannot be used, or a variable of the wrong shape or
// size, nullptr is returned and the element is refused.
Object* Flow::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    Object::LoadXML(xml, baseDirectory, sceneNcid);
    lineWidth = 1.0f;
    std::shared_ptr<NetcdfFile> scene = sceneNcid >= 0 ? NetcdfFile::sharedById(sceneNcid) : nullptr;
    std::string named;
    if (sceneNcid < 0 && xml.getFilename(named, "ncfile", baseDirectory) && !named.empty()) {
        // A saved scene names the file the tracks were read from.
        try {
            scene = NetcdfReader::elementFile(xml, baseDirectory, sceneNcid, "drogue tracks");
        } catch (const NetcdfReader::Missing& problem) {
            std::fprintf(stderr, "Flow: element refused: %s\n", problem.what());
            return nullptr;
        }
    }
    if (!scene || !scene->isOpen()) {
        std::fprintf(stderr, "Flow: problem with varaible\n");
        return this;
    }
    try {
        NetcdfReader nc(scene);
        if (!nc.hasVariable("Drogues")) {
            std::fprintf(stderr, "Flow: problem with varaible\n");
            return this;
        }
        NetcdfVariable var = nc.decoded("Drogues");
        const std::vector<std::size_t> shape = nc.checkShape(var, {"Time", "Count", "Coordinate"});
        const double step = nc.attribute(var.id(), "Timestep");
        // Written as a negated comparison so that NaN is refused too. The upper limit keeps the
        // cast to int below in range, as the limit on "Time" does for numTimes.
        if (!(step >= 1.0) || step > 1e9)
            throw NetcdfReader::Missing("attribute \"Timestep\" of \"Drogues\" is not at least 1");
        if (shape[0] == 0 || shape[0] > 100000000)
            throw NetcdfReader::Missing("dimension \"Time\" has no usable length");
        if (shape[2] < 2)
            throw NetcdfReader::Missing("dimension \"Coordinate\" holds fewer than 2 coordinates");
        // This must come before the sizes are worked out, since the number of buffers follows from
        // the trail length read here.
        readOwnAttributes(xml);
        // Exactly 3 coordinates make the tracks three-dimensional; with 2, or with more than 3,
        // just the first two are used.
        const std::size_t coordinates = shape[2] == 3 ? 3 : 2;
        // A trail cannot be longer than the file: a length of 50 over 20 steps becomes 20, and 20
        // is what a saved scene will name.
        trailLength = static_cast<int>(std::min<std::size_t>(std::size_t(trailLength), shape[0]));
        const std::size_t buffers = std::size_t(trailLength) + 2;
        // Limits the whole ring to maxValues numbers. Dividing instead of multiplying avoids
        // overflow: a trail of 10 in three dimensions has 12 buffers and 36 values a drogue, so at
        // most maxValues / 36 drogues are accepted.
        if (shape[1] == 0 || shape[1] > NetcdfReader::maxValues / (buffers * coordinates))
            throw NetcdfReader::Missing("dimension \"Count\" has no usable length");
        // No check that throws comes after this point, so a refused element does not get as far as
        // taking a drogue count or a file.
        timeStep = static_cast<int>(step);
        numTimes = static_cast<int>(shape[0]);
        is3D = coordinates == 3;
        drogueCount = static_cast<int>(shape[1]);
        drogues = std::move(var);
        file = scene;
    } catch (const NetcdfReader::Missing& problem) {
        std::fprintf(stderr, "Flow: element refused: %s\n", problem.what());
        return nullptr;
    }
    bounds.end = numTimes * timeStep;
    // Buffer trailLength holds the current step, the one after it the next step, and buffer 0 the
    // oldest. With a trail of 3 at step 10 the five buffers hold steps 7, 8, 9, 10 and 11.
    positions.assign(is3D ? 3 : 2, std::vector<std::vector<double>>(size_t(trailLength) + 2,
                                                                     std::vector<double>(size_t(drogueCount), 0.0)));
    // Record 0 is the element's own pair of colours, and all drogues start out pointing to it;
    // colour elements append further records.
    colours.assign(1, FlowColours{});
    xml.getDoubleTriple(colours[0].head, "headcolor");
    xml.getDoubleTriple(colours[0].tail, "tailcolor");
    drogueColours.assign(size_t(drogueCount), 0);
    // readColourElements below depends on this, as applyBBox compares the positions in the ring.
    loadTimeStep(0);
    // The flow stands where a drogue first is: the first drogue's place at
    // the first step, unless it was deployed later.
    double first[3] = {0.0, 0.0, 0.0};
    if (!firstKnownPosition(first)) {
        std::fprintf(stderr,
                     "Flow: element refused: variable \"Drogues\" holds no drogue position that can be read\n");
        // Puts the object back to its empty state, in which loadTimeStep and Draw return at once.
        file.reset();
        drogueCount = 0;
        return nullptr;
    }
    // Draw subtracts this position from each vertex, so it sets the origin of the trails. For flat
    // tracks the third value stays 0.
    setPosition(first);
    double saved[3];
    // An origin saved with the element wins over the one derived from the tracks, but only when
    // the element was not read along with a netCDF scene.
    if (sceneNcid < 0 && NetcdfReader::savedOrigin(xml, saved))
        setPosition(saved);
    readColourElements(xml);
    return this;
}

bool Flow::sceneElementState(SceneElementParts& parts, const std::string& basePath) {
    // Without tracks read the element comes back as empty as it is.
    if (!file || file->path().empty())
        return false;
    using Parts = SceneElementParts;
    auto& out = parts.attributes;
    out.emplace_back("ncfile", scenePaths::nameForScene(file->path(), basePath));
    out.emplace_back("linewidth", Parts::number(lineWidth));
    out.emplace_back("antialias", antialias ? "true" : "false");
    out.emplace_back("length", std::to_string(trailLength));
    out.emplace_back("headcolor", Parts::triple(colours[0].head));
    out.emplace_back("tailcolor", Parts::triple(colours[0].tail));
    // Every value written out: a box or step left out would take the one
    // before it.
    for (const ColourRule& rule : rules) {
        std::string element;
        if (rule.isBox) {
            const Box& b = rule.box;
            element = "<BBox north=\"" + Parts::number(b.north) + "\" south=\"" + Parts::number(b.south) +
                      "\" east=\"" + Parts::number(b.east) + "\" west=\"" + Parts::number(b.west) + "\" top=\"" +
                      Parts::number(b.top) + "\" bottom=\"" + Parts::number(b.bottom) + "\"";
        } else {
            element = "<Highlight step=\"" + std::to_string(rule.step) + "\"";
        }
        element += " headcolor=\"" + Parts::triple(rule.colours.head) + "\" tailcolor=\"" +
                   Parts::triple(rule.colours.tail) + "\"/>";
        // The children keep the order in which they were read, because a later rule recolours
        // drogues that an earlier one had coloured.
        parts.children.push_back(element);
    }
    return true;
}

void Flow::readOwnAttributes(kelp::Xml& xml) {
    float width = 1.0f;
    if (xml.getFloat(width, "linewidth"))
        lineWidth = width;
    xml.getBool(antialias, "antialias");
    int length = 1;
    if (xml.getInt(length, "length"))
        trailLength = length;
    // Draw divides by the trail length and LoadXML converts it to an unsigned size, so 0 or a
    // negative value becomes 1.
    trailLength = std::max(1, trailLength);
}

// Hands back an index into colours, which stays valid as the vector grows; a reference or pointer
// could dangle after the next element.
int Flow::newColours(kelp::Xml& xml) {
    colours.emplace_back();
    xml.getDoubleTriple(colours.back().head, "headcolor");
    xml.getDoubleTriple(colours.back().tail, "tailcolor");
    return static_cast<int>(colours.size()) - 1;
}

// The caller passes the same box and step for each element, so values set by one element carry
// over to the next.
void Flow::readColourElement(kelp::Xml& xml, Box& box, int& step) {
    const std::string name = xml.nodeName();
    if (name == "BBox") {
        // Unlike the four sides, the depth limits do not carry over: a box that names neither has
        // both at 0, which applyBBox takes as no depth test.
        box.top = box.bottom = 0.0;
        xml.getDouble(box.north, "north");
        xml.getDouble(box.south, "south");
        xml.getDouble(box.east, "east");
        xml.getDouble(box.west, "west");
        xml.getDouble(box.top, "top");
        xml.getDouble(box.bottom, "bottom");
        const int record = newColours(xml);
        applyBBox(box, record);
        rules.push_back({true, box, 0, colours[size_t(record)]});
    } else if (name == "Highlight") {
        int wanted = step;
        if (xml.getInt(wanted, "step")) {
            // A step of 0 would keep the loop below from ever ending, and a negative one would
            // lead to indices below 0. The element is dropped whole, and the carried step keeps
            // its earlier value.
            if (wanted < 1) {
                std::fprintf(stderr, "Flow: Highlight step %d ignored: it must be at least 1\n", wanted);
                return;
            }
            step = wanted;
        }
        const int record = newColours(xml);
        // With 25 drogues and a step of 10, drogues 0, 10 and 20 take the new colours.
        for (long i = 0; i < drogueCount; i += step)
            drogueColours[size_t(i)] = record;
        rules.push_back({false, Box{}, step, colours[size_t(record)]});
    }
}

// The colour elements are the element's children and the BBox and
// Highlight elements right after it; the cursor goes back to the element.
void Flow::readColourElements(kelp::Xml& xml) {
    const kelp::Xml::Place element = xml.place();
    Box box;
    // Used by a Highlight that gives no step when none before it did.
    int step = 10;
    for (bool more = xml.childNode(); more; more = xml.nextNode())
        readColourElement(xml, box, step);
    // After the children the cursor returns to the element, so that the next loop walks its
    // siblings. Box and step keep their values across both loops.
    xml.restore(element);
    // Stops at the first sibling of another kind, so colour elements further on, behind some other
    // object, are not taken for this one.
    while (xml.nextNode()) {
        const std::string name = xml.nodeName();
        if (name != "BBox" && name != "Highlight")
            break;
        readColourElement(xml, box, step);
    }
    xml.restore(element);
}

// Compares the buffer of the current step, which during LoadXML is step 0, so a drogue is coloured
// by where it starts and not by where it drifts later. Positions exactly on a side count as
// inside.
void Flow::applyBBox(const Box& box, int record) {
    const size_t now = size_t(trailLength);
    const bool testZ = is3D && !(box.top == 0.0 && box.bottom == 0.0);
    for (int i = 0; i < drogueCount; ++i) {
        const double x = positions[0][now][size_t(i)], y = positions[1][now][size_t(i)];
        if (x < box.west || x > box.east || y < box.south || y > box.north)
            continue;
        if (testZ) {
            const double z = positions[2][now][size_t(i)];
            if (z < box.bottom || z > box.top)
                continue;
        }
        drogueColours[size_t(i)] = record;
    }
}

void Flow::readStep(int coordinate, int buffer, int step) {
    // Steps before the first or after the last repeat the end ones. At step 0 with a trail of 3
    // the ring asks for -3 to 1 and gets 0, 0, 0, 0, 1, so the trail begins as a point and grows.
    const int clamped = std::clamp(step, 0, numTimes - 1);
    try {
        NetcdfReader nc(file);
        nc.read(drogues, {size_t(clamped), 0, size_t(coordinate)}, {1, size_t(drogueCount), 1},
                positions[size_t(coordinate)][size_t(buffer)].data());
    } catch (const NetcdfReader::Missing&) {
        // The failure is reported but not passed on, so callers go on as if the step had been
        // loaded.
        std::fprintf(stderr, "Error getting data from netcdf var\n");
    }
}

// Needs a drogue count above 0, which LoadXML has checked, because the block size is divided by
// it. A failed read gives the same answer as finding no position.
bool Flow::firstKnownPosition(double at[3]) {
    const size_t coordinates = is3D ? 3 : 2;
    const size_t count = size_t(drogueCount);
    // Blocks of steps, each read once per coordinate, so that a long track
    // of drogues not yet deployed is looked through in few reads.
    const size_t stepsPerBlock = std::max<size_t>(1, (size_t(1) << 16) / count);
    std::vector<std::vector<double>> block(coordinates);
    for (size_t first = 0; first < size_t(numTimes); first += stepsPerBlock) {
        const size_t steps = std::min(stepsPerBlock, size_t(numTimes) - first);
        try {
            NetcdfReader nc(file);
            for (size_t a = 0; a < coordinates; ++a) {
                block[a].resize(steps * count);
                nc.read(drogues, {first, 0, a}, {steps, count, 1}, block[a].data());
            }
        } catch (const NetcdfReader::Missing&) {
            return false;
        }
        // Values lie step by step with the drogues inside each step, so index i runs through time
        // first: the earliest step wins and, within it, the lowest drogue. A position counts only
        // if all its coordinates are known.
        for (size_t i = 0; i < steps * count; ++i) {
            bool whole = true;
            for (size_t a = 0; a < coordinates; ++a)
                whole = whole && !std::isnan(block[a][i]);
            if (!whole)
                continue;
            for (size_t a = 0; a < coordinates; ++a)
                at[a] = block[a][i];
            return true;
        }
    }
    return false;
}

void Flow::loadTimeStep(int k) {
    if (!file || drogueCount == 0)
        return;
    const int coordinates = is3D ? 3 : 2;
    const int last = trailLength + 1;
    if (k == currentStep + 1) {
        for (int a = 0; a < coordinates; ++a) {
            auto& ring = positions[size_t(a)];
            // Moves the oldest buffer to the end, where the read replaces it. With a trail of 3,
            // going from step 10 to 11 turns 7 8 9 10 11 into 8 9 10 11 7, and then 7 into 12.
            std::rotate(ring.begin(), ring.begin() + 1, ring.end());
            readStep(a, last, k >= numTimes - 1 ? numTimes - 1 : k + 1);
        }
    } else {
        // Jumps and steps backwards refill the whole ring. The first load comes here too, since
        // currentStep starts at -999.
        for (int a = 0; a < coordinates; ++a)
            for (int j = 0; j <= last; ++j)
                readStep(a, j, k - trailLength + j);
    }
    stepTime = k * timeStep;
    nextStepTime = stepTime + timeStep;
    currentStep = k;
}

void Flow::Idle(double time) {
    Object::Idle(time);
    // A time axis without steps (two equal times) has no step to load.
    if (drogueCount > 0 && timeStep > 0.0 && time >= bounds.start && time <= bounds.end &&
        (time < stepTime || time > nextStepTime))
        loadTimeStep(static_cast<int>(std::clamp(time / timeStep, -1.0, double(numTimes))));
    const double before = fraction;
    // With a step of 60 and a time of 150, step 2 is loaded, the next step is at 180 and the
    // fraction is 1 - 30 / 60 = 0.5. At exactly 180 step 2 stays loaded with fraction 1, the same
    // picture as step 3 with fraction 0.
    fraction = timeStep > 0.0 ? std::clamp(1.0 - (nextStepTime - time) / timeStep, 0.0, 1.0) : 0.0;
    // A redraw is asked for only when the fraction has moved, so a standing clock causes none.
    if (fraction != before)
        if (InputMediator* internal = InputMediator::getInternal())
            internal->trigger(objectChangedEvent());
}

void Flow::Draw(float, Window3D*) {
    if (drogueCount == 0)
        return;
    GLfloat savedWidth = 1.0f;
    glGetFloatv(GL_LINE_WIDTH, &savedWidth);
    glLineWidth(lineWidth);
    if (antialias)
        glEnable(GL_LINE_SMOOTH);
    const double f = fraction;
    const double P[3] = {getPositionAxis(0), getPositionAxis(1), getPositionAxis(2)};
    const int coordinates = is3D ? 3 : 2;
    const int buffers = trailLength + 2;
    // One drogue's ring with its gaps filled: a step where the file holds
    // no place for it (deployed later) takes its first known place after
    // that step, and a next step without one holds the head where it is.
    std::vector<double> ring(size_t(buffers) * 3, 0.0);
    auto at = [&](int j, int a) -> double& { return ring[size_t(j) * 3 + size_t(a)]; };
    auto vertex = [&](int j, double weight, int j2) {
        glVertex3d((1.0 - weight) * at(j, 0) + weight * at(j2, 0) - P[0],
                   (1.0 - weight) * at(j, 1) + weight * at(j2, 1) - P[1],
                   (1.0 - weight) * at(j, 2) + weight * at(j2, 2) - P[2]);
    };
    const double L = trailLength;
    for (int i = 0; i < drogueCount; ++i) {
        bool known[2] = {true, true};  // the head's step, the next step
        for (int j = 0; j < buffers; ++j) {
            bool whole = true;
            for (int a = 0; a < coordinates; ++a) {
                at(j, a) = positions[size_t(a)][size_t(j)][size_t(i)];
                whole = whole && !std::isnan(at(j, a));
            }
            // The head's step and the next one are noted in known, as they decide whether and how
            // the drogue is drawn. An older buffer with a gap is marked by NaN in its x alone.
            if (j >= trailLength)
                known[j - trailLength] = whole;
            else if (!whole)
                at(j, 0) = std::nan("");
        }
        // Not there yet at this step: nothing to draw.
        if (!known[0])
            continue;
        if (!known[1])
            for (int a = 0; a < 3; ++a)
                at(trailLength + 1, a) = at(trailLength, a);
        // Going from new to old lets one known place fill a run of gaps. If only steps 9 and 10
        // are known in a trail from 7 to 10, 8 copies 9 and then 7 copies the filled 8. The head
        // is known here, so no gap is left.
        for (int j = trailLength - 1; j >= 0; --j)
            if (std::isnan(at(j, 0)))
                for (int a = 0; a < 3; ++a)
                    at(j, a) = at(j + 1, a);
        const FlowColours& c = coloursOf(i);
        glBegin(GL_LINE_STRIP);
        glColor3dv(c.tail);
        vertex(0, f, 1);
        for (int j = 1; j <= trailLength; ++j) {
            // Colours follow the distance in steps from the gliding tail end, and the two weights
            // add up to 1. With L = 4 and f = 0.5, point 1 is 0.875 tail and 0.125 head, and point
            // 4 the reverse.
            const double tailWeight = (L - j + f) / L, headWeight = (j - f) / L;
            glColor3d(tailWeight * c.tail[0] + headWeight * c.head[0], tailWeight * c.tail[1] + headWeight * c.head[1],
                      tailWeight * c.tail[2] + headWeight * c.head[2]);
            vertex(j, 0.0, j);
        }
        glColor3dv(c.head);
        vertex(trailLength, f, trailLength + 1);
        glEnd();
    }
    glLineWidth(savedWidth);
    glDisable(GL_LINE_SMOOTH);
}

// High resolution has no finer version of the trails; Draw ignores the detail value passed to it.
int Flow::DrawHighRes(int eye, Window3D* window) {
    Draw(0.0f, window);
    if (eye == dominantEye || eye == 2)
        highResDone = 1;
    return 1;
}
