// What drawings send to GL, read back through GL_FEEDBACK on an off-screen
// context: arcs, extrusions, rotated inserts with base points, loops,
// meshes and polyfaces, the layers' origin points and colours, and the
// drawing's own colour as 3-D text switches it off.

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "dxf/DXF.h"
#include "dxf/DXF_INSERT.h"
#include "dxf/DXF_POLYLINE.h"
#include "dxf/DXF_layer.h"
#include "ledgerline/Logger.h"
#include "tests/dxf/DxfTestSupport.h"
// After the engine's headers: X11's macros would clash with them.
#include "tests/geodata/GeoDataTestSupport.h"

using namespace dxftest;
using geodatatest::FeedbackItem;
using geodatatest::FeedbackVertex;

namespace {

class DxfDrawing : public OffscreenGLSuite {
protected:
    void SetUp() override {
        REQUIRE_OFFSCREEN_GL(*gl);
        glDisable(GL_LIGHTING);
        glColor3f(0.25f, 0.5f, 0.75f);
    }

    static std::vector<FeedbackItem> draw(DXF& drawing) {
        return geodatatest::feedback([&] { drawing.Draw(1.0f, nullptr); });
    }

    // Polygons of non-zero area: a display list may join strips with
    // degenerate triangles that draw nothing.
    static std::vector<FeedbackItem> facesOf(const std::vector<FeedbackItem>& items) {
        std::vector<FeedbackItem> kept;
        for (const FeedbackItem& item : items) {
            if (item.token != GL_POLYGON_TOKEN)
                continue;
            double area = 0.0;
            const size_t n = item.vertices.size();
            for (size_t i = 0; i < n; ++i) {
                const FeedbackVertex& a = item.vertices[i];
                const FeedbackVertex& b = item.vertices[(i + 1) % n];
                area += double(a.x) * b.y - double(b.x) * a.y;
            }
            if (std::fabs(area) > 1e-3)
                kept.push_back(item);
        }
        return kept;
    }

    static std::vector<FeedbackItem> itemsOf(const std::vector<FeedbackItem>& items, GLenum a,
                                             GLenum b = 0) {
        std::vector<FeedbackItem> kept;
        for (const FeedbackItem& item : items)
            if (item.token == a || (b && item.token == b))
                kept.push_back(item);
        return kept;
    }

    static std::vector<FeedbackItem> linesOf(const std::vector<FeedbackItem>& items) {
        return itemsOf(items, GL_LINE_TOKEN, GL_LINE_RESET_TOKEN);
    }

