// Current models from ncgen-made netCDF scenes: what the model and its
// layers read (position, no-data, boxes, names, refusals), the velocity
// against an independent bilinear and time-linear computation, cell
// heights on sigma levels, the sub-commands and their objectChanged
// events, the interactor that leaves the input chain with its layer (also
// one a script deletes), and a refused model that leaves nothing.
#include <gtest/gtest.h>
#include <tcl.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "acoustics/Current.h"
#include "acoustics/CurrentLayer.h"
#include "acoustics/Floater.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/events/Interactor.h"
#include "interactors/DoubleClickInteractor.h"
#include "tests/acoustics/AcousticsTestSupport.h"
#include "tests/acoustics/CurrentScene.h"
#include "tests/support/TempFolder.h"
#include "utilities/DottedAddress.h"
#include "utilities/SmartValue.h"

namespace {

using acoustics_test::TclScene;
using currents_test::CurrentModel;
using currents_test::makeNetcdf;

// Counts the objectChanged events raised while it lives.
struct ObjectChangedCounter : Interactor {
    ObjectChangedCounter() : Interactor(0) { InputMediator::getInternal()->push(this, -1); }
    ~ObjectChangedCounter() override { declareDead(); }
    int HandleInput(int type, Event*) override {
        if (type == objectChangedEvent())
            ++count;
        return 0;
    }
    int count = 0;
};

struct LoadedCurrent {
    explicit LoadedCurrent(const CurrentModel& model) {
        const std::string path = makeNetcdf(folder.path.string(), "scene", model.cdl());
        EXPECT_FALSE(path.empty());
        testing::internal::CaptureStderr();
        loaded = tcl.scene.LoadXML(path, tcl.tcl, nullptr);
        err = testing::internal::GetCapturedStderr();
        current = tcl.find<Current>("Current");
        layer = current ? dynamic_cast<CurrentLayer*>(current->findByName(layerName(model))) : nullptr;
    }
    static std::string layerName(const CurrentModel& model) {
        return model.sigmaLevels > 0 ? "Sigma_0_500000" : "Layer";
    }
    TempFolder folder{"currents"};
    TclScene tcl;
    bool loaded = false;
    std::string err;
    Current* current = nullptr;
    CurrentLayer* layer = nullptr;
};

// A floater dropped at (x, y) and tracked from a time: how many of its
// records differ from the layer's own height at their point and time, and
// how many lie off 0.
std::pair<int, int> trackHeightsAgainstLayer(CurrentLayer& layer, double x, double y, double start) {
    Floater floater;
    floater.setPositionXYZ(x, y, 0.0);
    floater.computeTrack(&layer, start);
    const std::vector<Floater::Record>& track = floater.getTrack();
    EXPECT_EQ(track.size(), size_t(Floater::trackLength));
    int differing = 0, raised = 0;
    double t = start;
    for (size_t i = 0; i < track.size(); ++i) {
        if (i > 0)
            t += floater.getTrackStep();
        if (track[i].z != layer.depthAtTime(float(y + track[i].dy), float(x + track[i].dx), t))
            ++differing;
        if (track[i].z != 0.0)
            ++raised;
    }
    return {differing, raised};
}

float modelValue(std::mt19937& random) { return std::uniform_real_distribution<float>(-2.0f, 2.0f)(random); }

TEST(CurrentLoad, PlainSceneReadsPositionNoDataBoxesAndLayersInOrder) {
    CurrentModel model;
    model.u = [](int t, int, int r, int c) { return t == 1 && r == 2 && c == 3 ? -999.0f : 1.0f + t + 0.1f * r; };
    model.uAttributes = " u:units = \"m/s\" ;\n u:localz = 7. ;\n u:localx = 150. ;\n";
    model.xml = "<Object type=\"Current\" scale=\"2\"><Note/><Layer headColor=\"1 0 0\"/>"
                "<Layer index=\"0\"/></Object>";
    LoadedCurrent scene(model);
    ASSERT_TRUE(scene.loaded) << scene.err;
    ASSERT_NE(scene.current, nullptr);
    ASSERT_NE(scene.layer, nullptr);
    EXPECT_EQ(scene.current->getScale(), 2.0f);
    const double* at = scene.current->getPosition();
    EXPECT_DOUBLE_EQ(at[0], 100.0);
    EXPECT_DOUBLE_EQ(at[1], 200.0);
    EXPECT_DOUBLE_EQ(at[2], 5.0);
    // The layer's position: the file's, then u's attributes in order.
    const double* layerAt = scene.layer->getPosition();
    EXPECT_DOUBLE_EQ(layerAt[0], 150.0);
    EXPECT_DOUBLE_EQ(layerAt[1], 200.0);
    EXPECT_DOUBLE_EQ(layerAt[2], 7.0);
    // The second layer asks for a sigma level the model has not.
    EXPECT_EQ(scene.current->childCount(), 1);
    EXPECT_NE(scene.err.find("layer index 0"), std::string::npos) << scene.err;
    BBox box;
    scene.layer->getBBox(box);
    EXPECT_DOUBLE_EQ(box.n, 40.0);
    EXPECT_DOUBLE_EQ(box.e, 50.0);
    EXPECT_DOUBLE_EQ(box.start, 0.0);
    EXPECT_DOUBLE_EQ(box.end, 200.0);
    // The no-data cell reads 0: on its corner at step 1 all weight is on it.
    float u = 1.0f, v = 0.0f;
    ASSERT_TRUE(scene.layer->velocityAt(150.0f + 30.0f, 200.0f + 20.0f, 100.0, u, v));
    EXPECT_EQ(u, 0.0f);
    ASSERT_TRUE(scene.layer->velocityAt(150.0f + 20.0f, 200.0f + 20.0f, 100.0, u, v));
    EXPECT_FLOAT_EQ(u, 2.2f);
    EXPECT_FLOAT_EQ(v, 0.5f);
}

// The reference: the bracketing interval of the time, bilinear corners.
double referenceVelocity(const CurrentModel& model, const std::function<float(int, int, int, int)>& w, double gx,
                         double gy, double time) {
    const std::vector<double>& t = model.times;
    size_t k = 0;
    while (k + 2 < t.size() && time > t[k + 1])
        ++k;
    const double ft = (time - t[k]) / (t[k + 1] - t[k]);
    const int c = int(std::floor(gx)), r = int(std::floor(gy));
    const double fx = gx - c, fy = gy - r;
    auto at = [&](int i, int j) { return (1 - ft) * w(int(k), 0, i, j) + ft * w(int(k) + 1, 0, i, j); };
    return at(r, c) * (1 - fx) * (1 - fy) + at(r, c + 1) * fx * (1 - fy) + at(r + 1, c) * (1 - fx) * fy +
           at(r + 1, c + 1) * fx * fy;
}

TEST(CurrentVelocity, MatchesAnIndependentBilinearTimeLinearComputation) {
    std::mt19937 random(46);
    CurrentModel model;
    model.times = {0.0, 60.0, 90.0, 300.0};
    model.rows = 6;
    model.cols = 7;
    const size_t cells = model.times.size() * 6 * 7;
    auto east = std::make_shared<std::vector<float>>(cells), north = std::make_shared<std::vector<float>>(cells);
    for (size_t i = 0; i < cells; ++i) {
        (*east)[i] = modelValue(random);
        (*north)[i] = modelValue(random);
    }
    model.u = [east](int t, int, int r, int c) { return (*east)[(size_t(t) * 6 + r) * 7 + c]; };
    model.v = [north](int t, int, int r, int c) { return (*north)[(size_t(t) * 6 + r) * 7 + c]; };
    model.xml = "<Object type=\"Current\"><Layer/></Object>";
    LoadedCurrent scene(model);
    ASSERT_NE(scene.layer, nullptr) << scene.err;
    float u = 0.0f, v = 0.0f;
    // Before anything computed the layer's box, its time range is 0 to 0.
    EXPECT_FALSE(scene.layer->velocityAt(120.0f, 220.0f, 30.0, u, v));
    BBox box;
    scene.layer->getBBox(box);
    std::uniform_real_distribution<double> gx(0.0, 5.999), gy(0.0, 4.999), when(0.0, 300.0);
    for (int i = 0; i < 200; ++i) {
        const double x = gx(random), y = gy(random), t = when(random);
        ASSERT_TRUE(scene.layer->velocityAt(float(100.0 + x * 10.0), float(200.0 + y * 10.0), t, u, v));
        // The point as the layer sees it, in float.
        const double fx = (float(100.0 + x * 10.0) - 100.0) / 10.0, fy = (float(200.0 + y * 10.0) - 200.0) / 10.0;
        EXPECT_NEAR(u, referenceVelocity(model, model.u, fx, fy, t), 1e-5) << x << " " << y << " " << t;
        EXPECT_NEAR(v, referenceVelocity(model, model.v, fx, fy, t), 1e-5) << x << " " << y << " " << t;
    }
    struct Case {
        float x, y;
        double time;
        bool answers;
    };
    const Case cases[] = {
        {100.0f + 65.0f, 205.0f, 50.0, false},  // the last column
        {105.0f, 200.0f + 55.0f, 50.0, false},  // the last row
        {99.0f, 205.0f, 50.0, false},           // west of the grid
        {105.0f, 205.0f, -0.5, false},          // before the first step
        {105.0f, 205.0f, 300.5, false},         // after the last
        {105.0f, 205.0f, 0.0, true},
        {105.0f, 205.0f, 300.0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scene.layer->velocityAt(c.x, c.y, c.time, u, v), c.answers) << c.x << " " << c.y << " " << c.time;
        if (!c.answers) {
            EXPECT_EQ(u, 0.0f);
            EXPECT_EQ(v, 0.0f);
        }
    }
    // On the time of step 2 all weight lies on step 2 (interval 1..2).
    ASSERT_TRUE(scene.layer->velocityAt(100.0f + 20.0f, 200.0f + 30.0f, 90.0, u, v));
    EXPECT_FLOAT_EQ(u, model.u(2, 0, 3, 2));
    EXPECT_EQ(scene.layer->findTimeIndex(90.0), 2);
    EXPECT_EQ(scene.layer->findTimeIndex(-5.0), 0);
}

// u and v as netCDF4-python and xarray store them: 16-bit integers packed
// with scale_factor 0.001, or 0.002 with add_offset -1, and land marked by
// a _FillValue (NaN, xarray's default for floats, or -9999) or by a
// missing_value of 1e20. Each reads as the numbers its attributes decode,
// land as a current of 0 (as the format's own -999 does): velocities
// against the reference computation on those numbers, and a floater
// dropped beside the land drifts as slowly as the water flows.
TEST(CurrentLoad, PackedAndFilledVelocitiesReadAsTheirDecodedNumbers) {
    const auto land = [](int t, int r, int c) { return (r == 2 && c == 3) || (t == 1 && r == 1 && c == 1); };
    const auto east = [](int t, int r, int) { return 1.0 + t + 0.1 * r; };
    const auto north = [](int, int, int c) { return 0.5 - 0.1 * c; };
    struct Form {
        const char* name;
        const char* type;
        std::string attributes;  // of u and v, with "@" for the variable
        double scale, offset;
        double landStored;
    };
    const double nan = std::nan("");
    const Form forms[] = {
        {"the format's -999", "float", "", 1.0, 0.0, -999.0},
        {"milli", "short", " @:scale_factor = 0.001 ;\n @:_FillValue = -32767s ;\n", 0.001, 0.0, -32767},
        {"shifted", "short", " @:scale_factor = 0.002 ;\n @:add_offset = -1. ;\n @:_FillValue = -32767s ;\n", 0.002,
         -1.0, -32767},
        {"NaN fill", "float", " @:_FillValue = NaN ;\n", 1.0, 0.0, nan},
        {"-9999 fill", "float", " @:_FillValue = -9999.f ;\n", 1.0, 0.0, -9999.0},
        {"1e20 missing", "float", " @:missing_value = 1.e20f ;\n", 1.0, 0.0, 1.0e20},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const bool integers = std::string(form.type) == "short";
        // What the file stores, and what xarray makes of it.
        auto stored = [&](double value, int t, int r, int c) {
            if (land(t, r, c))
                return form.landStored;
            return integers ? double(std::lround((value - form.offset) / form.scale)) : double(float(value));
        };
        auto decoded = [&](double value, int t, int r, int c) {
            return land(t, r, c) ? 0.0f : float(stored(value, t, r, c) * form.scale + form.offset);
        };
        CurrentModel model;
        model.velocityType = form.type;
        auto named = [&](const char* variable) {
            std::string text = " @:units = \"m/s\" ;\n" + form.attributes;
            for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@'))
                text.replace(at, 1, variable);
            return text;
        };
        model.uAttributes = named("u");
        model.vAttributes = named("v");
        model.u = [&](int t, int, int r, int c) { return float(stored(east(t, r, c), t, r, c)); };
        model.v = [&](int t, int, int r, int c) { return float(stored(north(t, r, c), t, r, c)); };
        model.xml = "<Object type=\"Current\"><Layer/></Object>";
        LoadedCurrent scene(model);
        ASSERT_NE(scene.layer, nullptr) << scene.err;
        const std::function<float(int, int, int, int)> u = [&](int t, int, int r, int c) {
            return decoded(east(t, r, c), t, r, c);
        };
        const std::function<float(int, int, int, int)> v = [&](int t, int, int r, int c) {
            return decoded(north(t, r, c), t, r, c);
        };
        BBox box;
        scene.layer->getBBox(box);
        for (double gx : {0.0, 0.5, 1.25, 2.5, 3.0, 3.75})
            for (double gy : {0.0, 0.5, 1.5, 2.0, 2.5})
                for (double t : {0.0, 50.0, 100.0, 175.0, 200.0}) {
                    float du = 0.0f, dv = 0.0f;
                    ASSERT_TRUE(scene.layer->velocityAt(float(100.0 + gx * 10.0), float(200.0 + gy * 10.0), t, du, dv));
                    EXPECT_NEAR(du, referenceVelocity(model, u, gx, gy, t), 1e-5) << gx << " " << gy << " " << t;
                    EXPECT_NEAR(dv, referenceVelocity(model, v, gx, gy, t), 1e-5) << gx << " " << gy << " " << t;
                }
        // Dropped in the cell beside the land: at most 3.2 units a second
        // for 200 s, it stays within 700 units and every record is a place.
        Floater floater;
        floater.setPositionXYZ(125.0, 215.0, 0.0);
        floater.computeTrack(scene.layer, 0.0);
        for (const Floater::Record& record : floater.getTrack()) {
            ASSERT_TRUE(std::isfinite(record.dx) && std::isfinite(record.dy));
            EXPECT_LT(std::hypot(record.dx, record.dy), 700.0);
        }
    }
}

// The tides and the surface of a sigma model packed the same way: a
// cell lies where the decoded heights put it, and a tide without data
// lies at the model's own height.
TEST(CurrentLoad, PackedTidesAndSurfaceReadAsTheirDecodedHeights) {
    CurrentModel model;
    model.sigmaLevels = 2;
    model.extraVariables = " float sigma(sigma) ;\n short tides(time, row, col) ;\n  tides:scale_factor = 0.01 ;\n"
                           "  tides:_FillValue = -32767s ;\n short bottom(row, col) ;\n  bottom:scale_factor = 0.1 ;\n"
                           "  bottom:add_offset = -50. ;\n";
    std::string tides = " tides = ";
    for (int t = 0; t < 3; ++t)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 5; ++c)
                tides += (t + r + c ? ", " : "") + std::to_string(t == 1 && r == 2 && c == 4 ? -32767 : 50 * t + 10 * r);
    std::string bottom = " bottom = ";
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c)
            bottom += (r + c ? ", " : "") + std::to_string(300 - 10 * c);
    model.extraData = " sigma = 0, 0.5 ;\n" + tides + " ;\n" + bottom + " ;\n";
    model.xml = "<Object type=\"Current\" hassigma=\"true\" hastides=\"true\" surface=\"bottom\">"
                "<Layer index=\"1\"/></Object>";
    LoadedCurrent scene(model);
    ASSERT_NE(scene.layer, nullptr) << scene.err;
    for (int t = 0; t < 3; ++t)
        for (int c = 0; c < 5; ++c) {
            const double surface = (300 - 10 * c) * 0.1 - 50.0;
            const double tide = t == 1 && c == 4 ? 0.0 : (50 * t + 10 * 2) * 0.01;
            const float a = float(5.0 + surface), b = float(5.0 + tide);
            EXPECT_NEAR(scene.layer->cellDepth(2, c, t), (a - b) * 0.5f + b, 1e-5) << t << " " << c;
        }
}

