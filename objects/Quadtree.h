// Grids soundings into square leaves of a fixed width without knowing the
// survey's extent: the first sounding fixes the grid, and the tree grows a
// level up (doubling the covered square) whenever a sounding falls outside
// it. Leaves hold a gridding rule's handler; higher levels hold the mean of
// their children for coarser drawing. Nodes of one level are linked to
// their four neighbours and filed in rows, so that a level draws row by row
// as a lit surface and the leaf level one row per high-resolution step.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

class QNV_Data;
class QNV_DataHandler;

struct QuadtreeNode {
    enum Quadrant { NORTH_EAST = 0, SOUTH_EAST, SOUTH_WEST, NORTH_WEST };
    // The four child slots of a node above the leaves (null for a leaf,
    // which has none: three quarters of a tree are leaves).
    QuadtreeNode** children = nullptr;
    QuadtreeNode* north = nullptr;
    QuadtreeNode* south = nullptr;
    QuadtreeNode* east = nullptr;
    QuadtreeNode* west = nullptr;
    QuadtreeNode* parent = nullptr;
    QuadtreeNode* rowNext = nullptr;
    double centreX = 0.0, centreY = 0.0;
    double height = 0.0;
    QNV_DataHandler* handler = nullptr;
    int16_t normalX = 0, normalY = 0, normalZ = 32767;
    uint8_t level = 1;
    // Set while the node waits for its height and normal to be brought up
    // to date (see Quadtree::refresh).
    uint8_t stale = 0;
};

struct QuadtreeRow {
    QuadtreeNode* first = nullptr;
    QuadtreeRow* next = nullptr;
    // Nodes filed since the row was last put in order (linked through
    // rowNext, newest first): they join `first` in order of x before the
    // row is next walked, so that filing is no search.
    QuadtreeNode* pending = nullptr;
};

class Quadtree {
public:
    // Levels are 8-bit: a tree has at most this many.
    static constexpr int kMaxLevel = 255;

    // Leaf width finite and above 0, else every insertion is refused.
    explicit Quadtree(double leafWidth);
    ~Quadtree();
    Quadtree(const Quadtree&) = delete;
    Quadtree& operator=(const Quadtree&) = delete;

    // Grids one sounding at (x, y) into its leaf; false with a message for
    // a position that is not finite or would need more than 255 levels.
    bool insert(const QNV_Data& sample, double x, double y);
    // Grids one sounding into every leaf overlapping the box; leaves where
    // it counted for nothing are removed again. False like insert.
    bool insertInBox(const QNV_Data& sample, double x1, double y1, double x2, double y2);
    // The root's level; 0 when empty.
    uint8_t getDepth() const { return root ? root->level : 0; }
    // Draws one level (below the root's) as smooth-shaded triangles; the
    // normals' z is divided by the exaggeration the caller applies.
    void drawLevel(int level, float exaggeration);
    // Draws the next leaf row; moves on for the dominant eye's pass or a
    // mono pass (2). True once the leaf level is drawn completely.
    bool drawNextLeaf(int passCode);

    // --- inspection (every node reached is up to date) ---
    QuadtreeNode* getRoot() const;
    QuadtreeNode* find(double x, double y) const { return findAtLevel(1, x, y); }
    QuadtreeNode* findAtLevel(int level, double x, double y) const;
    double getHalfWidth(int level) const { return halfWidth[level]; }
    // The rows of a level, in the order they were started, each in order
    // of x; null when none.
    QuadtreeRow* firstRow(int level);
    size_t nodeCount() const { return nodes; }
    static size_t nodeBytes() { return sizeof(QuadtreeNode); }

private:
    struct Level {
        QuadtreeRow* rows = nullptr;
        QuadtreeRow* lastRow = nullptr;
        // Row of each centre y, so that filing does not walk the rows.
        std::unordered_map<double, QuadtreeRow*> byY;
        // Rows with pending nodes.
        std::vector<QuadtreeRow*> unsorted;
    };

    // The node of a level holding (x, y), as it stands.
    QuadtreeNode* descend(int level, double x, double y) const;
    QuadtreeNode* newNode(double x, double y, int level, QuadtreeNode* parent);
    void releaseNode(QuadtreeNode* node);
    bool contains(const QuadtreeNode* node, double x, double y) const;
    // Whether growing to hold (x, y) stays within the levels.
    bool reachable(double x, double y) const;
    void grow(double x, double y);
    // The child of a quadrant, made and linked when missing.
    QuadtreeNode* childFor(QuadtreeNode* node, int quadrant);
    void linkNode(QuadtreeNode* node);
    // The same-level node next to the node in a direction ('n', 'e', 's',
    // 'w'), found through the parent's links; null when none.
    QuadtreeNode* neighbourOf(const QuadtreeNode* node, char direction) const;
    QuadtreeNode* linkNeighbour(QuadtreeNode* node, char direction);
    void fileInRow(QuadtreeNode* node);
    // Puts the pending nodes of a level's rows in order.
    void settleRows(int level);
    void removeFromRow(QuadtreeNode* node);
    // Marks the node and its ancestors stale; refreshes when many wait.
    void propagate(QuadtreeNode* node);
    // Brings every stale node's height (its handler's, or its children's
    // mean) and the normals that use it up to date, level by level from
    // the leaves up: the same values as recomputing the whole path after
    // every sounding, once per node however many soundings reached it.
    void refresh() const;
    void computeNormal(QuadtreeNode* node) const;
    void insertBox(QuadtreeNode* node, const QNV_Data& sample, const double box[4]);
    QuadtreeNode* prune(QuadtreeNode* node, const double box[4]);
    void drawRow(QuadtreeNode* first, float exaggeration);
    Level& levelRecord(int level);
    void destroy(QuadtreeNode* node);

    QuadtreeNode* root = nullptr;
    // Index 1 .. 256: half the width of a node of each level.
    double halfWidth[kMaxLevel + 2];
    bool validWidth;
    // Index 1 .. 255; made as levels are first used.
    std::vector<std::unique_ptr<Level>> levels;
    // Nodes and child slots are cut from blocks of whole huge pages (one
    // fault per 2 MB, no heap overhead per item); released ones wait for
    // reuse, chained through their first word.
    struct Slab {
        explicit Slab(size_t bytes) : itemBytes(bytes) {}
        size_t itemBytes;
        std::vector<void*> blocks;
        size_t used = 0;
        void* freed = nullptr;
    };
    static void* take(Slab& slab);
    static void give(Slab& slab, void* item);
    static void releaseSlab(Slab& slab);
    Slab nodeSlab;
    Slab childSlab;
    QuadtreeRow* rowCursor = nullptr;
    size_t nodes = 0;
    // Stale nodes by level (index 1 .. 255), each listed once.
    mutable std::vector<std::vector<QuadtreeNode*>> staleByLevel;
    mutable size_t staleCount = 0;
    mutable int highestStale = 0;
};
