// A gridded ocean-current model read from the scene's netCDF file: the
// grid, its time axis, optional sigma levels, tide heights and reference
// surface, and a link to a time-varying terrain. Its children are the
// current layers (CurrentLayer), one per level, which do all the drawing
// and ask it for the vertical placement of their cells.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/ObjectCollection.h"
#include "utilities/Mortal.h"

class NetcdfFile;
class NetcdfReader;

// The grid and time axis a current model and each of its layers read.
struct CurrentAxes {
    std::vector<double> times;
    double origin[3] = {0.0, 0.0, 0.0};
    float cellSize = 0.0f;
    int rows = 0;
    int cols = 0;

    // Reads "time", the global "localx/y/z" and "cellsize", "row" and
    // "col"; throws NetcdfReader::Missing naming what is missing or
    // unusable (no time step, a cell size not above 0, a grid too big).
    void read(const NetcdfReader& nc);
    int timeCount() const { return static_cast<int>(times.size()); }
};

class Current : public ObjectCollection {
public:
    Current();
    ~Current() override;
    const char* className() const override { return "Current"; }

    static Object* factory();
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid = -1) override;
    bool readsOwnElement() const override { return true; }
    // The file it was read from (relative to the scene), what it asked of
    // it and its settings; its layers write their own elements inside.
    bool sceneElementState(SceneElementParts& parts, const std::string& basePath) override;
    std::string notMadeAgainByScenes() override;
    void Idle(double time) override;
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    // The shared settings, then the kind's own (as its element names
    // them).
    void describeSettings(SceneElementParts& parts, bool whole) override;
    void readSettings(kelp::Xml& xml) override;
    // The surface its floaters keep to follows a reload.
    void followSuccessors(const ObjectSuccession& succession) override;
    int listCommands(Tcl_Interp* interp) override;

    // --- for the layers ---
    float getScale() const { return scale; }
    int getSigmaCount() const { return sigmaCount; }
    float getSigma(int level) const;
    bool hasTides() const { return !tides.empty(); }
    bool hasSurface() const { return !surface.empty(); }
    // Heights above the scene origin; 0 from a missing grid or cell.
    float surfaceHeight(int row, int column);
    float tideHeight(int row, int column, int timeIndex);
    // The cell height of the linked terrain at a scene point, 0 unlinked.
    float vsurfaceHeight(double x, double y);
    float getCurrentDensity() const { return currentDensity; }
    int getLengthType() const { return lengthType; }
    int getShowLabels() const { return showLabels; }
    int getTimeIndex() const { return timeIndex; }
    int getTimeCount() const { return timeCount; }
    int getRows() const { return rows; }
    int getCols() const { return cols; }
    float getCellSize() const { return cellSize; }
    const std::vector<double>& getTimes() const { return times; }
    Object* linkedSurface() const { return vsurface.get(); }
    // Read from the file a plain scene named (a saved scene): its layers
    // then also take back the place and label the scene gave them.
    bool readFromNamedFile() const { return fromNamedFile; }
    // The box of a model's grid: rows x cellsize north, cols x cellsize
    // east of its position, from the first to the last time.
    static void boxGrid(Object& grid, int rows, int cols, float cellSize, double first, double last);

private:
    void readModel(kelp::Xml& xml, const std::shared_ptr<NetcdfFile>& file);
    void readDisplaySettings(kelp::Xml& xml);
    void readLayers(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid);

    double time = 0.0;
    std::vector<double> times;
    std::vector<float> sigma;
    float scale = 1.0f;
    int timeCount = 0;
    int sigmaCount = 0;
    unsigned char showLabels = 1;
    int timeIndex = 0;
    float cellSize = 0.0f;
    int rows = 0;
    int cols = 0;
    std::vector<float> tides;    // [time][row][column]
    std::vector<float> surface;  // [row][column]
    Watch<Object> vsurface;
    std::string vsurfaceName;
    float currentDensity = 1.5f;
    int lengthType = 1;
    // What the element asked for, as a save writes it again.
    std::string netcdfPath;
    bool askedSigma = false;
    bool askedTides = false;
    std::string surfaceName;
    bool fromNamedFile = false;
};
