/*
 * Keeps one level of a current model in memory and answers velocity, time step and cell height
 * from it, while mouse clicks drop floaters into the flow. LoadXML reads the element before the
 * data, because the level index decides which shape and slice of "u" and "v" loadData takes. The
 * queries then turn a scene point into cell units with the layer's position and cell size, and a
 * time into a step of the file's axis. Idle keeps the current time, at which a newly dropped
 * floater starts. Commands just prepare a pending floater or group; HandleInput, reached through
 * the Placement interactor, puts it into the scene.
 */
#include "acoustics/CurrentLayer.h"

#include <netcdf.h>
#include <tcl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "acoustics/Current.h"
#include "acoustics/Floater.h"
#include "acoustics/NetcdfReader.h"
#include "acoustics/ObjectChanged.h"
#include "engine/base/ProgramWide.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "interactors/DoubleClickInteractor.h"
#include "kelp/FramebufferObject.h"
#include "kelp/Xml.h"
#include "kelp/XmlEscape.h"
#include "textures/ImageMap.h"
#include "utilities/MersenneTwister.h"
#include "utilities/SmartValue.h"

namespace {

// Null until registerType has run; a second registration is recognised by its being set.
ObjectTypeInfo* layerType = nullptr;

// Whether every value is a number and none is below the one before it.
bool ascendingNumbers(const std::vector<double>& values) {
    // Equal neighbours pass, so 0, 10, 10, 20 is ascending. NaN has to be refused by itself: it
    // compares false with everything and would slip past the order test, and the binary searches
    // would then go astray.
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!std::isfinite(values[i]) || (i > 0 && values[i] < values[i - 1]))
            return false;
    return true;
}

constexpr const char* layerMenu =
    "{{Attributes} {attribute panel show} {} {} {Hide} hide {show} show {Wireframe} "
    "{wireframe 1} {Solid} {wireframe 0} {Allow Edit} {edit 1} {DisallowEdit} {edit 0} "
    "{Goto} goto {hud on} {hud 1} {hud off} {hud 0} {Add Floater} addFloater "
    "{Add Many Floaters} addManyFloaters {Add Group of Floaters} addGroupOfFloaters "
    "{Add Grid of Floaters} addGridOfFloaters }";

// A name's place is the index getAttribute and setAttribute receive. floaterTailLength must stay
// at 9, the number those two and readSettings use, and the constructor passes the count of 10
// separately.
const char* const layerAttributeNames[] = {
    "wireframe", "visible", "clutMode",    "useTextures", "isEditable",        "respondToPress",
    "respondToPress2", "degradation", "hud", "floaterTailLength"};

constexpr int groupSize = 100;
constexpr double noData = -999.0;

}  // namespace

using acoustics::postObjectChanged;

// The layer's hold on the input chain: it lives and dies with the layer,
// and its destructor takes it off every mediator. A deleted layer, whose
// memory waits for the scene's purge, takes nothing any more.
class CurrentLayer::Placement : public Interactor {
public:
    explicit Placement(CurrentLayer* owner) : Interactor(0), layer(owner) {}
    ~Placement() override { declareDead(); }
    int HandleInput(int type, Event* event) override {
        return layer->isDying() ? 0 : layer->HandleInput(type, event);
    }

private:
    // Not owned: the layer owns this object and destroys it first in its own destructor, so the
    // pointer holds for as long as it is used.
    CurrentLayer* layer;
};

// The layer keeps ownership; the pointer is good no longer than the layer.
Interactor* CurrentLayer::inputInteractor() const { return input.get(); }

CurrentLayer::CurrentLayer(Current* parentModel)
    : ObjectCollection(true, 513), parent(parentModel), input(std::make_unique<Placement>(this)) {
    setAttributeNames(10, layerAttributeNames);
    // Without an internal mediator the layer is still made, but it is not put on an input chain
    // here.
    if (InputMediator* internal = InputMediator::getInternal())
        internal->push(input.get(), -1);
}

CurrentLayer::~CurrentLayer() {
    // Off the input chain before anything it would reach goes.
    input.reset();
    declareDead();
}

// A layer made here starts without a model, and LoadXML refuses a layer that has none.
Object* CurrentLayer::factory() { return new CurrentLayer(nullptr); }

void CurrentLayer::registerType() {
    if (layerType)
        return;
    layerType = ObjectTypeRegistry::registerType("CurrentLayer", "currentlayer", &CurrentLayer::factory,
                                                 layerMenu);
}

