/*
 * Grids soundings into a ZelkTree child and remembers enough to grid them again. Soundings come
 * from a text file read in slices, UDP datagrams, scene XML with the fish school files it names,
 * and the addPoint command, and they meet in addSounding, which needs the tree that initialize
 * makes. Idle drives the file and the socket; loading and commands act at once. What an element
 * gave and what came live share one list in order of arrival, with live entries capped, so that
 * sceneElementState can write them back and takeLiveDataFrom can carry the live ones over a
 * reload.
 */
#include "acoustics/XYZStream.h"

#include <tcl.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <limits>
#include <new>
#include <sstream>
#include <tuple>

#include "acoustics/FishTargetFile.h"
#include "engine/base/ScriptNumber.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/Scene3D.h"
#include "engine/scene/ScenePaths.h"
#include "engine/view/TimeControl.h"
#include "kelp/Socket.h"
#include "kelp/Xml.h"
#include "kelp/XmlEscape.h"
#include "ledgerline/LogScope.h"
#include "ledgerline/Logger.h"
#include "ledgerline/RepeatLimiter.h"
#include "objects/ZelkTree.h"

namespace {

// Null until registerType has run. It is both the answer of getTypeInfo and the guard that keeps a
// second registerType call from registering again.
ObjectTypeInfo* xyzStreamType = nullptr;

// NaN stands for "no time given" here and "no value given" below. addSounding lets NaN through for
// both but refuses infinities. NaN is unequal to itself, so test for it with isnan and not with
// ==.
constexpr double kNoTime = std::numeric_limits<double>::quiet_NaN();
constexpr float kNoValue = std::numeric_limits<float>::quiet_NaN();

// The monotonic clock is not moved by someone setting the system time, so differences between two
// readings are sound; a single reading is not a time of day.
double streamClockSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

template <typename Value>
Value littleEndianAt(const unsigned char* at) {
    // The datagram is little-endian, as is every host this builds for.
    static_assert(sizeof(Value) == 4 || sizeof(Value) == 8, "a float or a double");
    Value value;
    // Fields are copied out bytewise because an address inside a byte buffer need not be aligned
    // for a double, and reading it through a cast pointer would break the aliasing rules.
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The limits are inclusive: longitude 180 passes and 180.5 does not. Callers test this before they
// choose or apply a projection, so a garbled line cannot pick the projection for the stream.
bool isGlobePoint(double longitude, double latitude) {
    return std::isfinite(longitude) && std::isfinite(latitude) && std::fabs(longitude) <= 180.0 &&
           std::fabs(latitude) <= 90.0;
}

// A keyword line's word: "KEY %s " with the word bounded by the line.
bool keywordWord(const std::string& line, const char* keyword, std::string& word) {
    const std::size_t n = std::strlen(keyword);
    // The size is tested before line[n] is read, and the space demanded after the keyword keeps a
    // longer word from matching: "RADIUSES 3" is not taken for RADIUS.
    if (line.compare(0, n, keyword) != 0 || line.size() <= n || line[n] != ' ')
        return false;
    // The width in the format below must not exceed keywordLineLimit, since the buffer holds that
    // many characters and the terminator. Change the two together.
    char buffer[XYZStream::keywordLineLimit + 1];
    if (std::sscanf(line.c_str() + n, " %499s", buffer) != 1)
        return false;
    word = buffer;
    return true;
}

bool keywordNumber(const std::string& line, const char* keyword, double& value) {
    const std::size_t n = std::strlen(keyword);
    if (line.compare(0, n, keyword) != 0 || line.size() <= n || line[n] != ' ')
        return false;
    // Reads a leading number and ignores what follows, so "RADIUS 5 m" gives 5. Without a number
    // the caller's value stays untouched and the result is false.
    return std::sscanf(line.c_str() + n, " %lf", &value) == 1;
}

bool keywordInteger(const std::string& line, const char* keyword, int& value) {
    const std::size_t n = std::strlen(keyword);
    if (line.compare(0, n, keyword) != 0 || line.size() <= n || line[n] != ' ')
        return false;
    // The %i conversion follows the prefix of the number: "10" gives 10, "0x10" gives 16 and "010"
    // gives 8.
    return std::sscanf(line.c_str() + n, " %i", &value) == 1;
}

void announceStreamChange() {
    if (InputMediator* internal = InputMediator::getInternal())
        internal->trigger(objectChangedEvent());
}

}  // namespace

Object* XYZStream::create() { return new XYZStream; }

void XYZStream::registerType() {
    if (!xyzStreamType)
        xyzStreamType = ObjectTypeRegistry::registerType(
            "XYZStream", "sss", &XYZStream::create,
            "{{Hide} hide {Show Quadtree} showquad {Hide Quadtree} hidequad {Pause} pause "
            "{Unpause} unpause}");
}

ObjectTypeInfo* XYZStream::getTypeInfo() { return xyzStreamType; }

// Handed to the line reader each time open succeeds in opening a file, so a change affects files
// opened afterwards.
double XYZStream::unendedSettleSeconds = 2.0;
// Caps the live soundings recorded for scenes and reloads, not those gridded: past it the tree
// still takes soundings, and keepLive counts them as unkept.
std::size_t XYZStream::keptSoundingLimit = 1000000;

// The socket must not block, because receiveDatagrams runs inside Idle and ends its loop on the
// WouldBlockException that an empty socket raises.
XYZStream::XYZStream() : ObjectCollection(true, 1 | 512) { getSocket().SetNonBlocking(true); }

XYZStream::~XYZStream() {
    // The tree goes with the stream (the list alone would leave it alive).
    if (ZelkTree* own = tree.get()) {
        own->markForDeletion();
        removeObject(nullptr);
    }
}

// --- the tree ---

std::string XYZStream::refusal(double newResolution, double newRadius, const char* resolutionWord,
                               const char* radiusWord) const {
    // The word as given, or the number.
    const auto named = [](const char* word, double value) {
        std::ostringstream text;
        if (word)
            text << '"' << word << '"';
        else
            text << value;
        return text.str();
    };
    // The cell size is judged first, then the radius, then how many cells the window spans, so the
    // last test works on numbers already known to be usable.
    if (!ZelkTree::holdsCellSize(newResolution))
        return "resolution " + named(resolutionWord, newResolution) +
               " refused: a cell size above 0 that a float holds";
    if (!std::isfinite(newRadius) || newRadius < 0.0)
        return "radius " + named(radiusWord, newRadius) + " refused: a finite radius of 0 or more";
    // A tree already made keeps its cells: the window is measured in them.
    const double cells = tree ? tree->getCellSize() : newResolution;
    // A radius of 0 means "use the resolution as the half width", and the message then blames the
    // resolution. With an existing tree of 0.5 cells, resolution 10 and radius 0, the window of 10
    // is measured in cells of 0.5, not of 10.
    const bool ownRadius = newRadius != 0.0;
    const double window = ownRadius ? newRadius : newResolution;
    if (!ZelkTree::windowFits(window, cells)) {
        std::ostringstream cellText;
        cellText << cells;
        return std::string(ownRadius ? "radius " : "resolution ") +
               (ownRadius ? named(radiusWord, newRadius) : named(resolutionWord, newResolution)) +
               " refused: a window of that half width spans more than " +
               std::to_string(ZelkTree::kMaxWindowCells) + " cells of " + cellText.str();
    }
    // Empty text means accepted; initialize, readFrom, perform and takeLiveDataFrom rely on that.
    return {};
}

// Makes the tree on the first call. On later calls the type is not looked at and the cells stay as
// they are; the stream's resolution and window change alone. On failure both keep their former
// values.
bool XYZStream::initialize(double newResolution, const std::string& type, double newRadius) {
    if (!refusal(newResolution, newRadius).empty())
        return false;
    if (!tree) {
        // The alternate data flag is handed over at construction, so it has to be set before the
        // first successful initialize.
        auto* made = new ZelkTree(useAlternateData);
        made->setName("Tree");
        made->Persistence::setName("Tree");
        // Nonzero means the tree did not accept the type. It has not joined the collection yet, so
        // it is deleted here and the stream stays without a tree.
        if (made->setPointType(type, newResolution) != 0) {
            delete made;
            return false;
        }
        // Rebuilt from the stream's own sources, so never a scene element.
        made->setLeftOutOfScenes(true);
        tree = made;
        addObject(made, true);
    }
    resolution = newResolution;
    // The stored radius is the window really used: resolution 2 with radius 0 stores 2. Code that
    // compares it with an element's radius has to apply the same rule first.
    radius = newRadius == 0.0 ? newResolution : newRadius;
    return true;
}

bool XYZStream::addSounding(const double point[3], double withRadius, double time, float value,
                            std::string* refusal) {
    // Without a tree the sounding is dropped and the refusal text stays empty. The text can be
    // filled by addPoint alone, so callers must not take an empty one for success.
    ZelkTree* target = tree.get();
    if (!target)
        return false;
    // The three coordinates must be finite. Time and value are tested with isinf instead, so that
    // NaN, the mark for "none", gets through.
    if (!std::isfinite(point[0]) || !std::isfinite(point[1]) || !std::isfinite(point[2]) ||
        std::isinf(time) || std::isinf(value))
        return false;
    if (target->addPoint(point, withRadius, time, value, refusal) != 0)
        return false;
    // Counts what the tree accepted, whichever way it came; info shows this number.
    ++soundingCount;
    return true;
}

// --- the sounding file ---

bool XYZStream::projectLongLat(double longitude, double latitude, double& x, double& y) {
    if (!isGlobePoint(longitude, latitude))
        return false;
    // The first valid point chooses the projection when the stream has none, and later points
    // reuse it. Choosing anew for each point could put neighbouring soundings into different
    // coordinate systems.
    if (!getProjection())
        chooseProjection(longitude);
    ProjectionSpec* own = getProjection();
    if (!own || !own->apply(longitude, latitude, x, y))
        return false;
    // Tested again because a projection can yield infinities even for coordinates on the globe.
    return std::isfinite(x) && std::isfinite(y);
}

bool XYZStream::pointOfLine(const char* line, double point[3]) {
    if (inputType == "Remus") {
        double latitude, longitude, a, b;
        // This format puts latitude before longitude, the reverse of "llxyz", and separates with
        // commas. The count of 4 covers the numbers alone; the comma after the last one does not
        // affect it.
        if (std::sscanf(line, "%lf, %lf, %lf, %lf,", &latitude, &longitude, &a, &b) != 4)
            return false;
        if (!projectLongLat(longitude, latitude, point[0], point[1]))
            return false;
        // The third and fourth numbers add up to the depth, and z points up: 12 and 3 give -15.
        // The positiveDepth setting plays no part in this branch.
        point[2] = -(a + b);
        return std::isfinite(point[2]);
    }
    double a, b, z;
    if (std::sscanf(line, "%lf %lf %lf", &a, &b, &z) != 3)
        return false;
    // Turns a depth counted downwards into a height: 40 becomes -40. placeAtFirstPoint does the
    // same, and the two must agree or the stream would be placed on the wrong side of zero.
    if (positiveDepth)
        z = -z;
    if (inputType == "llxyz") {
        if (!projectLongLat(a, b, point[0], point[1]))
            return false;
    } else {
        // Any type name other than "Remus" and "llxyz" ends here, with the first two numbers taken
        // as they stand.
        point[0] = a;
        point[1] = b;
    }
    point[2] = z;
    return std::isfinite(point[0]) && std::isfinite(point[1]) && std::isfinite(point[2]);
}

// Sets the stream's position before anything is gridded. It looks at no more than linesPerPass
// lines, passes over those that hold no usable point, and leaves the position alone if none does.
void XYZStream::placeAtFirstPoint() {
    if (inputType != "utmxyz" && inputType != "llxyz") {
        if (inputType == "Remus")
            setGeographicInput(true);
        return;
    }
    // The first sounding line among the first slice places the stream.
    for (int i = 0; i < linesPerPass; ++i) {
        const char* line = nullptr;
        std::size_t length = 0;
        if (input.next(line, length) != LineFeed::Result::Line)
            break;
        double a, b, z;
        if (std::sscanf(line, "%lf %lf %lf", &a, &b, &z) != 3)
            continue;
        if (positiveDepth)
            z = -z;
        double at[3] = {a, b, z};
        if (inputType == "llxyz") {
            if (!isGlobePoint(a, b))
                continue;
            // Unlike projectLongLat, this chooses the projection from the candidate point even if
            // one was already there.
            chooseProjection(a);
            if (ProjectionSpec* own = getProjection()) {
                own->activate(false);
                if (!own->apply(a, b, at[0], at[1]))
                    continue;
            }
        }
        if (!std::isfinite(at[0]) || !std::isfinite(at[1]) || !std::isfinite(at[2]))
            continue;
        setPosition(at);
        break;
    }
    // The lines looked at above have been consumed; without going back to the start readSlice
    // would not grid them.
    input.rewind();
}

bool XYZStream::open(const std::string& path, const std::string& type, double newResolution,
                     double newRadius) {
    // Opening grids nothing by itself: it readies the input, the tree and the position, and
    // readSlice fetches the soundings on later Idle calls.
    if (!input.open(path)) {
        std::cerr << "Error opening file: " << path << "\n";
        return false;
    }
    input.setSettleSeconds(unendedSettleSeconds);
    if (!initialize(newResolution, type, newRadius)) {
        std::cerr << path << ": " << refusal(newResolution, newRadius) << "\n";
        // Closing keeps readSlice from reading on, since it tests isOpen first.
        input.close();
        return false;
    }
    placeAtFirstPoint();
    return true;
}

// Reads a bounded number of lines so that a large file does not hold up the program, and returns
// how many soundings the tree accepted, which Idle uses to decide whether to announce a change.
int XYZStream::readSlice() {
    if (!input.isOpen() || paused)
        return 0;
    const int lines = inputType == "Remus" ? 1 : linesPerPass;
    int added = 0;
    for (int i = 0; i < lines; ++i) {
        const char* line = nullptr;
        std::size_t length = 0;
        // The end of what the file holds ends the pass; later ones try again.
        if (input.next(line, length) != LineFeed::Result::Line)
            break;
        double point[3];
        // A line that does not parse, such as a heading, is passed over but still uses up one of
        // the lines of this pass.
        if (!pointOfLine(line, point))
            continue;
        // Soundings from the file do not go through keepLive: a scene names the file instead and
        // reads it again.
        if (addSounding(point, radius, kNoTime, kNoValue))
            ++added;
    }
    return added;
}

// --- datagrams ---

bool XYZStream::takeDatagram(const unsigned char* data, std::size_t length) {
    // The length must match exactly, as the fixed offsets below are read without further checks.
    if (!data || length != datagramBytes)
        return false;
    // The fields read are a double time at byte 0, doubles x and y at 8 and 16, a float z at 24
    // and one unsigned byte at 31, which becomes a value from 0 to 255. datagramBytes must
    // therefore be at least 32.
    const double time = littleEndianAt<double>(data);
    const double point[3] = {littleEndianAt<double>(data + 8), littleEndianAt<double>(data + 16),
                             double(littleEndianAt<float>(data + 24))};
    // Stricter than addSounding, which would take NaN as "no time": a datagram has to carry a real
    // one.
    if (!std::isfinite(time))
        return false;
    // A peer that keeps sending what cannot be gridded is told of as a
    // repeating fault, not a line a datagram.
    std::string refusal;
    if (addSounding(point, radius, time, float(data[31]), &refusal)) {
        keepLive(point, radius, time, float(data[31]));
        return true;
    }
    // The text is filled when the tree itself refuses. A datagram with a coordinate that is not
    // finite is dropped without a message.
    if (!refusal.empty())
        RepeatLimiter::shared().say("sounding stream " + getName(), "refused sounding", refusal);
    return false;
}

void XYZStream::receiveDatagrams() {
    kelp::UDPSocket& own = getSocket();
    // Only a connected socket is heard: its peer is the one sender.
    if (!own)
        return;
    // One byte more than a sounding shows a longer datagram for what it is.
    receiveBuffer.resize(datagramBytes + 1);
    // Two limits keep a busy sender from holding up Idle: the number of datagrams in a pass and
    // this deadline. What is left waits in the socket for the next pass.
    const double deadline = streamClockSeconds() + drainSeconds;
    for (int taken = 0; taken < datagramsPerPass; ++taken) {
        std::size_t length = 0;
        try {
            length = own.Recv(reinterpret_cast<char*>(receiveBuffer.data()), receiveBuffer.size());
        } catch (const kelp::Socket::WouldBlockException&) {
            return;
        } catch (const kelp::Socket::Exception& error) {
            if (!socketErrorSaid)
                std::cerr << "XYZStream: receiving soundings failed: " << error.what() << "\n";
            // This method does not clear the flag, so an error that returns on every pass is
            // printed once and not over and over.
            socketErrorSaid = true;
            return;
        }
        takeDatagram(receiveBuffer.data(), length);
        // Reads the clock after every 64th datagram (taken is 63, 127 and so on) to spare a clock
        // call for each one, so a pass can overrun the deadline by up to 63 more.
        if ((taken & 63) == 63 && streamClockSeconds() >= deadline)
            return;
    }
}

void XYZStream::Idle(double time) {
    // The collection's Idle and the change event both run other code, which may delete this
    // stream. The watch lives on the stack, and it is tested after each of the two before any
    // member is touched.
    Watch<Object> alive(this);
    ObjectCollection::Idle(time);
    if (!alive)
        return;
    const int added = readSlice();
    // A stream without a time control counts as running. While the time control is stopped,
    // soundings are still gridded but not announced.
    if (added > 0 && (!timeControl || !timeControl->isStopped())) {
        announceStreamChange();
        if (!alive)
            return;
    }
    receiveDatagrams();
}

// --- fish schools ---

long XYZStream::readFishSchool(const std::string& path, double withRadius) {
    FishTargetFile file;
    std::string leaf = std::filesystem::path(path).filename().string();
    showProgress(("Loading " + leaf).c_str());
    long gridded = 0;
    // A failed read is reported, yet the loop still runs over whatever targets the file object
    // holds. With none, the loop body and its division by count are not reached.
    if (file.read(path) == FishTargetFile::Result::Failed)
        std::cerr << file.message() << "\n";
    const double baseTime = file.getBaseTime();
    const double baseEasting = file.getBaseEasting();
    const double baseNorthing = file.getBaseNorthing();
    const std::vector<FishTarget> targets = file.takeTargets();
    const std::size_t count = targets.size();
    for (std::size_t i = 0; i < count; ++i) {
        const FishTarget& target = targets[i];
        if (i % 250 == 0)
            updateProgress(100.0 * double(i) / double(count), "");
        // A z of exactly 0 is skipped before gridding and is not counted in the result.
        if (target.z == 0.0f)
            continue;
        // Target positions and times are offsets from the file's base: a base easting of 500000
        // and an x of 12.5 give 500012.5. The sum is formed in double because a float would lose
        // the small part.
        const double point[3] = {baseEasting + target.x, baseNorthing + target.y, target.z};
        if (addSounding(point, withRadius, baseTime + target.t, float(target.sizeCode)))
            ++gridded;
    }
    hideProgress();
    return gridded;
}

// --- loading ---

int XYZStream::readFrom(FILE* in) {
    std::cerr << "XYZStream::readFrom\n";
    const std::string fileName = getFileName().native();
    std::string line;
    bool begun = false;
    // Skips everything before the BEGIN line, so text ahead of it is ignored. The result is 1 if
    // the line is missing or the sizes are refused, and 0 otherwise.
    while (readBoundedLine(in, line, keywordLineLimit))
        if (line.find("BEGIN SOUNDING_STREAM") != std::string::npos) {
            begun = true;
            break;
        }
    if (!begun) {
        std::cerr << fileName << ": no BEGIN SOUNDING_STREAM line\n";
        return 1;
    }
    std::string name, type, handler;
    bool typeGiven = false;
    double fileResolution = 1.0, fileRadius = 0.0;
    while (readBoundedLine(in, line, keywordLineLimit)) {
        std::string word;
        // Holds nothing until a keyword test below succeeds, so it may be read just behind such a
        // test. Keywords may come in any order, and a repeated one overrides the earlier.
        double number;
        int integer;
        if (keywordWord(line, "FNAME", word))
            name = word;
        if (keywordWord(line, "FTYPE", word)) {
            type = word;
            typeGiven = true;
        }
        if (keywordNumber(line, "RESOLUTION", number))
            fileResolution = number;
        if (keywordNumber(line, "RADIUS", number))
            fileRadius = number;
        if (keywordWord(line, "HANDLER", word))
            handler = word;
        // Can switch the setting on but not off: a 0 leaves it as it was.
        if (keywordInteger(line, "POSITIVE_DEPTH", integer) && integer != 0)
            positiveDepth = true;
        if (line.compare(0, 11, "MAX_DEGRADE") == 0 &&
            std::sscanf(line.c_str() + 11, "%i", &integer) == 1)
            maxDegradation = integer;
    }
    // Without an FTYPE line the stream keeps the input type it had.
    if (typeGiven)
        inputType = type;
    const std::string why = refusal(fileResolution, fileRadius);
    if (!why.empty()) {
        std::cerr << fileName << ": " << why << "\n";
        return 1;
    }
    // What the file describes, as an element would: a scene that must
    // keep live soundings beside it writes that element.
    elementHasType = typeGiven;
    elementResolution = fileResolution;
    elementRadius = fileRadius;
    elementHasHandler = !handler.empty();
    elementHandler = handler;
    elementStream.clear();
    // Without an FNAME line nothing is opened and no tree is made here, even if a HANDLER was
    // given.
    if (!name.empty()) {
        elementStream = scenePaths::joined(getFileName().parent_path().string(), name);
        open(elementStream, handler, fileResolution, fileRadius);
    }
    return 0;
}

Object* XYZStream::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    LogScope scope(&theLog(), "XYZStream::LoadXML", Logger::TRACE);
    Object::LoadXML(xml, baseDirectory, sceneNcid);
    // Lets sceneElementState write the element again even if no tree was ever made.
    madeFromElement = true;
    elementItems.clear();
    elementInputs.clear();
    liveKept = liveUnkept = 0;
    std::string word;
    elementHasType = xml.getString(word, "streamtype");
    if (elementHasType)
        inputType = word;
    double xmlResolution = 1.0, xmlRadius = 0.0;
    xml.getDouble(xmlResolution, "resolution");
    xml.getDouble(xmlRadius, "radius");
    elementResolution = xmlResolution;
    elementRadius = xmlRadius;
    std::string handler;
    const bool hasHandler = xml.getString(handler, "handler");
    elementHasHandler = hasHandler;
    elementHandler = handler;
    bool flag = false;
    if (xml.getBool(flag, "positive_depth"))
        positiveDepth = flag;
    // Direction, input type and this flag must be read before open or initialize below: the tree
    // takes the flag when it is made, and placing the stream depends on the other two.
    if (xml.getBool(flag, "alternateData"))
        useAlternateData = flag;
    std::string stream;
    elementStream.clear();
    // A file name leads to open, which makes the tree itself. Without one, a handler alone makes a
    // tree for the child elements, and with neither they are recorded but find no tree to grid
    // them.
    if (xml.getFilename(stream, "filestream", baseDirectory)) {
        const std::string path = scenePaths::joined(baseDirectory, stream);
        elementStream = path;
        std::cerr << std::filesystem::path(path).filename().string() << "\n";
        open(path, handler, xmlResolution, xmlRadius);
    } else if (hasHandler && !initialize(xmlResolution, handler, xmlRadius)) {
        std::cerr << "XYZStream: " << refusal(xmlResolution, xmlRadius) << "\n";
    }
    if (!xml.childNode()) {
        xml.parentNode();
        return this;
    }
    do {
        const std::string element = xml.nodeName();
        if (element == "Depth") {
            ElementItem item;
            // In a do-while loop continue jumps to the condition, so nextNode still moves on and a
            // bad child cannot stall the loop.
            if (!xml.getDoubleTriple(item.position, "position"))
                continue;
            double time = kNoTime;
            item.hasTime = xml.getDouble(time, "time");
            item.time = time;
            // The element's radius attribute as given, not the stream's,
            // unless the sounding names its own (one that came live).
            item.radius = xmlRadius;
            xml.getDouble(item.radius, "radius");
            double value = kNoValue;
            item.value = xml.getDouble(value, "value") ? float(value) : kNoValue;
            // Recorded before gridding is tried, so an item that the tree refuses still returns
            // when the scene is written.
            elementItems.push_back(item);
            if (std::isfinite(item.radius) && item.radius >= 0.0)
                addSounding(item.position, item.radius, time, item.value);
        } else if (element == "Input") {
            std::string inputKind, file;
            if (!xml.getString(inputKind, "type") || !xml.getFilename(file, "filename", baseDirectory))
                continue;
            ElementItem item;
            item.isDepth = false;
            // The item stores its place in elementInputs, so inputs and depths share one ordered
            // list. It must be taken before the push_back on the next line.
            item.input = static_cast<std::uint32_t>(elementInputs.size());
            elementInputs.push_back({inputKind, scenePaths::joined(baseDirectory, file)});
            elementItems.push_back(item);
            // Inputs of other kinds are not read, but they stay recorded and are written back.
            if (inputKind == "netcdf" && std::isfinite(xmlRadius) && xmlRadius >= 0.0)
                readFishSchool(elementInputs.back().path, xmlRadius);
        }
    } while (xml.nextNode());
    xml.parentNode();
    return this;
}

