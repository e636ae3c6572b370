// The acoustic array model against the closed form of a uniform array's
// far field, summed term by term here: element directivity times the
// array factor, normalised by the element count.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>

#include "kelp/acoustic/CircularElement.h"
#include "kelp/acoustic/LineElement.h"
#include "kelp/acoustic/RectangularElement.h"
#include "kelp/acoustic/UniformArray.h"

namespace {

using namespace kelp::acoustic;

constexpr double acousticPi = 3.14159265358979323846;

// The quotient would be 0/0 at zero, which happens on the axis and wherever ux or uy is zero, so
// the limit 1 is returned there.
double acousticSinc(double x) { return x == 0.0 ? 1.0 : std::sin(x) / x; }

// Lengths and spacings are in wavelengths, since closedForm multiplies them by 2 pi alone. sx and
// sy are steering angles in radians. A line uses only lx, a circle takes lx as its diameter, and a
// point uses neither length.
struct ArrayCase {
    const char* element;  // "Rectangular", "Line", "Circular", "Point"
    double lx, ly;
    int n, m;
    double dx, dy;
    double sx, sy;
};

// The magnitude of one element's directivity, 1 on the axis. A line of length 2 has its first null
// at ux = 0.5, where the sinc's argument is pi. An unknown name gives 1, just as makeArray falls
// back to the plain Element, so the names in both must stay in step.
double closedFormElement(const ArrayCase& c, double ux, double uy) {
    const std::string kind = c.element;
    if (kind == "Rectangular")
        return std::fabs(acousticSinc(acousticPi * c.lx * ux) * acousticSinc(acousticPi * c.ly * uy));
    if (kind == "Line")
        return std::fabs(acousticSinc(acousticPi * c.lx * ux));
    if (kind == "Circular") {
        // The root is sin(theta), which makes the pattern the same for every phi.
        const double x = acousticPi * c.lx * std::sqrt(ux * ux + uy * uy);
        return x == 0.0 ? 1.0 : std::fabs(2.0 * std::cyl_bessel_j(1.0, x) / x);
    }
    return 1.0;
}

// Adds one unit phasor per element. At ux = sin(sx) and uy = sin(sy) every phase is zero, the sum
// is n * m, and the division leaves the amplitude times the element's own directivity.
double closedForm(const ArrayCase& c, double amplitude, double ux, double uy) {
    std::complex<double> sum;
    for (int n = 0; n < c.n; ++n)
        for (int m = 0; m < c.m; ++m)
            sum += std::exp(std::complex<double>(
                0.0, 2.0 * acousticPi *
                         (n * c.dx * (ux - std::sin(c.sx)) + m * c.dy * (uy - std::sin(c.sy)))));
    return amplitude * closedFormElement(c, ux, uy) * std::abs(sum) / (c.n * c.m);
}

UniformArray makeArray(const ArrayCase& c) {
    UniformArray array;
    const std::string kind = c.element;
    if (kind == "Rectangular")
        array.SetElement(std::make_shared<RectangularElement>(Size(c.lx, c.ly)));
    else if (kind == "Line")
        array.SetElement(std::make_shared<LineElement>(c.lx, 0.0));
    else if (kind == "Circular")
        array.SetElement(std::make_shared<CircularElement>(c.lx));
    else
        array.SetElement(std::make_shared<Element>());
    array.SetNM(c.n, c.m);
    array.SetSpacing(Size(c.dx, c.dy));
    array.SetSteering(c.sx, c.sy);
    return array;
}

// theta is measured from the z axis and phi from the x axis. The direction has unit length, and
// its x and y parts are the ux and uy that closedForm takes.
double responseAt(const UniformArray& array, double amplitude, double theta, double phi) {
    Wave wave(std::complex<double>(amplitude, 0.0), Wave::kTwoPi, kelp::Vector3d());
    wave.SetDirection(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                      std::cos(theta));
    return array.Response(wave);
}

// Squaring drops the sign, so 2.5 gives about 7.96 dB. Zero gives minus infinity, which is why
// nulls are compared as plain levels.
double decibels(double p) { return 10.0 * std::log10(p * p); }

}  // namespace

