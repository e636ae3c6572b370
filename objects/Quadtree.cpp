#include "objects/Quadtree.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <type_traits>

#include "engine/base/ProgramWide.h"
#include "objects/QNV_Data.h"
#include "utilities/LargeArrayAllocator.h"

namespace {

// Boxes wider than this many leaves a side are refused.
constexpr double kMaxBoxLeaves = 1001.0;

// Stale nodes waiting at most: the list stays small in memory.
constexpr size_t kMostStale = 1 << 16;

// A node's four child slots.
constexpr size_t kChildBytes = 4 * sizeof(QuadtreeNode*);
static_assert(std::is_trivially_destructible_v<QuadtreeNode>, "blocks are released without destroying nodes");

int16_t toShort(double v) { return static_cast<int16_t>(std::clamp(std::trunc(v), -32768.0, 32767.0)); }

}  // namespace

Quadtree::Quadtree(double leafWidth) : nodeSlab(sizeof(QuadtreeNode)), childSlab(kChildBytes) {
    validWidth = std::isfinite(leafWidth) && leafWidth > 0.0;
    halfWidth[0] = 0.0;
    halfWidth[1] = validWidth ? leafWidth / 2 : 0.0;
    for (int level = 1; level <= kMaxLevel; ++level)
        halfWidth[level + 1] = 2 * halfWidth[level];
    if (!validWidth)
        std::fprintf(stderr, "Quadtree leaf width %g refused: a finite width above 0 is needed\n", leafWidth);
    levels.resize(kMaxLevel + 1);
    staleByLevel.resize(kMaxLevel + 1);
    std::fprintf(stderr, "Node size: %zu\n", sizeof(QuadtreeNode));
}

Quadtree::~Quadtree() {
    destroy(root);
    releaseSlab(nodeSlab);
    releaseSlab(childSlab);
    for (auto& level : levels)
        if (level)
            for (QuadtreeRow* row = level->rows; row;) {
                QuadtreeRow* next = row->next;
                delete row;
                row = next;
            }
}

void Quadtree::destroy(QuadtreeNode* node) {
    if (!node)
        return;
    if (node->children)
        for (int q = 0; q < 4; ++q)
            destroy(node->children[q]);
    delete node->handler;
}

void* Quadtree::take(Slab& slab) {
    if (void* item = slab.freed) {
        slab.freed = *static_cast<void**>(item);
        return item;
    }
    if (slab.blocks.empty() || slab.used + slab.itemBytes > LARGE_ARRAY_BYTES) {
        slab.blocks.reserve(slab.blocks.size() + 1);
        slab.blocks.push_back(allocateLargeArray(LARGE_ARRAY_BYTES));
        slab.used = 0;
    }
    void* item = static_cast<char*>(slab.blocks.back()) + slab.used;
    slab.used += slab.itemBytes;
    return item;
}

void Quadtree::give(Slab& slab, void* item) {
    *static_cast<void**>(item) = slab.freed;
    slab.freed = item;
}

void Quadtree::releaseSlab(Slab& slab) {
    for (void* block : slab.blocks)
        releaseLargeArray(block, LARGE_ARRAY_BYTES);
    slab.blocks.clear();
    slab.freed = nullptr;
}

Quadtree::Level& Quadtree::levelRecord(int level) {
    if (!levels[level])
        levels[level] = std::make_unique<Level>();
    return *levels[level];
}

QuadtreeRow* Quadtree::firstRow(int level) {
    refresh();
    if (level < 1 || level > kMaxLevel || !levels[level])
        return nullptr;
    settleRows(level);
    return levels[level]->rows;
}

QuadtreeNode* Quadtree::newNode(double x, double y, int level, QuadtreeNode* parent) {
    auto* node = new (take(nodeSlab)) QuadtreeNode();
    if (level > 1) {
        node->children = static_cast<QuadtreeNode**>(take(childSlab));
        std::fill(node->children, node->children + 4, nullptr);
    }
    node->centreX = x;
    node->centreY = y;
    node->level = static_cast<uint8_t>(level);
    node->parent = parent;
    ++nodes;
    return node;
}

