// AIS targets as a receiver's file of our own sentences makes them: an Ais
// file source polled line by line into the program-wide "AIS_Targets"
// collection of a real scene, one target per MMSI, named by static data;
// reports that place nothing, kept static data, deleted collections and
// targets, and the projection the first report fixes.

#include <gtest/gtest.h>
#include <proj.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "feeds/Ais.h"
#include "feeds/FeedFrame.h"
#include "engine/events/CategoryNodes.h"
#include "engine/scene/ObjectCollection.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/scene/Scene3D.h"
#include "utilities/DottedAddress.h"
#include "engine/view/TimeControl.h"
#include "objects/AisTargets.h"
#include "objects/BasicAisVessel.h"
#include "relationships/ObjectHistory.h"
#include "tests/objects/AisTestSentences.h"
#include "tests/support/TempFolder.h"

namespace {

using namespace ais_test;

class AisTargetsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CategoryNodes::attachToRoot();
        ProjectionSpec::init();
        // One scene for the suite, as the program has one.
        static Scene3D* kept = new Scene3D(0, nullptr);
        scene = kept;
    }
    // Each case starts in a scene without a projection, as a first
    // report gives the scene its own.
    void SetUp() override { scene->setProjection(nullptr, true); }

    // Feeds the sentences through an Ais file source, one poll a line;
    // answers what went to the error stream.
    std::string feed(const std::vector<std::string>& sentences) {
        const auto path = folder.path / ("feed" + std::to_string(files++) + ".txt");
        {
            std::ofstream out(path);
            for (const std::string& s : sentences)
                out << s << "\r\n";
        }
        testing::internal::CaptureStderr();
        {
            Ais source(path);
            for (std::size_t i = 0; i <= sentences.size() + 1; ++i)
                source.poll(false);
        }
        return testing::internal::GetCapturedStderr();
    }

    // A replayed log of one ship's three reports, 10 s apart from the
    // offset, read in one go; answers its target.
    BasicAisVessel* replayThreeReports(int mmsi, const std::string& offset) {
        feed({"@TQTOF," + offset, "@TQTIM,0.000", sentence(positionReport(mmsi, 10.0, 50.0, 50, 900)),
              "@TQTIM,10.000", sentence(positionReport(mmsi, 10.001, 50.0, 50, 900)),
              "@TQTIM,20.000", sentence(positionReport(mmsi, 10.002, 50.0, 50, 900))});
        return AisTargets::findTarget(mmsi);
    }

    static ObjectCollection* collection() { return AisTargets::existingCollection(); }

    static bool inScene(Object* object) {
        ObjectCollection* root = scene->getRoot();
        for (bool empty = root->rewind(); !empty;) {
            for (Object* child = root->currentChild(); child; child = root->nextChild())
                if (child == object)
                    return true;
            break;
        }
        return false;
    }

    static inline Scene3D* scene = nullptr;
    TempFolder folder{"ais"};
    int files = 0;
};

TEST_F(AisTargetsTest, FirstReportMakesOneWireframeTargetLaterReportsMoveIt) {
    const std::string errors = feed({sentence(positionReport(123456789, -70.5, 43.25, 123, 2705)),
                                     sentence(positionReport(123456789, -70.4, 43.3, 123, 2705))});
    EXPECT_EQ(errors, "");
    ObjectCollection* targets = collection();
    ASSERT_NE(targets, nullptr);
    EXPECT_EQ(targets->getName(), "AIS_Targets");
    EXPECT_TRUE(inScene(targets));
    BasicAisVessel* target = AisTargets::findTarget(123456789);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->getName(), "123456789");
    EXPECT_EQ(target->getParent(), targets);
    EXPECT_TRUE(target->isWireframe());
    EXPECT_EQ(target->typeName(), "BasicVessel");
    ASSERT_NE(target->getHistory(), nullptr);
    EXPECT_EQ(target->getHistory()->getSampleCount(), 1u + 0u * 0);  // same scene time: moved
    EXPECT_NEAR(target->longitude, -70.4, 1e-6);
    EXPECT_NEAR(target->latitude, 43.3, 1e-6);
    // 123 and 2705: 12.3 knots and 270.5 degrees; the ship turns along.
    EXPECT_FLOAT_EQ(target->speedOverGround, 12.3f);
    EXPECT_FLOAT_EQ(target->courseOverGround, 270.5f);
    const double* angles = target->getVesselPose()->getAngles(PoseMask::CURRENT | PoseMask::ORIENTATION);
    EXPECT_NEAR(angles[1], 270.5, 1e-4);
    EXPECT_NEAR(target->getCourseMadeGood()->getScale(PoseMask::CURRENT | PoseMask::SCALE), 123.0, 1e-3);
    const double* at = target->getVesselPose()->getPosition(PoseMask::CURRENT | PoseMask::POSITION);
    EXPECT_DOUBLE_EQ(at[0], target->x);
    EXPECT_DOUBLE_EQ(at[1], target->y);
    // An unbound telemetry socket gives nothing.
    target->Idle(0.0);
    EXPECT_EQ(target->getHistory()->getSampleCount(), 1u);
}

