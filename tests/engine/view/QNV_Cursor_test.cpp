// The screen cursor in real Togl widgets (under Xvfb): the arrow drawn
// into the front buffer at the pointer and the pixels under it put back;
// enter, leave and plain motion; the cursor's own window's context; and
// cursor mode handing the pointer to the 3-D cursor object.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include <tcl.h>

#include "engine/base/ProgramWide.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/pose/TranslatableState.h"
#include "engine/scene/Object.h"
#include "engine/view/CursorFollower.h"
#include "engine/view/QNV_Cursor.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/Window3D.h"
#include "tests/engine/view/TkTestSupport.h"

// After the engine's headers: X11's macros would clash with them.
#include <togl.h>

#include "tests/support/DisplayCheck.h"

namespace {

// A widget whose front buffer the tests paint.
class CursorCanvas : public ToglWindow {
public:
    CursorCanvas() : ToglWindow("") {}
    void Display() override {}
};

using Pixel = std::array<unsigned char, 4>;

// The whole front buffer of a window, bottom row first.
std::vector<Pixel> frontPixels(ToglWindow* window) {
    window->makeCurrent();
    glFinish();
    std::vector<Pixel> pixels(static_cast<size_t>(window->getWidth() * window->getHeight()));
    glReadBuffer(GL_FRONT);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, window->getWidth(), window->getHeight(), GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
    return pixels;
}

// Paints the front buffer with a pattern no arrow has: a colour per pixel.
// shift moves the pattern sideways: a second picture unlike the first.
void paintFront(ToglWindow* window, int shift = 0) {
    window->makeCurrent();
    const int w = window->getWidth();
    const int h = window->getHeight();
    std::vector<Pixel> pattern(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pattern[static_cast<size_t>(y * w + x)] = {static_cast<unsigned char>(40 + (x + shift) % 128),
                                                       static_cast<unsigned char>(40 + y % 128),
                                                       90, 255};
    glDrawBuffer(GL_FRONT);
    glViewport(0, 0, w, h);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRasterPos2f(-1.0f, -1.0f);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDrawPixels(w, h, GL_RGBA, GL_UNSIGNED_BYTE, pattern.data());
    glFinish();
    glDrawBuffer(GL_BACK);
}

bool isWhite(const Pixel& p) { return p[0] == 255 && p[1] == 255 && p[2] == 255; }
bool isBlack(const Pixel& p) { return p[0] == 0 && p[1] == 0 && p[2] == 0; }

// A 3-D cursor object that records what the screen cursor hands it.
class FollowingCursor : public Object, public CursorFollower {
public:
    void Draw(float, Window3D*) override {}
    void lockToObject(Event* event) override {
        locks.push_back(event ? static_cast<int>(event->x) : -1);
    }
    void setLockTarget(PosableStateBase* target) override { lockTarget = target; }
    void setViewDependentMarker(bool on) override { marker = on; }
    bool getViewDependentMarker() const override { return marker; }

    std::vector<int> locks;
    PosableStateBase* lockTarget = nullptr;
    bool marker = true;
};

class ScreenCursorTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        tk = sharedTkTestInterp();
        ASSERT_NE(nullptr, tk);
        canvas = makeCanvas(".cursorCanvas");
        cursor = new QNV_Cursor(&stereoFlagOfTest);
        cursor->setOneEyedFlag(&oneEyedOfTest);
    }
    void TearDown() override {
        if (!tk)
            return;
        delete cursor;
        eval("destroy .cursorCanvas .cursorOther; update");
    }
    int eval(const std::string& script) {
        return Tcl_EvalEx(tk, script.c_str(), -1, TCL_EVAL_GLOBAL);
    }
    CursorCanvas* makeCanvas(const std::string& path) {
        auto* window = new CursorCanvas();
        const std::string script = "togl " + path + " -width 120 -height 90 -rgba true "
                                   "-double true -depth true; pack " + path + "; update";
        EXPECT_EQ(TCL_OK, eval(script)) << Tcl_GetStringResult(tk);
        window->Reshape(0, 0, 0, 0);
        return window;
    }
    int move(ToglWindow* window, int x, int y, int crossing = 0) {
        int type = EventCode::FromWindow | EventCode::Motion;
        if (crossing > 0)
            type |= EventCode::Enter;
        if (crossing < 0)
            type |= EventCode::Leave;
        Event event(window, type);
        event.x = x;
        event.y = y;
        return cursor->HandleInput(type, &event);
    }
    // The pixel at x, y counted from the top-left, as the pointer counts.
    static Pixel at(const std::vector<Pixel>& pixels, ToglWindow* window, int x, int y) {
        return pixels[static_cast<size_t>((window->getHeight() - 1 - y) * window->getWidth() + x)];
    }
    // Whether the arrow's tip rows are where the pointer was: the border's
    // first two pixels of the top row and the body's pixel two rows down.
    static bool arrowAt(const std::vector<Pixel>& pixels, ToglWindow* window, int x, int y) {
        return isBlack(at(pixels, window, x, y)) && isBlack(at(pixels, window, x + 1, y)) &&
               isWhite(at(pixels, window, x + 1, y + 2)) &&
               isBlack(at(pixels, window, x + 2, y + 2));
    }
    static bool sameBlock(const std::vector<Pixel>& a, const std::vector<Pixel>& b,
                          ToglWindow* window, int x, int y) {
        for (int row = y; row < y + 24 && row < window->getHeight(); ++row)
            for (int column = x; column < x + 16 && column < window->getWidth(); ++column)
                if (at(a, window, column, row) != at(b, window, column, row))
                    return false;
        return true;
    }