ObjectTypeInfo* CurrentLayer::getTypeInfo() { return layerType; }

// --- reading ---

Object* CurrentLayer::LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    // Below 0 means a plain level, whose "u" and "v" have no sigma axis. The member starts at 0,
    // so without this line an element with no index would be read as sigma level 0.
    levelIndex = -1;
    Object::LoadXML(xml, baseDirectory, sceneNcid);
    // A Missing from the model check, the element or the file's data ends in one place: a message
    // on stderr and a null result. The layer is not deleted here.
    try {
        if (!parent)
            throw NetcdfReader::Missing("a layer loads only inside its Current");
        NetcdfReader nc(NetcdfReader::sceneFile(sceneNcid, "a current layer"));
        readElement(xml);
        loadData(nc);
    } catch (const NetcdfReader::Missing& problem) {
        std::fprintf(stderr, "CurrentLayer: element refused: %s\n", problem.what());
        return nullptr;
    }
    if (parent->readFromNamedFile()) {
        // A saved scene: the layer as it was, not as the file names and
        // places it.
        std::string label;
        if (xml.getString(label, "label") && !label.empty())
            setName(label);
        double at[3];
        // Must follow loadData, which can set the position from the file and would overwrite the
        // saved one.
        if (NetcdfReader::savedOrigin(xml, at))
            setPosition(at);
    }
    // Type 0 is streaks and 2 is arrows in a texture; plain arrows, type 1, need nothing prepared
    // here.
    if (displayType == 0)
        seedTraces();
    else if (displayType == 2)
        makeGeneratedTexture();
    // Last, because adopt hands this layer to each floater's computeTrack: the grids, the time
    // axis and the final position must be in place by then.
    readFloaters(xml, baseDirectory, sceneNcid);
    return this;
}

void CurrentLayer::readFloaters(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) {
    // The loop moves the reader through the children. Restoring this place at the end leaves the
    // caller at the layer's own element again.
    const kelp::Xml::Place element = xml.place();
    for (bool more = xml.childNode(); more; more = xml.nextNode()) {
        std::string type;
        if (xml.nodeName() != "Object" || !xml.getString(type, "type") || type != "Floater")
            continue;
        auto* floater = new Floater();
        floater->LoadXML(xml, baseDirectory, sceneNcid);
        // The layer's tail length is the default, and the floater's own attribute replaces it.
        int tail = floaterTailLength;
        xml.getInt(tail, "tailLength");
        double start = 0.0;
        // A missing or non-finite start time becomes NaN below, which tells adopt to compute no
        // track.
        const bool placed = xml.getDouble(start, "starttime") && std::isfinite(start);
        floater->setTailLength(tail);
        // Taken before adopt, which renames the floater after its id; the saved label is put back
        // afterwards.
        const std::string label = floater->getName();
        adopt(floater, placed ? start : std::nan(""));
        if (!label.empty())
            floater->setName(label);
    }
    xml.restore(element);
}

int CurrentLayer::WriteXML(FILE* out, const std::string& basePath) {
    // No stream counts as nothing to do, not as an error.
    if (!out)
        return 0;
    SceneElementParts parts;
    sceneElementState(parts, basePath);
    std::fputs("<Layer ", out);
    writeLocalOrigin(out);
    WriteXMLAttributes(out);
    writeStateAttributes(out, parts);
    std::fputs(">\n", out);
    if (!rewind())
        for (Object* child = currentChild(); child; child = nextChild())
            if (!child->isMarkedForDeletion() && !child->isLeftOutOfScenes())
                child->WriteXML(out, basePath);
    std::fputs("</Layer>\n", out);
    // A stream's error flag stays set, so this one test also catches a failure in the writes
    // before it.
    return ferror(out) ? -1 : 0;
}

// An empty answer means a scene can make the layer again; otherwise the text gives the reason why
// not.
std::string CurrentLayer::notMadeAgainByScenes() {
    // Its element is read only inside its model's.
    if (parent.get())
        return {};
    return "a layer shows a level of a current model, and it belongs to none";
}

