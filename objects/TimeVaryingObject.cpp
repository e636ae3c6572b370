#include "objects/TimeVaryingObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>

#include "engine/base/NetcdfFile.h"
#include "engine/base/NetcdfLibrary.h"
#include "engine/base/NetcdfVariable.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/Persistence.h"
#include "engine/scene/Scene3D.h"
#include "engine/scene/ScenePaths.h"
#include "kelp/Xml.h"
#include "kelp/XmlEscape.h"

namespace {

ObjectTypeInfo* timeVaryingType = nullptr;

// Picks land on the series, never on one of its steps.
constexpr uint16_t STEP_PICK_KINDS = 1 | 512;

// A step file must be a plain file on this machine: a device or pipe named
// by a scene would block the load or read something else.
bool isLocalFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

}  // namespace

TimeVaryingObject::TimeVaryingObject() : ObjectCollection(true, 513) {}

TimeVaryingObject::~TimeVaryingObject() { declareDead(); }

Object* TimeVaryingObject::create() { return new TimeVaryingObject(); }

void TimeVaryingObject::registerType() {
    if (timeVaryingType)
        return;
    timeVaryingType = ObjectTypeRegistry::registerType("TimeVaryingObject", "", &TimeVaryingObject::create,
                                                       ObjectTypeRegistry::standardMenu);
    ObjectTypeRegistry::registerAlias("TVZelk", "TimeVaryingObject", nullptr);
    ObjectTypeRegistry::registerAlias("Tide", "TimeVaryingObject", nullptr);
}

ObjectTypeInfo* TimeVaryingObject::getTypeInfo() { return timeVaryingType; }

void TimeVaryingObject::setAlias(std::string name) {
    aliasName = name;
    if (name != "Tide")
        return;
    tideMode = true;
    hide(getId());
}

// --- loading ---

Object* TimeVaryingObject::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    Object* loaded = loadSeries(xml, baseDirectory, sceneNcid);
    // Only a series that loaded becomes the scene's tides: a refused one
    // leaves the tides as they were.
    if (loaded && tideMode)
        if (Scene3D* scene = Scene3D::instance())
            scene->setTides(this);
    return loaded;
}

Object* TimeVaryingObject::loadSeries(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    Object::LoadXML(xml, baseDirectory, sceneNcid);
    // In a plain XML scene a netCDF series names its file, as a saved
    // scene does: the file stays open while the steps load.
    std::string fileName;
    std::shared_ptr<NetcdfFile> named;
    if (sceneNcid < 0 && xml.getFilename(fileName, "ncfile", baseDirectory) && !fileName.empty()) {
        const std::string path = Persistence::nativeOf(scenePaths::joined(baseDirectory, fileName));
        std::string failure;
        named = NetcdfFile::openShared(path, &failure);
        if (!named) {
            if (failure.empty())
                failure = "the netCDF file " + path + " cannot be opened";
            std::fprintf(stderr, "TimeVaryingObject: %s.\n", failure.c_str());
            return nullptr;
        }
        sceneNcid = named->id();
    }
    if (sceneNcid >= 0)
        return loadNetcdfSteps(xml, baseDirectory, sceneNcid);
    loadTimesteps(xml, baseDirectory);
    return this;
}

