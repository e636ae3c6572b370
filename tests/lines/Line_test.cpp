// Lines and segments on a real GL context (GL feedback): the strip through
// a range of points in the line's colour and alpha, its display list
// compiled once per range and change, the chain after a removal, the
// segment's angles, its line and its tube by level of detail.

#include "lines/Line.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "kelp/Xml.h"
#include "lines/Segment.h"
#include "lines/TimeLine.h"
// After the engine's headers: X11's macros would clash with them.
#include "tests/support/FeedbackLines.h"
#include "tests/wq/OffscreenGL.h"

namespace {

class LineDrawing : public ::testing::Test {
protected:
    static void SetUpTestSuite() { lineGL = new OffscreenGL; }
    static void TearDownTestSuite() {
        delete lineGL;
        lineGL = nullptr;
    }
    void SetUp() override {
        if (!lineGL->ok())
            GTEST_SKIP() << "no GL";
        feedbacklines::setUpFrame();
        glDisable(GL_BLEND);
        // Points at 0, 1, 2, 3 seconds: (0,0,0) (100,0,0) (100,100,0) (0,100,0).
        const double corners[4][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
        for (int i = 0; i < 4; ++i)
            timeLine.appendPoint(i, corners[i][0], corners[i][1], 0);
        line = timeLine.getPathLine();
        // The strip at every detail, unless a test asks for tubes.
        line->setDrawTube(false);
    }
    // The line's point at chain index i.
    LinePoint* point(int i) {
        LinePoint* p = line->getFirstPoint();
        while (i-- > 0 && p)
            p = p->next;
        return p;
    }
    std::vector<feedbacklines::Line> strip(LinePoint* first, LinePoint* last) {
        return feedbacklines::capture([&] { line->drawRange(0.0f, nullptr, first, last); });
    }

    static inline OffscreenGL* lineGL = nullptr;
    TimeLine timeLine;
    Line* line = nullptr;
};

// The start x, y and end x, y of each line.
std::vector<std::array<float, 4>> lineEnds(const std::vector<feedbacklines::Line>& lines) {
    std::vector<std::array<float, 4>> ends;
    for (const auto& l : lines)
        ends.push_back({std::round(l.a[0]), std::round(l.a[1]), std::round(l.b[0]),
                        std::round(l.b[1])});
    return ends;
}

TEST_F(LineDrawing, StripRunsThroughTheRangeAndOnePointPastItsLast) {
    using Ends = std::vector<std::array<float, 4>>;
    const struct {
        int first;  // -1 for none
        int last;
        Ends ends;
    } cases[] = {
        {-1, -1, {{0, 0, 100, 0}, {100, 0, 100, 100}, {100, 100, 0, 100}}},
        {1, -1, {{100, 0, 100, 100}, {100, 100, 0, 100}}},
        {-1, 0, {{0, 0, 100, 0}}},
        {0, 1, {{0, 0, 100, 0}, {100, 0, 100, 100}}},
        {3, -1, {}},  // the last point has no segment
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.first << " " << c.last);
        EXPECT_EQ(lineEnds(strip(c.first < 0 ? nullptr : point(c.first),
                                 c.last < 0 ? nullptr : point(c.last))),
                  c.ends);
    }
}

// A line whose segments are made as it draws (a history's path) draws
// the strip of one that keeps them: the same vertices and colours, own
// colours of points included, over every range.
TEST_F(LineDrawing, SegmentsMadeOnDemandDrawTheSameStrip) {
    // Both placed away from the frame's origin: vertices are drawn from the
    // line's own position.
    TimeLine keptTimes, onDemandTimes;
    Line* kept = keptTimes.getPathLine();
    Line* onDemand = onDemandTimes.getPathLine();
    onDemand->setSegmentsOnDemand();
    onDemand->setUseDisplayList(false);
    const double corners[4][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};
    for (TimeLine* times : {&keptTimes, &onDemandTimes})
        for (int i = 0; i < 4; ++i)
            times->appendPoint(i, 500 + corners[i][0], -300 + corners[i][1], 7);
    ASSERT_TRUE(onDemand->makesSegmentsOnDemand());
    EXPECT_EQ(onDemand->getElementCount(), 0u);
    EXPECT_EQ(kept->getElementCount(), 3u);
    auto nth = [](Line* on, int i) {
        LinePoint* p = on->getFirstPoint();
        while (i-- > 0 && p)
            p = p->next;
        return p;
    };
    for (Line* each : {kept, onDemand}) {
        each->setDrawTube(false);
        each->setColor(1.0f, 0.5f, 0.0f);
        each->setAlpha(0.75f);
        // A kept segment takes a point's own colour when it is fitted.
        nth(each, 2)->setColor(0.0f, 0.25f, 1.0f, 0.75f);
        each->movePoint(nth(each, 2), 600, -200, 7);
    }
    auto seen = [](Line* drawn, LinePoint* first, LinePoint* last) {
        std::vector<std::array<float, 10>> out;
        for (const auto& l : feedbacklines::capture([&] { drawn->drawRange(0.5f, nullptr, first, last); }))
            out.push_back({l.a[0], l.a[1], l.a[2], l.b[0], l.b[1], l.b[2], l.rgb[0], l.rgb[1], l.rgb[2],
                           l.alpha});
        return out;
    };
    const int ranges[][2] = {{-1, -1}, {1, -1}, {-1, 0}, {0, 1}, {2, 2}, {3, -1}};
    for (const auto& r : ranges) {
        SCOPED_TRACE(::testing::Message() << r[0] << " " << r[1]);
        auto pick = [&](Line* on, int i) { return i < 0 ? nullptr : nth(on, i); };
        const auto strip = seen(kept, pick(kept, r[0]), pick(kept, r[1]));
        EXPECT_EQ(seen(onDemand, pick(onDemand, r[0]), pick(onDemand, r[1])), strip);
        if (r[0] == -1 && r[1] == -1) {
            ASSERT_EQ(strip.size(), 3u);
            EXPECT_EQ(lineEnds(feedbacklines::capture(
                          [&] { onDemand->drawRange(0.5f, nullptr, nullptr, nullptr); })),
                      (std::vector<std::array<float, 4>>{{0, 0, 100, 0}, {100, 0, 100, 100},
                                                         {100, 100, 0, 100}}));
            EXPECT_FLOAT_EQ(strip[2][8], 1.0f);  // the point's own colour
        }
    }
}

TEST_F(LineDrawing, ColourAndAlphaAndBlending) {
    line->setColor(1.0f, 0.5f, 0.0f);
    std::vector<feedbacklines::Line> lines = strip(nullptr, nullptr);
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& l : lines) {
        EXPECT_FLOAT_EQ(l.rgb[0], 1.0f);
        EXPECT_FLOAT_EQ(l.rgb[1], 0.5f);
        EXPECT_FLOAT_EQ(l.rgb[2], 0.0f);
        EXPECT_FLOAT_EQ(l.alpha, 1.0f);
    }
    // Opaque leaves blending as it was.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    line->setAlpha(0.99f);
    lines = strip(nullptr, nullptr);
    EXPECT_NEAR(lines.front().alpha, 0.99f, 1e-3);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    GLint source = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    EXPECT_EQ(source, GL_SRC_ALPHA);
    // The line width is restored.
    GLfloat width = 0;
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_FLOAT_EQ(width, 1.0f);
}

