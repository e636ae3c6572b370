// A mission plan talking to a planner peer on the loopback: commands and
// items the peer makes, geo-references, view requests, the user's picks
// and drags going back, what the plan does with bad or foreign input, and
// a command a script deletes.

#include <fcntl.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "missionplan/MPCommand.h"
#include "missionplan/MPHandle.h"
#include "missionplan/MPPoint.h"
#include "missionplan/MPSegment.h"
#include "missionplan/MPSegmentUser.h"
#include "missionplan/MissionPlan.h"
#include "lines/Segment.h"
#include "tests/support/LoopbackPort.h"

#include "tests/support/FeedbackLines.h"

#include "MissionPlanTestSupport.h"
// Last: X11's macros clash with the event names.
#include "tests/wq/OffscreenGL.h"

namespace {

using missionplan_test::TclScene;

// The planner: a socket of its own that the plan is connected to.
class PlannerPeer {
public:
    explicit PlannerPeer(TclScene& tcl, const char* name = "plan") : tcl(tcl) {
        fd = boundLoopbackSocket(own);
        EXPECT_EQ(tcl.eval(std::string("tq newobject MissionPlan ") + name), TCL_OK) << tcl.result;
        plan = tcl.find<MissionPlan>(name);
        EXPECT_EQ(tcl.eval(std::string("tq tellObject ") + name + " connect 127.0.0.1 " +
                           std::to_string(ntohs(own.sin_port))),
                  TCL_OK)
            << tcl.result;
        planPort = std::atoi(tcl.result.c_str());
    }
    ~PlannerPeer() { ::close(fd); }

    // One datagram to the plan, then one idle pass of the plan.
    void say(const std::string& text, int from = -1) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<uint16_t>(planPort));
        ::sendto(from < 0 ? fd : from, text.data(), text.size(), 0,
                 reinterpret_cast<sockaddr*>(&to), sizeof to);
        ASSERT_TRUE(awaitLoopbackDelivery());
    }
    void pass() {
        if (plan)
            plan->Idle(++now);
    }
    void tell(const std::string& text) {
        say(text);
        pass();
    }
    // Everything the plan sent so far, one datagram an entry.
    std::vector<std::string> heard() {
        EXPECT_TRUE(awaitLoopbackDelivery());
        std::vector<std::string> all;
        char buffer[2048];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0)
                break;
            all.emplace_back(buffer, static_cast<std::size_t>(n));
        }
        return all;
    }

    TclScene& tcl;
    MissionPlan* plan = nullptr;
    sockaddr_in own{};
    int fd = -1;
    int planPort = 0;
    double now = 0.0;
};

using Heard = std::vector<std::string>;

}  // namespace