TEST(CurrentVelocity, OneStepOrTwoEqualTimesNeitherReadsPastTheAxisNorDivides) {
    for (const std::vector<double>& times : {std::vector<double>{50.0}, std::vector<double>{50.0, 50.0}}) {
        CurrentModel model;
        model.times = times;
        model.xml = "<Object type=\"Current\"><Layer/></Object>";
        LoadedCurrent scene(model);
        ASSERT_NE(scene.layer, nullptr) << scene.err;
        BBox box;
        scene.layer->getBBox(box);
        float u = 0.0f, v = 0.0f;
        ASSERT_TRUE(scene.layer->velocityAt(105.0f, 205.0f, 50.0, u, v));
        EXPECT_FLOAT_EQ(u, 1.0f);
        EXPECT_FLOAT_EQ(v, 0.5f);
    }
}

// Time steps in order (repeats included) are found by halving the axis,
// steps out of order by the plain scan: both answer what the rule says.
TEST(CurrentVelocity, TimeStepsFollowTheRuleOnOrderedAndUnorderedAxes) {
    struct Axis {
        std::vector<double> times;
        double velocityTime, velocity;  // u is the step's number
    };
    const Axis axes[] = {
        {{0.0, 60.0, 60.0, 90.0, 300.0}, 75.0, 2.5},  // interval 2..3, half way
        {{0.0, 300.0, 60.0, 90.0}, 75.0, 0.25},       // the first time at or after 75 is step 1
    };
    for (const Axis& axis : axes) {
        CurrentModel model;
        model.times = axis.times;
        model.u = [](int t, int, int, int) { return float(t); };
        model.xml = "<Object type=\"Current\"><Layer/></Object>";
        LoadedCurrent scene(model);
        ASSERT_NE(scene.layer, nullptr) << scene.err;
        for (double time : {-5.0, 0.0, 30.0, 60.0, 75.0, 90.0, 200.0, 300.0, 400.0}) {
            int expected = 0;
            for (size_t i = 0; i < axis.times.size(); ++i)
                if (axis.times[i] <= time)
                    expected = int(i);
            EXPECT_EQ(scene.layer->findTimeIndex(time), expected) << axis.times.size() << " " << time;
        }
        BBox box;
        scene.layer->getBBox(box);
        float u = 0.0f, v = 0.0f;
        ASSERT_TRUE(scene.layer->velocityAt(105.0f, 205.0f, axis.velocityTime, u, v));
        EXPECT_FLOAT_EQ(u, float(axis.velocity)) << axis.times.size();
    }
}

