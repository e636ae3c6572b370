/*
 * Loads a gridded ocean-current model from a netCDF file and serves it to the layers it holds as
 * children. Loading goes in order: the file is opened, the grids are read and checked, the
 * settings are taken from the element, and the layers are made last, since they depend on the
 * model being complete. Idle then keeps the index of the time step in force, and the height
 * methods place single cells against the model's position. The path and requests remembered while
 * loading let the model write its own element again.
 */
#include "acoustics/Current.h"

#include <netcdf.h>
#include <tcl.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "acoustics/CurrentLayer.h"
#include "acoustics/NetcdfReader.h"
#include "acoustics/ObjectChanged.h"
#include "engine/base/NetcdfFile.h"
#include "engine/base/ScriptNumber.h"
#include "engine/scene/ObjectSuccession.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/Scene3D.h"
#include "engine/scene/ScenePaths.h"
#include "kelp/Xml.h"
#include "objects/TimeVaryingObject.h"
#include "objects/Zelk.h"

namespace {

ObjectTypeInfo* currentType = nullptr;

// A tide or surface height with no data in the file lies at the model's
// own height, as one without a grid does.
void noDataAsZero(std::vector<float>& heights) {
    // No data arrives as NaN. Left in place it would spread into each height computed from the
    // cell, whereas 0 adds nothing to the model's height.
    for (float& value : heights)
        if (std::isnan(value))
            value = 0.0f;
}

}  // namespace

using acoustics::postObjectChanged;

void CurrentAxes::read(const NetcdfReader& nc) {
    const std::size_t steps = nc.dimension("time");
    // Refusing an empty axis here is what lets readModel take the first and last time without a
    // check.
    if (steps == 0 || steps > NetcdfReader::maxValues)
        throw NetcdfReader::Missing("dimension \"time\" has no usable length");
    // In scene seconds, whatever units and calendar the axis counts in.
    const NetcdfVariable timeVar = nc.decoded("time", NetcdfVariable::Kind::Time);
    // The shape is checked before the read, because the buffer is sized from the dimension alone.
    const std::vector<std::size_t> shape = nc.checkShape(timeVar, {"time"});
    times.assign(steps, 0.0);
    nc.read(timeVar, {0}, shape, times.data());
    origin[0] = nc.attribute(NC_GLOBAL, "localx");
    origin[1] = nc.attribute(NC_GLOBAL, "localy");
    origin[2] = nc.attribute(NC_GLOBAL, "localz");
    cellSize = static_cast<float>(nc.attribute(NC_GLOBAL, "cellsize"));
    // Written as a negated comparison so that NaN is refused too; infinity passes it and is caught
    // by the second test.
    if (!(cellSize > 0.0f) || !std::isfinite(cellSize))
        throw NetcdfReader::Missing("global attribute \"cellsize\" is not above 0");
    const std::size_t c = nc.dimension("col");
    const std::size_t r = nc.dimension("row");
    // The limit is divided instead of the sizes being multiplied, so a huge dimension cannot
    // overflow and slip through. The zero test on r stands first because r is a divisor; steps was
    // found nonzero above.
    if (c == 0 || r == 0 || c > NetcdfReader::maxValues / r ||
        c * r > NetcdfReader::maxValues / steps)
        throw NetcdfReader::Missing("the grid of \"row\" by \"col\" cells is empty or too big");
    cols = static_cast<int>(c);
    rows = static_cast<int>(r);
}

Current::Current() : ObjectCollection(true, 513) {}

// Declared dead in the body, which runs before the members and the collection base are destroyed.
Current::~Current() { declareDead(); }

Object* Current::factory() { return new Current(); }

void Current::registerType() {
    if (currentType)
        return;
    currentType = ObjectTypeRegistry::registerType("Current", "current", &Current::factory,
                                                   ObjectTypeRegistry::standardMenu);
}

ObjectTypeInfo* Current::getTypeInfo() { return currentType; }

