// The view manager on a real GL context: projections read back from
// OpenGL's matrices, queries answered from a drawn frame's depth buffer,
// locks, the heading limit and the view's events.

#include <gtest/gtest.h>

#include <tcl.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/events/EventType.h"
#include "engine/view/HeadTracker.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/base/ProgramWide.h"
#include "engine/view/ToglWindow.h"
#include "engine/pose/TranslatableState.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "engine/view/WindowPoseState.h"
#include "tq/tqCommandInterface.h"
#include "main/MainWindow.h"
#include "relationships/PosableStateLock.h"
#include "tests/engine/events/EventTestSupport.h"
#include "tests/engine/pose/PosableTestSupport.h"
#include "tests/support/PtyTracker.h"
#include "utilities/DottedAddress.h"
// After the engine's headers: X11's macros would clash with them.
#include "tests/wq/OffscreenGL.h"
#include "tests/support/DisplayCheck.h"
#include <GL/glu.h>

using namespace PoseMask;

namespace {

constexpr std::uint32_t CURRENT_POSITION = 0x803f00;
constexpr std::uint32_t CURRENT_HEADING = 0x8c0000;

// The display variables the views read, restored after every test.
struct DisplayVariables {
    int fishtank = fishtankVRflag, tracking = headtrackingflag, stereo = stereoflag,
        sideBySide = ssstereoflag, widthPix = screenWidth_pix, heightPix = screenHeight_pix;
    double left = screenLeft, right = screenRight, top = screenTop, bottom = screenBottom,
           x = eyeX, y = eyeY, z = eyeZ;
    void restore() const {
        fishtankVRflag = fishtank;
        headtrackingflag = tracking;
        stereoflag = stereo;
        ssstereoflag = sideBySide;
        screenWidth_pix = widthPix;
        screenHeight_pix = heightPix;
        screenLeft = left;
        screenRight = right;
        screenTop = top;
        screenBottom = bottom;
        eyeX = x;
        eyeY = y;
        eyeZ = z;
    }
};

using Point = std::array<double, 3>;

std::array<double, 16> projectionMatrix() {
    std::array<double, 16> m{};
    glGetDoublev(GL_PROJECTION_MATRIX, m.data());
    return m;
}

std::vector<int> currentViewport() {
    GLint v[4];
    glGetIntegerv(GL_VIEWPORT, v);
    return {v[0], v[1], v[2], v[3]};
}

// What a projection matrix (with an identity model-view) sees: its centre
// of projection and the points of its clip volume.
struct Projection {
    std::array<double, 16> m;

    // The point that maps to clip x = y = w = 0.
    Point eye() const {
        const double a[3][3] = {{m[0], m[4], m[8]}, {m[1], m[5], m[9]}, {m[3], m[7], m[11]}};
        const double b[3] = {-m[12], -m[13], -m[15]};
        const auto det = [](const double k[3][3]) {
            return k[0][0] * (k[1][1] * k[2][2] - k[1][2] * k[2][1]) -
                   k[0][1] * (k[1][0] * k[2][2] - k[1][2] * k[2][0]) +
                   k[0][2] * (k[1][0] * k[2][1] - k[1][1] * k[2][0]);
        };
        const double d = det(a);
        Point out{};
        for (int col = 0; col < 3; ++col) {
            double k[3][3];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    k[r][c] = c == col ? b[r] : a[r][c];
            out[col] = det(k) / d;
        }
        return out;
    }
    // The point at normalised device coordinates (each -1 to 1).
    Point at(double x, double y, double z) const {
        const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        const GLint box[4] = {0, 0, 2, 2};
        Point p{};
        gluUnProject(x + 1, y + 1, (z + 1) / 2, identity, m.data(), box, &p[0], &p[1], &p[2]);
        return p;
    }
    bool finite() const {
        for (double v : m)
            if (!std::isfinite(v))
                return false;
        return true;
    }
};

Projection projectionOf(ViewManager& view, int eyeCode) {
    view.setEye(eyeCode, true);
    return {projectionMatrix()};
}

double distance(const Point& a, const Point& b) {
    return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                     (a[2] - b[2]) * (a[2] - b[2]));
}

#define EXPECT_POINT(p, x, y, z, tolerance)             \
    do {                                                \
        const auto _p = (p);                            \
        EXPECT_NEAR(_p[0], (x), (tolerance)) << "x";    \
        EXPECT_NEAR(_p[1], (y), (tolerance)) << "y";    \
        EXPECT_NEAR(_p[2], (z), (tolerance)) << "z";    \
    } while (0)

class ViewManagerGL : public OffscreenGLSuite {
protected:
    void SetUp() override {
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glViewport(0, 0, 64, 64);
    }
    void TearDown() override { saved.restore(); }

    // A view 64 by 48 pixels: with the default 1600 by 1200 screen its
    // ratios agree, so the physical bounds come through uncorrected.
    std::unique_ptr<ViewManager> makeView(int width = 64, int height = 48) {
        auto view = std::make_unique<ViewManager>(nullptr);
        view->setSize(width, height);
        return view;
    }

    DisplayVariables saved;
};

// ---------------------------------------------------------------------------
// Eye and projection

