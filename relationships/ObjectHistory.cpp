#include "relationships/ObjectHistory.h"

#include <tcl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>

#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/Object.h"
#include "utilities/Helpers.h"

ObjectHistory::ObjectHistory(Object* owner) : owner(owner) {}

bool ObjectHistory::acceptsSample(double time, double x, double y, double z) {
    // A time or position that is not finite would break the time order and
    // the path, whoever gave it (a feed, a file, a script's number).
    return std::isfinite(time) && std::isfinite(x) && std::isfinite(y) && std::isfinite(z);
}

bool ObjectHistory::addSnapshot(double time, double x, double y, double z,
                                const Orientation* orientation, float value) {
    if (!acceptsSample(time, x, y, z))
        return false;
    // A second sample at the last time moves the last point only.
    if (!samples.empty() && samples.back().time == time) {
        Sample& last = samples.back();
        last.x = x;
        last.y = y;
        last.z = z;
        return true;
    }
    Sample sample{time, x, y, z, orientation ? *orientation : Orientation(), value};
    // Samples mostly arrive in order: the search usually ends at the tail.
    auto at = std::upper_bound(samples.begin(), samples.end(), time,
                               [](double t, const Sample& s) { return t < s.time; });
    const std::size_t index = static_cast<std::size_t>(at - samples.begin());
    samples.insert(at, sample);
    if (cursor != NO_SAMPLE && cursor >= index)
        ++cursor;
    return true;
}

void ObjectHistory::dropOldest(std::size_t keep) {
    if (samples.size() <= keep)
        return;
    const std::size_t dropped = samples.size() - keep;
    samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(dropped));
    if (cursor != NO_SAMPLE)
        cursor = cursor >= dropped ? cursor - dropped : (samples.empty() ? NO_SAMPLE : 0);
}

double ObjectHistory::getStartTime() const { return samples.empty() ? NAN : samples.front().time; }

double ObjectHistory::getEndTime() const { return samples.empty() ? NAN : samples.back().time; }

void ObjectHistory::setPathColor(const float rgb[3]) { std::copy(rgb, rgb + 3, pathColor); }

void ObjectHistory::setPathHighlightColor(const float rgb[3]) {
    std::copy(rgb, rgb + 3, pathHighlightColor);
    pathHighlighted = true;
}

// --- the pose at a time ---

bool ObjectHistory::getPoseAtTime(double time, double position[3], Orientation& orientation,
                                  double& value) {
    if (samples.empty() || !(time >= samples.front().time) || !(time <= samples.back().time))
        return false;
    // The last sample whose time is at most the time.
    auto after = std::upper_bound(samples.begin(), samples.end(), time,
                                  [](double t, const Sample& s) { return t < s.time; });
    const std::size_t earlier = static_cast<std::size_t>(after - samples.begin()) - 1;
    cursor = earlier;
    const Sample& a = samples[earlier];
    const Sample& b = earlier + 1 < samples.size() ? samples[earlier + 1] : a;
    const double span = b.time - a.time;
    const double f = span > 0.0 ? (time - a.time) / span : 0.0;
    position[0] = lerp(a.x, b.x, f);
    position[1] = lerp(a.y, b.y, f);
    position[2] = lerp(a.z, b.z, f);
    const bool hasA = a.value >= 0.0f;
    const bool hasB = b.value >= 0.0f;
    if (hasA && hasB)
        value = a.value + (b.value - a.value) * f;
    else if (hasA)
        value = a.value;
    else if (hasB)
        value = b.value;
    else
        value = -1.0;
    orientation = a.orientation;
    if (a.orientation.kind == ORIENTATION_PITCH_HEADING) {
        orientation.o1 = interpolateAngle(a.orientation.o1, b.orientation.o1, f);
        orientation.o2 = interpolateAngle(a.orientation.o2, b.orientation.o2, f);
        orientation.o3 = interpolateAngle(a.orientation.o3, b.orientation.o3, f);
    } else {
        orientation.o0 = interpolateAngle(a.orientation.o0, b.orientation.o0, f);
    }
    return true;
}