// A floater's track, which walks the layer step by step, lands exactly
// where the layer's own answers to each query put it: on ordered and
// unordered axes, from starts before, inside and after the time range,
// across cells whose heights differ at every step.
TEST(CurrentVelocity, FloaterTracksFollowTheLayersOwnAnswersExactly) {
    const std::vector<double> axes[] = {{0.0, 60.0, 60.0, 90.0, 300.0}, {0.0, 300.0, 60.0, 90.0, 200.0}};
    for (const std::vector<double>& times : axes) {
        CurrentModel model;
        model.times = times;
        model.rows = 6;
        model.cols = 7;
        model.sigmaLevels = 3;
        model.u = [](int t, int level, int r, int c) { return 0.05f * float((t * 7 + r * 3 + c) % 5) - 0.1f + 0.01f * level; };
        model.v = [](int t, int, int r, int c) { return 0.04f * float((t + r * 2 + c * 5) % 7) - 0.12f; };
        model.extraVariables = " float sigma(sigma) ;\n float tides(time, row, col) ;\n float bottom(row, col) ;\n";
        std::string tides = " tides = ", bottom = " bottom = ";
        for (size_t t = 0; t < times.size(); ++t)
            for (int r = 0; r < 6; ++r)
                for (int c = 0; c < 7; ++c)
                    tides += (t + r + c ? ", " : "") + currents_test::number(0.5 * t + 0.1 * r + 0.03 * c);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 7; ++c)
                bottom += (r + c ? ", " : "") + currents_test::number(-20.0 - c - 2.0 * r);
        model.extraData = " sigma = 0, 0.5, 1 ;\n" + tides + " ;\n" + bottom + " ;\n";
        model.xml = "<Object type=\"Current\" hassigma=\"true\" hastides=\"true\" surface=\"bottom\">"
                    "<Layer index=\"1\"/></Object>";
        LoadedCurrent scene(model);
        ASSERT_NE(scene.layer, nullptr) << scene.err;
        const double points[][2] = {{112.0, 215.0}, {150.0, 245.0}, {95.0, 205.0}};
        for (double start : {-50.0, 0.0, 60.0, 75.0, 250.0, 400.0})
            for (const auto& point : points) {
                Floater floater;
                floater.setPositionXYZ(point[0], point[1], 0.0);
                floater.computeTrack(scene.layer, start);
                const std::vector<Floater::Record>& track = floater.getTrack();
                ASSERT_EQ(track.size(), size_t(Floater::trackLength));
                const double step = floater.getTrackStep();
                const float x0 = float(point[0]), y0 = float(point[1]);
                int differing = 0, moving = 0;
                if (track[0].z != scene.layer->depthAtTime(y0, x0, start))
                    ++differing;
                double t = start, dx = 0.0, dy = 0.0;
                for (size_t i = 1; i < track.size(); ++i) {
                    t += step;
                    float u = 0.0f, v = 0.0f;
                    scene.layer->velocityAt(float(point[0] + dx), float(point[1] + dy), t, u, v);
                    dx += u * step;
                    dy += v * step;
                    const float z = scene.layer->depthAtTime(float(point[1] + dy), float(point[0] + dx), t);
                    if (track[i].dx != dx || track[i].dy != dy || track[i].z != z)
                        ++differing;
                    if (u != 0.0f || v != 0.0f)
                        ++moving;
                }
                EXPECT_EQ(differing, 0) << times[1] << " " << start << " " << point[0];
                // The layer's answers did move the floater, where it started in the water.
                if (start >= 0.0 && start < 200.0 && point[0] > 100.0)
                    EXPECT_GT(moving, 100) << times[1] << " " << start << " " << point[0];
            }
    }
}