TEST_F(ViewManagerGL, UntrackedMonoDefaultsPutTheEyeOneMetreBeforeTheScreen) {
    REQUIRE_OFFSCREEN_GL(*gl);
    auto view = makeView();
    const Projection p = projectionOf(*view, GL_BACK);
    // The view position (the origin here) lies 0.25 m behind the screen.
    EXPECT_POINT(p.eye(), 0, 0, 1.25, 1e-6);
    const Point nearCentre = p.at(0, 0, -1), farCentre = p.at(0, 0, 1);
    EXPECT_NEAR(distance(p.eye(), nearCentre), 1.0, 1e-6);
    // Single-precision matrices blur the far plane by about a thousandth.
    EXPECT_NEAR(distance(p.eye(), farCentre) / 60001, 1.0, 5e-3);
    EXPECT_POINT(p.at(-1, -1, -1), -0.2, -0.15, 0.25, 1e-6);
    EXPECT_POINT(p.at(1, 1, -1), 0.2, 0.15, 0.25, 1e-6);
    EXPECT_EQ(view->getReadBuffer(), GL_FRONT);

    // A square window on the 4:3 screen stretches the height; the ratios
    // and the perspective scale apply on top.
    view->setSize(64, 64);
    EXPECT_POINT(projectionOf(*view, GL_BACK).at(1, 1, -1), 0.2, 0.2, 0.25, 1e-6);
    view->setWidthRatio(2);
    view->setHeightRatio(0.5);
    EXPECT_POINT(projectionOf(*view, GL_BACK).at(1, 1, -1), 0.4, 0.1, 0.25, 1e-6);
    view->getPerspectiveState()->setScale(2, CURRENT | SCALE);
    const Projection scaled = projectionOf(*view, GL_BACK);
    EXPECT_POINT(scaled.eye(), 0, 0, 1.25, 1e-6);
    // A uniform scale after the frustum: the same rays, half as far.
    EXPECT_POINT(scaled.at(1, 1, -1), 0.2, 0.05, 0.75, 1e-6);
}

TEST_F(ViewManagerGL, StereoEyesSitTwoCentimetresApartAndSideBySideHalvesTheViewport) {
    REQUIRE_OFFSCREEN_GL(*gl);
    auto view = makeView();
    struct Case {
        int code;
        int readBuffer;
        double eyeX;
    };
    const Case cases[] = {{GL_BACK_LEFT, GL_FRONT_LEFT, -0.01}, {GL_FRONT_LEFT, GL_FRONT_LEFT, -0.01},
                          {GL_BACK_RIGHT, GL_FRONT_RIGHT, 0.01}, {GL_FRONT_RIGHT, GL_FRONT_RIGHT, 0.01}};
    for (const Case& c : cases) {
        glViewport(1, 2, 3, 4);
        const Projection p = projectionOf(*view, c.code);
        SCOPED_TRACE(c.code);
        EXPECT_POINT(p.eye(), c.eyeX, 0, 1.25, 1e-6);
        EXPECT_EQ(view->getReadBuffer(), c.readBuffer);
        EXPECT_EQ(currentViewport(), (std::vector<int>{0, 0, 64, 48}));
    }
    ssstereoflag = 1;
    projectionOf(*view, GL_BACK_LEFT);
    EXPECT_EQ(currentViewport(), (std::vector<int>{0, 0, 32, 48}));
    projectionOf(*view, GL_BACK_RIGHT);
    EXPECT_EQ(currentViewport(), (std::vector<int>{32, 0, 32, 48}));
    // Both eyes in one buffer, which a visual without stereo buffers has:
    // its front is read.
    EXPECT_EQ(view->getReadBuffer(), GL_FRONT);
    // The eye moves with the linked eye position.
    eyeX = 0.05;
    EXPECT_POINT(projectionOf(*view, GL_BACK_RIGHT).eye(), 0.06, 0, 1.25, 1e-6);
}

TEST_F(ViewManagerGL, TheOffScreenBufferUsesTheViewportOriginAndOtherCodesLeaveTheViewport) {
    REQUIRE_OFFSCREEN_GL(*gl);
    auto view = makeView();
    view->setViewportOrigin(5, 7);
    EXPECT_POINT(projectionOf(*view, 0x8ce0).eye(), 0, 0, 1.25, 1e-6);
    EXPECT_EQ(currentViewport(), (std::vector<int>{5, 7, 64, 48}));
    EXPECT_EQ(view->getReadBuffer(), 0x8ce0);
    for (int code : {GL_BACK, GL_FRONT, 0x406, 0x1234}) {
        glViewport(1, 2, 3, 4);
        EXPECT_POINT(projectionOf(*view, code).eye(), 0, 0, 1.25, 1e-6);
        EXPECT_EQ(currentViewport(), (std::vector<int>{1, 2, 3, 4})) << std::hex << code;
        EXPECT_EQ(view->getReadBuffer(), GL_FRONT);
    }
}

TEST_F(ViewManagerGL, FishTankModeMirrorsAndTilts) {
    REQUIRE_OFFSCREEN_GL(*gl);
    auto view = makeView();
    fishtankVRflag = 1;
    const Projection p = projectionOf(*view, GL_BACK);
    // The eye 1.25 along z, turned back by 45 degrees about x.
    const double leg = 1.25 / std::sqrt(2.0);
    EXPECT_POINT(p.eye(), 0, leg, leg, 1e-6);
    // Half the window's share of the screen: 0.4 m / (64/1600) / 2 = 5 m,
    // from +5 on the left of the image to -5 on its right.
    const Point left = p.at(-1, 0, -1), right = p.at(1, 0, -1);
    EXPECT_NEAR(left[0], 5, 1e-6);
    EXPECT_NEAR(right[0], -5, 1e-6);
    // The near plane's normal is tilted: its centre lies along (0, 1, 1).
    const Point centre = p.at(0, 0, -1);
    EXPECT_NEAR(centre[1], centre[2], 1e-6);
    EXPECT_NEAR(distance(p.eye(), centre), 1.0, 1e-6);
    // An orthographic tank keeps the mirror.
    view->setPerspective(0);
    EXPECT_GT(projectionOf(*view, GL_BACK).at(-1, 0, -1)[0], 0);
}

