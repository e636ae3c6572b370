// The Togl window base in a real interpreter with real Togl widgets (under
// Xvfb): the two-pass binding, reshaping, the Tcl helpers and the string
// drawing with a current GL context.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/events/InputMediator.h"
#include "engine/base/ProgramWide.h"
#include "engine/base/StartupScripts.h"
#include "engine/view/ToglWindow.h"
#include "engine/view/WindowMediator.h"
#include "tq/tqCommandInterface.h"
#include "tests/support/DisplayCheck.h"
#include "tests/engine/view/TkTestSupport.h"

// After the engine's headers: X11's macros would clash with them.
#include <togl.h>

namespace {

// A window whose life can be watched from outside: Init and the destructor leave traces the tests
// read, while everything else comes from the base class. Tests create it with new and do not
// delete it themselves; destroying the Tk widget it is bound to deletes it, after which the
// pointer must not be used.
class ProbeWindow : public ToglWindow {
public:
    explicit ProbeWindow(bool* destroyed = nullptr, const std::string& name = "")
        : ToglWindow(name), destroyed(destroyed) {}
    // The flag is written from the destructor, so it has to outlive the window: a test that passes
    // a local must destroy the widget before it returns.
    ~ProbeWindow() override {
        if (destroyed)
            *destroyed = true;
    }
    void Init(int argc, char** argv) override {
        // The base's own second pass runs first, so the count goes up only once that has returned.
        ToglWindow::Init(argc, argv);
        ++secondPasses;
    }
    // Draws nothing, so a redisplay from Tk adds no pixels to those the tests read back.
    void Display() override { ++displays; }

    int secondPasses = 0;
    int displays = 0;

private:
    bool* destroyed;
};

// Made once for the suite and shared by its tests, so Tcl variables, procedures and widgets left
// by one test are still there in the next. It stays null when there is no display.
Tcl_Interp* toglInterp = nullptr;

// Fixture around one shared interpreter. Since widgets live in the same interpreter, each test
// uses its own widget paths and destroys its widgets at the end.
class ToglWindowTest : public ::testing::Test {
protected:
    void SetUp() override { SKIP_WITHOUT_DISPLAY(); }

    // Runs once, before the first SetUp, so the skip there comes too late to protect it and it
    // needs a display check of its own.
    static void SetUpTestSuite() {
        // GLUT ends the process when it cannot open a display.
        if (!tethyra_test::missingDisplay().empty())
            return;
        toglInterp = createTkTestInterp();
        ASSERT_EQ(ToglWindow::appInit(toglInterp), TCL_OK) << Tcl_GetStringResult(toglInterp);
    }

    // Evaluates at global level whatever the caller's context, and leaves the value or error
    // message as the interpreter's result for Tcl_GetStringResult. Unlike evalTcl, it reports
    // failure only through its return code.
    static int eval(const std::string& script) {
        return Tcl_EvalEx(toglInterp, script.c_str(), -1, TCL_EVAL_GLOBAL);
    }

    // A window bound to a fresh, mapped widget of the given size.
    static ProbeWindow* makeWindow(const std::string& path, int width, int height,
                                   bool* destroyed = nullptr, const std::string& name = "") {
        // The window has to exist before the togl command runs: the widget's create callback binds
        // whichever window is pending at that moment.
        auto* window = new ProbeWindow(destroyed, name);
        // The ident is the path without its leading dot, so ".bound" gives "bound". The path goes
        // into the script as it is and must be a single plain Tcl word. The closing update handles
        // the pending events, so the widget is mapped and reshaped by the time the caller gets the
        // window.
        const std::string script = "togl " + path + " -ident " + path.substr(1) + " -width " +
                                   std::to_string(width) + " -height " + std::to_string(height) +
                                   " -rgba true -double true -depth true; pack " + path +
                                   "; update";
        // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile
        // in a function that returns one.
        EXPECT_EQ(eval(script), TCL_OK) << Tcl_GetStringResult(toglInterp);
        return window;
    }
};

// Reads x, y, width and height from whichever GL context is current, so the window under test must
// have been made current.
std::vector<int> viewport() {
    GLint values[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, values);
    return {values[0], values[1], values[2], values[3]};
}

// Depths of the two matrix stacks plus the selected matrix mode, taken before and after a drawing
// call to catch an unbalanced push or pop. The matrices' contents are not compared.
struct StackState {
    GLint modelview = 0;
    GLint projection = 0;
    GLint mode = 0;
    bool operator==(const StackState& other) const {
        return modelview == other.modelview && projection == other.projection && mode == other.mode;
    }
};

StackState stacks() {
    StackState state;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &state.modelview);
    glGetIntegerv(GL_PROJECTION_STACK_DEPTH, &state.projection);
    glGetIntegerv(GL_MATRIX_MODE, &state.mode);
    return state;
}

