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

// A node record is 48 bytes: millions of them are made, and first touching
// memory is most of the cost of gridding. Links are 32-bit indices into
// the tree's node pool (read through the Quadtree's accessors), and the
// four same-level neighbours are not stored: they are found through the
// parent when asked for.
struct QuadtreeNode {
    enum Quadrant { NORTH_EAST = 0, SOUTH_EAST, SOUTH_WEST, NORTH_WEST };
    double centreX = 0.0, centreY = 0.0;
    double height = 0.0;
    int16_t normalX = 0, normalY = 0, normalZ = 32767;
    uint8_t level = 1;
    // The rule's handler; only leaves hold one.
    QNV_DataHandler* handler() const { return level == 1 ? held.handler : nullptr; }

private:
    friend class Quadtree;
    // Bits of `flags`.
    enum : uint8_t { STALE = 1, NORMAL_DUE = 2 };
    uint8_t flags = 0;
    // A leaf's handler; above the leaves, the index of the node's block of
    // four child indices (three quarters of a tree are leaves).
    union Held {
        QNV_DataHandler* handler;
        uint32_t children;
    } held{nullptr};
    // Indices into the node pool; 0 for none.
    uint32_t parent = 0;
    uint32_t rowNext = 0;
};

struct QuadtreeRow {
    QuadtreeNode* first = nullptr;
    QuadtreeRow* next = nullptr;

private:
    friend class Quadtree;
    // Pool index of `first`.
    uint32_t head = 0;
    // Nodes filed since the row was last put in order (linked through
    // rowNext, newest first): they join the row in order of x before it
    // is next walked, so that filing is no search.
    uint32_t pending = 0;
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
    uint8_t getDepth() const { return root ? at(root)->level : 0; }
    // Draws one level (below the root's) as smooth-shaded triangles; the
    // normals' z is divided by the exaggeration the caller applies.
    void drawLevel(int level, float exaggeration);
    // Draws the next leaf row; moves on for the dominant eye's pass or a
    // mono pass (2). True once the leaf level is drawn completely.
    bool drawNextLeaf(int passCode);
    // Draws the leaves as the leaf level draws them, those alone that lie
    // within a leaf of where the segment from a to b passes (x and y as
    // the tree's): what a pass drawn for one pixel needs of the surface.
    void drawLeavesAlong(const double a[3], const double b[3], float exaggeration);

    // --- inspection (every node reached is up to date) ---
    QuadtreeNode* getRoot() const;
    QuadtreeNode* find(double x, double y) const { return findAtLevel(1, x, y); }
    QuadtreeNode* findAtLevel(int level, double x, double y) const;
    double getHalfWidth(int level) const { return halfWidth[level]; }
    // The rows of a level, in the order they were started, each in order
    // of x; null when none.
    QuadtreeRow* firstRow(int level);
    size_t nodeCount() const { return nodes; }
    // A node's relatives (null when none): its parent, the child of a
    // quadrant, the next node of its row, and the same-level nodes one
    // node width away.
    QuadtreeNode* parent(const QuadtreeNode* node) const { return at(node->parent); }
    QuadtreeNode* child(const QuadtreeNode* node, int quadrant) const;
    QuadtreeNode* rowNext(const QuadtreeNode* node) const { return at(node->rowNext); }
    QuadtreeNode* north(const QuadtreeNode* node) const { return neighbourOf(node, 'n'); }
    QuadtreeNode* south(const QuadtreeNode* node) const { return neighbourOf(node, 's'); }
    QuadtreeNode* east(const QuadtreeNode* node) const { return neighbourOf(node, 'e'); }
    QuadtreeNode* west(const QuadtreeNode* node) const { return neighbourOf(node, 'w'); }
    static size_t nodeBytes() { return sizeof(QuadtreeNode); }

private:
    struct Level {
        QuadtreeRow* rows = nullptr;
        QuadtreeRow* lastRow = nullptr;
        // Row of each centre y, so that filing does not walk the rows.
        std::unordered_map<double, QuadtreeRow*> byY;
        // The row filed into last: soundings arrive along lines, so the
        // next node mostly joins it.
        QuadtreeRow* lastFiled = nullptr;
        double lastFiledY = 0.0;
        // Rows with pending nodes.
        std::vector<QuadtreeRow*> unsorted;
    };