TEST_F(ViewManagerGL, OrthographicViewsKeepTheBoundsAtEveryDepth) {
    REQUIRE_OFFSCREEN_GL(*gl);
    auto view = makeView();
    view->setPerspective(0);
    const Projection p = projectionOf(*view, GL_BACK);
    EXPECT_POINT(p.at(1, 1, -1), 0.2, 0.15, 0.25, 5e-3);
    EXPECT_NEAR(p.at(1, 1, 1)[0], 0.2, 1e-6);
    EXPECT_NEAR(p.at(1, 1, 1)[2], 0.25 - 60000, 100);
}

TEST_F(ViewManagerGL, TheSameEyeCodeKeepsTheCachesAndAnotherClearsThem) {
    REQUIRE_OFFSCREEN_GL(*gl);
    auto view = makeView();
    view->setEye(GL_BACK, true);
    EXPECT_NEAR(view->getPixelSize(), 0.00625, 1e-12);  // max(0.4/64, 0.3/48)
    ASSERT_NE(view->getEyepoint(), nullptr);
    view->getFrustumCorner(0);
    ASSERT_TRUE(view->isViewInfoValid() && view->isEyepointValid() && view->isFrustumValid());
    view->setEye(GL_BACK, true);
    EXPECT_TRUE(view->isViewInfoValid() && view->isEyepointValid() && view->isFrustumValid());
    view->setEye(GL_BACK_LEFT, true);
    EXPECT_FALSE(view->isViewInfoValid());
    EXPECT_FALSE(view->isEyepointValid());
    EXPECT_FALSE(view->isFrustumValid());
}

TEST_F(ViewManagerGL, ScaleZeroKeepsTheDistancesAndThePixelSize) {
    REQUIRE_OFFSCREEN_GL(*gl);
    auto view = makeView();
    PosableStateBase* pose = view->getPosableState();
    pose->setScale(2, CURRENT | SCALE);
    EXPECT_NEAR(view->getEyeToScreenDistance(), 0.25, 1e-12);
    EXPECT_NEAR(view->getPixelSize(), 0.003125, 1e-12);
    EXPECT_NEAR(view->getEyeDistance(), 0.375, 1e-12);
    EXPECT_NEAR(view->getScreenToCenterDistance(), 0.125, 1e-12);
    pose->setScale(0, CURRENT | SCALE);
    EXPECT_FALSE(view->isViewInfoValid());
    EXPECT_NEAR(view->getEyeToScreenDistance(), 0.25, 1e-12);
    EXPECT_NEAR(view->getPixelSize(), 0.003125, 1e-12);
    EXPECT_TRUE(view->isViewInfoValid());
}