bool CurrentLayer::sceneElementState(SceneElementParts& parts, const std::string&) {
    auto& out = parts.attributes;
    // A plain level writes no index, since its absence is what makes LoadXML take the element for
    // a plain level.
    if (levelIndex >= 0)
        out.emplace_back("index", std::to_string(levelIndex));
    out.emplace_back("scale", SceneElementParts::number(scale));
    out.emplace_back("headColor", SceneElementParts::triple(headColor));
    out.emplace_back("tailColor", SceneElementParts::triple(tailColor));
    out.emplace_back("spacing", SceneElementParts::number(spacing));
    static const char* const displayNames[] = {"streaks", "arrows", "tex_arrows"};
    // The order of the names must match the numbers of displayType, and the clamp keeps the lookup
    // inside the three.
    out.emplace_back("displayType", displayNames[std::clamp(displayType, 0, 2)]);
    out.emplace_back("lineWidth", SceneElementParts::number(lineWidth));
    out.emplace_back("floaterTailLength", std::to_string(floaterTailLength));
    return true;
}

void CurrentLayer::readElement(kelp::Xml& xml) {
    // The model's scale is the default; a "scale" attribute of the layer's own replaces it.
    scale = parent->getScale();
    float wanted = 0.0f;
    if (xml.getFloat(wanted, "scale"))
        scale = wanted;
    int index = 0;
    if (xml.getInt(index, "index"))
        levelIndex = index;
    // A negative index in the element lands here too and gives a plain level.
    if (levelIndex < 0) {
        setName("Layer");
    } else {
        // Checked before getSigma is asked: with 5 sigma levels the indices 0 to 4 pass and 5 is
        // refused.
        if (levelIndex >= parent->getSigmaCount())
            throw NetcdfReader::Missing("layer index " + std::to_string(levelIndex) +
                                        " is not one of the model's " +
                                        std::to_string(parent->getSigmaCount()) + " sigma levels");
        sigmaValue = parent->getSigma(levelIndex);
        char name[64];
        // Six decimals, so a sigma of 0.25 gives the name "Sigma_0.250000".
        std::snprintf(name, sizeof name, "Sigma_%f", sigmaValue);
        setName(name);
    }
    xml.getFloatTriple(headColor, "headColor");
    xml.getFloatTriple(tailColor, "tailColor");
    if (xml.getFloat(wanted, "spacing"))
        spacing = wanted;
    std::string display;
    // Any other word, "arrows" among them, leaves displayType as it was, which is 1 in a new
    // layer.
    if (xml.getString(display, "displayType")) {
        if (display == "streaks")
            displayType = 0;
        else if (display == "tex_arrows")
            displayType = 2;
    }
    if (xml.getFloat(wanted, "lineWidth"))
        lineWidth = wanted;
    // Read before readFloaters runs, which gives this length to floaters whose elements name none.
    xml.getInt(floaterTailLength, "floaterTailLength");
}

void CurrentLayer::loadData(const NetcdfReader& nc) {
    CurrentAxes axes;
    axes.read(nc);
    const NetcdfVariable uVar = nc.decoded("u");
    const NetcdfVariable vVar = nc.decoded("v");
    const bool sigmaLevel = levelIndex >= 0;
    // The order of the dimensions is also the order in memory: u() and v() index the arrays as
    // time, then row, then column.
    const std::vector<const char*> shape =
        sigmaLevel ? std::vector<const char*>{"time", "sigma", "row", "col"}
                   : std::vector<const char*>{"time", "row", "col"};
    nc.checkShape(uVar, shape);
    nc.checkShape(vVar, shape);
    // The position: the file's, each part replaced by an attribute of "u"
    // of that name.
    double origin[3] = {axes.origin[0], axes.origin[1], axes.origin[2]};
    const int attributes = nc.attributeCount(uVar.id());
    for (int i = 0; i < attributes; ++i) {
        const std::string name = nc.attributeName(uVar.id(), i);
        // The sixth letter picks the axis: for "localy", 'y' - 'x' is 1, the second part of the
        // origin.
        if (name == "localx" || name == "localy" || name == "localz")
            origin[name[5] - 'x'] = nc.attribute(uVar.id(), name.c_str());
        setPosition(origin);
    }
    const std::size_t t = axes.times.size(), r = std::size_t(axes.rows), c = std::size_t(axes.cols);
    std::vector<float> east(t * r * c), north(t * r * c);
    if (sigmaLevel) {
        // Fixing sigma at one index with a count of 1 leaves time, row and column, so both kinds
        // of level fill the arrays alike.
        const std::vector<std::size_t> corner{0, std::size_t(levelIndex), 0, 0};
        nc.read(uVar, corner, {t, 1, r, c}, east.data());
        nc.read(vVar, corner, {t, 1, r, c}, north.data());
    } else {
        nc.read(uVar, {0, 0, 0}, {t, r, c}, east.data());
        nc.read(vVar, {0, 0, 0}, {t, r, c}, north.data());
    }
    // No data (the -999 of the format, the file's fill or missing values,
    // NaN) moves nothing: a current of 0.
    for (std::vector<float>* grid : {&east, &north})
        for (float& value : *grid)
            if (std::isnan(value) || value == float(noData))
                value = 0.0f;
    // The members change only after the reads are done, so an exception from the reader leaves the
    // old grids and time axis whole.
    times = std::move(axes.times);
    timeCount = static_cast<int>(times.size());
    // Decides for every later query whether the axis may be halved or must be scanned.
    timesAscending = ascendingNumbers(times);
    uGrid = std::move(east);
    vGrid = std::move(north);
    cellSize = axes.cellSize;
    rows = axes.rows;
    cols = axes.cols;
    // Takes the times from the member, because axes.times has been moved from by now.
    Current::boxGrid(*this, rows, cols, cellSize, times.front(), times.back());
}