// Red channel of the back buffer, bottom row first.
std::vector<float> readRed(int width, int height) {
    // One float per pixel, row after row, so pixel (x, y) is at index y * width + x; the callers
    // index it that way.
    std::vector<float> red(static_cast<size_t>(width) * static_cast<size_t>(height));
    glFinish();
    // The tests draw to the back buffer and do not swap, so that is where the pixels have to be
    // read.
    glReadBuffer(GL_BACK);
    // Rows are packed without padding, as the index computation expects.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RED, GL_FLOAT, red.data());
    return red;
}

int countPixels(const std::vector<float>& red, const std::function<bool(float)>& test) {
    int count = 0;
    for (float value : red)
        count += test(value) ? 1 : 0;
    return count;
}

// A 2-D drawing set-up: identity matrices, full viewport, cleared to grey.
void prepareCanvas(ProbeWindow* window, float grey) {
    // A failed ASSERT in a helper leaves only the helper; the calling test carries on after it.
    ASSERT_TRUE(window->makeCurrent());
    glViewport(0, 0, window->getWidth(), window->getHeight());
    // Projection first and modelview last, so that drawing starts in GL_MODELVIEW mode. With both
    // matrices at identity, coordinates run from -1 to 1 over the window: x = -0.9 in a 128-pixel
    // width lands at (0.1 / 2) * 128 = 6.4.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // Depth, blending and lighting would change or drop fragments; without them black, grey and
    // white read back close to 0, the clear value and 1, and the tests' thresholds can tell them
    // apart.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glDrawBuffer(GL_BACK);
    glClearColor(grey, grey, grey, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3f(1.0f, 1.0f, 1.0f);
}

// Follows the two passes: the constructor leaves the window pending, then the togl command's
// create callback binds it to the widget and calls Init, which the probe counts.
TEST_F(ToglWindowTest, CreateCallbackBindsThePendingWindowAndRunsItsSecondPass) {
    bool destroyed = false;
    ProbeWindow* window = makeWindow(".bound", 200, 120, &destroyed);
    EXPECT_EQ(window->secondPasses, 1);
    // The pending slot is empty again after binding, so the next widget cannot pick up this
    // window.
    EXPECT_EQ(ToglWindow::getPendingWindow(), nullptr);
    ASSERT_NE(window->getToglHandle(), nullptr);
    EXPECT_EQ(ToglWindow::windowOf(window->getToglHandle()), window);
    EXPECT_STREQ(window->getIdent(), "bound");
    EXPECT_EQ(ToglWindow::getMainInterp(), toglInterp);
    // The reshape callback took the widget's size.
    EXPECT_EQ(window->getWidth(), 200);
    EXPECT_EQ(window->getHeight(), 120);

    // Destroying the widget deletes the window bound to it; from here on `window` dangles and only
    // the flag may be read.
    ASSERT_EQ(eval("destroy .bound; update"), TCL_OK);
    EXPECT_TRUE(destroyed);
}

TEST_F(ToglWindowTest, ReshapeTakesZeroSizesFromTheWidget) {
    ProbeWindow* window = makeWindow(".shape", 200, 120);
    // Reshape sets the viewport of the current context and viewport() reads it back, so both need
    // this window's context.
    ASSERT_TRUE(window->makeCurrent());

    // Both sizes are zero, so the widget's 200 by 120 is used, while the offset 5, 6 is kept as
    // given.
    window->Reshape(5, 6, 0, 0);
    EXPECT_EQ(viewport(), (std::vector<int>{5, 6, 200, 120}));
    window->Reshape(1, 2, 30, 40);
    EXPECT_EQ(viewport(), (std::vector<int>{1, 2, 30, 40}));
    // The smaller of 30 and 40.
    EXPECT_EQ(window->getMinDimension(), 30);
    // One zero is enough to drop both given sizes: the result is 200 by 120, not 50 by 120.
    window->Reshape(0, 0, 50, 0);  // a zero height keeps the widget's size
    EXPECT_EQ(viewport(), (std::vector<int>{0, 0, 200, 120}));
    // A negative size is no size: the window keeps its last one.
    window->Reshape(3, 4, -10, 40);
    // With either size negative the whole call is ignored, offset included: the viewport still
    // starts at 0, 0 and not at 3, 4.
    window->Reshape(3, 4, 10, -40);
    EXPECT_EQ(viewport(), (std::vector<int>{0, 0, 200, 120}));
    EXPECT_EQ(window->getWidth(), 200);
    EXPECT_EQ(window->getHeight(), 120);

    // A change made through Tk arrives by the reshape callback, which runs during update; without
    // it the old width would still be read.
    ASSERT_EQ(eval(".shape configure -width 240; update"), TCL_OK);
    EXPECT_EQ(window->getWidth(), 240);
    EXPECT_EQ(window->getHeight(), 120);
    ASSERT_EQ(eval("destroy .shape; update"), TCL_OK);
}

TEST_F(ToglWindowTest, BackgroundColourIsStoredAndClearedWithAlphaZero) {
    ProbeWindow* window = makeWindow(".background", 64, 64);
    ASSERT_TRUE(window->makeCurrent());
    // The colour goes to two places: GL's clear colour, with alpha 0, and the stored background,
    // with alpha 1. The call is static and acts on the current context, hence makeCurrent before
    // it.
    ToglWindow::setBackgroundColor(1.0, 0.5, 0.25);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    EXPECT_FLOAT_EQ(clear[0], 1.0f);
    EXPECT_FLOAT_EQ(clear[1], 0.5f);
    EXPECT_FLOAT_EQ(clear[2], 0.25f);
    EXPECT_FLOAT_EQ(clear[3], 0.0f);
    EXPECT_FLOAT_EQ(ToglWindow::getBackgroundColor()[3], 1.0f);

    // The widget sub-command sets the same stored colour from a Tk colour name: 0x80 is 128, and
    // 128 / 255 = 0.50196.
    ASSERT_EQ(eval(".background bgcolor #ff8000"), TCL_OK);
    EXPECT_FLOAT_EQ(ToglWindow::getBackgroundColor()[0], 1.0f);
    EXPECT_NEAR(ToglWindow::getBackgroundColor()[1], 0.50196f, 1e-5);
    EXPECT_FLOAT_EQ(ToglWindow::getBackgroundColor()[2], 0.0f);
    ASSERT_EQ(eval("destroy .background; update"), TCL_OK);
}

TEST_F(ToglWindowTest, StringDrawingLeavesTheMatrixStacksAsTheyWere) {
    ProbeWindow* window = makeWindow(".strings", 128, 64);
    // One drawing call and its expected outcome. `drawn` is checked twice, against the return
    // value and against whether pixels were lit.
    struct Case {
        const char* what;
        std::function<bool()> draw;
        bool drawn;
    };
    // Under prepareCanvas's identity matrices the view reaches from -1 to 1, so points at 5 or 2
    // lie outside it and -0.5 lies inside. Refused calls are listed along with successful ones
    // because an early return could also leave a matrix pushed.
    const std::vector<Case> cases = {
        {"empty text", [] { return ToglWindow::drawString(0, 0, 0, "", 0, 2, 0, 0, true); }, false},
        {"null text", [] { return ToglWindow::drawString(0, 0, 0, nullptr, 0, 2, 0, 0, true); }, false},
        {"point outside the view, overlay",
         [] { return ToglWindow::drawString(5, 5, 0, "Hi", 0, 2, 0, 0, true); }, false},
        {"point outside the view, no overlay",
         [] { return ToglWindow::drawString(5, 5, 0, "Hi", 2, 2, 0, 0, false); }, false},
        {"empty screen text", [] { return ToglWindow::drawScreenString(0, 0, "", 0, 2); }, false},
        {"screen point outside", [] { return ToglWindow::drawScreenString(2, 2, "Hi", 2, 2); }, false},
        {"text in view, overlay",
         [] { return ToglWindow::drawString(-0.5f, 0, 0, "Hi", 0, 2, 3, 2, true); }, true},
        {"text in view, no overlay",
         [] { return ToglWindow::drawString(-0.5f, 0, 0, "Hi", 1, 7, 0, 0, false); }, true},
        {"screen text", [] { return ToglWindow::drawScreenString(-0.5f, -0.5f, "Hi", 0, 8); }, true},
    };
    for (const Case& item : cases) {
        prepareCanvas(window, 0.0f);
        // Taken after prepareCanvas, which itself changes the matrix mode.
        const StackState before = stacks();
        EXPECT_EQ(item.draw(), item.drawn) << item.what;
        EXPECT_TRUE(stacks() == before) << item.what;
        // The canvas is black, so a red value above 0.5 can only come from the text. The black
        // ring of style 1 does not show here, but its white text does.
        const int lit = countPixels(readRed(128, 64), [](float v) { return v > 0.5f; });
        EXPECT_EQ(lit > 0, item.drawn) << item.what << ": " << lit << " lit pixels";
    }
    ASSERT_EQ(eval("destroy .strings; update"), TCL_OK);
}

// Goes through the three styles on the same text: 2 puts a dark box behind it, 0 draws it plain, 1
// gives it a dark outline.
TEST_F(ToglWindowTest, BoxAndOutlineDarkenAroundTheText) {
    ProbeWindow* window = makeWindow(".styles", 128, 64);
    // Raster point (-0.9, 0) is window pixel (6.4, 32); a 9-by-15 box of
    // "WWWW" spans 37 by 19 pixels from there, above the glyphs' tops.
    const auto darkAt = [](const std::vector<float>& red, int x, int y) {
        // The row stride is fixed at 128, the width of this test's widget. Below 0.2 means black,
        // well clear of the 0.5 canvas.
        return red[static_cast<size_t>(y) * 128 + static_cast<size_t>(x)] < 0.2f;
    };
    // Mid grey, so that both darker and lighter pixels stand out against the background.
    prepareCanvas(window, 0.5f);
    ASSERT_TRUE(ToglWindow::drawScreenString(-0.9f, 0.0f, "WWWW", 2, 2));
    std::vector<float> red = readRed(128, 64);
    // The box covers columns 6 to 42 and rows 32 to 50. Pixel (40, 48) is inside it near the top
    // right; (60, 48) is on the same row but past its right edge.
    EXPECT_TRUE(darkAt(red, 40, 48));
    EXPECT_FALSE(darkAt(red, 60, 48));

    prepareCanvas(window, 0.5f);
    ASSERT_TRUE(ToglWindow::drawScreenString(-0.9f, 0.0f, "WWWW", 0, 2));
    red = readRed(128, 64);
    EXPECT_FALSE(darkAt(red, 40, 48));
    // Plain text must leave no dark pixel anywhere, not just at the probed point.
    EXPECT_EQ(countPixels(red, [](float v) { return v < 0.2f; }), 0);

    prepareCanvas(window, 0.5f);
    // Style 1 must show both colours: black from the outline and white from the text drawn over
    // it.
    ASSERT_TRUE(ToglWindow::drawScreenString(-0.9f, 0.0f, "WWWW", 1, 2));
    red = readRed(128, 64);
    EXPECT_GT(countPixels(red, [](float v) { return v < 0.2f; }), 0);
    EXPECT_GT(countPixels(red, [](float v) { return v > 0.8f; }), 0);
    ASSERT_EQ(eval("destroy .styles; update"), TCL_OK);
}

TEST_F(ToglWindowTest, BoxHeightFollowsTheFontAndItsWidthTheText) {
    ProbeWindow* window = makeWindow(".boxes", 128, 64);
    // GLUT font number -> box height in pixels (unknown numbers: 17).
    const int heights[][2] = {{2, 19}, {3, 17}, {4, 14}, {5, 28}, {6, 14},
                              {7, 16}, {8, 22}, {0, 17}, {42, 17}};
    // The known heights are the font's nominal size plus 4: the 9 by 15 font gives 19, the 8 by 13
    // font 17. The numbers 0 and 42 stand for no font and check the fallback.
    for (const auto& [font, height] : heights) {
        // Cleared for each font, or a taller box from an earlier round would be counted again.
        prepareCanvas(window, 0.5f);
        // Without a depth test the box covers the text: one dark rectangle
        // from raster pixel (6, 32).
        ASSERT_TRUE(ToglWindow::drawScreenString(-0.9f, 0.0f, "W", 2, font));
        const std::vector<float> red = readRed(128, 64);
        // Height is counted up column 8, just inside the box's left edge at 6, and width along row
        // 33, one above its bottom row.
        int rows = 0;
        for (int y = 0; y < 64; ++y)
            rows += red[static_cast<size_t>(y) * 128 + 8] < 0.2f ? 1 : 0;
        int columns = 0;
        for (int x = 0; x < 128; ++x)
            columns += red[33 * 128 + static_cast<size_t>(x)] < 0.2f ? 1 : 0;
        EXPECT_EQ(rows, height) << "font " << font;
        // The box is one pixel wider than the text: a "W" of 9 pixels gives 10 dark columns. The
        // width is asked for with the same font number, so unknown numbers are compared with their
        // own fallback.
        EXPECT_EQ(columns, ToglWindow::getBitmapStringWidth("W", font) + 1) << "font " << font;
    }
    ASSERT_EQ(eval("destroy .boxes; update"), TCL_OK);
}

// Smallest rectangle {left, bottom, right, top} holding the pixels that pass.
std::vector<int> boundingBox(const std::vector<float>& red, int width,
                             const std::function<bool(float)>& test) {
    // Starts as an inverted rectangle, so the first pixel that passes sets all four sides. If none
    // passes it is returned as it is, with right less than left.
    std::vector<int> box = {1 << 20, 1 << 20, -1, -1};
    for (size_t i = 0; i < red.size(); ++i) {
        if (!test(red[i]))
            continue;
        // Turns the index back into a pixel: with width 128, index 130 is x = 2, y = 1.
        const int x = static_cast<int>(i % static_cast<size_t>(width));
        const int y = static_cast<int>(i / static_cast<size_t>(width));
        box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x), std::max(box[3], y)};
    }
    return box;
}

