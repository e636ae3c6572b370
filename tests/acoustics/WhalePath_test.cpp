// Whale paths: the halving and the rates found between samples, the
// stroke wavelength at the cursor, advance and the cursor pose under the
// object's address, a scene element followed by others, and the drawing.

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "acoustics/WhalePath.h"
#include "engine/pose/PosableStateBase.h"
#include "kelp/Xml.h"
#include "tests/support/FeedbackLines.h"
#include "tests/support/TempFolder.h"

#include "AcousticsTestSupport.h"
// Last: X11's macros clash with the event names.
#include "tests/wq/OffscreenGL.h"

namespace {

using acoustics_test::TclScene;

// A scene element of `count` samples along x, each pair the same, the
// elevation growing by `step` degrees per pair.
std::string whaleElement(int count, double step, const char* label = "whale") {
    std::ostringstream text;
    text << "<Object type=\"WhalePath\" label=\"" << label << "\">";
    for (int i = 0; i < count; ++i) {
        const int pair = i / 2;
        text << "<Position position=\"" << pair * 2.0 << " " << pair * 0.5 << " " << -10.0 - pair
             << "\" orientation=\"0 " << pair * step << " 0\"/>";
    }
    text << "</Object>";
    return text.str();
}

double whaleDegrees(double radians) { return radians * 180.0 / 3.14159; }

}  // namespace

TEST(WhalePath, HalvingAndRatesBetweenSamples) {
    struct Case {
        int samples;
        double step;          // degrees of elevation per halved sample
        double elevationRate;  // magnitude expected between samples
        double rollRate;
    };
    const Case cases[] = {
        // Below both limits: the pitch change, and the same lean seen sideways.
        {12, 5.0, 5.0, whaleDegrees(std::atan(std::sin(5.0 * M_PI / 180.0)))},
        // Beyond 0.2 rad for the elevation, within 0.3 for the roll.
        {12, 15.0, 0.0, whaleDegrees(std::atan(std::sin(15.0 * M_PI / 180.0)))},
        // Beyond both.
        {12, 20.0, 0.0, 0.0},
        // An odd count loses its last sample.
        {13, 5.0, 5.0, whaleDegrees(std::atan(std::sin(5.0 * M_PI / 180.0)))},
    };
    for (const Case& c : cases) {
        kelp::Xml xml;
        ASSERT_TRUE(xml.parseText(whaleElement(c.samples, c.step)));
        WhalePath whale;
        whale.LoadXML(xml, "/tmp");
        ASSERT_EQ(whale.getSampleCount(), std::size_t(c.samples / 2)) << c.samples;
        const std::size_t n = whale.getSampleCount();
        // The first sample has no earlier frame; the last no later one.
        for (std::size_t s = 1; s + 1 < n; ++s) {
            EXPECT_NEAR(std::fabs(whale.getElevation()[s]), c.elevationRate, 0.01) << c.step << " " << s;
            EXPECT_NEAR(std::fabs(whale.getRoll()[s]), c.rollRate, 0.01) << c.step << " " << s;
        }
        EXPECT_EQ(whale.getElevation()[n - 1], 0.0f);
        EXPECT_EQ(whale.getRoll()[n - 1], 0.0f);
        EXPECT_FLOAT_EQ(whale.getPathX()[1], 2.0f);
    }
}

