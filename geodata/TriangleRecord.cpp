/*
 * Sizes the vertex, normal and colour arrays of one triangle record and keeps them in step when
 * the vertex count changes. Colour entries are held per vertex or once for the record, and an
 * array left empty at construction stays empty in resize.
 */
#include "geodata/TriangleRecord.h"

#include <algorithm>

#include "geodata/GeoData.h"

namespace {

template <typename T, typename A>
void resizeIf(std::vector<T, A>& array, std::size_t width, std::size_t n) {
    if (!array.empty())
        array.resize(width * n);
}

}  // namespace

TriangleRecord::TriangleRecord(int n, unsigned c, int fill, int normalMode)
    : count(std::max(n, 0)), fillMode(fill), normalsMode(normalMode) {
    const std::size_t vertices = static_cast<std::size_t>(count);
    points.assign(3 * vertices, 0.0);
    normals.assign(3 * vertices, 0);
    if (c & GeoData::COLOR_CONSTANT)
        return;
    // Without per-vertex colours one entry serves the whole record.
    const std::size_t m = (c & GeoData::COLOR_COLUMNS) ? vertices : 1;
    if (c & GeoData::COLOR_CLUT) {
        packed.assign(4 * m, 255);
    } else if (!(c & GeoData::COLOR_TEXTURE)) {
        if (c & GeoData::COLOR_RGB)
            rgb.assign(3 * m, 0.0f);
        else if (c & GeoData::COLOR_CODE)
            codes.assign(m, 0);
    } else if (c & GeoData::COLOR_COLUMNS) {
        // Texture coordinates are allocated per vertex or not at all, which is why resize adjusts
        // them outside its per-vertex test.
        textureCoords.assign(2 * vertices, 0.0f);
    }
    if (c & GeoData::COLOR_ATTRIBUTE)
        values.assign(m, 0.0f);
}

void TriangleRecord::resize(int n, unsigned colorMode) {
    if (n < 0 || n == count)
        return;
    const std::size_t k = static_cast<std::size_t>(n);
    points.resize(3 * k);
    normals.resize(3 * k);
    resizeIf(textureCoords, 2, k);
    if (colorMode & GeoData::COLOR_COLUMNS) {
        resizeIf(rgb, 3, k);
        resizeIf(codes, 1, k);
        resizeIf(packed, 4, k);
        resizeIf(values, 1, k);
    }
    // Shrinking releases memory for points and normals; the other arrays keep their capacity.
    if (n < count) {
        points.shrink_to_fit();
        normals.shrink_to_fit();
    }
    count = n;
}

std::size_t TriangleRecord::bytes() const {
    // Measures reserved capacity, so it can exceed what count vertices need.
    return points.capacity() * sizeof(double) + textureCoords.capacity() * sizeof(float) +
           normals.capacity() * sizeof(short) + rgb.capacity() * sizeof(float) + codes.capacity() +
           packed.capacity() + values.capacity() * sizeof(float);
}