    Tcl_Interp* tk = nullptr;
    CursorCanvas* canvas = nullptr;
    QNV_Cursor* cursor = nullptr;
    int stereoFlagOfTest = -1;
    int oneEyedOfTest = 1;
};

TEST_F(ScreenCursorTest, TheArrowIsDrawnAtThePointerAndItsPixelsComeBack) {
    paintFront(canvas);
    const std::vector<Pixel> before = frontPixels(canvas);
    EXPECT_EQ(0, move(canvas, 30, 20, 1));
    std::vector<Pixel> shown = frontPixels(canvas);
    EXPECT_TRUE(arrowAt(shown, canvas, 30, 20));
    EXPECT_FALSE(sameBlock(before, shown, canvas, 30, 20));
    // Outside the arrow's 16 by 24 pixels nothing changed.
    EXPECT_TRUE(sameBlock(before, shown, canvas, 50, 20));
    // A plain motion: the old place comes back, the arrow is at the new one.
    EXPECT_EQ(0, move(canvas, 70, 40));
    shown = frontPixels(canvas);
    EXPECT_TRUE(sameBlock(before, shown, canvas, 30, 20));
    EXPECT_TRUE(arrowAt(shown, canvas, 70, 40));
    EXPECT_EQ(70, cursor->getDrawnX());
    EXPECT_EQ(40, cursor->getDrawnY());
    // Near the bottom the bottom 24 rows are saved and put back.
    EXPECT_EQ(0, move(canvas, 10, 80));
    EXPECT_TRUE(sameBlock(before, frontPixels(canvas), canvas, 70, 40));
    EXPECT_EQ(0, move(canvas, 10, 10));
    EXPECT_TRUE(sameBlock(before, frontPixels(canvas), canvas, 10, 66));
    // A leave erases only.
    EXPECT_EQ(0, move(canvas, 50, 50, -1));
    shown = frontPixels(canvas);
    EXPECT_TRUE(sameBlock(before, shown, canvas, 10, 10));
    EXPECT_TRUE(sameBlock(before, shown, canvas, 50, 50));
    // The pointer is gone: a render's draw and an idle pass's erase leave
    // the picture as it is until the pointer comes back.
    paintFront(canvas, 7);
    const std::vector<Pixel> repainted = frontPixels(canvas);
    cursor->draw(canvas);
    cursor->erase(canvas);
    cursor->draw(nullptr);
    shown = frontPixels(canvas);
    EXPECT_TRUE(sameBlock(repainted, shown, canvas, 50, 50));
    EXPECT_TRUE(sameBlock(repainted, shown, canvas, 10, 10));
    EXPECT_EQ(0, move(canvas, 30, 30, 1));
    EXPECT_TRUE(arrowAt(frontPixels(canvas), canvas, 30, 30));
}

TEST_F(ScreenCursorTest, EnterDrawsWithoutErasingAndTheFirstEraseChangesNothing) {
    paintFront(canvas);
    const std::vector<Pixel> before = frontPixels(canvas);
    // Nothing drawn yet: a leave puts back nothing (no black block).
    EXPECT_EQ(0, move(canvas, 20, 20, -1));
    EXPECT_FALSE(cursor->hasSavedPixels());
    EXPECT_TRUE(sameBlock(before, frontPixels(canvas), canvas, 0, 0));
    EXPECT_EQ(0, move(canvas, 20, 20, 1));
    EXPECT_EQ(0, move(canvas, 60, 30, 1));
    const std::vector<Pixel> shown = frontPixels(canvas);
    EXPECT_TRUE(arrowAt(shown, canvas, 20, 20));
    EXPECT_TRUE(arrowAt(shown, canvas, 60, 30));
}