// Returns this, or null with a line on stderr when the file or something required in it is missing
// or unusable. Problems in single layers do not refuse the model.
Object* Current::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    // Held while the layers read it: a named file closes with its last holder.
    std::shared_ptr<NetcdfFile> file;
    try {
        file = NetcdfReader::elementFile(xml, baseDirectory, sceneNcid, "a current model");
        // Must come before Object::LoadXML: it sets the name and position from the file, which a
        // saved scene's own element may then replace.
        readModel(xml, file);
    } catch (const NetcdfReader::Missing& problem) {
        std::fprintf(stderr, "Current: element refused: %s\n", problem.what());
        return nullptr;
    }
    netcdfPath = file->path();
    // Below 0 means no scene file was handed in. The layers are given the opened file's id in
    // either case, so they have to ask the model which case it is.
    fromNamedFile = sceneNcid < 0;
    // A saved scene keeps the model's place, label and states in the
    // element; one inside a netCDF scene is placed by the file alone.
    if (fromNamedFile)
        Object::LoadXML(xml, baseDirectory, file->id());
    readDisplaySettings(xml);
    readLayers(xml, baseDirectory, file->id());
    return this;
}

// Moves the terrain link to the replacement object if there is one; otherwise the link stays as it
// is.
void Current::followSuccessors(const ObjectSuccession& succession) {
    ObjectCollection::followSuccessors(succession);
    if (Object* next = succession.successorOf(vsurface.get()))
        vsurface = next;
}

// The settings of this kind are added only to a whole description; a partial one has just what the
// collection gives.
void Current::describeSettings(SceneElementParts& parts, bool whole) {
    ObjectCollection::describeSettings(parts, whole);
    if (!whole)
        return;
    parts.attributes.emplace_back("currentDensity", SceneElementParts::number(currentDensity));
    parts.attributes.emplace_back("lengthType", std::to_string(lengthType));
    parts.attributes.emplace_back("showLabels", std::to_string(int(showLabels)));
}

void Current::readSettings(kelp::Xml& xml) {
    ObjectCollection::readSettings(xml);
    readDisplaySettings(xml);
}

void Current::readDisplaySettings(kelp::Xml& xml) {
    float density = 0.0f;
    // A density below 0.00001 is ignored and the present one kept, the same limit as the
    // currentDensity command applies.
    if (xml.getFloat(density, "currentDensity") && density >= 0.00001f)
        currentDensity = density;
    int number = 0;
    if (xml.getInt(number, "lengthType"))
        lengthType = number;
    if (xml.getInt(number, "showLabels"))
        showLabels = static_cast<unsigned char>(number);
}

// An empty answer means scenes can make the model again; any other text is the reason why not.
std::string Current::notMadeAgainByScenes() {
    if (!getFileName().empty() || !netcdfPath.empty())
        return {};
    return "it reads no current model yet (a netCDF file), without which its element is refused";
}

bool Current::sceneElementState(SceneElementParts& parts, const std::string& basePath) {
    // Nothing read: the element can only be made again empty.
    if (netcdfPath.empty())
        return false;
    // These names must match what readModel and readDisplaySettings look for. The optional
    // requests are written only if they were made, as their absence already means no.
    auto& out = parts.attributes;
    out.emplace_back("ncfile", scenePaths::nameForScene(netcdfPath, basePath));
    out.emplace_back("scale", SceneElementParts::number(scale));
    if (askedSigma)
        out.emplace_back("hassigma", "true");
    if (askedTides)
        out.emplace_back("hastides", "true");
    if (!surfaceName.empty())
        out.emplace_back("surface", surfaceName);
    // The linked terrain by its name now, or the name still to be found.
    const std::string linked = vsurface.get() ? vsurface.get()->getName() : vsurfaceName;
    if (!linked.empty())
        out.emplace_back("vsurface", linked);
    out.emplace_back("currentDensity", SceneElementParts::number(currentDensity));
    out.emplace_back("lengthType", std::to_string(lengthType));
    out.emplace_back("showLabels", std::to_string(int(showLabels)));
    return true;
}

