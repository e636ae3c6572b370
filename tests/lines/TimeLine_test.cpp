// Time lines: nodes with their points joined into the path line in time
// order, interpolation between them, indexed access, the wrappers that
// read and move a node's point, removals that leave nothing dangling, the
// page section, and the path line's ownership.

#include "lines/TimeLine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <sstream>
#include <vector>

#include "engine/pose/PoseRecord.h"
#include "engine/pose/TranslatableWrapper.h"
#include "lines/Line.h"
#include "lines/Segment.h"

namespace {

constexpr std::uint32_t timeLinePosition = PoseMask::CURRENT | PoseMask::POSITION;

// The chain's points as x, y, z triples.
std::vector<std::array<double, 3>> chainOf(const Line& line) {
    std::vector<std::array<double, 3>> points;
    for (const LinePoint* p = line.getFirstPoint(); p; p = p->next)
        points.push_back({p->x, p->y, p->z});
    return points;
}

// Every point but the last has a segment to the next point (relative to
// the line's position), the last none; the collection holds just those.
void expectChainJoined(Line& line) {
    double origin[3];
    line.copyPosition(origin);
    std::size_t segments = 0;
    for (const LinePoint* p = line.getFirstPoint(); p; p = p->next) {
        if (!p->next) {
            EXPECT_EQ(p->segment, nullptr);
            continue;
        }
        ASSERT_NE(p->segment, nullptr);
        ++segments;
        const float* start = p->segment->getStart();
        const float* end = p->segment->getEnd();
        EXPECT_FLOAT_EQ(start[0], static_cast<float>(p->x - origin[0]));
        EXPECT_FLOAT_EQ(start[1], static_cast<float>(p->y - origin[1]));
        EXPECT_FLOAT_EQ(end[0], static_cast<float>(p->next->x - origin[0]));
        EXPECT_FLOAT_EQ(end[1], static_cast<float>(p->next->y - origin[1]));
    }
    EXPECT_EQ(line.getElementCount(), segments);
}

TEST(TimeLine, NodesJoinThePathInTimeOrder) {
    TimeLine timeLine;
    Line* line = timeLine.getPathLine();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->getTimeLine(), &timeLine);
    EXPECT_FLOAT_EQ(line->getWidths()[0], TimeLine::pathWidth);

    // The first node places the line.
    ASSERT_NE(timeLine.appendPoint(20, 5, 6, 7), nullptr);
    EXPECT_EQ(line->getPosition()[0], 5);
    EXPECT_EQ(line->getPosition()[2], 7);
    timeLine.appendPoint(30, 10, 0, 0);
    timeLine.appendPoint(10, 0, 0, 0);   // before the first
    timeLine.appendPoint(25, 8, 3, 0);   // between two
    EXPECT_EQ(chainOf(*line), (std::vector<std::array<double, 3>>{
                                  {0, 0, 0}, {5, 6, 7}, {8, 3, 0}, {10, 0, 0}}));
    expectChainJoined(*line);

    // A node at the last time moves the last point and is not taken.
    TimeLineNode extra;
    EXPECT_EQ(timeLine.appendNode(30, &extra, 11, 1, 1), nullptr);
    EXPECT_EQ(extra.point, timeLine.nodeAt(3)->point);
    EXPECT_EQ(timeLine.size(), 4u);
    EXPECT_EQ(chainOf(*line).back(), (std::array<double, 3>{11, 1, 1}));
    expectChainJoined(*line);
    extra.point = nullptr;

    // Not finite: refused, nothing moves.
    TimeLineNode refused;
    EXPECT_EQ(timeLine.appendNode(NAN, &refused, 1, 1, 1), nullptr);
    EXPECT_EQ(timeLine.appendNode(40, &refused, INFINITY, 1, 1), nullptr);
    EXPECT_EQ(refused.point, nullptr);
    EXPECT_EQ(timeLine.size(), 4u);

