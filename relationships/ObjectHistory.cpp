/*
 * Records an object's poses over time and answers the pose between samples, while a line through
 * the same samples shows the motion. A sample enters through addSnapshot, which fills a snapshot
 * node and lets the inherited time line file it with its point; readers get copies through
 * sampleOf or a blended pose through interpolatePose. The time line's cursor is shared state:
 * seeking, stepping and interpolating move it, so drawing saves it and puts it back. Scripts
 * change the path settings through pathCommand, which then announces the change.
 */
#include "relationships/ObjectHistory.h"

#include <GL/gl.h>
#include <tcl.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "engine/base/ScriptNumber.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/Object.h"
#include "engine/view/Window3D.h"
#include "lines/Line.h"
#include "utilities/Helpers.h"

namespace {
const float noPathColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
}  // namespace

ObjectHistory::ObjectHistory(Object* owner) : owner(owner) {
    // The path grows with every sample: no display list, and no segment
    // object kept per sample.
    if (Line* line = getPathLine()) {
        line->setUseDisplayList(false);
        line->setSegmentsOnDemand();
    }
}

ObjectHistory::~ObjectHistory() = default;

bool ObjectHistory::acceptsSample(double time, double x, double y, double z) {
    // A time or position that is not finite would break the time order and
    // the path, whoever gave it (a feed, a file, a script's number).
    return std::isfinite(time) && std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

// The node is filled before it is appended, so it is complete once it is in the time line. A null
// result means the node was not taken and still belongs to the caller; addSnapshot deletes it
// then.
TimeSequence::Entry* ObjectHistory::appendSnapshotNode(double time, PoseSnapshotNode* node,
                                                       double x, double y, double z,
                                                       const Orientation& orientation,
                                                       double scale) {
    if (!node)
        return nullptr;
    node->orientation = orientation;
    node->scale = static_cast<float>(scale);
    return appendNode(time, node, x, y, z);
}

bool ObjectHistory::addSnapshot(double time, double x, double y, double z,
                                const Orientation* orientation, float value) {
    // Tested before the allocation, so a refused sample leaves nothing to free.
    if (!acceptsSample(time, x, y, z))
        return false;
    auto* node = new PoseSnapshotNode;
    const Orientation given = orientation ? *orientation : Orientation();
    // At the last time only the last point moves: the node is not taken.
    if (!appendSnapshotNode(time, node, x, y, z, given, value))
        delete node;
    return true;
}

// The cast relies on each node in this time line being a PoseSnapshotNode. An entry without a node
// gives the default sample: time 0, the origin and value -1.
ObjectHistory::Sample ObjectHistory::sampleOf(const Entry* entry) {
    Sample sample;
    const auto* node = static_cast<const PoseSnapshotNode*>(nodeOf(entry));
    if (!node)
        return sample;
    sample.time = entry->getTime();
    if (const LinePoint* point = node->point) {
        sample.x = point->x;
        sample.y = point->y;
        sample.z = point->z;
    }
    sample.orientation = node->orientation;
    sample.value = node->scale;
    return sample;
}

ObjectHistory::Sample ObjectHistory::getSample(std::size_t i) const { return sampleOf(entryAt(i)); }

// With keep 0 the history is emptied; with keep at or above the size nothing happens.
void ObjectHistory::dropOldest(std::size_t keep) {
    // Oldest first: each goes from the front of the path, where the line
    // unlinks a point at once.
    while (size() > keep)
        dropEntry(getHead());
}

// --- path settings ---

void ObjectHistory::setPathColor(const float rgb[3]) {
    if (Line* line = getPathLine())
        line->setColor(rgb[0], rgb[1], rgb[2]);
}

// The highlight colour is kept here and not given to the line, so the line's own colour survives
// it.
void ObjectHistory::setPathHighlightColor(const float rgb[3]) {
    for (int i = 0; i < 3; ++i)
        pathHighlightColor[i] = rgb[i];
    pathHighlighted = true;
}

void ObjectHistory::setPathAlpha(float alpha) {
    if (Line* line = getPathLine())
        line->setAlpha(alpha);
}

// The pointer is borrowed from the line or from the constant above, so callers read it at once and
// do not keep or free it.
const float* ObjectHistory::getPathColor() const {
    const Line* line = getPathLine();
    return line ? line->getColor() : noPathColor;
}

float ObjectHistory::getPathAlpha() const {
    const Line* line = getPathLine();
    return line ? line->getAlpha() : 1.0f;
}

// --- the pose at a time ---

const PoseSnapshotNode* ObjectHistory::getCurrentPose() const {
    return static_cast<const PoseSnapshotNode*>(nodeOf(getCursor()));
}

PoseSnapshotNode* ObjectHistory::interpolatePose(double time, double& fraction,
                                                 PoseSnapshotNode*& next, double position[3],
                                                 Orientation& orientation, double& scale) {
    TimeLineNode* later = nullptr;
    // Results go to locals first, so the caller's variables are untouched when no pair of samples
    // surrounds the time.
    double f = 0.0;
    double at[3];
    auto* earlier = static_cast<PoseSnapshotNode*>(interpolatePosition(time, f, later, at));
    if (!earlier)
        return nullptr;
    // b is read below without a test: the code relies on interpolatePosition giving a later node
    // whenever it returns an earlier one.
    const auto* b = static_cast<const PoseSnapshotNode*>(later);
    const PoseSnapshotNode* a = earlier;
    fraction = f;
    next = static_cast<PoseSnapshotNode*>(later);
    for (int i = 0; i < 3; ++i)
        position[i] = at[i];
    // Zero counts as a recorded scale, only negative ones do not. Scales 1 and 3 at fraction 0.25
    // give 1.5; with -1 and 2 the result is 2 for the whole interval, since blending with the
    // marker would give meaningless sizes.
    const bool hasA = a->scale >= 0.0f;
    const bool hasB = b->scale >= 0.0f;
    if (hasA && hasB)
        scale = a->scale + (b->scale - a->scale) * f;
    else if (hasA)
        scale = a->scale;
    else if (hasB)
        scale = b->scale;
    else
        scale = -1.0;
    // The earlier sample decides the kind. For angles all three are blended; for any other kind
    // only o0 is, and o1 to o3 stay those of the earlier sample.
    orientation = a->orientation;
    if (a->orientation.kind == ORIENTATION_PITCH_HEADING) {
        orientation.o1 = interpolateAngle(a->orientation.o1, b->orientation.o1, f);
        orientation.o2 = interpolateAngle(a->orientation.o2, b->orientation.o2, f);
        orientation.o3 = interpolateAngle(a->orientation.o3, b->orientation.o3, f);
    } else {
        orientation.o0 = interpolateAngle(a->orientation.o0, b->orientation.o0, f);
    }
    return earlier;
}

bool ObjectHistory::getPoseAtTime(double time, double position[3], Orientation& orientation,
                                  double& scale) {
    double fraction = 0.0;
    PoseSnapshotNode* next = nullptr;
    return interpolatePose(time, fraction, next, position, orientation, scale) != nullptr;
}

// With samples at 10, 20 and 30 and the cursor on 10, time 25 moves it to 20 and answers true,
// while time 5 answers false because the first sample already covers it. Without a cursor it seeks
// and answers true.
bool ObjectHistory::moveCursorTo(double time) {
    if (empty())
        return false;
    if (const Entry* at = getCursor()) {
        // The first and last samples hold everything before and after.
        const bool first = at == getHead();
        if (!isOutsideCurrent(time) || (first && time < at->getTime()))
            return false;
    }
    seek(time);
    return true;
}

// The caller's sample is written only on success.
bool ObjectHistory::getCurrentSample(Sample& sample) const {
    const PoseSnapshotNode* node = getCurrentPose();
    if (!node || !node->point)
        return false;
    sample = sampleOf(getCursor());
    return true;
}

// The cursor moves before the sample is read, so false can also mean that it now stands on a
// sample without a point.
bool ObjectHistory::nextSample(Sample& sample) {
    if (!getCursor() || !next())
        return false;
    return getCurrentSample(sample);
}

// --- the path ---

LinePoint* ObjectHistory::pointAt(double time) {
    // The lookup may move the cursor, which is why drawPath restores it afterwards.
    const TimeLineNode* node = static_cast<const TimeLineNode*>(getAt(time));
    return node ? node->point : nullptr;
}

void ObjectHistory::drawPath(double time, float detail, Window3D* window) {
    Line* line = getPathLine();
    if (!pathShown || !line)
        return;
    // Drawing looks up its ends; the object's cursor stays where its idle
    // step left it.
    Entry* cursor = getCursor();
    // At time 100 a start offset of -5 looks up the point in force at 95. A null end leaves that
    // side of the path unlimited, and a lookup that finds no point has the same effect as an
    // offset of 0.
    LinePoint* first = pathStartOffset != 0.0 ? pointAt(time + pathStartOffset) : nullptr;
    LinePoint* last = pathEndOffset != 0.0 ? pointAt(time + pathEndOffset) : nullptr;
    setCursor(cursor);
    line->drawRange(detail, window, first, last);
}

void ObjectHistory::drawPathInView(double time, float detail, Window3D* window) {
    Line* line = getPathLine();
    if (!pathShown || !line)
        return;
    // Loading the identity drops the object's transform, so the path is placed by its line's own
    // pose. The early return stays above the push, which keeps pushes and pops balanced.
    glPushMatrix();
    glLoadIdentity();
    if (PosableStateBase* pose = line->getPosableState())
        pose->applyTransform(window ? window->getViewManager() : nullptr);
    drawPath(time, detail, window);
    glPopMatrix();
}

void ObjectHistory::pathIdle(double time) {
    if (Line* line = getPathLine())
        line->Idle(time);
}

// --- the path sub-commands ---

// path visible|start|end|color|alpha [values]: sets the path setting when
// given the right number of values; answers the setting.
int ObjectHistory::pathCommand(int argc, const char** argv, Tcl_Interp* interp) {
    // A known word with an unexpected number of values is a query, not an error: "color 1 0"
    // changes nothing and answers the current colour.
    if (argc < 1)
        return TCL_ERROR;
    const std::string word = argv[0];
    const int values = argc - 1;
    bool set = false;
    std::ostringstream answer;
    if (word == "visible") {
        if (values == 1) {
            pathShown = stringToBool(argv[1]);
            set = true;
        }
        answer << (pathShown ? 1 : 0);
    } else if (word == "start" || word == "end") {
        // A reference, so that one branch parses straight into either field. The answer has the
        // stream's default six digits: 1234567.5 is stored in full but answered as 1.23457e+06.
        double& offset = word == "start" ? pathStartOffset : pathEndOffset;
        if (values == 1) {
            if (!leadingDouble(interp, ("path " + word).c_str(), argv[1], -DBL_MAX, DBL_MAX, offset))
                return TCL_ERROR;
            set = true;
        }
        answer << offset;
    } else if (word == "color") {
        if (values == 3) {
            float rgb[3];
            if (!leadingFloats(interp, "path color", argv + 1, 3, -FLT_MAX, FLT_MAX, rgb))
                return TCL_ERROR;
            setPathColor(rgb);
            set = true;
        }
        // Read back from the line instead of echoing the arguments; without a line the answer is
        // "1, 1, 1" whatever was given.
        const float* rgb = getPathColor();
        answer << rgb[0] << ", " << rgb[1] << ", " << rgb[2];
    } else if (word == "alpha") {
        if (values == 1) {
            float alpha = 0.0f;
            if (!leadingFloat(interp, "path alpha", argv[1], -FLT_MAX, FLT_MAX, alpha))
                return TCL_ERROR;
            setPathAlpha(alpha);
            set = true;
        }
        answer << getPathAlpha();
    } else {
        return TCL_ERROR;
    }
    // The answer is taken before the event, whose handlers may delete the
    // owner and this history with it.
    const std::string text = answer.str();
    // Queries raise no event.
    if (set) {
        if (InputMediator* internal = InputMediator::getInternal())
            internal->trigger(objectChangedEvent());
    }
    // Set after the handlers have run, so it replaces anything they left in the result. From the
    // trigger on, only locals and the interpreter may be used here.
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.data(), static_cast<int>(text.size())));
    return TCL_OK;
}

