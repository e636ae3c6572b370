// Beam patterns as scripts make them: tq newobject, setters that only
// store, `update` that recomputes, the readout, refusals of what would
// divide by zero or ask for unbounded work, the scene element, and the
// decibel scale read back through GL_FEEDBACK.

#include <cmath>
#include <complex>
#include <string>

#include "acoustics/BeamPattern.h"
#include "engine/events/EventType.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "kelp/Xml.h"
#include "tests/engine/events/EventTestSupport.h"
#include "tests/support/FeedbackLines.h"

#include "AcousticsTestSupport.h"
// Last: X11's macros clash with the event names.
#include "tests/wq/OffscreenGL.h"

namespace {

using acoustics_test::TclScene;

constexpr double patternPi = 3.14159265358979323846;

// The closed form of the level (dB) of N x 1 point-spaced rectangular
// elements Lx by Ly, spacing dx, steered by sx, towards (ux, uy).
double patternLevel(int n, double dx, double lx, double ly, double sx, double ux, double uy) {
    // On the axis the argument is 0 and the quotient would be 0/0; the limit there is 1.
    const auto sinc = [](double x) { return x == 0.0 ? 1.0 : std::sin(x) / x; };
    std::complex<double> sum;
    // Element k sits k * dx wavelengths along the line and adds a unit phasor. Towards the steered
    // direction all phases are 0 and the sum is n, which the division by n below brings back to 1.
    for (int k = 0; k < n; ++k)
        sum += std::exp(std::complex<double>(0.0, 2.0 * patternPi * k * dx * (ux - std::sin(sx))));
    const double p = std::fabs(sinc(patternPi * lx * ux) * sinc(patternPi * ly * uy)) *
                     std::abs(sum) / n;
    // The level of the squared pressure: p = 0.5 gives about -6 dB. In an exact null p is 0 and
    // the result is minus infinity, so callers must not compare there.
    return 10.0 * std::log10(p * p);
}

// Uses EXPECT because gtest's fatal assertions need a function returning void. A failed creation
// therefore comes back as null, and each test asserts on the pointer before using it.
BeamPattern* newPattern(TclScene& tcl, const std::string& name) {
    EXPECT_EQ(tcl.eval("tq newobject BeamPattern " + name), TCL_OK) << tcl.result;
    return tcl.find<BeamPattern>(name);
}

}  // namespace