TEST(CurrentLoad, SigmaLevelsPlaceCellsBetweenTideAndSurface) {
    CurrentModel model;
    model.sigmaLevels = 3;
    model.u = [](int t, int level, int r, int c) { return float(level); };
    model.extraVariables = " float sigma(sigma) ;\n float tides(time, row, col) ;\n float bottom(row, col) ;\n";
    std::string tides = " tides = ";
    for (int t = 0; t < 3; ++t)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 5; ++c)
                tides += (t + r + c ? ", " : "") + currents_test::number(0.5 * t + 0.1 * r);
    std::string bottom = " bottom = ";
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c)
            bottom += (r + c ? ", " : "") + currents_test::number(-20.0 - c);
    model.extraData = " sigma = 0, 0.5, 1 ;\n" + tides + " ;\n" + bottom + " ;\n";
    model.xml = "<Object type=\"Current\" hassigma=\"true\" hastides=\"true\" surface=\"bottom\">"
                "<Layer index=\"1\"/><Layer index=\"3\"/></Object>";
    LoadedCurrent scene(model);
    ASSERT_NE(scene.layer, nullptr) << scene.err;
    EXPECT_EQ(scene.current->childCount(), 1);
    EXPECT_NE(scene.err.find("layer index 3"), std::string::npos) << scene.err;
    EXPECT_EQ(scene.layer->getLevelIndex(), 1);
    // (a - b) x sigma + b, a the surface and b the tide, both above localz.
    for (int t = 0; t < 3; ++t) {
        const float a = 5.0f + (-20.0f - 4.0f), b = 5.0f + float(0.5 * t + 0.1 * 2);
        EXPECT_NEAR(scene.layer->cellDepth(2, 4, t), (a - b) * 0.5f + b, 1e-5);
    }
    // The level's own data: u is the level index.
    BBox box;
    scene.layer->getBBox(box);
    float u = 0.0f, v = 0.0f;
    ASSERT_TRUE(scene.layer->velocityAt(105.0f, 205.0f, 10.0, u, v));
    EXPECT_FLOAT_EQ(u, 1.0f);
    // The address name of the level.
    EXPECT_EQ(scene.tcl.eval("tq tellObject Current.Sigma_0_500000 addFloater"), TCL_OK) << scene.tcl.result;
    EXPECT_TRUE(scene.layer->hasPendingFloater());
}