void ObjectHistory::htmlInfo(std::ostream& out, short level) {
    const int id = owner ? owner->getId() : 0;
    // The links spell script commands with slashes: for object 12,
    // ".../tellObject/12/path/visible/off" carries the words that pathCommand reads. Without an
    // owner the id is 0.
    const std::string command = "/command/tq/tellObject/" + std::to_string(id) + "/path/";
    const float* rgb = getPathColor();
    out << "<h" << level << ">ObjectHostory</h" << level << ">";
    if (pathShown)
        out << "Path is on, turn <a href=\"" << command << "visible/off\">off</a><br>";
    else
        out << "Path is off, turn <a href=\"" << command << "visible/on\">on</a><br>";
    // Each form's action ends in the names of its own input fields, here sTime, so a renamed field
    // must be renamed in both places.
    out << "<form action=\"" << command
        << "start/sTime\">Path start offset <input type=\"text\" name=\"sTime\" value=\""
        << pathStartOffset << "\"/><input type=\"submit\" value=\"Modify\"/></form><br>";
    out << "<form action=\"" << command
        << "end/eTime\">Path end offset <input type=\"text\" name=\"eTime\" value=\""
        << pathEndOffset << "\"/><input type=\"submit\" value=\"Modify\"/></form><br>";
    out << "<form action=\"" << command
        << "color/rValue/gValue/bValue\">Path color r:<input type=\"text\" name=\"rValue\" value=\""
        << rgb[0] << "\"/> g:<input type=\"text\" name=\"gValue\" value=\"" << rgb[1]
        << "\"/> b:<input type=\"text\" name=\"bValue\" value=\"" << rgb[2]
        << "\"/><input type=\"submit\" value=\"Modify\"/></form><br>";
    out << "<form action=\"" << command
        << "alpha/aValue\">Path alpha <input type=\"text\" name=\"aValue\" value=\""
        << getPathAlpha() << "\"/><input type=\"submit\" value=\"Modify\"/></form><br>";
    TimeLine::htmlInfo(out, level);
}
