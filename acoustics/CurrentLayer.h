// One level of a current model: u (east) and v (north) of every cell at
// every time step, read from the scene's netCDF file. It answers the
// velocity at a scene point and time and the height of its cells, shows
// the level as arrows, crawling streaks or arrows rendered into a texture,
// and drops drifting floaters into the flow with the mouse.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/events/Interactor.h"
#include "engine/scene/ObjectCollection.h"
#include "utilities/Mortal.h"

class Current;
class ImageMap;
class Floater;
class NetcdfReader;
namespace kelp {
class FramebufferObject;
}

class CurrentLayer : public ObjectCollection {
public:
    explicit CurrentLayer(Current* parentModel = nullptr);
    ~CurrentLayer() override;
    const char* className() const override { return "CurrentLayer"; }

    static Object* factory();
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid = -1) override;
    bool readsOwnElement() const override { return true; }
    // The layer is a "Layer" element inside its model's, holding its
    // floaters, as the model's reader takes it.
    int WriteXML(FILE* out, const std::string& basePath) override;
    bool sceneElementState(SceneElementParts& parts, const std::string& basePath) override;
    std::string notMadeAgainByScenes() override;
    void Idle(double time) override;
    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    // The shared settings, then the kind's own (as its element names
    // them).
    void describeSettings(SceneElementParts& parts, bool whole) override;
    void readSettings(kelp::Xml& xml) override;
    int listCommands(Tcl_Interp* interp) override;
    int getAttribute(SmartValue& value, int index) override;
    int setAttribute(SmartValue& value, int index) override;
    void forgetTexture(TextureMap* gone) override;

    // Floater placement from the input chain; 1 when the event was taken.
    int HandleInput(int type, Event* event);
    // The interactor the layer keeps on the internal input mediator.
    Interactor* inputInteractor() const;

    // Velocity at a scene point (bilinear in space, linear in time); false
    // with u = v = 0 outside the grid's interior or the box's time range.
    bool velocityAt(float x, float y, double time, float& u, float& v);
    float cellDepth(int row, int column, int timeIndex);
    float depthAt(float y, float x, int timeIndex, bool scenePoint);
    float depthAtTime(float y, float x, double time);
    int findTimeIndex(double time) const;

    // One track's walk through the layer: the answers of velocityAt and
    // depthAtTime, with the layer's placement and time range read once,
    // each time step found onward from the last one (a track's times
    // grow) and the last cell's height kept. The layer must not change
    // while a walk lives.
    class TrackWalk {
    public:
        explicit TrackWalk(CurrentLayer& layer);
        bool velocityAt(float x, float y, double time, float& u, float& v);
        float depthAtTime(float y, float x, double time);
        // True when depthAtTime answers 0 at every point and time: a
        // plain level with no linked terrain, or a layer without its model.
        bool heightsAllZero() const { return zeroHeights; }

    private:
        CurrentLayer& layer;
        bool zeroHeights = false;
        double x0 = 0.0;
        double y0 = 0.0;
        double start = 0.0;
        double end = 0.0;
        int lowerStep = 0;  // velocityAt's lower step
        int heightStep = 0;  // findTimeIndex's answer
        int heightRow = -1;
        int heightColumn = -1;
        int heightAt = -1;
        float height = 0.0f;
    };

    double getLayerTime() const { return layerTime; }
    int getTimeIndex() const { return timeIndex; }
    int getLevelIndex() const { return levelIndex; }
    int getDisplayType() const { return displayType; }
    int getTraceStep() const { return traceStep; }
    int getTraceCount() const { return traceCount; }
    bool hasPendingFloater() const { return pendingFloater != nullptr; }
    bool hasPendingGroup() const { return !pendingGroup.empty(); }
    double getPointerX() const { return pointerX; }
    double getPointerY() const { return pointerY; }
    ImageMap* getGeneratedTexture() const { return generatedTexture; }
    // The offsets of the pending group's floaters (before the view scale).
    std::vector<std::array<double, 2>> pendingOffsets() const;

