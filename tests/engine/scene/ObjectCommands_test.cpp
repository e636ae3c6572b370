// Scene objects told through `tq tellObject` and `tq tellSelectedObject`
// in a real interpreter: the sub-commands' answers and usage texts, the
// pick flags they move, the datagram socket over real sockets, the GUI
// calls of the information text, the list and the menus, the HTML page,
// the readout and the idle step that follows a history.

#include <gtest/gtest.h>
#include <tcl.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/scene/AddressLookup.h"
#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/Object.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/scene/PickRegistry.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/scene/Scene3D.h"
#include "tq/tqCommandInterface.h"
#include "kelp/Socket.h"
#include "ledgerline/Logger.h"
#include "engine/pose/BilinearInterpolation.h"
#include "relationships/ObjectHistory.h"
#include "tests/engine/events/EventTestSupport.h"
#include "tests/tq/TqCommandTestSupport.h"
#include "utilities/DottedAddress.h"

namespace {

// Checks what scene objects answer and change when told through Tcl commands, then steps, picks
// and looks up objects directly from C++. The environment attaches the category nodes to the
// address root once, before the tests run, and the commands' answers use addresses below them,
// such as .Posable.Object.buoy. The fixture puts one object named buoy into a scene, sends it
// words by its id, and collects the GUI calls that recording procedures append to a global Tcl
// list. The selection and the event mediators are shared between tests, so a pushed witness is
// removed and the selection cleared before a test ends.
class ObjectCommandsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { CategoryNodes::attachToRoot(); }
};
// Registering happens while the program's globals are set up, ahead of the first test. GoogleTest
// owns the environment from then on, so nothing here deletes it.
const auto* const objectCommandsEnvironment = ::testing::AddGlobalTestEnvironment(new ObjectCommandsEnvironment);

// An object over a surface at a fixed height (the scene's surface query
// comes from its terrain).
class SurfaceObject : public Object {
public:
    // With orientation the object gets a full pose, else a position only.
    explicit SurfaceObject(bool withOrientation = false)
        : Object(!withOrientation, PICK_CLICK | PICK_FORCED_SELECTION) {
        // The base class was passed false for a position only, so the full pose state is set here.
        // The idle tests need it to read headings back.
        if (withOrientation)
            setPosableState(new ObjectPoseState(this, ""));
    }
    // While this is NO_VALUE there is no surface: the readout leaves out the altitude and a
    // followed history keeps its recorded depth. Tests set a height to turn both on.
    double surface = NO_VALUE;

protected:
    double sceneSurfaceHeight(double, double) override { return surface; }
};

class ObjectCommandTest : public TqSceneInterpTest {
protected:
    void SetUp() override {
        // The base fixture comes first, as the eval below needs its interpreter.
        TqSceneInterpTest::SetUp();
        // The GUI's procedures, recording their words.
        eval("proc appendObjectInfo {text} {lappend ::gui [list appendObjectInfo $text]}\n"
             "proc clearObjectInfo {} {lappend ::gui clearObjectInfo}\n"
             "proc addobj {args} {lappend ::gui [linsert $args 0 addobj]}\n"
             "proc postObjectMenu {args} {lappend ::gui [linsert $args 0 postObjectMenu]}\n"
             "set ::gui {}");
        object.setName("buoy");
        // Adding the object lists it in the GUI at once, so the recording procedures have to exist
        // and the name has to be set by now.
        scene.AddObject(&object, tcl);
        // Throws away the call made by that listing, so that each test starts with an empty
        // record.
        calls();
    }
    void TearDown() override {
        // The selection outlasts the fixture, whose object is about to be destroyed, so no pointer
        // to it may stay behind.
        Object::selectObject(nullptr, false);
        TqSceneInterpTest::TearDown();
    }

    // tq tellObject <id of the object> words
    int tell(const std::string& words) {
        return eval("tq tellObject " + std::to_string(object.getId()) + " " + words);
    }
    // The GUI calls since the last look, each as its words.
    std::vector<std::vector<std::string>> calls() {
        std::vector<std::vector<std::string>> all;
        // The list and its items belong to the interpreter. Their words are copied into strings
        // before the variable is emptied below.
        Tcl_Obj* list = Tcl_GetVar2Ex(tcl, "gui", nullptr, TCL_GLOBAL_ONLY);
        int count = 0;
        Tcl_Obj** items = nullptr;
        if (list && Tcl_ListObjGetElements(tcl, list, &count, &items) == TCL_OK) {
            for (int i = 0; i < count; ++i) {
                int wordCount = 0;
                Tcl_Obj** words = nullptr;
                std::vector<std::string> call;
                if (Tcl_ListObjGetElements(tcl, items[i], &wordCount, &words) == TCL_OK)
                    for (int w = 0; w < wordCount; ++w)
                        call.emplace_back(Tcl_GetString(words[w]));
                all.push_back(call);
            }
        }
        // Emptying the record is a command too, so a test should look at the answer of its own
        // command before it calls this.
        eval("set ::gui {}");
        return all;
    }

