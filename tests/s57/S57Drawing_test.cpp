// What chart features draw, read back through GL_FEEDBACK in a side view
// (window x is the feature's x + 100, window y its height + 100): point and
// area heights, walls against outlines by the view's pitch, bridge decks
// and their opening range, and buoy symbols by view scale and tide.

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <ogr_geometry.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/view/Window3D.h"
#include "tq/tqCommandInterface.h"
#include "objects/DynamicTides.h"
#include "s57/S57Layer.h"
#include "s57/S57_bridge.h"
#include "s57/S57_buoy.h"
#include "s57/S57_object.h"
#include "s57/S57_sounding.h"
#include "tests/s57/S57TestSupport.h"
// After the engine's headers: X11's macros would clash with them.
#include "tests/geodata/GeoDataTestSupport.h"

using namespace s57test;

namespace {

using geodatatest::FeedbackItem;
using geodatatest::FeedbackVertex;

// Looking along +y from the side: window x = x + 100, y = z + 100.
void sideView() {
    // The -90 degree turn about x takes world z to eye y and world y to eye -z. With an ortho box
    // of 200 units over a 200 pixel viewport, one unit is one pixel: a point at height 12.5 lands
    // at window y 112.5.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-100, 100, -100, 100, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(-90.0f, 1.0f, 0.0f, 0.0f);
}

template <class Draw>
std::vector<FeedbackItem> feedback(Draw draw) {
    // The side view is set inside the callback so that every capture starts from the same
    // matrices. The 200 by 200 size has to match the width and height of the glOrtho box, or the
    // window values the tests expect no longer equal coordinate + 100.
    return geodatatest::feedback(
        [&] {
            sideView();
            draw();
        },
        200, 200, 1 << 18);
}

// Lines whether they start a strip or continue one.
bool isKind(const FeedbackItem& item, GLenum kind) {
    return item.token == kind || (kind == GL_LINE_TOKEN && item.token == GL_LINE_RESET_TOKEN);
}

size_t countOf(const std::vector<FeedbackItem>& items, GLenum kind) {
    return static_cast<size_t>(std::count_if(
        items.begin(), items.end(), [kind](const FeedbackItem& item) { return isKind(item, kind); }));
}

// An axis other than 0 or 1 reads z, the window depth.
float windowAxis(const FeedbackVertex& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// Lowest and highest window value of one axis over the items of a kind.
std::pair<float, float> span(const std::vector<FeedbackItem>& items, GLenum kind, int axis) {
    // The limits start inverted. When no item of the kind was drawn the result is (1e30, -1e30),
    // which equals no expected pair, so a comparison fails instead of passing on nothing.
    float low = 1e30f, high = -1e30f;
    for (const FeedbackItem& item : items)
        if (isKind(item, kind))
            for (const FeedbackVertex& v : item.vertices) {
                low = std::min(low, windowAxis(v, axis));
                high = std::max(high, windowAxis(v, axis));
            }
    return {low, high};
}

// The caller owns the result. It is built without a spatial reference, so the WKT numbers are used
// as plain coordinates.
std::unique_ptr<OGRGeometry> geometry(const char* wkt) {
    OGRGeometry* made = nullptr;
    OGRGeometryFactory::createFromWkt(wkt, nullptr, &made);
    return std::unique_ptr<OGRGeometry>(made);
}

template <class T>
std::unique_ptr<T> featureOf(const char* acronym, const char* wkt,
                             const std::vector<std::pair<std::string, std::string>>& fields) {
    // Class and geometry are set before the attributes are read. The class row is dereferenced
    // without a check and s57FindObjectClass answers null for an unknown acronym, so callers must
    // pass one from the class table.
    auto object = std::make_unique<T>();
    object->setObjectClass(acronym);
    // The geometry lives only until the end of this statement and the memory feature below only
    // until the return, so the object under test has to copy what it wants to keep.
    object->setGeometry(geometry(wkt).get(), nullptr);
    MemoryFeature memory(fields);
    object->readAttributes(memory.get(), *s57FindObjectClass(acronym), 0);
    return object;
}

// Gives each test its own 200 by 200 window and a pointer to that window's pose. The pose decides
// how features choose their form, while the captured coordinates come from sideView, so changing
// the view's pitch or scale does not move the expected window values by itself.
class S57Drawing : public OffscreenGLSuite {
protected:
    void SetUp() override {
        // Without a GL context no window is made and both pointers stay null. That is why each
        // test starts with REQUIRE_OFFSCREEN_GL before it touches them.
        if (!gl->ok())
            return;
        window = std::make_unique<Window3D>("");
        window->Reshape(0, 0, 200, 200);
        view = window->getPoseState();
        setView(1.0, 45.0, 0.0, 0.0);
    }
    void TearDown() override { window.reset(); }
    // Pitch 90 looks straight down and 0 is level; heading stays 0 and the position's height stays
    // 100. Scale falls as the view zooms out: 1.0 / 40000 stands for a chart scale of 1:40000.
    void setView(double scale, double pitch, double x, double y) {
        view->setScale(scale, PoseMask::CURRENT | PoseMask::SCALE);
        view->setPitchHeading(pitch, 0.0, PoseMask::CURRENT | PoseMask::ORIENTATION);
        view->setPositionXYZ(x, y, 100.0, PoseMask::CURRENT | PoseMask::POSITION);
    }
    std::unique_ptr<Window3D> window;
    PosableStateBase* view = nullptr;
};

TEST_F(S57Drawing, APointWithAHeightIsALineUpToItAndAPointOnTop) {
    REQUIRE_OFFSCREEN_GL(*gl);
    auto beacon = featureOf<S57_object>("BCNSPP", "POINT (0 0)", {{"HEIGHT", "12.5"}});
    auto drawn = feedback([&] { beacon->Draw(0.0f, nullptr); });
    ASSERT_EQ(countOf(drawn, GL_LINE_TOKEN), 1u);
    ASSERT_EQ(countOf(drawn, GL_POINT_TOKEN), 1u);
    // Lifted 4.5 over the water like every feature.
    EXPECT_EQ(span(drawn, GL_LINE_TOKEN, 1), std::make_pair(104.5f, 117.0f));
    // The point sits at the top end of the line: 100 + 4.5 + 12.5 = 117.
    EXPECT_EQ(span(drawn, GL_POINT_TOKEN, 1), std::make_pair(117.0f, 117.0f));

    // With no HEIGHT there is nothing to reach up to, so the line disappears and the point stays
    // at the lifted base, 100 + 4.5.
    auto flat = featureOf<S57_object>("BCNSPP", "POINT (0 0)", {});
    drawn = feedback([&] { flat->Draw(0.0f, nullptr); });
    EXPECT_EQ(countOf(drawn, GL_LINE_TOKEN), 0u);
    EXPECT_EQ(span(drawn, GL_POINT_TOKEN, 1), std::make_pair(104.5f, 104.5f));
}

TEST_F(S57Drawing, AnAreaWithAHeightIsAnOutlineFromAboveAndWallsAtAnAngle) {
    REQUIRE_OFFSCREEN_GL(*gl);
    auto area = featureOf<S57_object>("LNDARE", "POLYGON ((0 0,20 0,20 20,0 20,0 0))", {{"HEIGHT", "10"}});
    setView(1.0, 90.0, 0.0, 0.0);
    auto drawn = feedback([&] { area->Draw(0.0f, window.get()); });
    EXPECT_EQ(countOf(drawn, GL_POLYGON_TOKEN), 0u);
    // One line per side is the minimum. The exact count is left open because strips and loops may
    // be reported in different numbers of pieces.
    EXPECT_GE(countOf(drawn, GL_LINE_TOKEN), 4u);
    // Seen from above the outline lies flat at the base; the height of 10 does not show in it.
    EXPECT_EQ(span(drawn, GL_LINE_TOKEN, 1), std::make_pair(104.5f, 104.5f));

    setView(1.0, 45.0, 0.0, 0.0);
    drawn = feedback([&] { area->Draw(0.0f, window.get()); });
    EXPECT_EQ(countOf(drawn, GL_LINE_TOKEN), 0u);
    EXPECT_GT(countOf(drawn, GL_POLYGON_TOKEN), 0u);
    // The walls run from the lifted base to the lifted top: 104.5 to 104.5 + 10.
    EXPECT_EQ(span(drawn, GL_POLYGON_TOKEN, 1), std::make_pair(104.5f, 114.5f));
    EXPECT_EQ(span(drawn, GL_POLYGON_TOKEN, 0), std::make_pair(100.0f, 120.0f));

    // Outside its scale window it draws nothing.
    auto limited = featureOf<S57_object>("LNDARE", "POLYGON ((0 0,20 0,20 20,0 0))", {{"SCAMIN", "50000"}});
    // 0.9999 / 50000 is about 1:50005, just past the SCAMIN of 50000, so the feature is hidden.
    // The 1:40000 view below is inside the limit and draws.
    setView(0.9999 / 50000, 45.0, 0.0, 0.0);
    EXPECT_TRUE(feedback([&] { limited->Draw(0.0f, window.get()); }).empty());
    setView(1.0 / 40000, 45.0, 0.0, 0.0);
    EXPECT_FALSE(feedback([&] { limited->Draw(0.0f, window.get()); }).empty());
}

TEST_F(S57Drawing, ABasculeBridgeDrawsItsDeckAndItsOpeningRange) {
    REQUIRE_OFFSCREEN_GL(*gl);
    auto bridge = featureOf<S57_bridge>("BRIDGE", "LINESTRING (0 0,10 0,20 0)",
                                        {{"CATBRG", "5"}, {"VERCCL", "4"}, {"VERCOP", "30"}});
    auto drawn = feedback([&] { bridge->Draw(0.0f, window.get()); });
    // Water level, deck at 4 and the opening range's walls 4 to 30 as lines,
    // all lifted 4.5.
    EXPECT_EQ(countOf(drawn, GL_POLYGON_TOKEN), 0u);
    // The lowest level is 100 + 4.5 and the highest 100 + 4.5 + 30, the open clearance.
    EXPECT_EQ(span(drawn, GL_LINE_TOKEN, 1), std::make_pair(104.5f, 134.5f));
    // The span shows only the extremes, so the deck between them at 100 + 4.5 + 4 = 108.5 has to
    // be looked for among the single vertices. The comparison is exact, which works because these
    // values have exact float forms.
    std::vector<float> heights;
    for (const FeedbackItem& item : drawn)
        for (const FeedbackVertex& v : item.vertices)
            heights.push_back(v.y);
    for (float level : {104.5f, 108.5f, 134.5f})
        EXPECT_NE(std::find(heights.begin(), heights.end(), level), heights.end()) << level;
    // Clearances do not count as the feature's own height; only the drawing uses them.
    EXPECT_EQ(bridge->getFeatureHeight(), 0.0);

    // A fixed bridge has the single clearance VERCLR, so its highest line is at 100 + 4.5 + 12.5 =
    // 117.
    auto fixed = featureOf<S57_bridge>("BRIDGE", "LINESTRING (0 0,10 0)", {{"CATBRG", "1"}, {"VERCLR", "12.5"}});
    drawn = feedback([&] { fixed->Draw(0.0f, window.get()); });
    EXPECT_EQ(span(drawn, GL_LINE_TOKEN, 1), std::make_pair(104.5f, 117.0f));
}

TEST_F(S57Drawing, ABuoyKeepsItsSizeWhileZoomingAndTurnsIntoAPointFarOut) {
    REQUIRE_OFFSCREEN_GL(*gl);
    auto buoy = featureOf<S57_buoy>("BOYLAT", "POINT (0 0)", {});
    // Natural size at view scale 0.0025: the shape-0 cube spans -1 to 1.
    setView(0.0025, 0.0, 0.0, 0.0);
    auto drawn = feedback([&] { buoy->Draw(0.0f, window.get()); });
    EXPECT_EQ(span(drawn, GL_POLYGON_TOKEN, 0), std::make_pair(99.0f, 101.0f));
    // The symbol is centred on 100 and not on 104.5: the cube is drawn without the lift that the
    // base point further down gets.
    EXPECT_EQ(span(drawn, GL_POLYGON_TOKEN, 1), std::make_pair(99.0f, 101.0f));
    // The mooring line reaches 10 below.
    EXPECT_EQ(span(drawn, GL_LINE_TOKEN, 1), std::make_pair(90.0f, 100.0f));
    // k 36 is scaled by 20 + sqrt(16) = 24.
    setView(0.0025 / 36, 0.0, 0.0, 0.0);
    // k is 0.0025 divided by the view scale. Past 20 the symbol grows only with the root of the
    // excess: 20 + sqrt(36 - 20) = 24, so the cube's half width of 1 becomes 24 pixels.
    drawn = feedback([&] { buoy->Draw(0.0f, window.get()); });
    EXPECT_EQ(span(drawn, GL_POLYGON_TOKEN, 0), std::make_pair(76.0f, 124.0f));
    // k 200: the base point only.
    setView(0.0000125, 0.0, 0.0, 0.0);
    // Here k is 0.0025 / 0.0000125 = 200. The symbol and its mooring line both give way to one
    // point at the lifted base, 104.5.
    drawn = feedback([&] { buoy->Draw(0.0f, window.get()); });
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].token, static_cast<GLenum>(GL_POINT_TOKEN));
    EXPECT_EQ(drawn[0].vertices[0].y, 104.5f);
    // Without a window: the base point too.
    drawn = feedback([&] { buoy->Draw(0.0f, nullptr); });
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].token, static_cast<GLenum>(GL_POINT_TOKEN));
}

