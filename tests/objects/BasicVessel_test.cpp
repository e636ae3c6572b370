// The basic vessel as the scene meets it: scene elements and keyword
// files, Position samples, lock points, the course made good, telemetry
// datagrams over UDP on the loopback, the bounded live history, its
// information lines, and what it draws on a real GL context (GL feedback).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "engine/events/CategoryNodes.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/PoseRecord.h"
#include "engine/base/ProgramWide.h"
#include "engine/view/Window3D.h"
#include "kelp/Socket.h"
#include "kelp/Xml.h"
#include "ledgerline/RepeatLimiter.h"
#include "objects/BasicVessel.h"
#include "relationships/ObjectHistory.h"
#include "relationships/PosableStateLock.h"
#include "tests/objects/ObjectsTestSupport.h"
#include "tests/support/TempFolder.h"
#include "utilities/DottedAddress.h"
// After the engine's headers: X11's macros would clash with them.
#include "tests/wq/OffscreenGL.h"

namespace {

// Builds vessels from scene XML, a keyword file or plain construction, feeds them positions, and
// reads back geometry, history, locks, texts and drawn faces. The Vessels fixture goes through the
// type registry. VesselDrawing constructs the vessel itself, runs Draw in GL feedback mode and
// reduces the result to counts and bounding boxes. Telemetry sent to a vessel's port waits there
// until Idle() takes it, so tests send first and idle afterwards. Tests own their vessels and
// delete them, and those that change a program-wide setting put the old value back.
constexpr std::uint32_t OWN_POSITION = 0x803F00;

class Vessels : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CategoryNodes::attachToRoot(); }

    // A vessel made by the registry and loaded from the scene element.
    static BasicVessel* loadElement(const std::string& element) {
        // The element is wrapped in a root of its own, and childNode() steps from that root to the
        // Object element, which is where LoadXML starts reading. LoadXML answers the vessel itself
        // on success. The EXPECT checks do not stop the helper, so the null test keeps a failed
        // creation from being dereferenced, and the caller then gets null.
        kelp::Xml xml("<TQ>" + element + "</TQ>", kelp::Xml::Text);
        EXPECT_TRUE(xml.hasDoc());
        EXPECT_TRUE(xml.childNode());
        auto* vessel = dynamic_cast<BasicVessel*>(ObjectTypeRegistry::create("BasicVessel"));
        EXPECT_NE(vessel, nullptr);
        if (vessel) {
            EXPECT_EQ(vessel->LoadXML(xml, "/tmp"), vessel);
        }
        return vessel;
    }

    // Needs a vessel that already has a history: getHistory() is null until a first sample has
    // been taken.
    static ObjectHistory::Sample sample(BasicVessel* vessel, std::size_t i) {
        return vessel->getHistory()->getSample(i);
    }

    // A UDP port nobody uses at the moment.
    static int freePort() {
        kelp::UDPSocket probe;
        // Port 0 lets the system choose a free port, which is then read back from the bound
        // socket. The probe is local to this function, so the port is not reserved for the caller.
        // The telemetry tests therefore check getTelemetryPort() after loading, before they send
        // anything.
        probe.Bind(kelp::Socket::Address("127.0.0.1", 0));
        kelp::Socket::Address local;
        probe.GetLocalAddress(local);
        return local.GetPort();
    }

    static void sendFrom(const char* host, int port, const std::string& text) {
        kelp::UDPSocket sender;
        sender.Bind(kelp::Socket::Address(host, 0));
        sender.SendTo(text.data(), text.size(), kelp::Socket::Address("127.0.0.1", port));
    }
};

TEST_F(Vessels, RegisteredAsBasicVesselWithItsExtensionBeforeLaterTypes) {
    ObjectTypeInfo* type = ObjectTypeRegistry::findType("BasicVessel");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->extension, "bvessel");
    EXPECT_EQ(type->menu, ObjectTypeRegistry::standardMenu);
    EXPECT_EQ(ObjectTypeRegistry::findTypeByExtension(".bvessel"), type);
    ObjectTypeInfo* const* types = ObjectTypeRegistry::getRegisteredTypes();
    const int count = ObjectTypeRegistry::getRegisteredTypeCount();
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(types[i]->name);
    // A missing type gives an index equal to count. That makes the check on ObjectCollection fail
    // if it is not registered, while the two later types are compared only when they are present.
    const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_LT(at("ObjectCollection"), at("BasicVessel"));
    if (at("DynamicTides") < count) {
        EXPECT_LT(at("BasicVessel"), at("DynamicTides"));
    }
    if (at("Zelk") < count) {
        EXPECT_LT(at("BasicVessel"), at("Zelk"));
    }
}