Object* TimeVaryingObject::loadNetcdfSteps(kelp::Xml& xml, const std::string& baseDirectory,
                                           int sceneNcid) {
    fromNetcdf = true;
    std::string variable;
    if (!xml.getString(variable, "ncvar")) {
        std::fprintf(stderr, "TimeVaryingObject: the netCDF element has no ncvar.\n");
        return nullptr;
    }
    setName(variable);
    netcdfVariable = variable;
    xml.getString(netcdfNormals, "ncnorms");
    if (const std::shared_ptr<NetcdfFile> file = NetcdfFile::sharedById(sceneNcid))
        netcdfFile = file->path();
    std::string type;
    if (xml.getString(type, "type")) {
        if (!ObjectTypeRegistry::findType(type)) {
            std::fprintf(stderr, "TimeVaryingObject: no object type %s.\n", type.c_str());
            return nullptr;
        }
        childType = type;
    }
    const NetcdfLibrary* nc = NetcdfLibrary::get();
    if (!nc)
        return nullptr;
    int dimension = -1;
    size_t count = 0;
    if (nc->inq_dimid(sceneNcid, "time", &dimension) != NC_NOERR ||
        nc->inq_dimlen(sceneNcid, dimension, &count) != NC_NOERR) {
        std::fprintf(stderr, "TimeVaryingObject: the netCDF file has no time series.\n");
        return nullptr;
    }
    // The steps' times in scene seconds, whatever units and calendar the
    // axis counts in; an axis that cannot be placed refuses the series.
    NetcdfVariable axis;
    std::string problem;
    if (!axis.open(*nc, sceneNcid, "time", NetcdfVariable::Kind::Time, problem)) {
        if (problem.rfind("no variable", 0) == 0)
            std::fprintf(stderr, "TimeVaryingObject: the netCDF file has no time series.\n");
        else
            std::fprintf(stderr, "TimeVaryingObject: element refused: %s\n", problem.c_str());
        return nullptr;
    }
    // Read one time at a time: the file's claimed length sizes nothing.
    // A series of series would read the same element again for every step,
    // without end: the series' own names make grid steps.
    const bool seriesType = childType == "Tide" || childType == "TVZelk" || childType == "TimeVaryingObject";
    const std::string stepType = seriesType ? "Zelk" : childType;
    const kelp::Xml::Place element = xml.place();
    // A step left out is told with the scene's elements that brought
    // nothing: the load then answers that not all of the scene came.
    Scene3D* scene = Scene3D::instance();
    const auto leftOut = [&](size_t step, const std::string& why) {
        std::fprintf(stderr, "TimeVaryingObject: step %zu left out: %s.\n", step, why.c_str());
        if (scene)
            scene->noteLeftOut("step " + std::to_string(step) + " of the series " + variable,
                               why.empty() ? "its reader refused it" : why);
    };
    for (size_t i = 0; i < count; ++i) {
        double time = 0.0;
        const size_t start[1] = {i}, one[1] = {1};
        problem.clear();
        if (axis.lengths().size() != 1 || !axis.read(start, one, &time, problem)) {
            // A step the axis gives no time leaves no step; one it cannot
            // read (beyond its own length) ends the series.
            if (problem.empty() || problem.find("cannot be read") != std::string::npos)
                break;
            leftOut(i, problem);
            continue;
        }
        Object* child = ObjectTypeRegistry::create(stepType);
        if (!child)
            break;
        child->setSeriesIndex(static_cast<int>(i));
        xml.restore(element);
        Object* loaded = child->LoadXML(xml, baseDirectory, sceneNcid);
        xml.restore(element);
        // A step whose element fails leaves nothing, as in the scene's
        // element reader.
        if (!loaded) {
            const std::string why = child->getLastError();
            ObjectCollection::discard(child);
            leftOut(i, why);
            continue;
        }
        if (tideMode)
            child->disablePicking(STEP_PICK_KINDS);
        addStep(child, time);
    }
    return this;
}

void TimeVaryingObject::loadTimesteps(kelp::Xml& xml, const std::string& baseDirectory) {
    const kelp::Xml::Place element = xml.place();
    double time = 0.0;
    if (xml.childNode()) {
        do {
            if (xml.nodeName() != "Timestep")
                continue;
            // A step without a time takes the previous step's.
            xml.getDouble(time, "time");
            std::string name;
            if (!xml.getFilename(name, "filename", baseDirectory))
                continue;
            const std::string path = scenePaths::joined(baseDirectory, name);
            const std::string extension = scenePaths::extensionOf(path);
            if (extension.empty() || !isLocalFile(path))
                continue;
            Object* child = ObjectTypeRegistry::createByExtension(extension);
            if (!child)
                continue;
            child->disablePicking(STEP_PICK_KINDS);
            if (child->setFileName(path) != 0) {
                child->release();
                continue;
            }
            if (tideMode)
                child->disableProgress();
            if (child->Load() != 0) {
                child->release();
                continue;
            }
            addStep(child, time);
        } while (xml.nextNode());
    }
    xml.restore(element);
    buildTimeIndex();
}

