/*
 * Grids soundings into square leaf cells and keeps coarser levels above them, with heights
 * averaged from their children, for drawing as triangles. An insertion grows the root until it
 * covers the position, walks or builds the path down to the leaf, feeds the leaf's handler and
 * marks the path stale. Heights and normals are worked out later by refresh, before a lookup or a
 * level is drawn. Nodes live in pools and name each other by index, 0 meaning none. Each level
 * also threads its nodes into rows of equal centreY, which the drawing passes walk.
 */
#include "objects/Quadtree.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/base/ProgramWide.h"
#include "objects/QNV_Data.h"
#include "utilities/LargeArrayAllocator.h"

namespace {

// Boxes wider than this many leaves a side are refused.
constexpr double kMaxBoxLeaves = 1001.0;

// Stale nodes waiting at most: the list stays small in memory.
constexpr size_t kMostStale = 1 << 16;

// Items a pool block holds, as a power of two: 131,072 nodes make 6 MB
// (three huge pages), as many child blocks 2 MB.
constexpr int kChunkShift = 17;

// A node's four child indices.
constexpr size_t kChildBytes = 4 * sizeof(uint32_t);
static_assert(std::is_trivially_destructible_v<QuadtreeNode>, "blocks are released without destroying nodes");
static_assert(sizeof(QuadtreeNode) == 48, "a node record is meant to stay at 48 bytes");

// Under AddressSanitizer pool blocks come from the heap: the leak checker
// then sees the handlers the nodes hold (it does not look into mappings
// of our own), and reads past a block are caught.
#if defined(__SANITIZE_ADDRESS__)
#define POOL_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POOL_FROM_HEAP 1
#endif
#endif

char* allocateChunk(size_t bytes) {
#ifdef POOL_FROM_HEAP
    return static_cast<char*>(::operator new(bytes));
#else
    return static_cast<char*>(allocateLargeArray(bytes));
#endif
}

// The size must be the one the chunk was allocated with; take and releasePool both compute it as
// itemBytes << chunkShift.
void releaseChunk(char* chunk, size_t bytes) {
#ifdef POOL_FROM_HEAP
    (void)bytes;
    ::operator delete(chunk);
#else
    releaseLargeArray(chunk, bytes);
#endif
}

// Truncates toward zero and clamps to the range of a short, so 16383.5 gives 16383 and 65534 gives
// 32767 instead of wrapping round.
int16_t toShort(double v) { return static_cast<int16_t>(std::clamp(std::trunc(v), -32768.0, 32767.0)); }

// Whether a + b is exact (the rounding error of the sum is 0).
bool exactSum(double a, double b) {
    // The sum is split back into the parts that came from a and b, and what each lost is added up.
    // With a = 1e16 and b = 1 the sum rounds to 1e16, bb is 0 and the lost 1 shows up, so the
    // result is false. The operations must run as written: a compiler allowed to reassociate them
    // would reduce the error to 0.
    const double s = a + b;
    const double bb = s - a;
    return (a - (s - bb)) + (b - bb) == 0.0;
}

// A point on a centre line belongs to the east or north side. This matches the squares, which
// include their west and south edges and exclude the other two, so a point has one quadrant.
int quadrantOf(const QuadtreeNode* node, double x, double y) {
    const bool west = x < node->centreX, south = y < node->centreY;
    return west ? (south ? QuadtreeNode::SOUTH_WEST : QuadtreeNode::NORTH_WEST)
                : (south ? QuadtreeNode::SOUTH_EAST : QuadtreeNode::NORTH_EAST);
}

}  // namespace

Quadtree::Quadtree(double leafWidth)
    : nodePool(sizeof(QuadtreeNode), kChunkShift), childPool(kChildBytes, kChunkShift) {
    // A refused width leaves every half width at 0, and both insertion calls then turn soundings
    // away, so the tree stays empty.
    validWidth = std::isfinite(leafWidth) && leafWidth > 0.0;
    halfWidth[0] = 0.0;
    halfWidth[1] = validWidth ? leafWidth / 2 : 0.0;
    // Level 1 is the leaves and each level doubles the width: for leaves 1 wide the half widths
    // are 0.5, 1, 2 and so on. The entry one above a level is therefore that level's full width,
    // which computeNormal uses, and the table needs an entry past kMaxLevel.
    for (int level = 1; level <= kMaxLevel; ++level)
        halfWidth[level + 1] = 2 * halfWidth[level];
    if (!validWidth)
        std::fprintf(stderr, "Quadtree leaf width %g refused: a finite width above 0 is needed\n", leafWidth);
    levels.resize(kMaxLevel + 1);
    staleByLevel.resize(kMaxLevel + 1);
    std::fprintf(stderr, "Node size: %zu\n", sizeof(QuadtreeNode));
}