    // Items cut from blocks of whole huge pages (one fault per 2 MB, no
    // heap overhead per item) and named by 32-bit indices; released ones
    // wait for reuse, chained through their first word. Index 0 is none.
    struct Pool {
        Pool(size_t bytes, int shift) : itemBytes(bytes), chunkShift(shift) {}
        size_t itemBytes;
        int chunkShift;
        std::vector<char*> chunks;
        uint32_t used = 1;
        uint32_t freed = 0;
        char* item(uint32_t index) const {
            return chunks[index >> chunkShift] + size_t(index & ((1u << chunkShift) - 1)) * itemBytes;
        }
    };
    static uint32_t take(Pool& pool);
    static void give(Pool& pool, uint32_t index);
    static void releasePool(Pool& pool);

    QuadtreeNode* at(uint32_t index) const {
        return index ? reinterpret_cast<QuadtreeNode*>(nodePool.item(index)) : nullptr;
    }
    uint32_t* slots(const QuadtreeNode* node) const {
        return reinterpret_cast<uint32_t*>(childPool.item(node->held.children));
    }
    // The node of a level holding (x, y), as it stands.
    uint32_t descend(int level, double x, double y) const;
    // The leaf holding (x, y), made with its ancestors when missing.
    uint32_t leafFor(double x, double y);
    uint32_t newNode(double x, double y, int level, uint32_t parent);
    void releaseNode(uint32_t index);
    bool contains(const QuadtreeNode* node, double x, double y) const {
        const double h = halfWidth[node->level];
        return x >= node->centreX - h && x < node->centreX + h && y >= node->centreY - h && y < node->centreY + h;
    }
    // Whether growing to hold (x, y) stays within the levels.
    bool reachable(double x, double y) const;
    void grow(double x, double y);
    // Whether a new node's centre and edges are exact sums (see
    // exactLattice).
    void checkLattice(const QuadtreeNode* node, double parentX, double parentY, double dx, double dy);
    // The child of a quadrant, made and filed when missing.
    uint32_t childFor(uint32_t node, int quadrant);
    QuadtreeNode* neighbourOf(const QuadtreeNode* node, char direction) const;
    void fileInRow(uint32_t node);
    // Puts the pending nodes of a level's rows in order.
    void settleRows(int level);
    void setHead(QuadtreeRow* row, uint32_t node) {
        row->head = node;
        row->first = at(node);
    }
    void removeFromRow(uint32_t node);
    // Marks the node and its ancestors stale; refreshes when many wait.
    void propagate(QuadtreeNode* node);
    // Brings every stale node's height (its handler's, or its children's
    // mean) and the normals that use it up to date, level by level from
    // the leaves up: the same values as recomputing the whole path after
    // every sounding, once per node however many soundings reached it.
    void refresh() const;
    void computeNormal(QuadtreeNode* node) const;
    void accumulateAt(QuadtreeNode* leaf, const QNV_Data& sample);
    void insertBox(uint32_t node, const QNV_Data& sample, const double box[4]);
    uint32_t prune(uint32_t node, const double box[4]);
    void drawRow(QuadtreeNode* first, float exaggeration);
    // The triangles of a node and its south and east neighbours.
    void drawTriangles(QuadtreeNode* node, double normalDivisor);
    // The leaves below the node whose squares, a leaf wider on every side,
    // the segment's x and y pass over.
    void leavesAlong(uint32_t node, const double a[3], const double b[3],
                     std::vector<QuadtreeNode*>& found) const;
    Level& levelRecord(int level);
    void destroy(uint32_t node);

    uint32_t root = 0;
    // Index 1 .. 256: half the width of a node of each level.
    double halfWidth[kMaxLevel + 2];
    bool validWidth;
    // True while every centre and edge made so far is an exact sum: the
    // squares then nest exactly, and a sounding may be looked for from
    // the last leaf upwards instead of from the root with the same result.
    bool exactLattice = true;
    uint32_t lastLeaf = 0;
    // Index 1 .. 255; made as levels are first used.
    std::vector<std::unique_ptr<Level>> levels;
    Pool nodePool;
    Pool childPool;
    QuadtreeRow* rowCursor = nullptr;
    size_t nodes = 0;
    // Stale nodes by level (index 1 .. 255), each listed once.
    mutable std::vector<std::vector<QuadtreeNode*>> staleByLevel;
    mutable std::vector<QuadtreeNode*> normalsDue;
    mutable size_t staleCount = 0;
    mutable int highestStale = 0;
    // The leaves' lowest and highest heights, looked for again after a
    // refresh changed any.
    mutable bool heightRangeStale = true;
    double lowestLeaf = 0.0, highestLeaf = 0.0;
};