TEST(WhalePath, AdvanceFindsTheWavelengthAndMovesTheCursor) {
    TempFolder folder;
    const std::string scene = folder.path.string() + "/dive.tqx";
    {
        std::ofstream out(scene);
        out << "<TQ>" << whaleElement(2000, 0.1) << "<Collection label=\"after\"/></TQ>";
    }
    TclScene tcl;
    testing::internal::CaptureStderr();
    ASSERT_EQ(tcl.eval("tq loadobject {" + scene + "}"), TCL_OK) << tcl.result;
    testing::internal::GetCapturedStderr();
    WhalePath* whale = tcl.find<WhalePath>("whale");
    ASSERT_NE(whale, nullptr);
    // The element after the path loaded too.
    ASSERT_EQ(tcl.eval("tq address exists Posable.Object.after"), TCL_OK);
    EXPECT_EQ(tcl.result, "1");
    ASSERT_EQ(whale->getSampleCount(), 1000u);
    EXPECT_EQ(whale->getOffset(), 590);
    ASSERT_EQ(tcl.eval("tq address exists Posable.Object.whale.cursor"), TCL_OK);
    EXPECT_EQ(tcl.result, "1");
    // A stroke of period 12 samples.
    std::vector<float> signal(1000);
    for (std::size_t i = 0; i < signal.size(); ++i)
        signal[i] = float(std::sin(2.0 * M_PI * double(i) / 12.0));
    whale->setStrokeSignal(signal);

    testing::internal::CaptureStderr();
    ASSERT_EQ(tcl.eval("tq tellObject whale advance"), TCL_OK);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(tcl.result, "");
    EXPECT_EQ(whale->getOffset(), 600);
    EXPECT_FLOAT_EQ(whale->getWavelength(), 12.0f);
    EXPECT_EQ(said.rfind("Wavelength = 12 Energy ", 0), 0u) << said;
    const double* cursor = whale->getCursorPose()->getPosition(PoseMask::CURRENT | PoseMask::POSITION);
    ASSERT_NE(cursor, nullptr);
    EXPECT_DOUBLE_EQ(cursor[0], whale->getPathX()[600]);
    ASSERT_EQ(tcl.eval("tq tellObject whale advance -10"), TCL_OK);
    EXPECT_EQ(whale->getOffset(), 590);
    cursor = whale->getCursorPose()->getPosition(PoseMask::CURRENT | PoseMask::POSITION);
    EXPECT_DOUBLE_EQ(cursor[0], whale->getPathX()[590]);

    // A signal of zeros keeps the wavelength and reports no energy.
    whale->setStrokeSignal(std::vector<float>(1000, 0.0f));
    testing::internal::CaptureStderr();
    whale->advance(5);
    said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, "Wavelength = 12 Energy 0\n");
    EXPECT_FLOAT_EQ(whale->getWavelength(), 12.0f);
    for (float value : whale->getStrokeTemplate())
        EXPECT_EQ(value, 0.0f);

    // The cursor stays on the path, and the search inside it.
    whale->setStrokeSignal(signal);
    testing::internal::CaptureStderr();
    whale->advance(100000);
    EXPECT_EQ(whale->getOffset(), 999);
    whale->advance(-5000);
    EXPECT_EQ(whale->getOffset(), 0);
    testing::internal::GetCapturedStderr();
}

TEST(WhalePath, ShortOrBrokenPathsDrawNothingAndNeverReadOutside) {
    struct Case {
        const char* element;
        std::size_t samples;
    };
    const Case cases[] = {
        {"<Object type=\"WhalePath\"/>", 0},
        {"<Object type=\"WhalePath\"><Position position=\"0 0 0\" orientation=\"0 0 0\"/>"
         "<Position position=\"1 0 0\" orientation=\"0 1 0\"/>"
         "<Position position=\"2 0 0\" orientation=\"0 2 0\"/></Object>",
         1},
        // Positions lacking an attribute are skipped.
        {"<Object type=\"WhalePath\"><Position position=\"0 0 0\"/><Position orientation=\"0 0 0\"/>"
         "<Position/><Other position=\"0 0 0\" orientation=\"0 0 0\"/></Object>",
         0},
    };
    OffscreenGL gl;
    for (const Case& c : cases) {
        kelp::Xml xml;
        ASSERT_TRUE(xml.parseText(c.element));
        WhalePath whale;
        whale.LoadXML(xml, "/tmp");
        EXPECT_EQ(whale.getSampleCount(), c.samples) << c.element;
        testing::internal::CaptureStderr();
        whale.advance(10);
        whale.advance(-1000);
        testing::internal::GetCapturedStderr();
        if (gl.ok()) {
            feedbacklines::setUpFrame();
            const feedbacklines::Capture drawn =
                feedbacklines::captureAll([&] { whale.Draw(0.0f, nullptr); });
            EXPECT_EQ(drawn.polygons + drawn.points + int(drawn.lines.size()), 0) << c.element;
        }
    }
}

TEST(WhalePath, DrawsTrackBandCurtainAndMarker) {
    OffscreenGL gl;
    if (!gl.ok())
        GTEST_SKIP() << "needs a display: " << gl.why();
    kelp::Xml xml;
    ASSERT_TRUE(xml.parseText(whaleElement(40, 2.0)));
    WhalePath whale;
    whale.LoadXML(xml, "/tmp");
    ASSERT_EQ(whale.getSampleCount(), 20u);
    testing::internal::CaptureStderr();
    whale.advance(0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(whale.getOffset(), 19);
    feedbacklines::setUpFrame();
    const feedbacklines::Capture drawn = feedbacklines::captureAll([&] { whale.Draw(0.0f, nullptr); });
    // The track: one line through the 20 samples.
    EXPECT_EQ(drawn.lines.size(), 19u);
    // Four band strips and the curtain over 19 frames, and the marker's
    // sphere: quad strips give two triangles or one quad per step.
    EXPECT_GE(drawn.polygons, 5 * 18);
    const float* first = drawn.lines.front().a;
    EXPECT_NEAR(first[0], 0.0f, 0.01f);
    EXPECT_NEAR(first[2], -10.0f, 0.01f);
}
