/*
 * Compares what HandleShape draws, triangle by triangle, with the same geometry computed
 * independently in double. OpenGL feedback mode returns transformed vertices and lit colours;
 * drawnTriangles turns these back into object positions and normals, and expectShape pairs them
 * with the list from expectedTriangles. The tests share one context through the suite fixture, so
 * GL state set by one test is still there in the next, and drawnTriangles therefore sets the
 * viewport, matrices, lights and material it depends on.
 */
#include "wq/HandleShape.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/wq/OffscreenGL.h"

namespace {

using V3 = std::array<double, 3>;

struct Vertex {
    V3 position;
    V3 normal;
};
using Triangle = std::array<Vertex, 3>;

// The shape as described, computed here in double: a band on an arc of
// radius 1.12 s, 20 high, with an arrowhead on each side.
std::vector<Triangle> expectedTriangles(double s)
{
    // With s = 50 the outer radius R is 56 and the tip radius Rm is (56 + 50) / 2 x 1.05 = 55.65.
    const double R = 1.12 * s, Rm = (R + s) / 2 * 1.05, deg = M_PI / 180;
    // Angles run from +z towards +x, so angle 0 is the middle of the band and negative angles lie
    // on the -x side.
    const auto arc = [](double r, double angle, double y) {
        return V3{r * std::sin(angle), y, r * std::cos(angle)};
    };
    const auto unit = [](V3 v) {
        const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return V3{v[0] / n, v[1] / n, v[2] / n};
    };
    Vertex A[3], B[3], C[3], D[3];
    for (int i = 0; i < 3; ++i) {
        // The outer edge is sampled at -9, 0 and 9 degrees and the inner edge at -18, 0 and 18,
        // which makes the ends of the band slanted rather than radial.
        const double alpha = (i - 1) * 9 * deg, beta = (i - 1) * 18 * deg;
        A[i] = {arc(R, alpha, -20), unit({std::sin(alpha), -0.3, std::cos(alpha)})};
        B[i] = {arc(R, alpha, 0), unit({std::sin(alpha), 0.3, std::cos(alpha)})};
        C[i] = {arc(s, beta, 0), {0, 1, 0}};
        D[i] = {arc(s, beta, -20), {0, -1, 0}};
    }
    const V3 up = {0, 1, 0}, down = {0, -1, 0};
    // Faces that meet at an edge share positions but not normals, so a corner is copied with the
    // normal of the face being built.
    const auto with = [](Vertex v, V3 n) {
        v.normal = n;
        return v;
    };

    std::vector<Triangle> triangles;
    // Six vertices give four triangles and four vertices give two, so the five strips below make 4
    // + 4 + 4 + 2 + 2 = 16.
    const auto strip = [&triangles](const std::vector<Vertex>& v) {
        for (size_t i = 0; i + 2 < v.size(); ++i)
            triangles.push_back({v[i], v[i + 1], v[i + 2]});
    };
    const auto fan = [&triangles](const std::vector<Vertex>& v) {
        for (size_t i = 1; i + 1 < v.size(); ++i)
            triangles.push_back({v[0], v[i], v[i + 1]});
    };
    strip({A[0], B[0], A[1], B[1], A[2], B[2]});
    strip({C[0], with(B[0], up), C[1], with(B[1], up), C[2], with(B[2], up)});
    strip({D[0], with(A[0], down), D[1], with(A[1], down), D[2], with(A[2], down)});
    const V3 left = unit({-1, 0, 1}), right = unit({1, 0, 1});
    strip({with(D[0], left), with(C[0], left), with(A[0], left), with(B[0], left)});
    strip({with(D[2], right), with(C[2], right), with(A[2], right), with(B[2], right)});

    const Vertex E = {arc(Rm, 32.4 * deg, -10), up}, F = {arc(s, 21.6 * deg, 0), up},
                 G = {arc(s, 21.6 * deg, -20), down}, H = {arc(R, 19.8 * deg, -20), down},
                 I = {arc(R, 19.8 * deg, 0), up};
    // F is repeated at the end to close the fan around the tip E: EFG, EGH, EHI and EIF. Two heads
    // of four triangles bring the total to 24.
    std::vector<Vertex> head = {E, F, G, H, I, F};
    fan(head);
    // Negating x is enough for the mirror image because the normals of the head point straight up
    // or down.
    for (Vertex& v : head)
        v.position[0] = -v.position[0]; // the mirror image across x = 0
    fan(head);
    return triangles;
}

// Feedback in window coordinates of an orthographic box of half-width L on
// a 2L x 2L viewport: x and y shift by L, z maps to (1 - z / L) / 2.
const double L = 200.0;

// Inverts the projection described above: window x 256 becomes 56, and window depth 0.375 becomes
// 200 x (1 - 0.75) = 50.
V3 objectPosition(const float* window)
{
    return {window[0] - L, window[1] - L, L * (1.0 - 2.0 * window[2])};
}

std::vector<std::vector<float>> feedbackTriangles(const HandleShape& shape)
{
    // The buffer has to be handed over before the switch to GL_FEEDBACK. The shape needs 24 x (2 +
    // 3 x 7) = 552 values, well within this size.
    std::vector<GLfloat> buffer(8192);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D_COLOR, buffer.data());
    glRenderMode(GL_FEEDBACK);
    shape.draw();
    const GLint used = glRenderMode(GL_RENDER);
    std::vector<std::vector<float>> triangles;
    if (used < 0) {
        ADD_FAILURE() << "feedback buffer overflow";
        return triangles;
    }
    for (GLint k = 0; k < used;) {
        const GLint token = GLint(buffer[k++]);
        // The length of any other token is not known here, so the start of the next one could not
        // be found and the loop ends.
        if (token != GL_POLYGON_TOKEN) {
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
        const int count = int(buffer[k++]);
        EXPECT_EQ(3, count);
        // GL_3D_COLOR gives seven floats per vertex in RGBA mode: x, y, z, then red, green, blue
        // and alpha.
        triangles.emplace_back(buffer.begin() + k, buffer.begin() + k + 7 * count);
        k += 7 * count;
    }
    return triangles;
}

void setDirectionalLight(GLenum light, const V3& direction, int channel)
{
    GLfloat colour[4] = {0, 0, 0, 1};
    colour[channel] = 1;
    const GLfloat black[4] = {0, 0, 0, 1};
    // The zero fourth component makes the light directional. GL transforms this vector by the
    // current modelview matrix, so the caller sets the identity first.
    const GLfloat position[4] = {float(direction[0]), float(direction[1]), float(direction[2]), 0};
    glLightfv(light, GL_AMBIENT, black);
    glLightfv(light, GL_SPECULAR, black);
    glLightfv(light, GL_DIFFUSE, colour);
    glLightfv(light, GL_POSITION, position);
    glEnable(light);
}

// Draws the shape twice into feedback, lit by three coloured directional
// lights along +x, +y, +z and then along -x, -y, -z: each colour channel is
// then max(0, n . d), and the difference of the two passes is the normal.
std::vector<Triangle> drawnTriangles(const HandleShape& shape)
{
    glViewport(0, 0, GLsizei(2 * L), GLsizei(2 * L));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-L, L, -L, L, -L, L);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    // With ambient, specular and emission black and diffuse white, only the diffuse term reaches
    // the colour. A normal (-0.6, 0, 0.8) gives (0, 0, 0.8) in the first pass and (0.6, 0, 0) in
    // the second, and the difference restores it.
    const GLfloat black[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    // Smooth shading keeps a colour per vertex; flat shading would report one colour for the whole
    // triangle and lose the separate vertex normals.
    glShadeModel(GL_SMOOTH);
    glEnable(GL_LIGHTING);

    std::vector<std::vector<float>> passes[2];
    for (int pass = 0; pass < 2; ++pass) {
        const double sign = pass == 0 ? 1.0 : -1.0;
        setDirectionalLight(GL_LIGHT0, {sign, 0, 0}, 0);
        setDirectionalLight(GL_LIGHT1, {0, sign, 0}, 1);
        setDirectionalLight(GL_LIGHT2, {0, 0, sign}, 2);
        passes[pass] = feedbackTriangles(shape);
    }
    glDisable(GL_LIGHTING);

    std::vector<Triangle> triangles;
    if (passes[0].size() != passes[1].size()) {
        ADD_FAILURE() << "the two passes differ in size";
        return triangles;
    }
    for (size_t t = 0; t < passes[0].size(); ++t) {
        Triangle triangle;
        for (int v = 0; v < 3; ++v) {
            const float* lit = &passes[0][t][7 * v];
            const float* back = &passes[1][t][7 * v];
            triangle[v].position = objectPosition(lit);
            for (int c = 0; c < 3; ++c)
                triangle[v].normal[c] = double(lit[3 + c]) - back[3 + c];
        }
        triangles.push_back(triangle);
    }
    return triangles;
}

bool same(const Vertex& a, const Vertex& b)
{
    for (int c = 0; c < 3; ++c)
        if (std::fabs(a.position[c] - b.position[c]) > 2e-3 || std::fabs(a.normal[c] - b.normal[c]) > 2e-3)
            return false;
    return true;
}

// The same three vertices, in any order (the winding of strip triangles
// alternates, and the mirror image turns it over).
bool sameTriangle(const Triangle& a, const Triangle& b)
{
    static const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& o : orders)
        if (same(a[0], b[o[0]]) && same(a[1], b[o[1]]) && same(a[2], b[o[2]]))
            return true;
    return false;
}