// --- queries ---

double CurrentLayer::mainViewScale() {
    Window3D* window = mainWindow;
    PosableStateBase* view = window ? window->getPoseState() : nullptr;
    const double s = view ? view->getScale(0x80003f) : 1.0;
    // HandleInput divides by this, so a zero, negative or non-finite scale is replaced by 1.
    return s > 0.0 && std::isfinite(s) ? s : 1.0;
}

int CurrentLayer::findTimeIndex(double time) const {
    // A track asks once per step: halving the axis keeps that cheap, where
    // the file's times are in order (the scan below is the rule for any).
    if (timesAscending) {
        // Written as a negation so that NaN also gives step 0, as the scan below does.
        if (!(time >= times.front()))
            return 0;
        // The last step not later than the time: with 0, 10, 10, 20 and time 10, upper_bound finds
        // index 3 and the answer is 2. A time past the end gives the last step.
        return static_cast<int>(std::upper_bound(times.begin(), times.end(), time) - times.begin()) - 1;
    }
    // The scan does not stop early, so on an unsorted axis the last match in file order wins: 0,
    // 20, 10 at time 15 gives 2. With no match the answer is 0.
    int found = 0;
    for (int i = 0; i < timeCount; ++i)
        if (times[size_t(i)] <= time)
            found = i;
    return found;
}

int CurrentLayer::lowerBoundStep(double time) const {
    // Leaving the last step out of the search caps the answer at its index: 0, 10, 20 at time 25
    // gives 2. The axis must hold at least one step, which velocityAt checks beforehand.
    return static_cast<int>(std::lower_bound(times.begin(), times.end() - 1, time) - times.begin());
}

int CurrentLayer::bracketStart(double time) const {
    int k = 0;
    if (timesAscending)
        k = lowerBoundStep(time);
    else
        while (k < timeCount - 1 && times[size_t(k)] < time)
            ++k;
    // A time exactly on a step belongs to the interval that ends there: with 0, 10, 20, time 10
    // finds step 1 and returns 0, and the blend then puts all its weight on the upper step. The
    // first step has none before it and stays 0.
    return k > 0 ? k - 1 : 0;
}

bool CurrentLayer::velocityAt(float x, float y, double time, float& uOut, float& vOut) {
    // Cleared first, because velocityInGrid leaves the outputs alone when it refuses a point.
    uOut = vOut = 0.0f;
    const BBox& box = getBounds();
    if (timeCount == 0 || time > box.end || time < box.start)
        return false;
    const int k = bracketStart(time);
    // Scene units to cells: with the layer at 100 and cells of 10, x = 125 gives 2.5, halfway
    // between columns 2 and 3. A cell size of 0 gives infinity or NaN, which velocityInGrid's
    // range test turns away.
    const double gx = (x - getPositionAxis(0)) / cellSize;
    const double gy = (y - getPositionAxis(1)) / cellSize;
    return velocityInGrid(k, gx, gy, time, uOut, vOut);
}