// Follows one object through stored settings, the update that applies them, and the resulting
// pattern at its nulls and its peak. Each part starts from the settings the one before it left.
TEST(BeamPattern, ReadoutsFollowTheSettersAndPatternsOnlyUpdate) {
    TclScene tcl;
    BeamPattern* bp = newPattern(tcl, "bp");
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(bp->getTypeInfo()->name, "BeamPattern");
    EXPECT_EQ(bp->cursorReadout(), "N:1  M:1  Rectangular  Lx:0.5  Ly:0.5");
    // The default object: 180 x 180 samples, 0 dB on the axis.
    const kelp::SphericalRaster<float>& pattern = bp->getPattern();
    // Fatal, because the lines below index up to sample 179. The pattern is held by reference, so
    // later updates are seen through the same name.
    ASSERT_EQ(pattern.Columns(), 180u);
    ASSERT_EQ(pattern.Rows(), 180u);
    EXPECT_NEAR(pattern.GetValue(0, 0), 0.0f, 1e-6f);
    // Both ends of the range are samples: 180 samples leave 179 steps, so index 179 lies exactly
    // on the upper limit. Columns run over theta and rows over phi.
    EXPECT_NEAR(pattern.Phi(179), patternPi, 1e-6);
    EXPECT_NEAR(pattern.Theta(179), patternPi / 2.0, 1e-6);

    struct Step {
        const char* words;
        const char* readout;
    };
    // The steps build on each other, so their order matters. A spacing shows only for a count
    // above 1, a circular element shows half its first size (L 2 becomes R:1), and steering is
    // given in radians but shown in degrees (0.1 becomes 5.72958).
    const Step steps[] = {
        {"setNM 8 1", "N:8  M:1  Dx:1  Rectangular  Lx:0.5  Ly:0.5"},
        {"setNM 8 2", "N:8  M:2  Dx:1  Dy:1  Rectangular  Lx:0.5  Ly:0.5"},
        {"setNM 8 1", "N:8  M:1  Dx:1  Rectangular  Lx:0.5  Ly:0.5"},
        {"setType Line", "N:8  M:1  Dx:1  Line  L:0.5"},
        {"setL 2 1", "N:8  M:1  Dx:1  Line  L:2"},
        {"setType Circular", "N:8  M:1  Dx:1  Circular  R:1"},
        {"setType Omni", "N:8  M:1  Dx:1  Omni"},
        {"setType Rectangular", "N:8  M:1  Dx:1  Rectangular  Lx:2  Ly:1"},
        {"setL 0.5 0.5", "N:8  M:1  Dx:1  Rectangular  Lx:0.5  Ly:0.5"},
        {"setSteering 0.1 0", "N:8  M:1  Dx:1  Rectangular  Lx:0.5  Ly:0.5 Xs:5.72958"},
        {"setSteering 0 0.1", "N:8  M:1  Dx:1  Rectangular  Lx:0.5  Ly:0.5 Ys:5.72958"},
        {"setSteering 0 0", "N:8  M:1  Dx:1  Rectangular  Lx:0.5  Ly:0.5"},
    };
    for (const Step& step : steps) {
        ASSERT_EQ(tcl.eval(std::string("tq tellObject bp ") + step.words), TCL_OK) << step.words;
        EXPECT_EQ(tcl.result, "");
        EXPECT_EQ(bp->cursorReadout(), step.readout) << step.words;
    }
    // Setters alone left the pattern as it was.
    EXPECT_EQ(bp->getArray().GetN(), 1);
    // Column 30 tells the two states apart: a single element gives about -0.24 dB there, the
    // stored but not yet applied line of eight about -27 dB.
    EXPECT_NEAR(pattern.GetValue(30, 0), patternLevel(1, 1.0, 0.5, 0.5, 0.0,
                                                      std::sin(pattern.Theta(30)), 0.0),
                0.01);

    // The witness is set up after the setters, and the one update must announce exactly one scene
    // change.
    EventWitness witness(InputMediator::getInternal());
    ASSERT_EQ(tcl.eval("tq tellObject bp update"), TCL_OK) << tcl.result;
    EXPECT_EQ(witness.count(sceneChangedEvent()), 1);
    EXPECT_EQ(bp->getArray().GetN(), 8);
    // A line of eight one wavelength apart: the level of the closed form at
    // every sample of the x-z half plane (phi 0), the null at ux = 1/8.
    for (std::size_t j = 0; j < 180; j += 7) {
        const double ux = std::sin(pattern.Theta(j));
        const double expected = patternLevel(8, 1.0, 0.5, 0.5, 0.0, ux, 0.0);
        // Near a null the logarithm falls steeply, and a tiny rounding difference becomes many
        // decibels; such samples are left out of the comparison.
        if (expected > -100.0)
            EXPECT_NEAR(pattern.GetValue(j, 0), expected, 0.01) << j;
    }
    // The null is narrow, so the columns are packed into 0 to 0.5 rad: 2001 samples give steps of
    // 0.00025 rad. Resolution and range are only stored until the update.
    ASSERT_EQ(tcl.eval("tq tellObject bp setResolution 2001 3"), TCL_OK) << tcl.result;
    ASSERT_EQ(tcl.eval("tq tellObject bp setRange 0 0.5 0 0"), TCL_OK) << tcl.result;
    ASSERT_EQ(tcl.eval("tq tellObject bp update"), TCL_OK) << tcl.result;
    // Eight elements one wavelength apart first cancel where ux = 1/8, at about 0.1253 rad; the
    // nearest sample is number 501.
    const double nullTheta = std::asin(1.0 / 8.0);
    std::size_t nearest = 0;
    for (std::size_t j = 0; j < pattern.Columns(); ++j)
        if (std::fabs(pattern.Theta(j) - nullTheta) < std::fabs(pattern.Theta(nearest) - nullTheta))
            nearest = j;
    // The sample misses the exact null by less than 0.0001 rad, hence a bound and not a value.
    // Halfway to the null the level is still only about -4 dB, which shows that the dip is local.
    EXPECT_LT(pattern.GetValue(nearest, 0), -50.0f);
    EXPECT_GT(pattern.GetValue(nearest / 2, 0), -10.0f);

    // Steered by 0.2 rad: the peak of the array factor at ux = sin(0.2).
    ASSERT_EQ(tcl.eval("tq tellObject bp setSteering 0.2 0"), TCL_OK);
    // Now the step is 0.0002 rad, so sample 1000 falls on the steering angle, and the tolerance of
    // the peak below is one step.
    ASSERT_EQ(tcl.eval("tq tellObject bp setRange 0 0.4 0 0"), TCL_OK);
    // A rectangular element weakens away from the axis: with Lx 0.5 it would take about 0.14 dB
    // off at 0.2 rad and miss the 0 dB expected below. The Point type leaves the array factor
    // alone.
    ASSERT_EQ(tcl.eval("tq tellObject bp setType Point"), TCL_OK);
    ASSERT_EQ(tcl.eval("tq tellObject bp update"), TCL_OK);
    std::size_t peak = 0;
    for (std::size_t j = 0; j < pattern.Columns(); ++j)
        if (pattern.GetValue(j, 0) > pattern.GetValue(peak, 0))
            peak = j;
    EXPECT_NEAR(pattern.Theta(peak), 0.2, 2e-4);
    EXPECT_NEAR(pattern.GetValue(peak, 0), 0.0f, 0.01f);
}