TEST_F(ViewManagerGL, AWindowOrScreenWithoutPixelsKeepsTheLastProjection) {
    REQUIRE_OFFSCREEN_GL(*gl);
    auto view = makeView();
    const Projection good = projectionOf(*view, GL_BACK);
    const double pixel = view->getPixelSize();
    ASSERT_NE(view->getEyepoint(), nullptr);
    const Point eye{view->getEyepoint()[0], view->getEyepoint()[1], view->getEyepoint()[2]};
    struct Case {
        const char* what;
        int width, height, widthPix, heightPix;
    };
    const Case cases[] = {{"window width 0", 0, 48, 1600, 1200},
                          {"window height -3", 64, -3, 1600, 1200},
                          {"screenWidth_pix 0", 64, 48, 0, 1200},
                          {"screenHeight_pix -1", 64, 48, 1600, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->setSize(c.width, c.height);
        screenWidth_pix = c.widthPix;
        screenHeight_pix = c.heightPix;
        for (bool fishtank : {false, true}) {
            fishtankVRflag = fishtank ? 1 : -1;
            const Projection p = projectionOf(*view, GL_BACK);
            EXPECT_TRUE(p.finite());
            if (!fishtank) {
                EXPECT_EQ(p.m, good.m);
            }
        }
        fishtankVRflag = -1;
        view->invalidateViewInfo();
        EXPECT_TRUE(std::isfinite(view->getPixelSize()));
        if (c.width <= 0 || c.height <= 0) {
            EXPECT_EQ(view->getPixelSize(), pixel);
            const double* kept = view->getEyepoint();
            ASSERT_NE(kept, nullptr);
            EXPECT_POINT(kept, eye[0], eye[1], eye[2], 1e-6);
        }
        const double somewhere[3] = {0, 100, 0};
        EXPECT_TRUE(std::isfinite(view->getPixelSizeAt(somewhere)));
    }
}

TEST_F(ViewManagerGL, HeadTrackingReadsStationOneAndANeverStartedTrackerIsHarmless) {
    REQUIRE_OFFSCREEN_GL(*gl);
    auto view = makeView();
    const Projection untracked = projectionOf(*view, GL_BACK);
    // No tracker has ever run: station 1 faces forward (q0 = 1) at the
    // tracker's origin, which puts the eye 0.1 m before the screen.
    HeadTracker::resetStations();
    headtrackingflag = 1;
    const Projection unstarted = projectionOf(*view, GL_BACK);
    EXPECT_TRUE(unstarted.finite());
    EXPECT_NE(unstarted.m, untracked.m);
    EXPECT_POINT(unstarted.eye(), -0.245, 0, 0.1 + 0.25, 1e-6);
    // An all-zero record would put the eye on the screen: the view keeps
    // the eye it had.
    const float zero[7] = {0, 0, 0, 0, 0, 0, 0};
    HeadTracker::store(1, zero);
    EXPECT_EQ(projectionOf(*view, GL_BACK).m, unstarted.m);

    // x 100 cm from the tracker is 1 m before the screen; its identity
    // orientation turns the head a quarter about y, so the eye's offset
    // points out of the screen.
    const float station[7] = {100, -10, 34.5f, 1, 0, 0, 0};
    HeadTracker::store(1, station);
    EXPECT_POINT(projectionOf(*view, GL_BACK).eye(), 0.1, 0.1, 1.1 + 0.25, 1e-6);
    // Both eyes lie on the line of sight, 0.02 m apart.
    const Point left = projectionOf(*view, GL_BACK_LEFT).eye();
    const Point right = projectionOf(*view, GL_BACK_RIGHT).eye();
    EXPECT_NEAR(left[2] - right[2], 0.02, 1e-6);
    EXPECT_NEAR(left[0], right[0], 1e-6);
    HeadTracker::resetStations();
}

// The program's tracker starts with the first tracked eye once
// `headTrackerDevice` names its port (here a simulated tracker), and only
// once; its records then place the eye.
TEST_F(ViewManagerGL, HeadTrackingStartsTheConfiguredTrackerOnce) {
    REQUIRE_OFFSCREEN_GL(*gl);
    PtyTracker simulator;
    ASSERT_TRUE(simulator.ok());
    auto view = makeView();
    HeadTracker::resetStations();
    headtrackingflag = 0;
    static char device[128];
    std::snprintf(device, sizeof device, "%s", simulator.path().c_str());
    headTrackerDevice = device;
    projectionOf(*view, GL_BACK);
    EXPECT_EQ(HeadTracker::configured(), nullptr);  // not tracking: not started

    headtrackingflag = 1;
    projectionOf(*view, GL_BACK);
    HeadTracker* tracker = HeadTracker::configured();
    ASSERT_NE(tracker, nullptr);
    EXPECT_EQ(tracker->getDevice(), simulator.path());
    // Opened, reset and streaming on its own thread.
    ASSERT_TRUE(simulator.awaitStreaming());
    const float station[7] = {100, -10, 34.5f, 1, 0, 0, 0};
    simulator.play(PtyTracker::record('1', station));
    Point eye{};
    for (int i = 0; i < 500; ++i) {
        eye = projectionOf(*view, GL_BACK).eye();
        if (std::fabs(eye[2] - 1.35) < 1e-6)
            break;
        usleep(10000);
    }
    EXPECT_POINT(eye, 0.1, 0.1, 1.1 + 0.25, 1e-6);
    // Once: further eyes start nothing more.
    const std::string sent = simulator.received();
    projectionOf(*view, GL_BACK);
    EXPECT_EQ(HeadTracker::configured(), tracker);
    EXPECT_EQ(simulator.received(), sent);
    tracker->stop();
    headtrackingflag = 0;
    headTrackerDevice = nullptr;
    HeadTracker::resetStations();
}

// ---------------------------------------------------------------------------
// Queries on a drawn frame

// A view over a 2 m square standing 10 m north of the view position, which
// covers the middle of the frame; the corners show the background.
class DrawnFrame : public ViewManagerGL {
protected:
    void SetUp() override {
        ViewManagerGL::SetUp();
        if (!gl->ok())
            return;
        view = makeView();
        glViewport(0, 0, 64, 48);
        glEnable(GL_DEPTH_TEST);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        view->pushView(false);
        glBegin(GL_QUADS);
        glVertex3d(-1, 10, -1);
        glVertex3d(1, 10, -1);
        glVertex3d(1, 10, 1);
        glVertex3d(-1, 10, 1);
        glEnd();
        view->popView();
        glFinish();
    }

    std::unique_ptr<ViewManager> view;
};

TEST_F(DrawnFrame, ADepthOutsideTheRangeIsReadAtThePixelCentre) {
    REQUIRE_OFFSCREEN_GL(*gl);
    double screen[3] = {32.3, 24.7, -1};
    double world[3] = {};
    ASSERT_TRUE(view->screenToWorld(screen, world));
    EXPECT_GT(screen[2], 0);
    EXPECT_LT(screen[2], 1);
    // Pixel (32, 23) from the bottom: its centre is 0.5 px right of and
    // 0.5 px below the window centre; a pixel spans 0.2 * 11.25 / 32 m.
    const double step = 0.2 * 11.25 / 32;
    EXPECT_POINT(world, 0.5 * step, 10, -0.5 * step, 0.01);
    EXPECT_NEAR(world[0], 0.5 * step, 0.002);

    // The same pixel seen from a view standing elsewhere: world points
    // move with the view position.
    view->getPosableState()->setPositionXYZ(1000, 2000, 30, CURRENT_POSITION);
    double again[3] = {32.5, 24.5, screen[2]};
    double moved[3];
    ASSERT_TRUE(view->screenToWorld(again, moved));
    EXPECT_POINT(moved, world[0] + 1000, world[1] + 2000, world[2] + 30, 1e-3);
}

TEST_F(DrawnFrame, OverTheBackgroundTheQueryFailsAndLeavesItsOutput) {
    REQUIRE_OFFSCREEN_GL(*gl);
    for (double depth : {-1.0, 2.0}) {
        double screen[3] = {1, 1, depth};
        double world[3] = {7, 8, 9};
        EXPECT_FALSE(view->screenToWorld(screen, world));
        EXPECT_POINT(world, 7, 8, 9, 0);
    }
    // Depths 0 and 1 are used as given: the screen and the far plane.
    double onScreen[3] = {1, 1, 0};
    double world[3];
    ASSERT_TRUE(view->screenToWorld(onScreen, world));
    EXPECT_EQ(onScreen[2], 0);
    EXPECT_NEAR(world[1], -0.25, 1e-6);
    double far[3] = {32, 24, 1};
    ASSERT_TRUE(view->screenToWorld(far, world));
    EXPECT_NEAR(world[1] / 60000, 1, 5e-3);
}

TEST_F(DrawnFrame, WorldToScreenInvertsScreenToWorld) {
    REQUIRE_OFFSCREEN_GL(*gl);
    view->getPosableState()->setPositionXYZ(500, -300, 4, CURRENT_POSITION);
    double screen[3] = {20.25, 13.5, 0.5};
    double world[3], back[3];
    ASSERT_TRUE(view->screenToWorld(screen, world));
    ASSERT_TRUE(view->worldToScreen(world, back));
    EXPECT_POINT(back, 20.25, 13.5, 0.5, 1e-4);
    double depth = -1;
    EXPECT_TRUE(view->isOnScreen(world, 0, &depth));
    EXPECT_NEAR(depth, 0.5, 1e-5);
}

TEST_F(ViewManagerGL, OnScreenLimitsIncludeTheLeftAndTopAndExcludeTheRightAndBottom) {
    REQUIRE_OFFSCREEN_GL(*gl);
    // The view position itself projects exactly onto the window centre,
    // so a negative margin puts a limit right on it.
    const double centre[3] = {0, 0, 0};
    auto wide = makeView(128, 64);  // centre (64, 32)
    double depth = 7;
    EXPECT_FALSE(wide->isOnScreen(centre, -32, &depth));  // 32 <= y < 32 fails
    EXPECT_EQ(depth, 7);
    EXPECT_TRUE(wide->isOnScreen(centre, -31, &depth));
    EXPECT_NE(depth, 7);
    auto tall = makeView(64, 128);  // centre (32, 64)
    EXPECT_FALSE(tall->isOnScreen(centre, -32, nullptr));  // 32 <= x < 32 fails
    EXPECT_TRUE(tall->isOnScreen(centre, -31, nullptr));
    // A margin reaches beyond the window.
    const double beyondRight[3] = {0.25, -0.25, 0};  // 8 px right of the window
    auto view = makeView();
    EXPECT_FALSE(view->isOnScreen(beyondRight, 0, nullptr));
    EXPECT_FALSE(view->isOnScreen(beyondRight, 8, nullptr));
    EXPECT_TRUE(view->isOnScreen(beyondRight, 9, nullptr));
}

TEST_F(ViewManagerGL, FrustumCornersAndAreas) {
    REQUIRE_OFFSCREEN_GL(*gl);
    auto view = makeView();
    // Looking north from the origin: the near plane 0.25 m south of it,
    // the far plane 60000 m beyond, bounds 0.2 by 0.15 per metre of depth.
    const double farY = 60000 - 0.25, fx = 0.2 * 60001, fz = 0.15 * 60001;
    struct Corner {
        double x, y, z;
    };
    const Corner expected[8] = {{-0.2, -0.25, -0.15}, {-fx, farY, -fz}, {-0.2, -0.25, 0.15},
                                {-fx, farY, fz},      {0.2, -0.25, -0.15}, {fx, farY, -fz},
                                {0.2, -0.25, 0.15},   {fx, farY, fz}};
    for (int i = 0; i < 8; ++i) {
        const double* c = view->getFrustumCorner(i);
        const double tolerance = i & 1 ? 100.0 : 1e-5;  // far: single-precision depth
        SCOPED_TRACE(i);
        EXPECT_POINT(c, expected[i].x, expected[i].y, expected[i].z, tolerance);
    }
    // Twice the signed plan areas of the triangles (0, 1, 5) and (6, 3, 2):
    // counter-clockwise counts positive, so a bottom face leaning forward
    // (any view tilted more than half the field of view from straight
    // down) has a negative area and a top face leaning forward a positive.
    EXPECT_NEAR(view->getBottomFrustumArea() / (-60000.0 * 2 * fx), 1, 5e-3);
    EXPECT_NEAR(view->getTopFrustumArea() / (60000.0 * 0.4), 1, 5e-3);

    // Side by side, the right eye's viewport starts half a window over
    // and so do its corners: its half-width image spans the whole screen.
    ssstereoflag = 1;
    view->setEye(GL_BACK_RIGHT, true);
    EXPECT_POINT(view->getFrustumCorner(0), -0.2, -0.25, -0.15, 1e-5);
    EXPECT_POINT(view->getFrustumCorner(6), 0.2, -0.25, 0.15, 1e-5);
}

TEST_F(ViewManagerGL, SlicesOfTheFrustum) {
    REQUIRE_OFFSCREEN_GL(*gl);
    auto view = makeView();
    const double fx = 0.2 * 60001;

    // Above the frustum: nothing, and the spare record stays.
    EXPECT_EQ(view->sliceFrustumAt(1e6, 1e-9, nullptr), nullptr);
    // A plane through the middle: the four slanted side edges cut it.
    std::unique_ptr<FrustumSlice> slice(view->sliceFrustumAt(0, 1e-9, nullptr));
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(slice->twoPlanes, 0);
    EXPECT_EQ(slice->wholeFrustum, 0);
    EXPECT_EQ(slice->perspective, 1);
    int points = 0;
    for (int k = 0; k < 12; ++k)
        points += slice->valid[0][k];
    EXPECT_EQ(points, 4);
    EXPECT_NEAR(slice->points[0][0][0], -0.2, 1e-5);  // corner 0 to corner 2
    EXPECT_NEAR(slice->points[0][0][1], -0.25, 1e-5);
    EXPECT_NEAR(slice->minX / -fx, 1, 5e-3);
    EXPECT_NEAR(slice->maxX / fx, 1, 5e-3);
    EXPECT_NEAR(slice->minY, -0.25, 1e-5);
    EXPECT_NEAR(slice->maxY / 60000, 1, 5e-3);

    // The handed-over record is the caller's: the next slice gets another.
    std::unique_ptr<FrustumSlice> second(view->sliceFrustumAt(0, 1e-9, nullptr));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second.get(), slice.get());

    // Heights enclosing the frustum: the box, no points.
    FrustumSlice mine;
    ASSERT_EQ(view->sliceFrustum(-1e6, 1e6, 1e-9, &mine), &mine);
    EXPECT_EQ(mine.wholeFrustum, 1);
    EXPECT_EQ(mine.twoPlanes, 1);
    for (int k = 0; k < 12; ++k)
        EXPECT_EQ(mine.valid[0][k] + mine.valid[1][k], 0);
    EXPECT_NEAR(mine.minX / -fx, 1, 5e-3);
    EXPECT_NEAR(mine.maxY / 60000, 1, 5e-3);

    // Two planes inside: both cut, and the corners between them count.
    FrustumSlice band;
    ASSERT_EQ(view->sliceFrustum(-0.1, 0.1, 1e-9, &band), &band);
    EXPECT_EQ(band.wholeFrustum, 0);
    int low = 0, high = 0;
    for (int k = 0; k < 12; ++k) {
        low += band.valid[0][k];
        high += band.valid[1][k];
    }
    EXPECT_EQ(low, 4);
    EXPECT_EQ(high, 4);
    EXPECT_NEAR(band.minY, -0.25, 1e-5);
}