TEST(CurrentLoad, PlainLayersWithoutALinkedTerrainLieAtZero) {
    CurrentModel model;
    model.xml = "<Object type=\"Current\" vsurface=\"noSuchTerrain\"><Layer/></Object>";
    LoadedCurrent scene(model);
    ASSERT_NE(scene.layer, nullptr) << scene.err;
    scene.current->Idle(10.0);
    EXPECT_EQ(scene.current->linkedSurface(), nullptr);
    EXPECT_EQ(scene.layer->cellDepth(1, 1, 0), 0.0f);
    EXPECT_EQ(scene.layer->depthAt(205.0f, 105.0f, 0, true), 0.0f);
    const auto [differing, raised] = trackHeightsAgainstLayer(*scene.layer, 125.0, 205.0, 10.0);
    EXPECT_EQ(differing, 0);
    EXPECT_EQ(raised, 0);
}

// A plain level linked to a real terrain series, the scene's own netCDF
// grids: each cell lies at the height of the series' current terrain
// under its corner (none where the terrain has no value), follows the
// series to its next step, and lies at 0 once the series is deleted.
TEST(CurrentLoad, PlainLayersLieOnTheLinkedTerrainSeriesCurrentStep) {
    CurrentModel model;
    model.extraVariables = " float surface(time, row, col) ;\n";
    std::string heights;
    for (int t = 0; t < 3; ++t)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 5; ++c)
                heights += std::string(heights.empty() ? "" : ", ") + (r == 3 && c == 4 ? "0" : t == 0 ? "7" : "9");
    model.extraData = " surface = " + heights + " ;\n";
    model.xml = "<Object type=\"TVZelk\" ncvar=\"surface\"/>"
                "<Object type=\"Current\" vsurface=\"surface\"><Layer/></Object>";
    LoadedCurrent scene(model);
    ASSERT_NE(scene.layer, nullptr) << scene.err;
    Object* series = scene.tcl.scene.findObjectByName("surface");
    ASSERT_NE(series, nullptr) << scene.err;
    series->Idle(10.0);
    scene.current->Idle(10.0);
    EXPECT_EQ(scene.current->linkedSurface(), series);
    // The file's localz (5) raises the terrain, not the level's height.
    EXPECT_FLOAT_EQ(scene.layer->cellDepth(1, 2, 0), 5.0f + 7.0f);
    EXPECT_FLOAT_EQ(scene.layer->depthAt(205.0f, 125.0f, 0, true), 5.0f + 7.0f);
    EXPECT_EQ(scene.layer->cellDepth(3, 4, 0), 0.0f);
    // A floater's track lies on that terrain too: every record at the
    // layer's own height for its point and time, on the terrain at first.
    const auto [differing, onTerrain] = trackHeightsAgainstLayer(*scene.layer, 125.0, 205.0, 10.0);
    EXPECT_EQ(differing, 0);
    EXPECT_GT(onTerrain, 10);
    series->Idle(150.0);
    EXPECT_FLOAT_EQ(scene.layer->cellDepth(0, 0, 1), 5.0f + 9.0f);
    const std::string id = std::to_string(series->getId());
    ASSERT_EQ(scene.tcl.eval("tq deleteobject " + id), TCL_OK) << scene.tcl.result;
    scene.tcl.scene.getRoot()->removeObject();  // as the next idle pass does
    scene.current->Idle(160.0);
    EXPECT_EQ(scene.current->linkedSurface(), nullptr);
    EXPECT_EQ(scene.layer->cellDepth(0, 0, 1), 0.0f);
}

