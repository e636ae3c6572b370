// The tide model: its scene element and files, the per-cell look-ups that
// terrain drawing makes for every vertex, its white tide surface and the
// sub-commands that refresh its series.

#include "objects/DynamicTides.h"

#include <GL/gl.h>
#include <tcl.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/base/ScriptNumber.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/ScenePaths.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/base/TclWordList.h"
#include "engine/view/ToglWindow.h"
#include "engine/base/ProgramWide.h"
#include "kelp/Xml.h"
#include "utilities/DottedAddress.h"

namespace {

// Null until registerType has run, and shared by the objects of this type through getTypeInfo.
ObjectTypeInfo* tidesType = nullptr;

// Shared by the whole process, so that the script is sourced once and not for each object.
bool scriptSourced = false;

// Joins "data" and "off.txt" to "data/off.txt". An absolute leaf replaces the directory, as the
// path operator does.
std::string joined(const std::string& directory, const std::string& leaf) {
    if (directory.empty())
        return leaf;
    return (std::filesystem::path(directory) / leaf).generic_string();
}

// Gives "data" for "data/off.txt" and an empty string for a bare file name, which joined takes as
// no directory.
std::string directoryPart(const std::string& path) {
    return std::filesystem::path(path).parent_path().generic_string();
}

// A cell index, truncated toward zero and kept within reach of an int.
long long cellIndex(double value) {
    // Converting NaN to an integer is undefined; -1 is an index that the cell look-ups refuse.
    if (std::isnan(value))
        return -1;
    // The limit of 2e9 lies below the largest int, so callers can cast the result, and a far-off
    // position stays outside the grid instead of wrapping into it.
    return static_cast<long long>(std::fmax(-2e9, std::fmin(2e9, value)));
}

}  // namespace

DynamicTides::DynamicTides() {
    // Without an interpreter the flag stays clear and a later object sources the script. The flag
    // is set before the script runs, so an object created by the script does not source it again.
    if (!scriptSourced && ToglWindow::getMainInterp()) {
        scriptSourced = true;
        evalTcl("global appdir; source [file join $appdir \"scripts/object/DynamicTides.tcl\"]");
    }
}

DynamicTides::~DynamicTides() {
    declareDead();
    // Otherwise the default would go on pointing at a destroyed object.
    if (getDefaultTides() == this)
        setDefaultTides(nullptr);
}

Object* DynamicTides::create() { return new DynamicTides(); }