void Quadtree::releaseNode(QuadtreeNode* node) {
    delete node->handler;
    node->handler = nullptr;
    if (node->children)
        give(childSlab, node->children);
    give(nodeSlab, node);
    --nodes;
}

bool Quadtree::contains(const QuadtreeNode* node, double x, double y) const {
    const double h = halfWidth[node->level];
    return x >= node->centreX - h && x < node->centreX + h && y >= node->centreY - h && y < node->centreY + h;
}

QuadtreeNode* Quadtree::getRoot() const {
    refresh();
    return root;
}

QuadtreeNode* Quadtree::findAtLevel(int level, double x, double y) const {
    refresh();
    return descend(level, x, y);
}

QuadtreeNode* Quadtree::descend(int level, double x, double y) const {
    if (!root || !contains(root, x, y))
        return nullptr;
    QuadtreeNode* node = root;
    while (node) {
        if (node->level == level)
            return node;
        if (node->level < level || !node->children)
            return nullptr;
        const bool west = x < node->centreX, south = y < node->centreY;
        const int q = west ? (south ? QuadtreeNode::SOUTH_WEST : QuadtreeNode::NORTH_WEST)
                           : (south ? QuadtreeNode::SOUTH_EAST : QuadtreeNode::NORTH_EAST);
        node = node->children[q];
    }
    return nullptr;
}

bool Quadtree::reachable(double x, double y) const {
    if (!root)
        return true;
    double cx = root->centreX, cy = root->centreY;
    for (int level = root->level;; ++level) {
        const double h = halfWidth[level];
        if (x >= cx - h && x < cx + h && y >= cy - h && y < cy + h)
            return true;
        if (level >= kMaxLevel || !std::isfinite(halfWidth[level + 1]))
            return false;
        cx += x < cx ? -h : h;
        cy += y < cy ? -h : h;
    }
}

void Quadtree::grow(double x, double y) {
    while (!contains(root, x, y)) {
        QuadtreeNode* old = root;
        const double h = halfWidth[old->level];
        const double cx = old->centreX, cy = old->centreY;
        const bool west = x < cx, south = y < cy;
        QuadtreeNode* top = newNode(cx + (west ? -h : h), cy + (south ? -h : h), old->level + 1, nullptr);
        top->height = old->height;
        // The old root is the quadrant facing away from the point.
        const int q = west ? (south ? QuadtreeNode::NORTH_EAST : QuadtreeNode::SOUTH_EAST)
                           : (south ? QuadtreeNode::NORTH_WEST : QuadtreeNode::SOUTH_WEST);
        top->children[q] = old;
        old->parent = top;
        root = top;
        fileInRow(top);
        // A stale old root leaves its copied height stale as well.
        if (old->stale)
            propagate(top);
    }
}

QuadtreeNode* Quadtree::childFor(QuadtreeNode* node, int q) {
    if (QuadtreeNode* child = node->children[q])
        return child;
    const double h = halfWidth[node->level - 1];
    const double dx = (q == QuadtreeNode::NORTH_EAST || q == QuadtreeNode::SOUTH_EAST) ? h : -h;
    const double dy = (q == QuadtreeNode::NORTH_EAST || q == QuadtreeNode::NORTH_WEST) ? h : -h;
    QuadtreeNode* child = newNode(node->centreX + dx, node->centreY + dy, node->level - 1, node);
    node->children[q] = child;
    linkNode(child);
    return child;
}

QuadtreeNode* Quadtree::neighbourOf(const QuadtreeNode* node, char direction) const {
    const QuadtreeNode* parent = node->parent;
    if (!parent)
        return nullptr;
    const bool east = node->centreX > parent->centreX, north = node->centreY > parent->centreY;
    auto quadrant = [](bool e, bool n) {
        return e ? (n ? QuadtreeNode::NORTH_EAST : QuadtreeNode::SOUTH_EAST)
                 : (n ? QuadtreeNode::NORTH_WEST : QuadtreeNode::SOUTH_WEST);
    };
    // Within the parent the neighbour is a sibling; across its edge, a
    // child of the parent's neighbour (linked whenever it exists).
    const QuadtreeNode* holder = parent;
    bool e = east, n = north;
    switch (direction) {
    case 'n':
        if (north)
            holder = parent->north;
        n = !north;
        break;
    case 's':
        if (!north)
            holder = parent->south;
        n = !north;
        break;
    case 'e':
        if (east)
            holder = parent->east;
        e = !east;
        break;
    default:
        if (!east)
            holder = parent->west;
        e = !east;
        break;
    }
    return holder ? holder->children[quadrant(e, n)] : nullptr;
}

