// The four gridding rules fed real samples: their estimates in one table,
// and the history a timed sample leaves (or an untimed one does not).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "objects/QNV_Data.h"
#include "objects/XYZPoint.h"
#include "objects/XYZPointAvg.h"
#include "objects/XYZPointMin.h"
#include "objects/XYZPointWA.h"
#include "utilities/TimeSequence.h"

namespace {

// One sample as a gridder would meet it. A NAN value stands for a sample that carries a height but
// no value.
struct RuleSample {
    float x, y, z, value;
};

// Makes a handler for the cell centred at (cx, cy) and feeds it the samples in order. The one
// sample object both creates the handler and carries each row, so settings such as a radius must
// be made before the call, and its coordinates afterwards are those of the last row. The caller
// owns the handler.
std::unique_ptr<QNV_DataHandler> feedRule(QNV_Data& sample, const std::vector<RuleSample>& samples,
                                          double cx = 0.0, double cy = 0.0) {
    std::unique_ptr<QNV_DataHandler> handler(sample.createHandler(cx, cy));
    for (const RuleSample& s : samples) {
        sample.x = s.x;
        sample.y = s.y;
        sample.z = s.z;
        sample.value = s.value;
        // The NAN time makes the sample untimed: it moves the estimate but leaves no record.
        handler->update(sample, NAN);
    }
    return handler;
}

}  // namespace

TEST(GriddingRules, EstimatesOfEachRule) {
    // Serves both ways: as input a sample without a value, as expectation an estimate that does
    // not exist.
    const float none = NAN;
    struct Case {
        const char* what;
        QNV_Data* sample;
        std::vector<RuleSample> samples;
        float height, value;
    };
    XYZPoint median;
    XYZPointAvg mean;
    XYZPointAvg meanOfHeights(true);
    XYZPointMin shoalest;
    XYZPointWA weighted;
    // The weight is 1 - d / radius, so 0.2 away gives 1 - 0.2 / 0.5 = 0.6, and heights 10 and 20
    // give (6 + 20) / 1.6 = 16.25.
    weighted.radius = 0.5f;
    // Height and value are estimated separately. In the shoalest row the height -10 comes from a
    // sample without a value, while the value 1 came with the deepest one. Rows may share a sample
    // object because each gets a fresh handler and overwrites all four fields.
    const Case cases[] = {
        {"median of three is the middle one", &median, {{0, 0, 3, none}, {0, 0, 1, none}, {0, 0, 2, none}}, 2, none},
        {"median of four is the lower middle one", &median,
         {{0, 0, 4, 40}, {0, 0, 1, 10}, {0, 0, 3, 30}, {0, 0, 2, 20}}, 2, 20},
        {"median of one", &median, {{0, 0, -7, none}}, -7, none},
        {"median of the values that came", &median, {{0, 0, 1, 5}, {0, 0, 2, none}, {0, 0, 3, 9}}, 2, 5},
        {"mean, the value counted where given", &mean, {{0, 0, 2, none}, {0, 0, 4, 10}}, 3, 10},
        {"mean, the other order", &mean, {{0, 0, 4, 10}, {0, 0, 2, none}}, 3, 10},
        {"mean of heights alone", &meanOfHeights, {{0, 0, 2, none}, {0, 0, 4, none}, {0, 0, 9, none}}, 5, none},
        {"shoalest", &shoalest, {{0, 0, -12, 1}, {0, 0, -10, none}, {0, 0, -11, 3}}, -10, 1},
        {"weighted: 0.2 away weighs 0.6", &weighted, {{0.2f, 0, 10, 1}, {0, 0, 20, 2}}, (0.6f * 10 + 20) / 1.6f,
         (0.6f * 1 + 2) / 1.6f},
        {"weighted: at the radius counts nothing", &weighted, {{0.5f, 0, 10, 1}, {0, 0.3f, 30, none}}, 30, none},
        {"weighted: nothing within the radius", &weighted, {{0, 0.5f, 10, 1}}, none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto handler = feedRule(*c.sample, c.samples);
        // NaN equals nothing, itself included, so a missing estimate needs its own check.
        if (std::isnan(c.height))
            EXPECT_TRUE(std::isnan(handler->height()));
        else
            EXPECT_FLOAT_EQ(handler->height(), c.height);
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(handler->value()));
        else
            EXPECT_FLOAT_EQ(handler->value(), c.value);
        EXPECT_EQ(handler->historySize(), 0u);
    }
}

