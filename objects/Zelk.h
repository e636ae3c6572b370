// A terrain tile: one rectangular grid of heights (bathymetry or
// elevation) at a regular spacing, placed by its pose. Values > 0 hold
// data and are drawn, values < 0 hold hidden data, 0 holds none. The tile
// reads and writes the ZELK keyword file (text or binary data, full or
// partial rows), keeps one 16-bit shading normal per cell, answers height
// queries, and draws itself with level of detail: the part of the grid
// the view sees, finer near the viewer, coloured through the colour table
// by height or, with tides, by the water depth at the current tide.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "engine/scene/Object.h"
#include "interactors/RubberBandTile.h"
#include "utilities/ChunkedArrayAllocator.h"
#include "utilities/Mortal.h"
#include "utilities/UnfilledAllocator.h"

class NavigationRoute;
class TimeVaryingObject;
class ConversionMethod;
class DynamicTides;
class QNV_DataHandler;
class RubberBandObject;
class ViewManager;

class Zelk : public Object, public RubberBandTile {
public:
    enum Keyword {
        COLS_ROWS = 6,
        CELLSIZE,
        SHAPE,
        FULLGRID,
        PARTIAL,
        USE_ALTERNATE_DATA,
        OFFSET,
        BINARY,
        SHADE_EXAGGERATION
    };
    // Draw modes shared by all tiles: the view's footprint, a window
    // around the eye, or the footprint unless the view looks up at it.
    enum DrawMode { FOOTPRINT = 0, EYE_WINDOW = 1, HYBRID = 2 };

    // The largest grid a file may claim: 10k x 10k and some room.
    static constexpr size_t MAX_CELLS = size_t(150) * 1000 * 1000;

    explicit Zelk(bool realTimeEnabled = false);
    ~Zelk() override;

    const char* className() const override { return "Zelk"; }
    static Object* create();
    // Registers the type (once); called from the program's list of types.
    static void registerType();
    ObjectTypeInfo* getTypeInfo() override;

    // --- sub-commands ---
    int perform(int argc, const char** argv, Tcl_Interp* interp) override;
    int listCommands(Tcl_Interp* interp) override;
    // The shared settings, then shadeExaggeration, highresSize (the eye
    // window's) and extendZone.
    void describeSettings(SceneElementParts& parts, bool whole) override;
    void readSettings(kelp::Xml& xml) override;
    // The tide series it shades by stays its own, and the coarser tiles
    // it was fused into keep their cells hidden for it.
    void takeTiesFrom(Object& old) override;
    void followSuccessors(const ObjectSuccession& succession) override;

    // --- keyword file ---
    int Load() override;
    int readFrom(FILE* in) override;
    int parseKeyword(int index, char** fields) override;
    int writeKeywords(FILE* out) override;

    // Every array for the current size; 0 on success, 1 on failure. The
    // heights are zero-filled unless `filled` is false (a full grid about to
    // be read whole); the normals are left for computeNormals, which sets
    // every cell's.
    int allocateArrays(bool filled = true);
    // The same for a tile being loaded: a grid the memory left cannot hold
    // throws std::bad_alloc (once the message has said which array), so
    // that the load ends as every load that runs out of memory does.
    void allocateForLoad(bool filled);
    // An empty full grid.
    void init(int rows, int cols, double cellSize, bool useAlternateData);
    // flat: the caller knows every height is 0 (a grid just made).
    void computeNormals(float exaggeration, int progressStart, bool flat = false);
    void computeViewPosition();
    void setHeightExaggeration(float factor) override;

