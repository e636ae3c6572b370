/*
 * Keeps the parallel arrays of one line in step while it is created, resized and edited point by
 * point. An empty array means the line does not use that data, and the helpers leave it empty. The
 * constructor decides from the layout which arrays exist; later calls take the colour mode again
 * to tell per-point entries from a single entry for the whole line. That mode must agree with the
 * one used at construction, or a single entry would be treated as a column. The count is updated
 * after the arrays have changed.
 */
#include "geodata/LineRecord.h"

#include <algorithm>

#include "geodata/GeoData.h"

namespace {

// Whether the colour entries are per point.
bool perPoint(unsigned colorMode) { return (colorMode & GeoData::COLOR_COLUMNS) != 0; }

// The width is the number of elements per point, so 3 for coordinates and 4 for packed colours.
template <typename T, typename A>
void resizeIf(std::vector<T, A>& array, std::size_t width, std::size_t n) {
    if (!array.empty())
        array.resize(width * n);
}

// Inserts width elements at slot `at`, copied from slot `from` (a slot
// index after the insertion), or zeros when from is negative. An array the
// line does not use stays empty.
template <typename T, typename A>
void insertSlot(std::vector<T, A>& array, std::size_t width, int at, int from) {
    if (array.empty() || width == 0)
        return;
    const std::size_t place = width * static_cast<std::size_t>(at);
    // The insertion may reallocate, so the copy below takes begin() afresh. With width 3, at 2 and
    // from 3, elements 6 to 8 are opened and filled from 9 to 11.
    array.insert(array.begin() + static_cast<long>(place), width, T());
    if (from >= 0)
        std::copy_n(array.begin() + static_cast<long>(width * static_cast<std::size_t>(from)),
                    width, array.begin() + static_cast<long>(place));
}

template <typename T, typename A>
void eraseSlot(std::vector<T, A>& array, std::size_t width, int at) {
    // The size test skips empty arrays and slots past the end. A width of 0, as for a line without
    // rings, erases an empty range.
    const std::size_t place = width * static_cast<std::size_t>(at);
    if (array.size() >= place + width)
        array.erase(array.begin() + static_cast<long>(place),
                    array.begin() + static_cast<long>(place + width));
}

}  // namespace

// A negative n gives an empty line. Sizes start at 1 and packed colours at 255 in all four
// channels, while the other entries start at zero.
LineRecord::LineRecord(int n, const Layout& layout) : count(std::max(n, 0)) {
    const std::size_t points3 = 3 * static_cast<std::size_t>(count);
    points.assign(points3, 0.0);
    addRings(layout);
    if (layout.roll)
        rolls.assign(static_cast<std::size_t>(count), 0.0f);
    if (layout.sizeMode & GeoData::SIZE_COLUMN)
        pointSizes.assign(static_cast<std::size_t>(count), 1.0f);
    const unsigned c = layout.colorMode;
    // A constant colour needs no entries, and this return skips the attribute values as well.
    if (c & GeoData::COLOR_CONSTANT)
        return;
    // One entry per point, or a single one for the whole line. The first matching mode below
    // decides the storage, so a colour table wins over texture, RGB and codes.
    const std::size_t m = perPoint(c) ? static_cast<std::size_t>(count) : 1;
    if (c & GeoData::COLOR_CLUT) {
        packed.assign(4 * m, 255);
    } else if (c & GeoData::COLOR_TEXTURE) {
        values.assign(m, 0.0f);
        if (c & GeoData::COLOR_TEXTURE_T)
            textureT.assign(m, 0.0f);
    } else if (c & GeoData::COLOR_RGB) {
        rgb.assign(3 * m, 0.0f);
    } else if (c & GeoData::COLOR_CODE) {
        codes.assign(m, 0);
    }
    // Attribute values come on top of the colour storage, so a line can hold both packed colours
    // and the values behind them.
    if (c & GeoData::COLOR_ATTRIBUTE)
        values.assign(m, 0.0f);
}

void LineRecord::addRings(const Layout& layout) {
    if (!layout.tube || layout.facets <= 0)
        return;
    // Uses count, which must be set first. Ten points with 8 facets need 3 x 10 x 8 = 240
    // elements. Calling this again clears existing rings to zero.
    const std::size_t size = 3 * static_cast<std::size_t>(count) * static_cast<std::size_t>(layout.facets);
    ringFacets = layout.facets;
    ringVertices.assign(size, 0.0f);
    ringNormals.assign(size, 0);
}

void LineRecord::resize(int n, unsigned colorMode) {
    if (n == count || n < 0)
        return;
    const std::size_t k = static_cast<std::size_t>(n);
    const std::size_t ring = 3 * static_cast<std::size_t>(ringFacets);
    points.resize(3 * k);
    resizeIf(ringVertices, ring, k);
    resizeIf(ringNormals, ring, k);
    resizeIf(rolls, 1, k);
    resizeIf(pointSizes, 1, k);
    // A single entry for the whole line keeps its size whatever the number of points.
    if (perPoint(colorMode)) {
        resizeIf(rgb, 3, k);
        resizeIf(codes, 1, k);
        resizeIf(packed, 4, k);
        resizeIf(values, 1, k);
        resizeIf(textureT, 1, k);
    }
    // Gives back memory for the largest arrays only; the others keep their capacity, which bytes()
    // still counts.
    if (n < count) {
        points.shrink_to_fit();
        ringVertices.shrink_to_fit();
        ringNormals.shrink_to_fit();
    }
    count = n;
}