Quadtree::~Quadtree() {
    // Handlers are reached through the nodes, so they are deleted before the pools that hold the
    // nodes are released.
    destroy(root);
    releasePool(nodePool);
    releasePool(childPool);
    for (auto& level : levels)
        if (level)
            for (QuadtreeRow* row = level->rows; row;) {
                QuadtreeRow* next = row->next;
                delete row;
                row = next;
            }
}

// Deletes only the handlers, which hang from the leaves. The node records and child blocks go with
// their chunks in releasePool.
void Quadtree::destroy(uint32_t index) {
    QuadtreeNode* node = at(index);
    if (!node)
        return;
    if (node->level == 1) {
        delete node->held.handler;
        return;
    }
    for (int q = 0; q < 4; ++q)
        destroy(slots(node)[q]);
}

// Hands out the most recently freed item, else the next unused one. A freed item stores the index
// of the next free one in its own first bytes, so the free list needs no memory of its own.
// Contents are left as they were: newNode initialises both kinds of item.
uint32_t Quadtree::take(Pool& pool) {
    if (const uint32_t index = pool.freed) {
        std::memcpy(&pool.freed, pool.item(index), sizeof pool.freed);
        return index;
    }
    // Out of indices means out of memory long before: 2^32 nodes.
    if (pool.used == UINT32_MAX)
        throw std::bad_alloc();
    const uint32_t index = pool.used;
    // The high bits of an index pick the chunk and the low bits the place in it: with a shift of
    // 17, index 131072 is the first item of the second chunk. Chunks are added but never moved, so
    // node pointers stay valid while new nodes are made.
    if ((index >> pool.chunkShift) >= pool.chunks.size()) {
        // Room in the list is made first, so that push_back cannot fail after the chunk was
        // allocated and lose it.
        pool.chunks.reserve(pool.chunks.size() + 1);
        pool.chunks.push_back(allocateChunk(pool.itemBytes << pool.chunkShift));
    }
    ++pool.used;
    return index;
}

void Quadtree::give(Pool& pool, uint32_t index) {
    std::memcpy(pool.item(index), &pool.freed, sizeof pool.freed);
    pool.freed = index;
}

void Quadtree::releasePool(Pool& pool) {
    for (char* chunk : pool.chunks)
        releaseChunk(chunk, pool.itemBytes << pool.chunkShift);
    pool.chunks.clear();
    // Numbering restarts at 1 because index 0 stands for no item.
    pool.used = 1;
    pool.freed = 0;
}

Quadtree::Level& Quadtree::levelRecord(int level) {
    if (!levels[level])
        levels[level] = std::make_unique<Level>();
    return *levels[level];
}

// Rows come in the order they were created, not by y. Heights, normals and the x order within the
// rows are brought up to date first, so a caller can walk them as they are.
QuadtreeRow* Quadtree::firstRow(int level) {
    refresh();
    if (level < 1 || level > kMaxLevel || !levels[level])
        return nullptr;
    settleRows(level);
    return levels[level]->rows;
}

// Makes the record only: the caller links it into its parent or makes it the root, and files it in
// a row. What held contains depends on the level, a handler at level 1 and the index of a child
// block above, so code must test the level before reading it.
uint32_t Quadtree::newNode(double x, double y, int level, uint32_t parent) {
    const uint32_t index = take(nodePool);
    auto* node = new (at(index)) QuadtreeNode();
    if (level > 1) {
        node->held.children = take(childPool);
        std::fill(slots(node), slots(node) + 4, 0u);
    }
    node->centreX = x;
    node->centreY = y;
    node->level = static_cast<uint8_t>(level);
    node->parent = parent;
    ++nodes;
    return index;
}

// The node must already be out of its row and have no children left. The stale lists hold raw node
// pointers, so they must be empty of it as well; insertInBox refreshes before it prunes.
void Quadtree::releaseNode(uint32_t index) {
    QuadtreeNode* node = at(index);
    if (node->level == 1) {
        delete node->held.handler;
        node->held.handler = nullptr;
    } else {
        give(childPool, node->held.children);
    }
    give(nodePool, index);
    --nodes;
    // Otherwise leafFor would start its climb from a freed record.
    if (lastLeaf == index)
        lastLeaf = 0;
}

// Checks that the centre and the four edges of a new node were computed without rounding. One
// inexact node clears exactLattice for good, and leafFor then descends from the root each time.
void Quadtree::checkLattice(const QuadtreeNode* node, double parentX, double parentY, double dx, double dy) {
    const double h = halfWidth[node->level];
    exactLattice = exactLattice && exactSum(parentX, dx) && exactSum(parentY, dy) && exactSum(node->centreX, h) &&
                   exactSum(node->centreX, -h) && exactSum(node->centreY, h) && exactSum(node->centreY, -h);
}

QuadtreeNode* Quadtree::getRoot() const {
    refresh();
    return at(root);
}

QuadtreeNode* Quadtree::findAtLevel(int level, double x, double y) const {
    refresh();
    return at(descend(level, x, y));
}

