// Pixels of a raster as byte lists, for comparing with expected values.
#pragma once

#include "wq/Wq_Raster.h"

#include <vector>

using Bytes = std::vector<unsigned char>;

// R, G, B and A of pixel (x, y), y counted from the bottom row.
inline Bytes pixelAt(const Wq_Raster& r, int x, int y) {
    Bytes p;
    for (int k = 0; k < 4; ++k) p.push_back(r.GetByte(y, x, k));
    return p;
}