TEST_F(ViewManagerGL, PixelSizeGrowsWithDepthAlongTheViewAxis) {
    REQUIRE_OFFSCREEN_GL(*gl);
    auto view = makeView();
    const double* eye = view->getEyepoint();
    ASSERT_NE(eye, nullptr);
    // The nominal eye: eyeToScreen + screenToCentre from the view
    // position, towards the screen centre.
    EXPECT_POINT(eye, 0, -0.75, 0, 1e-5);
    EXPECT_POINT(view->getScreenCenter(), 0, -0.25, 0, 1e-5);
    const double pixel = view->getPixelSize();
    const double onScreen[3] = {3, -0.25, 2};
    EXPECT_NEAR(view->getPixelSizeAt(onScreen), pixel, 1e-8);
    const double tenTimes[3] = {0, 4.25, 0};  // ten times eyeToScreen from the eye
    EXPECT_NEAR(view->getPixelSizeAt(tenTimes), 10 * pixel, 1e-8);
    view->setPerspective(0);
    EXPECT_EQ(view->getPixelSizeAt(tenTimes), pixel);
}

// ---------------------------------------------------------------------------
// Views of windows: locks, heading limit and events

class WindowView : public ViewManagerGL {
protected:
    void SetUp() override {
        ViewManagerGL::SetUp();
        window = std::make_unique<Window3D>("");
        window->Reshape(0, 0, 64, 48);
        view = window->getViewManager();
        window->getMediator()->push(&recorder, -1);
    }
    void TearDown() override {
        window.reset();
        ViewManagerGL::TearDown();
    }