void DynamicTides::registerType() {
    // Registers on the first call only; later calls keep the type they find.
    if (!tidesType)
        tidesType = ObjectTypeRegistry::registerType("DynamicTides", "", &DynamicTides::create, ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* DynamicTides::getTypeInfo() { return tidesType; }

// --- scene element and files ---

Object* DynamicTides::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    // Builds the tides from their element: checks the size, zeroes both grids, reads the two
    // required grid files and then the optional series. Returns null when the size is bad or a
    // required file name is absent.
    Object::LoadXML(xml, baseDirectory, sceneNcid);
    // The zeros make an attribute that leaves its variable unwritten fail the test below.
    int w = 0, h = 0;
    float s = 0.0f;
    xml.getInt(w, "width");
    xml.getInt(h, "height");
    xml.getFloat(s, "spacing");
    // Written as a negated "above 0" so that a NaN spacing fails too; infinity passes that
    // comparison and needs its own test.
    if (!(w > 0 && h > 0 && s > 0.0f) || !std::isfinite(s)) {
        std::fprintf(stderr, "Invalid or missing width, hieght, or spacing field in DynamicTides specification\n");
        return nullptr;
    }
    // Multiplied as size_t: 100000 by 100000 cells would overflow an int and could slip under the
    // limit.
    if (size_t(w) * size_t(h) > MAX_CELLS) {
        std::fprintf(stderr, "DynamicTides grid of %d by %d cells is larger than %zu cells\n", w, h, MAX_CELLS);
        return nullptr;
    }
    width = w;
    height = h;
    spacing = s;
    // The grids get their full size before any file is read, because readGrid writes by index and
    // does not grow them.
    offsets.assign(size_t(w) * size_t(h), 0.0f);
    multipliers.assign(size_t(w) * size_t(h), 0.0f);

    std::string file;
    if (!xml.getFilename(file, "offset_file", baseDirectory)) {
        std::fprintf(stderr, "No offset_file given!\n");
        return nullptr;
    }
    // The path is remembered for sceneElementState. Only a missing name refuses the element: if
    // the file cannot be opened, a message is printed and the grid stays at zero.
    offsetInput = joined(baseDirectory, file);
    readOffsets(offsetInput);
    if (!xml.getFilename(file, "multiplier_file", baseDirectory)) {
        std::fprintf(stderr, "No multiplier_file given!\n");
        return nullptr;
    }
    multiplierInput = joined(baseDirectory, file);
    readMultipliers(multiplierInput);
    // Both series are optional; without one, getTideFor uses the other, and without either it
    // gives 0.
    if (xml.getFilename(file, "raw_file", baseDirectory)) {
        rawInput = joined(baseDirectory, file);
        readRawTides(rawInput);
    }
    if (xml.getFilename(file, "predicted_file", baseDirectory)) {
        predictedInput = joined(baseDirectory, file);
        readPredictedTides(predictedInput);
    }
    // Must follow both reads, since it joins the ranges of the two series.
    updateTimeRange();

    DottedAddress* node = getAddress();
    const std::string own = node ? node->getName() : getName();
    // These are the files that the update command reads, separate from the element's own inputs
    // above. The name keeps several tides in one directory apart: "bay" gives auto_raw_bay.txt.
    rawFile = joined(baseDirectory, "auto_raw_" + own + ".txt");
    predictedFile = joined(baseDirectory, "auto_predicted_" + own + ".txt");
    return this;
}

std::string DynamicTides::notMadeAgainByScenes() {
    // An empty answer means there is no obstacle: either a file of its own or a set of grids read
    // from an element is enough.
    if (!getFileName().empty() || !offsetInput.empty())
        return {};
    return "it has read no tide grids yet (offset and multiplier files), without which its element is refused";
}

bool DynamicTides::sceneElementState(SceneElementParts& parts, const std::string& basePath) {
    // Only tides read from an element's files are made by one.
    if (offsetInput.empty())
        return false;
    // The attribute names must stay those that LoadXML reads, or a saved scene would not load its
    // tides again.
    parts.attributes.emplace_back("width", std::to_string(width));
    parts.attributes.emplace_back("height", std::to_string(height));
    parts.attributes.emplace_back("spacing", SceneElementParts::number(spacing));
    parts.attributes.emplace_back("offset_file", scenePaths::nameForScene(offsetInput, basePath));
    parts.attributes.emplace_back("multiplier_file", scenePaths::nameForScene(multiplierInput, basePath));
    // Written only when the element named such a file, as LoadXML treats these two as optional.
    if (!rawInput.empty())
        parts.attributes.emplace_back("raw_file", scenePaths::nameForScene(rawInput, basePath));
    if (!predictedInput.empty())
        parts.attributes.emplace_back("predicted_file", scenePaths::nameForScene(predictedInput, basePath));
    return true;
}

// Fills the grid from numbers separated by white space, each multiplied by scale. Returns 1 only
// if the file cannot be opened; a short file still gives 0.
int DynamicTides::readGrid(const std::string& path, std::vector<float>& grid, float scale) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "Could not open %s\n", path.c_str());
        return 1;
    }
    // The file starts at the north-west cell and runs south row by row;
    // cells it does not reach keep what they held (0 after loading).
    for (int r = height - 1; r >= 0; --r)
        for (int c = 0; c < width; ++c) {
            double value;
            if (!(in >> value))
                return 0;
            // Row 0 is the southern one: in a grid 4 wide and 3 high the first value goes to index
            // 8 and the fifth to index 4.
            grid[size_t(r) * width + c] = static_cast<float>(value * scale);
        }
    return 0;
}