void LineRecord::insertPoint(int at, unsigned colorMode) {
    if (at < 0)
        return;
    const int oldCount = count;
    const bool extend = at >= oldCount;
    const int p = extend ? oldCount : at;
    // Extending a 5-point line at 7 gives p = 5 and newCount = 8, so the loop adds points 5, 6 and
    // 7.
    const int newCount = extend ? at + 1 : oldCount + 1;
    const bool columns = perPoint(colorMode);
    const bool asHeight = (colorMode & GeoData::COLOR_ATTRIBUTE) &&
                          (colorMode & GeoData::COLOR_AS_HEIGHT);
    // Grows exactly: a line is edited a point at a time.
    auto reserveFor = [newCount](auto& array, std::size_t width) {
        if (!array.empty() || width == 0)
            array.reserve(width * static_cast<std::size_t>(newCount));
    };
    reserveFor(points, 3);
    // One point inside the line; every point up to `at` past its end.
    const int last = extend ? newCount - 1 : p;
    // Each pass inserts one complete point and raises count, so the next pass can extrapolate from
    // the point just added.
    for (int q = p; q <= last; ++q) {
        // The new point's place from its neighbours (old indices).
        double fresh[3] = {0, 0, 0};
        float roll = 0.0f, size = 1.0f;
        const int now = count;  // points before this insertion
        // Must run before the insertions, while a and b still name the old points. It weights
        // position, roll and size alike.
        auto blend = [&](int a, int b, double fa, double fb) {
            for (int c = 0; c < 3; ++c)
                fresh[c] = fa * point(a)[c] + fb * point(b)[c];
            if (!rolls.empty())
                roll = static_cast<float>(fa * rolls[static_cast<std::size_t>(a)] +
                                          fb * rolls[static_cast<std::size_t>(b)]);
            if (!pointSizes.empty())
                size = static_cast<float>(fa * pointSizes[static_cast<std::size_t>(a)] +
                                          fb * pointSizes[static_cast<std::size_t>(b)]);
        };
        if (q >= now) {
            // Continues the last segment by its own length: z values 4 and 6 lead to 2 x 6 - 4 =
            // 8. With fewer than two points there is no direction, so the origin, roll 0 and size
            // 1 stand.
            if (now >= 2)
                blend(now - 1, now - 2, 2.0, -1.0);
        } else if (q == 0) {
            if (now >= 2)
                blend(0, 1, 2.0, -1.0);
        } else {
            // Here q lies between 1 and now - 1, so both neighbours exist and the new point is
            // their midpoint.
            blend(q - 1, q, 0.5, 0.5);
        }
        const std::size_t place = 3 * static_cast<std::size_t>(q);
        points.insert(points.begin() + static_cast<long>(place), fresh, fresh + 3);
        if (!rolls.empty())
            rolls.insert(rolls.begin() + q, roll);
        if (!pointSizes.empty())
            pointSizes.insert(pointSizes.begin() + q, size);
        // The new ring holds zeros; it is not blended from its neighbours.
        if (ringFacets > 0) {
            insertSlot(ringVertices, 3 * static_cast<std::size_t>(ringFacets), q, -1);
            insertSlot(ringNormals, 3 * static_cast<std::size_t>(ringFacets), q, -1);
        }
        if (columns) {
            // The source point: the one that was at q (now q + 1), or the
            // one before when the line grows at its end; none for an empty
            // line.
            const int source = q < now ? q + 1 : (now > 0 ? q - 1 : -1);
            insertSlot(rgb, 3, q, source);
            insertSlot(codes, 1, q, source);
            insertSlot(packed, 4, q, source);
            insertSlot(values, 1, q, source);
            insertSlot(textureT, 1, q, source);
            // When the attribute stands for height, the copied value gives way to the new point's
            // own z, so the two agree.
            if (asHeight && !values.empty())
                values[static_cast<std::size_t>(q)] = static_cast<float>(fresh[2]);
        }
        ++count;
    }
}

void LineRecord::removePoint(int at, unsigned colorMode) {
    if (at < 0 || at >= count)
        return;
    // Later points move down one slot in each array, so indices above at are no longer valid for
    // the caller. Capacity is kept.
    eraseSlot(points, 3, at);
    eraseSlot(ringVertices, 3 * static_cast<std::size_t>(ringFacets), at);
    eraseSlot(ringNormals, 3 * static_cast<std::size_t>(ringFacets), at);
    eraseSlot(rolls, 1, at);
    eraseSlot(pointSizes, 1, at);
    if (perPoint(colorMode)) {
        eraseSlot(rgb, 3, at);
        eraseSlot(codes, 1, at);
        eraseSlot(packed, 4, at);
        eraseSlot(values, 1, at);
        eraseSlot(textureT, 1, at);
    }
    --count;
}

std::size_t LineRecord::bytes() const {
    // Counts capacity rather than size, so spare room left by edits is included. The record object
    // itself is not.
    return points.capacity() * sizeof(double) + ringVertices.capacity() * sizeof(float) +
           ringNormals.capacity() * sizeof(short) + rgb.capacity() * sizeof(float) +
           codes.capacity() + packed.capacity() + values.capacity() * sizeof(float) +
           textureT.capacity() * sizeof(float) + rolls.capacity() * sizeof(float) +
           pointSizes.capacity() * sizeof(float);
}
