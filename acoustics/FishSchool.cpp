/*
 * Shows a time-ordered school of targets, read from a file or received live as datagrams, as
 * points, spheres or oriented squares. Idle drains the socket and then moves a half-open index
 * range over the targets to follow the time window; Draw shows just that range. The order by time
 * carries the whole scheme, since the range is found by searching. For shapes, Draw names one
 * display list per target held and compiles them over several frames, guided by needListNames,
 * needCompile and compiledLists. Code that replaces targets or changes their look must set these
 * flags.
 */
#include "acoustics/FishSchool.h"

#include <GL/gl.h>
#include <GL/glut.h>
#include <tcl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <limits>

#include "acoustics/AcousticsText.h"
#include "engine/base/GlutOnDemand.h"
#include "engine/base/ScriptNumber.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/ScenePaths.h"
#include "kelp/Socket.h"
#include "kelp/Xml.h"
#include "textures/TextureMap.h"
#include "utilities/Helpers.h"

namespace {

ObjectTypeInfo* fishSchoolType = nullptr;

// A monotonic clock keeps the time budgets right when the system's date is changed.
double fishClockSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

void announceFishChange() {
    if (InputMediator* internal = InputMediator::getInternal())
        internal->trigger(objectChangedEvent());
}

template <typename Value>
Value fishRead(const unsigned char* at) {
    // Copying the bytes allows a value at any alignment; they are taken in the machine's own byte
    // order.
    Value value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

}  // namespace

std::size_t FishSchool::targetLimit = FishTargetFile::recordLimit;
// These budgets are in seconds and shared by all schools: 5 ms an idle step for datagrams, 100 ms
// a frame for compiling lists.
double FishSchool::drainBudget = 0.005;
double FishSchool::compileBudget = 0.1;

Object* FishSchool::create() { return new FishSchool; }

void FishSchool::registerType() {
    if (!fishSchoolType)
        fishSchoolType = ObjectTypeRegistry::registerType("FishSchool", "fishschool",
                                                          &FishSchool::create,
                                                          ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* FishSchool::getTypeInfo() { return fishSchoolType; }

// Without this, Recv in the idle step would wait for the next datagram and hold up the program.
FishSchool::FishSchool() { getSocket().SetNonBlocking(true); }

FishSchool::FishSchool(const std::string& path) : FishSchool() {
    targetFile = path;
    readTargetFile();
}

FishSchool::~FishSchool() { releaseLists(); }

// The names are one contiguous block from listBase, so one call frees them. Zeroing the fields
// makes a second call do nothing, which matters as both Draw and the destructor call this.
void FishSchool::releaseLists() {
    if (listBase != 0)
        glDeleteLists(listBase, GLsizei(listCount));
    listBase = 0;
    listCount = 0;
    compiledLists = 0;
    listIds.clear();
}

bool FishSchool::ensureCapacity(std::size_t n) {
    std::size_t capacity = targets.capacity();
    if (n <= capacity)
        return true;
    // Growth doubles from the present capacity or from 1024, so live targets seldom cause a move.
    // A request for 3000 from an empty vector gives 4096.
    if (capacity == 0)
        capacity = 1024;
    while (capacity < n)
        capacity *= 2;
    targets.reserve(capacity);
    return true;
}

void FishSchool::readTargetFile() {
    FishTargetFile file;
    const FishTargetFile::Result result = file.read(targetFile);
    // A file of another kind is passed over silently, a failed read is logged; both leave the
    // targets already held in place.
    if (result == FishTargetFile::Result::NotTargetFile)
        return;
    if (result == FishTargetFile::Result::Failed) {
        std::cerr << file.message() << std::endl;
        return;
    }
    std::vector<FishTarget> read = file.takeTargets();
    targets.clear();
    ensureCapacity(read.size());
    targets.insert(targets.end(), read.begin(), read.end());
    baseTime = file.getBaseTime();
    baseUtmZone = file.getBaseUtmZone();
    baseUtmEasting = file.getBaseEasting();
    baseUtmNorthing = file.getBaseNorthing();
    // The old indices belong to the replaced targets. The next idle step finds the range afresh
    // from 0.
    firstVisible = lastVisible = 0;
    // The number of targets may differ now, so the lists need new names as well as new contents.
    needListNames = needCompile = true;
    setPositionXYZ(baseUtmEasting, baseUtmNorthing, 0.0);
    bounds.start = baseTime;
    // The last target is taken as the latest, which holds as long as the targets are in time
    // order.
    bounds.end = targets.empty() ? baseTime : baseTime + double(targets.back().t);
    extendTimeRange(baseTime);
}

Object* FishSchool::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    Object::LoadXML(xml, baseDirectory, sceneNcid);
    std::string name;
    if (xml.getFilename(name, "targetfile", baseDirectory)) {
        targetFile = name;
        targetFileNamed = true;
    }
    // Joining an absolute path to the base directory gives that path unchanged; only a relative
    // one is placed under it.
    targetFile = (std::filesystem::path(baseDirectory) / targetFile).string();
    xml.getDouble(timeWindow, "timewindow");
    // Written as a negation so that NaN, like zero and negative values, also means no limit.
    if (!(timeWindow > 0.0))
        timeWindow = std::numeric_limits<double>::max();
    xml.getBool(lighting, "lighting");
    std::string word;
    if (xml.getString(word, "extraFormat") && word == "normal")
        extraFormat = 1;
    if (xml.getString(word, "color") && word == "clut")
        useClut = true;
    if (xml.getString(word, "usePoly"))
        usePoly = stringToBool(word.c_str());
    // The sizes the sub-commands set, so that a saved scene keeps them.
    xml.getFloat(baseSize, "baseSize");
    xml.getFloat(sizeScale, "sizeScale");
    // Read last, once the path is final.
    readTargetFile();
    return this;
}

bool FishSchool::sceneElementState(SceneElementParts& parts, const std::string& basePath) {
    // The path is written only if the scene named it, so a default does not turn into an explicit
    // attribute.
    if (targetFileNamed)
        parts.attributes.emplace_back("targetfile", scenePaths::nameForScene(targetFile, basePath));
    // An unlimited window is written as the reader's word for it.
    const bool unlimited = timeWindow == std::numeric_limits<double>::max();
    parts.attributes.emplace_back("timewindow", unlimited ? "0" : SceneElementParts::number(timeWindow));
    parts.attributes.emplace_back("lighting", lighting ? "true" : "false");
    parts.attributes.emplace_back("extraFormat", extraFormat == 1 ? "normal" : "color");
    if (useClut)
        parts.attributes.emplace_back("color", "clut");
    parts.attributes.emplace_back("usePoly", usePoly ? "true" : "false");
    parts.attributes.emplace_back("baseSize", SceneElementParts::number(baseSize));
    parts.attributes.emplace_back("sizeScale", SceneElementParts::number(sizeScale));
    return true;
}

void FishSchool::describeSettings(SceneElementParts& parts, bool whole) {
    Object::describeSettings(parts, whole);
    // Its element keeps them as the school's state; a reload compares them
    // with what its file gives.
    if (!whole)
        return;
    const bool unlimited = timeWindow == std::numeric_limits<double>::max();
    parts.attributes.emplace_back("timewindow", unlimited ? "0" : SceneElementParts::number(timeWindow));
    parts.attributes.emplace_back("lighting", lighting ? "true" : "false");
    parts.attributes.emplace_back("extraFormat", extraFormat == 1 ? "normal" : "color");
    parts.attributes.emplace_back("usePoly", usePoly ? "true" : "false");
    parts.attributes.emplace_back("baseSize", SceneElementParts::number(baseSize));
    parts.attributes.emplace_back("sizeScale", SceneElementParts::number(sizeScale));
}

// Applies settings to a school already loaded: an attribute that is absent leaves its value alone,
// and the target file is not read again.
void FishSchool::readSettings(kelp::Xml& xml) {
    Object::readSettings(xml);
    double window = 0.0;
    if (xml.getDouble(window, "timewindow"))
        timeWindow = window > 0.0 ? window : std::numeric_limits<double>::max();
    std::string word;
    if (xml.getString(word, "extraFormat"))
        extraFormat = word == "normal" ? 1 : 0;
    if (xml.getString(word, "usePoly"))
        usePoly = stringToBool(word.c_str());
    xml.getBool(lighting, "lighting");
    float size = 0.0f;
    // Reading into a local first lets a value that is not finite be dropped without touching the
    // current size.
    if (xml.getFloat(size, "baseSize") && std::isfinite(size))
        baseSize = size;
    if (xml.getFloat(size, "sizeScale") && std::isfinite(size))
        sizeScale = size;
    // Size and colour are recorded in the display lists, so the lists must be made again.
    needCompile = true;
}

// --- live targets ---

bool FishSchool::takeDatagram(const unsigned char* data, std::size_t length) {
    // The layout is time, easting and northing as doubles at 0, 8 and 16, z as a float at 24,
    // three extra bytes at 28 and the size code at 31.
    if (!data || length != datagramBytes)
        return false;
    const double time = fishRead<double>(data);
    const double easting = fishRead<double>(data + 8);
    const double northing = fishRead<double>(data + 16);
    const float z = fishRead<float>(data + 24);
    // A NaN time would break the ordering that the searches need, and a bad first datagram would
    // spoil the origin for all that follow.
    if (!std::isfinite(time) || !std::isfinite(easting) || !std::isfinite(northing) ||
        !std::isfinite(z)) {
        if (!nonFiniteReported)
            std::cerr << "FishSchool " << getName()
                      << ": datagrams with values that are not finite numbers dropped\n";
        nonFiniteReported = true;
        return false;
    }
    if (targets.size() >= targetLimit) {
        if (!limitReported)
            std::cerr << "FishSchool " << getName() << ": holds " << targetLimit
                      << " targets; later ones dropped\n";
        // The flag keeps a steady stream of refused datagrams from filling the log.
        limitReported = true;
        return false;
    }
    ensureCapacity(targets.size() + 1);
    // The first target becomes the origin in time and place, and its own offsets come out as 0.
    if (targets.empty()) {
        baseTime = time;
        baseUtmEasting = easting;
        baseUtmNorthing = northing;
        setPositionXYZ(easting, northing, 0.0);
        bounds.start = time;
    }
    FishTarget target{};
    // Subtract as doubles before narrowing: a northing near 5000000 held as a float moves in steps
    // of half a metre, while an offset of a few metres stays fine.
    target.x = float(easting - baseUtmEasting);
    target.y = float(northing - baseUtmNorthing);
    target.z = z;
    target.t = float(time - baseTime);
    std::memcpy(target.extra, data + 28, 3);
    target.sizeCode = data[31];
    // Kept in time order, which the window search relies on: a late
    // datagram goes in its place, and the display lists no longer match.
    if (!targets.empty() && target.t < targets.back().t) {
        // upper_bound places the target after those of equal time, so ties keep their order of
        // arrival. Into times 1, 3, 3, 5 a new 3 goes at index 3.
        auto at = std::upper_bound(
            targets.begin(), targets.end(), target.t,
            [](float t, const FishTarget& other) { return t < other.t; });
        targets.insert(at, target);
        needCompile = true;
    } else {
        // Appending leaves compiled lists valid, since the earlier indices do not move. Draw shows
        // targets beyond listCount directly.
        targets.push_back(target);
    }
    extendTimeRange(time);
    return true;
}

void FishSchool::receiveDatagrams() {
    kelp::UDPSocket& own = getSocket();
    // Only a connected socket is heard: its peer is the one sender.
    if (!own)
        return;
    // The spare byte exposes datagrams that are too long: they fill it, the length no longer
    // equals datagramBytes, and takeDatagram refuses them. An exact buffer would cut them to a
    // length that looks right.
    receiveBuffer.resize(datagramBytes + 1);
    // A fast sender must not hold the idle step. What is left when the time is up stays in the
    // socket for the next step.
    const double deadline = fishClockSeconds() + drainBudget;
    for (;;) {
        std::size_t length = 0;
        try {
            length = own.Recv(reinterpret_cast<char*>(receiveBuffer.data()), receiveBuffer.size());
        } catch (const kelp::Socket::WouldBlockException&) {
            // Nothing is waiting, which is the normal way out of the loop.
            return;
        }
        takeDatagram(receiveBuffer.data(), length);
        if (fishClockSeconds() >= deadline)
            return;
    }
}

// --- the time window ---

std::size_t FishSchool::firstAfter(std::size_t from, float t) const {
    // Returns the index of the first target later than t, or the count if there is none. The start
    // index only affects speed, so a stale one still gives the right answer.
    const std::size_t count = targets.size();
    from = std::min(from, count);
    auto after = [&](std::size_t i) { return targets[i].t > t; };
    // Gallop from the previous answer to a bracket [low, high): every
    // target before low is at or before t, the one at high (if any) after.
    std::size_t low = 0, high = count;
    if (from < count && !after(from)) {
        // Search forwards with doubling steps. From 10 with the answer at 20, the probes 11, 12,
        // 14 and 18 raise low to 19 and probe 26 sets high, leaving [19, 26) for the binary
        // search.
        low = from + 1;
        for (std::size_t step = 1;; step *= 2) {
            const std::size_t probe = from + step;
            if (probe >= count)
                break;
            if (after(probe)) {
                high = probe;
                break;
            }
            low = probe + 1;
        }
    } else {
        // The target at `from`, if there is one, is later than t, so search backwards. From 20
        // with the answer at 10, the probes 19, 18, 16 and 12 lower high to 12 and probe 4 sets
        // low to 5. If the steps run past the start, low stays 0.
        high = from;
        for (std::size_t step = 1; step <= from; step *= 2) {
            const std::size_t probe = from - step;
            if (!after(probe)) {
                low = probe + 1;
                break;
            }
            high = probe;
        }
    }
    auto it = std::upper_bound(targets.begin() + std::ptrdiff_t(low),
                               targets.begin() + std::ptrdiff_t(high), t,
                               [](float value, const FishTarget& other) { return value < other.t; });
    return std::size_t(it - targets.begin());
}

void FishSchool::moveVisibleRange(double time) {
    const double t1 = time - baseTime;
    // With an unlimited window this is close to the lowest double, which the limit below turns
    // into minus infinity, so every target up to now shows.
    const double t0 = t1 - timeWindow;
    const std::size_t oldFirst = firstVisible, oldLast = lastVisible;
    // Targets with t0 < t <= t1. Times are stored as floats; the limits
    // are compared as floats too, and a limit beyond every float stays so.
    auto limit = [](double value) {
        // Converting a double outside the float range is undefined in C++, so such limits become
        // infinities, which compare correctly.
        if (value >= double(std::numeric_limits<float>::max()))
            return std::numeric_limits<float>::infinity();
        if (value <= -double(std::numeric_limits<float>::max()))
            return -std::numeric_limits<float>::infinity();
        return float(value);
    };
    if (std::isnan(t1) || std::isnan(t0)) {
        firstVisible = lastVisible = 0;
    } else {
        // Both searches give the first index past a limit, so the range is [first, last). For
        // times 0, 10, 20, 30, a window of 15 and now at 25, the limits are 10 and 25, the range
        // is [2, 3) and only the target at 20 shows.
        firstVisible = firstAfter(firstVisible, limit(t0));
        lastVisible = firstAfter(lastVisible, limit(t1));
        // A negative window, which the sub-command accepts, puts t0 after t1. The range is then
        // made empty.
        if (lastVisible < firstVisible)
            lastVisible = firstVisible;
    }
    Object::Idle(time);
    // Announcing only a changed range avoids redrawing while the same targets stay in view.
    if (firstVisible != oldFirst || lastVisible != oldLast)
        announceFishChange();
}

void FishSchool::Idle(double time) {
    // The watch is tested before members are used again, in case a step before it has ended this
    // object's life.
    Watch<FishSchool> self(this);
    receiveDatagrams();
    if (!self)
        return;
    if (targets.empty())
        return;
    // This must follow the datagrams: a late one inserted in the middle shifts indices, and the
    // search here sets the range right again.
    moveVisibleRange(time);
    // Lists still to compile want the frames that compile them.
    if (self && usePoly && listBase != 0 && compiledLists < listCount)
        announceFishChange();
}

// --- sub-commands ---

int FishSchool::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 1)
        return Object::perform(argc, argv, interp);
    using acoustics::general;
    using acoustics::setResult;
    const char* name = argv[0];
    auto wrongCount = [&](const char* usage) {
        setResult(interp, usage);
        return TCL_ERROR;
    };
    auto changed = [&]() {
        Tcl_ResetResult(interp);
        announceFishChange();
        return TCL_OK;
    };
    if (std::strcmp(name, "timewindow") == 0) {
        if (argc == 1) {
            setResult(interp, general(timeWindow));
            return TCL_OK;
        }
        if (argc != 2)
            return wrongCount(
                "Query or set time interval of displayed data.\nusage: tq timewindow [time]");
        if (!leadingDouble(interp, name, argv[1], -DBL_MAX, DBL_MAX, timeWindow))
            return TCL_ERROR;
        // No list is made again, as the window only picks which targets show. The next idle step
        // moves the range.
        return changed();
    }
    struct SizeField {
        const char* name;
        float* field;
        const char* usage;
    };
    // The table points straight at the members, so one loop serves query, check and store for both
    // sizes.
    const SizeField sizes[] = {
        {"baseSize", &baseSize,
         "Query or set base size of displayed data.\nusage: tq tellObject foo baseSize [size]"},
        {"sizeScale", &sizeScale,
         "Query or set scale applied to data's size attribute.\nusage: tq tellObject foo "
         "sizeScale [scale]"},
    };
    for (const SizeField& size : sizes) {
        if (std::strcmp(name, size.name) != 0)
            continue;
        if (argc == 1) {
            setResult(interp, general(*size.field));
            return TCL_OK;
        }
        if (argc != 2)
            return wrongCount(size.usage);
        if (!leadingFloat(interp, name, argv[1], -FLT_MAX, FLT_MAX, *size.field))
            return TCL_ERROR;
        needCompile = true;
        return changed();
    }
    struct Flag {
        const char* name;
        bool* field;
        bool recompile;
        const char* usage;
    };
    // usePoly only chooses between points and shapes and leaves the contents of the lists alone,
    // so it does not ask for a recompile.
    const Flag flags[] = {
        {"usePoly", &usePoly, false,
         "Query or set flag indicating if points or polygons are used for rendering.\nusage: tq "
         "tellObject foo usePoly [true/false]"},
        {"lighting", &lighting, true,
         "Query or set flag indicating if lighting and shading is used for rendering.\nusage: tq "
         "tellObject foo lighting [true/false]"},
    };
    for (const Flag& flag : flags) {
        if (std::strcmp(name, flag.name) != 0)
            continue;
        if (argc == 1) {
            setResult(interp, *flag.field ? "1" : "0");
            return TCL_OK;
        }
        if (argc != 2)
            return wrongCount(flag.usage);
        *flag.field = stringToBool(argv[1]);
        if (flag.recompile)
            needCompile = true;
        return changed();
    }
    if (std::strcmp(name, "extraFormat") == 0) {
        if (argc == 1) {
            setResult(interp, extraFormat == 0 ? "color" : extraFormat == 1 ? "normal" : "invalid");
            return TCL_OK;
        }
        if (argc != 2)
            return wrongCount(
                "Query or set extra information format.\nusage: tq tellObject foo extraFormat "
                "[color|normal]");
        // Any word other than "normal" selects colour.
        extraFormat = std::strcmp(argv[1], "normal") == 0 ? 1 : 0;
        needCompile = true;
        return changed();
    }
    return Object::perform(argc, argv, interp);
}