// The factor brings offsets to the unit of the series' times, from which getTideFor subtracts
// them: 30 in the file becomes 1800.
int DynamicTides::readOffsets(const std::string& path) { return readGrid(path, offsets, 60.0f); }

// Multipliers are plain factors on a sample and are kept as written.
int DynamicTides::readMultipliers(const std::string& path) { return readGrid(path, multipliers, 1.0f); }

// Reads a count, a start time and a step, then the samples. The series is replaced only at the
// end, so a failed read leaves the former one in use.
int DynamicTides::readSeries(const std::string& path, Series& series) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "Could not open %s\n", path.c_str());
        return 1;
    }
    long long count = 0;
    double start = 0.0, step = 0.0;
    if (!(in >> count >> start >> step)) {
        std::fprintf(stderr, "%s does not start with a count, a start time and a step\n", path.c_str());
        return 1;
    }
    // The sign is tested first, because a negative count cast to size_t would turn into a huge
    // one.
    if (count < 0 || size_t(count) > MAX_CELLS) {
        std::fprintf(stderr, "%s claims %lld samples: between 0 and %zu are allowed\n", path.c_str(), count,
                     MAX_CELLS);
        return 1;
    }
    // Sample indices divide by the step.
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(start)) {
        std::fprintf(stderr, "%s has a step of %g: the step must be above 0\n", path.c_str(), step);
        return 1;
    }
    // Grown as values arrive: the count is only what the file claims.
    std::vector<float> values;
    double value;
    // The count is tested before reading, so numbers beyond it are ignored. A file with fewer
    // samples than it claims is accepted with those it has.
    while (static_cast<long long>(values.size()) < count && in >> value)
        values.push_back(static_cast<float>(value));
    series.values.swap(values);
    series.start = start;
    series.step = step;
    // The end follows from the samples really read, not from the claimed count: 10 samples from
    // 1000 with a step of 360 end at 4600, the last one holding from 4240.
    series.end = start + double(series.values.size()) * step;
    return 0;
}

int DynamicTides::readRawTides(const std::string& path) { return readSeries(path, raw); }

int DynamicTides::readPredictedTides(const std::string& path) { return readSeries(path, predicted); }

// Sets the bounds to the span that covers both series. If neither holds samples, the bounds stay
// as they were.
void DynamicTides::updateTimeRange() {
    // Only series that hold samples have a time range.
    bool any = false;
    double start = 0.0, end = 0.0;
    for (const Series* series : {&raw, &predicted}) {
        if (series->values.empty())
            continue;
        // The first series with samples sets the range outright; taking the minimum with the
        // initial 0 would stretch it back to time 0.
        start = any ? std::fmin(start, series->start) : series->start;
        end = any ? std::fmax(end, series->end) : series->end;
        any = true;
    }
    if (!any)
        return;
    bounds.start = start;
    bounds.end = end;
    // The parent is told after the new bounds are in place, so that it can work out its own again.
    if (ObjectCollection* owner = getParent())
        owner->invalidateBBox();
}

// --- look-ups ---

bool DynamicTides::Series::sampleAt(double s, float& value) const {
    // The negated form also refuses a NaN time. On false, value is left untouched, which lets
    // getTideFor try one series after the other.
    if (values.empty() || !(s >= start && s <= end))
        return false;
    // A sample holds until the next begins, with no blending: from a start of 1000 with a step of
    // 360, time 1800 gives 800 / 360 = 2.2 and so sample 2.
    long long i = static_cast<long long>((s - start) / step);
    // The series end itself takes the last sample.
    if (i >= static_cast<long long>(values.size()))
        i = static_cast<long long>(values.size()) - 1;
    if (i < 0)
        i = 0;
    value = values[size_t(i)];
    return true;
}