TEST(CurrentLoad, MissingPiecesRefuseTheElementNamingThem) {
    struct Case {
        const char* what;
        std::function<void(CurrentModel&)> change;
        const char* named;
    };
    const Case cases[] = {
        {"no row dimension", [](CurrentModel& m) { m.rowName = "rows"; }, "\"row\""},
        {"no v variable", [](CurrentModel& m) { m.vName = "w"; }, "\"v\""},
        {"no time variable", [](CurrentModel& m) { m.withTime = false; }, "\"time\""},
        {"no cell size", [](CurrentModel& m) { m.globals = ":localx = 1. ; :localy = 2. ; :localz = 3. ;"; },
         "\"cellsize\""},
        {"cell size 0",
         [](CurrentModel& m) { m.globals = ":localx = 1. ; :localy = 2. ; :localz = 3. ; :cellsize = 0.f ;"; },
         "\"cellsize\""},
        {"no localz", [](CurrentModel& m) { m.globals = ":localx = 1. ; :localy = 2. ; :cellsize = 1.f ;"; },
         "\"localz\""},
        {"sigma asked, none there", [](CurrentModel& m) { m.xml = "<Object type=\"Current\" hassigma=\"1\"/>"; },
         "\"sigma\""},
    };
    for (const Case& c : cases) {
        CurrentModel model;
        model.xml = "<Object type=\"Current\"><Layer/></Object><Collection label=\"after\"/>";
        c.change(model);
        LoadedCurrent scene(model);
        EXPECT_EQ(scene.layer, nullptr) << c.what;
        EXPECT_NE(scene.err.find(c.named), std::string::npos) << c.what << ": " << scene.err;
    }
    // A current model in a plain XML scene.
    TempFolder folder("currents");
    const std::string path = (folder.path / "plain.tqx").string();
    std::ofstream(path) << "<TQ><Object type=\"Current\"><Layer/></Object></TQ>";
    TclScene tcl;
    testing::internal::CaptureStderr();
    tcl.scene.LoadXML(path, tcl.tcl, nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(tcl.find<Current>("Current"), nullptr);
    EXPECT_NE(err.find("netCDF"), std::string::npos) << err;
}

TEST(CurrentCommands, SettingsAnswerAndPostObjectChangedOnlyOnChange) {
    CurrentModel model;
    model.xml = "<Object type=\"Current\"><Layer/></Object>";
    LoadedCurrent scene(model);
    ASSERT_NE(scene.layer, nullptr) << scene.err;
    TclScene& tcl = scene.tcl;
    struct Case {
        const char* script;
        const char* answer;
        int events;
    };
    const Case cases[] = {
        {"tq tellObject Current currentDensity 0.000001", "1.500000", 0},
        {"tq tellObject Current currentDensity 0.5", "0.500000", 1},
        {"tq tellObject Current currentDensity", "0.500000", 0},
        {"tq tellObject Current lengthType 1", "1", 0},
        {"tq tellObject Current lengthType 3", "3", 1},
        {"tq tellObject Current showLabels 0", "0", 0},
    };
    for (const Case& c : cases) {
        ObjectChangedCounter counter;
        ASSERT_EQ(tcl.eval(c.script), TCL_OK) << c.script << ": " << tcl.result;
        EXPECT_EQ(tcl.result, c.answer) << c.script;
        EXPECT_EQ(counter.count, c.events) << c.script;
    }
    Tcl_ResetResult(tcl.tcl);
    scene.current->listCommands(tcl.tcl);
    EXPECT_EQ(std::string(Tcl_GetStringResult(tcl.tcl)).rfind("currentDensity lengthType showLabels ", 0), 0u);
    Tcl_ResetResult(tcl.tcl);
    scene.layer->listCommands(tcl.tcl);
    EXPECT_EQ(std::string(Tcl_GetStringResult(tcl.tcl))
                  .rfind("addFloater addManyFloaters addGroupOfFloaters addGridOfFloaters ", 0),
              0u);
    // The time index moves with the scene time, and says so.
    ObjectChangedCounter counter;
    scene.current->Idle(150.0);
    EXPECT_EQ(scene.current->getTimeIndex(), 1);
    EXPECT_GE(counter.count, 1);
}

TEST(CurrentCommands, TailLengthAttributeReachesEveryFloater) {
    CurrentModel model;
    model.xml = "<Object type=\"Current\"><Layer/></Object>";
    LoadedCurrent scene(model);
    ASSERT_NE(scene.layer, nullptr) << scene.err;
    std::vector<Floater*> floaters;
    for (int i = 0; i < 3; ++i) {
        auto* floater = new Floater();
        floater->setPositionXYZ(110.0, 210.0, 0.0);
        floater->computeTrack(scene.layer, 0.0);
        scene.layer->addObject(floater, false);
        floaters.push_back(floater);
    }
    SmartValue value;
    value.setInteger(50);
    EXPECT_EQ(scene.layer->setAttribute(value, 9), 0);
    for (Floater* floater : floaters)
        EXPECT_EQ(floater->getTailLength(), 50);
    SmartValue back;
    EXPECT_EQ(scene.layer->getAttribute(back, 9), 0);
    EXPECT_EQ(back.getInt(), 50);
    EXPECT_EQ(scene.layer->getAttributeCount(), 10);
}

TEST(CurrentLayerInput, TheInteractorLeavesTheInputChainWithItsLayer) {
    InputMediator* internal = InputMediator::getInternal();
    auto* layer = new CurrentLayer(nullptr);
    Interactor* input = layer->inputInteractor();
    EXPECT_EQ(internal->countEntries(input), 1);
    Tcl_Interp* interp = Tcl_CreateInterp();
    const char* words[] = {"addGroupOfFloaters"};
    ASSERT_EQ(layer->perform(1, words, interp), TCL_OK);
    Tcl_DeleteInterp(interp);
    EXPECT_TRUE(layer->hasPendingGroup());
    const size_t before = internal->stackOrder().size();
    delete layer;
    EXPECT_EQ(internal->stackOrder().size(), before - 1);
}

// A script deletes a layer whose group of floaters waits for a click: the
// layer answers nothing at once, a left click places nothing, and the
// scene's purge takes its interactor off the chain and it from its model.
TEST(CurrentLayerInput, ALayerAScriptDeletesPlacesNothingAndLeavesTheChain) {
    CurrentModel model;
    model.xml = "<Object type=\"Current\"><Layer/></Object>";
    LoadedCurrent scene(model);
    ASSERT_NE(scene.layer, nullptr);
    ASSERT_EQ(scene.tcl.eval("tq tellObject Current.Layer addGroupOfFloaters"), TCL_OK) << scene.tcl.result;
    InputMediator* internal = InputMediator::getInternal();
    Watch<Interactor> input(scene.layer->inputInteractor());
    ASSERT_EQ(internal->countEntries(input.get()), 1);
    Watch<Object> layer(scene.layer);
    DottedAddress* node = scene.layer->getAddress();
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(scene.tcl.eval("tq deleteobject " + std::to_string(scene.layer->getId())), TCL_OK);
    EXPECT_FALSE(layer);
    EXPECT_EQ(node->getParent(), nullptr);
    EXPECT_EQ(scene.tcl.eval("tq tellObject Current.Layer addFloater"), TCL_ERROR);
    // A left click before the purge.
    DoubleClickInteractor clicks;
    const auto click = [&clicks](int x) {
        for (int type : {0x1041, 0x2041}) {
            Event event(type);
            event.x = x;
            event.y = 10;
            clicks.HandleInput(type, &event);
        }
    };
    click(10);
    auto* ended = static_cast<CurrentLayer*>(layer.awaitingRelease());
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->childCount(), 0);
    EXPECT_TRUE(ended->hasPendingGroup());
    scene.tcl.scene.HandleInput(END_IDLE_EVENT, nullptr);
    EXPECT_FALSE(input);
    EXPECT_EQ(scene.current->childCount(), 0);
    click(40);
    EXPECT_EQ(scene.current->childCount(), 0);
}