void TimeVaryingObject::addStep(Object* child, double time) {
    BBox box;
    child->getBBox(box);
    box.start = time;
    box.end = time;
    child->extendBBox(box);
    child->getBBox(box);
    addObject(child, !tideMode);
    Step step;
    step.child = child;
    step.start = box.start;
    step.end = box.end;
    step.time = time;
    // A child whose own range was unset holds exactly its step time.
    if (step.start == 0.0 && step.end == 0.0) {
        step.start = time;
        step.end = time;
    }
    steps.push_back(step);
    if (!current.get())
        current = child;
    lossesSeen = Mortal::lossesSoFar();
}

// --- the time index ---

void TimeVaryingObject::buildTimeIndex() {
    timeIndex.clear();
    bucketWidth = 0.0;
    firstStart = 0.0;
    if (steps.empty())
        return;
    // Insertion in list order: before the first placed step that starts
    // strictly later, so steps that start together keep their order.
    std::vector<Step> sorted;
    sorted.reserve(steps.size());
    for (Step& step : steps) {
        auto later = std::upper_bound(sorted.begin(), sorted.end(), step.start,
                                      [](double t, const Step& s) { return t < s.start; });
        sorted.insert(later, std::move(step));
    }
    steps = std::move(sorted);
    const double tmin = steps.front().start;
    const double tmax = steps.back().start;
    const size_t count = steps.size();
    bucketWidth = (tmax - tmin) / double(count);
    firstStart = tmin;
    timeIndex.resize(count);
    size_t bucket = 0;
    timeIndex[0] = 0;
    for (size_t i = 1; i < count; ++i) {
        if (bucket + 1 < count && firstStart + double(i) * bucketWidth >= steps[bucket + 1].start)
            ++bucket;
        timeIndex[i] = static_cast<int>(bucket);
    }
}

void TimeVaryingObject::dropDeadSteps() {
    if (Mortal::lossesSoFar() == lossesSeen)
        return;
    lossesSeen = Mortal::lossesSoFar();
    const size_t before = steps.size();
    steps.erase(std::remove_if(steps.begin(), steps.end(),
                               [](const Step& s) { return !s.child.get() || s.child->isMarkedForDeletion(); }),
                steps.end());
    if (steps.size() != before && !timeIndex.empty())
        buildTimeIndex();
    // The step shown went: the nearest live one to the last time shows.
    if (Object* shown = current.get(); !shown || shown->isMarkedForDeletion()) {
        current = nullptr;
        const long nearest = stepIndexAt(lastTime);
        current = nearest < 0 ? nullptr : steps[size_t(nearest)].child.get();
    }
}

double TimeVaryingObject::timeDistance(double time, double start, double end) {
    if (start <= time && time <= end)
        return 0.0;
    return time > end ? time - end : start - time;
}

int TimeVaryingObject::stepCount() {
    dropDeadSteps();
    return static_cast<int>(steps.size());
}

Object* TimeVaryingObject::stepAt(int i) {
    dropDeadSteps();
    return i >= 0 && size_t(i) < steps.size() ? steps[size_t(i)].child.get() : nullptr;
}

Object* TimeVaryingObject::getCurrentObject() {
    dropDeadSteps();
    return current.get();
}

Object* TimeVaryingObject::getObjectAt(double time) {
    const long found = stepIndexAt(time);
    return found < 0 ? nullptr : steps[size_t(found)].child.get();
}

long TimeVaryingObject::currentStepIndex() {
    Object* shown = current.get();
    if (!shown)
        return -1;
    if (currentIndex >= 0 && size_t(currentIndex) < steps.size() && steps[size_t(currentIndex)].child.get() == shown)
        return currentIndex;
    currentIndex = -1;
    for (size_t i = 0; i < steps.size(); ++i)
        if (steps[i].child.get() == shown)
            currentIndex = long(i);
    return currentIndex;
}