float CurrentLayer::cellDepth(int row, int column, int t) {
    Current* model = parent.get();
    if (!model)
        return 0.0f;
    if (levelIndex >= 0) {
        const float a = model->surfaceHeight(row, column);
        const float b = model->tideHeight(row, column, t);
        // Runs from the tide's height at sigma 0 to the surface's at sigma 1: with a = -40, b = 2
        // and sigma 0.5 the result is -19.
        return (a - b) * sigmaValue + b;
    }
    // A plain level has no sigma to blend with, so it takes the model's height at the scene
    // position of the cell's corner, x before y.
    return model->vsurfaceHeight(column * double(cellSize) + getPositionAxis(0),
                                 row * double(cellSize) + getPositionAxis(1));
}

float CurrentLayer::depthAt(float y, float x, int t, bool scenePoint) {
    // The parameters are y before x, the reverse of velocityAt; swapped floats compile without
    // complaint.
    if (cellSize <= 0.0f || t < 0 || t >= timeCount)
        return 0.0f;
    // With scenePoint false the coordinates are already measured from the layer's origin and are
    // only divided.
    const double gy = scenePoint ? (y - getPositionAxis(1)) / cellSize : y / cellSize;
    const double gx = scenePoint ? (x - getPositionAxis(0)) / cellSize : x / cellSize;
    // Truncation takes -0.9 to 0, so points less than one cell before the first row or column
    // still get the edge cell's height. The negated form also refuses NaN, which must not reach
    // the casts.
    if (!(gy > -1.0 && gx > -1.0 && gy < rows && gx < cols))
        return 0.0f;
    const int row = static_cast<int>(gy), column = static_cast<int>(gx);
    return cellDepth(row, column, t);
}

float CurrentLayer::depthAtTime(float y, float x, double time) {
    // Heights are not blended in time: the last step not later than the time counts, while
    // velocityAt mixes two steps.
    return depthAt(y, x, findTimeIndex(time), true);
}

CurrentLayer::TrackWalk::TrackWalk(CurrentLayer& walked)
    : layer(walked),
      x0(walked.getPositionAxis(0)),
      y0(walked.getPositionAxis(1)),
      start(walked.getBounds().start),
      end(walked.getBounds().end) {
    // cellDepth answers 0 without a model, and a plain level's cells lie
    // on the linked terrain alone.
    const Current* model = walked.parent.get();
    // A sigma level with a model is always taken to have heights, even where they happen to come
    // out 0.
    zeroHeights = !model || (walked.levelIndex < 0 && !model->linkedSurface());
}

float CurrentLayer::TrackWalk::depthAtTime(float y, float x, double time) {
    // Stays 0 for a time before the first step, the same answer findTimeIndex gives.
    int t = 0;
    if (layer.timesAscending) {
        const std::vector<double>& times = layer.times;
        if (time >= times.front()) {
            // Goes on from the step found last. With 0, 10, 20, 30 and step 1 kept, time 25 moves
            // on to step 2; a following time of 5 lies before that step, so the axis is searched
            // afresh. Of equal times the last is taken, as in findTimeIndex.
            int j = heightStep;
            if (!(times[size_t(j)] <= time))
                j = layer.findTimeIndex(time);
            else
                while (j + 1 < layer.timeCount && times[size_t(j + 1)] <= time)
                    ++j;
            heightStep = j;
            t = j;
        }
    } else {
        t = layer.findTimeIndex(time);
    }
    const float cell = layer.cellSize;
    if (cell <= 0.0f || t < 0 || t >= layer.timeCount)
        return 0.0f;
    const double gy = (y - y0) / cell, gx = (x - x0) / cell;
    if (!(gy > -1.0 && gx > -1.0 && gy < layer.rows && gx < layer.cols))
        return 0.0f;
    const int row = static_cast<int>(gy), column = static_cast<int>(gx);
    // Steps mostly stay in one cell: its height only once.
    if (row != heightRow || column != heightColumn || t != heightAt) {
        height = layer.cellDepth(row, column, t);
        heightRow = row;
        heightColumn = column;
        heightAt = t;
    }
    return height;
}

// --- idle, commands, attributes ---

void CurrentLayer::Idle(double time) {
    // Set before the base class's Idle, so whatever runs inside it already finds the new time and
    // step.
    timeIndex = findTimeIndex(time);
    layerTime = time;
    // The layer may be gone when the base class's Idle returns; no member may be touched before
    // the test below.
    Watch<CurrentLayer> self(this);
    ObjectCollection::Idle(time);
    if (!self)
        return;
    if (displayType == 2)
        renderTextureArrows();
    postObjectChanged();
}