QuadtreeNode* Quadtree::child(const QuadtreeNode* node, int quadrant) const {
    if (node->level == 1 || quadrant < 0 || quadrant > 3)
        return nullptr;
    return at(slots(node)[quadrant]);
}

// Returns 0 when the point is outside the root, the level is above the root's, or the path meets
// an empty quadrant. No nodes are made.
uint32_t Quadtree::descend(int level, double x, double y) const {
    if (!root || !contains(at(root), x, y))
        return 0;
    uint32_t index = root;
    while (index) {
        const QuadtreeNode* node = at(index);
        if (node->level == level)
            return index;
        if (node->level < level || node->level == 1)
            return 0;
        index = slots(node)[quadrantOf(node, x, y)];
    }
    return 0;
}

// Repeats the steps of grow on numbers alone, so that a point too far away is refused before the
// tree is changed. With leaves 1 wide and a level 1 root at (0, 0), the point (2, 0) moves the
// centre to (0.5, 0.5) and then (1.5, 1.5), whose level 3 square spans -0.5 to 3.5 and holds it.
bool Quadtree::reachable(double x, double y) const {
    if (!root)
        return true;
    const QuadtreeNode* top = at(root);
    double cx = top->centreX, cy = top->centreY;
    for (int level = top->level;; ++level) {
        const double h = halfWidth[level];
        if (x >= cx - h && x < cx + h && y >= cy - h && y < cy + h)
            return true;
        if (level >= kMaxLevel || !std::isfinite(halfWidth[level + 1]))
            return false;
        cx += x < cx ? -h : h;
        cy += y < cy ? -h : h;
    }
}

// Puts new roots above the old one, each doubling the square toward the point. There must be a
// root already, and the loop has no level limit of its own: callers ask reachable first.
void Quadtree::grow(double x, double y) {
    while (!contains(at(root), x, y)) {
        const uint32_t oldIndex = root;
        QuadtreeNode* old = at(oldIndex);
        const double h = halfWidth[old->level];
        const double cx = old->centreX, cy = old->centreY;
        const bool west = x < cx, south = y < cy;
        const double dx = west ? -h : h, dy = south ? -h : h;
        const uint32_t topIndex = newNode(cx + dx, cy + dy, old->level + 1, 0);
        QuadtreeNode* top = at(topIndex);
        checkLattice(top, cx, cy, dx, dy);
        // With the old root as its only child, the mean of the new root's children is that child's
        // height.
        top->height = old->height;
        // The old root is the quadrant facing away from the point.
        const int q = west ? (south ? QuadtreeNode::NORTH_EAST : QuadtreeNode::SOUTH_EAST)
                           : (south ? QuadtreeNode::NORTH_WEST : QuadtreeNode::SOUTH_WEST);
        slots(top)[q] = oldIndex;
        old->parent = topIndex;
        // The links and the root are in place before propagate is called, because propagate may
        // refresh at once and follow them.
        root = topIndex;
        fileInRow(topIndex);
        // A stale old root leaves its copied height stale as well.
        if (old->flags & QuadtreeNode::STALE)
            propagate(top);
    }
}

uint32_t Quadtree::childFor(uint32_t index, int q) {
    QuadtreeNode* node = at(index);
    if (const uint32_t child = slots(node)[q])
        return child;
    // A child's centre lies half a child's width from its parent's centre on each axis, so the
    // sign of the offset alone tells the quadrant.
    const double h = halfWidth[node->level - 1];
    const double dx = (q == QuadtreeNode::NORTH_EAST || q == QuadtreeNode::SOUTH_EAST) ? h : -h;
    const double dy = (q == QuadtreeNode::NORTH_EAST || q == QuadtreeNode::NORTH_WEST) ? h : -h;
    const uint32_t child = newNode(node->centreX + dx, node->centreY + dy, node->level - 1, index);
    slots(node)[q] = child;
    checkLattice(at(child), node->centreX, node->centreY, dx, dy);
    fileInRow(child);
    return child;
}

uint32_t Quadtree::leafFor(double x, double y) {
    uint32_t start = root;
    // Soundings arrive along lines: the leaf of the last one, or an
    // ancestor a level or two up, mostly holds the next.
    if (exactLattice && lastLeaf) {
        // The climb is used only on an exact lattice: if edges were rounded, a square containing
        // the point might not be on the path that quadrantOf takes from the root, and one position
        // could reach two leaves.
        uint32_t n = lastLeaf;
        while (n && !contains(at(n), x, y))
            n = at(n)->parent;
        if (n)
            start = n;
    }
    if (!contains(at(root), x, y)) {
        grow(x, y);
        start = root;
    }
    uint32_t node = start;
    while (at(node)->level > 1)
        node = childFor(node, quadrantOf(at(node), x, y));
    lastLeaf = node;
    return node;
}