    int count(int code) const {
        int n = 0;
        for (int type : recorder.types)
            n += type == code;
        return n;
    }

    std::unique_ptr<Window3D> window;
    ViewManager* view = nullptr;
    RecordingInteractor recorder{0};
};

TEST_F(WindowView, TheHeadingLimitCutsAJumpAndReportsOnce) {
    REQUIRE_OFFSCREEN_GL(*gl);
    PosableStateBase* pose = view->getPosableState();
    view->setMaxHeadingChange(360);
    pose->setPitchHeading(0, 10, CURRENT_HEADING);
    view->setMaxHeadingChange(5);
    recorder.types.clear();
    recorder.data.clear();
    pose->setPitchHeading(0, 30, CURRENT_HEADING);
    EXPECT_DOUBLE_EQ(pose->getAngles(CURRENT_HEADING)[1], 15);
    EXPECT_EQ(count(getViewChangedEventType()), 1);
    ASSERT_EQ(recorder.data.size(), 1u);
    EXPECT_EQ(recorder.data[0].asAddressable(), static_cast<Addressable*>(view));
    EXPECT_EQ(view->getMaxHeadingChange(), 5);
    // Steps within the limit pass, and so do turns the other way.
    pose->setPitchHeading(0, 12, CURRENT_HEADING);
    EXPECT_DOUBLE_EQ(pose->getAngles(CURRENT_HEADING)[1], 12);
    pose->setPitchHeading(0, -20, CURRENT_HEADING);
    EXPECT_DOUBLE_EQ(pose->getAngles(CURRENT_HEADING)[1], 7);
}

TEST_F(WindowView, PoseChangesInvalidateTheCachesAndMoveThePosition) {
    REQUIRE_OFFSCREEN_GL(*gl);
    view->getPixelSize();
    view->getFrustumCorner(0);
    PosableStateBase* pose = view->getPosableState();
    pose->setPositionXYZ(1, 2, 3, CURRENT_POSITION);
    EXPECT_FALSE(view->isViewInfoValid());
    EXPECT_FALSE(view->isFrustumValid());
    EXPECT_POINT(view->getPosition(), 1, 2, 3, 0);
    EXPECT_EQ(count(getViewChangedEventType()), 1);
    // "spaceWarped" invalidates the view information and is not taken.
    view->getPixelSize();
    Event event(getSpaceWarpedEventType());
    EXPECT_EQ(view->HandleInput(getSpaceWarpedEventType(), &event), 0);
    EXPECT_FALSE(view->isViewInfoValid());
}