QuadtreeNode* Quadtree::linkNeighbour(QuadtreeNode* node, char direction) {
    QuadtreeNode* found = neighbourOf(node, direction);
    if (!found || found == node)
        return nullptr;
    switch (direction) {
    case 'n': found->south = node; break;
    case 'e': found->west = node; break;
    case 's': found->north = node; break;
    default: found->east = node; break;
    }
    return found;
}

void Quadtree::linkNode(QuadtreeNode* node) {
    node->north = linkNeighbour(node, 'n');
    node->east = linkNeighbour(node, 'e');
    node->south = linkNeighbour(node, 's');
    node->west = linkNeighbour(node, 'w');
    fileInRow(node);
}

void Quadtree::fileInRow(QuadtreeNode* node) {
    Level& level = levelRecord(node->level);
    const auto at = level.byY.find(node->centreY);
    if (at == level.byY.end()) {
        auto* row = new QuadtreeRow();
        row->first = node;
        if (level.lastRow)
            level.lastRow->next = row;
        else
            level.rows = row;
        level.lastRow = row;
        level.byY.emplace(node->centreY, row);
        return;
    }
    QuadtreeRow* row = at->second;
    if (!row->pending)
        level.unsorted.push_back(row);
    node->rowNext = row->pending;
    row->pending = node;
}

void Quadtree::settleRows(int levelNumber) {
    if (levelNumber < 1 || levelNumber > kMaxLevel || !levels[levelNumber])
        return;
    Level& level = *levels[levelNumber];
    std::vector<QuadtreeNode*> joining;
    for (QuadtreeRow* row : level.unsorted) {
        joining.clear();
        for (QuadtreeNode* n = row->pending; n; n = n->rowNext)
            joining.push_back(n);
        row->pending = nullptr;
        std::sort(joining.begin(), joining.end(),
                  [](const QuadtreeNode* a, const QuadtreeNode* b) { return a->centreX < b->centreX; });
        // Merged into the ordered nodes in one walk.
        QuadtreeNode* merged = nullptr;
        QuadtreeNode** tail = &merged;
        QuadtreeNode* ordered = row->first;
        size_t k = 0;
        while (ordered || k < joining.size()) {
            QuadtreeNode* next;
            if (k < joining.size() && (!ordered || joining[k]->centreX < ordered->centreX)) {
                next = joining[k++];
            } else {
                next = ordered;
                ordered = ordered->rowNext;
            }
            *tail = next;
            tail = &next->rowNext;
        }
        *tail = nullptr;
        row->first = merged;
    }
    level.unsorted.clear();
}

void Quadtree::removeFromRow(QuadtreeNode* node) {
    Level& level = levelRecord(node->level);
    const auto at = level.byY.find(node->centreY);
    if (at == level.byY.end())
        return;
    QuadtreeRow* row = at->second;
    // Unlinked from whichever list holds it: the ordered nodes or those
    // still pending.
    auto unlink = [node](QuadtreeNode** link) {
        for (; *link; link = &(*link)->rowNext)
            if (*link == node) {
                *link = node->rowNext;
                return true;
            }
        return false;
    };
    if (!unlink(&row->first))
        unlink(&row->pending);
    node->rowNext = nullptr;
    if (row->first || row->pending)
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
    if (rowCursor == row)
        rowCursor = row->next;
    level.byY.erase(at);
    delete row;
}

void Quadtree::computeNormal(QuadtreeNode* node) const {
    node->normalX = node->normalY = 0;
    node->normalZ = 32767;
    if (!node->south || !node->east)
        return;
    const double dx = node->height - node->east->height;
    const double dy = node->south->height - node->height;
    const double w = halfWidth[node->level + 1];
    const double len = std::sqrt(dx * dx + dy * dy + w * w);
    if (!std::isfinite(len) || len <= 0.0)
        return;
    node->normalX = toShort(32767.0 * dx / len);
    node->normalY = toShort(32767.0 * dy / len);
    node->normalZ = toShort(32767.0 * w / len);
}