TEST(MissionPlan, CommandsItemsPicksAndDragsGoBackToThePeer) {
    TclScene tcl;
    PlannerPeer peer(tcl);
    ASSERT_NE(peer.plan, nullptr);
    ASSERT_GT(peer.planPort, 0);
    peer.tell("<mp><newcmd id=\"3\"><color r=\"1\" g=\"0\" b=\"0\"/>"
              "<selectedColor r=\"0\" g=\"1\"/>"
              "<item id=\"1\" type=\"point\" size=\"2\"><position x=\"1\" y=\"2\" z=\"3\"/></item>"
              "<item id=\"2\" type=\"handle\"><color r=\"0.5\" b=\"0.25\" a=\"nan\"/>"
              "<position x=\"10\" y=\"20\" z=\"0\"/><orientation h=\"45\"/></item>"
              "<item id=\"4\" type=\"segment\"/><item id=\"5\" type=\"spline\"/>"
              "<item type=\"point\"/></newcmd></mp>");
    MPCommand* command = peer.plan->findCommand(3);
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->itemCount(), 3u);  // the unknown type and the id-less item build nothing
    EXPECT_FLOAT_EQ(command->getColor()[0], 1.0f);
    EXPECT_FLOAT_EQ(command->getColor()[3], 1.0f);
    EXPECT_FLOAT_EQ(command->getSelectedColor()[2], 1.0f);
    auto* point = dynamic_cast<MPPoint*>(command->findItem(1));
    auto* handle = dynamic_cast<MPHandle*>(command->findItem(2));
    auto* segment = dynamic_cast<MPSegment*>(command->findItem(4));
    ASSERT_TRUE(point && handle && segment);
    EXPECT_FLOAT_EQ(point->getSize(), 2.0f);
    EXPECT_DOUBLE_EQ(point->getPosition()[1], 2.0);
    EXPECT_TRUE(handle->isEditable());
    EXPECT_TRUE(handle->respondsToPress());
    EXPECT_FLOAT_EQ(handle->getColor()[0], 0.5f);
    EXPECT_FLOAT_EQ(handle->getColor()[3], 1.0f);  // nan is no colour
    EXPECT_NEAR(handle->getPosableState()->getAngles(0xbf0000)[1], 45.0, 1e-9);
    // Building a handle sends nothing.
    EXPECT_TRUE(peer.heard().empty());

    // A click on the point: one selection message; the command is the
    // plan's selected one.
    InputMediator::getUser()->trigger(
        getObjectSelectedEventType(),
        EventValue(static_cast<const Addressable*>(point->getPosableState())));
    EXPECT_EQ(peer.heard(), Heard{"<mp><select id=\"3\"><item id=\"1\"/></select></mp>"});
    EXPECT_TRUE(command->isSelected());
    EXPECT_EQ(peer.plan->getSelectedCommand(), command);

    // A drag of the handle: one item-moved message per step.
    handle->setPositionXYZ(1234.5, -7.25, 1.5);
    EXPECT_EQ(peer.heard(), Heard{"<mp><update id=\"3\"><item id=\"2\"><position "
                                  "x=\" 1234.500000\" y=\"   -7.250000\" z=\"1.500000\"/>"
                                  "</item></update></mp>"});

    // A later element moves the handle (echoed back) and gives the segment
    // its ends; an endpoint id other than 0 and 1 names nothing.
    peer.tell("<mp><update id=\"3\"><item id=\"2\"><position x=\"5\"/></item>"
              "<item id=\"4\"><position id=\"0\" x=\"1\" y=\"1\" z=\"0\"/>"
              "<position id=\"1\" x=\"4\" y=\"5\" z=\"0\"/><position id=\"7\" x=\"99\"/>"
              "</item><item id=\"99\"/></update></mp>");
    Heard said = peer.heard();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("x=\"    5.000000\" y=\"   -7.250000\""), std::string::npos) << said[0];
    EXPECT_DOUBLE_EQ(segment->getEndpoint(1)[0], 4.0);
    EXPECT_DOUBLE_EQ(segment->getPosition()[0], 1.0);
    const float* end = segment->getLine()->getSegment()->getEnd();
    EXPECT_FLOAT_EQ(end[0], 4.0f - static_cast<float>(segment->getLine()->getPosition()[0]));

    // A second command's click deselects the first without a message.
    peer.tell("<mp><newcmd id=\"8\"><item id=\"1\" type=\"point\"/></newcmd></mp>");
    MPCommand* second = peer.plan->findCommand(8);
    ASSERT_NE(second, nullptr);
    InputMediator::getUser()->trigger(
        getObjectSelectedEventType(),
        EventValue(static_cast<const Addressable*>(second->findItem(1)->getPosableState())));
    EXPECT_EQ(peer.heard(), Heard{"<mp><select id=\"8\"><item id=\"1\"/></select></mp>"});
    EXPECT_FALSE(command->isSelected());

    // "getpos" with a command's id answers under that id.
    peer.tell("<mp><getpos id=\"8\"/></mp>");
    EXPECT_EQ(peer.heard(), Heard{"<mp><update id=\"8\"><position x=\"0.000000\" "
                                  "y=\"0.000000\" z=\"0.000000\"/></update></mp>"});

    // A repeated newcmd: the command is listed once, its old items gone.
    Watch<Object> oldPoint(point);
    Watch<Object> oldCommand(command);
    peer.tell("<mp><newcmd id=\"3\"><item id=\"6\" type=\"point\"/></newcmd></mp>");
    EXPECT_FALSE(oldPoint);
    EXPECT_FALSE(oldCommand);
    EXPECT_EQ(peer.plan->commandCount(), 2u);
    EXPECT_EQ(peer.plan->childCount(), 2);
    ASSERT_NE(peer.plan->findCommand(3), nullptr);
    EXPECT_EQ(peer.plan->findCommand(3)->itemCount(), 1u);
}

