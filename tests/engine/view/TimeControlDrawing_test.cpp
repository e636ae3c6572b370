// The time bar as drawn in its own Togl widget (under Xvfb), read back
// from its buffer: background, centre marker, buttons, slider,
// thumb, shading outside the range, the time text and the tick series;
// and the slider worked with the pointer.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <tcl.h>

#include "engine/base/RTSource.h"
#include "engine/events/Event.h"
#include "engine/view/TimeControl.h"
#include "engine/view/ToglWindow.h"
#include "tests/engine/view/TkTestSupport.h"
#include "utilities/Addressable.h"
#include "utilities/BBox.h"

// After the engine's headers: X11's macros would clash with them.
#include <togl.h>

#include "tests/support/DisplayCheck.h"

namespace {

double drawingNow = 1.7e9;
double drawingClock() { return drawingNow; }

class DrawnFeed : public Addressable, public RTSource {
public:
    DrawnFeed() : Addressable("drawnFeed") {}
};

using BarPixel = std::array<int, 3>;

class TimeBarDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        tk = sharedTkTestInterp();
        ASSERT_NE(nullptr, tk);
        drawingNow = 1.7e9;
        TimeControl::setClockFunction(&drawingClock);
        eval("if {![winfo exists .main]} {togl .main -ident main -rgba true -double true "
             "-depth true -width 800 -height 40; pack .main}; update");
        bar = new TimeControl(tk);
        eval("update");
        ASSERT_NE(nullptr, bar->getToglHandle());
        bar->Reshape(0, 0, 0, 0);
        ASSERT_EQ(800, bar->getWidth());
        ASSERT_EQ(40, bar->getHeight());
        range(drawingNow - 1000.0, drawingNow + 1000.0);
        bar->setTimeAndScale(drawingNow, 1.0);
        bar->stop();
    }
    void TearDown() override {
        if (!tk)
            return;
        bar->setRTSource(nullptr);
        eval("destroy .timecontrol; update");
        TimeControl::setClockFunction(nullptr);
    }
    void eval(const std::string& script) {
        EXPECT_EQ(TCL_OK, Tcl_EvalEx(tk, script.c_str(), -1, TCL_EVAL_GLOBAL))
            << script << ": " << Tcl_GetStringResult(tk);
    }
    void range(double start, double end) {
        box.start = start;
        box.end = end;
        bar->setTimeRange(&box);
    }
    // Draws the bar and reads its front buffer, bottom row first.
    void draw() {
        bar->Display();
        readBack();
    }
    void readBack() {
        ToglWindow::makeToglCurrent(bar->getToglHandle());
        glFinish();
        const int w = bar->getWidth();
        const int h = bar->getHeight();
        std::vector<unsigned char> rgb(static_cast<size_t>(w * h * 3));
        // Mesa's swap shows the back buffer and keeps it as it was, while
        // GL reads of the front buffer under Xvfb do not see what a swap
        // showed (the end-to-end test reads the screen through X).
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        pixels.assign(rgb.begin(), rgb.end());
    }
    // The pixel at x and GL row y (from the bottom).
    BarPixel at(int x, int y) const {
        const size_t i = static_cast<size_t>((y * bar->getWidth() + x) * 3);
        return {pixels[i], pixels[i + 1], pixels[i + 2]};
    }
    static bool near(const BarPixel& p, float r, float g, float b) {
        return std::abs(p[0] - static_cast<int>(r * 255 + 0.5f)) <= 2 &&
               std::abs(p[1] - static_cast<int>(g * 255 + 0.5f)) <= 2 &&
               std::abs(p[2] - static_cast<int>(b * 255 + 0.5f)) <= 2;
    }
    static bool isGreen(const BarPixel& p) { return near(p, 0.0f, 0.9f, 0.0f); }
    // Tick columns in a row of the upper half over 200 pixels right of
    // the marker.
    int greenColumns(int row) const {
        int count = 0;
        for (int x = 410; x < 610; ++x)
            count += isGreen(at(x, row)) ? 1 : 0;
        return count;
    }

    Tcl_Interp* tk = nullptr;
    TimeControl* bar = nullptr;
    BBox box;
    std::vector<int> pixels;
};