    // Indexed access is 1-based.
    EXPECT_EQ(timeLine.getNodeByIndex(0), nullptr);
    EXPECT_EQ(timeLine.getNodeByIndex(5), nullptr);
    EXPECT_EQ(timeLine.getNodeByIndex(-3), nullptr);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(timeLine.getNodeByIndex(i), timeLine.nodeAt(static_cast<std::size_t>(i) - 1));
}

TEST(TimeLine, InterpolatesPositionsInsideItsSpan) {
    TimeLine timeLine;
    timeLine.appendPoint(10, 0, 0, 0);
    timeLine.appendPoint(20, 10, 20, -4);
    double position[3] = {-1, -1, -1};
    const struct {
        double time;
        bool found;
        double x, y, z;
    } cases[] = {
        {10, true, 0, 0, 0},    {15, true, 5, 10, -2}, {20, true, 10, 20, -4},
        {9.99, false, 0, 0, 0}, {20.0001, false, 0, 0, 0}, {NAN, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        position[0] = position[1] = position[2] = -1;
        EXPECT_EQ(timeLine.getPositionAt(c.time, position), c.found);
        if (c.found) {
            EXPECT_DOUBLE_EQ(position[0], c.x);
            EXPECT_DOUBLE_EQ(position[1], c.y);
            EXPECT_DOUBLE_EQ(position[2], c.z);
        } else {
            EXPECT_EQ(position[0], -1);
        }
    }
}

TEST(TimeLine, RemovalsLeaveNothingDangling) {
    TimeLine timeLine;
    Line* line = timeLine.getPathLine();
    std::vector<TimeSequence::Entry*> entries;
    for (int i = 0; i < 4; ++i)
        entries.push_back(timeLine.appendPoint(i, i * 10.0, 0, 0));

    // The point goes, the entry stays; its node reads as missing.
    timeLine.removePoint(entries[1]);
    EXPECT_EQ(timeLine.nodeAt(1)->point, nullptr);
    EXPECT_EQ(chainOf(*line).size(), 3u);
    expectChainJoined(*line);
    double position[3];
    EXPECT_FALSE(timeLine.getPositionAt(1.5, position));
    EXPECT_TRUE(timeLine.getPositionAt(2.5, position));
    EXPECT_DOUBLE_EQ(position[0], 25);
    timeLine.removePoint(entries[1]);  // twice: nothing
    timeLine.removePoint(nullptr);

    // A wrapper's refresh remembers its node; dropping the entry forgets it.
    TranslatableWrapper wrapper(nullptr, "");
    wrapper.attachTo(&timeLine);
    wrapper.setIndexInteger(3, 0);
    EXPECT_EQ(timeLine.getRefreshedItem(), timeLine.nodeAt(2));
    EXPECT_EQ(timeLine.getRefreshedIndex(), 3);
    timeLine.dropEntry(entries[2]);
    EXPECT_EQ(timeLine.getRefreshedItem(), nullptr);
    EXPECT_EQ(timeLine.getRefreshedIndex(), -1);
    EXPECT_EQ(chainOf(*line), (std::vector<std::array<double, 3>>{{0, 0, 0}, {30, 0, 0}}));
    expectChainJoined(*line);

    // A node inserted after a removed one joins the nearest earlier point.
    timeLine.appendPoint(1.5, 15, 0, 0);
    EXPECT_EQ(chainOf(*line),
              (std::vector<std::array<double, 3>>{{0, 0, 0}, {15, 0, 0}, {30, 0, 0}}));
    expectChainJoined(*line);
}

// A track that grows by the fix, each fix's second sample replacing the
// last point, mixed with everything else that changes the chain: samples
// before the last, dropped entries (the last, the first, any), removed
// points and moved points. After each change the chain holds the samples
// in time order, every segment joins its two points, and the end of the
// chain the line keeps is the one a walk finds.
TEST(TimeLine, ReplacingTheLastSampleKeepsTheTrackRight) {
    struct Sample {
        double time;
        std::array<double, 3> at;
        bool hasPoint;
    };
    std::vector<Sample> model;
    TimeLine timeLine;
    Line* line = timeLine.getPathLine();
    std::mt19937 random(88);
    auto uniform = [&random](double low, double high) {
        return std::uniform_real_distribution<double>(low, high)(random);
    };
    auto index = [&random](std::size_t count) {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    };
    double clock = 0.0;
    for (int step = 0; step < 3000; ++step) {
        const int what = std::uniform_int_distribution<int>(0, 99)(random);
        const std::array<double, 3> at = {uniform(-50, 50), uniform(-50, 50), uniform(-5, 5)};
        if (model.empty() || what < 35) {
            clock += 1.0;
            ASSERT_NE(timeLine.appendPoint(clock, at[0], at[1], at[2]), nullptr);
            model.push_back({clock, at, true});
        } else if (what < 65) {
            // The fix's second sample: the last point moves, nothing is added.
            TimeLineNode extra;
            EXPECT_EQ(timeLine.appendNode(model.back().time, &extra, at[0], at[1], at[2]), nullptr);
            EXPECT_EQ(extra.point, timeLine.nodeAt(timeLine.size() - 1)->point);
            extra.point = nullptr;
            if (model.back().hasPoint)
                model.back().at = at;
        } else if (what < 72) {
            const double time = uniform(model.front().time - 2.0, model.back().time - 0.01);
            ASSERT_NE(timeLine.appendPoint(time, at[0], at[1], at[2]), nullptr);
            auto later = std::find_if(model.begin(), model.end(),
                                      [time](const Sample& s) { return s.time >= time; });
            model.insert(later, {time, at, true});
        } else if (what < 80) {
            timeLine.dropEntry(timeLine.getTail());
            model.pop_back();
        } else if (what < 85) {
            timeLine.dropEntry(timeLine.getHead());
            model.erase(model.begin());
        } else if (what < 90) {
            const std::size_t i = index(model.size());
            timeLine.dropEntry(timeLine.entryAt(i));
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (what < 93) {
            const std::size_t i = index(model.size());
            timeLine.removePoint(timeLine.entryAt(i));
            model[i].hasPoint = false;
        } else {
            const std::size_t i = index(model.size());
            if (LinePoint* point = timeLine.nodeAt(i)->point) {
                line->movePoint(point, at[0], at[1], at[2]);
                model[i].at = at;
            }
        }
        SCOPED_TRACE(step);
        ASSERT_EQ(timeLine.size(), model.size());
        std::vector<std::array<double, 3>> expected;
        for (std::size_t i = 0; i < model.size(); ++i) {
            EXPECT_EQ(timeLine.entryAt(i)->getTime(), model[i].time);
            EXPECT_EQ(timeLine.nodeAt(i)->point != nullptr, model[i].hasPoint);
            if (model[i].hasPoint)
                expected.push_back(model[i].at);
        }
        ASSERT_EQ(chainOf(*line), expected);
        const LinePoint* last = nullptr;
        const LinePoint* beforeLast = nullptr;
        for (const LinePoint* p = line->getFirstPoint(); p; p = p->next) {
            beforeLast = last;
            last = p;
        }
        ASSERT_EQ(line->getLastPoint(), last);
        ASSERT_EQ(line->pointBefore(last), beforeLast);
        expectChainJoined(*line);
        if (HasFatalFailure())
            return;
    }
}

TEST(TimeLine, WrappersReadAndMoveANodesPoint) {
    TimeLine timeLine;
    timeLine.appendPoint(1, 1, 1, 1);
    timeLine.appendPoint(2, 2, 2, 2);
    TranslatableWrapper wrapper(nullptr, "");
    EXPECT_FALSE(timeLine.hasEntry(&wrapper));  // index 0: no node
    wrapper.attachTo(&timeLine);
    EXPECT_EQ(wrapper.getSupport(), &timeLine);
    EXPECT_EQ(timeLine.findWrapperList(&wrapper, true, false)->size(), 1);
    EXPECT_EQ(timeLine.findWrapperList(nullptr, false, false), nullptr);

    wrapper.setIndexInteger(2, 0);
    EXPECT_TRUE(timeLine.hasEntry(&wrapper));
    const double* at = wrapper.getPosition(timeLinePosition);
    EXPECT_EQ(at[0], 2);
    EXPECT_EQ(at[2], 2);

    // Moving the wrapper moves the point's x and y; its z stays.
    wrapper.setPositionXYZ(7, 8, 9, timeLinePosition);
    const LinePoint* point = timeLine.nodeAt(1)->point;
    EXPECT_EQ(point->x, 7);
    EXPECT_EQ(point->y, 8);
    EXPECT_EQ(point->z, 2);
    expectChainJoined(*timeLine.getPathLine());

    std::uint32_t mask = timeLinePosition;
    timeLine.storeWrapper(nullptr, mask);
    EXPECT_EQ(mask, 0u);
    wrapper.setIndexInteger(9, 0);
    mask = timeLinePosition;
    timeLine.refreshWrapper(&wrapper, mask);
    EXPECT_EQ(mask, 0u);
}

TEST(TimeLine, AWrapperOutlivesItsTimeLine) {
    TranslatableWrapper wrapper(nullptr, "");
    {
        TimeLine timeLine;
        timeLine.appendPoint(1, 1, 1, 1);
        wrapper.attachTo(&timeLine);
        wrapper.setIndexInteger(1, 0);
    }
    EXPECT_EQ(wrapper.getSupport(), nullptr);
    EXPECT_EQ(wrapper.getListNode(), nullptr);
    wrapper.setIndexInteger(1, 0);  // asks nothing of the gone time line
}

TEST(TimeLine, PageSections) {
    TimeLine timeLine;
    std::ostringstream empty;
    timeLine.htmlInfo(empty, 2);
    EXPECT_EQ(empty.str(), "<h2>TimeSequence</h2>(empty)<br><h2>TimeLine</h2><h1>Line</h1><hr><br>");
    timeLine.appendPoint(100, 1, 2, 3);
    timeLine.appendPoint(200, 4, 5, 6);
    std::ostringstream filled;
    timeLine.htmlInfo(filled, 1);
    EXPECT_EQ(filled.str(),
              "<h1>TimeSequence</h1>start: 100<br>end: 200<br><h1>TimeLine</h1>"
              "<h0>Line</h0>First node: 1, 2, 3<br><hr><br>");
}

TEST(TimeLine, AGivenLineIsLeftAndAGoneLineForgotten) {
    auto* line = new Line;
    {
        TimeLine timeLine(line);
        EXPECT_EQ(timeLine.getPathLine(), line);
        EXPECT_EQ(line->getTimeLine(), &timeLine);
        EXPECT_FLOAT_EQ(line->getWidths()[0], 1.0f);  // as given
        timeLine.appendPoint(1, 1, 1, 1);
    }
    EXPECT_EQ(line->getTimeLine(), nullptr);
    EXPECT_EQ(chainOf(*line).size(), 1u);  // its points are its own
    line->release();

    TimeLine orphan(new Line);
    orphan.appendPoint(1, 1, 1, 1);
    orphan.appendPoint(2, 2, 2, 2);
    orphan.getPathLine()->release();
    EXPECT_EQ(orphan.getPathLine(), nullptr);
    EXPECT_EQ(orphan.nodeAt(0)->point, nullptr);
    double position[3];
    EXPECT_FALSE(orphan.getPositionAt(1.5, position));
    // Without a line nodes still join the sequence, without points.
    EXPECT_NE(orphan.appendPoint(3, 3, 3, 3), nullptr);
    EXPECT_EQ(orphan.size(), 3u);
}

}  // namespace
