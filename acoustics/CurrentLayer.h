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
    void Idle(double time) override;
    void Draw(float detail, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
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

    private:
        CurrentLayer& layer;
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
