// One line of a line data set: its points and, per point or for the whole
// line, its colour entries, with the tube ring round each point. Every
// array is sized to the points it holds; edits insert and remove points
// with all that belongs to them.
#pragma once

#include <cstddef>
#include <vector>

#include "utilities/LargeArrayPool.h"

struct LineRecord {
    // What a new line holds, from the set's modes.
    struct Layout {
        unsigned colorMode = 0;
        unsigned sizeMode = 0;
        bool tube = false;
        int facets = 0;
        bool roll = false;
    };

    LineRecord() = default;
    // A line of n points at the origin, with the arrays the layout asks for.
    LineRecord(int n, const Layout& layout);

    int count = 0;
    PooledArray<double> points;          // x, y, z each
    int ringFacets = 0;                  // vertices of a ring (0: no rings)
    PooledArray<float> ringVertices;     // ringFacets x, y, z per point
    PooledArray<short> ringNormals;      // ringFacets normals per point, scaled to 32767
    // Colour entries: one per point with per-point colours, else one.
    PooledArray<float> rgb;              // owned r, g, b each
    PooledArray<unsigned char> codes;    // colour codes
    PooledArray<unsigned char> packed;   // RGBA from the colour table
    PooledArray<float> values;           // attribute value, or texture s
    PooledArray<float> textureT;         // texture t
    PooledArray<float> rolls;            // per point, radians
    PooledArray<float> pointSizes;       // per point

    double* point(int j) { return &points[3 * static_cast<std::size_t>(j)]; }
    const double* point(int j) const { return &points[3 * static_cast<std::size_t>(j)]; }
    float* ringVertex(int j) { return &ringVertices[3 * static_cast<std::size_t>(j) * ringFacets]; }
    short* ringNormal(int j) { return &ringNormals[3 * static_cast<std::size_t>(j) * ringFacets]; }
    const float* ringVertex(int j) const {
        return &ringVertices[3 * static_cast<std::size_t>(j) * ringFacets];
    }
    const short* ringNormal(int j) const {
        return &ringNormals[3 * static_cast<std::size_t>(j) * ringFacets];
    }
    bool hasRings() const { return ringFacets > 0 && !ringVertices.empty(); }

    // Gives each point the tube ring the layout asks for (none without a
    // tube).
    void addRings(const Layout& layout);
    // Keeps the first n points (a line cut short by its file), or grows
    // the line to n points at the origin (a line read past its first
    // estimate).
    void resize(int n, unsigned colorMode);
    // Inserts a point at `at` (past the end: extends the line to at + 1
    // points), placed and coloured from its neighbours.
    void insertPoint(int at, unsigned colorMode);
    // Removes point at with what belongs to it.
    void removePoint(int at, unsigned colorMode);
    // Bytes the arrays hold.
    std::size_t bytes() const;
};