TEST(MissionPlan, GeoReferenceViewAndWhatIsIgnored) {
    TclScene tcl;
    PlannerPeer peer(tcl);
    ASSERT_NE(peer.plan, nullptr);
    // Outside 1 to 60: no projection, logged; the plan still moves.
    peer.tell("<mp><setgeoref zone=\"61\"><position x=\"1\" y=\"2\" z=\"3\"/></setgeoref></mp>");
    EXPECT_EQ(tcl.scene.getCurrentProjection(), nullptr);
    Heard said = peer.heard();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "<mp><setgeoref><position x=\"    1.000000\" y=\"    2.000000\" "
                       "z=\"3.000000\"/></setgeoref></mp>");
    // Zone 19: the scene's projection, and the geo-reference in degrees.
    peer.tell("<mp><setgeoref zone=\"19\"><other/><position x=\"330000\" y=\"4650000\" "
              "z=\"0\"/></setgeoref></mp>");
    EXPECT_EQ(tcl.scene.getCurrentProjection(), ProjectionSpec::utmZone(19));
    said = peer.heard();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("<mp><setgeoref><position x=\"330000.000000\" y=\"4650000.000000\" "
                            "z=\"0.000000\"/><geographic longitude=\"-71.",
                            0),
              0u)
        << said[0];
    // The same element with an id is no geo-reference.
    peer.tell("<mp><setgeoref id=\"1\" zone=\"18\"><position x=\"9\"/></setgeoref>"
              "<getpos id=\"1\"/><setview><position x=\"1\"/></setview><bogus/></mp>");
    EXPECT_DOUBLE_EQ(peer.plan->getPosition()[0], 330000.0);
    EXPECT_TRUE(peer.heard().empty());
    // Non-finite coordinates are skipped; a getpos without id answers.
    peer.tell("<mp><setgeoref><position x=\"inf\" y=\"2\"/></setgeoref><getpos/></mp>");
    EXPECT_DOUBLE_EQ(peer.plan->getPosition()[0], 330000.0);
    said = peer.heard();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("<mp><update id=\"0\">", 0), 0u);
    // Not XML, not "mp", too long: nothing happens.
    peer.tell("this is not XML");
    peer.tell("<other><getpos/></other>");
    peer.tell("<mp><getpos/>" + std::string(3000, ' '));
    EXPECT_TRUE(peer.heard().empty());
}

TEST(MissionPlan, OnlyThePeerIsHeardOnePerPassAndDeadCommandsAreForgotten) {
    TclScene tcl;
    PlannerPeer peer(tcl);
    ASSERT_NE(peer.plan, nullptr);
    // A second sender is never heard.
    sockaddr_in stranger{};
    const int other = boundLoopbackSocket(stranger);
    peer.say("<mp><newcmd id=\"1\"/></mp>", other);
    peer.pass();
    ::close(other);
    EXPECT_EQ(peer.plan->commandCount(), 0u);
    // Two datagrams: two passes.
    peer.say("<mp><newcmd id=\"1\"/></mp>");
    peer.say("<mp><newcmd id=\"2\"/></mp>");
    peer.pass();
    EXPECT_EQ(peer.plan->commandCount(), 1u);
    peer.pass();
    EXPECT_EQ(peer.plan->commandCount(), 2u);
    // A command a script deletes is forgotten; messages for it are ignored.
    MPCommand* first = peer.plan->findCommand(1);
    ASSERT_NE(first, nullptr);
    first->markForDeletion();
    peer.plan->removeObject();
    EXPECT_EQ(peer.plan->findCommand(1), nullptr);
    peer.tell("<mp><getpos id=\"1\"/></mp>");
    EXPECT_TRUE(peer.heard().empty());
    EXPECT_EQ(peer.plan->commandCount(), 1u);
}