TEST_F(Vessels, GeometryFromDefaultsAndNudgeAndTheCourseMadeGoodAtTheBow) {
    BasicVessel* plain = loadElement("<Object type=\"BasicVessel\" label=\"a\"/>");
    // The bridge stands at a quarter of the hull end plus the nudge: 95 / 4 = 23.75 here, and 120
    // / 4 + 10 = 40 for the nudged vessel below. The hull end is the stern's 20 plus the hull
    // length, so a length of 100 gives 120.
    EXPECT_FLOAT_EQ(plain->getSternEnd(), 20.0f);
    EXPECT_FLOAT_EQ(plain->getHullEnd(), 95.0f);
    EXPECT_FLOAT_EQ(plain->getBridgePosition(), 23.75f);
    EXPECT_FLOAT_EQ(plain->getCmgDistance(), 105.0f);
    const double* bow = plain->getCourseMadeGood()->getPosition(OWN_POSITION);
    EXPECT_DOUBLE_EQ(bow[1], 105.0);
    EXPECT_EQ(plain->getCourseMadeGoodLock()->getLockMask() & BasicVessel::LOCK_POINT_MASK,
              BasicVessel::LOCK_POINT_MASK);
    EXPECT_EQ(plain->getCourseMadeGoodLock()->getTarget(-1), plain->getCourseMadeGood());
    delete plain;

    BasicVessel* nudged = loadElement(
        "<Object type=\"BasicVessel\" bridge_nudge=\"10\" hull_size=\"30 100 0\" bow_size=\"4 10 2\"/>");
    EXPECT_FLOAT_EQ(nudged->getPartWidth(BasicVessel::HULL), 30.0f);
    EXPECT_FLOAT_EQ(nudged->getHullEnd(), 120.0f);
    EXPECT_FLOAT_EQ(nudged->getBridgePosition(), 40.0f);
    // The nudge moves the bridge alone. This distance fits hull length plus bow length, 100 + 10.
    EXPECT_FLOAT_EQ(nudged->getCmgDistance(), 110.0f);
    delete nudged;
}

TEST_F(Vessels, KeywordFileSetsSizesAndReadsMissingFieldsAsZero) {
    TempFolder folder("bvessel");
    const auto path = folder.path / "ship.bvessel";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before Load() opens it. HULL_SIZE has only two of its three fields, and the missing height
    // must read as 0 instead of keeping its default.
    std::ofstream(path) << "BEGIN BASICVESSEL 1.0\nHULL_SIZE 30 100\nBRIDGE_SIZE 8 12 6\nSHADOW 1\n";
    Object* object = ObjectTypeRegistry::createByExtension(".bvessel");
    auto* vessel = dynamic_cast<BasicVessel*>(object);
    ASSERT_NE(vessel, nullptr);
    vessel->setFileName(path);
    ASSERT_EQ(vessel->Load(), 0);
    EXPECT_FLOAT_EQ(vessel->getPartWidth(BasicVessel::HULL), 30.0f);
    EXPECT_FLOAT_EQ(vessel->getPartLength(BasicVessel::HULL), 100.0f);
    EXPECT_FLOAT_EQ(vessel->getPartHeight(BasicVessel::HULL), 0.0f);
    EXPECT_FLOAT_EQ(vessel->getPartLength(BasicVessel::BRIDGE), 12.0f);
    EXPECT_FLOAT_EQ(vessel->getHullEnd(), 120.0f);
    EXPECT_FLOAT_EQ(vessel->getBridgePosition(), 30.0f);
    delete vessel;
}

TEST_F(Vessels, PositionSamplesTakeHeadingsAltitudesAndOrientationsInDocumentOrder) {
    BasicVessel* vessel = loadElement(
        "<Object type=\"BasicVessel\">"
        "<Position position=\"10 0 0\" time=\"1\"/>"
        "<Position position=\"10 10 0\" time=\"2\" pitch=\"4\"/>"
        "<Position position=\"30 30 0\" time=\"3\" orientation=\"1 2 3\"/>"
        "<Position position=\"0 10 -2\" time=\"4\" altitude=\"5\"/>"
        "<Position position=\"0 10 -2\" time=\"5\"/>"
        "<Position position=\"5 5 5\" time=\"6\" heading=\"33\" roll=\"7\"/>"
        "</Object>");
    ObjectHistory* history = vessel->getHistory();
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->getSampleCount(), 6u);
    struct Expected {
        double heading, pitch, roll;
        float value;
    };
    // Derived headings are atan2(dx, dy) in degrees, so 0 points along +y: (0, 0) to (10, 0) gives
    // 90, and (10, 10) to (0, 10) gives -90. The pitch of 4 from the second sample is carried on
    // to the fourth, fifth and sixth, while the 2 from the full orientation is not. An altitude is
    // not carried either: the value returns to -1 in the sample after the 5.
    const Expected expected[] = {
        {90.0, 0, 0, -1.0f},   // bearing from (0, 0)
        {0.0, 4, 0, -1.0f},    // from the first; pitch given
        {3.0, 2, 1, -1.0f},    // roll, pitch, heading as given
        {-90.0, 4, 0, 5.0f},   // from (10, 10): the oriented one is skipped
        {0.0, 4, 0, -1.0f},    // the same place: atan2 of two zeros
        {33.0, 4, 7, -1.0f},   // heading and roll given, pitch carried
    };
    for (std::size_t i = 0; i < 6; ++i) {
        // The helper returns a copy, and binding it to a const reference keeps that copy alive for
        // the whole pass of the loop.
        const ObjectHistory::Sample& s = sample(vessel, i);
        EXPECT_NEAR(s.orientation.o2, expected[i].heading, 1e-9) << i;
        EXPECT_NEAR(s.orientation.o1, expected[i].pitch, 1e-9) << i;
        EXPECT_NEAR(s.orientation.o3, expected[i].roll, 1e-9) << i;
        EXPECT_FLOAT_EQ(s.value, expected[i].value) << i;
        EXPECT_DOUBLE_EQ(s.time, double(i + 1)) << i;
    }
    // Shown only within its history's span once it has samples.
    vessel->Idle(1000.0);
    EXPECT_TRUE(vessel->isOutsideTimeWindow());
    delete vessel;

    // Without samples there is no span to be outside of, so the same late time leaves this vessel
    // shown.
    BasicVessel* empty = loadElement("<Object type=\"BasicVessel\"/>");
    empty->Idle(1000.0);
    EXPECT_FALSE(empty->isOutsideTimeWindow());
    EXPECT_EQ(empty->getHistory(), nullptr);
    delete empty;
}