// A model its reader refuses (no cell size) leaves no object and no
// address: the good model after it is the one "Current" reaches.
TEST(CurrentLoad, ARefusedModelLeavesNothingForTheGoodOneAfterIt) {
    TempFolder folder("currents");
    CurrentModel bad;
    bad.globals = ":localx = 1. ; :localy = 2. ; :localz = 3. ;";
    const std::string badPath = makeNetcdf(folder.path.string(), "bad", bad.cdl());
    const std::string goodPath = makeNetcdf(folder.path.string(), "good", CurrentModel().cdl());
    ASSERT_FALSE(badPath.empty());
    ASSERT_FALSE(goodPath.empty());
    const std::string scenePath = (folder.path / "both.tqx").string();
    std::ofstream(scenePath) << "<TQ><Object type=\"Current\" ncfile=\"bad.nc\"><Layer/></Object>"
                                "<Object type=\"Current\" ncfile=\"good.nc\"><Layer/></Object></TQ>";
    TclScene tcl;
    testing::internal::CaptureStderr();
    const int code = tcl.eval("tq loadobject {" + scenePath + "}");
    const std::string err = testing::internal::GetCapturedStderr();
    // The load says which element brought nothing.
    ASSERT_EQ(code, TCL_ERROR) << tcl.result;
    EXPECT_EQ(tcl.result, "The scene " + scenePath + " was loaded, but not everything in it could be:\n"
                          "an Object element of type Current: its reader refused it");
    EXPECT_NE(err.find("\"cellsize\""), std::string::npos) << err;
    EXPECT_EQ(tcl.eval("tq address list Posable.Object"), TCL_OK);
    EXPECT_EQ(tcl.result, ".Posable.Object.Current");
    EXPECT_EQ(tcl.eval("tq tellObject Current.Layer objectType"), TCL_OK) << tcl.result;
    EXPECT_EQ(tcl.result, "CurrentLayer");
    EXPECT_EQ(tcl.scene.getRoot()->childCount(), 1);
}

}  // namespace