// --- drawing ---

void FishSchool::drawSquare(const FishTarget& target) {
    const float h = sizeOf(target) / 2.0f;
    const float nx = float(static_cast<signed char>(target.extra[0]));
    const float ny = float(static_cast<signed char>(target.extra[1]));
    const float nz = float(static_cast<signed char>(target.extra[2]));
    // The three bytes are a signed normal scaled by 127. The clamp matters because -128 / 127 lies
    // outside the domain of acos and would give NaN.
    const float cosine = std::max(-1.0f, std::min(1.0f, nz / 127.0f));
    glPushMatrix();
    glTranslatef(target.x, target.y, target.z);
    // The axis is the cross product of +z and the normal. Bytes 127, 0, 0 give a turn of 90
    // degrees about +y, which carries +z onto +x.
    glRotatef(float(std::acos(cosine) * 180.0 / 3.141592653589793), -ny / 127.0f, nx / 127.0f,
              0.0f);
    // Moving back by the target's position lets the corners be given in school coordinates while
    // the turn is about the square's own centre.
    glTranslatef(-target.x, -target.y, -target.z);
    // Given as +z because the rotation above turns it along with the square.
    glNormal3f(0.0f, 0.0f, 1.0f);
    glBegin(GL_QUADS);
    glVertex3f(target.x - h, target.y + h, target.z);
    glVertex3f(target.x - h, target.y - h, target.z);
    glVertex3f(target.x + h, target.y - h, target.z);
    glVertex3f(target.x + h, target.y + h, target.z);
    glEnd();
    glPopMatrix();
}