TEST_F(WindowView, ThawingTheViewpointStabilisesTheView) {
    REQUIRE_OFFSCREEN_GL(*gl);
    view->getPerspectiveState()->freeze(true);
    view->getPerspectiveState()->freeze(false);
    EXPECT_EQ(count(getViewStabilizedEventType()), 0);
    view->getPosableState()->freeze(true);
    EXPECT_EQ(count(getViewStabilizedEventType()), 0);
    view->getPosableState()->freeze(false);
    EXPECT_EQ(count(getViewStabilizedEventType()), 1);
}

TEST_F(WindowView, LockingToAnObjectChoosesItsMaskAndReleasingKeepsTheView) {
    REQUIRE_OFFSCREEN_GL(*gl);
    PosableStateLock* lock = view->getObjectLock();
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->getAddress()->getName(), "lockToObject");
    EXPECT_EQ(view->getPerspectiveState()->getAddress()->getName(), "perspective");
    EXPECT_EQ(view->getParentLock(), nullptr);

    ListeningUser sliding;
    sliding.setPosableState(new TranslatableState(&sliding, ""));
    view->lockTo(&sliding, -1);
    EXPECT_EQ(lock->getLockMask(), 0x2002a2au);
    EXPECT_EQ(view->getLockedPosable(), sliding.getPosableState());
    EXPECT_EQ(lock->getTarget(0), view->getPosableState());

    ListeningUser turning;
    turning.setPosableState(new ObjectPoseState(&turning, ""));
    view->lockTo(&turning, -1);
    EXPECT_EQ(lock->getOwner(0), turning.getPosableState());
    EXPECT_EQ(lock->getLockMask(), 0x2a082a2au);

    view->lockTo(&turning, 0x2001500);
    EXPECT_EQ(lock->getLockMask() & 0x3f3f00, 0x1500u);

    view->resetLock();
    EXPECT_EQ(view->getLockedPosable(), nullptr);
    EXPECT_EQ(lock->getTarget(0), view->getPosableState());
    EXPECT_EQ(lock->getLockMask() & 0xa2a2a00u, 0u);
    // The lock stays with the view when an object dies in it.
    view->lockTo(&sliding, -1);
    delete sliding.getPosableState();
    sliding.setPosableState(nullptr);
    EXPECT_EQ(view->getObjectLock(), lock);
    EXPECT_EQ(view->getLockedPosable(), nullptr);
}

TEST_F(WindowView, ASubWindowsViewIsLockedToItsParentsView) {
    REQUIRE_OFFSCREEN_GL(*gl);
    Window3D child("", window.get());
    ViewManager* childView = child.getViewManager();
    PosableStateLock* lock = childView->getParentLock();
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->getAddress()->getName(), "lockToParent");
    EXPECT_EQ(lock->getOwner(0), childView->getPosableState());
    EXPECT_EQ(lock->getTarget(0), view->getPosableState());
    EXPECT_EQ(childView->parentLockState(), 0x3000000);
    childView->lockToParentBits(0x1500);
    EXPECT_EQ(lock->getLockMask() & 0x1500u, 0x1500u);
    childView->unlockFromParentBits(0x1500);
    EXPECT_EQ(lock->getLockMask() & 0x1500u, 0u);
    // A view without a parent answers nothing.
    EXPECT_EQ(view->parentLockState(), 0);
    view->followParent(0x3000000);
}

TEST_F(WindowView, AParentThatGoesTakesTheParentLockWithIt) {
    REQUIRE_OFFSCREEN_GL(*gl);
    auto parent = std::make_unique<Window3D>("");
    Window3D child("", parent.get());
    ViewManager* childView = child.getViewManager();
    ASSERT_NE(childView->getParentLock(), nullptr);
    parent.reset();
    EXPECT_EQ(childView->getParentLock(), nullptr);
    EXPECT_EQ(childView->parentLockState(), 0);
    childView->followParent(0x1000000);
    childView->lockToParentBits(0x1500);
    childView->reset();
}

TEST_F(WindowView, ResetAndCopy) {
    REQUIRE_OFFSCREEN_GL(*gl);
    auto other = makeView();
    PosableStateBase* source = other->getPosableState();
    source->setPositionXYZ(5, 6, 7, CURRENT_POSITION);
    source->setPitchHeading(-30, 45, 0xbf0000);
    source->setScale(3, 0x80003f);
    view->setEye(GL_BACK_LEFT, true);
    EXPECT_EQ(view->copyView(other.get()), view);
    PosableStateBase* pose = view->getPosableState();
    EXPECT_POINT(view->getPosition(), 5, 6, 7, 0);
    EXPECT_DOUBLE_EQ(pose->getAngles(0xbf0000)[0], -30);
    EXPECT_DOUBLE_EQ(pose->getAngles(0xbf0000)[1], 45);
    EXPECT_EQ(pose->getScale(0x80003f), 3);
    EXPECT_EQ(view->getEyeCode(), GL_BACK);
    EXPECT_EQ(view->getReadBuffer(), GL_FRONT);
    view->reset();
    EXPECT_POINT(view->getPosition(), 0, 0, 0, 0);
    EXPECT_EQ(pose->getScale(0x80003f), 1);
}