TEST_F(AisTargetsTest, ReportsAtLaterTimesAddSamplesNotTargets) {
    const std::size_t before = collection() ? collection()->childCount() : 0;
    feed({sentence(positionReport(200000001, 10.0, 50.0, 50, 900))});
    BasicAisVessel* target = AisTargets::findTarget(200000001);
    ASSERT_NE(target, nullptr);
    // Samples carry the report time; recorded again a second later.
    target->setPositionTime(target->x, target->y, 0.0, target->reportTime + 1.0, -1.0f);
    feed({sentence(positionReport(200000001, 10.001, 50.0, 50, 900))});
    EXPECT_EQ(AisTargets::findTarget(200000001), target);
    EXPECT_EQ(collection()->childCount(), before + 1);
    EXPECT_GE(target->getHistory()->getSampleCount(), 2u);
}

TEST_F(AisTargetsTest, AReplayedLogsReportsTakeTheTimesItHeardThem) {
    // Read in one go (as a jump forward reads them), at a scene time far
    // from the log's: each report keeps the time of its record, and the
    // target's track runs through them as heard.
    BasicAisVessel* target = replayThreeReports(400000001, "1000.0");
    ASSERT_NE(target, nullptr);
    ObjectHistory* track = target->getHistory();
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->getSampleCount(), 3u);
    EXPECT_EQ(track->getStartTime(), 1000.0);
    EXPECT_EQ(track->getEndTime(), 1020.0);
    EXPECT_EQ(target->reportTime, 1020.0);
    double middle[3], first[3], last[3];
    ASSERT_TRUE(track->getPositionAt(1000.0, first));
    ASSERT_TRUE(track->getPositionAt(1010.0, middle));
    ASSERT_TRUE(track->getPositionAt(1020.0, last));
    EXPECT_GT(middle[0], first[0]);
    EXPECT_GT(last[0], middle[0]);
    // Without time records a report takes the scene time, as a live feed's.
    feed({sentence(positionReport(400000002, 10.0, 50.0, 50, 900))});
    ASSERT_NE(AisTargets::findTarget(400000002), nullptr);
    EXPECT_EQ(AisTargets::findTarget(400000002)->reportTime, TimeControl::getTime());
}

TEST_F(AisTargetsTest, OutsideItsReportsATargetStandsAtTheNearestOne) {
    // A log read ahead of the time: the target follows its track to any
    // time, and before its first report or after its last it stands there,
    // not where an earlier time left it.
    BasicAisVessel* target = replayThreeReports(400000003, "2000.0");
    ASSERT_NE(target, nullptr);
    ObjectHistory* track = target->getHistory();
    ASSERT_NE(track, nullptr);
    double first[3], middle[3], last[3];
    ASSERT_TRUE(track->getPositionAt(2000.0, first));
    ASSERT_TRUE(track->getPositionAt(2010.0, middle));
    ASSERT_TRUE(track->getPositionAt(2020.0, last));
    const auto place = [&] {
        return target->getVesselPose()->getPosition(PoseMask::CURRENT | PoseMask::POSITION);
    };
    const struct {
        double time;
        const double* expected;
    } steps[] = {{2010.0, middle}, {2025.0, last}, {2010.0, middle}, {1990.0, first},
                 {2010.0, middle}, {2500.0, last}};
    for (const auto& step : steps) {
        target->Idle(step.time);
        EXPECT_DOUBLE_EQ(place()[0], step.expected[0]) << "at " << step.time;
        EXPECT_DOUBLE_EQ(place()[1], step.expected[1]) << "at " << step.time;
    }
}