TEST_F(S57Drawing, ABuoyRidesTheDefaultTidesAndLeavesLightingAsItWas) {
    REQUIRE_OFFSCREEN_GL(*gl);
    auto buoy = featureOf<S57_buoy>("BOYLAT", "POINT (0 0)", {{"BOYSHP", "2"}});
    setView(0.0025, 0.0, 0.0, 0.0);
    DynamicTides tides;
    // The default tides are a program-wide pointer to this local object. It is cleared right after
    // the capture, so that later draws and tests do not reach a destroyed object.
    setDefaultTides(&tides);
    auto drawn = feedback([&] { buoy->Draw(0.0f, window.get()); });
    setDefaultTides(nullptr);
    // The can of radius 1 runs -1 to 1, a metre above the tide of 0.
    const auto heights = span(drawn, GL_POLYGON_TOKEN, 1);
    // With a tide of 0 the can's centre is at height 1, so it spans 0 to 2, or 100 to 102 in the
    // window.
    EXPECT_NEAR(heights.first, 100.0f, 1e-3);
    EXPECT_NEAR(heights.second, 102.0f, 1e-3);

    // Both starting states are tried, since a draw that simply ended by switching lighting on, or
    // off, would pass with only one of them.
    for (bool lit : {true, false}) {
        if (lit)
            glEnable(GL_LIGHTING);
        else
            glDisable(GL_LIGHTING);
        buoy->Draw(0.0f, window.get());
        EXPECT_EQ(glIsEnabled(GL_LIGHTING) == GL_TRUE, lit);
    }
    // The GL state outlives this loop, so lighting is left off for the draws that follow.
    glDisable(GL_LIGHTING);

    // An unknown shape draws exactly the shape-0 cube.
    auto odd = featureOf<S57_buoy>("BOYLAT", "POINT (0 0)", {{"BOYSHP", "12"}});
    // The view is still at 0.0025, where a buoy draws its full symbol. Further out both buoys
    // would shrink to a point and the comparison would show nothing about shape.
    auto plain = featureOf<S57_buoy>("BOYLAT", "POINT (0 0)", {{"BOYSHP", "0"}});
    const auto oddDrawn = feedback([&] { odd->Draw(0.0f, window.get()); });
    const auto plainDrawn = feedback([&] { plain->Draw(0.0f, window.get()); });
    // Sizes are asserted before the loops so that neither list is indexed past its end when the
    // two drawings differ.
    ASSERT_EQ(oddDrawn.size(), plainDrawn.size());
    for (size_t i = 0; i < oddDrawn.size(); ++i) {
        ASSERT_EQ(oddDrawn[i].vertices.size(), plainDrawn[i].vertices.size());
        for (size_t k = 0; k < oddDrawn[i].vertices.size(); ++k)
            for (int axis = 0; axis < 3; ++axis)
                EXPECT_EQ(windowAxis(oddDrawn[i].vertices[k], axis),
                          windowAxis(plainDrawn[i].vertices[k], axis));
    }
}

