// A scene object's history as the program shows it: samples told through
// tq, played back through tqtime and the main window's idle passes, and
// its path drawn by the program's own main window, read back through GL
// feedback: shown in its colour and alpha, from a minute back or from the
// first sample, hidden again.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/ProgramWide.h"
#include "engine/view/Window3D.h"
#include "tests/relationships/MainWindowContext.h"
// After the engine's headers: X11's macros would clash with them.
#include "tests/support/DisplayCheck.h"
#include "tests/support/FeedbackLines.h"

namespace {

class HistoryPathTest : public MainWindowContext {
protected:
    static void SetUpTestSuite() {
        if (!tethyra_test::missingDisplay().empty())
            return;
        MainWindowContext::SetUpTestSuite();
    }
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        ASSERT_EQ(eval("tq newobject ObjectCollection Trail"), TCL_OK);
        // One sample every 10 seconds, a hundredth apart in x, from 100 s on:
        // all of it in the small window's view.
        for (int i = 0; i <= 10; ++i)
            ASSERT_EQ(eval("tq tellObject Trail setPositionOrientationTime " +
                           std::to_string((i - 5) / 100.0) + " 0 0 0 0 0 " +
                           std::to_string(100 + 10 * i)),
                      TCL_OK);
        // The first pass settles the time bar's range on the samples.
        idleTick();
        ASSERT_EQ(eval("tq tellObject Trail goto"), TCL_OK);
    }
    void TearDown() override {
        if (tethyra_test::missingDisplay().empty())
            eval("regexp {/object/(\\d+)\">\\d+: Trail<} [tq htmlInfo object 0] -> id;"
                 " tq deleteobject $id; .main idleCallBack");
    }
    static std::string answer(const std::string& script) {
        eval(script);
        return Tcl_GetStringResult(interp);
    }
    // Plays to the time: the bar, stopped, jumps there (a playing one runs
    // on past the last sample and repeats), and the main window runs an
    // idle pass.
    static void playTo(double seconds) {
        ASSERT_EQ(eval("tqtime stop; tqtime set " + std::to_string(seconds)), TCL_OK);
        idleTick();
    }
    // The lines of one frame of the main window in the path's colour, each
    // once (a frame may draw the scene more than once).
    static std::vector<feedbacklines::Line> redLinesOfAFrame() {
        mainWindow->makeCurrent();
        std::vector<feedbacklines::Line> red;
        for (const auto& line : feedbacklines::capture([] { mainWindow->Display(); })) {
            if (!(line.rgb[0] > 0.99f && line.rgb[1] < 0.01f && line.rgb[2] < 0.01f))
                continue;
            const auto same = [&line](const feedbacklines::Line& seen) {
                return std::equal(line.a, line.a + 3, seen.a) && std::equal(line.b, line.b + 3, seen.b);
            };
            if (std::none_of(red.begin(), red.end(), same))
                red.push_back(line);
        }
        return red;
    }
};

TEST_F(HistoryPathTest, PlaybackThroughTheTimeBarAndTheIdlePass) {
    // The bar runs on a millionth of the clock: a slow run moves it a
    // little past the time set.
    const struct {
        double time;
        double x;
    } cases[] = {{100, -0.05}, {125, -0.025}, {150, 0.0}, {195, 0.045}};
    for (const auto& c : cases) {
        playTo(c.time);
        double x = 0, y = 0, z = 0;
        ASSERT_EQ(std::sscanf(answer("tq posable get Object.Trail xyz").c_str(), "%lf %lf %lf", &x,
                              &y, &z),
                  3);
        EXPECT_NEAR(x, c.x, 1e-9) << c.time;
        EXPECT_EQ(y, 0);
        EXPECT_EQ(z, 0);
    }
}

TEST_F(HistoryPathTest, ThePageEndsWithTheTimeLine) {
    const std::string page = answer("tq address htmlInfo Posable.Object.Trail");
    const std::string section =
        "<h1>TimeSequence</h1>start: 100<br>end: 200<br><h1>TimeLine</h1>"
        "<h0>Line</h0>First node: -0.05, 0, 0<br><hr><br>";
    const std::size_t history = page.find("<h1>ObjectHostory</h1>");
    ASSERT_NE(history, std::string::npos);
    EXPECT_NE(page.find(section, history), std::string::npos) << page;
}

TEST_F(HistoryPathTest, TheMainWindowDrawsThePathAsItsSettingsSay) {
    playTo(150);
    EXPECT_TRUE(redLinesOfAFrame().empty());  // hidden at first

    EXPECT_EQ(answer("tq tellObject Trail path color 1 0 0"), "1, 0, 0");
    EXPECT_EQ(answer("tq tellObject Trail path visible yes"), "1");
    // From the first sample to the last: ten segments in red.
    std::vector<feedbacklines::Line> shown = redLinesOfAFrame();
    EXPECT_EQ(shown.size(), 10u);
    for (const auto& line : shown)
        EXPECT_FLOAT_EQ(line.alpha, 1.0f);

    // From a minute back (90 s, before the first sample: from the first)
    // and from 20 s back: two segments fewer.
    EXPECT_EQ(answer("tq tellObject Trail path start -60"), "-60");
    EXPECT_EQ(redLinesOfAFrame().size(), 10u);
    EXPECT_EQ(answer("tq tellObject Trail path start -20"), "-20");
    EXPECT_EQ(redLinesOfAFrame().size(), 7u);
    // Up to 10 s ahead: the strip ends one sample past that point.
    EXPECT_EQ(answer("tq tellObject Trail path end 10"), "10");
    EXPECT_EQ(redLinesOfAFrame().size(), 4u);
    EXPECT_EQ(answer("tq tellObject Trail path start 0"), "0");
    EXPECT_EQ(answer("tq tellObject Trail path end 0"), "0");
    EXPECT_EQ(redLinesOfAFrame().size(), 10u);

    EXPECT_EQ(answer("tq tellObject Trail path alpha 0.5"), "0.5");
    shown = redLinesOfAFrame();
    ASSERT_FALSE(shown.empty());
    EXPECT_NEAR(shown.front().alpha, 0.5f, 1e-3);

    EXPECT_EQ(answer("tq tellObject Trail path visible no"), "0");
    EXPECT_TRUE(redLinesOfAFrame().empty());
}

}  // namespace