TEST_F(Vessels, SamplesWithoutPositionOrTimeOrWithNonFiniteValuesAreSkipped) {
    // Each of the first six elements spoils one thing only: no position, no time, or a non-finite
    // position, time, orientation or altitude. This way a check that went missing would show up as
    // an extra sample.
    BasicVessel* vessel = loadElement(
        "<Object type=\"BasicVessel\">"
        "<Position time=\"1\"/>"
        "<Position position=\"1 2 3\"/>"
        "<Position position=\"1 nan 3\" time=\"2\"/>"
        "<Position position=\"1 2 3\" time=\"inf\"/>"
        "<Position position=\"1 2 3\" time=\"3\" orientation=\"0 nan 0\"/>"
        "<Position position=\"1 2 3\" time=\"4\" altitude=\"-inf\"/>"
        "<Position position=\"0 5 0\" time=\"5\"/>"
        "</Object>");
    ASSERT_NE(vessel->getHistory(), nullptr);
    ASSERT_EQ(vessel->getHistory()->getSampleCount(), 1u);
    EXPECT_DOUBLE_EQ(sample(vessel, 0).time, 5.0);
    // The skipped ones did not move the last position: bearing from (0, 0).
    EXPECT_NEAR(sample(vessel, 0).orientation.o2, 0.0, 1e-9);
    delete vessel;
}

// How the points follow is seen in the Tcl tests, where the main window
// lets locks deliver their changes.
TEST_F(Vessels, LockPointsAreMadeAtTheirOffsetsAndReplacedCleanly) {
    BasicVessel* vessel = loadElement(
        "<Object type=\"BasicVessel\" gps_offset=\"0 10 0\" bridge_offset=\"0 50 20\" "
        "stern_offset=\"0 -40 0\"/>");
    PosableStateBase* gps = vessel->getGpsPoint();
    ASSERT_NE(gps, nullptr);
    ASSERT_NE(vessel->getBridgePoint(), nullptr);
    EXPECT_EQ(gps->getAddress()->getName(), "GPS");
    EXPECT_EQ(vessel->getGpsLock()->getAddress()->getName(), "lockFromGPS");
    // The antenna drives the vessel; the vessel drives the others.
    EXPECT_EQ(vessel->getGpsLock()->getOwner(-1), gps);
    EXPECT_EQ(vessel->getGpsLock()->getTarget(-1), vessel->getVesselPose());
    EXPECT_EQ(vessel->getBridgeLock()->getOwner(-1), vessel->getVesselPose());
    EXPECT_EQ(vessel->getSternLock()->getTarget(-1), vessel->getSternPoint());
    EXPECT_NEAR(gps->getPosition(OWN_POSITION)[1], 10.0, 1e-9);
    const double* bridge = vessel->getBridgePoint()->getPosition(OWN_POSITION);
    EXPECT_NEAR(bridge[1], 50.0, 1e-9);
    EXPECT_NEAR(bridge[2], 20.0, 1e-9);
    EXPECT_NEAR(vessel->getSternPoint()->getPosition(OWN_POSITION)[1], -40.0, 1e-9);

    // Made again, the point and lock it replaces are removed first.
    Watch<PosableStateBase> oldPoint(gps);
    Watch<PosableStateLock> oldLock(vessel->getGpsLock());
    const float offset[3] = {1, 2, 3};
    vessel->setLockPoints(offset);
    EXPECT_FALSE(oldPoint);
    EXPECT_FALSE(oldLock);
    const double* made = vessel->getGpsPoint()->getPosition(OWN_POSITION);
    EXPECT_NEAR(made[0], 1.0, 1e-9);
    EXPECT_NEAR(made[2], 3.0, 1e-9);
    // Taken after the points were made again, to show that deleting the vessel also removes a
    // point it drives.
    Watch<PosableStateBase> bridgeWatch(vessel->getBridgePoint());
    delete vessel;
    EXPECT_FALSE(bridgeWatch);
}

