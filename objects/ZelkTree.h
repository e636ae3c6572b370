// Grids a stream of soundings into a growing mosaic of terrain tiles. Every
// tile is a 101 x 101 grid of the tree's cell size on a lattice of 100
// cells (neighbours share an edge column or row); each sounding updates
// every cell within a square window around it through a gridding rule, and
// each cell keeps its rule's handler, which the tile replays against the
// scene time. Tiles are made on demand, join the tree as children and are
// announced to the scene. The tree writes the whole mosaic as one ZELK
// text grid when the scene saves it by its id.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/scene/ObjectCollection.h"
#include "utilities/Mortal.h"

class QNV_Data;
class XYZPointWA;
class Zelk;

class ZelkTree : public ObjectCollection {
public:
    // Tiles are 101 cells a side; the lattice steps 100 cells.
    static constexpr int kTileCells = 101;
    static constexpr int kLatticeCells = 100;
    // Windows of more cells a side are refused.
    static constexpr int kMaxWindowCells = 1001;
    // Tiles' z origin before any sounding lies below it.
    static constexpr double kInitialOrigin = -5000.0;

    // keepValues: tiles keep each sounding's value as their second layer.
    explicit ZelkTree(bool keepValues);
    ~ZelkTree() override;

    const char* className() const override { return "ZelkTree"; }

    // The rule ("s", "sa", "min" or "swa"; another name grids nothing) and
    // the cell size; 1 with a message for a size that is not finite and
    // above 0. Called before the first point.
    int setPointType(const std::string& type, double cellSize);
    // Whether tiles can keep this cell size (they hold it as a float above
    // 0), and whether a window of half width `radius` fits in the cells a
    // sounding may reach.
    static bool holdsCellSize(double cellSize);
    static bool windowFits(double radius, double cellSize);
    // Grids one sounding (x, y, z) into every cell of the window of half
    // width `radius` around it; time NaN for an untimed sounding, value NaN
    // for none. 1 with a message, and nothing changed, for input that is
    // not finite, a window too large, or a sounding too far from the first;
    // the message goes into refusal when one is given, else to the error
    // stream.
    int addPoint(const double point[3], double radius, double time, float value,
                 std::string* refusal = nullptr);
    // The next tile whose box holds (x, y), newest first; restart begins
    // the search anew. Null when there is none (left).
    Zelk* findTile(double x, double y, bool restart);
    // The tile of the lattice square holding (x, y), made and announced.
    Zelk* createTile(double x, double y);
    // The mosaic for the tree's own id; other ids as every object.
    int saveById(int id, const std::filesystem::path& path) override;
    // The mosaic as one ZELK text grid; 0, or 1 with a message.
    int writeMosaic(const std::filesystem::path& path);

    double getCellSize() const { return cellSize; }
    const std::string& getPointType() const { return pointType; }
    // The z origin of every tile (lowered by whole kilometres below the
    // deepest sounding).
    double getOrigin() const { return zOrigin; }
    // Live tiles, oldest first.
    std::vector<Zelk*> liveTiles() const;

private:
    enum Rule { NONE, MEDIAN, MEAN, SHOALEST, WEIGHTED };
    struct Tile {
        Watch<Zelk> zelk;
        int64_t column, row;  // lattice square
        double x, y;          // its south-west corner, where the tree put it
    };
    static uint64_t keyOf(int64_t column, int64_t row) {
        return (uint64_t(column) << 32) ^ uint64_t(uint32_t(row));
    }
    // The live tile of a lattice square, null when none.
    Zelk* tileAt(int64_t column, int64_t row) const;
    // The lattice square of a position along one axis.
    int64_t latticeIndex(double v, int axis) const;
    // The index in `tiles` of every live tile whose box holds (x, y),
    // newest first.
    void collectTiles(double x, double y, std::vector<size_t>& found) const;
    // The tiles addPoint updates at (x, y): the interior of the last
    // square found, where only its tile can hold the point, answers
    // without a search.
    const std::vector<size_t>& coveringAt(double x, double y);
    void lowerOriginBelow(double z);

    bool keepValues;
    double cellSize = 0.0;
    std::string pointType;
    Rule rule = NONE;
    double originX = 0.0, originY = 0.0;
    double zOrigin = kInitialOrigin;
    // Newest last; a tile a script deleted stays as a dead watch.
    std::vector<Tile> tiles;
    // Lattice square to index in `tiles`.
    std::unordered_map<uint64_t, size_t> lattice;
    // The index of a lattice square's tile; kNoSquare when none. Squares
    // are never dropped; a square whose tile a script deleted gets a new
    // one in createTile, which updates the last square found.
    static constexpr size_t kNoSquare = ~size_t(0);
    size_t squareIndex(uint64_t key) const;
    mutable struct {
        uint64_t key;
        size_t index;
    } lastSquare{0, kNoSquare};
    // The last square whose interior held a point, two cells in from its
    // edges (no neighbour reaches there): its bounds and tile index.
    struct Interior {
        double w, e, s, n;
        size_t index;
    } interior{0, 0, 0, 0, kNoSquare};
    // findTile's search: the tiles holding the point, and how far it got.
    std::vector<size_t> found;
    size_t foundCursor = 0;
    // addPoint's tiles of one window position, kept between calls.
    std::vector<size_t> coveringTiles;
    // The rule's sample, reused for every sounding; the weighted rule's
    // also as itself, for its radius.
    std::unique_ptr<QNV_Data> sample;
    XYZPointWA* weightedSample = nullptr;
};