    // The vertices of a line strip: each segment's first, then the last end.
    static std::vector<FeedbackVertex> strip(const std::vector<FeedbackItem>& items) {
        std::vector<FeedbackVertex> points;
        const std::vector<FeedbackItem> lines = linesOf(items);
        for (const FeedbackItem& line : lines)
            points.push_back(line.vertices[0]);
        if (!lines.empty())
            points.push_back(lines.back().vertices[1]);
        return points;
    }
};

Pairs arcAt(double x, double y, double start, double end, const std::string& extrusionZ = "") {
    Pairs p;
    p.section("ENTITIES")(0, "ARC").point(10, x, y)(40, "100");
    p(50, Pairs::number(start))(51, Pairs::number(end));
    if (!extrusionZ.empty())
        p(210, "0")(220, "0")(230, extrusionZ);
    p.endsec().eof();
    return p;
}

TEST_F(DxfDrawing, AnArcFromZeroToNinetyEmitsEveryDegreeAndItsEnd) {
    DrawingPtr drawing = readText(arcAt(500, 500, 0, 90).text);
    const std::vector<FeedbackVertex> points = strip(draw(*drawing));
    ASSERT_EQ(points.size(), 91u);
    for (size_t i = 0; i < points.size(); ++i) {
        const double a = static_cast<double>(i) * M_PI / 180.0;
        EXPECT_NEAR(points[i].x, 500 + 100 * std::cos(a), 1e-2) << i;
        EXPECT_NEAR(points[i].y, 500 + 100 * std::sin(a), 1e-2) << i;
    }
}

TEST_F(DxfDrawing, AnExtrusionDownwardsMirrorsTheArc) {
    // In the plane seen from below, x runs west: the centre at x -500 lies
    // at world x 500.
    DrawingPtr drawing = readText(arcAt(-500, 500, 0, 90, "-1").text);
    const std::vector<FeedbackVertex> points = strip(draw(*drawing));
    ASSERT_EQ(points.size(), 91u);
    EXPECT_NEAR(points.front().x, 400, 1e-2);
    EXPECT_NEAR(points.front().y, 500, 1e-2);
    EXPECT_NEAR(points.back().x, 500, 1e-2);
    EXPECT_NEAR(points.back().y, 600, 1e-2);
    EXPECT_NEAR(points[45].x, 500 - 100 * std::cos(M_PI / 4), 1e-2);
}

// A block with its base point at (10, 0) and a line from there 100 east,
// inserted at (500, 500) turned by 30 degrees.
Pairs rotatedInsert(bool clockwise) {
    Pairs p;
    if (clockwise)
        p.section("HEADER")(9, "$ANGDIR")(70, "1").endsec();
    p.section("BLOCKS")(0, "BLOCK")(2, "ARM")(70, "0").point(10, 10, 0);
    p(0, "LINE").point(10, 10, 0).point(11, 110, 0)(0, "ENDBLK").endsec();
    p.section("ENTITIES")(0, "INSERT")(2, "ARM").point(10, 500, 500)(50, "30").endsec().eof();
    return p;
}

TEST_F(DxfDrawing, AnInsertTurnsByItsRotationAndPlacesTheBasePoint) {
    for (bool clockwise : {false, true}) {
        SCOPED_TRACE(clockwise);
        DrawingPtr drawing = readText(rotatedInsert(clockwise).text);
        const std::vector<FeedbackItem> lines = linesOf(draw(*drawing));
        ASSERT_EQ(lines.size(), 1u);
        const double turn = (clockwise ? -30.0 : 30.0) * M_PI / 180.0;
        EXPECT_NEAR(lines[0].vertices[0].x, 500, 1e-2);
        EXPECT_NEAR(lines[0].vertices[0].y, 500, 1e-2);
        EXPECT_NEAR(lines[0].vertices[1].x, 500 + 100 * std::cos(turn), 1e-2);
        EXPECT_NEAR(lines[0].vertices[1].y, 500 + 100 * std::sin(turn), 1e-2);
    }
}

TEST_F(DxfDrawing, AClosedLightweightPolylineDrawsALoop) {
    Pairs p;
    p.section("ENTITIES")(0, "LWPOLYLINE")(90, "4")(70, "1")(38, "0");
    p(10, "100")(20, "100")(10, "200")(20, "100")(10, "200")(20, "200")(10, "100")(20, "200");
    p.endsec().eof();
    DrawingPtr drawing = readText(p.text);
    const std::vector<FeedbackItem> lines = linesOf(draw(*drawing));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NEAR(lines[3].vertices[0].x, 100, 1e-3);
    EXPECT_NEAR(lines[3].vertices[0].y, 200, 1e-3);
    EXPECT_NEAR(lines[3].vertices[1].x, 100, 1e-3);
    EXPECT_NEAR(lines[3].vertices[1].y, 100, 1e-3);
}

Pairs mesh(int flags) {
    Pairs p;
    p.section("ENTITIES")(0, "POLYLINE")(66, "1")(70, std::to_string(flags))(71, "2")(72, "3");
    for (int m = 0; m < 2; ++m)
        for (int n = 0; n < 3; ++n)
            p(0, "VERTEX").point(10, 100 + n * 100.0, 100 + m * 100.0)(70, "64");
    p(0, "SEQEND").endsec().eof();
    return p;
}

TEST_F(DxfDrawing, MeshesDrawTheirStripsFromTheFirstDraw) {
    struct Case {
        int flags;
        size_t triangles;
    } cases[] = {{16, 4}, {17, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        DrawingPtr drawing = readText(mesh(c.flags).text);
        auto* polyline = firstOf<DXF_POLYLINE>(*drawing->getNullLayer());
        ASSERT_NE(polyline, nullptr);
        EXPECT_EQ(polyline->getListName(), 0u);
        const std::vector<FeedbackItem> first = facesOf(draw(*drawing));
        EXPECT_NE(polyline->getListName(), 0u);
        const std::vector<FeedbackItem> second = facesOf(draw(*drawing));
        EXPECT_EQ(first.size(), c.triangles);
        EXPECT_EQ(second.size(), c.triangles);
    }
}

TEST_F(DxfDrawing, PlainPolylinesAreReadButNotDrawn) {
    Pairs p;
    p.section("ENTITIES")(0, "POLYLINE")(66, "1")(70, "1");
    for (int k = 0; k < 3; ++k)
        p(0, "VERTEX").point(10, 100 + 100.0 * k, 100 + 50.0 * (k % 2));
    p(0, "SEQEND").endsec().eof();
    DrawingPtr drawing = readText(p.text);
    auto* polyline = firstOf<DXF_POLYLINE>(*drawing->getNullLayer());
    ASSERT_NE(polyline, nullptr);
    EXPECT_EQ(polyline->vertexCount(), 3);
    const std::vector<FeedbackItem> items = draw(*drawing);
    EXPECT_TRUE(linesOf(items).empty());
    EXPECT_TRUE(itemsOf(items, GL_POLYGON_TOKEN).empty());
    EXPECT_TRUE(DXF_reader::wasReported("\x01plain polyline"));
    EXPECT_EQ(polyline->getListName(), 0u);
}

TEST_F(DxfDrawing, APolyfaceFaceOfThreeIndicesIsATriangle) {
    Pairs p;
    p.section("ENTITIES")(0, "POLYLINE")(66, "1")(70, "64")(71, "3")(72, "1");
    p(0, "VERTEX").point(10, 100, 100)(70, "192");
    p(0, "VERTEX").point(10, 300, 100)(70, "192");
    p(0, "VERTEX").point(10, 300, 300)(70, "192");
    p(0, "VERTEX").point(10, 0, 0)(70, "128")(71, "1")(72, "2")(73, "-3")(74, "0");
    p(0, "SEQEND").endsec().eof();
    DrawingPtr drawing = readText(p.text);
    const std::vector<FeedbackItem> polygons = itemsOf(draw(*drawing), GL_POLYGON_TOKEN);
    ASSERT_EQ(polygons.size(), 1u);
    ASSERT_EQ(polygons[0].vertices.size(), 3u);
    // GL may start the polygon at another corner: compare the corner set.
    std::multiset<std::pair<float, float>> corners;
    for (const FeedbackVertex& v : polygons[0].vertices)
        corners.insert({std::round(v.x), std::round(v.y)});
    const std::multiset<std::pair<float, float>> wanted = {{100, 100}, {300, 100}, {300, 300}};
    EXPECT_EQ(corners, wanted);
}

TEST_F(DxfDrawing, EveryLayerMarksTheOriginInItsColourAndEntitiesInTheirs) {
    Pairs p;
    p.section("TABLES")(0, "TABLE")(2, "LAYER")(70, "2");
    p.layer("Red", 1).layer("Blue", 5).layer("Off", -7)(0, "ENDTAB").endsec();
    p.section("ENTITIES");
    p(0, "LINE")(8, "Blue")(62, "3").point(10, 10, 10).point(11, 20, 10);
    // A face takes its layer's colour whatever its own number.
    p(0, "3DFACE")(8, "Blue")(62, "1").point(10, 10, 50).point(11, 60, 50);
    p.point(12, 60, 90).point(13, 10, 90);
    p(0, "LINE")(8, "Off").point(10, 10, 10).point(11, 20, 10);
    p.endsec().eof();
    DrawingPtr drawing = readText(p.text);
    drawing->setPositionXYZ(100, 200, 0);
    std::vector<FeedbackItem> items = draw(*drawing);
    const std::vector<FeedbackVertex> points = geodatatest::pointsOf(items);
    ASSERT_EQ(points.size(), 3u);
    const float expected[3][3] = {{1, 1, 1}, {1, 0, 0}, {0, 0, 1}};
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(points[i].x, 100, 1e-3);
        EXPECT_NEAR(points[i].y, 200, 1e-3);
        EXPECT_FLOAT_EQ(points[i].r, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(points[i].g, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(points[i].b, expected[i][2]) << i;
    }
    GLfloat size = 0;
    glGetFloatv(GL_POINT_SIZE, &size);
    EXPECT_EQ(size, 10.0f);
    const std::vector<FeedbackItem> faces = itemsOf(items, GL_POLYGON_TOKEN);
    ASSERT_FALSE(faces.empty());
    EXPECT_FLOAT_EQ(faces[0].vertices[0].b, 1.0f);
    EXPECT_FLOAT_EQ(faces[0].vertices[0].r, 0.0f);
    const std::vector<FeedbackItem> lines = linesOf(items);
    ASSERT_EQ(lines.size(), 1u);  // the switched-off layer stays hidden
    EXPECT_FLOAT_EQ(lines[0].vertices[0].g, 1.0f);
    EXPECT_FLOAT_EQ(lines[0].vertices[0].b, 0.0f);
    EXPECT_NEAR(lines[0].vertices[0].x, 110, 1e-3);
    // Shown again, the hidden layer draws.
    drawing->getLayers()[3]->show(-1);
    EXPECT_EQ(linesOf(draw(*drawing)).size(), 2u);
}

// Colour 0 ("by block") and 256 ("by layer") draw in the colour current:
// the layer's, even after an entity of a colour of its own, and inside a
// block the colour of the insert drawing it (its layer's when it has none).
TEST_F(DxfDrawing, ByBlockAndByLayerDrawInTheColourCurrent) {
    Pairs p;
    p.section("TABLES")(0, "TABLE")(2, "LAYER")(70, "1").layer("Green", 3)(0, "ENDTAB").endsec();
    p.section("BLOCKS")(0, "BLOCK")(2, "mark")(70, "0").point(10, 0, 0);
    p(0, "LINE")(62, "0").point(10, 0, 0).point(11, 0, 5)(0, "ENDBLK").endsec();
    p.section("ENTITIES");
    p(0, "INSERT")(8, "Green")(2, "mark").point(10, 40, 0);
    p(0, "INSERT")(8, "Green")(62, "5")(2, "mark").point(10, 30, 0);
    p(0, "LINE")(8, "Green")(62, "256").point(10, 20, 0).point(11, 20, 5);
    p(0, "LINE")(8, "Green")(62, "0").point(10, 10, 0).point(11, 10, 5);
    p(0, "LINE")(8, "Green")(62, "1").point(10, 0, 0).point(11, 0, 5);
    p.endsec().eof();
    DrawingPtr drawing = readText(p.text);
    const std::vector<FeedbackItem> lines = linesOf(draw(*drawing));
    ASSERT_EQ(lines.size(), 5u);
    // Drawn newest first: red, then by block, by layer, the blue insert's
    // copy and the plain insert's.
    const float expected[5][3] = {{1, 0, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 0}};
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(lines[i].vertices[0].x, 10.0 * double(i), 1e-3);
        EXPECT_FLOAT_EQ(lines[i].vertices[0].r, expected[i][0]);
        EXPECT_FLOAT_EQ(lines[i].vertices[0].g, expected[i][1]);
        EXPECT_FLOAT_EQ(lines[i].vertices[0].b, expected[i][2]);
    }
}

// 3-D text reads each letter on its own stream, switches the drawing's own
// colour off, and draws it in the colour it set.
TEST_F(DxfDrawing, AfterDisableOwnColorDrawSetsNoColour) {
    Pairs p;
    p.section("ENTITIES")(0, "LINE").point(10, 10, 10).point(11, 20, 10).endsec().eof();
    for (bool disabled : {false, true}) {
        SCOPED_TRACE(disabled);
        DrawingPtr letter = readText(p.text);
        if (disabled)
            letter->disableOwnColor();
        EXPECT_EQ(letter->usesOwnColor(), !disabled);
        EXPECT_EQ(letter->countOf("LINE"), 1);
        // With the layer hidden only the drawing's own step touches the
        // colour.
        letter->getNullLayer()->hide(-1);
        glColor3f(0.25f, 0.5f, 0.75f);
        letter->Draw(1.0f, nullptr);
        GLfloat colour[4];
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_FLOAT_EQ(colour[0], disabled ? 0.25f : 1.0f);
        EXPECT_FLOAT_EQ(colour[2], disabled ? 0.75f : 1.0f);
        // The high-resolution pass still sets the drawing's white.
        glColor3f(0.25f, 0.5f, 0.75f);
        letter->resetHighRes();
        letter->DrawHighRes(0, nullptr);
        glGetFloatv(GL_CURRENT_COLOR, colour);
        EXPECT_FLOAT_EQ(colour[0], 1.0f);
    }
}

TEST_F(DxfDrawing, ABlockThatInsertsItselfDrawsToABoundedDepth) {
    Pairs p;
    p.section("BLOCKS")(0, "BLOCK")(2, "SELF")(70, "0").point(10, 0, 0);
    p(0, "LINE").point(10, 0, 0).point(11, 1, 0);
    for (int i = 0; i < 4; ++i)
        p(0, "INSERT")(2, "SELF").point(10, 1, 1)(41, "0.9")(42, "0.9");
    p(0, "ENDBLK").endsec();
    p.section("ENTITIES")(0, "INSERT")(2, "SELF").point(10, 500, 500)(41, "50")(42, "50");
    p.endsec().eof();
    DrawingPtr drawing = readText(p.text);
    auto* insert = firstOf<DXF_INSERT>(*drawing->getNullLayer());
    ASSERT_NE(insert, nullptr);
    ASSERT_EQ(insert->getBlock(), drawing->findBlock("SELF"));
    GLint depthBefore = 0, depthAfter = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);
    const std::vector<FeedbackItem> items = draw(*drawing);
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(depthBefore, depthAfter);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const size_t lines = linesOf(items).size();
    EXPECT_GT(lines, 1000u);
    EXPECT_LE(lines, static_cast<size_t>(DXF_INSERT::maxCopiesPerInsert));
}

// Blocks inserting blocks ten times each, five deep, over a block of a
// hundred lines or of one whole circle: ten million lines (or thirty-six
// million arc segments) a frame unless the drawing's frame is bounded by
// the vertices its block copies draw. Every frame, and every refinement
// step, draws the same bounded part; the first refusal is logged once for
// the drawing.
TEST_F(DxfDrawing, NestedBlocksDrawABoundedNumberOfVerticesAFrame) {
    for (const bool circle : {false, true}) {
        SCOPED_TRACE(circle ? "a circle" : "a hundred lines");
        Pairs p;
        p.section("BLOCKS")(0, "BLOCK")(2, "B0")(70, "0").point(10, 0, 0);
        if (circle)
            p(0, "ARC").point(10, 0, 0)(40, "5")(50, "0")(51, "360");
        for (int i = 0; i < (circle ? 0 : 100); ++i)
            p(0, "LINE").point(10, i, 0).point(11, i, 1);
        p(0, "ENDBLK");
        for (int level = 1; level <= 5; ++level) {
            p(0, "BLOCK")(2, "B" + std::to_string(level))(70, "0").point(10, 0, 0);
            for (int i = 0; i < 10; ++i)
                p(0, "INSERT")(2, "B" + std::to_string(level - 1)).point(10, 0, i)(41, "0.5");
            p(0, "ENDBLK");
        }
        p.endsec();
        p.section("ENTITIES")(0, "INSERT")(2, "B5").point(10, 0, 0);
        p(0, "LINE").point(10, -1, -1).point(11, -2, -2).endsec().eof();
        DrawingPtr drawing = readText(p.text);
        ASSERT_EQ(drawing->findBlock("B0")->entityCount(), circle ? 1 : 100);
        ASSERT_GT(drawing->findBlock("B0")->drawnVertices(), circle ? 360 : 199);
        const int verbosity = theLog().getVerbosity();
        theLog().setVerbosity(2);
        testing::internal::CaptureStderr();
        size_t lines[3] = {0, 0, 0};
        lines[0] = linesOf(draw(*drawing)).size();
        lines[1] = linesOf(draw(*drawing)).size();
        drawing->resetHighRes();
        lines[2] = linesOf(geodatatest::feedback([&] {
                       while (!drawing->DrawHighRes(0, nullptr)) {
                       }
                   })).size();
        const std::string err = testing::internal::GetCapturedStderr();
        theLog().setVerbosity(verbosity);
        // A segment has at least one vertex of its own: the bound, less
        // what a refused copy leaves unspent, and the drawing's own line.
        for (size_t drawn : lines) {
            EXPECT_LE(drawn, static_cast<size_t>(DXF::maxInsertedVerticesPerFrame) + 1);
            EXPECT_GT(drawn, static_cast<size_t>(DXF::maxInsertedVerticesPerFrame) / 4);
        }
        EXPECT_EQ(lines[0], lines[1]);
        size_t reports = 0;
        for (size_t at = err.find("its blocks insert more than"); at != std::string::npos;
             at = err.find("its blocks insert more than", at + 1))
            ++reports;
        EXPECT_EQ(reports, 1u) << err.substr(0, 2000);
    }
}

}  // namespace