// A south-west child finds its north neighbour as the north-west sibling. A north-west child asks
// for the parent's own north neighbour and takes that node's south-west child, so the search
// climbs only as far as the shared ancestor. The result is null at the edge of the tree or where
// the quadrant is empty.
QuadtreeNode* Quadtree::neighbourOf(const QuadtreeNode* node, char direction) const {
    const QuadtreeNode* parent = at(node->parent);
    if (!parent)
        return nullptr;
    const bool east = node->centreX > parent->centreX, north = node->centreY > parent->centreY;
    // Within the parent the neighbour is a sibling; across its edge, a
    // child of the parent's neighbour.
    const QuadtreeNode* holder = parent;
    bool e = east, n = north;
    switch (direction) {
    case 'n':
        if (north)
            holder = neighbourOf(parent, 'n');
        n = !north;
        break;
    case 's':
        if (!north)
            holder = neighbourOf(parent, 's');
        n = !north;
        break;
    case 'e':
        if (east)
            holder = neighbourOf(parent, 'e');
        e = !east;
        break;
    default:
        if (!east)
            holder = neighbourOf(parent, 'w');
        e = !east;
        break;
    }
    if (!holder)
        return nullptr;
    const int q = e ? (n ? QuadtreeNode::NORTH_EAST : QuadtreeNode::SOUTH_EAST)
                    : (n ? QuadtreeNode::NORTH_WEST : QuadtreeNode::SOUTH_WEST);
    QuadtreeNode* found = at(slots(holder)[q]);
    // For very large coordinates an offset can round away, leaving a child's centre equal to its
    // parent's. The side read from the centres is then wrong and the search can arrive back at the
    // node itself.
    return found == node ? nullptr : found;
}

// Adds a node to its row in constant time, leaving the x order to settleRows. The first node of a
// row is its ordered list; later ones go on the pending list. Both lists are linked through
// rowNext, so a node may be on one of them only.
void Quadtree::fileInRow(uint32_t index) {
    QuadtreeNode* node = at(index);
    Level& level = levelRecord(node->level);
    QuadtreeRow* row = nullptr;
    // Nodes made one after another often share a row, which saves the lookup.
    if (level.lastFiled && level.lastFiledY == node->centreY) {
        row = level.lastFiled;
    } else if (const auto found = level.byY.find(node->centreY); found != level.byY.end()) {
        row = found->second;
    }
    if (!row) {
        row = new QuadtreeRow();
        setHead(row, index);
        if (level.lastRow)
            level.lastRow->next = row;
        else
            level.rows = row;
        level.lastRow = row;
        level.byY.emplace(node->centreY, row);
    } else {
        if (!row->pending)
            level.unsorted.push_back(row);
        node->rowNext = row->pending;
        row->pending = index;
    }
    level.lastFiled = row;
    level.lastFiledY = node->centreY;
}