TEST_F(Vessels, CourseAndSpeedFromTheWakeUntilSetAndTheAisTexts) {
    BasicVessel* vessel = loadElement("<Object type=\"BasicVessel\"/>");
    PosableStateBase* pose = vessel->getVesselPose();
    // Five moves of 2 units each leave a wake with even steps, and the course-made-good scale
    // follows that step: 2.0. Once setSpeed is called the scale comes from the speed instead, at
    // ten times its value: 12.3 gives 123.
    for (int i = 1; i <= 5; ++i)
        pose->setPositionXYZ(2.0 * i, 0, 0, OWN_POSITION);
    PosableStateBase* cmg = vessel->getCourseMadeGood();
    EXPECT_NEAR(cmg->getScale(PoseMask::CURRENT | PoseMask::SCALE), 2.0, 1e-6);
    vessel->setCourse(270.5f, true);
    EXPECT_NEAR(cmg->getAngles(PoseMask::CURRENT | PoseMask::ORIENTATION)[1], 270.5, 1e-4);
    EXPECT_NEAR(pose->getAngles(PoseMask::CURRENT | PoseMask::ORIENTATION)[1], 270.5, 1e-4);
    vessel->setSpeed(12.3f);
    EXPECT_NEAR(cmg->getScale(PoseMask::CURRENT | PoseMask::SCALE), 123.0, 1e-4);

    vessel->setName("Ship");
    std::vector<std::string> lines = vessel->infoLines();
    // The speed and course lines are copied from the result itself, so the comparison checks the
    // other four lines exactly. Those two are then tested by their beginnings only. The 10 in the
    // position line is the last of the five moves, 2 * 5.
    const std::vector<std::string> plain = {"Type:\tBasicVessel\n", "Name:\tShip\n",
                                            lines[2],                lines[3],
                                            "Last Pos:10.000000, 0.000000, 0.000000\n",
                                            "--------------------\n"};
    EXPECT_EQ(lines, plain);
    EXPECT_EQ(lines[2].rfind("SOG:\t", 0), 0u);
    EXPECT_EQ(lines[3].rfind("COG:\t270.5", 0), 0u);

    vessel->setAisName("QUEEN [x] $y");
    const char* before = vessel->getAisName();
    vessel->setAisName("QUEEN [x] $y");
    // This compares the addresses, not the characters: setting equal text must keep the stored
    // string where it is, so a pointer handed out earlier still holds.
    EXPECT_EQ(vessel->getAisName(), before);  // equal text: left alone
    vessel->setCallSign("CALL");
    vessel->setDestination("PORT");
    // A null call sign is ignored, and CALL is still expected in the lines below.
    vessel->setCallSign(nullptr);
    vessel->setFileName("/tmp/a ship.bvessel");
    lines = vessel->infoLines();
    // The six plain lines plus AIS name, call sign, destination and file. With an AIS name present
    // the vessel's own name moves to the MMSI line.
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[1], "AIS Nam:QUEEN [x] $y\n");
    EXPECT_EQ(lines[2], "MMSI:\tShip\n");
    EXPECT_EQ(lines[3], "Callsgn:CALL\n");
    EXPECT_EQ(lines[4], "Dest.:\tPORT\n");
    EXPECT_EQ(lines[7], "File:\t/tmp/a ship.bvessel\n");
    delete vessel;
}