std::string show(const Triangle& t)
{
    std::ostringstream os;
    for (const Vertex& v : t)
        os << "(" << v.position[0] << ", " << v.position[1] << ", " << v.position[2] << " | "
           << v.normal[0] << ", " << v.normal[1] << ", " << v.normal[2] << ") ";
    return os.str();
}

void expectShape(const HandleShape& shape, double size)
{
    const std::vector<Triangle> drawn = drawnTriangles(shape);
    const std::vector<Triangle> expected = expectedTriangles(size);
    ASSERT_EQ(expected.size(), drawn.size()); // 24 triangles, 72 vertices
    // An expected triangle can be matched only once. As the counts are equal, finding a partner
    // for every drawn triangle also proves that no expected one is missing.
    std::vector<bool> used(expected.size(), false);
    for (const Triangle& t : drawn) {
        for (const Vertex& v : t) {
            const double n = std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1]
                                       + v.normal[2] * v.normal[2]);
            EXPECT_NEAR(1.0, n, 2e-3) << "normal length at " << show(t);
        }
        bool found = false;
        for (size_t k = 0; k < expected.size() && !found; ++k)
            if (!used[k] && sameTriangle(t, expected[k]))
                used[k] = found = true;
        EXPECT_TRUE(found) << "unexpected triangle " << show(t);
    }
}