void Quadtree::settleRows(int levelNumber) {
    if (levelNumber < 1 || levelNumber > kMaxLevel || !levels[levelNumber])
        return;
    Level& level = *levels[levelNumber];
    std::vector<std::pair<double, uint32_t>> joining;
    // Removals can leave a listed row with nothing pending, and a later filing can then list it
    // twice. Both are harmless: the merge just links the ordered nodes again.
    for (QuadtreeRow* row : level.unsorted) {
        joining.clear();
        for (uint32_t n = row->pending; n; n = at(n)->rowNext)
            joining.emplace_back(at(n)->centreX, n);
        row->pending = 0;
        std::sort(joining.begin(), joining.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        // Merged into the ordered nodes in one walk.
        uint32_t merged = 0;
        // The tail points at the link to fill next, starting with a local head, so the first node
        // needs no special case. Ordered nodes at x 1 and 5 with 3 and 7 joining come out as 1, 3,
        // 5, 7.
        uint32_t* tail = &merged;
        uint32_t ordered = row->head;
        size_t k = 0;
        while (ordered || k < joining.size()) {
            uint32_t next;
            if (k < joining.size() && (!ordered || joining[k].first < at(ordered)->centreX)) {
                next = joining[k++].second;
            } else {
                next = ordered;
                // The walk steps on before the node's link becomes the tail and is overwritten.
                // The links of the joining nodes can be overwritten freely, since their indices
                // were copied out above.
                ordered = at(ordered)->rowNext;
            }
            *tail = next;
            tail = &at(next)->rowNext;
        }
        *tail = 0;
        setHead(row, merged);
    }
    level.unsorted.clear();
}

void Quadtree::removeFromRow(uint32_t index) {
    QuadtreeNode* node = at(index);
    Level& level = levelRecord(node->level);
    const auto found = level.byY.find(node->centreY);
    if (found == level.byY.end())
        return;
    QuadtreeRow* row = found->second;
    // Unlinked from whichever list holds it: the ordered nodes or those
    // still pending.
    auto unlink = [&](uint32_t* link) {
        for (; *link; link = &at(*link)->rowNext)
            if (*link == index) {
                *link = node->rowNext;
                return true;
            }
        return false;
    };
    // The search runs on a copy of the head, and setHead stores the result if the node was found
    // there.
    uint32_t head = row->head;
    if (unlink(&head))
        setHead(row, head);
    else
        unlink(&row->pending);
    node->rowNext = 0;
    if (row->head || row->pending)
        return;
    // The row is empty: it leaves the level, and a leaf pass standing on
    // it moves on.
    level.unsorted.erase(std::remove(level.unsorted.begin(), level.unsorted.end(), row), level.unsorted.end());
    QuadtreeRow* previous = nullptr;
    for (QuadtreeRow* r = level.rows; r && r != row; r = r->next)
        previous = r;
    if (previous)
        previous->next = row->next;
    else
        level.rows = row->next;
    if (level.lastRow == row)
        level.lastRow = previous;
    // The row is about to be deleted, so the shortcut of fileInRow must forget it.
    if (level.lastFiled == row)
        level.lastFiled = nullptr;
    if (rowCursor == row)
        rowCursor = row->next;
    level.byY.erase(found);
    delete row;
}

void Quadtree::computeNormal(QuadtreeNode* node) const {
    // Straight up is the answer whenever a neighbour is missing or the slope cannot be computed,
    // as with a NaN height.
    node->normalX = node->normalY = 0;
    node->normalZ = 32767;
    // The south and east neighbours as neighbourOf finds them, the parent
    // read once: a sibling within the parent, else a child of the
    // parent's neighbour.
    const QuadtreeNode* parent = at(node->parent);
    if (!parent)
        return;
    const bool east = node->centreX > parent->centreX, north = node->centreY > parent->centreY;
    const QuadtreeNode* southHolder = north ? parent : neighbourOf(parent, 's');
    if (!southHolder)
        return;
    // In the holder, the quadrant on the node's side of x, on the other
    // side of y from the node's own.
    const QuadtreeNode* south = at(slots(southHolder)[north ? (east ? QuadtreeNode::SOUTH_EAST : QuadtreeNode::SOUTH_WEST)
                                                            : (east ? QuadtreeNode::NORTH_EAST : QuadtreeNode::NORTH_WEST)]);
    if (!south || south == node)
        return;
    const QuadtreeNode* eastHolder = east ? neighbourOf(parent, 'e') : parent;
    if (!eastHolder)
        return;
    const QuadtreeNode* eastNode = at(slots(eastHolder)[east ? (north ? QuadtreeNode::NORTH_WEST : QuadtreeNode::SOUTH_WEST)
                                                             : (north ? QuadtreeNode::NORTH_EAST : QuadtreeNode::SOUTH_EAST)]);
    if (!eastNode || eastNode == node)
        return;
    // The normal of a surface is (-dz/dx, -dz/dy, 1), here multiplied by the cell width w. An east
    // neighbour 1 lower, a level south one and w = 1 give dx = 1, dy = 0 and a length of 1.414,
    // stored as (23169, 0, 23169).
    const double dx = node->height - eastNode->height;
    const double dy = south->height - node->height;
    const double w = halfWidth[node->level + 1];
    const double len = std::sqrt(dx * dx + dy * dy + w * w);
    if (!std::isfinite(len) || len <= 0.0)
        return;
    node->normalX = toShort(32767.0 * dx / len);
    node->normalY = toShort(32767.0 * dy / len);
    node->normalZ = toShort(32767.0 * w / len);
}

// Marks the node and its ancestors for recalculation. The climb stops at the first stale node, so
// repeated soundings in one cell cost a single test. The handler must have its sample before this
// is called, since the refresh at the end may read it.
void Quadtree::propagate(QuadtreeNode* node) {
    // Ancestors of a stale node are stale already.
    for (QuadtreeNode* n = node; n && !(n->flags & QuadtreeNode::STALE); n = at(n->parent)) {
        n->flags |= QuadtreeNode::STALE;
        staleByLevel[n->level].push_back(n);
        highestStale = std::max<int>(highestStale, n->level);
        ++staleCount;
    }
    // A bounded list: refreshing early gives the same values.
    if (staleCount >= kMostStale)
        refresh();
}

void Quadtree::refresh() const {
    if (!staleCount)
        return;
    heightRangeStale = true;
    auto due = [this](QuadtreeNode* n) {
        if (!(n->flags & QuadtreeNode::NORMAL_DUE)) {
            n->flags |= QuadtreeNode::NORMAL_DUE;
            normalsDue.push_back(n);
        }
    };
    // Goes from the leaves up, so that the children's heights are final when a coarser level
    // averages them.
    for (int level = 1; level <= highestStale; ++level) {
        std::vector<QuadtreeNode*>& stale = staleByLevel[level];
        // A level's heights first: its normals read its neighbours'.
        for (QuadtreeNode* n : stale) {
            if (n->level == 1) {
                if (n->held.handler)
                    n->height = n->held.handler->height();
            } else {
                // The mean of the children present, not weighted by the leaves below them:
                // children at 2 and 4 give 3 even if one covers a single leaf and the other many.
                double sum = 0.0;
                int count = 0;
                const uint32_t* children = slots(n);
                for (int q = 0; q < 4; ++q)
                    if (const QuadtreeNode* child = at(children[q])) {
                        sum += child->height;
                        ++count;
                    }
                if (count)
                    n->height = sum / count;
            }
        }
        // A height changes its own normal and those of the nodes north
        // and west of it: each once, however many changed heights it reads.
        for (QuadtreeNode* n : stale) {
            due(n);
            if (QuadtreeNode* north = neighbourOf(n, 'n'))
                due(north);
            if (QuadtreeNode* west = neighbourOf(n, 'w'))
                due(west);
            n->flags &= ~QuadtreeNode::STALE;
        }
        for (QuadtreeNode* n : normalsDue) {
            computeNormal(n);
            n->flags &= ~QuadtreeNode::NORMAL_DUE;
        }
        normalsDue.clear();
        stale.clear();
    }
    staleCount = 0;
    highestStale = 0;
}

// The first sample to reach a leaf settles its gridding rule, as later ones go to the handler that
// sample made. If the sample makes no handler, the leaf keeps its height.
void Quadtree::accumulateAt(QuadtreeNode* leaf, const QNV_Data& sample) {
    // Only leaves hold handlers: coarser levels are their children's mean.
    if (!leaf->held.handler)
        leaf->held.handler = sample.createHandler(leaf->centreX, leaf->centreY);
    if (leaf->held.handler)
        leaf->held.handler->accumulate(sample);
    propagate(leaf);
}

bool Quadtree::insert(const QNV_Data& sample, double x, double y) {
    if (!validWidth || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(sample.z)) {
        std::fprintf(stderr, "Sounding refused by the quadtree: position and height must be finite\n");
        return false;
    }
    if (!root) {
        // The first sounding becomes the centre of the first leaf and so fixes the lattice: with
        // leaves 1 wide and a first x of 10.3, other centres fall at 9.3, 11.3 and so on, up to
        // rounding.
        root = newNode(x, y, 1, 0);
        QuadtreeNode* node = at(root);
        checkLattice(node, x, y, 0.0, 0.0);
        node->held.handler = sample.createHandler(x, y);
        if (QNV_DataHandler* handler = node->held.handler) {
            handler->accumulate(sample);
            // A lone leaf has no parent or neighbours to inform, so its height is set here instead
            // of being marked stale.
            node->height = handler->height();
        }
        fileInRow(root);
        lastLeaf = root;
        return true;
    }
    if (!contains(at(root), x, y) && !reachable(x, y)) {
        std::fprintf(stderr, "Sounding refused by the quadtree: %g %g needs more than %d levels\n", x, y, kMaxLevel);
        return false;
    }
    accumulateAt(at(leafFor(x, y)), sample);
    return true;
}

// Gives the sample to the leaves the box overlaps, making those that are missing. The box holds
// west, south, east and north in that order. The node is known to overlap the box, so only its
// centre lines need testing; a box that ends exactly on one does not enter the far side.
void Quadtree::insertBox(uint32_t index, const QNV_Data& sample, const double box[4]) {
    QuadtreeNode* node = at(index);
    if (node->level == 1) {
        accumulateAt(node, sample);
        return;
    }
    const double cx = node->centreX, cy = node->centreY;
    if (box[0] < cx) {
        if (box[3] > cy)
            insertBox(childFor(index, QuadtreeNode::NORTH_WEST), sample, box);
        if (box[1] < cy)
            insertBox(childFor(index, QuadtreeNode::SOUTH_WEST), sample, box);
    }
    if (box[2] > cx) {
        if (box[3] > cy)
            insertBox(childFor(index, QuadtreeNode::NORTH_EAST), sample, box);
        if (box[1] < cy)
            insertBox(childFor(index, QuadtreeNode::SOUTH_EAST), sample, box);
    }
}

// Removes leaves in the box that have no estimate, then parents left without children, taking the
// same quadrants as insertBox. It returns the index, or 0 if the node is gone, and the caller must
// store that back in its link.
uint32_t Quadtree::prune(uint32_t index, const double box[4]) {
    QuadtreeNode* node = at(index);
    if (node->level > 1) {
        const double cx = node->centreX, cy = node->centreY;
        uint32_t* children = slots(node);
        auto visit = [&](int q) {
            if (children[q])
                children[q] = prune(children[q], box);
        };
        if (box[0] < cx) {
            if (box[3] > cy)
                visit(QuadtreeNode::NORTH_WEST);
            if (box[1] < cy)
                visit(QuadtreeNode::SOUTH_WEST);
        }
        if (box[2] > cx) {
            if (box[3] > cy)
                visit(QuadtreeNode::NORTH_EAST);
            if (box[1] < cy)
                visit(QuadtreeNode::SOUTH_EAST);
        }
        if (children[0] || children[1] || children[2] || children[3])
            return index;
    } else {
        // A NaN height means that the samples so far gave no estimate, so the handler and what it
        // had gathered are dropped.
        if (node->held.handler && std::isnan(node->held.handler->height())) {
            delete node->held.handler;
            node->held.handler = nullptr;
        }
        if (node->held.handler)
            return index;
    }
    // The row is fixed first: releasing the node overwrites the start of its record with the
    // free-list link.
    removeFromRow(index);
    releaseNode(index);
    return 0;
}

bool Quadtree::insertInBox(const QNV_Data& sample, double x1, double y1, double x2, double y2) {
    const double leaf = 2 * halfWidth[1];
    if (!validWidth || !std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2) ||
        !std::isfinite(sample.z) || x2 < x1 || y2 < y1) {
        std::fprintf(stderr, "Sounding refused by the quadtree: the box must be finite and ordered\n");
        return false;
    }
    // Bounds the work of one sounding: with leaves 0.5 wide, a box 600 wide spans 1200 leaves and
    // is refused.
    if ((x2 - x1) / leaf > kMaxBoxLeaves || (y2 - y1) / leaf > kMaxBoxLeaves) {
        std::fprintf(stderr, "Sounding refused by the quadtree: a box of more than %g leaves a side\n",
                     kMaxBoxLeaves);
        return false;
    }
    if (!root) {
        const double cx = (x2 - x1) / 2 + x1, cy = (y2 - y1) / 2 + y1;
        root = newNode(cx, cy, 1, 0);
        checkLattice(at(root), cx, cy, 0.0, 0.0);
        fileInRow(root);
    }
    if (!reachable(x1, y1) || !reachable(x2, y2)) {
        std::fprintf(stderr, "Sounding refused by the quadtree: the box needs more than %d levels\n", kMaxLevel);
        return false;
    }
    {
        // Covering two opposite corners covers the box. The root is read again for the second
        // corner because the first may have replaced it, and growing keeps the old square inside
        // the new one.
        const QuadtreeNode* top = at(root);
        const double h = halfWidth[top->level];
        if (x1 < top->centreX - h || y1 < top->centreY - h)
            grow(x1, y1);
    }
    {
        const QuadtreeNode* top = at(root);
        const double h = halfWidth[top->level];
        if (x2 > top->centreX + h || y2 > top->centreY + h)
            grow(x2, y2);
    }
    const double box[4] = {x1, y1, x2, y2};
    insertBox(root, sample, box);
    // Pruning reads the heights the box's leaves reached.
    refresh();
    // The root itself can be pruned. It is then 0, and the next sounding starts a new lattice.
    root = prune(root, box);
    return true;
}