long TimeVaryingObject::stepIndexAt(double time) {
    dropDeadSteps();
    const long shown = currentStepIndex();
    double best = std::numeric_limits<double>::infinity();
    if (shown >= 0) {
        best = timeDistance(time, steps[size_t(shown)].start, steps[size_t(shown)].end);
        if (best == 0.0)
            return shown;
    }
    size_t first = 0;
    bool fromIndex = false;
    if (!timeIndex.empty() && bucketWidth != 0.0) {
        const double bucket = (time - firstStart) / bucketWidth - 0.000001;
        if (bucket > -1.0 && bucket < double(timeIndex.size())) {
            const long k = static_cast<long>(bucket);
            if (k >= 0 && size_t(k) < timeIndex.size()) {
                first = size_t(timeIndex[size_t(k)]);
                fromIndex = true;
            }
        }
    }
    long candidate = -1;
    for (size_t i = first; i < steps.size(); ++i) {
        const double distance = timeDistance(time, steps[i].start, steps[i].end);
        if (distance < best) {
            candidate = long(i);
            best = distance;
        } else if (fromIndex && steps[i].start > time) {
            // Past the time the steps only lie farther. (Stopping at the
            // first step that is no nearer would stop at the current step
            // itself when the bucket starts there, and never reach a later
            // step the time has come to.)
            break;
        }
    }
    return candidate >= 0 ? candidate : shown;
}

Object* TimeVaryingObject::getObjectAtOffset(double offset) {
    if (offset == 0.0)
        return getCurrentObject();
    return getObjectAt(lastTime + offset);
}

// --- the scene's passes ---

void TimeVaryingObject::Idle(double time) {
    Object::Idle(time);
    Object* before = current.get();
    const long found = stepIndexAt(time);
    current = found < 0 ? nullptr : steps[size_t(found)].child.get();
    currentIndex = found;
    lastTime = time;
    if (current.get() != before)
        if (InputMediator* internal = InputMediator::getInternal())
            internal->trigger(objectChangedEvent());
}

void TimeVaryingObject::Draw(float detail, Window3D* window) {
    if (Object* shown = getCurrentObject())
        DrawChild(shown, detail, window);
}

int TimeVaryingObject::DrawHighRes(int eye, Window3D* window) {
    Object* shown = getCurrentObject();
    return shown ? DrawChildHighRes(shown, eye, window) : 1;
}

double TimeVaryingObject::getHeight(double x, double y) {
    Object* shown = getCurrentObject();
    return shown ? shown->getHeight(x, y) : NO_VALUE;
}

// --- saving ---

int TimeVaryingObject::WriteXML(FILE* out, const std::string& basePath) {
    if (!out)
        return 0;
    dropDeadSteps();
    const std::string type = aliasName.empty() ? std::string("TimeVaryingObject") : aliasName;
    std::fprintf(out, "<Object type=\"%s\" ", kelp::xmlEscape(type).c_str());
    writeLocalOrigin(out);
    WriteXMLAttributes(out);
    if (fromNetcdf) {
        // The variable, not the label: a renamed series still reads it.
        std::fprintf(out, "ncvar=\"%s\" ", kelp::xmlEscape(netcdfVariable).c_str());
        if (!netcdfNormals.empty())
            std::fprintf(out, "ncnorms=\"%s\" ", kelp::xmlEscape(netcdfNormals).c_str());
        // A saved scene is plain XML: the series names the file it read.
        if (!netcdfFile.empty())
            std::fprintf(out, "ncfile=\"%s\" ",
                         kelp::xmlEscape(scenePaths::nameForScene(netcdfFile, basePath)).c_str());
    }
    std::fputs(">\n", out);
    if (!fromNetcdf)
        for (const Step& step : steps) {
            Object* child = step.child.get();
            if (!child || child->getFileName().empty())
                continue;
            const std::string file = scenePaths::nameForScene(child->getFileName(), basePath);
            std::fprintf(out, "  <Timestep time=\"%.17g\" filename=\"%s\"/>\n", step.time,
                         kelp::xmlEscape(file).c_str());
        }
    std::fputs("</Object>\n", out);
    return ferror(out) ? -1 : 0;
}