TEST_F(Vessels, TelemetryFromThePeerIsTakenOthersAndOversizedOnesDropped) {
    const int port = freePort();
    BasicVessel* vessel = loadElement("<Object type=\"BasicVessel\" label=\"tele\" telemetryPort=\"" +
                                      std::to_string(port) + "\"/>");
    ASSERT_EQ(vessel->getTelemetryPort(), port);
    vessel->Idle(0.0);  // nothing waiting
    EXPECT_EQ(vessel->getHistory(), nullptr);

    sendFrom("127.0.0.1", port,
             "<T><Position position=\"0 10 0\" time=\"1\"/><Other/>"
             "<Position position=\"10 10 0\" time=\"2\" heading=\"45\"/></T>");
    testing::internal::CaptureStderr();
    sendFrom("127.0.0.2", port, "<T><Position position=\"5 5 0\" time=\"3\"/></T>");
    sendFrom("127.0.0.2", port, "<T><Position position=\"5 5 0\" time=\"4\"/></T>");
    // Well-formed apart from its length, so only its size can be the reason for dropping it. The
    // next one is short but never closes its T element, so it fails as XML. Time 9 in both would
    // be easy to spot in the history if either got through.
    sendFrom("127.0.0.1", port,
             "<T><Position position=\"0 0 0\" time=\"9\"/>" + std::string(1500, ' ') + "</T>");
    sendFrom("127.0.0.1", port, "<T><Position position=\"0 0 0\" time=\"9\">");
    // Five datagrams are waiting, so five passes are enough even if a pass takes just one.
    for (int pass = 0; pass < 5; ++pass)
        vessel->Idle(0.0);
    const std::string errors = testing::internal::GetCapturedStderr();
    ASSERT_NE(vessel->getHistory(), nullptr);
    ASSERT_EQ(vessel->getHistory()->getSampleCount(), 2u);
    EXPECT_NEAR(sample(vessel, 0).orientation.o2, 0.0, 1e-9);
    // A datagram's heading is always derived from the track.
    EXPECT_NEAR(sample(vessel, 1).orientation.o2, 90.0, 1e-9);
    // Two from the other address, one too long and one that does not parse. Both refusals count
    // here, although the log names the refused address only once.
    EXPECT_EQ(vessel->getDroppedDatagrams(), 4);
    std::size_t refusals = 0;
    for (std::size_t at = errors.find("127.0.0.2"); at != std::string::npos;
         at = errors.find("127.0.0.2", at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 1u) << errors;
    EXPECT_NE(errors.find("bytes dropped"), std::string::npos) << errors;
    delete vessel;
}

// Each device is a sender of its own in the log, also behind one address:
// a device that keeps sending what is too long does not silence another.
TEST_F(Vessels, OversizedTelemetryIsToldForEachDeviceBehindOneAddress) {
    const int port = freePort();
    BasicVessel* vessel = loadElement("<Object type=\"BasicVessel\" label=\"told\" telemetryPort=\"" +
                                      std::to_string(port) + "\"/>");
    ASSERT_EQ(vessel->getTelemetryPort(), port);
    // The limiter is shared by the whole program. Lines counted for earlier tests would otherwise
    // use up part of the allowance that is measured here.
    RepeatLimiter::shared().reset();
    // Both sockets stay open for the whole test, so the two senders share an address but keep
    // different ports, and the port is what has to tell them apart.
    kelp::UDPSocket first, second;
    first.Bind(kelp::Socket::Address("127.0.0.1", 0));
    second.Bind(kelp::Socket::Address("127.0.0.1", 0));
    const kelp::Socket::Address to("127.0.0.1", static_cast<std::uint16_t>(port));
    const std::string tooLong(BasicVessel::maxDatagramBytes + 1, ' ');
    testing::internal::CaptureStderr();
    // Twice the allowance is sent, with an Idle() after each datagram, so the first device is well
    // past its limit before the second one speaks. The log then holds firstLines lines for the
    // first device and one for the second, while the drop counter still counts each datagram.
    for (int i = 0; i < 2 * RepeatLimiter::firstLines; ++i) {
        first.SendTo(tooLong.data(), tooLong.size(), to);
        vessel->Idle(0.0);
    }
    second.SendTo(tooLong.data(), tooLong.size(), to);
    vessel->Idle(0.0);
    const std::string errors = testing::internal::GetCapturedStderr();
    std::size_t told = 0;
    for (std::size_t at = errors.find("bytes dropped"); at != std::string::npos;
         at = errors.find("bytes dropped", at + 1))
        ++told;
    EXPECT_EQ(told, static_cast<std::size_t>(RepeatLimiter::firstLines) + 1) << errors;
    EXPECT_EQ(vessel->getDroppedDatagrams(), 2 * RepeatLimiter::firstLines + 1);
    delete vessel;
}

TEST_F(Vessels, APortInUseIsReportedAndTheVesselLoadsWithoutIt) {
    // The holder stays bound until the end of the test, so the vessel's own bind must fail.
    // Loading still succeeds: the port reads 0, the Position child is taken, and Idle() has to
    // cope with having no socket.
    kelp::UDPSocket holder;
    holder.Bind(kelp::Socket::Address("127.0.0.1", 0));
    kelp::Socket::Address local;
    holder.GetLocalAddress(local);
    const int port = local.GetPort();
    testing::internal::CaptureStderr();
    BasicVessel* vessel = loadElement("<Object type=\"BasicVessel\" label=\"busy\" telemetryPort=\"" +
                                      std::to_string(port) +
                                      "\"><Position position=\"1 1 0\" time=\"1\"/></Object>");
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("cannot bind telemetry port " + std::to_string(port)), std::string::npos)
        << errors;
    EXPECT_EQ(vessel->getTelemetryPort(), 0);
    ASSERT_NE(vessel->getHistory(), nullptr);
    EXPECT_EQ(vessel->getHistory()->getSampleCount(), 1u);
    vessel->Idle(0.0);
    delete vessel;
}