// Grids and axes are read into locals and moved into the members only after the last check. A
// Missing thrown on the way therefore leaves no mixture, such as new tides beside an old row
// count.
void Current::readModel(kelp::Xml& xml, const std::shared_ptr<NetcdfFile>& file) {
    NetcdfReader nc(file);
    float wanted = scale;
    if (xml.getFloat(wanted, "scale"))
        scale = wanted;
    setName("Current");
    CurrentAxes axes;
    axes.read(nc);
    bool flag = false;
    int levels = 0;
    std::vector<float> levelValues;
    // The attribute has to be present and true; without it no sigma variable is needed in the
    // file.
    const bool wantsSigma = xml.getBool(flag, "hassigma") && flag;
    const bool wantsTides = xml.getBool(flag, "hastides") && flag;
    if (wantsSigma) {
        const std::size_t count = nc.dimension("sigma");
        if (count == 0 || count > 100000)
            throw NetcdfReader::Missing("dimension \"sigma\" has no usable length");
        const NetcdfVariable var = nc.decoded("sigma");
        nc.checkShape(var, {"sigma"});
        levelValues.assign(count, 0.0f);
        nc.read(var, {0}, {count}, levelValues.data());
        // A level without a place has nowhere to lie.
        for (std::size_t i = 0; i < count; ++i)
            if (std::isnan(levelValues[i]))
                throw NetcdfReader::Missing("variable \"sigma\" holds no data at level " + std::to_string(i));
        levels = static_cast<int>(count);
    }
    const std::size_t cells = std::size_t(axes.rows) * std::size_t(axes.cols);
    const std::size_t r = std::size_t(axes.rows), c = std::size_t(axes.cols);
    std::vector<float> tideGrid;
    if (wantsTides) {
        const NetcdfVariable var = nc.decoded("tides");
        nc.checkShape(var, {"time", "row", "col"});
        // One value per time step and cell, in the order time, row, column that tideHeight
        // indexes.
        tideGrid.assign(axes.times.size() * cells, 0.0f);
        nc.read(var, {0, 0, 0}, {axes.times.size(), r, c}, tideGrid.data());
        noDataAsZero(tideGrid);
    }
    std::vector<float> surfaceGrid;
    std::string surfaceVar;
    // The attribute's value is the name of the netCDF variable to read. Without it the grid stays
    // empty, which is how hasSurface tells that there is none.
    if (xml.getString(surfaceVar, "surface")) {
        const NetcdfVariable var = nc.decoded(surfaceVar.c_str());
        nc.checkShape(var, {"row", "col"});
        surfaceGrid.assign(cells, 0.0f);
        nc.read(var, {0, 0}, {r, c}, surfaceGrid.data());
        noDataAsZero(surfaceGrid);
    }
    // Everything read: the model takes it at once.
    times = std::move(axes.times);
    timeCount = static_cast<int>(times.size());
    sigma = std::move(levelValues);
    sigmaCount = levels;
    tides = std::move(tideGrid);
    surface = std::move(surfaceGrid);
    cellSize = axes.cellSize;
    rows = axes.rows;
    cols = axes.cols;
    askedSigma = wantsSigma;
    askedTides = wantsTides;
    surfaceName = surfaceVar;
    setPosition(axes.origin);
    std::string linked;
    // Only the name is kept here. Idle looks it up later, when objects loaded after this model can
    // be found as well.
    if (xml.getString(linked, "vsurface"))
        vsurfaceName = linked;
    boxGrid(*this, rows, cols, cellSize, times.front(), times.back());
}

void Current::boxGrid(Object& grid, int rows, int cols, float cellSize, double first, double last) {
    const double zero[3] = {0.0, 0.0, 0.0};
    // Columns run along x and rows along y: 100 rows by 200 columns of size 50 reach (10000, 5000,
    // 0).
    const double corner[3] = {cols * double(cellSize), rows * double(cellSize), 0.0};
    // A box of all zeros counts as unset: the far corner and the last
    // time go first, so that 0 then widens it.
    grid.extendToTrackPoint(corner);
    grid.extendToTrackPoint(zero);
    grid.extendTimeRange(last);
    grid.extendTimeRange(first);
    // The repeat matters when the last time is 0: the first call then leaves a range that still
    // counts as unset, and the first time replaces it. Times from -10 to 0 need this third call to
    // reach 0 again.
    grid.extendTimeRange(last);
}

// Makes one CurrentLayer for each child element named Layer and skips other children. The reader
// is put back on the model's own element at the end, so the caller can go on from there.
void Current::readLayers(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    const kelp::Xml::Place element = xml.place();
    for (bool more = xml.childNode(); more; more = xml.nextNode()) {
        if (xml.nodeName() != "Layer")
            continue;
        const kelp::Xml::Place layerElement = xml.place();
        auto* layer = new CurrentLayer(this);
        Object* made = layer->LoadXML(xml, baseDirectory, sceneNcid);
        // Loading a layer may move the reader, and nextNode must continue from the layer's own
        // element.
        xml.restore(layerElement);
        // A layer joins the collection only once it has loaded; a refused one is discarded and the
        // loop goes on.
        if (made)
            addObject(layer, true);
        else
            discard(layer);
    }
    xml.restore(element);
}

float Current::getSigma(int level) const {
    // A level outside the axis, or a model without sigma levels, answers 0.
    return level >= 0 && level < sigmaCount ? sigma[size_t(level)] : 0.0f;
}