    // --- netCDF grids ---
    // The common attributes, then, with "ncvar", the grid of that variable
    // of the scene's netCDF file (the record of the series index when the
    // tile is a step of a series). Null (the tile released) on failure or
    // without "ncvar".
    // In a plain XML scene, "ncfile" names the netCDF file (relative to
    // the scene's folder) that a netCDF scene or collection would give.
    Object* LoadXML(kelp::Xml& xml, const std::string& baseDirectory, int sceneNcid) override;
    // A netCDF tile's variables and file; a tile from a grid file is its file.
    bool sceneElementState(SceneElementParts& parts, const std::string& basePath) override;
    std::string notMadeAgainByScenes() override;
    const std::string& getNetcdfVariable() const { return netcdfVariable; }
    const std::string& getNetcdfFile() const { return netcdfFile; }
    // The grid (and, when named, its normals) from an open netCDF file;
    // record -1 for a two-dimensional variable. 0, or 1 with a message.
    int loadNetCDF(int ncid, const std::string& gridVariable, const std::string& normalsVariable, int record);

    // --- editing ---
    // A finer tile added to the scene hides this tile's cells under its data.
    void objectAdded(Object* other) override;
    // Every hidden cell shows again.
    void restoreHoles();
    // Deleted: the cells coarser tiles hid for this one show again there,
    // and the rubber band lent to it goes with it.
    void markForDeletion() override;
    // A block (last column and row included; -1 or beyond: to the end) as
    // a new tile in the scene; null when the block does not start inside
    // the grid or cannot be allocated.
    Zelk* copy(int firstColumn, int firstRow, int lastColumn, int lastRow);
    // A tile of no file (a copy) writes its grid to "<scene>.<name>.zelk"
    // beside the scene, and is that file's tile from then on.
    bool saveBesideScene(const std::filesystem::path& sceneFile, std::set<std::filesystem::path>& written,
                         std::string& error) override;
    void setRubberBand(Object* band) override;
    RubberBandObject* getRubberBand() const { return rubberBand.get(); }
    // The band's block: first and far corner's column and row, sorted.
    bool getSelection(int& firstColumn, int& firstRow, int& endColumn, int& endRow);
    void copySelection() override;
    void hideSelection() override;
    void restoreSelection() override;
    void info(int argc, const char** argv) override;

    // --- queries ---
    // The largest (mode 1: smallest, 2: mean) value of the cells within
    // halfWidth of (x, y); NO_VALUE where none holds data.
    double getValue(double x, double y, float halfWidth = 0.0f, int mode = 0) override;
    // Interpolated over the cell's triangles, or with a record the nearest
    // cell; NO_VALUE where there is no data.
    float getHeight(double x, double y, double* record, bool alternate);
    double getHeight(double x, double y) override { return getHeight(x, y, nullptr, false); }
    // The uninterpolated height; 0 where there is no data.
    float getCellHeight(double x, double y);
    bool hasDataInRect(double x1, double y1, double x2, double y2);
    // hasDataInRect for rows of rectangles at once (an image's pixels):
    // rectColumns takes the x edges of a row's rectangles (rectangle i
    // from edges[i] to edges[i + 1]) once, dataInRects answers for the
    // rectangles from y1 to y2 one flag each. Each row costs its
    // rectangles and the cells under the row once, not the cells under
    // each rectangle; rows over the same rows of cells as the row before
    // cost nothing more.
    struct RectColumns {
        std::vector<std::pair<int, int>> reaches;  // each one's columns; empty when first > second
        int first = 0, last = -1;
        std::vector<unsigned char> any;
        std::vector<int> before;
        // The rows of cells the last row of rectangles lay over, and what
        // it found.
        long long lastFirstRow = 0, lastEndRow = -1;
        std::vector<unsigned char> lastFound;
    };
    void rectColumns(const double* edges, int count, RectColumns& columns);
    void dataInRects(RectColumns& columns, double y1, double y2, std::vector<unsigned char>& found);
    // Where cells with data meet cells without (or the grid's edge), as
    // cell edges counted from the grid's corner: a vertical one lies on
    // column edge `at` from row edge `from` to `to`, a horizontal one on row
    // edge `at` from column edge `from` to `to`. Something that tests
    // rectangles for data and then sees the grid move finds the answers
    // that can change near these alone. Made at the first call after the
    // data changed; null for data so ragged that it has more than
    // kMaxDataEdges of them (looking at all the grid covers costs less).
    struct DataEdge {
        bool vertical = false;
        int at = 0, from = 0, to = 0;
    };
    static constexpr std::size_t kMaxDataEdges = std::size_t(1) << 20;
    const std::vector<DataEdge>* dataEdges();
    // Grows whenever a cell may have gained or lost its data.
    std::uint64_t dataGeneration() const { return dataVersion; }
    const double* getViewPosition() override { return viewPosition; }