namespace {

// Zero and non-finite exaggerations count as 1, so that the division in drawTriangles is defined.
double normalDivisorFor(float exaggeration) {
    return exaggeration != 0.0f && std::isfinite(exaggeration) ? exaggeration : 1.0;
}

}  // namespace

// Joins the node's centre to its neighbours' centres, so a full square of four nodes is covered by
// two triangles drawn from its north-west node. The other cases fill in half squares where a
// corner is missing.
void Quadtree::drawTriangles(QuadtreeNode* n, double divisor) {
    auto vertex = [divisor](const QuadtreeNode* v) {
        // Dividing z tilts the normal as stretching the heights by the divisor would: 32767 with a
        // divisor of 2 becomes 16383. The vertex is sent with its plain height.
        glNormal3s(v->normalX, v->normalY, toShort(v->normalZ / divisor));
        glVertex3f(static_cast<float>(v->centreX), static_cast<float>(v->centreY), static_cast<float>(v->height));
    };
    QuadtreeNode* s = neighbourOf(n, 's');
    if (QuadtreeNode* e = neighbourOf(n, 'e')) {
        if (QuadtreeNode* es = neighbourOf(e, 's')) {
            vertex(n);
            vertex(e);
            vertex(es);
        } else if (s) {
            vertex(n);
            vertex(s);
            vertex(e);
        }
    }
    if (s) {
        if (QuadtreeNode* se = neighbourOf(s, 'e')) {
            vertex(n);
            vertex(s);
            // The triangle to the south-west is drawn only if there is no west node, since a west
            // node draws that square itself and the two would overlap.
            vertex(se);
        } else if (QuadtreeNode* sw = neighbourOf(s, 'w'); sw && !neighbourOf(n, 'w')) {
            vertex(n);
            vertex(s);
            vertex(sw);
        }
    }
}