private:
    // The main window's current view scale, 1 when there is none.
    static double mainViewScale();
    struct PendingMember {
        double dx = 0.0;
        double dy = 0.0;
        std::unique_ptr<Floater> floater;
    };
    class Placement;

    void readElement(kelp::Xml& xml);
    void loadData(const NetcdfReader& nc);
    // The floaters a saved scene holds, each dropped again where and when
    // it was.
    void readFloaters(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid);
    // Names a floater, gives it its path from the time and adds it.
    void adopt(Floater* floater, double startTime);
    void makeFloaterGroup();
    void place(std::unique_ptr<Floater> floater, double x, double y);
    void updatePointer(Event* event);
    float u(int t, int r, int c) const { return uGrid[(size_t(t) * rows + r) * cols + c]; }
    float v(int t, int r, int c) const { return vGrid[(size_t(t) * rows + r) * cols + c]; }
    bool skipped(int k, int r, int c) const { return u(k, r, c) == 0.0f && v(k, r, c) == 0.0f; }
    float blendFactor(int& k, int& k1) const;
    // On a sorted axis, the first step from which on times are not below
    // a time (the last step at most).
    int lowerBoundStep(double time) const;
    // The lower of the two steps that bracket a time.
    int bracketStart(double time) const;
    // The velocity at grid point (gx, gy) between steps k and k + 1.
    bool velocityInGrid(int k, double gx, double gy, double time, float& u, float& v) const;

    // --- display ---
    void drawArrows();
    void drawMarkers();
    void seedTraces();
    void startTrace(int trace, int startTime);
    void drawStreaks();
    void makeGeneratedTexture();
    void renderTextureArrows();

    Watch<Current> parent;
    std::vector<double> times;
    bool timesAscending = false;  // every time a number, none before the one ahead of it
    float sigmaValue = 0.0f;
    int levelIndex = 0;
    std::vector<float> uGrid, vGrid;  // [time][row][column]
    float scale = 1.0f;
    int timeCount = 0;
    int timeIndex = 0;
    float cellSize = 0.0f;
    int rows = 0;
    int cols = 0;
    float headColor[3] = {1.0f, 1.0f, 1.0f};
    float tailColor[3] = {1.0f, 1.0f, 1.0f};
    float lineWidth = 2.0f;
    float spacing = 1.0f;
    int placementMode = 0;
    int floaterTailLength = 120;
    int groupType = 0;
    std::unique_ptr<Floater> pendingFloater;
    std::vector<PendingMember> pendingGroup;
    double pointerX = 0.0;
    double pointerY = 0.0;
    int traceCount = 0;
    std::vector<float> traceStartX, traceStartY;
    std::vector<std::array<float, 32>> traceX, traceY, traceZ;
    int dataTimeStep = 0;
    std::vector<int> tracePhase;
    int traceStep = 5;
    int displayType = 1;
    ImageMap* generatedTexture = nullptr;  // the scene's; forgotten when it goes
    std::unique_ptr<ImageMap> ownTexture;  // without a scene to hold it
    std::unique_ptr<kelp::FramebufferObject> offscreen;
    bool textureStorageMade = false;
    double layerTime = 0.0;
    std::unique_ptr<Placement> input;
};

// A track's steps each wait on the one before: the velocity the walk and
// the layer answer is compiled into its callers.

inline bool CurrentLayer::velocityInGrid(int k, double gx, double gy, double time, float& uOut,
                                         float& vOut) const {
    // Inside the grid's interior only, where a cell's corner (gx's whole
    // part) is what truncation gives: no rounding down on the way.
    if (!(gx >= 0.0 && gx < cols - 1 && gy >= 0.0 && gy < rows - 1))
        return false;
    const int c = static_cast<int>(gx), r = static_cast<int>(gy);
    // One step, or two at one time: all weight on the lower step.
    const int k1 = k + 1 < timeCount ? k + 1 : k;
    const double span = times[size_t(k1)] - times[size_t(k)];
    const double ft = span > 0.0 ? (time - times[size_t(k)]) / span : 0.0;
    const double fx = gx - c, fy = gy - r;
    // The four corners of both steps straight from the arrays, both
    // components in one pass. The sums run in one fixed order (north-east,
    // north, east, the cell's own corner), so every caller gets the same
    // bits.
    const std::size_t lower = (size_t(k) * rows + r) * cols + c;
    const std::size_t upper = (size_t(k1) * rows + r) * cols + c;
    const std::size_t n = size_t(cols);
    const double early = 1.0 - ft;
    const double wNorthEast = fx * fy, wNorth = (1.0 - fx) * fy, wEast = fx * (1.0 - fy),
                 wHere = (1.0 - fx) * (1.0 - fy);
    const float* eastLow = uGrid.data() + lower;
    const float* eastHigh = uGrid.data() + upper;
    const float* northLow = vGrid.data() + lower;
    const float* northHigh = vGrid.data() + upper;
    double sumU = 0.0, sumV = 0.0;
    sumU += (ft * eastHigh[n + 1] + early * eastLow[n + 1]) * wNorthEast;
    sumV += (ft * northHigh[n + 1] + early * northLow[n + 1]) * wNorthEast;
    sumU += (ft * eastHigh[n] + early * eastLow[n]) * wNorth;
    sumV += (ft * northHigh[n] + early * northLow[n]) * wNorth;
    sumU += (ft * eastHigh[1] + early * eastLow[1]) * wEast;
    sumV += (ft * northHigh[1] + early * northLow[1]) * wEast;
    sumU += (ft * eastHigh[0] + early * eastLow[0]) * wHere;
    sumV += (ft * northHigh[0] + early * northLow[0]) * wHere;
    uOut = static_cast<float>(sumU);
    vOut = static_cast<float>(sumV);
    return true;
}

inline bool CurrentLayer::TrackWalk::velocityAt(float x, float y, double time, float& uOut, float& vOut) {
    uOut = vOut = 0.0f;
    if (layer.timeCount == 0 || time > end || time < start)
        return false;
    int k = 0;
    if (layer.timesAscending) {
        // Onward from the last step while the times before it stay below;
        // a time earlier than that halves the axis as the layer does.
        const double* times = layer.times.data();
        const int last = layer.timeCount - 1;
        int h = lowerStep;
        if (h > 0 && !(times[h - 1] < time))
            h = layer.lowerBoundStep(time);
        else
            while (h < last && times[h] < time)
                ++h;
        lowerStep = h;
        k = h > 0 ? h - 1 : 0;
    } else {
        k = layer.bracketStart(time);
    }
    const double gx = (x - x0) / layer.cellSize;
    const double gy = (y - y0) / layer.cellSize;
    return layer.velocityInGrid(k, gx, gy, time, uOut, vOut);
}