TEST(BeamPattern, WrongCountsAndOutOfRangeValuesChangeNothing) {
    TclScene tcl;
    BeamPattern* bp = newPattern(tcl, "refuser");
    ASSERT_NE(bp, nullptr);
    // Kept for comparison at the end, after every refusal has been tried on this same object.
    const std::string before = bp->cursorReadout();
    // Wrong word counts: TCL_ERROR and no message.
    for (const char* words : {"setNM 8", "setSpacing 1", "setL 1 2 3", "setResolution 4",
                              "setSteering", "setType", "setAmplitude 1 2", "setMinDB",
                              "setRange 0 1 0", "update now"}) {
        EXPECT_EQ(tcl.eval(std::string("tq tellObject refuser ") + words), TCL_ERROR) << words;
        EXPECT_EQ(tcl.result, "") << words;
    }
    // Values that would divide by zero or ask for unbounded work.
    struct Refusal {
        const char* words;
        const char* message;
    };
    // The limits are probed one step outside each end. A resolution of 1 would leave no interval
    // between samples to divide the range by. 4294967297 is 2^32 + 1, which would pass as 1 if it
    // were cut to 32 bits.
    const Refusal refusals[] = {
        {"setNM 0 1", "setNM: expected a whole number from 1 to 1024 but got \"0\""},
        {"setNM 1 1025", "setNM: expected a whole number from 1 to 1024 but got \"1025\""},
        {"setNM x 1", "setNM: expected a whole number from 1 to 1024 but got \"x\""},
        // Past an int: not wrapped into the range.
        {"setNM 4294967297 1", "setNM: expected a whole number from 1 to 1024 but got \"4294967297\""},
        {"setResolution 1 180", "setResolution: expected a whole number from 2 to 4096 but got \"1\""},
        {"setResolution 180 4097", "setResolution: expected a whole number from 2 to 4096 but got \"4097\""},
        {"setMinDB 0", "setMinDB: the lowest level must be below 0 dB"},
        {"setMinDB 3", "setMinDB: the lowest level must be below 0 dB"},
        {"setMinDB nan", "setMinDB: expected a finite number but got \"nan\""},
    };
    for (const Refusal& refusal : refusals) {
        EXPECT_EQ(tcl.eval(std::string("tq tellObject refuser ") + refusal.words), TCL_ERROR)
            << refusal.words;
        EXPECT_EQ(tcl.result, refusal.message);
    }
    // Setters only store, so a value wrongly kept could stay unseen in the pattern until an
    // update; this one would bring it out.
    ASSERT_EQ(tcl.eval("tq tellObject refuser update"), TCL_OK);
    EXPECT_EQ(bp->cursorReadout(), before);
    EXPECT_EQ(bp->getPattern().Columns(), 180u);
    // The readout does not contain the lowest level, so it needs a check of its own.
    EXPECT_EQ(bp->getMinDB(), -30.0);
}