    // --- drawing ---
    void Draw(float lod, Window3D* window) override;
    int DrawHighRes(int eye, Window3D* window) override;
    void resetHighRes() override;
    // The same for a view drawn outside a window (off-screen passes);
    // false when the view's scale is not known yet (nothing drawn).
    bool drawForView(float lod, ViewManager* view);
    int drawHighResForView(int eye, ViewManager* view);
    void DrawShadedStrip(int row, int firstColumn, int endColumn, int step);
    void computeTideParameters();

    // --- cell access (callers pass cells inside the grid) ---
    float getCellValue(int column, int row) const { return heightRows[row][column]; }
    short getNormalX(int column, int row) const { return normalRow(row)[3 * column]; }
    short getNormalY(int column, int row) const { return normalRow(row)[3 * column + 1]; }
    short getNormalZ(int column, int row) const { return normalRow(row)[3 * column + 2]; }
    float getAlternateValue(int column, int row) const { return alternateRows[row][column]; }
    void setAlternateValue(int column, int row, float value) {
        if (useAlternateData && !alternateRows.empty())
            alternateRows[row][column] = value;
    }
    // --- real-time layer (tiles a gridder grows) ---
    // The base's step, then the playback: every cell with a handler takes
    // its estimate at the time; a cell without one is cleared.
    void Idle(double time) override;
    // Sets one cell from a world height: NaN clears it (when asked), a new
    // value widens the range and repairs the normals around the cell.
    // Whether the cell changed.
    bool updateCell(int column, int row, double z, bool clearWhenMissing);
    bool isRealTime() const { return realTimeEnabled; }
    // Null outside the grid or without the layer.
    QNV_DataHandler* getCellHandler(int column, int row) const {
        if (handlers.empty() || column < 0 || row < 0 || column >= cols || row >= rows)
            return nullptr;
        return handlers[size_t(row) * cols + column].get();
    }
    // The tile owns the handler from then on.
    void setCellHandler(QNV_DataHandler* handler, int column, int row);
    // Told after a cell's handler took a sample, so that the next idle
    // step replays it.
    void cellHandlerUpdated(int, int, bool timed) {
        handlersChanged = true;
        handlersTimed |= timed;
    }
    // Moves the tile's z origin to the lower `newZ`, keeping every stored
    // world height where it was.
    void lowerOrigin(double newZ);

    void setEastNeighbour(Zelk* tile) { eastNeighbour = tile; }
    void setNorthNeighbour(Zelk* tile) { northNeighbour = tile; }
    Zelk* getEastNeighbour() const { return eastNeighbour.get(); }
    Zelk* getNorthNeighbour() const { return northNeighbour.get(); }

    int getRows() const { return rows; }
    int getCols() const { return cols; }
    float getCellSize() const { return cellSize; }
    int getShape() const { return shape; }
    bool hasHeights() const { return !heights.empty(); }
    bool usesAlternateData() const { return useAlternateData; }
    float getAlternateOffset() const { return alternateOffset; }
    int isBinary() const { return binary; }
    float getShadeExaggeration() const { return shadeExaggeration; }
    int getRowStart(int row) const { return rowStart[row]; }
    int getRowEnd(int row) const { return rowEnd[row]; }
    DynamicTides* getTides() const;
    void setTides(DynamicTides* newTides);
    float getDetailFactor() const { return detailFactor; }
    int getEyeWindowSize() const { return eyeWindowSize; }
    int getHighResRow() const { return highResRow; }
    bool isHighResDone() const { return highResDone != 0; }
    // The strip steps of the last footprint frame.
    int getNearStep() const { return nearStep; }
    int getFarStep() const { return farStep; }
    // Region k's corners, cells (column, row): 0 whole, 1 near, 2 far,
    // 3 the last band of the far region drawn.
    const float* getRegionCorner(int region, int corner) const { return regions[region][corner]; }
    // How many bands the far region was drawn in at the last footprint
    // frame, and the coarsest band's step.
    int getFarBands() const { return farBands; }
    int getFarthestStep() const { return farthestStep; }