void XYZStream::keepLive(const double point[3], double withRadius, double time, float value) {
    // Past the limit the sounding is counted, not stored. The count makes unkeptByScenes and
    // unkeptByReload speak up about the loss.
    if (liveKept >= keptSoundingLimit) {
        ++liveUnkept;
        return;
    }
    ElementItem item;
    for (int axis = 0; axis < 3; ++axis)
        item.position[axis] = point[axis];
    item.hasTime = !std::isnan(time);
    item.time = time;
    item.radius = withRadius;
    item.value = value;
    // Marks the entry as one no file describes; takeLiveDataFrom carries over just these.
    item.live = true;
    try {
        elementItems.push_back(item);
    } catch (const std::bad_alloc&) {
        // A push_back that fails for lack of memory leaves the list as it was, so the sounding is
        // treated like one past the limit.
        ++liveUnkept;
        return;
    }
    ++liveKept;
}

bool XYZStream::sceneElementState(SceneElementParts& parts, const std::string& basePath) {
    const bool fromFile = !getFileName().empty();
    // A keyword file brings back all but what came live.
    if (fromFile && liveKept == 0)
        return false;
    ZelkTree* own = tree.get();
    // A stream made by type that never gridded is its bare type again.
    if (!fromFile && !madeFromElement && !own)
        return false;
    double cellSize = elementResolution, window = elementRadius;
    bool hasHandler = elementHasHandler;
    std::string handler = elementHandler;
    // A tree the description would not make again (made by initialize) is
    // described as it grids: its rule and cells, the stream's window.
    if (own && !hasHandler && elementStream.empty()) {
        cellSize = own->getCellSize();
        window = radius;
        hasHandler = true;
        // Resolves an element radius of 0 to its resolution before comparing: with resolution 2
        // and radius 0, a stream radius of 2 is no change and 0 is written again, while 6 is
        // written as 6.
        handler = own->getPointType();
    } else if (own && radius != (elementRadius == 0.0 ? elementResolution : elementRadius)) {
        // The window an initialize gave since: soundings the element's
        // own window gridded say so.
        window = radius;
    }
    if (elementHasType)
        parts.attributes.emplace_back("streamtype", inputType);
    parts.attributes.emplace_back("resolution", SceneElementParts::number(cellSize));
    parts.attributes.emplace_back("radius", SceneElementParts::number(window));
    if (hasHandler)
        parts.attributes.emplace_back("handler", handler);
    parts.attributes.emplace_back("positive_depth", positiveDepth ? "true" : "false");
    parts.attributes.emplace_back("alternateData", useAlternateData ? "true" : "false");
    if (!elementStream.empty())
        parts.attributes.emplace_back("filestream", scenePaths::nameForScene(elementStream, basePath));
    // In the order gridded: the soundings grid again as they did.
    const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
    for (const ElementItem& item : elementItems) {
        if (item.isDepth) {
            std::string child = "<Depth position=\"" + SceneElementParts::triple(item.position) + "\"";
            if (item.hasTime)
                child += " time=\"" + SceneElementParts::number(item.time) + "\"";
            // Written where the sounding differs from the window attribute. With resolution 2 and
            // a written radius of 0, a live sounding gridded at 2 carries its own radius of 2.
            if (!same(item.radius, window))
                child += " radius=\"" + SceneElementParts::number(item.radius) + "\"";
            if (!std::isnan(item.value))
                child += " value=\"" + SceneElementParts::number(item.value) + "\"";
            parts.children.push_back(child + "/>");
        } else {
            const ElementInput& input = elementInputs[item.input];
            // The kind and the path are escaped because a character such as & or a quote would
            // break the markup.
            parts.children.push_back("<Input type=\"" + kelp::xmlEscape(input.type) + "\" filename=\"" +
                                     kelp::xmlEscape(scenePaths::nameForScene(input.path, basePath)) +
                                     "\"/>");
        }
    }
    return true;
}