// addFloater, addManyFloaters, addGroupOfFloaters, addGridOfFloaters: make
// the floater or group the next click places; the result is empty.
int CurrentLayer::perform(int argc, const char** argv, Tcl_Interp* interp) {
    if (argc < 1)
        return ObjectCollection::perform(argc, argv, interp);
    const std::string word = argv[0];
    if (word == "addFloater" || word == "addManyFloaters") {
        pendingFloater = std::make_unique<Floater>();
        // Mode 0 places one floater and is done; mode 1 makes HandleInput prepare another after
        // each click.
        placementMode = word == "addFloater" ? 0 : 1;
    } else if (word == "addGroupOfFloaters" || word == "addGridOfFloaters") {
        // Must be set before makeFloaterGroup, which reads it: 0 scatters the floaters at random,
        // 1 lays out a grid.
        groupType = word == "addGroupOfFloaters" ? 0 : 1;
        makeFloaterGroup();
        placementMode = 1;
    } else {
        // Returns ahead of the reset below, so the result of the base class's command is kept.
        return ObjectCollection::perform(argc, argv, interp);
    }
    Tcl_ResetResult(interp);
    return TCL_OK;
}

int CurrentLayer::listCommands(Tcl_Interp* interp) {
    // The trailing space keeps the last word apart from what the base class appends.
    Tcl_AppendResult(interp, "addFloater addManyFloaters addGroupOfFloaters addGridOfFloaters ",
                     nullptr);
    return Object::listCommands(interp);
}

void CurrentLayer::describeSettings(SceneElementParts& parts, bool whole) {
    ObjectCollection::describeSettings(parts, whole);
    if (whole)
        parts.attributes.emplace_back("floaterTailLength", std::to_string(floaterTailLength));
}

void CurrentLayer::readSettings(kelp::Xml& xml) {
    ObjectCollection::readSettings(xml);
    int length = 0;
    // Goes through setAttribute rather than the member, so floaters already in the layer take the
    // new length too.
    if (xml.getInt(length, "floaterTailLength") && length != floaterTailLength) {
        SmartValue value;
        value.setInteger(length);
        setAttribute(value, 9);
    }
}

int CurrentLayer::getAttribute(SmartValue& value, int index) {
    if (index != 9)
        return Object::getAttribute(value, index);
    value.setInteger(floaterTailLength);
    return 0;
}

int CurrentLayer::setAttribute(SmartValue& value, int index) {
    if (index != 9)
        return Object::setAttribute(value, index);
    floaterTailLength = value.getInt();
    // Each Floater among the children is given the new length, including one that was loaded with
    // a length of its own.
    if (!rewind())
        for (Object* child = currentChild(); child; child = nextChild())
            if (auto* floater = dynamic_cast<Floater*>(child))
                floater->setTailLength(floaterTailLength);
    postObjectChanged();
    return 0;
}

std::vector<std::array<double, 2>> CurrentLayer::pendingOffsets() const {
    std::vector<std::array<double, 2>> offsets;
    for (const PendingMember& member : pendingGroup)
        offsets.push_back({member.dx, member.dy});
    return offsets;
}

// --- placing floaters ---

void CurrentLayer::makeFloaterGroup() {
    pendingGroup.clear();
    pendingGroup.resize(groupSize);
    // The grid has this many rows and columns: 100 floaters make 10 by 10.
    const int side = static_cast<int>(std::sqrt(double(groupSize)));
    for (int i = 0; i < groupSize; ++i) {
        PendingMember& member = pendingGroup[size_t(i)];
        member.floater = std::make_unique<Floater>();
        if (groupType == 0) {
            member.dx = gaussianRandom(0.0, 0.01, static_cast<long>(std::time(nullptr)));
            member.dy = gaussianRandom(0.0, 0.01, 0);
        } else {
            // Offsets run from -0.05 to 0.04 in steps of 0.01: floater 37 is in row 3, column 7,
            // so dx is -0.02 and dy is 0.02.
            member.dx = double(i / side) / side * 0.1 - 0.05;
            member.dy = double(i % side) / side * 0.1 - 0.05;
        }
    }
}

