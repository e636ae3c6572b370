/*
 * Draws a spherical raster as a surface with normals and a 1D texture coordinate, kept in a
 * display list. SetData() marks the list stale and the next Draw() rebuilds it through
 * DrawImmediate(), which emits one quad strip per pair of adjacent rows. The colours are left to
 * the texture and GL state in force when the list is called.
 */
#include "kelp/RasterSurface.h"

#include <GL/gl.h>

#include <cmath>
#include <vector>

namespace kelp {

void RasterSurface::SetData(const SphericalRaster<float>& d) {
    data = d;
    dirty = true;
}

void RasterSurface::Draw() {
    if (dirty || !list.IsCompiled()) {
        if (!list.Compile([this] { DrawImmediate(); }))
            return;
        dirty = false;
    }
    list.Call();
}

void RasterSurface::DrawImmediate() const {
    const std::size_t columns = data.Columns(), rows = data.Rows();
    if (columns < 2 || rows < 2)
        return;
    // Every sample's place first, then normals from the neighbours.
    std::vector<float> xyz(columns * rows * 3);
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = 0; j < columns; ++j)
            data.Point(j, i).toCartesian(&xyz[(i * columns + j) * 3]);
    const auto at = [&](std::size_t i, std::size_t j) { return &xyz[(i * columns + j) * 3]; };
    const auto normal = [&](std::size_t i, std::size_t j, float out[3]) {
        // The difference spans both neighbours inside the raster and is one-sided at its edges: in
        // column 0, a is column 1 and b is column 0 itself. Columns do not wrap round.
        const float* a = at(i, j + 1 < columns ? j + 1 : j);
        const float* b = at(i, j > 0 ? j - 1 : j);
        const float* c = at(i + 1 < rows ? i + 1 : i, j);
        const float* d = at(i > 0 ? i - 1 : i, j);
        const float u[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
        const float v[3] = {c[0] - d[0], c[1] - d[1], c[2] - d[2]};
        out[0] = u[1] * v[2] - u[2] * v[1];
        out[1] = u[2] * v[0] - u[0] * v[2];
        out[2] = u[0] * v[1] - u[1] * v[0];
        const float length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
        // Neighbours that coincide, as a whole row does at a pole, give a zero cross product; the
        // sample's own direction then stands in for the normal.
        if (length > 0.0f)
            for (int k = 0; k < 3; ++k)
                out[k] /= length;
        else
            data.Point(j, i).direction(out);
    };
    // The texture coordinate is the value, held at the lowest value that
    // still has a radius so that nulls (minus infinity) stay finite.
    const float floor = float(data.FloorValue());
    const auto vertex = [&](std::size_t i, std::size_t j) {
        float n[3];
        normal(i, j, n);
        glNormal3fv(n);
        float value = data.GetValue(j, i);
        // Written as a negation so that NaN, which fails every comparison, takes the floor too.
        if (!(value >= floor))
            value = floor;
        glTexCoord1f(value);
        glVertex3fv(at(i, j));
    };
    for (std::size_t i = 0; i + 1 < rows; ++i) {
        glBegin(GL_QUAD_STRIP);
        for (std::size_t j = 0; j < columns; ++j) {
            vertex(i, j);
            vertex(i + 1, j);
        }
        glEnd();
    }
}

}  // namespace kelp