    SurfaceObject object;
};

TEST_F(ObjectCommandTest, AnswersAndUsageTexts) {
    // The rows run in order on one object and build on each other: `clutMode` answers 3 because
    // the row before set it, and `hud` still answers 1 until the next row turns it off.
    const struct {
        const char* words;
        int code;
        const char* answer;
    } cases[] = {
        {"wireframe", TCL_OK, "0"},
        {"wireframe yes", TCL_OK, "1"},
        {"wireframe off", TCL_OK, "0"},
        {"hud 1", TCL_OK, "1\n"},
        {"hud", TCL_OK, "1\n"},
        {"hud 0", TCL_OK, "0\n"},
        {"clutMode 3", TCL_OK, "3"},
        {"clutMode", TCL_OK, "3"},
        {"transparencyLevel 2", TCL_OK, "2"},
        {"minimumPixelsPerMeter 2.5", TCL_OK, "2.500000"},
        {"respondToClick 1", TCL_OK, ""},  // unchanged: nothing to answer
        {"respondToClick", TCL_OK, "1"},
        {"save", TCL_OK, ""},
        {"projection UTM", TCL_OK, ""},
        {"setPosition 1 2", TCL_ERROR, "Usage: setPosition x y z"},
        {"setPositionOrientationTime 1 2 3 4 5 6", TCL_ERROR,
         "Usage: setPositionOrientationTime x y z heading pitch roll time"},
        // A sample the history cannot order or place is refused.
        {"setPositionOrientationTime 1 2 3 4 5 6 nan", TCL_ERROR,
         "setPositionOrientationTime: expected a finite number but got \"nan\""},
        {"setPositionOrientationTime inf 2 3 4 5 6 7", TCL_ERROR,
         "setPositionOrientationTime: expected a finite number but got \"inf\""},
        // The heading too: a sample is placed and turned by all seven.
        {"setPositionOrientationTime 1 2 3 nan 5 6 7", TCL_ERROR,
         "setPositionOrientationTime: expected a finite number but got \"nan\""},
        {"connect 127.0.0.1", TCL_ERROR, "usage: connect address port"},
        {"renderWindows only", TCL_ERROR, "Usage: renderWindows {all | only <window>}"},
        {"renderWindows some", TCL_ERROR, "Usage: renderWindows {all | only <window>}"},
        {"renderWindows only nowhere", TCL_ERROR, "Invalid address: nowhere"},
        {"renderWindows all", TCL_OK, ""},
        {"path visible 1", TCL_ERROR, "This object doesn't have a path."},
        {"respondToPress3 1", TCL_ERROR,
         "Unrecognized command sent to .Posable.Object.buoy: respondToPress3\n"
         "Use 'list' to list valid commands."},
        {"setTexture", TCL_ERROR,
         "Unrecognized command sent to .Posable.Object.buoy: setTexture\n"
         "Use 'list' to list valid commands."},
        // By id as by address: the posable state's words, then the object's.
        {"list", TCL_OK,
         "continuousChange objectType attribute hide show info reload delete wireframe edit clutMode transparencyLevel respondToPress "
         "respondToPress2 respondToClick renderWindows goto select listAttributes getName list "
         ":<cmd>&<cmd>..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(c.code, tell(c.words));
        EXPECT_EQ(c.answer, result);
    }
    // The UTM row of the table came before this, so geographic input has to be off until the next
    // command asks for it.
    EXPECT_FALSE(object.hasGeographicInput());
    EXPECT_EQ(TCL_OK, tell("projection Geographic"));
    EXPECT_TRUE(object.hasGeographicInput());
    // Values set through words must reach the C++ side: the transparency level is kept by the
    // object, the pixel limit by its posable state.
    EXPECT_EQ(object.getTransparencyLevel(), 2);
    EXPECT_EQ(object.getPosableState()->getMinimumPixelsPerMeter(), 2.5);
}

TEST_F(ObjectCommandTest, HideShowAndWireframeTellTheScene) {
    RecordingInteractor witness;
    InputMediator::getInternal()->push(&witness);
    EXPECT_EQ(TCL_OK, tell("wireframe"));
    EXPECT_TRUE(witness.types.empty());  // reading raises nothing
    EXPECT_EQ(TCL_OK, tell("hide"));
    EXPECT_FALSE(object.isVisible());
    EXPECT_EQ(TCL_OK, tell("show"));
    EXPECT_TRUE(object.isVisible());
    InputMediator::getInternal()->remove(&witness);
    int changes = 0;
    for (int type : witness.types)
        changes += type == objectChangedEvent();
    // Reading wireframe raised nothing, so the four changes come from the hide and the show
    // together.
    EXPECT_EQ(changes, 4);
}

// An object whose view position is not finite (as a grid of unset
// heights could give).
class NowhereObject : public Object {
public:
    const double* getViewPosition() override { return nowhere; }
    double nowhere[3] = {std::nan(""), 0.0, 0.0};
};

TEST_F(ObjectCommandTest, GotoAndSetPositionRefuseWhatIsNotFinite) {
    NowhereObject nowhere;
    scene.AddObject(&nowhere, tcl);
    EXPECT_EQ(TCL_ERROR, eval("tq tellObject " + std::to_string(nowhere.getId()) + " goto"));
    EXPECT_EQ("goto: the object's position is not finite", result);
    // Now the first coordinate is finite and the third is infinite. A check of the first
    // coordinate alone, or of NaN alone, would let this through.
    nowhere.nowhere[0] = 1.0;
    nowhere.nowhere[2] = INFINITY;
    EXPECT_EQ(TCL_ERROR, eval("tq tellObject " + std::to_string(nowhere.getId()) + " goto"));
    // This object is local to the test while the scene belongs to the fixture, so it has to leave
    // the scene before it is destroyed.
    scene.getRoot()->removeObject(&nowhere);

    // A known position set beforehand shows that a refusal changes nothing. In `0 0 -inf` the
    // first two words are valid, and they must not be stored either.
    object.setPositionXYZ(1, 2, 3);
    for (const auto& [words, word] : {std::pair{"setPosition inf 0 0", "inf"}, std::pair{"setPosition 0 nan 0", "nan"},
                                      std::pair{"setPosition 0 0 -inf", "-inf"}}) {
        EXPECT_EQ(TCL_ERROR, tell(words)) << words;
        EXPECT_EQ(std::string("setPosition: expected a finite number but got \"") + word + "\"", result) << words;
    }
    EXPECT_EQ(object.getPosition()[0], 1.0);
    EXPECT_EQ(object.getPosition()[1], 2.0);
    EXPECT_EQ(object.getPosition()[2], 3.0);
}

TEST_F(ObjectCommandTest, PressAndClickFlagsMoveThePickKinds) {
    ASSERT_EQ(object.getPickKinds(), Object::PICK_CLICK | Object::PICK_FORCED_SELECTION);
    EXPECT_EQ(TCL_OK, tell("respondToPress 1"));
    EXPECT_EQ("1", result);
    // Press takes the place of click rather than joining it, and the forced selection stays.
    EXPECT_EQ(object.getPickKinds(), Object::PICK_PRESS | Object::PICK_FORCED_SELECTION);
    // respondToPress1 is another name for the same flag. Turning it off brings click back.
    EXPECT_EQ(TCL_OK, tell("respondToPress1 0"));
    EXPECT_EQ("0", result);
    EXPECT_EQ(object.getPickKinds(), Object::PICK_CLICK | Object::PICK_FORCED_SELECTION);
    EXPECT_EQ(TCL_OK, tell("respondToPress2 1"));
    EXPECT_TRUE(object.takesPick(Object::PICK_SECOND_PRESS));
    // Only exactly 1 enables the second press; a value past the flag's byte
    // is refused, not wrapped (258 would have read as 2).
    EXPECT_EQ(TCL_OK, tell("respondToPress2 2"));
    EXPECT_EQ("2", result);
    EXPECT_EQ(TCL_ERROR, tell("respondToPress2 258"));
    EXPECT_EQ("respondToPress2: expected a whole number from 0 to 255 but got \"258\"", result);
    // Reading the flag after the refusal shows that the 2 stored before is still there.
    EXPECT_EQ(TCL_OK, tell("respondToPress2"));
    EXPECT_EQ("2", result);
    EXPECT_FALSE(object.takesPick(Object::PICK_SECOND_PRESS));
    EXPECT_EQ(TCL_OK, tell("respondToClick 0"));
    EXPECT_EQ("0", result);
    EXPECT_FALSE(object.takesPick(Object::PICK_CLICK));
    // Repeating a flag does not pile up registry entries.
    for (int i = 0; i < 5; ++i)
        tell("respondToPress 1");
    int entries = 0;
    // Entries are counted by this object's name, since the registry is shared with other
    // pickables.
    for (const auto& entry : PickRegistry::instance().getEntries())
        entries += entry.name == object.getPickName();
    EXPECT_LE(entries, 2);
}

TEST_F(ObjectCommandTest, EditAndSelect) {
    SurfaceObject other;
    other.setEditable(true);
    Object::selectObject(&other, false);
    // Editing takes the selection away from the other object, and `edit 0` then leaves nothing
    // selected.
    EXPECT_EQ(TCL_OK, tell("edit 1"));
    EXPECT_EQ(Object::getSelectedObject(), &object);
    EXPECT_EQ(TCL_OK, tell("edit 0"));
    EXPECT_EQ(Object::getSelectedObject(), nullptr);
    EXPECT_EQ(TCL_OK, tell("select 1"));
    EXPECT_EQ("1", result);
    EXPECT_EQ(Object::getSelectedObject(), &object);  // forced: not editable
    Object::selectObject(&other, false);
    // The buoy is told, but it is the other object that is selected: `select 0` clears the
    // selection whoever holds it.
    EXPECT_EQ(TCL_OK, tell("select 0"));
    EXPECT_EQ("0", result);
    EXPECT_EQ(Object::getSelectedObject(), nullptr);
}

TEST_F(ObjectCommandTest, TellSelectedObjectReachesThePoseAndLetsGoOfUneditables) {
    // With nothing selected the command succeeds with an empty answer and is no error.
    EXPECT_EQ(TCL_OK, eval("tq tellSelectedObject getName"));
    EXPECT_EQ("", result);
    // The forced selection lets an object that is not editable be selected. It lasts for one
    // command: the name is answered, then the object is let go.
    Object::selectObject(&object, true);
    EXPECT_EQ(TCL_OK, eval("tq tellSelectedObject getName"));
    EXPECT_EQ(".Posable.Object.buoy", result);
    EXPECT_EQ(Object::getSelectedObject(), nullptr);
    // Once editable, the object stays selected after the command.
    object.setEditable(true);
    Object::selectObject(&object, false);
    EXPECT_EQ(TCL_OK, eval("tq tellSelectedObject wireframe 1"));
    EXPECT_EQ("1", result);
    EXPECT_EQ(Object::getSelectedObject(), &object);
    EXPECT_EQ(TCL_ERROR, eval("tq tellSelectedObject"));
}

TEST_F(ObjectCommandTest, SetPositionOrientationTimeRecordsAndPathGoesToTheHistory) {
    EXPECT_EQ(TCL_OK, tell("setPositionOrientationTime 10 20 -5 90 0 0 100"));
    // A plain setPosition moves the object but adds no sample to the history, so the count below
    // stays at 1.
    EXPECT_EQ(TCL_OK, tell("setPosition 1 2 3"));
    const double* position = object.getPosition();
    EXPECT_EQ(position[0], 1);
    ASSERT_NE(object.getHistory(), nullptr);
    EXPECT_EQ(object.getHistory()->getSampleCount(), 1u);
    // The fourth number of the command is the heading, which the sample keeps in o2. The last one,
    // 100, becomes the object's time.
    EXPECT_EQ(object.getHistory()->getSample(0).orientation.o2, 90);
    EXPECT_EQ(object.getTime(), 100);
    // These rows build on each other as well. `path color 0 1` lacks a component, so it changes
    // nothing and answers the color set by the row before.
    const struct {
        const char* words;
        int code;
        const char* answer;
    } cases[] = {
        {"path visible yes", TCL_OK, "1"},
        {"path visible", TCL_OK, "1"},
        {"path start -60", TCL_OK, "-60"},
        {"path color 1 0 0", TCL_OK, "1, 0, 0"},
        {"path color 0 1", TCL_OK, "1, 0, 0"},
        {"path alpha 0.5", TCL_OK, "0.5"},
        {"path", TCL_ERROR, ""},
        {"path bogus", TCL_ERROR, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(c.code, tell(c.words));
        EXPECT_EQ(c.answer, result);
    }
    EXPECT_TRUE(object.getHistory()->isPathVisible());
}

TEST_F(ObjectCommandTest, ConnectOpensTheDatagramSocketToAHost) {
    kelp::UDPSocket receiver;
    // Port 0 lets the system pick a free port, which GetLocalAddress then tells. A fixed number
    // could already be taken on the machine.
    receiver.Bind(kelp::Socket::Address("127.0.0.1", 0));
    kelp::Socket::Address bound;
    receiver.GetLocalAddress(bound);
    ASSERT_EQ(TCL_OK, tell("connect 127.0.0.1 " + std::to_string(bound.GetPort())));
    // The answer of connect is the port of the object's own end, and the datagram received below
    // must come from that port.
    const int localPort = std::stoi(result);
    EXPECT_GT(localPort, 0);
    object.getSocket().Send(std::string("ping"));
    // The buffer offers 64 bytes, and receiving cuts it to what arrived, so it can be compared
    // with the four letters directly.
    std::string buffer(64, '\0');
    kelp::Socket::Address sender;
    receiver.RecvFrom(buffer, sender);
    EXPECT_EQ(buffer, "ping");
    EXPECT_EQ(sender.GetPort(), localPort);

    // Names ending in .invalid are reserved and never resolve, so the failure does not depend on
    // the network.
    EXPECT_EQ(TCL_ERROR, tell("connect no.such.host.invalid 9"));
    EXPECT_EQ("Problem connecting", result);
}

TEST_F(ObjectCommandTest, InfoSendsSixPiecesAsWords) {
    // The name holds Tcl syntax on purpose. Were the text pasted into a script, `[exit]` would run
    // and `$x` would be looked up. As a word of a list it arrives unchanged, apart from the blanks
    // that become underscores.
    object.setName("buoy [exit] $x");
    object.setPositionXYZ(1.5, 2, -3);
    EXPECT_EQ(TCL_OK, tell("info"));
    EXPECT_EQ("", result);
    using Call = std::vector<std::string>;
    EXPECT_EQ(calls(), (std::vector<Call>{
                           {"appendObjectInfo", "Type:\tObject\n"},
                           {"appendObjectInfo", "Name:\tbuoy_[exit]_$x\n"},
                           {"appendObjectInfo", "File:\t<none>\n"},
                           {"appendObjectInfo", "Base Position:\t1.5, 2, -3\n"},
                           {"appendObjectInfo", "Texture:<default>\n"},
                           {"appendObjectInfo", "--------------------\n"},
                       }));
}

TEST_F(ObjectCommandTest, TheGuiListHearsOfAnObjectOnceAndMenusPostAsWords) {
    // An object is listed once, below the parent it names first.
    using Call = std::vector<std::string>;
    Object other;
    other.setName("buoy2");
    // Drops anything recorded so far, so that only the two listing calls below are seen.
    calls();
    other.addToGuiList(5);
    // The second call names another parent and still adds nothing: only the first one, below 5, is
    // recorded.
    other.addToGuiList(0);
    EXPECT_EQ(calls(), (std::vector<Call>{{"addobj", "end", "5", std::to_string(other.getId()),
                                           "buoy2", "Object"}}));

    // An id that is not the object's own posts no menu.
    object.postMenu(object.getId() + 1);
    EXPECT_TRUE(calls().empty());
    // The semicolon would end a command if the window's name were pasted into a script. It has to
    // arrive inside a single word.
    eval("set objframe {.f;x}");
    object.postMenu(object.getId());
    // The menu tells its object by id: another may have its name.
    const std::string id = std::to_string(object.getId());
    EXPECT_EQ(calls(), (std::vector<Call>{{"postObjectMenu", ".f;x.objects.listframe.objTree",
                                           "Object", "buoy", "0", "0", "", id}}));
    // Posting the menu also selects the object, although it is not editable.
    EXPECT_EQ(Object::getSelectedObject(), &object);

    // A menu raised by a click takes its place from the event, 12 and 34, and names no tree. The
    // one posted from the list names the tree and passes 0 and 0.
    Event click(nullptr, 0);
    click.x = 12;
    click.y = 34;
    object.postObjectMenu(&click);
    EXPECT_EQ(calls(),
              (std::vector<Call>{{"postObjectMenu", "", "Object", "buoy", "12", "34", "", id}}));
}

TEST_F(ObjectCommandTest, AFailingGuiCallStaysInTheBackground) {
    // The listing procedure now fails, and the background handler records the message in the same
    // list, where calls() finds it.
    eval("proc addobj {args} {error broken}\n"
         "proc bgerror {message} {lappend ::gui [list bgerror $message]}");
    // One not listed yet: the fixture's object was listed when added.
    Object other;
    other.setName("buoy2");
    other.addToGuiList(0);
    // Reported through the background error handler once the event loop
    // runs; the object is listed all the same.
    while (Tcl_DoOneEvent(TCL_DONT_WAIT | TCL_IDLE_EVENTS)) {
    }
    EXPECT_EQ(calls(), (std::vector<std::vector<std::string>>{{"bgerror", "broken"}}));
    EXPECT_EQ(other.getListedInGui(), 1);
}

TEST_F(ObjectCommandTest, HtmlPageOfAHiddenObject) {
    // The angle brackets are markup in HTML. The page must carry them escaped, both in the link
    // and in its text, and the unescaped name is searched for below.
    object.setName("a<b>");
    object.hide(-1);
    std::ostringstream page;
    object.htmlInfo(page, 2);
    const std::string html = page.str();
    const std::string id = std::to_string(object.getId());
    // Searching backwards from place 0 can only match at the start, so this checks what the page
    // begins with.
    EXPECT_EQ(html.rfind("<h2>Object:</h2><a href=\"/address/.Posable.Object.a&lt;b&gt;\">", 0),
              0u)
        << html;
    EXPECT_NE(html.find("Currently hidden: <a href=\"/command/tq/tellObject/" + id +
                        "/show\">show</a><br>"),
              std::string::npos);
    EXPECT_EQ(html.find("a<b>"), std::string::npos);
    EXPECT_NE(html.find("<form action=\"/command/tq/tellObject/" + id +
                        "/minimumPixelsPerMeter/i\">"),
              std::string::npos);
    // Nine attributes: a row of five names and values, then one of four.
    EXPECT_NE(html.find("<h2>Attributes</h2><table><tr><th>wireframe</th><th>visible</th>"
                        "<th>clutMode</th><th>useTextures</th><th>isEditable</th></tr><tr>"
                        "<td>0</td><td>0</td><td>1</td><td>1</td><td>0</td></tr><tr>"
                        "<th>respondToPress</th><th>respondToPress2</th><th>degradation</th>"
                        "<th>hud</th></tr><tr><td>0</td><td>0</td><td>ON</td><td>ON</td></tr>"
                        "</table>"),
              std::string::npos)
        << html;
    // With a history its own section follows the pose.
    object.setPositionTime(0, 0, 0, 1, -1);
    std::ostringstream withHistory;
    object.htmlInfo(withHistory, 1);
    EXPECT_NE(withHistory.str().find("<h1>ObjectHostory</h1>Path is off, turn <a href=\"/command/"
                                     "tq/tellObject/" + id + "/path/visible/on\">on</a><br>"),
              std::string::npos);
}

TEST_F(ObjectCommandTest, CursorReadout) {
    object.setPositionXYZ(1234.56, 789.04, -12);
    // Numbers are shown to one decimal place: 1234.56 gives 1234.6 and 789.04 gives 789.0. Without
    // a surface the altitude is left out.
    EXPECT_EQ(object.cursorReadout(), "E1234.6, N789.0   Depth: -12.0");
    object.surface = -80;
    // The altitude is the height over the surface: -12 - (-80) = 68.
    EXPECT_EQ(object.cursorReadout(), "E1234.6, N789.0   Depth: -12.0   Altitude: 68.0");
}

// ---------------------------------------------------------------------------
// The idle step

TEST(ObjectIdle, TheTimeWindowOfAHistoryWithItsMargins) {
    // The samples lie at 100 and 200, and the window reaches 10 beyond both with its ends
    // included: 90 and 210 are inside, 89 and 211 outside.
    SurfaceObject object;
    object.setPositionTime(0, 0, 0, 100, -1);
    object.setPositionTime(10, 0, 0, 200, -1);
    const struct {
        double time;
        bool outside;
    } cases[] = {{89, true}, {90, false}, {150, false}, {210, false}, {211, true}};
    for (const auto& c : cases) {
        object.Idle(c.time);
        EXPECT_EQ(object.isOutsideTimeWindow(), c.outside) << c.time;
    }
}

TEST(ObjectIdle, FollowsTheHistoryAndHoldsAValueAboveTheSurface) {
    SurfaceObject object(true);
    Orientation heading = Orientation::identity(ORIENTATION_PITCH_HEADING);
    // The headings 350 and 10 lie on both sides of north. Halfway between them the object must
    // head 0, where a plain mean of the numbers would turn it round to 180.
    heading.o2 = 350;
    // The last argument, 5, is the height to hold above the surface. It has no effect until a
    // surface is known.
    object.setPositionOrientationTime(0, 0, -100, heading, 0, 5);
    heading.o2 = 10;
    object.setPositionOrientationTime(10, 0, -100, heading, 10, 5);
    object.Idle(5);
    const double* position = object.getPosition();
    EXPECT_DOUBLE_EQ(position[0], 5);
    EXPECT_DOUBLE_EQ(position[2], -100);  // no surface: as recorded
    EXPECT_NEAR(object.getPosableState()->getAngles(0x8C0000)[1], 0, 1e-9);
    object.surface = -80;
    // The time has to move on, because a step at an unchanged time is skipped. The depth becomes
    // the surface plus the held height, -80 + 5 = -75, and no longer the recorded -100.
    object.Idle(6);
    EXPECT_DOUBLE_EQ(object.getPosition()[2], -75);

    // A second step at the same time does nothing.
    object.setPositionXYZ(0, 0, 0);
    object.Idle(6);
    EXPECT_DOUBLE_EQ(object.getPosition()[0], 0);

    // Value -1: the recorded depth stays.
    SurfaceObject plain;
    plain.surface = -80;
    plain.setPositionTime(0, 0, -100, 0, -1);
    plain.setPositionTime(0, 0, -100, 10, -1);
    // The surface is the same -80 as before, so only the value -1 keeps the object at its recorded
    // depth.
    plain.Idle(5);
    EXPECT_DOUBLE_EQ(plain.getPosition()[2], -100);
}

TEST(ObjectIdle, TurningAlongThePathHeadsStraightAhead) {
    SurfaceObject object(true);
    object.setTurnAlongPath(true);
    // The path goes north from (0, 0) to (0, 10) and then east to (10, 10). These samples carry no
    // orientation, so the headings 0 and 90 can only come from the path's direction.
    object.setPositionTime(0, 0, 0, 0, -1);
    object.setPositionTime(0, 10, 0, 10, -1);
    object.setPositionTime(10, 10, 0, 20, -1);
    object.Idle(1);
    EXPECT_NEAR(object.getPathHeading(), 0.0f, 1e-5f);
    EXPECT_NEAR(object.getPosableState()->getAngles(0x8C0000)[1], 0.0, 1e-5);
    object.Idle(11);
    EXPECT_NEAR(object.getPathHeading(), 90.0f, 1e-5f);
}

TEST(ObjectIdle, WithoutFollowingItJumpsFromSampleToSample) {
    SurfaceObject object;
    object.setFollowHistory(false);
    object.setPositionTime(1, 0, 0, 0, -1);
    object.setPositionTime(2, 0, 0, 10, -1);
    // Time 5 lies halfway between the samples. Following would give 1.5, but the object stays at
    // the earlier sample's 1 until the next one is reached.
    object.Idle(5);
    EXPECT_DOUBLE_EQ(object.getPosition()[0], 1);
    object.Idle(12);
    EXPECT_DOUBLE_EQ(object.getPosition()[0], 2);
}

TEST(ObjectIdle, EachStepIsReportedOnce) {
    SurfaceObject object;
    object.setPositionTime(0, 0, 0, 0, -1);
    object.setPositionTime(10, 0, 0, 10, -1);
    // The witness is pushed after the samples are recorded, so only events from the two steps are
    // counted.
    RecordingInteractor witness;
    InputMediator::getUser()->push(&witness);
    object.Idle(3);
    object.Idle(4);
    InputMediator::getUser()->remove(&witness);
    int poseChanges = 0;
    for (int type : witness.types)
        poseChanges += type == getObjectPoseChangedEventType();
    EXPECT_EQ(poseChanges, 2);
}

// ---------------------------------------------------------------------------
// Picking without drawing

TEST(ObjectPicked, EachKindReactsAsTabled) {
    RecordingInteractor witness;
    InputMediator::getUser()->push(&witness);
    SurfaceObject plain;
    EXPECT_TRUE(plain.picked(Object::PICK_CLICK, nullptr, nullptr, 0));
    // Reported and selected, but a plain object does not stay selected.
    EXPECT_EQ(witness.types,
              (std::vector<int>{getObjectClickedEventType(), getObjectSelectedEventType()}));
    EXPECT_EQ(Object::getSelectedObject(), nullptr);

    SurfaceObject editable;
    editable.setEditable(true);
    EXPECT_TRUE(editable.picked(Object::PICK_CLICK, nullptr, nullptr, 0));
    EXPECT_EQ(Object::getSelectedObject(), &editable);

    // These three kinds answer false: a plain object does not handle them.
    EXPECT_FALSE(plain.picked(Object::PICK_PRESS, nullptr, nullptr, 0));
    EXPECT_FALSE(plain.picked(Object::PICK_SECOND_PRESS, nullptr, nullptr, 0));
    EXPECT_FALSE(plain.picked(Object::PICK_TYPE_SPECIFIC, nullptr, nullptr, 0));
    // Unlike the click above, a forced selection lasts even on an object that is not editable, and
    // it replaces the editable one.
    EXPECT_TRUE(plain.picked(Object::PICK_FORCED_SELECTION, nullptr, nullptr, 0));
    EXPECT_EQ(Object::getSelectedObject(), &plain);
    InputMediator::getUser()->remove(&witness);
    // Both objects live on the stack, so the selection is cleared before they go.
    Object::selectObject(nullptr, false);
}

// A pickable that is only filed.
class Filed : public Pickable {
public:
    // The overrides below do nothing, as the registry tests look only at names, kinds and order.
    explicit Filed(uint16_t kinds) : Pickable(kinds) {}
    bool picked(uint16_t, Event*, const uint32_t*, int) override { return false; }
    void DrawForPick(Window3D*) override {}
};

TEST(PickRegistry, NamesAreFiledByAllTheirBits) {
    auto first = std::make_unique<Filed>(0x1);
    const uint32_t low = first->getPickName();
    // Build and drop pickables until the next name is 65,536 past one
    // still alive.
    while (Pickable::peekNextPickName() < low + 65536)
        Filed passing(0x1);
    // The loop stopped with low + 65536 as the next name, and this pickable takes it. The two
    // names share their lower 16 bits, so a registry that compared only those would mix them up.
    Filed far(0x2);
    ASSERT_EQ(far.getPickName(), low + 65536);
    PickRegistry& registry = PickRegistry::instance();
    EXPECT_EQ(registry.find(far.getPickName()), &far);
    EXPECT_EQ(registry.find(low), first.get());
    EXPECT_EQ(registry.find(low + 1), nullptr);  // dropped with its pickable

    // Kinds are added as bits, 0x2 with 0x20 making 0x22. Taking both away leaves none, yet the
    // pickable is still alive and must still be found.
    far.enablePicking(0x20);
    EXPECT_EQ(far.getPickKinds(), 0x22);
    far.disablePicking(0x22);
    EXPECT_EQ(far.getPickKinds(), 0);
    // No entries left, but still filed under its name.
    EXPECT_EQ(registry.find(far.getPickName()), &far);
    first.reset();
    EXPECT_EQ(registry.find(low), nullptr);
}

// Entries dropped in any order leave the rest in registration order, with
// their flags, however often the table closes up behind them.
TEST(PickRegistry, DroppingKeepsTheOrderOfTheRest) {
    PickRegistry& registry = PickRegistry::instance();
    std::vector<std::unique_ptr<Filed>> filed;
    for (int i = 0; i < 3000; ++i) {
        // The kinds 0x1, 0x2 and 0x4 take turns, so a flag that slips to a neighbour's entry shows
        // up. Every seventh pickable gets a second flag as well.
        filed.push_back(std::make_unique<Filed>(static_cast<uint16_t>(0x1 << (i % 3))));
        if (i % 7 == 0)
            filed.back()->enablePicking(0x100);
    }
    // Pickables of other tests may still be filed. Names from this one upwards belong to the 3000
    // made here.
    const uint32_t lowest = filed.front()->getPickName();
    // Every third goes, then the sevenths' second flag is cleared.
    for (size_t i = 0; i < filed.size(); i += 3)
        filed[i].reset();
    // Where the index divides by both 3 and 7, as with 0, 21 and 42, the pickable is already gone,
    // so the pointer is checked first.
    for (size_t i = 0; i < filed.size(); i += 7)
        if (filed[i])
            filed[i]->disablePicking(0x100);
    std::vector<uint32_t> expected;
    for (const auto& pickable : filed)
        if (pickable)
            expected.push_back(pickable->getPickName());
    std::vector<uint32_t> seen;
    for (const PickRegistry::Entry& entry : registry.getEntries())
        if (entry.name >= lowest)
            seen.push_back(entry.name);
    // The lists must agree in order and in length: an entry left over from a cleared second flag
    // would make its name appear twice.
    EXPECT_EQ(seen, expected);
    for (size_t i = 0; i < filed.size(); ++i)
        if (filed[i]) {
            EXPECT_EQ(registry.find(filed[i]->getPickName()), filed[i].get());
            EXPECT_EQ(filed[i]->getPickKinds(), 0x1 << (i % 3)) << i;
        }
    filed.clear();
    // Once the last pickable is destroyed, no entry with one of their names may be left in the
    // table.
    for (const PickRegistry::Entry& entry : registry.getEntries())
        EXPECT_LT(entry.name, lowest);
    EXPECT_EQ(registry.find(expected.front()), nullptr);
}

// ---------------------------------------------------------------------------
// Start-up objects and lookups

TEST(StartupObjects, BilinearIsFiledUnderConversion) {
    Addressable* item = DottedAddress::root()->findItem(".Conversion.BILINEAR");
    ASSERT_NE(item, nullptr);
    // The very object used as the default method is filed under the address, not another one of
    // the same class.
    EXPECT_EQ(item, BilinearInterpolation::defaultMethod());
    EXPECT_STREQ(item->className(), "BilinearInterpolation");
}

TEST(Lookups, QuietOrWithoutAnInterpreterNothingIsWritten) {
    Tcl_Interp* tcl = Tcl_CreateInterp();
    Addressable* item = nullptr;
    // The last argument asks for quiet: the lookup fails by its return code alone and leaves the
    // interpreter's result empty.
    EXPECT_EQ(TCL_ERROR, lookupAddress(tcl, "nowhere", CategoryNodes::posable(), item, nullptr, false));
    EXPECT_STREQ(Tcl_GetStringResult(tcl), "");
    // Here messages are not switched off, but there is no interpreter to write them to. The lookup
    // must still come back with the error code.
    EXPECT_EQ(TCL_ERROR, lookupAddress(nullptr, "nowhere", CategoryNodes::posable(), item));
    Object* object = nullptr;
    EXPECT_EQ(TCL_ERROR, lookupObject(nullptr, "Conversion", item, object, true));
    Tcl_DeleteInterp(tcl);
}

}  // namespace