void Quadtree::drawRow(QuadtreeNode* first, float exaggeration) {
    const double divisor = normalDivisorFor(exaggeration);
    glBegin(GL_TRIANGLES);
    for (QuadtreeNode* n = first; n; n = at(n->rowNext))
        drawTriangles(n, divisor);
    glEnd();
}

// Collects the leaves near the segment as seen from above, skipping whole subtrees it misses. The
// margin is there because a leaf's triangles reach past its square to the neighbours' centres.
void Quadtree::leavesAlong(uint32_t index, const double a[3], const double b[3],
                           std::vector<QuadtreeNode*>& found) const {
    QuadtreeNode* node = at(index);
    if (!node)
        return;
    // Where the segment's x and y pass over the square, widened by a leaf.
    const double reach = halfWidth[node->level] + 2.0 * halfWidth[1];
    double t0 = 0.0, t1 = 1.0;
    const double centre[2] = {node->centreX, node->centreY};
    for (int k = 0; k < 2; ++k) {
        const double d = b[k] - a[k];
        const double low = centre[k] - reach, high = centre[k] + reach;
        if (std::fabs(d) < 1e-12) {
            if (a[k] < low || a[k] > high)
                return;
            continue;
        }
        // The fractions of the segment at which it crosses the two sides. From x = 0 to 10 with a
        // centre at 4 and a reach of 1.5, it enters at 0.25 and leaves at 0.55. Both axes narrow
        // the same interval, and an empty one means a miss.
        double enter = (low - a[k]) / d, leave = (high - a[k]) / d;
        if (enter > leave)
            std::swap(enter, leave);
        t0 = std::max(t0, enter);
        t1 = std::min(t1, leave);
        if (t0 > t1)
            return;
    }
    if (node->level == 1) {
        found.push_back(node);
        return;
    }
    const uint32_t* children = slots(node);
    for (int quadrant = 0; quadrant < 4; ++quadrant)
        leavesAlong(children[quadrant], a, b, found);
}