bool ObjectHistory::moveCursorTo(double time) {
    if (samples.empty())
        return false;
    if (cursor != NO_SAMPLE && cursor < samples.size()) {
        const double begin = samples[cursor].time;
        const bool first = cursor == 0;
        const bool last = cursor + 1 == samples.size();
        // The first and last samples hold everything before and after.
        if ((first || time >= begin) && (last || time < samples[cursor + 1].time))
            return false;
    }
    auto after = std::upper_bound(samples.begin(), samples.end(), time,
                                  [](double t, const Sample& s) { return t < s.time; });
    const std::size_t index = static_cast<std::size_t>(after - samples.begin());
    cursor = index == 0 ? 0 : index - 1;
    return true;
}

const ObjectHistory::Sample* ObjectHistory::getCurrentSample() const {
    return cursor < samples.size() ? &samples[cursor] : nullptr;
}

const ObjectHistory::Sample* ObjectHistory::nextSample() {
    if (cursor == NO_SAMPLE || cursor + 1 >= samples.size())
        return nullptr;
    ++cursor;
    return &samples[cursor];
}

// --- the path sub-commands ---

// path visible|start|end|color|alpha [values]: sets the path setting when
// given the right number of values; answers the setting.
int ObjectHistory::pathCommand(int argc, const char** argv, Tcl_Interp* interp) {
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
        double& offset = word == "start" ? pathStartOffset : pathEndOffset;
        if (values == 1) {
            offset = std::atof(argv[1]);
            set = true;
        }
        answer << offset;
    } else if (word == "color") {
        if (values == 3) {
            for (int i = 0; i < 3; ++i)
                pathColor[i] = static_cast<float>(std::atof(argv[1 + i]));
            set = true;
        }
        answer << pathColor[0] << ", " << pathColor[1] << ", " << pathColor[2];
    } else if (word == "alpha") {
        if (values == 1) {
            pathAlpha = static_cast<float>(std::atof(argv[1]));
            set = true;
        }
        answer << pathAlpha;
    } else {
        return TCL_ERROR;
    }
    if (set) {
        if (InputMediator* internal = InputMediator::getInternal())
            internal->trigger(objectChangedEvent());
    }
    const std::string text = answer.str();
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.data(), static_cast<int>(text.size())));
    return TCL_OK;
}

void ObjectHistory::htmlInfo(std::ostream& out, short level) {
    const int id = owner ? owner->getId() : 0;
    const std::string command = "/command/tq/tellObject/" + std::to_string(id) + "/path/";
    out << "<h" << level << ">ObjectHostory</h" << level << ">";
    if (pathShown)
        out << "Path is on, turn <a href=\"" << command << "visible/off\">off</a><br>";
    else
        out << "Path is off, turn <a href=\"" << command << "visible/on\">on</a><br>";
    out << "<form action=\"" << command
        << "start/sTime\">Path start offset <input type=\"text\" name=\"sTime\" value=\""
        << pathStartOffset << "\"/><input type=\"submit\" value=\"Modify\"/></form><br>";
    out << "<form action=\"" << command
        << "end/eTime\">Path end offset <input type=\"text\" name=\"eTime\" value=\""
        << pathEndOffset << "\"/><input type=\"submit\" value=\"Modify\"/></form><br>";
    out << "<form action=\"" << command
        << "color/rValue/gValue/bValue\">Path color r:<input type=\"text\" name=\"rValue\" value=\""
        << pathColor[0] << "\"/> g:<input type=\"text\" name=\"gValue\" value=\"" << pathColor[1]
        << "\"/> b:<input type=\"text\" name=\"bValue\" value=\"" << pathColor[2]
        << "\"/><input type=\"submit\" value=\"Modify\"/></form><br>";
    out << "<form action=\"" << command
        << "alpha/aValue\">Path alpha <input type=\"text\" name=\"aValue\" value=\"" << pathAlpha
        << "\"/><input type=\"submit\" value=\"Modify\"/></form><br>";
}