// A gridder that keeps no values makes its cells' means without value sums:
// the heights must be the same to the bit, timed or not.
TEST(GriddingRules, MeanOfHeightsAloneEqualsTheFullMean) {
    XYZPointAvg full, heightsOnly(true);
    std::unique_ptr<QNV_DataHandler> a(full.createHandler(0, 0)), b(heightsOnly.createHandler(0, 0));
    // The fixed seed repeats the same depths on every run, so a failure can be reproduced.
    std::mt19937 random(45);
    std::uniform_real_distribution<float> depth(-6000.0f, 10.0f);
    for (int k = 0; k < 1000; ++k) {
        full.z = heightsOnly.z = depth(random);
        // Every third sample, from k = 0 on, is untimed; the others are recorded at time k.
        const double time = k % 3 == 0 ? NAN : double(k);
        a->update(full, time);
        b->update(heightsOnly, time);
        // Compared exactly, not with a tolerance, and stopped at the first sample where the two
        // means part.
        ASSERT_EQ(a->height(), b->height()) << "after " << k + 1 << " samples";
    }
    EXPECT_EQ(a->historySize(), b->historySize());
    // 501 is a multiple of 3 and so untimed, which leaves the record of 500 to answer here.
    EXPECT_EQ(a->heightAt(500.5), b->heightAt(500.5));
    EXPECT_TRUE(std::isnan(b->value()));
    // Sample 700 was timed, so a record does exist: the NaN comes from the values not being kept.
    EXPECT_TRUE(std::isnan(b->valueAt(700.0)));
}

TEST(GriddingRules, WeightNeverTurnsNegativeForWideRadii) {
    XYZPointWA weighted;
    weighted.radius = 3.0f;
    // With 1 - d these would weigh 0 and -1 and the estimate would be 0 / 0.
    auto handler = feedRule(weighted, {{1, 0, 6, 1}, {2, 0, 12, 2}});
    // The weights are 2/3 and 1/3, so the height is (4 + 4) / 1 = 8 and the value 4/3.
    const float w1 = 1 - 1 / 3.0f, w2 = 1 - 2 / 3.0f;
    EXPECT_FLOAT_EQ(handler->height(), (w1 * 6 + w2 * 12) / (w1 + w2));
    EXPECT_FLOAT_EQ(handler->value(), (w1 * 1 + w2 * 2) / (w1 + w2));
}