TEST_F(AisTargetsTest, StaticDataNameTheTargetOnceAndWaitForAnUnseenShip) {
    feed({sentence(positionReport(300000001, 5.0, 52.0, 10, 100)),
          sentence(staticData(300000001, "PD1234", "NORTH STAR [X]", "ROTTERDAM $Y"))});
    BasicAisVessel* target = AisTargets::findTarget(300000001);
    ASSERT_NE(target, nullptr);
    EXPECT_STREQ(target->getCallSign(), "PD1234");
    EXPECT_STREQ(target->getAisName(), "NORTH STAR [X]");
    EXPECT_STREQ(target->getDestination(), "ROTTERDAM $Y");
    const char* name = target->getAisName();
    feed({sentence(staticData(300000001, "PD1234", "NORTH STAR [X]", "ROTTERDAM $Y"))});
    EXPECT_EQ(target->getAisName(), name);
    const std::vector<std::string> lines = target->infoLines();
    EXPECT_EQ(lines[1], "AIS Nam:NORTH STAR [X]\n");
    EXPECT_EQ(lines[2], "MMSI:\t300000001\n");

    // Heard first through static data: kept, applied at the first report.
    feed({sentence(staticData(300000002, "AB12", "LATE COMER", "OSLO"))});
    EXPECT_EQ(AisTargets::findTarget(300000002), nullptr);
    EXPECT_GE(AisTargets::pendingCount(), 1u);
    const std::size_t pending = AisTargets::pendingCount();
    feed({sentence(positionReport(300000002, 5.0, 52.0, 10, 100))});
    BasicAisVessel* late = AisTargets::findTarget(300000002);
    ASSERT_NE(late, nullptr);
    EXPECT_STREQ(late->getAisName(), "LATE COMER");
    EXPECT_STREQ(late->getDestination(), "OSLO");
    EXPECT_EQ(AisTargets::pendingCount(), pending - 1);
}

TEST_F(AisTargetsTest, TheKeptStaticDataAreBounded) {
    std::vector<std::string> many;
    for (std::size_t i = 0; i < AisTargets::pendingCapacity + 10; ++i)
        many.push_back(sentence(staticData(400000000 + static_cast<int>(i), "C", "N", "D")));
    feed(many);
    EXPECT_LE(AisTargets::pendingCount(), AisTargets::pendingCapacity);
    // The oldest made room; the newest is kept.
    feed({sentence(positionReport(400000000, 1, 1, 0, 0)),
          sentence(positionReport(400000000 + static_cast<int>(AisTargets::pendingCapacity) + 9, 1, 1, 0, 0))});
    EXPECT_EQ(AisTargets::findTarget(400000000)->getAisName(), nullptr);
    EXPECT_STREQ(
        AisTargets::findTarget(400000000 + static_cast<int>(AisTargets::pendingCapacity) + 9)->getAisName(), "N");
}

TEST_F(AisTargetsTest, KeptStaticDataMakeRoomOldestFirstAfterShipsCameAndWent) {
    AisTargets::forgetAll();
    const int again = 700000000;
    // Kept, then taken by the ship's first report; the ship is deleted and
    // its static data are kept anew, now behind every other waiting ship.
    feed({sentence(staticData(again, "C", "FIRST", "D")), sentence(positionReport(again, 1, 1, 0, 0))});
    ASSERT_NE(AisTargets::findTarget(again), nullptr);
    AisTargets::findTarget(again)->markForDeletion();
    collection()->removeObject();
    std::vector<std::string> waiting;
    for (int i = 1; i < static_cast<int>(AisTargets::pendingCapacity); ++i)
        waiting.push_back(sentence(staticData(again + i, "C", "N", "D")));
    waiting.push_back(sentence(staticData(again, "C", "SECOND", "D")));
    feed(waiting);
    ASSERT_EQ(AisTargets::pendingCount(), AisTargets::pendingCapacity);
    // One more waiting ship: the oldest waiting one makes room, not the
    // ship kept last.
    feed({sentence(staticData(again + static_cast<int>(AisTargets::pendingCapacity), "C", "N", "D")),
          sentence(positionReport(again, 1, 1, 0, 0)), sentence(positionReport(again + 1, 1, 1, 0, 0))});
    ASSERT_NE(AisTargets::findTarget(again), nullptr);
    EXPECT_STREQ(AisTargets::findTarget(again)->getAisName(), "SECOND");
    EXPECT_EQ(AisTargets::findTarget(again + 1)->getAisName(), nullptr);
}

TEST_F(AisTargetsTest, BaseStationsAreSilentOtherTypesAreNamed) {
    const std::size_t before = AisTargets::targetCount();
    std::string errors = feed({sentence(baseStation(3669999))});
    EXPECT_EQ(errors, "");
    EXPECT_EQ(AisTargets::targetCount(), before);
    errors = feed({sentence(binaryBroadcast(3669999))});
    EXPECT_NE(errors.find("aisType = 8\n"), std::string::npos) << "[" << errors << "]";
    EXPECT_EQ(AisTargets::targetCount(), before);
}