TEST_F(LineDrawing, TheListIsCompiledOncePerRangeAndChange) {
    ASSERT_TRUE(line->usesDisplayList());
    strip(nullptr, nullptr);
    EXPECT_FALSE(line->isStripStale());
    const auto again = strip(nullptr, nullptr);  // from the list
    EXPECT_EQ(again.size(), 3u);
    EXPECT_FALSE(line->isStripStale());
    line->setColor(0, 1, 0);
    EXPECT_TRUE(line->isStripStale());
    EXPECT_FLOAT_EQ(strip(nullptr, nullptr).front().rgb[1], 1.0f);
    strip(point(1), nullptr);  // another range recompiles
    EXPECT_EQ(strip(point(1), nullptr).size(), 2u);
    timeLine.appendPoint(4, -50, 100, 0);
    EXPECT_TRUE(line->isStripStale());
    EXPECT_EQ(strip(nullptr, nullptr).size(), 4u);

    // Without the list every drawing is made afresh.
    line->setUseDisplayList(false);
    EXPECT_EQ(strip(nullptr, nullptr).size(), 4u);
}

TEST_F(LineDrawing, ARemovedPointIsBridged) {
    line->removePoint(point(1));
    EXPECT_EQ(lineEnds(strip(nullptr, nullptr)),
              (std::vector<std::array<float, 4>>{{0, 0, 100, 100}, {100, 100, 0, 100}}));
    line->removePoint(point(2));  // the last: the one before ends there
    EXPECT_EQ(lineEnds(strip(nullptr, nullptr)),
              (std::vector<std::array<float, 4>>{{0, 0, 100, 100}}));
    EXPECT_EQ(line->getElementCount(), 1u);
    line->removePoint(point(0));  // the first: its successor leads
    EXPECT_TRUE(strip(nullptr, nullptr).empty());
    EXPECT_EQ(line->getElementCount(), 0u);
    EXPECT_EQ(point(0)->x, 100);
    LinePoint stranger;
    line->removePoint(&stranger);  // not in the chain: nothing
    line->removePoint(nullptr);
    EXPECT_EQ(point(0)->x, 100);
}