TEST_F(TimeBarDrawingTest, TheBarsPartsWhereTheyBelong) {
    draw();
    // The background above the ticks, and the centre marker.
    EXPECT_TRUE(near(at(413, 36), 0.1f, 0.1f, 0.2f));
    EXPECT_TRUE(near(at(400, 36), 0.3f, 0.3f, 0.9f));
    // Four buttons 28 pixels apart (their frames), none for real time.
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(isGreen(at(2 + 28 * k, 10))) << k;
        EXPECT_TRUE(near(at(2 + 28 * k - 2, 10), 0.1f, 0.1f, 0.2f)) << k;
    }
    EXPECT_FALSE(isGreen(at(2 + 28 * 4, 10)));
    // The slider from x 116 to the text.
    EXPECT_EQ(116, bar->getSliderLeft());
    EXPECT_TRUE(near(at(115, 18), 0.1f, 0.1f, 0.2f));
    EXPECT_TRUE(near(at(117, 18), 1.0f, 1.0f, 1.0f));
    const int textX = 800 - std::max(240, ToglWindow::getBitmapStringWidth(
                                               TimeControl::getTimeText(), 8) + 2);
    EXPECT_EQ(textX - 2, bar->getSliderRight());
    // The time as white text right of the slider.
    int white = 0;
    for (int x = textX; x < 800; ++x)
        for (int y = 2; y < 18; ++y)
            white += near(at(x, y), 1.0f, 1.0f, 1.0f) ? 1 : 0;
    EXPECT_GT(white, 20);
    // The thumb: 16 s of 2000 s is narrower than 30 pixels, so it is drawn
    // 30 wide about the current time, half green over the white slider.
    EXPECT_EQ(30, bar->getThumbRight() - bar->getThumbLeft());
    const int middle = (bar->getSliderLeft() + bar->getSliderRight()) / 2;
    EXPECT_NEAR(middle, (bar->getThumbLeft() + bar->getThumbRight()) / 2, 2);
    EXPECT_TRUE(near(at(bar->getThumbLeft() + 3, 18), 0.5f, 0.95f, 0.5f));
    // No shading inside the range.
    EXPECT_TRUE(near(at(10, 36), 0.1f, 0.1f, 0.2f));
}

TEST_F(TimeBarDrawingTest, ARealTimeSourceAddsItsButtonAndShadingMarksTheRangesEnds) {
    DrawnFeed feed;
    bar->setRTSource(&feed);
    // The range starts 5 s (250 pixels) left of the marker.
    range(drawingNow - 5.0, drawingNow + 1000.0);
    draw();
    EXPECT_TRUE(isGreen(at(2 + 28 * 4, 10)));
    EXPECT_EQ(144, bar->getSliderLeft());
    // Red at 0.4 over the background left of the start.
    EXPECT_TRUE(near(at(10, 36), 0.42f, 0.18f, 0.24f));
    EXPECT_TRUE(near(at(200, 36), 0.1f, 0.1f, 0.2f));
    // A thumb at the start of the range stays on the slider.
    EXPECT_EQ(bar->getSliderLeft(), bar->getThumbLeft());
    EXPECT_GE(bar->getThumbRight() - bar->getThumbLeft(), 15);
}

TEST_F(TimeBarDrawingTest, TickSeriesNeedThreePixelsAndTheRateSetsTheSpan) {
    draw();
    // At rate 1 a 800-pixel bar shows 16 s: tenths of a second 5 pixels
    // apart (low ticks), seconds 50 apart.
    EXPECT_DOUBLE_EQ(0.02, bar->getSecondsPerPixel());
    const int tenths = greenColumns(23);
    EXPECT_GE(tenths, 60);
    // At rate 2 the tenths are 2.5 pixels apart and not drawn.
    bar->setTimeAndScale(drawingNow, 2.0);
    bar->stop();
    draw();
    EXPECT_LE(greenColumns(23), 20);
    // Rate 60 on 1000 pixels: 20 minutes.
    bar->Reshape(0, 0, 1000, 40);
    bar->setTimeAndScale(drawingNow, 60.0);
    bar->Display();
    EXPECT_DOUBLE_EQ(1200.0, bar->getSecondsPerPixel() * 1000);
    bar->setTimeAndScale(drawingNow, 1.0);
    bar->Display();
    EXPECT_DOUBLE_EQ(20.0, bar->getSecondsPerPixel() * 1000);
}