void Quadtree::propagate(QuadtreeNode* node) {
    // Ancestors of a stale node are stale already.
    for (QuadtreeNode* n = node; n && !n->stale; n = n->parent) {
        n->stale = 1;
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
    for (int level = 1; level <= highestStale; ++level) {
        std::vector<QuadtreeNode*>& stale = staleByLevel[level];
        // A level's heights first: its normals read its neighbours'.
        for (QuadtreeNode* n : stale) {
            if (n->handler) {
                n->height = n->handler->height();
            } else {
                double sum = 0.0;
                int count = 0;
                for (int q = 0; n->children && q < 4; ++q)
                    if (QuadtreeNode* child = n->children[q]) {
                        sum += child->height;
                        ++count;
                    }
                if (count)
                    n->height = sum / count;
            }
        }
        for (QuadtreeNode* n : stale) {
            computeNormal(n);
            if (n->north)
                computeNormal(n->north);
            if (n->west)
                computeNormal(n->west);
            n->stale = 0;
        }
        stale.clear();
    }
    staleCount = 0;
    highestStale = 0;
}

bool Quadtree::insert(const QNV_Data& sample, double x, double y) {
    if (!validWidth || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(sample.z)) {
        std::fprintf(stderr, "Sounding refused by the quadtree: position and height must be finite\n");
        return false;
    }
    if (!root) {
        root = newNode(x, y, 1, nullptr);
        root->handler = sample.createHandler(x, y);
        if (root->handler) {
            root->handler->accumulate(sample);
            root->height = root->handler->height();
        }
        fileInRow(root);
        return true;
    }
    if (QuadtreeNode* leaf = descend(1, x, y)) {
        if (!leaf->handler)
            leaf->handler = sample.createHandler(leaf->centreX, leaf->centreY);
        if (leaf->handler)
            leaf->handler->accumulate(sample);
        propagate(leaf);
        return true;
    }
    if (!reachable(x, y)) {
        std::fprintf(stderr, "Sounding refused by the quadtree: %g %g needs more than %d levels\n", x, y, kMaxLevel);
        return false;
    }
    grow(x, y);
    QuadtreeNode* node = root;
    while (node->level > 1) {
        const bool west = x < node->centreX, south = y < node->centreY;
        node = childFor(node, west ? (south ? QuadtreeNode::SOUTH_WEST : QuadtreeNode::NORTH_WEST)
                                   : (south ? QuadtreeNode::SOUTH_EAST : QuadtreeNode::NORTH_EAST));
    }
    // Only leaves hold handlers: coarser levels are their children's mean.
    if (!node->handler)
        node->handler = sample.createHandler(node->centreX, node->centreY);
    if (node->handler)
        node->handler->accumulate(sample);
    propagate(node);
    return true;
}

void Quadtree::insertBox(QuadtreeNode* node, const QNV_Data& sample, const double box[4]) {
    if (node->level == 1) {
        if (!node->handler)
            node->handler = sample.createHandler(node->centreX, node->centreY);
        if (node->handler)
            node->handler->accumulate(sample);
        propagate(node);
        return;
    }
    const double cx = node->centreX, cy = node->centreY;
    if (box[0] < cx) {
        if (box[3] > cy)
            insertBox(childFor(node, QuadtreeNode::NORTH_WEST), sample, box);
        if (box[1] < cy)
            insertBox(childFor(node, QuadtreeNode::SOUTH_WEST), sample, box);
    }
    if (box[2] > cx) {
        if (box[3] > cy)
            insertBox(childFor(node, QuadtreeNode::NORTH_EAST), sample, box);
        if (box[1] < cy)
            insertBox(childFor(node, QuadtreeNode::SOUTH_EAST), sample, box);
    }
}

QuadtreeNode* Quadtree::prune(QuadtreeNode* node, const double box[4]) {
    if (node->level > 1) {
        const double cx = node->centreX, cy = node->centreY;
        auto visit = [&](int q) {
            if (node->children[q])
                node->children[q] = prune(node->children[q], box);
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
    }
    if (node->handler && std::isnan(node->handler->height())) {
        delete node->handler;
        node->handler = nullptr;
    }
    if (node->handler ||
        (node->children && (node->children[0] || node->children[1] || node->children[2] || node->children[3])))
        return node;
    if (node->north)
        node->north->south = nullptr;
    if (node->south)
        node->south->north = nullptr;
    if (node->east)
        node->east->west = nullptr;
    if (node->west)
        node->west->east = nullptr;
    removeFromRow(node);
    releaseNode(node);
    return nullptr;
}

bool Quadtree::insertInBox(const QNV_Data& sample, double x1, double y1, double x2, double y2) {
    const double leaf = 2 * halfWidth[1];
    if (!validWidth || !std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2) ||
        !std::isfinite(sample.z) || x2 < x1 || y2 < y1) {
        std::fprintf(stderr, "Sounding refused by the quadtree: the box must be finite and ordered\n");
        return false;
    }
    if ((x2 - x1) / leaf > kMaxBoxLeaves || (y2 - y1) / leaf > kMaxBoxLeaves) {
        std::fprintf(stderr, "Sounding refused by the quadtree: a box of more than %g leaves a side\n",
                     kMaxBoxLeaves);
        return false;
    }
    if (!root) {
        root = newNode((x2 - x1) / 2 + x1, (y2 - y1) / 2 + y1, 1, nullptr);
        fileInRow(root);
    }
    if (!reachable(x1, y1) || !reachable(x2, y2)) {
        std::fprintf(stderr, "Sounding refused by the quadtree: the box needs more than %d levels\n", kMaxLevel);
        return false;
    }
    {
        const double h = halfWidth[root->level];
        if (x1 < root->centreX - h || y1 < root->centreY - h)
            grow(x1, y1);
    }
    {
        const double h = halfWidth[root->level];
        if (x2 > root->centreX + h || y2 > root->centreY + h)
            grow(x2, y2);
    }
    const double box[4] = {x1, y1, x2, y2};
    insertBox(root, sample, box);
    // Pruning reads the heights the box's leaves reached.
    refresh();
    root = prune(root, box);
    return true;
}

void Quadtree::drawRow(QuadtreeNode* first, float exaggeration) {
    const double divisor = exaggeration != 0.0f && std::isfinite(exaggeration) ? exaggeration : 1.0;
    auto vertex = [divisor](const QuadtreeNode* n) {
        glNormal3s(n->normalX, n->normalY, toShort(n->normalZ / divisor));
        glVertex3f(static_cast<float>(n->centreX), static_cast<float>(n->centreY), static_cast<float>(n->height));
    };
    glBegin(GL_TRIANGLES);
    for (QuadtreeNode* n = first; n; n = n->rowNext) {
        if (QuadtreeNode* e = n->east) {
            if (e->south) {
                vertex(n);
                vertex(e);
                vertex(e->south);
            } else if (n->south) {
                vertex(n);
                vertex(n->south);
                vertex(e);
            }
        }
        if (QuadtreeNode* s = n->south) {
            if (s->east) {
                vertex(n);
                vertex(s);
                vertex(s->east);
            } else if (!n->west && s->west) {
                vertex(n);
                vertex(s);
                vertex(s->west);
            }
        }
    }
    glEnd();
}

void Quadtree::drawLevel(int level, float exaggeration) {
    rowCursor = nullptr;
    glShadeModel(GL_SMOOTH);
    if (!root)
        return;
    level = std::max(level, 1);
    if (level >= root->level)
        level = root->level - 1;
    // A tree of one level has no level below its root to draw.
    if (level < 1)
        return;
    for (QuadtreeRow* row = firstRow(level); row; row = row->next)
        drawRow(row->first, exaggeration);
}

bool Quadtree::drawNextLeaf(int passCode) {
    if (!root)
        return true;
    refresh();
    settleRows(1);
    if (!rowCursor)
        rowCursor = firstRow(1);
    if (rowCursor) {
        drawRow(rowCursor->first, 1.0f);
        if (passCode == dominantEye || passCode == 2)
            rowCursor = rowCursor->next;
    }
    return rowCursor == nullptr;
}