TEST_F(AisTargetsTest, UnavailablePositionsPlaceNothingAndUnavailableValuesKeepTheOld) {
    const std::size_t before = AisTargets::targetCount();
    feed({sentence(positionReport(500000001, 10.0, 91.0, 10, 100)),
          sentence(positionReport(500000002, 181.0, 10.0, 10, 100)),
          sentence(positionReport(500000003, -200.0, -95.0, 10, 100))});
    EXPECT_EQ(AisTargets::targetCount(), before);
    feed({sentence(positionReport(500000004, 10.0, 10.0, 55, 1234)),
          sentence(positionReport(500000004, 10.0, 10.001, 1023, 3600))});
    BasicAisVessel* target = AisTargets::findTarget(500000004);
    ASSERT_NE(target, nullptr);
    EXPECT_FLOAT_EQ(target->speedOverGround, 5.5f);
    EXPECT_FLOAT_EQ(target->courseOverGround, 123.4f);
    EXPECT_NEAR(target->latitude, 10.001, 1e-6);  // the position itself moved
}

TEST_F(AisTargetsTest, DeletedTargetsAndCollectionsAreMadeAnewByTheNextReport) {
    feed({sentence(positionReport(600000001, 3.0, 51.0, 10, 100))});
    BasicAisVessel* target = AisTargets::findTarget(600000001);
    ASSERT_NE(target, nullptr);
    Watch<BasicAisVessel> first(target);
    // As `tq deleteobject` and the next idle pass do.
    target->markForDeletion();
    EXPECT_EQ(AisTargets::findTarget(600000001), nullptr);
    collection()->removeObject();
    EXPECT_FALSE(first);
    feed({sentence(positionReport(600000001, 3.0, 51.0, 10, 100))});
    ASSERT_NE(AisTargets::findTarget(600000001), nullptr);

    ObjectCollection* old = collection();
    Watch<ObjectCollection> oldWatch(old);
    old->markForDeletion();
    EXPECT_EQ(collection(), nullptr);
    scene->getRoot()->removeObject();
    EXPECT_FALSE(oldWatch);
    EXPECT_EQ(AisTargets::findTarget(600000001), nullptr);
    feed({sentence(positionReport(600000001, 3.0, 51.0, 10, 100))});
    ASSERT_NE(collection(), nullptr);
    EXPECT_TRUE(inScene(collection()));
    EXPECT_EQ(collection()->childCount(), 1);
    EXPECT_NE(AisTargets::findTarget(600000001), nullptr);
}

TEST_F(AisTargetsTest, TheFirstReportFixesTheProjectionEvenFromTheOwnShip) {
    const auto path = folder.path / "own.txt";
    {
        std::ofstream out(path);
        out << sentence(positionReport(700000001, -70.5, 43.0, 0, 0), true) << "\r\n"
            << sentence(positionReport(700000002, -64.5, 43.0, 0, 0)) << "\r\n";
    }
    Ais source(path);
    source.poll(false);
    EXPECT_EQ(AisTargets::findTarget(700000001), nullptr);  // the own ship is no target
    source.poll(false);
    BasicAisVessel* target = AisTargets::findTarget(700000002);
    ASSERT_NE(target, nullptr);
    // Zone 19 of the first report, not zone 20 of this one.
    double x = 0, y = 0;
    ASSERT_TRUE(ProjectionSpec::utmZone(19)->apply(-64.5, 43.0, x, y));
    EXPECT_NEAR(target->x, x, 1e-3);
    EXPECT_NEAR(target->y, y, 1e-3);
}

