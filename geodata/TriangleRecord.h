// One strip (or fan) of a triangle data set: its vertices with their
// normals and, per vertex or for the whole record, its colour entries.
#pragma once

#include <cstddef>
#include <vector>

#include "utilities/LargeArrayPool.h"

struct TriangleRecord {
    // A record of n vertices at the origin with the arrays the colour mode
    // asks for; fill and normals modes are keyword indices.
    TriangleRecord(int n, unsigned colorMode, int fillMode, int normalsMode);

    int count = 0;
    PooledArray<double> points;          // x, y, z each
    PooledArray<float> textureCoords;    // s, t per vertex
    PooledArray<short> normals;          // per vertex, scaled to 32767
    PooledArray<float> rgb;              // owned r, g, b per colour entry
    PooledArray<unsigned char> codes;    // colour codes
    PooledArray<unsigned char> packed;   // RGBA from the colour table
    PooledArray<float> values;           // attribute values
    int fillMode;
    int normalsMode;

    double* point(int j) { return &points[3 * static_cast<std::size_t>(j)]; }
    const double* point(int j) const { return &points[3 * static_cast<std::size_t>(j)]; }
    // Keeps the first n vertices, or grows to n.
    void resize(int n, unsigned colorMode);
    std::size_t bytes() const;
};