TEST_F(Vessels, LiveHistoriesKeepAtMostTheSettingOldestOutFirst) {
    const int saved = liveHistoryMax;
    // Of the eight samples the bound of 5 leaves times 4 to 8, the oldest three having gone. The
    // datagrams are handed straight to takeDatagram, so no socket or Idle() pass is involved. The
    // limit is program-wide and is restored below for the tests that follow.
    liveHistoryMax = 5;
    BasicVessel* vessel = loadElement("<Object type=\"BasicVessel\"/>");
    for (int i = 1; i <= 8; ++i) {
        const std::string text = "<T><Position position=\"" + std::to_string(i) + " 0 0\" time=\"" +
                                 std::to_string(i) + "\"/></T>";
        EXPECT_EQ(vessel->takeDatagram(text.data(), text.size()), 1);
    }
    ASSERT_EQ(vessel->getHistory()->getSampleCount(), 5u);
    EXPECT_DOUBLE_EQ(vessel->getHistory()->getStartTime(), 4.0);
    EXPECT_DOUBLE_EQ(vessel->getHistory()->getEndTime(), 8.0);
    liveHistoryMax = saved;
    delete vessel;
}

// --- drawing ---

class VesselDrawing : public OffscreenGLSuite {
protected:
    static void SetUpTestSuite() {
        // This static function hides the one in the base class, so the base's GL setup runs only
        // because it is called here.
        OffscreenGLSuite::SetUpTestSuite();
        CategoryNodes::attachToRoot();
    }

    // Starts inside out, so the first point sets both ends. A box that was never extended keeps
    // high at -1e30, which the child model test uses to recognise that no faces were drawn.
    struct Box {
        double low[3] = {1e30, 1e30, 1e30};
        double high[3] = {-1e30, -1e30, -1e30};
        void extend(const double p[3]) {
            for (int i = 0; i < 3; ++i) {
                low[i] = std::min(low[i], p[i]);
                high[i] = std::max(high[i], p[i]);
            }
        }
    };
    struct Drawn {
        std::vector<std::vector<std::array<double, 3>>> polygons;
        int points = 0, lines = 0;
        // Difference in modelview stack depth across Draw. Anything but 0 means that a matrix was
        // pushed or popped without its partner.
        int stackChange = 0;
    };

    // What the vessel draws, in its own frame (an orthographic view of
    // +-1000 on a 2000-pixel viewport maps window to object units).
    static Drawn draw(BasicVessel* vessel, Window3D* window) {
        static std::vector<GLfloat> buffer(1 << 20);
        glViewport(0, 0, 2000, 2000);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1000, 1000, -1000, 1000, -1000, 1000);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        GLint before = 0, after = 0;
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &before);
        // GL needs the feedback buffer before it is switched to feedback mode. Nothing is
        // rasterised in that mode: the transformed vertices are written to the buffer, and the
        // switch back to GL_RENDER returns how many values were stored, or a negative number on
        // overflow, in which case the loop below reads nothing.
        glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D, buffer.data());
        glRenderMode(GL_FEEDBACK);
        vessel->Draw(0.0f, window);
        const GLint size = glRenderMode(GL_RENDER);
        glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &after);
        Drawn result;
        result.stackChange = after - before;
        // Undoes the projection set above. Window x and y run from 0 to 2000 for -1000 to 1000,
        // hence the subtraction. Depth runs from 0 to 1 and falls as z rises: z = 36 is stored as
        // 0.482, and 1000 - 2000 * 0.482 gives 36 again.
        const auto vertex = [&](GLint at) {
            return std::array<double, 3>{buffer[at] - 1000.0, buffer[at + 1] - 1000.0,
                                         1000.0 - 2000.0 * buffer[at + 2]};
        };
        // Each token is followed by its data: a polygon by a vertex count and three values a
        // vertex, a line by two vertices, a point by one. The index must advance by exactly that
        // much, or coordinates would be read as tokens.
        for (GLint i = 0; i < size;) {
            const int token = static_cast<int>(buffer[i++]);
            if (token == GL_POLYGON_TOKEN) {
                const int n = static_cast<int>(buffer[i++]);
                std::vector<std::array<double, 3>> polygon;
                for (int k = 0; k < n; ++k, i += 3)
                    polygon.push_back(vertex(i));
                result.polygons.push_back(polygon);
            } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
                ++result.lines;
                i += 6;
            } else if (token == GL_POINT_TOKEN) {
                ++result.points;
                i += 3;
            } else {
                ++i;
            }
        }
        return result;
    }

    // Of the polygons with a vertex above the height.
    static Box boxOf(const Drawn& drawn, double minimumZ = -1e30) {
        Box box;
        for (const auto& polygon : drawn.polygons) {
            bool above = false;
            for (const auto& v : polygon)
                above = above || v[2] > minimumZ;
            if (above)
                for (const auto& v : polygon)
                    box.extend(v.data());
        }
        return box;
    }

    static BasicVessel* vesselFrom(const std::string& attributes) {
        kelp::Xml xml("<TQ><Object type=\"BasicVessel\" " + attributes + "/></TQ>", kelp::Xml::Text);
        xml.childNode();
        // Constructed directly, so these tests do not depend on the registry.
        auto* vessel = new BasicVessel;
        vessel->LoadXML(xml, "/tmp");
        return vessel;
    }
};