TEST_F(LineDrawing, DrawFollowsItsTimeLineToTheObjectsTime) {
    line->Idle(1.5);
    EXPECT_EQ(lineEnds(feedbacklines::capture([&] { line->Draw(0.0f, nullptr); })),
              (std::vector<std::array<float, 4>>{{0, 0, 100, 0}, {100, 0, 100, 100}}));
    line->Idle(10);
    EXPECT_EQ(feedbacklines::capture([&] { line->Draw(0.0f, nullptr); }).size(), 3u);
}

TEST_F(LineDrawing, PageNamesTheFirstNode) {
    std::ostringstream page;
    line->htmlInfo(page, 3);
    EXPECT_EQ(page.str(), "<h3>Line</h3>First node: 0, 0, 0<br>");
    Line empty;
    std::ostringstream none;
    empty.htmlInfo(none, 1);
    EXPECT_EQ(none.str(), "<h1>Line</h1>");
    EXPECT_TRUE(feedbacklines::capture([&] { empty.drawRange(0.0f, nullptr, nullptr, nullptr); })
                    .empty());
}

TEST_F(LineDrawing, TubesEndAtLastWhileTheStripRunsOnePointPast) {
    line->setDrawTube(true);
    // Below half detail each segment up to last is a tube (with its line);
    // at half detail the strip, one point further, at width 2.
    feedbacklines::Capture tubes =
        feedbacklines::captureAll([&] { line->drawRange(0.49f, nullptr, nullptr, point(1)); });
    EXPECT_EQ(lineEnds(tubes.lines), (std::vector<std::array<float, 4>>{{0, 0, 100, 0}}));
    EXPECT_GT(tubes.polygons, 0);
    feedbacklines::Capture strip =
        feedbacklines::captureAll([&] { line->drawRange(0.5f, nullptr, nullptr, point(1)); });
    EXPECT_EQ(lineEnds(strip.lines),
              (std::vector<std::array<float, 4>>{{0, 0, 100, 0}, {100, 0, 100, 100}}));
    EXPECT_EQ(strip.polygons, 0);
    GLfloat width = 0;
    line->setDrawTube(false);
    EXPECT_EQ(feedbacklines::captureAll([&] { line->drawRange(0.0f, nullptr, nullptr, point(1)); })
                  .polygons,
              0);
    glGetFloatv(GL_LINE_WIDTH, &width);
    EXPECT_EQ(width, 1.0f);  // restored after the strip's 2
}

TEST_F(LineDrawing, ElementColoursNodesAndTimes) {
    // Nodes with numbers that are not finite (sscanf takes "nan" and "inf")
    // or fewer than three numbers are left out with a word; the first would
    // have put the line nowhere.
    kelp::Xml xml("<Object type=\"Line\" label=\"track\" color=\"1 0 0\" startColor=\"0 1 0\" "
                  "drawTube=\"false\"><Node time=\"5\">nan 0 0</Node>"
                  "<Node time=\"20\">3 3 3</Node><Node>bad</Node><Node>1 inf 2</Node>"
                  "<Node time=\"10\" color=\"0 0 1\">1 1 1</Node><Node time=\"-inf\">7 7 7</Node>"
                  "<Node time=\"25\">4 4</Node><Node/><Node time=\"30\">5 5 5</Node></Object>",
                  kelp::Xml::Text);
    auto* read = new Line;
    testing::internal::CaptureStderr();
    read->LoadXML(xml, ".");
    const std::string said = testing::internal::GetCapturedStderr();
    for (const char* named :
         {"track: node \"nan 0 0\" is not three finite numbers; left out",
          "track: node \"1 inf 2\" is not three finite numbers; left out",
          "track: node \"bad\" is not three finite numbers; left out",
          "track: node \"4 4\" is not three finite numbers; left out",
          "track: node \"\" is not three finite numbers; left out",
          "track: node \"7 7 7\" has time=\"-inf\""})
        EXPECT_NE(said.find(named), std::string::npos) << named << " in " << said;
    EXPECT_EQ(read->getPositionAxis(0), 3.0);
    EXPECT_FALSE(read->getDrawTube());
    const float* start = read->getStartColor();
    const float* end = read->getEndColor();
    EXPECT_EQ((std::array<float, 3>{start[0], start[1], start[2]}), (std::array<float, 3>{0, 1, 0}));
    EXPECT_EQ((std::array<float, 3>{end[0], end[1], end[2]}), (std::array<float, 3>{1, 0, 0}));
    // The nodes in file order; the time line orders their times.
    std::vector<double> xs;
    for (LinePoint* p = read->getFirstPoint(); p; p = p->next)
        xs.push_back(p->x);
    EXPECT_EQ(xs, (std::vector<double>{3, 1, 5}));
    ASSERT_NE(read->getTimeLine(), nullptr);
    ASSERT_EQ(read->getTimeLine()->size(), 3u);
    EXPECT_EQ(read->getTimeLine()->nodeAt(0)->point->x, 1.0);
    EXPECT_EQ(read->getTimeLine()->nodeAt(2)->point->x, 5.0);
    LinePoint* first = read->getFirstPoint();
    // The point before each later node gets a capped segment.
    ASSERT_NE(first->segment, nullptr);
    EXPECT_EQ(first->segment->getStartCap(), Segment::ROUND_CAP);
    ASSERT_NE(first->next->segment, nullptr);
    // The point's own colour carries the line's alpha, which follows it.
    LinePoint* coloured = first->next;
    ASSERT_TRUE(coloured->color());
    read->setAlpha(0.25f);
    EXPECT_EQ(coloured->color()[3], 0.25f);
    EXPECT_EQ(coloured->segment->getStartColor(), coloured->color());
    read->release();
}