// Gives the model's z position plus the stored value. Without a surface, or for a cell outside the
// grid, the answer is the z position alone, the same as for a cell with no data.
float Current::surfaceHeight(int row, int column) {
    if (surface.empty() || row < 0 || column < 0 || row >= rows || column >= cols)
        return static_cast<float>(getPositionAxis(2));
    return static_cast<float>(getPositionAxis(2) + surface[size_t(row) * cols + column]);
}

float Current::tideHeight(int row, int column, int index) {
    if (tides.empty() || row < 0 || column < 0 || row >= rows || column >= cols || index < 0 ||
        index >= timeCount)
        return static_cast<float>(getPositionAxis(2));
    // Steps follow one another as whole grids. With 4 rows and 10 columns, step 2, row 1, column 3
    // is value (2 * 4 + 1) * 10 + 3 = 93. Widening index first keeps the product out of int range
    // trouble on long series.
    return static_cast<float>(getPositionAxis(2) +
                              tides[(size_t(index) * rows + row) * cols + column]);
}

// The height comes from whichever object the linked series has current, so it follows the series'
// own time choice and not timeIndex. An unset link, or an object of another kind at either step,
// gives 0.
float Current::vsurfaceHeight(double x, double y) {
    auto* series = dynamic_cast<TimeVaryingObject*>(vsurface.get());
    if (!series)
        return 0.0f;
    auto* terrain = dynamic_cast<Zelk*>(series->getCurrentObject());
    return terrain ? terrain->getCellHeight(x, y) : 0.0f;
}

void Current::Idle(double now) {
    const int before = timeIndex;
    int found = 0;
    // Keeps the last step that has begun, and step 0 before the first. With times 0, 3600 and
    // 7200, a now of 5000 gives 1, -1 gives 0 and 9000 gives 2.
    for (int i = 0; i < timeCount; ++i)
        if (times[size_t(i)] <= now)
            found = i;
    timeIndex = found;
    time = now;
    // The pending name is looked up once and then cleared, so later calls leave the link alone.
    if (!vsurfaceName.empty()) {
        Scene3D* scene = Scene3D::instance();
        vsurface = scene ? scene->findObjectByName(vsurfaceName) : nullptr;
        vsurfaceName.clear();
    }
    // The collection's Idle may end with this object destroyed, so the watch is tested before any
    // member is read again. The new timeIndex is set before that call, so whatever runs inside it
    // already sees the step.
    Watch<Current> self(this);
    ObjectCollection::Idle(now);
    if (self && timeIndex != before)
        postObjectChanged();
}

// currentDensity, showLabels and lengthType: each sets from its second
// word when given and answers the value; anything else is the collection's.
int Current::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 1)
        return ObjectCollection::perform(argc, argv, interp);
    const std::string word = argv[0];
    // Large enough for the longest answer: the biggest float printed with %f takes 39 digits, a
    // point and 6 decimals.
    char text[64];
    if (word == "currentDensity") {
        if (argc > 1) {
            float wanted = 0.0f;
            if (!leadingFloat(interp, argv[0], argv[1], -FLT_MAX, FLT_MAX, wanted))
                return TCL_ERROR;
            // A smaller value is no error: it is ignored, and the answer shows the density still
            // in force. On a new model, "currentDensity 0" answers 1.500000.
            if (wanted >= 0.00001f) {
                currentDensity = wanted;
                postObjectChanged();
            }
        }
        std::snprintf(text, sizeof text, "%f", currentDensity);
    } else if (word == "showLabels") {
        if (argc > 1) {
            int value = 0;
            if (!leadingInt(interp, argv[0], argv[1], 0, UCHAR_MAX, value))
                return TCL_ERROR;
            showLabels = static_cast<unsigned char>(value);
        }
        std::snprintf(text, sizeof text, "%i", showLabels);
    } else if (word == "lengthType") {
        if (argc > 1) {
            int wanted = 0;
            if (!leadingInt(interp, argv[0], argv[1], INT_MIN, INT_MAX, wanted))
                return TCL_ERROR;
            // Setting the value already held posts no change.
            if (wanted != lengthType) {
                lengthType = wanted;
                postObjectChanged();
            }
        }
        std::snprintf(text, sizeof text, "%i", lengthType);
    } else {
        return ObjectCollection::perform(argc, argv, interp);
    }
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text, -1));
    return TCL_OK;
}

int Current::listCommands(Tcl_Interp* interp) {
    Tcl_AppendResult(interp, "currentDensity lengthType showLabels ", nullptr);
    return Object::listCommands(interp);
}