std::string XYZStream::unkeptByScenes() {
    if (liveUnkept == 0)
        return {};
    return "The sounding stream " + getName() + " keeps " + std::to_string(liveKept) +
           " soundings that came live for scenes, and gridded " + std::to_string(liveUnkept) +
           " more that the scene does not hold";
}

// --- commands and information ---

// showquad | hidequad | pause | unpause | degradation n | addPoint x y z
// time | initialize resolution [type [radius]] | useAlternateData: OK.
int XYZStream::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 1)
        return Object::perform(argc, argv, interp);
    const char* word = argv[0];
    const auto is = [word](const char* name) { return std::strcmp(word, name) == 0; };
    if (is("showquad") || is("hidequad")) {
        showQuadtree = is("showquad");
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    if (is("pause") || is("unpause")) {
        paused = is("pause");
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    if (is("degradation")) {
        if (argc < 2) {
            Tcl_SetObjResult(interp, Tcl_NewIntObj(degradation));
            return TCL_OK;
        }
        int value = 0;
        // The range of 0 to 255 makes the narrowing cast below lossless.
        if (!leadingInt(interp, word, argv[1], 0, UINT8_MAX, value))
            return TCL_ERROR;
        degradation = static_cast<std::uint8_t>(value);
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    // With fewer than four numbers the word falls through to Object::perform at the end.
    if (is("addPoint") && argc >= 5) {
        // x y z finite; the time finite, or nan for a sounding without one.
        double point[3], time = kNoTime;
        if (!leadingDoubles(interp, word, argv + 1, 3, -DBL_MAX, DBL_MAX, point) ||
            !leadingDoubleOrNan(interp, word, argv[4], -DBL_MAX, DBL_MAX, time))
            return TCL_ERROR;
        // Recorded only if the tree accepted it, so that a scene does not bring back a sounding
        // that was never gridded.
        if (addSounding(point, radius, time, kNoValue))
            keepLive(point, radius, time, kNoValue);
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    if (is("initialize")) {
        if (argc < 2) {
            Tcl_AppendResult(interp, usage, nullptr);
            return TCL_ERROR;
        }
        // The radius counts only when exactly three values are given.
        const char* radiusWord = argc == 4 ? argv[3] : nullptr;
        double newResolution = 0.0, newRadius = 0.0;
        for (auto [word, value, name] : {std::tuple{argv[1], &newResolution, "resolution"},
                                         std::tuple{radiusWord, &newRadius, "radius"}})
            if (word && Tcl_GetDouble(nullptr, word, value) != TCL_OK) {
                Tcl_ResetResult(interp);
                Tcl_AppendResult(interp, "initialize: ", name, " \"", word,
                                 "\" refused: not a number", nullptr);
                return TCL_ERROR;
            }
        // Asked here as well as inside initialize, so that the message can quote the words as
        // typed.
        const std::string why =
            refusal(newResolution, newRadius, argv[1], radiusWord);
        if (!why.empty()) {
            Tcl_AppendResult(interp, "initialize: ", why.c_str(), nullptr);
            return TCL_ERROR;
        }
        // The sizes have passed by now, so a failure here means the tree did not accept the type.
        if (!initialize(newResolution, argc >= 3 ? argv[2] : "swa", newRadius)) {
            Tcl_AppendResult(interp, usage, nullptr);
            return TCL_ERROR;
        }
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    if (is("useAlternateData")) {
        // Has effect on a tree made later; one that exists is not altered here.
        useAlternateData = true;
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    return Object::perform(argc, argv, interp);
}

void XYZStream::describeSettings(SceneElementParts& parts, bool whole) {
    ObjectCollection::describeSettings(parts, whole);
    // Settings at their resting state are left out unless the whole set is asked for. The names
    // must match those in readSettings.
    if (whole || showQuadtree)
        parts.attributes.emplace_back("showquad", showQuadtree ? "true" : "false");
    if (whole || paused)
        parts.attributes.emplace_back("paused", paused ? "true" : "false");
    if (whole || degradation != 0)
        parts.attributes.emplace_back("gridDegradation", std::to_string(degradation));
}

void XYZStream::readSettings(kelp::Xml& xml) {
    ObjectCollection::readSettings(xml);
    xml.getBool(showQuadtree, "showquad");
    xml.getBool(paused, "paused");
    int value = 0;
    // A number outside 0 to 255 is ignored and the present setting stays, where the cast would
    // otherwise wrap it.
    if (xml.getInt(value, "gridDegradation") && value >= 0 && value <= UINT8_MAX)
        degradation = static_cast<std::uint8_t>(value);
}

void XYZStream::prepareReloadOf(const Object& old) {
    // Carries the flag over if it was on and leaves it alone otherwise. It has to happen before
    // the new stream makes its tree, which takes the flag at construction.
    if (const auto* before = dynamic_cast<const XYZStream*>(&old); before && before->useAlternateData)
        useAlternateData = true;
}

void XYZStream::takeLiveDataFrom(Object& old) {
    ObjectCollection::takeLiveDataFrom(old);
    auto* before = dynamic_cast<XYZStream*>(&old);
    if (!before)
        return;
    // A tree a script made (initialize) where the file gives none.
    if (ZelkTree* theirs = before->tree.get(); theirs && !tree)
        initialize(theirs->getCellSize(), theirs->getPointType(), before->radius);
    // The window a script gave since, unless the file describes another.
    if (tree && before->elementResolution == elementResolution && before->elementRadius == elementRadius &&
        before->elementHandler == elementHandler && before->elementHasHandler == elementHasHandler &&
        refusal(before->resolution, before->radius).empty()) {
        resolution = before->resolution;
        radius = before->radius;
    }
    for (const ElementItem& item : before->elementItems)
        if (item.isDepth && item.live && addSounding(item.position, item.radius, item.time, item.value))
            keepLive(item.position, item.radius, item.time, item.value);
}

std::string XYZStream::unkeptByReload() {
    // Once soundings have gone unkept, the base class is not asked and the text below is returned
    // instead.
    if (liveUnkept == 0)
        return ObjectCollection::unkeptByReload();
    return "the sounding stream " + getName() + " keeps " + std::to_string(liveKept) +
           " soundings that came live and gridded " + std::to_string(liveUnkept) +
           " more that it does not keep, which a reload would lose: it was not reloaded";
}

int XYZStream::listCommands(Tcl_Interp* interp) {
    Tcl_AppendResult(interp, "showquad hidequad pause unpause ", nullptr);
    return Object::listCommands(interp);
}

void XYZStream::info(int argc, const char** argv) {
    if (Scene3D* scene = Scene3D::instance()) {
        char line[64];
        std::snprintf(line, sizeof line, "Sounding count: %li", soundingCount);
        scene->appendObjectInfo(line, true);
        scene->appendObjectInfo("--- Generic Info:---\n", false);
    }
    Object::info(argc, argv);
}