// A first report on 180 E, the edge of zones 60 and 1, makes zone 60: that
// ship and one across the date line are placed. A frame the projection
// library refuses places nothing and is not kept: once the scene has a
// frame that can be made, the next position is placed in it.
TEST_F(AisTargetsTest, EveryReportIsPlacedFrom180EastAndAfterARefusedFrame) {
    const auto path = folder.path / "edge.txt";
    {
        std::ofstream out(path);
        out << sentence(positionReport(710000001, 180.0, -17.5, 0, 0)) << "\r\n"
            << sentence(positionReport(710000002, -179.9, -17.5, 0, 0)) << "\r\n";
    }
    ProjectionSpec south("", false);
    south.setParameters(ProjectionSpec::UTM, 177.0, -1.0, 0, 0);
    {
        Ais source(path);
        source.poll(false);
        source.poll(false);
        for (int mmsi : {710000001, 710000002}) {
            BasicAisVessel* target = AisTargets::findTarget(mmsi);
            ASSERT_NE(target, nullptr) << mmsi;
            double x = 0, y = 0;
            ASSERT_TRUE(south.apply(target->longitude, target->latitude, x, y));
            EXPECT_NEAR(target->x, x, 1e-3) << mmsi;
            EXPECT_NEAR(target->y, y, 1e-3) << mmsi;
        }
    }

    // A feed's frame (the AIS source's and the GPS's): the scene's
    // projection, refused by the library, places nothing and is not kept.
    ProjectionSpec refused("", false);
    refused.setParameters(ProjectionSpec::MERCATOR, NAN, 0, 0, 0);
    ASSERT_EQ(scene->setProjection(&refused, true), 0);
    FeedFrame frame;
    double x = 0, y = 0;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(frame.project(10.0, 50.0, x, y));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(frame.get(), nullptr);
    ASSERT_EQ(scene->setProjection(ProjectionSpec::utmZone(32), true), 0);
    ASSERT_TRUE(frame.project(10.5, 50.0, x, y));
    EXPECT_EQ(frame.get(), ProjectionSpec::utmZone(32));
    double ex = 0, ey = 0;
    ASSERT_TRUE(ProjectionSpec::utmZone(32)->apply(10.5, 50.0, ex, ey));
    EXPECT_EQ(x, ex);
    EXPECT_EQ(y, ey);
    scene->setProjection(nullptr, true);
}

// A first report in a scene without a projection gives the scene its
// frame: the zone of that report in its hemisphere (off Santos, zone 23
// south), where PROJ puts the targets. From then on the scene refuses
// another projection, and every other feed takes that frame. North of the
// equator the zone is the catalogue's, as the zone data choose.
TEST_F(AisTargetsTest, TheFirstReportGivesItsFrameToASceneWithoutOne) {
    feed({sentence(positionReport(720000001, -45.2, -25.0, 0, 0)),
          sentence(positionReport(720000002, -45.1, -25.05, 0, 0))});
    ProjectionSpec* south = ProjectionSpec::utmZone(23, true);
    ASSERT_EQ(scene->getCurrentProjection(), south);
    EXPECT_STREQ(scene->getProjectionName(), "UTM.ZONE23S");
    PJ_CONTEXT* context = proj_context_create();
    PJ* utm = proj_create(context, "+proj=utm +zone=23 +south +ellps=WGS84");
    ASSERT_NE(utm, nullptr);
    for (int mmsi : {720000001, 720000002}) {
        BasicAisVessel* target = AisTargets::findTarget(mmsi);
        ASSERT_NE(target, nullptr) << mmsi;
        const PJ_XY expected =
            proj_trans(utm, PJ_FWD, proj_coord(proj_torad(target->longitude), proj_torad(target->latitude), 0, 0)).xy;
        EXPECT_NEAR(target->x, expected.x, 0.05) << mmsi;
        EXPECT_NEAR(target->y, expected.y, 0.05) << mmsi;
    }
    proj_destroy(utm);
    proj_context_destroy(context);

    ProjectionSpec* north = dynamic_cast<ProjectionSpec*>(DottedAddress::root()->findItem(".PROJECTION.POLAR.NORTH"));
    ASSERT_NE(north, nullptr);
    EXPECT_EQ(scene->setProjection(north, false), 1);
    EXPECT_EQ(scene->getCurrentProjection(), south);
    FeedFrame other;
    double x = 0, y = 0;
    ASSERT_TRUE(other.project(10.0, 50.0, x, y));
    EXPECT_EQ(other.get(), south);

    scene->setProjection(nullptr, true);
    FeedFrame edge;
    ASSERT_TRUE(edge.project(-72.05, 10.0, x, y));
    EXPECT_EQ(edge.get(), ProjectionSpec::utmZone(18));
    EXPECT_EQ(scene->getCurrentProjection(), ProjectionSpec::utmZone(18));
    scene->setProjection(nullptr, true);
}

TEST_F(AisTargetsTest, TargetsKeepTheirOrderAndAreFoundByMmsi) {
    for (int mmsi : {800000003, 800000001, 800000002})
        feed({sentence(positionReport(mmsi, 1.0, 1.0, 0, 0))});
    ObjectCollection* targets = collection();
    std::vector<std::string> names;
    targets->rewind();
    for (Object* child = targets->currentChild(); child; child = targets->nextChild())
        names.push_back(child->getName());
    ASSERT_GE(names.size(), 3u);
    const std::vector<std::string> last(names.end() - 3, names.end());
    EXPECT_EQ(last, (std::vector<std::string>{"800000003", "800000001", "800000002"}));
    for (int mmsi : {800000003, 800000001, 800000002})
        EXPECT_EQ(AisTargets::findTarget(mmsi)->mmsi, mmsi);
}

}  // namespace