TEST_F(S57Drawing, SoundingsArePointsAtTheirDepthsWithTheirLabels) {
    REQUIRE_OFFSCREEN_GL(*gl);
    auto soundings = featureOf<S57_sounding>(
        "SOUNDG", "MULTIPOINT Z ((0 0 12.37),(10 0 7.0),(20 0 -1.25))", {});
    // The group sits at the first sounding; the others are relative to it.
    EXPECT_NEAR(soundings->getPositionAxis(2), -12.37, 1e-9);
    const auto drawn = feedback([&] { soundings->Draw(0.0f, window.get()); });
    ASSERT_EQ(countOf(drawn, GL_POINT_TOKEN), 3u);
    std::vector<float> heights;
    for (const FeedbackItem& item : drawn)
        if (item.token == GL_POINT_TOKEN)
            heights.push_back(item.vertices[0].y);
    // Depths count downwards from the first sounding, which is the origin here: 12.37 - 12.37 = 0,
    // 12.37 - 7.0 = 5.37 and 12.37 + 1.25 = 13.62, each added to 100. The order is that of the
    // multipoint.
    EXPECT_NEAR(heights[0], 100.0f, 1e-3);
    EXPECT_NEAR(heights[1], 105.37f, 1e-3);
    EXPECT_NEAR(heights[2], 113.62f, 1e-3);
    // Each label and tenths digit is drawn outlined: bitmaps, no lines.
    EXPECT_GT(countOf(drawn, GL_BITMAP_TOKEN), 0u);
    EXPECT_EQ(countOf(drawn, GL_LINE_TOKEN), 0u);
    // Drawing soundings leaves lighting switched on, where a buoy puts back what it found. The
    // test turns it off again for whatever draws next.
    EXPECT_EQ(glIsEnabled(GL_LIGHTING), GL_TRUE);
    glDisable(GL_LIGHTING);
}

}  // namespace