// The limits start inverted so that the first vertex replaces both. An empty list leaves them
// inverted.
struct Box {
    V3 low = {1e30, 1e30, 1e30}, high = {-1e30, -1e30, -1e30};
};

Box boundingBox(const std::vector<Triangle>& triangles)
{
    Box box;
    for (const Triangle& t : triangles)
        for (const Vertex& v : t)
            for (int c = 0; c < 3; ++c) {
                box.low[c] = std::min(box.low[c], v.position[c]);
                box.high[c] = std::max(box.high[c], v.position[c]);
            }
    return box;
}

class HandleShapeGL : public OffscreenGLSuite
{
};

} // namespace

TEST_F(HandleShapeGL, DrawsTheBandFacesAndBothArrowheads)
{
    REQUIRE_OFFSCREEN_GL(*gl);
    for (double size : {50.0, 37.6, 100.0}) {
        SCOPED_TRACE(size);
        HandleShape shape(static_cast<float>(size));
        expectShape(shape, size);
    }
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(HandleShapeGL, ArcAndTipSitWhereTheSizeSaysAndTheHeightStays)
{
    REQUIRE_OFFSCREEN_GL(*gl);
    HandleShape shape(50);
    const std::vector<Triangle> drawn = drawnTriangles(shape);
    ASSERT_FALSE(drawn.empty());

    // The outer arc at radius 56 and the tip, 10 below the top, at radius
    // 55.65 and 32.4 degrees off the centre line, on both sides.
    int tips = 0;
    double outer = 0;
    for (const Triangle& t : drawn)
        for (const Vertex& v : t) {
            const double r = std::hypot(v.position[0], v.position[2]);
            outer = std::max(outer, r);
            // The corners of the band and the heads lie at y = 0 or y = -20, so y = -10 picks out
            // the tips alone.
            if (std::fabs(v.position[1] + 10) < 1e-3) {
                EXPECT_NEAR(55.65, r, 2e-3);
                EXPECT_NEAR(32.4, std::atan2(std::fabs(v.position[0]), v.position[2]) * 180 / M_PI, 1e-3);
                ++tips;
            }
        }
    EXPECT_NEAR(56.0, outer, 2e-3);
    EXPECT_EQ(8, tips); // the tip opens each of the four fan triangles of each head

    // Twice the size: the plan view doubles, the height does not.
    const Box small = boundingBox(drawn);
    shape.resize(100);
    const Box large = boundingBox(drawnTriangles(shape));
    for (int c : {0, 2}) {
        // Doubling the small box doubles its rounding error too, hence twice the tolerance used
        // for single coordinates.
        EXPECT_NEAR(2 * small.low[c], large.low[c], 4e-3);
        EXPECT_NEAR(2 * small.high[c], large.high[c], 4e-3);
    }
    EXPECT_NEAR(-small.high[0], small.low[0], 2e-3); // symmetric about x = 0
    for (const Box& box : {small, large}) {
        EXPECT_NEAR(-20.0, box.low[1], 2e-3);
        EXPECT_NEAR(0.0, box.high[1], 2e-3);
    }
    // A resized shape is the shape built for that size.
    expectShape(shape, 100);
}

TEST_F(HandleShapeGL, DrawingLeavesTheMatrixStateAsItWas)
{
    REQUIRE_OFFSCREEN_GL(*gl);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The matrix must differ from the identity here, or a draw that ended by loading the identity
    // would go unnoticed.
    glTranslatef(1, 2, 3);
    glScalef(2, 2, 2);
    GLfloat before[16], after[16];
    GLint depthBefore = 0, depthAfter = 0, modeAfter = 0;
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);

    HandleShape shape(40);
    shape.draw();
    // Into a display list as well, as a drawing owner may keep it.
    const GLuint list = glGenLists(1);
    // GL_COMPILE records without executing, so the list is called afterwards to run the recorded
    // matrix commands before the state is compared.
    glNewList(list, GL_COMPILE);
    shape.draw();
    glEndList();
    glCallList(list);
    glDeleteLists(list, 1);

    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    glGetIntegerv(GL_MATRIX_MODE, &modeAfter);
    EXPECT_EQ(depthBefore, depthAfter);
    EXPECT_EQ(GL_MODELVIEW, modeAfter);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(before[i], after[i]);
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    glLoadIdentity();
}