TEST(GriddingRules, TimedSamplesLeaveAHistory) {
    XYZPointAvg mean;
    std::unique_ptr<QNV_DataHandler> handler(mean.createHandler(0, 0));
    EXPECT_TRUE(std::isnan(handler->heightAt(5.0)));
    mean.z = 2;
    mean.value = 7;
    handler->update(mean, 10.0);
    mean.z = 4;
    mean.value = NAN;
    handler->update(mean, 20.0);
    mean.z = 9;
    handler->update(mean, NAN);  // untimed: the estimate moves, no record
    EXPECT_EQ(handler->historySize(), 2u);
    EXPECT_TRUE(std::isnan(handler->heightAt(9.99)));
    EXPECT_TRUE(std::isnan(handler->valueAt(9.99)));
    EXPECT_FLOAT_EQ(handler->heightAt(10.0), 2);
    // Between records the earlier one answers: 15 still sees the value recorded at 10.
    EXPECT_FLOAT_EQ(handler->valueAt(15.0), 7);
    EXPECT_FLOAT_EQ(handler->heightAt(20.0), 3);
    EXPECT_FLOAT_EQ(handler->heightAt(1e9), 3);
    // The current mean is (2 + 4 + 9) / 3 = 5, while the history stays at 3, the mean at the last
    // timed sample.
    EXPECT_FLOAT_EQ(handler->height(), 5);

    // Records arrive out of time order and still answer by time.
    XYZPointMin shoalest;
    std::unique_ptr<QNV_DataHandler> late(shoalest.createHandler(0, 0));
    shoalest.z = -5;
    late->update(shoalest, 30.0);
    shoalest.z = -3;
    late->update(shoalest, 10.0);
    EXPECT_TRUE(std::isnan(late->heightAt(5.0)));
    EXPECT_FLOAT_EQ(late->heightAt(10.0), -3);
    // A record keeps the estimate of the moment it was made; the shoaler sample that came later,
    // for time 10, does not rewrite it.
    EXPECT_FLOAT_EQ(late->heightAt(30.0), -5);

    // A timed sample that leaves no estimate records nothing.
    XYZPointWA weighted;
    weighted.radius = 1.0f;
    std::unique_ptr<QNV_DataHandler> far(weighted.createHandler(0, 0));
    weighted.x = 2;
    far->update(weighted, 1.0);
    EXPECT_EQ(far->historySize(), 0u);
    EXPECT_TRUE(std::isnan(far->heightAt(1.0)));
}

// The history answers every time as a time-ordered sequence of the same
// records would: out of order, repeated and refused times, lookups that
// step forward, jump back, and a NaN time (the record of the last lookup).
TEST(GriddingRules, HistoryAnswersAsATimeOrderedSequence) {
    std::mt19937 random(45);
    // Halved below, this gives 61 possible times from 0 to 30, so 300 samples are bound to repeat
    // some.
    std::uniform_int_distribution<int> when(0, 60);
    XYZPointAvg mean;
    std::unique_ptr<QNV_DataHandler> handler(mean.createHandler(0, 0));
    TimeSequence reference;
    std::vector<std::pair<float, float>> estimates;
    for (int k = 0; k < 300; ++k) {
        mean.z = float(-k % 17);
        mean.value = k % 3 ? float(k) : NAN;
        const double time = k == 40 ? INFINITY : when(random) * 0.5;
        handler->update(mean, time);
        if (std::isfinite(time)) {
            estimates.emplace_back(handler->height(), handler->value());
            // Stores the record's place counted from 1, so that a null pointer can never be
            // mistaken for a record.
            reference.insert(time, reinterpret_cast<void*>(estimates.size()));
        }
    }
    ASSERT_EQ(handler->historySize(), reference.size());
    std::vector<double> times;
    for (double t = -1; t < 32; t += 0.25)
        times.push_back(t);
    // The order matters, since a NaN time depends on the lookup before it.
    for (double t : {31.0, 3.0, double(NAN), 30.5, 0.0, double(NAN), -2.0, double(NAN), 15.25, 15.5})
        times.push_back(t);
    for (double t : times) {
        SCOPED_TRACE(t);
        float height = NAN, value = NAN;
        // Written as a negation so that a NaN time, for which every comparison is false, still
        // reaches getAt.
        if (!(reference.getStartTime() > t)) {
            const auto index = reinterpret_cast<std::uintptr_t>(reference.getAt(t));
            height = index ? estimates[index - 1].first : handler->height();
            value = index ? estimates[index - 1].second : handler->value();
        }
        const float gotHeight = handler->heightAt(t), gotValue = handler->valueAt(t);
        EXPECT_TRUE(gotHeight == height || (std::isnan(gotHeight) && std::isnan(height)));
        EXPECT_TRUE(gotValue == value || (std::isnan(gotValue) && std::isnan(value)));
    }
}