    static bool normalsAreOnTheFly() { return normalsOnTheFly; }
    static void setNormalsOnTheFly(bool on) { normalsOnTheFly = on; }
    static int getDrawMode() { return drawMode; }
    static void setDrawMode(int mode) { drawMode = mode; }
    // The scene's interactivity hint (0.5 until the scene option links it).
    static float getInteractivityHint() { return interactivityHint; }
    static void setInteractivityHint(float hint) { interactivityHint = hint; }

private:
    friend class ZelkConversion;
    struct Edge {
        int from = 0, to = 0, step = 1;
        float slope = 0, intercept = 0;
    };

    // A conversion method by name: under "Conversion", else from the root.
    static ConversionMethod* findConversionMethod(const char* name);
    // Reads the CONVERSION_GRID section after the PROJECT line and converts
    // it into the tile; -1 (the header is complete) or 1.
    int convertFollowingGrid(ConversionMethod& method);
    // Reads the data section after the header; 0 or 1 with a message.
    int readData(FILE* in);
    int readTextRows(FILE* in);
    int readBinaryRows(FILE* in);
    // Frees every array: a failed load leaves no half tile.
    void releaseArrays();
    void setBoundsFromOrigin(double bottom, double top);
    double tileScale();
    int subCommandHighres(int argc, const char** argv, Tcl_Interp* interp);
    // The editing sub-commands; -1 for a word that is not one of them.
    int performEditing(int argc, const char** argv, Tcl_Interp* interp);
    void flipSelection(bool hide);
    int subCommandTides(int argc, const char** argv, Tcl_Interp* interp);

    // Level of detail.
    void renderingBounds(float lod);
    bool setUpRegion(int region);
    void setUpEdge(Edge& edge);
    void advanceEdge(Edge& edge);
    void drawRegion(int region, int step, int firstRow, int lastRow);
    // The far region in bands that coarsen with distance (see there).
    void drawFarRegion();
    void drawEyeWindow(float lod);
    // In a pass drawn for one pixel: the cells along its line of sight, at
    // full detail; false outside such a pass.
    bool drawAlongPixelRay();
    int drawHighResRows(int eye);
    bool advancesFor(int eye) const;
    // Texture coordinate of a vertex with tides.
    void tideTexCoord(int row, int column, float value);