// With `shape` false the caller must have a GL_POINTS run open, and one is still open on return.
// With `shape` true no run may be open.
void FishSchool::drawTarget(std::size_t i, bool withColour, bool withSize, bool shape) {
    const FishTarget& target = targets[i];
    float r = baseSize;
    // A sizeScale of 0 turns sizes by target off, leaving baseSize for the sphere's radius.
    if (withSize && sizeScale != 0.0f) {
        const float s = sizeOf(target);
        if (shape)
            r = s;
        else
            glPointSize(s);
    }
    if (withColour) {
        if (useClut) {
            if (TextureMap* texture = getTexture())
                texture->texCoord(target.sizeCode);
        } else if (extraFormat == 1) {
            glNormal3f(static_cast<signed char>(target.extra[0]) / 127.0f,
                       static_cast<signed char>(target.extra[1]) / 127.0f,
                       static_cast<signed char>(target.extra[2]) / 127.0f);
        } else {
            glColor3ub(target.extra[0], target.extra[1], target.extra[2]);
        }
    }
    // Normals need a surface to act on, so they get an oriented square, which works out its own
    // size; colours get a sphere.
    if (shape && extraFormat == 1) {
        drawSquare(target);
    } else if (shape) {
        glPushMatrix();
        glTranslatef(target.x, target.y, target.z);
        glutSolidSphere(r, 5, 5);
        glPopMatrix();
    } else {
        // Points cannot change size inside a run of points.
        if (withSize && sizeScale != 0.0f) {
            // The point size can be set only outside a run, so the run is closed and a new one
            // opened for the caller to end.
            glEnd();
            glPointSize(sizeOf(target));
            glBegin(GL_POINTS);
        }
        glVertex3f(target.x, target.y, target.z);
    }
}