TEST_F(ToglWindowTest, OutlineRingsTheTextByOnePixel) {
    ProbeWindow* window = makeWindow(".outline", 128, 64);
    // Grey is neither white nor drawn: `white` picks out the text alone, `drawn` the text together
    // with its black ring.
    const auto white = [](float v) { return v > 0.8f; };
    const auto drawn = [](float v) { return v > 0.8f || v < 0.2f; };
    prepareCanvas(window, 0.5f);
    ASSERT_TRUE(ToglWindow::drawString(-0.5f, 0.0f, 0.0f, "I", 0, 2, 3, 2, false));
    // The plain text is measured first and serves as the reference, so the test holds no glyph
    // sizes of its own.
    const std::vector<int> plain = boundingBox(readRed(128, 64), 128, white);

    prepareCanvas(window, 0.5f);
    ASSERT_TRUE(ToglWindow::drawString(-0.5f, 0.0f, 0.0f, "I", 1, 2, 3, 2, false));
    const std::vector<float> red = readRed(128, 64);
    // The text moves by one pixel each way; the black copies at offsets 0
    // and 2 around that ring it.
    EXPECT_EQ(boundingBox(red, 128, white),
              (std::vector<int>{plain[0] + 1, plain[1] + 1, plain[2] + 1, plain[3] + 1}));
    // The ring begins where the plain text began and ends two pixels further. If plain text
    // spanned columns 10 to 14, the outlined text would span 11 to 15 and the whole drawing 10 to
    // 16.
    EXPECT_EQ(boundingBox(red, 128, drawn),
              (std::vector<int>{plain[0], plain[1], plain[2] + 2, plain[3] + 2}));
    ASSERT_EQ(eval("destroy .outline; update"), TCL_OK);
}