TEST_F(ScreenCursorTest, WithoutStereoBuffersEitherEyeIsTheOneFrontBuffer) {
    // Xvfb's visuals have no stereo buffers: the right eye's front buffer
    // would be none, so the arrow goes to the one front buffer.
    const int savedEye = QNV_Cursor::getDominantEye();
    QNV_Cursor::setDominantEye(1);
    stereoFlagOfTest = 1;
    paintFront(canvas);
    const std::vector<Pixel> before = frontPixels(canvas);
    EXPECT_EQ(0, move(canvas, 30, 20, 1));
    EXPECT_TRUE(arrowAt(frontPixels(canvas), canvas, 30, 20));
    EXPECT_EQ(0, move(canvas, 70, 40));
    EXPECT_TRUE(sameBlock(before, frontPixels(canvas), canvas, 30, 20));
    QNV_Cursor::setDominantEye(savedEye);
}

TEST_F(ScreenCursorTest, IgnoresEverythingWhenNotOneEyedAndNotInCursorMode) {
    oneEyedOfTest = 0;
    paintFront(canvas);
    const std::vector<Pixel> before = frontPixels(canvas);
    EXPECT_EQ(0, move(canvas, 30, 20, 1));
    EXPECT_EQ(nullptr, cursor->getWindow());
    EXPECT_EQ(0, cursor->getDrawnX());
    EXPECT_TRUE(sameBlock(before, frontPixels(canvas), canvas, 30, 20));
}

TEST_F(ScreenCursorTest, DrawsInItsOwnWindowWhicheverContextIsCurrent) {
    CursorCanvas* other = makeCanvas(".cursorOther");
    paintFront(canvas);
    paintFront(other);
    const std::vector<Pixel> otherBefore = frontPixels(other);
    other->makeCurrent();
    GLint stackBefore = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &stackBefore);
    EXPECT_EQ(0, move(canvas, 40, 30, 1));
    EXPECT_TRUE(arrowAt(frontPixels(canvas), canvas, 40, 30));
    EXPECT_TRUE(sameBlock(otherBefore, frontPixels(other), other, 40, 30));
    // The overlay leaves the matrices as it found them.
    GLint stackAfter = 0;
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &stackAfter);
    EXPECT_EQ(stackBefore, stackAfter);
    // Only the cursor's window is drawn in when a window is named.
    cursor->draw(other);
    EXPECT_TRUE(sameBlock(otherBefore, frontPixels(other), other, 40, 30));
}

TEST_F(ScreenCursorTest, ADestroyedWindowIsForgotten) {
    EXPECT_EQ(0, move(canvas, 40, 30, 1));
    EXPECT_EQ(canvas, cursor->getWindow());
    eval("destroy .cursorCanvas; update");
    EXPECT_EQ(nullptr, cursor->getWindow());
    cursor->draw(nullptr);
    cursor->erase(nullptr);
    EXPECT_EQ(40, cursor->getDrawnX());
}

TEST_F(ScreenCursorTest, CursorModeFeedsTheCursorObjectUntilAnObjectIsSelected) {
    oneEyedOfTest = 0;
    FollowingCursor follower;
    Window3D::setCursorObject(&follower);
    cursor->toggleCursorMode();
    EXPECT_EQ(0, move(canvas, 12, 34));
    EXPECT_EQ(0, move(canvas, 56, 34));
    EXPECT_EQ((std::vector<int>{12, 56}), follower.locks);
    // Nothing is drawn: the screen cursor is not one-eyed.
    EXPECT_FALSE(cursor->hasSavedPixels());
    // Selecting an object ends cursor mode: the cursor object stops
    // following the pointer and follows the selected object.
    TranslatableState selected(nullptr, "cursorSelected");
    const int code = getObjectSelectedEventType() | EventCode::User;
    Event picked(code);
    picked.data = EventValue(static_cast<const Addressable*>(&selected));
    EXPECT_EQ(0, cursor->HandleInput(code, &picked));
    EXPECT_FALSE(cursor->isCursorMode());
    EXPECT_EQ((std::vector<int>{12, 56, -1}), follower.locks);
    EXPECT_EQ(&selected, follower.lockTarget);
    // Out of cursor mode the pointer is not handed on.
    EXPECT_EQ(0, move(canvas, 70, 34));
    EXPECT_EQ(3u, follower.locks.size());
    Window3D::setCursorObject(nullptr);
}

TEST(ScreenCursorBitmaps, TheArrowsRowsBottomFirst) {
    // Top rows of the outline: 0xC000, 0xE000; the last row 0x0060.
    const unsigned char* outline = QNV_Cursor::outlineBitmap();
    EXPECT_EQ(0xC0, outline[46]);
    EXPECT_EQ(0xE0, outline[44]);
    EXPECT_EQ(0x00, outline[0]);
    EXPECT_EQ(0x60, outline[1]);
    const unsigned char* fill = QNV_Cursor::fillBitmap();
    EXPECT_EQ(0x7F, fill[(23 - 13) * 2]);
    EXPECT_EQ(0xF8, fill[(23 - 13) * 2 + 1]);
}

}  // namespace