// A surface answering one value everywhere.
class Floor : public Object {
public:
    double getValue(double, double, float, int) override { return 5.0; }
};

TEST_F(VesselDrawing, BoxModelSpansTheHullAndBridgeAtDefaultSizes) {
    REQUIRE_OFFSCREEN_GL(*gl);
    Window3D window("");
    BasicVessel* vessel = vesselFrom("");
    const Drawn drawn = draw(vessel, &window);
    EXPECT_EQ(drawn.stackChange, 0);
    EXPECT_EQ(drawn.points, 2);  // outer then inner marker point
    const Box all = boxOf(drawn);
    EXPECT_NEAR(all.low[1], -20.0, 1e-3);
    EXPECT_NEAR(all.high[1], 105.0, 1e-3);
    EXPECT_NEAR(all.low[0], -12.5, 1e-3);
    EXPECT_NEAR(all.high[0], 12.5, 1e-3);
    EXPECT_NEAR(all.high[2], 36.0, 1e-3);
    // The bridge: the faces reaching above the deck.
    const Box bridge = boxOf(drawn, 18.5);
    EXPECT_NEAR(bridge.low[1], 3.75, 1e-3);
    EXPECT_NEAR(bridge.high[1], 43.75, 1e-3);
    EXPECT_NEAR(bridge.low[0], -10.0, 1e-3);
    EXPECT_NEAR(bridge.low[2], 18.0, 1e-3);
    EXPECT_NEAR(bridge.high[2], 36.0, 1e-3);
    delete vessel;

    BasicVessel* nudged = vesselFrom("bridge_nudge=\"10\"");
    const Box moved = boxOf(draw(nudged, &window), 18.5);
    EXPECT_NEAR(moved.low[1], 13.75, 1e-3);
    EXPECT_NEAR(moved.high[1], 53.75, 1e-3);
    delete nudged;
}

TEST_F(VesselDrawing, GuiModeOneWidensAFarVesselButNeverHeightensIt) {
    REQUIRE_OFFSCREEN_GL(*gl);
    Window3D window("");
    BasicVessel* vessel = vesselFrom("");
    PosableStateBase* view = window.getPoseState();
    const int savedMode = getGuiMode();
    struct Case {
        int mode;
        double scale, across, tip, top;
    };
    // The enlargement fits 0.002 / scale: 0.0005 gives 4, so 12.5 becomes 50 across and 105
    // becomes 420 at the tip, while the top stays at 36. Scales of zero and infinity must fall
    // back to real size instead of producing a useless factor.
    const Case cases[] = {
        {1, 0.0005, 50.0, 420.0, 36.0},   // s = 4
        {1, 0.002, 12.5, 105.0, 36.0},    // real size
        {0, 0.0005, 12.5, 105.0, 36.0},   // other modes: real size
        {1, 0.0, 12.5, 105.0, 36.0},      // no usable view scale
        {1, std::numeric_limits<double>::infinity(), 12.5, 105.0, 36.0},
    };
    for (const Case& c : cases) {
        setGuiMode(c.mode);
        view->setScale(c.scale, PoseMask::CURRENT | PoseMask::SCALE);
        const Drawn drawn = draw(vessel, &window);
        const Box box = boxOf(drawn);
        EXPECT_NEAR(box.high[0], c.across, 1e-2) << c.mode << " " << c.scale;
        EXPECT_NEAR(box.high[1], c.tip, 1e-2) << c.mode << " " << c.scale;
        EXPECT_NEAR(box.high[2], c.top, 1e-2) << c.mode << " " << c.scale;
        EXPECT_EQ(drawn.stackChange, 0);
    }
    setGuiMode(savedMode);
    view->setScale(1.0, PoseMask::CURRENT | PoseMask::SCALE);
    delete vessel;
}