TEST_F(ToglWindowTest, OverlayRasterKeepsTheWindowPositionInAnOffsetViewport) {
    ProbeWindow* window = makeWindow(".overlay", 128, 64);
    prepareCanvas(window, 0.0f);
    // A viewport that does not start at the window's corner: the point must
    // land on the same window pixel on the near plane.
    glViewport(32, 16, 64, 32);
    glMatrixMode(GL_PROJECTION);
    // Multiplies onto the identity left by prepareCanvas, so the view now runs from -2 to 2 and
    // object coordinates differ from normalised ones.
    glOrtho(-2.0, 2.0, -2.0, 2.0, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    float x = 1.0f, y = -1.0f, z = 0.0f;
    GLfloat before[4];
    // The reference position has to be taken before beginOverlayRaster, which replaces the
    // matrices and overwrites x, y and z through its references.
    glRasterPos3f(x, y, z);
    glGetFloatv(GL_CURRENT_RASTER_POSITION, before);
    const StackState outside = stacks();
    ASSERT_TRUE(ToglWindow::beginOverlayRaster(x, y, z));
    GLfloat after[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, after);
    // x: 32 + (0.5 + 1) / 2 * 64 = 80. y: 16 + (-0.5 + 1) / 2 * 32 = 24.
    EXPECT_NEAR(after[0], before[0], 1e-3);  // window pixel 80
    EXPECT_NEAR(after[1], before[1], 1e-3);  // window pixel 24
    // The point comes back in normalised coordinates: 1 and -1 divided by the half-width 2, with z
    // put on the near plane at -1.
    EXPECT_FLOAT_EQ(x, 0.5f);
    EXPECT_FLOAT_EQ(y, -0.5f);
    EXPECT_FLOAT_EQ(z, -1.0f);
    // Closes the beginOverlayRaster that returned true; only after it must the stacks and matrix
    // mode match those recorded before.
    ToglWindow::endOverlayRaster();
    EXPECT_TRUE(stacks() == outside);
    ASSERT_EQ(eval("destroy .overlay; update"), TCL_OK);
}

TEST_F(ToglWindowTest, BitmapStringWidthAddsGlyphWidths) {
    // Fixed-width fonts give exact sums: 3 * 9 = 27 here and 4 * 8 = 32 below. Empty and null text
    // both count as width 0.
    EXPECT_EQ(ToglWindow::getBitmapStringWidth("abc", 2), 27);  // 9 by 15
    EXPECT_EQ(ToglWindow::getBitmapStringWidth("abcd", 3), 32);  // 8 by 13
    EXPECT_EQ(ToglWindow::getBitmapStringWidth("", 2), 0);
    EXPECT_EQ(ToglWindow::getBitmapStringWidth(nullptr, 2), 0);
    // These fonts are proportional, so only the order of their widths is checked.
    EXPECT_GT(ToglWindow::getBitmapStringWidth("W", 8), ToglWindow::getBitmapStringWidth("W", 6));
}

TEST_F(ToglWindowTest, EvalTclReportsFailuresThroughBgerror) {
    // The handler counts calls and stays defined in the shared interpreter after this test.
    ASSERT_EQ(eval("set ::bgerrorCalls 0; proc bgerror {args} {incr ::bgerrorCalls}"), TCL_OK);
    // The result replaces whatever the string held.
    std::string result = "stale text";
    EXPECT_EQ(evalTclWithResult("expr {6 * 7}", result), 0);
    EXPECT_EQ(result, "42");
    // On failure the return value is 1 and the string receives the error message in place of a
    // value.
    EXPECT_EQ(evalTclWithResult("error {it broke}", result), 1);
    EXPECT_EQ(result, "it broke");
    EXPECT_EQ(evalTcl("nosuchcommand"), 1);
    // Two failures so far, one from each function. No update runs in between, so the report must
    // have reached bgerror before the call returned. The successful script below must leave the
    // count at 2.
    EXPECT_STREQ(Tcl_GetVar(toglInterp, "bgerrorCalls", TCL_GLOBAL_ONLY), "2");
    EXPECT_EQ(evalTcl("set x 1"), 0);
    EXPECT_STREQ(Tcl_GetVar(toglInterp, "bgerrorCalls", TCL_GLOBAL_ONLY), "2");
}

TEST_F(ToglWindowTest, LinkVarLinksAndListsTheVariable) {
    ProbeWindow* window = makeWindow(".links", 32, 32);
    // Static because the Tcl link keeps the variable's address and is not removed here; a local
    // would leave it pointing into a dead stack frame.
    static int linked = 3;
    // Starts from no list at all, so the exact comparison below sees only the name this test adds.
    ASSERT_EQ(eval("unset -nocomplain ::globalVariables"), TCL_OK);
    EXPECT_EQ(window->linkVar("probeLinked", &linked, TCL_LINK_INT, true), 0);
    EXPECT_STREQ(Tcl_GetVar(toglInterp, "globalVariables", TCL_GLOBAL_ONLY), "probeLinked");
    // Writing the Tcl variable writes through the link into the C++ int.
    ASSERT_EQ(eval("set ::probeLinked 11"), TCL_OK);
    EXPECT_EQ(linked, 11);

    // A change in the program reaches the variable's traces.
    ASSERT_EQ(eval("set ::traced {}; trace add variable ::probeLinked read "
                   "{apply {{args} {lappend ::traced read}}}"),
              TCL_OK);
    linked = 12;
    EXPECT_EQ(window->updateLinkedVar("probeLinked"), 0);
    ASSERT_EQ(eval("set ::probeLinked"), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(toglInterp), "12");

    // An array cannot be linked: failure, and nothing is listed.
    static int other = 0;
    ASSERT_EQ(eval("set ::probeArray(a) 1"), TCL_OK);
    // A scalar link cannot be put on an array variable. The name is listed only when linking
    // succeeds, so the list still holds just the first one.
    EXPECT_NE(window->linkVar("probeArray", &other, TCL_LINK_INT, true), 0);
    EXPECT_STREQ(Tcl_GetVar(toglInterp, "globalVariables", TCL_GLOBAL_ONLY), "probeLinked");
    ASSERT_EQ(eval("destroy .links; update"), TCL_OK);
}

TEST_F(ToglWindowTest, WarpPointerFindsTheWidgetThroughToglPath) {
    ProbeWindow* window = makeWindow(".warp", 64, 64);
    // Without an entry for the ident "warp" the widget's path cannot be found and the call fails;
    // the entry set below maps that ident to ".warp".
    ASSERT_EQ(eval("array unset ::toglPath"), TCL_OK);
    EXPECT_EQ(window->warpPointer(10, 10), TCL_ERROR);
    ASSERT_EQ(eval("set ::toglPath(warp) .warp"), TCL_OK);
    EXPECT_EQ(window->warpPointer(10, 10), TCL_OK) << Tcl_GetStringResult(toglInterp);
    ASSERT_EQ(eval("destroy .warp; update"), TCL_OK);
}

// A handler may destroy the window whose idle pass it is handling, from the
// window's own stack or from `internal`: the window and its mediator stay
// in memory until the pass is over, handlers after the destroying one no
// longer see the window as the event's source, and the window goes once
// the sub-command has returned.
TEST_F(ToglWindowTest, AWindowDestroyedByAHandlerOfItsIdlePassOutlivesThePass) {
    // The mediator is a single instance shared with the next test: whichever runs first creates
    // it, and it is left in place.
    WindowMediator* windows = WindowMediator::instance();
    if (!windows)
        windows = new WindowMediator("Window");
    InputMediator* internal = InputMediator::getInternal();
    // Paired with the remove at the end, so the mediator does not stay on the internal stack for
    // later tests.
    internal->push(windows, -1);

    // Static so that the command's lambda can read it: a lambda converted to a C function pointer
    // cannot capture locals.
    static bool destroyed = false;
    Tcl_CreateObjCommand(
        toglInterp, "windowGone",
        [](ClientData, Tcl_Interp* tcl, int, Tcl_Obj* const*) {
            // Lets a Tcl handler ask, in the middle of the pass, whether the window's destructor
            // has run yet.
            Tcl_SetObjResult(tcl, Tcl_NewBooleanObj(destroyed));
            return TCL_OK;
        },
        nullptr, nullptr);
    for (const char* stack : {".EventMediator.Window.doomed", ".EventMediator.internal"}) {
        SCOPED_TRACE(stack);
        // The flag outlives a round, so it must be cleared before the next window is made.
        destroyed = false;
        ProbeWindow* window = makeWindow(".doomed", 32, 32, &destroyed, "doomed");
        windows->addWindow(window, -1);
        // Each handler leaves one entry in `seen`: the witness the event's source, the killer
        // whether the window was already gone right after destroy. Both return 0 so that the pass
        // goes on to the next handler.
        ASSERT_EQ(eval("set ::seen {}; "
                       "tq event handler create witness for idle {lappend ::seen %W; return 0}; "
                       "tq event handler create killer for idle "
                       "{destroy .doomed; lappend ::seen [windowGone]; return 0}"),
                  TCL_OK)
            << Tcl_GetStringResult(toglInterp);
        const std::string push = std::string("tq tellObject ") + stack + " push ";
        // The killer is pushed last and so runs first; the witness then sees the state after the
        // destruction.
        ASSERT_EQ(eval(push + "witness; " + push + "killer"), TCL_OK) << Tcl_GetStringResult(toglInterp);

        EXPECT_EQ(eval(".doomed idleCallBack"), TCL_OK) << Tcl_GetStringResult(toglInterp);
        EXPECT_TRUE(destroyed);
        // "0" is from the killer: the widget was destroyed but the window still in memory. "{}" is
        // from the witness: the event no longer names a source.
        EXPECT_STREQ(Tcl_GetVar(toglInterp, "seen", TCL_GLOBAL_ONLY), "0 {}");
        EXPECT_EQ(eval("list [winfo exists .doomed] [tq address exists .EventMediator.Window.doomed]"),
                  TCL_OK);
        EXPECT_STREQ(Tcl_GetStringResult(toglInterp), "0 0");
        EXPECT_EQ(windows->stackOrder().size(), 1u);  // the bottom entry only
        // Frees the two handler names, which the next round creates again.
        ASSERT_EQ(eval("tq event handler delete killer; tq event handler delete witness"), TCL_OK);
    }
    internal->remove(windows, -1);
}

// A window destroyed while another window's idle pass runs is gone at once
// and is offered nothing more of that pass.
TEST_F(ToglWindowTest, AWindowDestroyedDuringAnotherWindowsIdlePassIsSkipped) {
    WindowMediator* windows = WindowMediator::instance();
    if (!windows)
        windows = new WindowMediator("Window");
    InputMediator* internal = InputMediator::getInternal();
    internal->push(windows, -1);
    // These locals are written by the windows' destructors, so both windows have to be gone before
    // the test returns.
    bool firstGone = false;
    bool secondGone = false;
    ProbeWindow* first = makeWindow(".first", 32, 32, &firstGone, "first");
    ProbeWindow* second = makeWindow(".second", 32, 32, &secondGone, "second");
    windows->addWindow(second, -1);
    windows->addWindow(first, -1);  // on top: its idle runs first
    ASSERT_EQ(eval("set ::seen {}; "
                   "tq event handler create killer for idle {destroy .second; return 0}; "
                   "tq event handler create secondWitness for idle {lappend ::seen %W; return 0}; "
                   "tq tellObject .EventMediator.Window.first push killer; "
                   "tq tellObject .EventMediator.Window.second push secondWitness"),
              TCL_OK)
        << Tcl_GetStringResult(toglInterp);
    EXPECT_EQ(eval(".first idleCallBack"), TCL_OK) << Tcl_GetStringResult(toglInterp);
    // Unlike a window destroyed within its own pass, this one is not kept until the pass ends.
    EXPECT_TRUE(secondGone);
    EXPECT_FALSE(firstGone);
    // An empty list shows that the second window's handler did not run, although it was next in
    // the stack when the pass began.
    EXPECT_STREQ(Tcl_GetVar(toglInterp, "seen", TCL_GLOBAL_ONLY), "");
    EXPECT_EQ(windows->stackOrder().size(), 2u);  // the first window and the bottom
    ASSERT_EQ(eval("tq event handler delete killer; tq event handler delete secondWitness; "
                   "destroy .first; update"),
              TCL_OK);
    EXPECT_TRUE(firstGone);
    internal->remove(windows, -1);
}

// The four stored start-up scripts, each run in a plain interpreter whose
// `tq` only keeps what it is asked to log: what each sets, and which
// configuration files it sources, in which order, with which messages.
TEST(StartupScripts, EachSetsItsOwnVariablesAndSourcesEveryConfigurationFound) {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/startup_scripts_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string base = pattern;
    Tcl_FindExecutable(nullptr);

    // What one script should leave behind. The flags tell variables the script must set from those
    // it must leave untouched; `guiMode` is compared as text.
    struct Case {
        const char* name;
        const char* script;
        const char* guiMode;
        bool appdirFromExecutable;
        bool setsIor;
        bool setsMasterAddress;
        bool setsEye;
    };
    const Case cases[] = {
        {"default", StartupScripts::defaultScript(), "orb", true, false, true, true},
        {"nav", StartupScripts::navScript(), "nav", false, true, false, false},
        {"wall", StartupScripts::wallScript(), "wall", true, false, false, false},
        {"cp", StartupScripts::cpScript(), "cp", true, false, false, true},
    };
    // Run with and without the three configuration files.
    for (const bool withConfigs : {false, true}) {
        for (const Case& item : cases) {
            const std::string label = std::string(item.name) + (withConfigs ? " with" : " without");
            // A new interpreter per run, so a variable set by one script cannot pass for the work
            // of another.
            Tcl_Interp* tcl = Tcl_CreateInterp();
            // Runs with configuration files get a directory of their own, so those files cannot be
            // found by the runs without.
            const std::string dir = base + "/" + item.name + (withConfigs ? "-conf" : "");
            // Data reaches the interpreter as values, never as script text.
            Tcl_SetVar2(tcl, "dir", nullptr, dir.c_str(), TCL_GLOBAL_ONLY);
            Tcl_SetVar2(tcl, "withConfigs", nullptr, withConfigs ? "1" : "0", TCL_GLOBAL_ONLY);
            // Points HOME, TETHYRA and the working directory at the temporary tree, keeping the
            // old values because they belong to the whole process and not to the interpreter. Each
            // configuration file appends its name to `order`, and the one in `work` also sets
            // mainScreen. The eye variables and masterAddress start as the word "unset", so a
            // script that leaves them alone can be recognised.
            ASSERT_EQ(Tcl_Eval(tcl, R"(
                set logged {}
                proc tq {args} {lappend ::logged $args}
                foreach sub {tethyra home/.Tethyra work} {file mkdir [file join $dir $sub]}
                if {$withConfigs} {
                    foreach {sub text} {
                        tethyra {lappend ::order tethyra}
                        home/.Tethyra {lappend ::order home}
                        work {lappend ::order work; set mainScreen right}
                    } {
                        set out [open [file join $dir $sub Tethyra.conf] w]
                        puts $out $text
                        close $out
                    }
                }
                set order {}
                set savedHome $env(HOME)
                set savedTethyra [array get env TETHYRA]
                set savedCwd [pwd]
                set env(HOME) [file join $dir home]
                set env(TETHYRA) [file join $dir tethyra]
                cd [file join $dir work]
                set besideExecutable [file normalize [file join \
                    [file dirname [info nameofexecutable]] ../lib/Tethyra]]
                foreach name {eyeX eyeY eyeZ masterAddress} {set $name unset}
            )"), TCL_OK) << Tcl_GetStringResult(tcl);
            // The code is only kept here and checked after the environment is restored, so a
            // failing script does not leave the process in the temporary tree.
            const int code = Tcl_EvalEx(tcl, item.script, -1, TCL_EVAL_GLOBAL);
            // TETHYRA is removed first and then set from the saved pairs; if it was not defined
            // before, there are none and it stays undefined.
            ASSERT_EQ(Tcl_Eval(tcl, R"(
                cd $savedCwd
                set env(HOME) $savedHome
                unset env(TETHYRA)
                array set env $savedTethyra
            )"), TCL_OK) << Tcl_GetStringResult(tcl);
            ASSERT_EQ(code, TCL_OK) << label << ": " << Tcl_GetStringResult(tcl);

            // A missing variable gives "<unset>", which differs both from an empty value and from
            // the word "unset" planted beforehand.
            const auto value = [tcl](const char* name) -> std::string {
                const char* text = Tcl_GetVar2(tcl, name, nullptr, TCL_GLOBAL_ONLY);
                return text ? text : "<unset>";
            };
            EXPECT_EQ(value("useStereo"), "true") << label;
            EXPECT_EQ(value("datadir"), "") << label;
            EXPECT_EQ(value("mainScreen"), withConfigs ? "right" : "") << label;
            // Follows mainScreen, which only the file in `work` changes to "right"; a 1 here shows
            // it is worked out after the files were sourced.
            EXPECT_EQ(value("mainRight"), withConfigs ? "1" : "0") << label;
            EXPECT_EQ(value("configfilename"), "Tethyra.conf") << label;
            EXPECT_EQ(value("guiMode"), item.guiMode) << label;
            EXPECT_EQ(value("iorFilename"), item.setsIor ? "" : "<unset>") << label;
            // Only a change from the planted word is checked, not the address itself.
            EXPECT_EQ(value("masterAddress") != "unset", item.setsMasterAddress) << label;
            const std::string eye = value("eyeX") + " " + value("eyeY") + " " + value("eyeZ");
            EXPECT_EQ(eye, item.setsEye ? "0.0 0.0 0.5" : "unset unset unset") << label;
            const std::string besideExecutable = value("besideExecutable");
            EXPECT_EQ(value("appdir"), item.appdirFromExecutable ? besideExecutable : "") << label;
            // Tcl joins the expected path itself and leaves it as the interpreter's result, which
            // is read before another script can replace it.
            ASSERT_EQ(Tcl_Eval(tcl, "file join $appdir ./visualizer.tcl"), TCL_OK);
            EXPECT_EQ(value("tcl_rcFileName"), Tcl_GetStringResult(tcl)) << label;

            // The order matters because a later file overrides an earlier one: the working
            // directory has the last word, then home, then the TETHYRA directory.
            EXPECT_EQ(value("order"), withConfigs ? "tethyra home work" : "") << label;
            // Text of a Tcl list with one element per tq call, each holding the word log and its
            // message, so the braces and the space before each closing brace must match exactly.
            const std::string expectedLog =
                withConfigs ? "{log {Tethyra.conf found in " + dir + "/tethyra }} "
                              "{log {Tethyra.conf found in ~/.Tethyra/ }} "
                              "{log {Tethyra.conf found in working directory }}"
                            : "";
            EXPECT_EQ(value("logged"), expectedLog) << label;
            Tcl_DeleteInterp(tcl);
        }
    }
    const std::string remove = "rm -rf '" + base + "'";
    ASSERT_EQ(std::system(remove.c_str()), 0);
}

}  // namespace