TEST(BeamPattern, SceneElementsConfigureAndRefuseWhatCannotBeDrawn) {
    // Two sibling elements: childNode() steps to the valid one and nextNode() later to the one to
    // be refused.
    kelp::Xml xml("<TQ><Object type=\"BeamPattern\" N=\"4\" M=\"2\" NSpacing=\"0.5\" "
                  "MSpacing=\"0.75\" Lx=\"1\" Ly=\"2\" Amplitude=\"2\" ElementType=\"Line\" "
                  "MinDB=\"-40\"/><Object type=\"BeamPattern\" N=\"0\" M=\"2000\" "
                  "MinDB=\"0\"/></TQ>",
                  kelp::Xml::Text);
    ASSERT_TRUE(xml.childNode());
    BeamPattern configured;
    EXPECT_EQ(configured.LoadXML(xml, "/tmp"), &configured);
    EXPECT_EQ(configured.cursorReadout(), "N:4  M:2  Dx:0.5  Dy:0.75  Line  L:1");
    EXPECT_EQ(configured.getMinDB(), -40.0);
    // No update was asked for, so loading an element must itself apply the settings to the array.
    EXPECT_EQ(configured.getArray().GetN(), 4);
    // Amplitude 2: +6.02 dB on the axis.
    EXPECT_NEAR(configured.getPattern().GetValue(0, 0), 20.0 * std::log10(2.0), 0.01);

    ASSERT_TRUE(xml.nextNode());
    BeamPattern refused;
    // A refused attribute does not make the loading fail for the caller; it shows in the log and
    // in the default that stays in place.
    testing::internal::CaptureStderr();
    refused.LoadXML(xml, "/tmp");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(refused.getN(), 1);
    EXPECT_EQ(refused.getM(), 1);
    EXPECT_EQ(refused.getMinDB(), -30.0);
    EXPECT_NE(log.find("N 0 refused"), std::string::npos) << log;
    EXPECT_NE(log.find("MinDB 0 refused"), std::string::npos) << log;
}