TEST_F(VesselDrawing, ToggleHidesAllButTheShadowAndLeavesTheStackAsFound) {
    REQUIRE_OFFSCREEN_GL(*gl);
    Window3D window("");
    BasicVessel* vessel = vesselFrom("draw_tail=\"1\" draw_cmg=\"1\"");
    // Gives the tail and the course-made-good line a track to work from.
    for (int i = 1; i <= 6; ++i)
        vessel->getVesselPose()->setPositionXYZ(0, 10.0 * i, 0, OWN_POSITION);
    auto* floor = new Floor;
    vessel->setShadowOver(floor);
    Tcl_Interp* tcl = Tcl_CreateInterp();
    const Drawn shown = draw(vessel, &window);
    EXPECT_EQ(shown.points, 2);
    EXPECT_GT(shown.lines, 0);  // the course-made-good line
    // A face counts as shadow only if each of its vertices lies at the floor's height of 5. The
    // faces of the box model do not lie flat at that height.
    std::size_t shadowFaces = 0;
    for (const auto& polygon : shown.polygons)
        shadowFaces += std::all_of(polygon.begin(), polygon.end(),
                                   [](const auto& v) { return std::fabs(v[2] - 5.0) < 1e-3; });
    EXPECT_GT(shadowFaces, 0u);

    const char* on[] = {"toggle", "1"};
    ASSERT_EQ(vessel->perform(2, on, tcl), TCL_OK);
    EXPECT_STREQ(Tcl_GetStringResult(tcl), "1");
    const Drawn hidden = draw(vessel, &window);
    EXPECT_EQ(hidden.points, 0);
    EXPECT_EQ(hidden.lines, 0);
    EXPECT_EQ(hidden.stackChange, 0);
    // An empty list would let the height checks below pass without testing anything.
    ASSERT_FALSE(hidden.polygons.empty());
    for (const auto& polygon : hidden.polygons)
        for (const auto& v : polygon)
            EXPECT_NEAR(v[2], 5.0, 1e-3);

    // A deleted surface is forgotten: no shadow, nothing drawn.
    delete floor;
    EXPECT_EQ(vessel->getShadowOver(), nullptr);
    // The toggle is still on, so with the shadow gone there is nothing left to draw.
    EXPECT_TRUE(draw(vessel, &window).polygons.empty());
    Tcl_DeleteInterp(tcl);
    delete vessel;
}

TEST_F(VesselDrawing, ChildModelDrawsInItsWindowsAndTheBoxElsewhere) {
    REQUIRE_OFFSCREEN_GL(*gl);
    Window3D first("");
    Window3D second("");
    BasicVessel* vessel = vesselFrom("");
    auto* child = new Floor;  // draws nothing itself
    vessel->addObject(child, false);
    // A child takes the place of the box model. As this child draws nothing, the box stays empty
    // and its high end is still the starting -1e30.
    EXPECT_TRUE(boxOf(draw(vessel, &first)).high[1] < -1e29);  // children only
    // With a model window set, the child belongs to that window only, and the box model comes back
    // in the others.
    vessel->setModelWindow(&second);
    EXPECT_NEAR(boxOf(draw(vessel, &first)).high[1], 105.0, 1e-3);
    EXPECT_TRUE(boxOf(draw(vessel, &second)).high[1] < -1e29);
    // A model window that goes is forgotten: the model shows everywhere.
    auto* third = new Window3D("");
    vessel->setModelWindow(third);
    EXPECT_NEAR(boxOf(draw(vessel, &first)).high[1], 105.0, 1e-3);
    // Deleting the window must also clear the vessel's pointer to it. The next draw then treats
    // the model as unrestricted, and the first window shows the child alone again.
    delete third;
    EXPECT_EQ(vessel->getModelWindow(), nullptr);
    EXPECT_TRUE(boxOf(draw(vessel, &first)).high[1] < -1e29);
    delete vessel;
    // The child outlives the vessel and is deleted here, by the test.
    delete child;
}

}  // namespace

namespace {

// Texts from the air reach the GUI's panel only as words of its command.
TEST(VesselInformation, PanelTakesEachLineAsOneWordWhateverItHolds) {
    objects_test::TclScene tcl;
    // Stands in for the panel's command and stores the word list of each call as one element of
    // ::panel. A line that was split or substituted on the way would show as extra words or
    // changed text.
    ASSERT_EQ(tcl.eval("proc appendObjectInfo {args} {lappend ::panel $args}"), TCL_OK) << tcl.result;
    auto* vessel = new BasicVessel;
    vessel->setName("Ship");
    vessel->setAisName("[set ::hacked 1] $x {");
    vessel->setDestination("\\\"; exit");
    vessel->info(0, nullptr);
    // The variable would exist only if the bracketed part of the AIS name had been run as a
    // command.
    ASSERT_EQ(tcl.eval("info exists ::hacked"), TCL_OK);
    EXPECT_EQ(tcl.result, "0");
    ASSERT_EQ(tcl.eval("llength $::panel"), TCL_OK);
    // Type, AIS name, MMSI, destination, speed, course, last position and the rule. Call sign and
    // file were not set and add no line, which puts the destination at index 3.
    EXPECT_EQ(tcl.result, "8");
    ASSERT_EQ(tcl.eval("lindex $::panel 1 0"), TCL_OK);
    EXPECT_EQ(tcl.result, "AIS Nam:[set ::hacked 1] $x {\n");
    ASSERT_EQ(tcl.eval("lindex $::panel 3 0"), TCL_OK);
    EXPECT_EQ(tcl.result, "Dest.:\t\\\"; exit\n");
    delete vessel;
}

}  // namespace