void Quadtree::drawLeavesAlong(const double a[3], const double b[3], float exaggeration) {
    glShadeModel(GL_SMOOTH);
    if (!root)
        return;
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(a[i]) || !std::isfinite(b[i]))
            return;
    refresh();
    // The range takes a walk over every leaf, so it is kept until a refresh has changed heights.
    if (heightRangeStale) {
        bool any = false;
        for (QuadtreeRow* row = firstRow(1); row; row = row->next)
            for (QuadtreeNode* n = row->first; n; n = at(n->rowNext)) {
                lowestLeaf = any ? std::min(lowestLeaf, n->height) : n->height;
                highestLeaf = any ? std::max(highestLeaf, n->height) : n->height;
                any = true;
            }
        heightRangeStale = false;
    }
    // Only the part of the segment between the leaves' heights.
    double t0 = 0.0, t1 = 1.0;
    const double dz = b[2] - a[2];
    if (std::fabs(dz) > 1e-12) {
        // With leaves between 10 and 20 and a segment falling from 100 to 0, the limits 9 and 21
        // give 0.91 and 0.79, swapped to keep 0.79 to 0.91. The margin of 1 also keeps the
        // interval from vanishing over flat ground.
        double enter = (lowestLeaf - 1.0 - a[2]) / dz, leave = (highestLeaf + 1.0 - a[2]) / dz;
        if (enter > leave)
            std::swap(enter, leave);
        t0 = std::max(t0, enter);
        t1 = std::min(t1, leave);
    }
    if (!(t0 <= t1))
        return;
    double from[3], to[3];
    for (int k = 0; k < 3; ++k) {
        from[k] = a[k] + t0 * (b[k] - a[k]);
        to[k] = a[k] + t1 * (b[k] - a[k]);
    }
    std::vector<QuadtreeNode*> leaves;
    leavesAlong(root, from, to, leaves);
    const double divisor = normalDivisorFor(exaggeration);
    glBegin(GL_TRIANGLES);
    for (QuadtreeNode* leaf : leaves)
        drawTriangles(leaf, divisor);
    glEnd();
}

void Quadtree::drawLevel(int level, float exaggeration) {
    // Drawing a whole level abandons a leaf pass in progress: the next drawNextLeaf starts at the
    // first row.
    rowCursor = nullptr;
    glShadeModel(GL_SMOOTH);
    if (!root)
        return;
    level = std::max(level, 1);
    // The root has no neighbours and so no triangles, so the coarsest level drawn is the one below
    // it: level 9 of a tree with its root at 5 becomes 4.
    if (level >= at(root)->level)
        level = at(root)->level - 1;
    // A tree of one level has no level below its root to draw.
    if (level < 1)
        return;
    for (QuadtreeRow* row = firstRow(level); row; row = row->next)
        drawRow(row->first, exaggeration);
}

// Draws one row of leaves a call and returns true when the pass is over or the tree is empty. A
// null cursor means both finished and not started, so calling again after true begins a new pass.
bool Quadtree::drawNextLeaf(int passCode) {
    if (!root)
        return true;
    refresh();
    // Soundings may have arrived since the last call. New rows join at the end of the list, so a
    // pass under way still reaches them.
    settleRows(1);
    if (!rowCursor)
        rowCursor = firstRow(1);
    if (rowCursor) {
        drawRow(rowCursor->first, 1.0f);
        // With other pass codes the cursor stays, and the next call draws the same row again.
        if (passCode == dominantEye || passCode == 2)
            rowCursor = rowCursor->next;
    }
    return rowCursor == nullptr;
}