float DynamicTides::getTideFor(float offset, float multiplier, double t) const {
    // NaN stands for "now", the time last given to Idle; Draw relies on this.
    if (std::isnan(t))
        t = currentTime;
    // Double: present-day times in seconds lose whole minutes in a float.
    const double s = t - double(offset);
    float sample = 0.0f;
    // Raw samples come first, and predicted ones fill in where raw has none. A positive offset
    // delays the tide: with 1800, the cell shows the sample of 1800 earlier.
    if (raw.sampleAt(s, sample) || predicted.sampleAt(s, sample))
        return multiplier * sample;
    return 0.0f;
}

float DynamicTides::getTideAtCell(int column, int row, double t) {
    // Cells outside the grid have no tide. This also covers tides without a loaded grid, whose
    // indices must not reach the vectors.
    if (column < 0 || row < 0 || column >= width || row >= height)
        return 0.0f;
    const size_t i = size_t(row) * width + column;
    return getTideFor(offsets[i], multipliers[i], t);
}

// Gives the pair that getTideFor takes, so a caller can look a cell up once and then ask for
// several times.
void DynamicTides::getCellParametersAt(int column, int row, float& offset, float& multiplier) {
    if (column < 0 || row < 0 || column >= width || row >= height) {
        // A zero multiplier makes getTideFor return 0, the same answer that getTideAtCell gives
        // outside the grid.
        offset = 0.0f;
        multiplier = 0.0f;
        return;
    }
    const size_t i = size_t(row) * width + column;
    offset = offsets[i];
    multiplier = multipliers[i];
}

void DynamicTides::getCellParameters(double x, double y, float& offset, float& multiplier) {
    double origin[3];
    copyPosition(origin);
    // The position is measured from the object's own origin: with a spacing of 50, a point 130 to
    // the east falls in column 2. With no usable spacing, -1 leads to the outside case.
    const long long c = spacing > 0 ? cellIndex((x - origin[0]) / spacing) : -1;
    const long long r = spacing > 0 ? cellIndex((y - origin[1]) / spacing) : -1;
    getCellParametersAt(static_cast<int>(c), static_cast<int>(r), offset, multiplier);
}

float DynamicTides::getTide(double x, double y, double t) {
    double origin[3];
    copyPosition(origin);
    // Tested before the divisions, and written so that NaN is refused as well.
    if (!(spacing > 0))
        return 0.0f;
    // Truncation toward zero puts a point less than one cell before the origin into cell 0, as in
    // getCellParameters, so both look-ups pick the same cell.
    const long long c = cellIndex((x - origin[0]) / spacing);
    const long long r = cellIndex((y - origin[1]) / spacing);
    return getTideAtCell(static_cast<int>(c), static_cast<int>(r), t);
}

void DynamicTides::Idle(double time) {
    Object::Idle(time);
    // Stored before any return, as look-ups for "now" need it even when there are no raw samples.
    currentTime = time;
    if (raw.values.empty())
        return;
    // The raw step is above 0 here, because readSeries stores no samples without checking it.
    const long long index = cellIndex((time - raw.start) / raw.step);
    // The event is sent only when time enters another raw sample: with a step of 360 that is once
    // in 360 units of time, not on each idle call.
    if (index != currentIndex) {
        currentIndex = index;
        if (InputMediator* internal = InputMediator::getInternal())
            internal->trigger(objectChangedEvent());
    }
}

void DynamicTides::Draw(float detail, Window3D* window) {
    if (offsets.empty())
        return;
    bindTexture(0);
    // One upward normal serves the whole surface, so the slopes between cells do not change its
    // shading.
    glNormal3f(0.0f, 0.0f, 1.0f);
    glColor3f(1.0f, 1.0f, 1.0f);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Each strip joins row r to the row north of it, so the last row starts none. Vertices stand
    // at whole multiples of the spacing, which makes the surface width - 1 cells wide.
    for (int r = 0; r + 1 < height; ++r) {
        glBegin(GL_TRIANGLE_STRIP);
        for (int c = 0; c < width; ++c) {
            glVertex3f(c * spacing, r * spacing, getTideAtCell(c, r, nan));
            glVertex3f(c * spacing, (r + 1) * spacing, getTideAtCell(c, r + 1, nan));
        }
        glEnd();
    }
    unbindTexture();
}