void FishSchool::drawShapes(std::size_t from, std::size_t to, std::size_t& budget) {
    // The inner min keeps the unsigned difference from wrapping when `from` lies beyond `to`. From
    // 10 to 50 with a budget of 30, targets 10 to 39 become shapes and 40 to 49 points.
    const std::size_t shapes = std::min(to - std::min(from, to), budget);
    for (std::size_t i = from; i < from + shapes; ++i)
        drawTarget(i, true, true, true);
    // The budget is the caller's, so ranges drawn one after another in a frame share it.
    budget -= shapes;
    drawPoints(from + shapes, to);
}

void FishSchool::drawPoints(std::size_t from, std::size_t to) {
    if (from >= to)
        return;
    glPointSize(baseSize);
    glBegin(GL_POINTS);
    for (std::size_t i = from; i < to; ++i)
        drawTarget(i, true, true, false);
    glEnd();
}

void FishSchool::compileLists() {
    TextureMap* texture = useClut ? getTexture() : nullptr;
    // The clock is read once a block of lists.
    constexpr std::size_t block = 16;
    const double deadline = fishClockSeconds() + compileBudget;
    // Work resumes where the last frame stopped. Indexing targets up to listCount holds because
    // the vector shrinks only in readTargetFile, which asks for new names, and Draw makes those
    // before calling this.
    const std::size_t from = compiledLists;
    for (std::size_t i = from; i < listCount; ++i) {
        // The clock is not tested at the first index, so each call compiles at least one block and
        // the work moves on however small the budget.
        if (i > from && (i - from) % block == 0 && fishClockSeconds() >= deadline) {
            // The count left short makes Idle ask for another frame, which carries on from here.
            compiledLists = i;
            return;
        }
        const FishTarget& target = targets[i];
        // GL_COMPILE records without drawing; Draw calls the finished lists afterwards. Reusing a
        // name replaces its old contents.
        glNewList(listIds[i], GL_COMPILE);
        if (texture)
            texture->texCoord(target.sizeCode);
        else if (extraFormat == 0)
            glColor3ub(target.extra[0], target.extra[1], target.extra[2]);
        if (extraFormat == 1) {
            drawSquare(target);
        } else {
            glPushMatrix();
            glTranslatef(target.x, target.y, target.z);
            glutSolidSphere(sizeOf(target), 5, 5);
            glPopMatrix();
        }
        glEndList();
    }
    compiledLists = listCount;
}