// A script deletes a command: from then on the planner's "getpos" for it
// and moves of its handle go unanswered, and the scene's purge takes it
// with its items from the plan.
TEST(MissionPlan, ACommandAScriptDeletesAnswersThePlannerNoMore) {
    TclScene tcl;
    PlannerPeer peer(tcl);
    ASSERT_NE(peer.plan, nullptr);
    peer.tell("<mp><newcmd id=\"3\"><item id=\"2\" type=\"handle\"><position x=\"10\" y=\"20\" z=\"0\"/>"
              "</item></newcmd></mp>");
    MPCommand* command = peer.plan->findCommand(3);
    ASSERT_NE(command, nullptr);
    Watch<Object> handle(command->findItem(2));
    ASSERT_TRUE(handle);
    peer.tell("<mp><getpos id=\"3\"/></mp>");
    ASSERT_EQ(peer.heard().size(), 1u);
    // The scene's id of the command (its own getId is the planner's).
    const int sceneId = static_cast<Object*>(command)->getId();
    ASSERT_EQ(tcl.eval("tq deleteobject " + std::to_string(sceneId)), TCL_OK) << tcl.result;
    EXPECT_FALSE(handle);
    EXPECT_EQ(peer.plan->findCommand(3), nullptr);
    peer.tell("<mp><getpos id=\"3\"/><update id=\"3\"><item id=\"2\"><position x=\"5\"/></item>"
              "</update></mp>");
    EXPECT_EQ(peer.heard(), Heard{});
    // Its handle, waiting for the purge, echoes no move.
    if (Object* waiting = handle.awaitingRelease())
        waiting->setPositionXYZ(1.0, 2.0, 3.0);
    EXPECT_EQ(peer.heard(), Heard{});
    tcl.scene.HandleInput(END_IDLE_EVENT, nullptr);
    EXPECT_EQ(handle.awaitingRelease(), nullptr);
    EXPECT_EQ(peer.plan->childCount(), 0);
    EXPECT_EQ(peer.plan->commandCount(), 0u);
    peer.tell("<mp><getpos id=\"3\"/><getpos/></mp>");
    const Heard said = peer.heard();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].rfind("<mp><update id=\"0\">", 0), 0u) << said[0];
}

TEST(MissionPlan, ARefusedPeerIsLoggedAndThePassGoesOn) {
    TclScene tcl;
    const int port = freeLoopbackPort();
    ASSERT_EQ(tcl.eval("tq newobject MissionPlan lonely"), TCL_OK);
    auto* plan = tcl.find<MissionPlan>("lonely");
    ASSERT_NE(plan, nullptr);
    ASSERT_EQ(tcl.eval("tq tellObject lonely connect 127.0.0.1 " + std::to_string(port)), TCL_OK);
    // Sending to nobody makes the next receive fail with "refused".
    plan->setPositionXYZ(1, 2, 3);
    ASSERT_TRUE(awaitLoopbackDelivery());
    for (int i = 0; i < 3; ++i)
        EXPECT_NO_THROW(plan->Idle(i));
    // Before "connect" the plan sends nothing and polls nothing.
    ASSERT_EQ(tcl.eval("tq newobject MissionPlan unconnected"), TCL_OK);
    auto* quiet = tcl.find<MissionPlan>("unconnected");
    quiet->setPositionXYZ(1, 2, 3);
    EXPECT_NO_THROW(quiet->Idle(1));
    std::ostringstream page;
    quiet->htmlInfo(page, 2);
    EXPECT_NE(page.str().find("<h2>MissionPlan:</h2>Connection:"), std::string::npos);
    EXPECT_NE(page.str().find("<BR>"), std::string::npos);
}

TEST(MissionPlan, AtMostTenThousandCommandsAndItemsAreKept) {
    TclScene tcl;
    ASSERT_EQ(tcl.eval("tq newobject MissionPlan big"), TCL_OK);
    auto* plan = tcl.find<MissionPlan>("big");
    ASSERT_NE(plan, nullptr);
    std::string items = "<mp><newcmd id=\"1\">";
    for (int i = 0; i <= 10000; ++i)
        items += "<i id=\"" + std::to_string(i) + "\" type=\"point\"/>";
    plan->receive(items + "</newcmd></mp>");
    ASSERT_NE(plan->findCommand(1), nullptr);
    EXPECT_EQ(plan->findCommand(1)->itemCount(), MissionPlan::maxItems);
    std::string commands = "<mp>";
    for (int c = 2; c <= 10002; ++c)
        commands += "<newcmd id=\"" + std::to_string(c) + "\"/>";
    plan->receive(commands + "</mp>");
    EXPECT_EQ(plan->commandCount(), MissionPlan::maxCommands);
    // A command made again still replaces its old self.
    plan->receive("<mp><newcmd id=\"1\"/></mp>");
    EXPECT_EQ(plan->findCommand(1)->itemCount(), 0u);
}