    // What a netCDF tile was read from: its element's "ncvar" and
    // "ncnorms", and the file's path (empty when unknown).
    std::string netcdfVariable;
    std::string netcdfNormals;
    std::string netcdfFile;
    int highResRow = 0;
    int shape = PARTIAL;
    bool useAlternateData = false;
    int binary = 0;
    float shadeExaggeration = 1.0f;
    std::vector<float, UnfilledAllocator<float>> heights;
    std::vector<float*> heightRows;
    std::vector<float> alternateData;
    std::vector<float*> alternateRows;
    float alternateOffset = 0.0f;
    std::vector<int> rowStart, rowEnd;
    bool realTimeEnabled = false;
    // The grid came from a conversion on the PROJECT line: no data follow.
    bool converted = false;
    // The real-time layer: one handler per cell (rows x cols), null where
    // no sounding came yet; replayed only when a handler took a sample
    // since the last step or, with timed handlers, when the time moved.
    std::vector<std::unique_ptr<QNV_DataHandler>, ChunkedArrayAllocator<std::unique_ptr<QNV_DataHandler>>> handlers;
    bool handlersChanged = false;
    bool handlersTimed = false;
    double lastPlaybackTime = 0.0;
    bool playedBack = false;
    // Every history record's time and cell, in time order: a step that
    // only moves the time replays the cells with a record between the old
    // and the new time, the others cannot change. Made at the first such
    // step, dropped when a handler takes a sample.
    struct TimedCell {
        double time;
        uint32_t cell;
    };
    std::vector<TimedCell> recordTimes;
    bool recordTimesValid = false;
    // Which cells hold data: its generation, and the edges made for one.
    std::uint64_t dataVersion = 1;
    std::uint64_t edgesVersion = 0;
    std::vector<DataEdge> edges;
    bool tooManyEdges = false;
    void dataChanged() { ++dataVersion; }
    // One cell's playback; whether its height changed.
    bool playCell(size_t cell, double time);
    // Recomputes the normal of one cell (column, row) from its own value
    // and its north and east neighbours' (as stored, signed).
    void repairNormal(int column, int row, float exaggeration);
    // The normal computeNormals gives a cell of height h whose north and
    // east neighbours are hN and hE, for exaggeration e.
    void slopeNormal(double h, double hN, double hE, float e, int16_t* out) const;
    void copyNormal(int column, int row, const Zelk* from, int fromColumn, int fromRow);
    Watch<RubberBandObject> rubberBand;
    // The cells hidden for each finer tile fused into this one, so that
    // they show again when that tile goes (it tells every tile it holed).
    struct HolesFor {
        Watch<Zelk> fine;
        std::vector<uint32_t> cells;
    };
    std::vector<HolesFor> holesFor;
    std::vector<Watch<Zelk>> holedTiles;
    // Shows the cells still hidden for that tile and forgets them; the
    // other finer tiles fuse again over what showed.
    void showCellsHiddenFor(const Zelk* fine);
    void keepHolesFor(Zelk* fine, std::vector<uint32_t> cells);
    // What follows this tile leaves with it: its holes, its band.
    void leaveWhatFollows();
    Watch<Zelk> eastNeighbour;
    Watch<Zelk> northNeighbour;
    double viewPosition[3] = {0, 0, 0};
    int rows = 0, cols = 0;
    float cellSize = 0.0f;
    int eyeWindowSize = 2000;
    std::vector<int16_t, UnfilledAllocator<int16_t>> normals;
    std::vector<int16_t*> normalRows;
    // A new level tile's normals are all one: they are written at the
    // first read (a drawing, a playback step), so that a gridder's
    // hundreds of tiles cost no memory for them before they are seen.
    mutable bool levelNormalsPending = false;
    int16_t levelNormal[3] = {0, 0, 32767};
    void fillLevelNormals() const;
    const int16_t* normalRow(int row) const {
        if (levelNormalsPending)
            fillLevelNormals();
        return normalRows[row];
    }

    // Tides: the tile's own, and the ones its per-cell parameters are for.
    Watch<DynamicTides> tides;
    Watch<DynamicTides> tidesOfParameters;
    std::vector<float> tideOffsets, tideMultipliers;

    // Level-of-detail scratch state of the current frame.
    ViewManager* currentView = nullptr;
    float regions[4][4][2] = {};
    int currentRegion = 0;
    int rowMin = 0, rowMax = 0, colMin = 0, colMax = 0;
    Edge leftEdge, rightEdge;
    bool nearEdgeExtrapolated = false;
    bool eyePatchDrawn = false;
    float detailFactor = 1.0f;
    int nearStep = 0, farStep = 0;
    int farBands = 0, farthestStep = 0;
    // Strip state: whether tides colour this strip, and its texture.
    bool stripTides = false;
    TextureMap* stripTexture = nullptr;
    // The scene's tide grid for this strip (its series' current step, when
    // that is a grid); null when the scene has none.
    Zelk* stripTideGrid = nullptr;
    // The scene's tide series while a strip is drawn, or null.
    TimeVaryingObject* stripTideSeries = nullptr;
    double stripOrigin[3] = {0, 0, 0};
    // The scene's planned route while a strip is drawn (null: none), and
    // the scene time then: cells the route reaches later take the tide of
    // that later time.
    NavigationRoute* stripRoute = nullptr;
    double stripNow = 0.0;

    static bool normalsOnTheFly;
    static int drawMode;
    static float interactivityHint;
};