TEST(BeamPattern, ScaleLabelsRingsAndTicksAsDrawn) {
    // Six labels, 0 to 5, divide the span from the lowest level up to 0 dB into five steps: label
    // 4 of -30 is -30 * (1 - 4/5) = -6. The last must read "0dB", without a minus sign.
    EXPECT_EQ(BeamPattern::scaleLabel(0, -30.0), "-30dB");
    EXPECT_EQ(BeamPattern::scaleLabel(4, -30.0), "-6dB");
    EXPECT_EQ(BeamPattern::scaleLabel(5, -30.0), "0dB");
    EXPECT_EQ(BeamPattern::scaleLabel(5, -3.0), "0dB");
    EXPECT_EQ(BeamPattern::scaleLabel(0, -2.5), "-2.5dB");

    OffscreenGL gl;
    // The label texts above need no GL and are checked even where the drawing part is skipped.
    if (!gl.ok())
        GTEST_SKIP() << "needs a display: " << gl.why();
    TclScene tcl;
    BeamPattern* bp = newPattern(tcl, "scale");
    ASSERT_NE(bp, nullptr);
    // Nothing GL was made before the first draw.
    EXPECT_EQ(bp->getSurface().GetList(), 0u);
    // A coarser pattern, so that the feedback buffer holds its surface.
    ASSERT_EQ(tcl.eval("tq tellObject scale setResolution 40 30"), TCL_OK);
    ASSERT_EQ(tcl.eval("tq tellObject scale update"), TCL_OK);
    // The frame comes first and the scale after it, so that a pattern radius of 1 measures 500 in
    // the captured coordinates.
    feedbacklines::setUpFrame();
    glScalef(500.0f, 500.0f, 500.0f);
    const feedbacklines::Capture all = feedbacklines::captureAll([&] { bp->Draw(0.0f, nullptr); });
    EXPECT_NE(bp->getSurface().GetList(), 0u);
    // 40 by 30 samples enclose 39 by 29 cells, each drawn as two triangles.
    EXPECT_EQ(all.polygons, 2 * 39 * 29);
    // Six white half rings of 36 segments, then the -3 dB ring (30
    // segments) and 179 ticks.
    ASSERT_EQ(all.lines.size(), 6u * 36u + 30u + 179u);
    for (int ring = 0; ring < 6; ++ring) {
        const float r = 0.2f * float(ring) * 500.0f;
        const feedbacklines::Line& first = all.lines[std::size_t(ring) * 36];
        const feedbacklines::Line& top = all.lines[std::size_t(ring) * 36 + 17];
        const feedbacklines::Line& last = all.lines[std::size_t(ring) * 36 + 35];
        EXPECT_NEAR(first.a[0], -r, 0.1f) << ring;
        EXPECT_NEAR(top.b[2], r, 0.1f) << ring;
        EXPECT_NEAR(last.b[0], r, 0.1f) << ring;
        EXPECT_NEAR(first.a[1], 0.0f, 0.1f);
    }
    // Index 216 is the first line after the 6 * 36 of the half rings. With -30 dB at the centre
    // and 0 dB at 500, the -3 dB level lies at radius 450.
    const feedbacklines::Line& ring3 = all.lines[216];
    const float r3 = float((3.0 / -30.0 + 1.0) * 500.0);
    EXPECT_NEAR(ring3.a[0], r3, 0.1f);
    EXPECT_NEAR(ring3.a[1], -5.0f, 0.1f);
    EXPECT_NEAR(ring3.rgb[1], 0.8f, 0.01f);
    // Six labels of 27 characters (no "-0dB").
    EXPECT_EQ(all.bitmaps, 27);

    ASSERT_EQ(tcl.eval("tq tellObject scale setMinDB -3"), TCL_OK);
    ASSERT_EQ(tcl.eval("tq tellObject scale update"), TCL_OK);
    // Calls drawScale alone, so neither the surface nor the half rings are in this capture.
    const feedbacklines::Capture flat = feedbacklines::captureAll([&] { bp->drawScale(); });
    // No -3 dB ring; labels -3, -2.4, -1.8, -1.2, -0.6, 0 dB.
    EXPECT_EQ(flat.lines.size(), 179u);
    // "-3dB" has 4 characters, the four labels with a decimal 6 each, and "0dB" 3: 31 in all.
    EXPECT_EQ(flat.bitmaps, 4 + 6 * 4 + 3);
    // The ticks start at 1 degree, so index 29 is the one at 30 degrees; its second end lies 25
    // units from the centre.
    const feedbacklines::Line& tick30 = flat.lines[29];
    EXPECT_NEAR(tick30.alpha, 0.9f, 0.01f);
    EXPECT_NEAR(std::hypot(tick30.b[0], tick30.b[2]), 0.05f * 500.0f, 0.1f);
}