void CurrentLayer::place(std::unique_ptr<Floater> floater, double x, double y) {
    // Ownership leaves the smart pointer here, and adopt puts the floater into the layer's
    // collection. Position and tail length are set first because adopt computes the track.
    Floater* placed = floater.release();
    placed->setPositionXYZ(x, y, 0.0);
    placed->setTailLength(floaterTailLength);
    // The start is the time of the last Idle, or 0 before the first one.
    adopt(placed, layerTime);
}

void CurrentLayer::adopt(Floater* floater, double startTime) {
    char name[64];
    // Replaces any name the floater had; a caller with a label of its own sets it after this call.
    std::snprintf(name, sizeof name, "Floater_%i", floater->getId());
    floater->setName(name);
    // A floater saved without a path comes back without one.
    if (std::isfinite(startTime))
        floater->computeTrack(this, startTime);
    floater->enablePicking(0x201);
    addObject(floater, true);
    if (Scene3D* scene = Scene3D::instance())
        scene->postAddObject(floater);
}

void CurrentLayer::updatePointer(Event* event) {
    Window3D* window = asWindow3D(dynamic_cast<ToglWindow*>(event->source.get()));
    // With no usable window the pointer stays where the last motion put it, as it does when the
    // pixel finds no point at height 0.
    if (!window || !window->getViewManager())
        return;
    // Sea level on the pixel's own line of sight, in either projection.
    double sx = static_cast<double>(event->x);
    // Half the window's width is added in this mode: in a window 1000 wide, x = 200 counts as 700.
    if (ssstereoflag == 1)
        sx += window->getWidth() / 2;
    double px = 0.0, py = 0.0;
    if (!window->pixelAtHeight(sx, static_cast<double>(event->y), 0.0, px, py))
        return;
    pointerX = px;
    pointerY = py;
}

int CurrentLayer::HandleInput(int type, Event* event) {
    // With nothing waiting to be placed, all events pass through untouched, motion included.
    if (!event || (!pendingFloater && pendingGroup.empty()))
        return 0;
    // The bits for the kind of data are masked out on both sides, so a click matches whatever sort
    // of value it carries.
    const bool isClick = (type & EventCode::User) &&
                         (type & ~EventCode::DataKindMask) ==
                             (getClickEventType() & ~EventCode::DataKindMask);
    if (isClick) {
        // The mouse event the click carries; a click raised by a script
        // with another value is no button 1.
        void* carried = event->data.asPointer();
        // isCarriedEvent must come first: the pointer may be something other than an Event, and
        // the cast is good only after it agrees.
        if (!DoubleClickInteractor::isCarriedEvent(carried) ||
            !(static_cast<Event*>(carried)->type & EventCode::Button1))
            return 0;
        Watch<CurrentLayer> self(this);
        // The spot comes from the last motion event, not from the click itself, and the layer's
        // position is added to it.
        const double x = getPositionAxis(0) + pointerX, y = getPositionAxis(1) + pointerY;
        if (pendingFloater) {
            // The move leaves pendingFloater null, so in mode 0 the next click finds nothing to
            // place and is not taken.
            place(std::move(pendingFloater), x, y);
            if (placementMode != 0)
                pendingFloater = std::make_unique<Floater>();
        } else {
            // Dividing by the view scale keeps the group's spread on screen alike at any zoom: at
            // scale 2 an offset of 0.04 becomes 0.02.
            const double s = mainViewScale();
            // Taken out of the member before the loop, so nothing is pending while the floaters
            // are placed. The clear below makes sure of that, as a moved-from vector's content is
            // unspecified.
            std::vector<PendingMember> group = std::move(pendingGroup);
            pendingGroup.clear();
            for (PendingMember& member : group)
                place(std::move(member.floater), x + member.dx / s, y + member.dy / s);
            if (placementMode != 0)
                makeFloaterGroup();
        }
        // Placing changes the scene and may end the layer, so the notice goes out only if it is
        // still there.
        if (self)
            postObjectChanged();
        return 1;
    }
    // Other user events carry their index in the bits below.
    if (type & EventCode::User)
        return 0;
    // Pressing button 3 gives up what is pending, the single floater ahead of a group, and the
    // event counts as taken.
    if ((type & EventCode::Down) && (type & EventCode::Button3)) {
        if (pendingFloater)
            pendingFloater.reset();
        else
            pendingGroup.clear();
        return 1;
    }
    if (type & EventCode::Motion) {
        // Motion is followed but not taken: the 0 returned below leaves it to the other
        // interactors.
        updatePointer(event);
        postObjectChanged();
    }
    return 0;
}