TEST_F(WindowView, LocalExaggerationStaysWithTheView) {
    REQUIRE_OFFSCREEN_GL(*gl);
    RecordingInteractor internal{0};
    InputMediator::getInternal()->push(&internal, -1);
    const float global = ViewManager::getGlobalHeightExaggeration();

    view->setLocalHeightExaggeration(4);
    EXPECT_EQ(view->getHeightExaggeration(), 4);
    view->setHeightExaggeration(6);
    EXPECT_EQ(view->getHeightExaggeration(), 6);
    EXPECT_EQ(ViewManager::getGlobalHeightExaggeration(), global);
    view->setLocalHeightExaggeration(0);
    EXPECT_FALSE(view->usesLocalExaggeration());
    EXPECT_EQ(view->getLocalHeightExaggeration(), 6);
    EXPECT_EQ(view->getHeightExaggeration(), global);
    for (int type : internal.types) {
        EXPECT_NE(type, getSpaceWarpedEventType());
        EXPECT_EQ(type, getWindowChangedEventType());
    }
    EXPECT_EQ(internal.types.size(), 3u);

    // The exaggeration reaches the projection: heights grow by it.
    auto plain = makeView();
    view->setLocalHeightExaggeration(2);
    double top[3] = {0, 0, 0}, high[3] = {0, 0, 0};
    const double point[3] = {0, 10, 1};
    ASSERT_TRUE(plain->worldToScreen(point, top));
    ASSERT_TRUE(view->worldToScreen(point, high));
    EXPECT_NEAR(24 - high[1], 2 * (24 - top[1]), 1e-3);
    InputMediator::getInternal()->remove(&internal, -1);
}

TEST_F(WindowView, SettingsReportAWindowChange) {
    REQUIRE_OFFSCREEN_GL(*gl);
    RecordingInteractor internal{0};
    InputMediator::getInternal()->push(&internal, -1);
    view->setFarDistance(100);
    view->setPerspective(0);
    view->setWidthRatio(2);
    view->setHeightRatio(3);
    EXPECT_EQ(internal.types, std::vector<int>(4, getWindowChangedEventType()));
    EXPECT_EQ(view->getFarDistance(), 100);
    const Projection p = projectionOf(*view, GL_BACK);
    EXPECT_NEAR(p.at(0, 0, 1)[2], 0.25 - 100, 1e-3);
    InputMediator::getInternal()->remove(&internal, -1);
}

// A sub-window placed at a chosen offset inside its parent.
class PlacedWindow : public Window3D {
public:
    PlacedWindow(Window3D* parent, int x, int y) : Window3D("", parent), x(x), y(y) {}
    int getOffsetX(int) override { return x; }
    int getOffsetY(int) override { return y; }

private:
    int x, y;
};

TEST_F(ViewManagerGL, WithViewMovesWithWindowTheEyeFollowsTheWindowsPlace) {
    REQUIRE_OFFSCREEN_GL(*gl);
    MainWindow main;
    main.Reshape(0, 0, 128, 96);
    Window3D* savedMain = mainWindow;
    mainWindow = &main;
    // 64 by 48 at (64, 0): its centre lies 32 px right of and 24 px above
    // the main window's centre, 0.008 m and 0.006 m on the 1600 by 1200
    // pixel, 0.4 by 0.3 m screen.
    PlacedWindow sub(&main, 64, 0);
    sub.Reshape(0, 0, 64, 48);
    ViewManager* view = sub.getViewManager();
    EXPECT_POINT(projectionOf(*view, GL_BACK).eye(), 0, 0, 1.25, 1e-6);
    Window3D::viewMovesWithWindow = 1;
    EXPECT_POINT(projectionOf(*view, GL_BACK).eye(), -0.008, -0.006, 1.25, 1e-6);
    EXPECT_POINT(projectionOf(*view, GL_BACK_RIGHT).eye(), 0.002, -0.006, 1.25, 1e-6);
    // The main window is the reference and never moves its eye.
    EXPECT_POINT(projectionOf(*main.getViewManager(), GL_BACK).eye(), 0, 0, 1.25, 1e-6);
    // A screen without pixels moves nothing.
    screenWidth_pix = 0;
    EXPECT_TRUE(projectionOf(*view, GL_BACK).finite());
    Window3D::viewMovesWithWindow = 0;
    mainWindow = savedMain;
}

// ---------------------------------------------------------------------------
// The program-wide exaggeration in a real interpreter

class GlobalExaggeration : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static char name[] = "test_engine";
        static char* argv[] = {name, nullptr};
        mainProcessId = static_cast<int>(getpid());
        Tcl_FindExecutable(argv[0]);
        tqCommandInterface::install();
        interp = Tcl_CreateInterp();
        ready = ToglWindow::appInit(interp) == TCL_OK;
    }
    static inline Tcl_Interp* interp = nullptr;
    static inline bool ready = false;
};

TEST_F(GlobalExaggeration, SetsTheTclVariableAndWarpsSpace) {
    SKIP_WITHOUT_DISPLAY();
    ASSERT_TRUE(ready) << Tcl_GetStringResult(interp);
    ViewManager view(nullptr);
    ViewManager other(nullptr);
    RecordingInteractor internal{0};
    InputMediator::getInternal()->push(&internal, -1);
    view.setHeightExaggeration(2.5f);
    EXPECT_EQ(ViewManager::getGlobalHeightExaggeration(), 2.5f);
    EXPECT_EQ(other.getHeightExaggeration(), 2.5f);
    const char* value = Tcl_GetVar(interp, "heightExaggeration", TCL_GLOBAL_ONLY);
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "2.500000");
    EXPECT_EQ(internal.types,
              (std::vector<int>{getSpaceWarpedEventType(), getSceneChangedEventType()}));
    InputMediator::getInternal()->remove(&internal, -1);
    view.setHeightExaggeration(1.0f);
}

}  // namespace