TEST_F(TimeBarDrawingTest, TheThumbDragsAndTheSliderPagesThroughTheRange) {
    draw();
    auto send = [this](int type, int x, int y) {
        Event event(bar, type);
        event.x = x;
        event.y = y;
        event.data = EventValue(1);
        return bar->HandleInput(type, &event);
    };
    const int down = EventCode::FromWindow | EventCode::Down | (0x20 << 1);
    const int up = EventCode::FromWindow | EventCode::Up | (0x20 << 1);
    const int motion = EventCode::FromWindow | EventCode::Motion;
    const double start = TimeControl::getTime();
    const int thumb = (bar->getThumbLeft() + bar->getThumbRight()) / 2;
    EXPECT_EQ(1, send(down, thumb, 30));
    EXPECT_TRUE(bar->isDragging());
    send(motion, thumb + 10, 30);
    EXPECT_NEAR(start + 2000.0 * 10 / bar->getSliderWidth(), TimeControl::getTime(), 1e-5);
    send(up, thumb + 10, 30);
    EXPECT_FALSE(bar->isDragging());
    // A press right of the thumb pages forward one width of the upper
    // half; held past half a second it pages on at each idle pass.
    bar->setTimeAndScale(start, 1.0);
    bar->stop();
    draw();
    EXPECT_EQ(1, send(down, bar->getSliderRight() - 1, 30));
    EXPECT_NEAR(start + 16.0, TimeControl::getTime(), 1e-5);
    drawingNow += 0.6;
    Event idle(bar, EventCode::Idle);
    bar->updateTime(true);
    bar->HandleInput(EventCode::Idle, &idle);
    EXPECT_NEAR(start + 32.0, TimeControl::getTime(), 1e-5);
    send(up, bar->getSliderRight() - 1, 30);
    drawingNow += 0.6;
    bar->updateTime(true);
    bar->HandleInput(EventCode::Idle, &idle);
    EXPECT_NEAR(start + 32.0, TimeControl::getTime(), 1e-5);
}

TEST_F(TimeBarDrawingTest, ABarTooNarrowForItsSliderHasNoneAndKeepsItsTime) {
    bar->Reshape(0, 0, 300, 40);
    draw();
    EXPECT_LE(bar->getSliderWidth(), 0);
    for (int x = 0; x < 300; x += 7) {
        Event press(bar, EventCode::FromWindow | EventCode::Down | (0x20 << 1));
        press.x = x;
        press.y = 30;
        bar->HandleInput(press.type, &press);
        Event motion(bar, EventCode::FromWindow | EventCode::Motion);
        motion.x = x + 50;
        motion.y = 30;
        bar->HandleInput(motion.type, &motion);
        EXPECT_FALSE(bar->isDragging()) << x;
        EXPECT_TRUE(std::isfinite(TimeControl::getTime())) << x;
    }
}

// The bar draws itself on every idle pass of the windows, outside its
// widget's display callback, in the context it shares with the main
// window: the window and viewport current before are current after, so a
// reader of the current window (Togl's takephoto) reads that window.
TEST_F(TimeBarDrawingTest, AnIdlePassDrawsTheBarAndLeavesTheWindowThatWasCurrent) {
    eval(".main makecurrent");
    const GLXDrawable mainDrawable = glXGetCurrentDrawable();
    ASSERT_NE(static_cast<GLXDrawable>(0), mainDrawable);
    ASSERT_EQ(0, bar->getSliderWidth());
    glViewport(5, 6, 700, 30);
    Event idle(bar, EventCode::Idle);
    bar->HandleInput(EventCode::Idle, &idle);
    EXPECT_EQ(mainDrawable, glXGetCurrentDrawable());
    std::array<GLint, 4> viewport{};
    glGetIntegerv(GL_VIEWPORT, viewport.data());
    EXPECT_EQ((std::array<GLint, 4>{5, 6, 700, 30}), viewport);
    // It did draw: the slider is laid out (its pixels are another test's).
    EXPECT_EQ(116, bar->getSliderLeft());
    EXPECT_GT(bar->getSliderWidth(), 0);
}

// Here the bar shares the main widget's context (as it does whenever it is
// made after that widget, and as it draws into a capturing window's
// context): the state that context's own frames rely on is as it was.
TEST_F(TimeBarDrawingTest, DrawingInASharedContextLeavesItsStateAsItFoundIt) {
    eval(".main makecurrent");
    const GLXContext mainContext = glXGetCurrentContext();
    eval(".timecontrol makecurrent");
    ASSERT_EQ(mainContext, glXGetCurrentContext()) << "the bar does not share the context here";
    eval(".main makecurrent");
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ZERO);
    glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_FOG);
    glEnable(GL_TEXTURE_2D);
    glLineWidth(1.0f);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(1.0f, 2.0f, 3.0f);

    range(drawingNow - 1000.0, drawingNow + 1000.0);  // blends, thick lines, bitmaps
    Event idle(bar, EventCode::Idle);
    bar->HandleInput(EventCode::Idle, &idle);

    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_FOG));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLint value = 0;
    glGetIntegerv(GL_BLEND_SRC, &value);
    EXPECT_EQ(GL_ONE, value);
    glGetIntegerv(GL_BLEND_DST, &value);
    EXPECT_EQ(GL_ZERO, value);
    glGetIntegerv(GL_DEPTH_FUNC, &value);
    EXPECT_EQ(GL_LESS, value);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &value);
    EXPECT_EQ(4, value);
    GLfloat width = 0.0f;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(1.0f, width);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(GL_MODELVIEW, mode);
    GLfloat modelview[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    EXPECT_EQ(3.0f, modelview[14]);
    glDisable(GL_FOG);
    glDisable(GL_TEXTURE_2D);
}

}  // namespace