class MissionPlanDrawing : public OffscreenGLSuite {};

TEST_F(MissionPlanDrawing, OriginMarkerAndItemsInTheirCommandsColours) {
    REQUIRE_OFFSCREEN_GL(*gl);
    TclScene tcl;
    ASSERT_EQ(tcl.eval("tq newobject MissionPlan drawn"), TCL_OK);
    auto* plan = tcl.find<MissionPlan>("drawn");
    ASSERT_NE(plan, nullptr);
    plan->receive("<mp><newcmd id=\"1\"><item id=\"1\" type=\"point\" size=\"0.5\">"
                  "<color r=\"1\" g=\"0\" b=\"0\"/><selectedColor r=\"0\" g=\"0\" b=\"1\"/>"
                  "<position x=\"100\" y=\"0\" z=\"0\"/></item></newcmd></mp>");
    feedbacklines::setUpFrame();
    // The cross with its arrow head: four lines, the long arm along +y.
    glPushMatrix();
    glScalef(100.0f, 100.0f, 100.0f);
    feedbacklines::Capture marker = feedbacklines::captureAll([&] { plan->Draw(0.5f, nullptr); });
    glPopMatrix();
    ASSERT_GE(marker.lines.size(), 4u);
    EXPECT_NEAR(marker.lines[0].a[1], 100.0f, 0.6f);
    EXPECT_NEAR(marker.lines[0].b[1], -100.0f, 0.6f);
    EXPECT_NEAR(marker.lines[0].rgb[0], 0.9f, 0.01f);
    EXPECT_GE(marker.points, 1);
    // A point draws in its colour, then in its selected colour once its
    // command is selected.
    MPItemBase* item = plan->findCommand(1)->findItem(1);
    ASSERT_NE(item, nullptr);
    auto colourOf = [&] {
        feedbacklines::Capture seen = feedbacklines::captureAll([&] { item->Draw(0.5f, nullptr); });
        return seen.polygonColours.empty() ? std::array<float, 3>{-1, -1, -1}
                                           : seen.polygonColours[0];
    };
    EXPECT_EQ(colourOf(), (std::array<float, 3>{1, 0, 0}));
    plan->findCommand(1)->select(1, true);
    EXPECT_EQ(colourOf(), (std::array<float, 3>{0, 0, 1}));
}

TEST(MissionPlan, TypesRegisterInTheirPlaceAndMakeEmptyObjects) {
    ObjectTypeInfo* const* all = ObjectTypeRegistry::getRegisteredTypes();
    const int count = ObjectTypeRegistry::getRegisteredTypeCount();
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(all[i]->name);
    const std::vector<std::string> run = {"DataTriangles", "MissionPlan", "MPCommand", "MPHandle",
                                          "MPPoint",       "MPSegment",   "MPSegmentUser",
                                          "S57_area"};
    const auto first = std::search(names.begin(), names.end(), run.begin(), run.end());
    EXPECT_NE(first, names.end());
    const auto line = std::find(names.begin(), names.end(), "Line");
    ASSERT_NE(line, names.end());
    EXPECT_EQ(*(line + 1), "NavigationPath");
    for (const char* name : {"MissionPlan", "MPCommand", "MPHandle", "MPPoint", "MPSegment",
                             "MPSegmentUser", "NavigationPath"}) {
        ObjectTypeInfo* type = ObjectTypeRegistry::findType(name);
        ASSERT_NE(type, nullptr) << name;
        EXPECT_EQ(type->extension, "") << name;
        EXPECT_EQ(type->menu, ObjectTypeRegistry::standardMenu) << name;
        Object* made = ObjectTypeRegistry::create(name);
        ASSERT_NE(made, nullptr) << name;
        EXPECT_EQ(made->getTypeInfo(), type) << name;
        made->release();
    }
}