// --- segments ---

TEST(Segment, AnglesPointTheTubeFromStartToEnd) {
    const struct {
        float end[3];
        float length, heading, pitch;
    } cases[] = {
        {{0, 10, 0}, 10, 0, 0},
        {{10, 0, 0}, 10, -90, 0},
        {{-10, 0, 0}, 10, 90, 0},
        {{0, 0, 10}, 10, 0, 90},
        {{0, 0, 0}, 0, 0, 0},  // no direction: upright
    };
    const float start[3] = {0, 0, 0};
    for (const auto& c : cases) {
        Segment segment;
        segment.setEndpoints(start, c.end);
        EXPECT_FLOAT_EQ(segment.getLength(), c.length);
        EXPECT_NEAR(segment.getHeading(), c.heading, 1e-4);
        EXPECT_NEAR(segment.getPitch(), c.pitch, 1e-4);
    }
}

TEST(Segment, SharedTablesCloseTheRing) {
    Segment segment;
    const float* circle = Segment::circleTable();
    EXPECT_FLOAT_EQ(circle[0], 0.0f);
    EXPECT_FLOAT_EQ(circle[2], 1.0f);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(circle[59 * 3 + c], circle[c]);
    const float* hemisphere = Segment::hemisphereTable();
    EXPECT_FLOAT_EQ(hemisphere[1], 0.0f);                         // lat 0
    EXPECT_NEAR(hemisphere[9 * 3 + 1], -std::sin(81.0 * M_PI / 180.0), 1e-5);  // lat 9
}

class SegmentDrawing : public LineDrawing {};

TEST_F(SegmentDrawing, ALineAndBelowHalfDetailATube) {
    const float white[4] = {1, 1, 1, 1};
    const float width = 2.0f;
    const float start[3] = {0, 0, 0};
    const float end[3] = {0, 100, 0};
    Segment segment;
    segment.setEndpoints(start, end);
    segment.setColors(white, white);
    segment.setRadii(&width, &width, &width, &width);

    feedbacklines::Capture coarse =
        feedbacklines::captureAll([&] { segment.Draw(0.5f, nullptr); });
    EXPECT_EQ(coarse.lines.size(), 1u);
    EXPECT_EQ(coarse.polygons, 0);

    // Step 9: entries 0, 9, ..., 54 and the closing 59: seven side quads.
    feedbacklines::Capture tube = feedbacklines::captureAll([&] { segment.Draw(0.49f, nullptr); });
    EXPECT_EQ(tube.lines.size(), 1u);
    ASSERT_GT(tube.polygons, 0);
    for (const auto& v : tube.polygonVertices) {
        EXPECT_NEAR(std::hypot(v[0], v[2]), width, 0.05f);
        EXPECT_GE(v[1], -0.01f);
        EXPECT_LE(v[1], 100.01f);
    }
    feedbacklines::Capture fine = feedbacklines::captureAll([&] { segment.Draw(0.0f, nullptr); });
    EXPECT_GT(fine.polygons, tube.polygons);

    // Caps add polygons at both ends, rounded ones beyond them.
    segment.setCapStyles(Segment::ROUND_CAP, Segment::FLAT_CAP);
    feedbacklines::Capture capped =
        feedbacklines::captureAll([&] { segment.Draw(0.49f, nullptr); });
    EXPECT_GT(capped.polygons, tube.polygons);
    float lowest = 0;
    for (const auto& v : capped.polygonVertices)
        lowest = std::min(lowest, v[1]);
    EXPECT_NEAR(lowest, -width, 0.05f);
}

}  // namespace