TEST(AcousticArray, ResponseMatchesTheClosedFormEverywhere) {
    // The one by one cases reduce the sum to a single term and so test the element alone. Cases
    // with different sizes, counts, spacings and steering along x and y would show the two axes
    // being swapped.
    const ArrayCase cases[] = {
        {"Rectangular", 0.5, 0.5, 1, 1, 1.0, 1.0, 0.0, 0.0},
        {"Rectangular", 1.5, 0.7, 8, 4, 0.5, 0.75, 0.2, -0.1},
        {"Line", 2.0, 0.0, 8, 1, 1.0, 1.0, 0.0, 0.0},
        {"Line", 0.8, 0.0, 5, 3, 0.6, 0.4, -0.3, 0.25},
        {"Circular", 2.0, 0.0, 1, 1, 1.0, 1.0, 0.0, 0.0},
        {"Circular", 0.7, 0.0, 6, 6, 0.5, 0.5, 0.1, 0.1},
        {"Point", 0.0, 0.0, 16, 2, 0.5, 1.0, 0.4, 0.0},
    };
    for (const ArrayCase& c : cases) {
        const UniformArray array = makeArray(c);
        // The second amplitude checks that the response scales with the wave.
        for (double amplitude : {1.0, 2.5}) {
            for (int i = 0; i <= 12; ++i) {
                for (int j = 0; j <= 12; ++j) {
                    // theta runs from 0 to 90 degrees in steps of 7.5, and phi from 0 to 180 in
                    // steps of 15, so ux takes both signs.
                    const double theta = i * acousticPi / 2.0 / 12.0, phi = j * acousticPi / 12.0;
                    const double ux = std::sin(theta) * std::cos(phi);
                    const double uy = std::sin(theta) * std::sin(phi);
                    const double expected = closedForm(c, amplitude, ux, uy);
                    const double got = responseAt(array, amplitude, theta, phi);
                    // 0.01 dB where the level is above the numeric floor.
                    if (expected > 1e-6)
                        EXPECT_NEAR(decibels(got), decibels(expected), 0.01)
                            << c.element << " " << c.n << "x" << c.m << " at " << theta << ","
                            << phi;
                    else
                        EXPECT_LT(got, 1e-5);
                }
            }
        }
    }
}

TEST(AcousticArray, AxisNullsAndSteeredPeak) {
    // One rectangular element: 0 dB on the axis.
    const UniformArray single = makeArray({"Rectangular", 0.5, 0.5, 1, 1, 1.0, 1.0, 0.0, 0.0});
    EXPECT_NEAR(decibels(responseAt(single, 1.0, 0.0, 0.0)), 0.0, 1e-9);

    // Eight point elements one wavelength apart: the first null at ux = 1/8.
    const UniformArray line = makeArray({"Point", 0.0, 0.0, 8, 1, 1.0, 1.0, 0.0, 0.0});
    // There the phases step by an eighth of a turn, so the eight phasors spread evenly round the
    // circle and cancel.
    const double nullTheta = std::asin(1.0 / 8.0);
    EXPECT_LT(responseAt(line, 1.0, nullTheta, 0.0), 1e-9);
    // Halfway to the null the array factor is still about 0.64, so a response that is zero
    // everywhere would fail.
    EXPECT_GT(responseAt(line, 1.0, nullTheta * 0.5, 0.0), 0.5);

    // Steered by 0.3 rad: the array factor peaks at ux = sin(0.3), where the
    // response is the element's alone.
    const ArrayCase steeredCase{"Rectangular", 0.5, 0.5, 8, 1, 0.5, 1.0, 0.3, 0.0};
    const UniformArray steered = makeArray(steeredCase);
    EXPECT_NEAR(responseAt(steered, 1.0, 0.3, 0.0), closedFormElement(steeredCase, std::sin(0.3), 0.0),
                1e-12);
    double best = 0.0, bestTheta = 0.0;
    for (int k = 0; k <= 9000; ++k) {
        const double theta = k * 1e-4;
        // Dividing by the element's directivity leaves the array factor; otherwise the element's
        // fall-off would pull the peak towards the axis. For this half-wavelength element the
        // divisor stays well above zero over the whole scan.
        const double r = responseAt(steered, 1.0, theta, 0.0) /
                         closedFormElement(steeredCase, std::sin(theta), 0.0);
        if (r > best) {
            best = r;
            bestTheta = theta;
        }
    }
    // The scan moves by 1e-4 rad and meets 0.3 at k = 3000, so the tolerance is two steps.
    EXPECT_NEAR(bestTheta, 0.3, 2e-4);

    // A circular piston of two wavelengths: its first null where
    // pi d sin(theta) is J1's first zero, 3.8317.
    const UniformArray piston = makeArray({"Circular", 2.0, 0.0, 1, 1, 1.0, 1.0, 0.0, 0.0});
    EXPECT_LT(responseAt(piston, 1.0, std::asin(3.8317060 / (2.0 * acousticPi)), 0.0), 1e-6);
}

TEST(AcousticArray, CountsBelowOneCountAsOne) {
    UniformArray array;
    array.SetNM(0, -4);
    EXPECT_EQ(array.GetN(), 1);
    EXPECT_EQ(array.GetM(), 1);
    // With a null element the response must be the bare amplitude even off the axis. A single
    // element has zero phase, so spacing and steering play no part.
    array.SetElement(nullptr);
    EXPECT_NEAR(responseAt(array, 3.0, 0.7, 0.2), 3.0, 1e-12);
}