void FishSchool::Draw(float detail, Window3D*) {
    // The cube and the spheres come from GLUT, which must be initialised before its shapes are
    // drawn.
    GlutOnDemand::ensureStarted();
    if (!lighting)
        glDisable(GL_LIGHTING);
    glutSolidCube(1.0);
    glPointSize(1.0f);
    glPushAttrib(GL_LIGHTING_BIT);
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    glDisable(GL_COLOR_MATERIAL);
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f}, black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, white);
    // With two-sided lighting on, a black back material makes a square seen from behind look dark.
    glMaterialfv(GL_BACK, GL_AMBIENT_AND_DIFFUSE, black);
    const bool textured = useClut || extraFormat == 1;
    if (useClut) {
        getTexture();
        glColor3f(1.0f, 1.0f, 1.0f);
        bindTexture(3);
    } else if (extraFormat == 1) {
        bindTexture(0);
    }
    if (usePoly) {
        if (needListNames) {
            releaseLists();
            // List names need a current GL context, so they are made here and not when the file is
            // read. A result of 0 leaves listBase at 0, and the shapes are then drawn directly.
            const GLuint first = glGenLists(GLsizei(targets.size()));
            if (first != 0 && !targets.empty()) {
                listBase = first;
                listCount = targets.size();
                listIds.resize(listCount);
                for (std::size_t i = 0; i < listCount; ++i)
                    listIds[i] = listBase + unsigned(i);
            }
            // Cleared even when no names were given, so the request is not repeated every frame.
            needListNames = false;
            needCompile = true;
        }
        if (needCompile) {
            // Starting the count again makes compileLists overwrite the lists under their present
            // names.
            compiledLists = 0;
            needCompile = false;
        }
        if (listBase != 0 && compiledLists < listCount)
            compileLists();
    } else {
        glPointSize(baseSize);
        // This run stays open until the glEnd near the end of the method; the branch for points
        // draws inside it.
        glBegin(GL_POINTS);
    }
    // The range dates from the last idle step, so it is held to the targets there are now.
    const std::size_t first = std::min(firstVisible, targets.size());
    const std::size_t last = std::min(lastVisible, targets.size());
    std::size_t budget = shapesPerFrame;
    // At a detail of 0.5 or more the lists are passed over and the shapes drawn one by one within
    // the budget.
    if (usePoly && listBase != 0 && detail < 0.5f) {
        // The lists cover the targets held when they were named and
        // compiled so far; those still to compile show as points, later
        // ones are drawn directly.
        const std::size_t listed = std::min(last, listCount);
        // With first 100, last 900, listCount 800 and 300 compiled, lists draw 100 to 299, points
        // stand in for 300 to 799, and 800 to 899 are drawn as shapes while the budget lasts.
        const std::size_t ready = std::min(listed, compiledLists);
        // The test also keeps the unsigned difference from wrapping when the range starts beyond
        // the compiled part.
        if (ready > first)
            glCallLists(GLsizei(ready - first), GL_UNSIGNED_INT, listIds.data() + first);
        drawPoints(std::max(first, ready), listed);
        drawShapes(std::max(first, listCount), last, budget);
    } else if (usePoly) {
        drawShapes(first, last, budget);
    } else {
        for (std::size_t i = first; i < last; ++i)
            drawTarget(i, true, true, false);
    }
    if (!usePoly)
        glEnd();
    if (textured)
        unbindTexture();
    if (!lighting)
        glEnable(GL_LIGHTING);
    glPopAttrib();
}
