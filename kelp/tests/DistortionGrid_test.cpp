// The distortion grid drawn into GL's feedback buffer: one strip per pair
// of rows, each grid point at its (x, y), texture coordinates spreading
// the texture over the whole grid, and nothing for a grid under 2 x 2.

#include "wq/OffscreenGL.h"

#include <GL/gl.h>

#include <memory>
#include <vector>

#include "kelp/DistortionGrid.h"

namespace {

class DistortionGridTest : public OffscreenGLSuite {};

struct FedVertex {
    float x, y, s, t;
};

// The vertices of the polygons drawn, in window coordinates of a 64 x 64
// view of -1..1, with their texture coordinates.
std::vector<FedVertex> fedVertices(kelp::DistortionGrid& grid, int* polygons = nullptr) {
    std::vector<GLfloat> buffer(1 << 16);
    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    grid.Draw();
    const GLint used = glRenderMode(GL_RENDER);
    std::vector<FedVertex> vertices;
    int count = 0;
    // Polygon tokens: the count, then each vertex as x y z, RGBA, s t r q.
    for (GLint i = 0; i < used;) {
        if (GLint(buffer[std::size_t(i)]) != GL_POLYGON_TOKEN)
            break;
        const int n = int(buffer[std::size_t(i) + 1]);
        ++count;
        i += 2;
        for (int v = 0; v < n; ++v, i += 11)
            vertices.push_back({buffer[std::size_t(i)], buffer[std::size_t(i) + 1],
                                buffer[std::size_t(i) + 7], buffer[std::size_t(i) + 8]});
    }
    if (polygons)
        *polygons = count;
    return vertices;
}

std::shared_ptr<kelp::DistortionGrid::Grid> regular(std::size_t columns, std::size_t rows) {
    auto grid = std::make_shared<kelp::DistortionGrid::Grid>(columns, rows);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < columns; ++c) {
            kelp::Vector2f& point = grid->at(c, r);
            point[0] = columns > 1 ? -1.0f + 2.0f * float(c) / float(columns - 1) : 0.0f;
            point[1] = rows > 1 ? -1.0f + 2.0f * float(r) / float(rows - 1) : 0.0f;
        }
    return grid;
}

}  // namespace

TEST_F(DistortionGridTest, DrawsEveryRowPairWithTheTextureSpreadOverTheWholeGrid) {
    REQUIRE_OFFSCREEN_GL(*gl);
    kelp::DistortionGrid grid;
    grid.SetData(regular(3, 4));
    int polygons = 0;
    const std::vector<FedVertex> vertices = fedVertices(grid, &polygons);
    // Three strips of two quads: twelve triangles.
    EXPECT_EQ(polygons, 12);
    float sMax = 0, tMax = 0, xMin = 64, xMax = 0, yMin = 64, yMax = 0;
    for (const FedVertex& v : vertices) {
        sMax = std::max(sMax, v.s);
        tMax = std::max(tMax, v.t);
        xMin = std::min(xMin, v.x);
        xMax = std::max(xMax, v.x);
        yMin = std::min(yMin, v.y);
        yMax = std::max(yMax, v.y);
        // The point at (x, y) of the view carries texture coordinate
        // ((x + 1) / 2, (y + 1) / 2).
        EXPECT_NEAR(v.s, v.x / 64.0f, 1e-3);
        EXPECT_NEAR(v.t, v.y / 64.0f, 1e-3);
    }
    EXPECT_FLOAT_EQ(sMax, 1.0f);
    EXPECT_FLOAT_EQ(tMax, 1.0f);
    EXPECT_FLOAT_EQ(xMin, 0.0f);
    EXPECT_FLOAT_EQ(xMax, 64.0f);
    EXPECT_FLOAT_EQ(yMin, 0.0f);
    EXPECT_FLOAT_EQ(yMax, 64.0f);
}

TEST_F(DistortionGridTest, AGridUnderTwoByTwoOrNoneDrawsNothing) {
    REQUIRE_OFFSCREEN_GL(*gl);
    kelp::DistortionGrid grid;
    EXPECT_TRUE(fedVertices(grid).empty());
    for (auto size : {std::make_pair(1, 5), std::make_pair(5, 1)}) {
        grid.SetData(regular(std::size_t(size.first), std::size_t(size.second)));
        EXPECT_TRUE(fedVertices(grid).empty()) << size.first << " x " << size.second;
    }
}