// --- sub-commands ---

// <tides> config ... | update ...: the fetch settings and series files, and
// re-reading the series; usage texts come back as the result, code OK.
int DynamicTides::perform(int argc, const char** argv, Tcl_Interp* interp) {
    // Checked before argv[0] is compared, as there may be no word at all.
    if (argc < 1)
        return Object::perform(argc, argv, interp);
    if (std::strcmp(argv[0], "config") == 0) {
        // A missing word becomes an empty string, which matches no setting and so ends in the
        // usage text.
        const char* what = argc > 1 ? argv[1] : "";
        char text[32];
        if (std::strcmp(what, "daysAhead") == 0) {
            // With a value the setting is changed first; either way the result is the setting now
            // in force. A value that is refused ends the command with an error.
            if (argc > 2 && !leadingInt(interp, "config daysAhead", argv[2], INT_MIN, INT_MAX, daysAhead))
                return TCL_ERROR;
            std::snprintf(text, sizeof text, "%i", daysAhead);
            Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
        } else if (std::strcmp(what, "daysBack") == 0) {
            if (argc > 2 && !leadingInt(interp, "config daysBack", argv[2], INT_MIN, INT_MAX, daysBack))
                return TCL_ERROR;
            std::snprintf(text, sizeof text, "%i", daysBack);
            Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
        } else if (std::strcmp(what, "predicted") == 0) {
            // The new name is placed in the directory of the present file: "p.txt" after
            // "data/auto_predicted_bay.txt" gives "data/p.txt". Nothing is read until an update.
            if (argc > 2)
                predictedFile = joined(directoryPart(predictedFile), argv[2]);
            Tcl_SetObjResult(interp, Tcl_NewStringObj(predictedFile.c_str(), -1));
        } else if (std::strcmp(what, "raw") == 0) {
            if (argc > 2)
                rawFile = joined(directoryPart(rawFile), argv[2]);
            Tcl_SetObjResult(interp, Tcl_NewStringObj(rawFile.c_str(), -1));
        } else {
            Tcl_AppendResult(interp,
                             "Usage: config {daysAhead [<days>] | daysBack [<days>] | predicted [<file>] | raw "
                             "[<file>]}",
                             nullptr);
        }
        return TCL_OK;
    }
    if (std::strcmp(argv[0], "update") == 0) {
        // Without a further word both series are read again. One whose file cannot be read keeps
        // its former samples, and the command still returns OK.
        if (argc < 2) {
            readPredictedTides(predictedFile);
            readRawTides(rawFile);
            updateTimeRange();
        } else if (std::strcmp(argv[1], "predicted") == 0) {
            readPredictedTides(predictedFile);
            updateTimeRange();
        } else if (std::strcmp(argv[1], "raw") == 0) {
            readRawTides(rawFile);
            updateTimeRange();
        } else if (std::strcmp(argv[1], "web") == 0) {
            // The fetch script may delete this object: everything the second
            // call needs is read before the first runs.
            const std::string address = addressText() ? addressText() : "";
            const std::string back = std::to_string(daysBack), ahead = std::to_string(daysAhead);
            // Turns false if this object is deleted while the first script runs. After that call
            // no member may be touched without testing it.
            Watch<DynamicTides> self(this);
            // This branch only starts the fetches and re-reads no series itself.
            evalWordListInBackground(interp, {"dtGetRawTides", address, back});
            if (self)
                evalWordListInBackground(interp, {"dtGetPredictedTides", address, back, ahead});
        } else {
            Tcl_AppendResult(interp, "Usage: update {predicted | raw | web}", nullptr);
        }
        return TCL_OK;
    }
    // Words not handled here are left to the base class, so its sub-commands keep working on
    // tides.
    return Object::perform(argc, argv, interp);
}

int DynamicTides::listCommands(Tcl_Interp* interp) {
    // Names added to perform belong in this text too; the base class appends its own after them.
    Tcl_AppendResult(interp, "update config ", nullptr);
    return Object::listCommands(interp);
}
