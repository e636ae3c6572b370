/*
 * Runs the tq command in a real Tcl interpreter and checks the code and text of each answer along
 * with the program state behind it, such as the base colour, the default tides, the window context
 * and the log. Most of this goes through a fixture with its own scene, while the lookup tests call
 * the C++ address functions directly and use the interpreter as the place where messages land. The
 * category nodes and the log settings must be in place before any test runs, which a global test
 * environment sees to. Colour, font and exit flag are program-wide, so the tests that change them
 * put them back.
 */
#include "engine/base/ProgramWide.h"
#include "engine/scene/AddressLookup.h"
#include "tq/tqCommandInterface.h"

#include <gtest/gtest.h>
#include <tcl.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/events/CategoryNodes.h"
#include "engine/events/Event.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/events/Interactor.h"
#include "engine/scene/Object.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/TranslatableState.h"
#include "engine/scene/Scene3D.h"
#include "engine/view/ViewManager.h"
#include "engine/view/Window3D.h"
#include "ledgerline/Logger.h"
#include "objects/DynamicTides.h"
#include "tests/engine/events/EventTestSupport.h"
#include "tests/tq/TqCommandTestSupport.h"
#include "textures/TextureMap.h"
#include "utilities/Addressable.h"
#include "utilities/DottedAddress.h"

namespace {

// Every sub-command the dispatcher takes, once, in its order.
const std::string optionList =
    "  posable         explainobject   hideobject      showobject\n"
    "  loadobject      newobject       saveobject      saveEdited\n"
    "  deleteobject    reloadobject    buildscene      savescene\n"
    "  clearScene      ping            getObjectTypes\n"
    "  getObjectExtensions             getobjext       postobjectmenu\n"
    "  projection      animator        tellObject\n"
    "  tellSelectedObject              address         event\n"
    "  widgets         setTransparentBlendThreshold    time\n"
    "  htmlInfo        maxTransparencyLevel\n"
    "  setGlobalWindowContext          zelkBaseColor   clutEditorFont\n"
    "  defaultTides    exit            log\n";

// The answer to a malformed log command, compared whole.
const std::string logUsage =
    "Usage: tq log [scope [level]] message\n"
    "  Default scope: tcl\n"
    "  Default level: 2 (TRACE)\n"
    "  Levels:\n"
    "    TERSE: 1\n"
    "    TRACE: 2\n"
    "    VERBOSE: 3\n"
    "    BOMBASTIC: 4\n";

// The program's start-up state that the command relies on: the category
// nodes hang below the root and the log runs at the entry's settings.
class TqStartupEnvironment : public ::testing::Environment {
public:
    // Runs once, before the first test. The fixture with a scene does not attach the category
    // nodes itself, so its tests depend on this call.
    void SetUp() override {
        CategoryNodes::attachToRoot();
        // With a verbosity of 2, an entry sent at level 3 is dropped, which the "quiet" row of the
        // log test relies on.
        theLog().setVerbosity(2);
        theLog().setLevel(1);
    }
};
// Initialising a namespace-scope constant registers the environment before main starts the tests.
// GoogleTest takes ownership of the object, so nothing here deletes it.
const auto* const tqStartupEnvironment = ::testing::AddGlobalTestEnvironment(new TqStartupEnvironment);


// A scene object with a named pose that answers "hide" itself.
class ToldObject : public Object {
public:
    // The pose carries the name and points back to this object as its user; that link lets a
    // lookup by address end at the object.
    explicit ToldObject(const std::string& name) {
        setPosableState(new TranslatableState(this, name));
    }
    // The answer to "hide" contains the name of the pose, so a test can tell which of several
    // objects a message reached. All other words go to the base class.
    int perform(int argc, const char** argv, Tcl_Interp* tcl) override {
        // argc is tested first because an empty command has no argv[0] to compare.
        if (argc > 0 && std::strcmp(argv[0], "hide") == 0) {
            std::string answer = "hid " + std::string(getPosableState()->getAddress()->getName());
            // A length of -1 makes Tcl copy the text up to its terminating null, so the local
            // string may go away when the method returns.
            Tcl_SetObjResult(tcl, Tcl_NewStringObj(answer.c_str(), -1));
            return TCL_OK;
        }
        return Object::perform(argc, argv, tcl);
    }
};

// A tide object with a named pose, so that scripts can address it like any other object in the
// scene.
class Tides : public DynamicTides {
public:
    explicit Tides(const std::string& name) { setPosableState(new TranslatableState(this, name)); }
};

class TqCommandTest : public TqSceneInterpTest {
protected:
    // Places a pose named `name` below `parent` (the pose is owned by the
    // returned addressable).
    static std::unique_ptr<Addressable> plainNode(const std::string& name,
                                                  DottedAddress* parent) {
        // The node is neither a posable nor an object, so a lookup can find its name and still
        // refuse its type. The caller has to hold on to the returned pointer for as long as the
        // name is needed.
        auto item = std::make_unique<Addressable>(name);
        parent->addChild(item->getAddress());
        return item;
    }
};

TEST_F(TqCommandTest, RegistersPackageTqAndCommand) {
    // Unlike package require, package present never tries to load anything, so the version it
    // answers must have been provided during registration.
    EXPECT_EQ(TCL_OK, eval("package present Tq"));
    EXPECT_EQ("1.0", result);
    EXPECT_EQ(TCL_OK, eval("info commands tq"));
    EXPECT_EQ("tq", result);
}

// Uses no fixture, because the fixture's set-up expects registration to succeed. Tcl refuses to
// provide a second version of a package in one interpreter, and a failed registration must not
// leave a tq command behind.
TEST(TqCommandRegistration, RefusesWhenAnotherTqVersionIsProvided) {
    Tcl_Interp* tcl = Tcl_CreateInterp();
    ASSERT_EQ(TCL_OK, Tcl_Eval(tcl, "package provide Tq 2.0"));
    tqCommandInterface commands;
    EXPECT_EQ(1, commands.createCommand(tcl));
    ASSERT_EQ(TCL_OK, Tcl_Eval(tcl, "info commands tq"));
    EXPECT_STREQ("", Tcl_GetStringResult(tcl));
    Tcl_DeleteInterp(tcl);
}

TEST_F(TqCommandTest, AnswersIntoTheCallingInterpreter) {
    // The second registration comes later and leaves its own interpreter in the global one. The
    // answer must still go to the interpreter that ran the script, and the other must stay empty.
    Tcl_Interp* other = Tcl_CreateInterp();
    tqCommandInterface second;
    ASSERT_EQ(0, second.createCommand(other));
    EXPECT_EQ(TCL_OK, eval("tq ping"));
    EXPECT_EQ("pong", result);
    EXPECT_STREQ("", Tcl_GetStringResult(other));
    Tcl_DeleteInterp(other);
}

TEST_F(TqCommandTest, WithoutSubCommandListsTheOptions) {
    // Listing the options this way still counts as an error, so a script that forgot the
    // sub-command stops.
    EXPECT_EQ(TCL_ERROR, eval("tq"));
    EXPECT_EQ("valid options are as follows:\n" + optionList, result);
}

TEST_F(TqCommandTest, UnknownOrWrongCaseSubCommandIsReported) {
    // Sub-commands are matched with their case: "PING" is unknown although "ping" is answered.
    for (const char* word : {"Posable", "PING", "nosuch", ""}) {
        SCOPED_TRACE(word);
        // The braces keep the empty word as an argument. "tq {}" is thus an unknown option with an
        // empty name, unlike a bare "tq", which gets the list without that first line.
        std::string script = "tq {" + std::string(word) + "}";
        EXPECT_EQ(TCL_ERROR, eval(script));
        EXPECT_EQ("tq: Unknown option: " + std::string(word) +
                      ".\nvalid options are as follows:\n" + optionList,
                  result);
    }
}

TEST_F(TqCommandTest, ObjectAndSceneSubCommandsAreAnswered) {
    for (const char* word :
         {"explainobject", "hideobject", "showobject", "loadobject", "newobject",
          "saveobject", "saveEdited", "deleteobject", "reloadobject", "buildscene", "savescene",
          "clearScene", "getObjectTypes", "getObjectExtensions", "getobjext", "postobjectmenu",
          "widgets",
          "htmlInfo", "maxTransparencyLevel"}) {
        SCOPED_TRACE(word);
        // The code is not looked at, since "1 2" need not suit every one of these sub-commands.
        // What matters is that none answers that it is missing from the build.
        eval("tq " + std::string(word) + " 1 2");
        EXPECT_EQ(std::string::npos, result.find("not available in this build"));
    }
}

TEST_F(TqCommandTest, PingAnswersPong) {
    EXPECT_EQ(TCL_OK, eval("tq ping"));
    EXPECT_EQ("pong", result);
}

TEST_F(TqCommandTest, ExitRaisesTheFlagAndAnswersNothing) {
    // Cleared first, so that the 1 below can only come from this command, and cleared again at the
    // end so that the request does not outlast the test.
    exitRequested = 0;
    EXPECT_EQ(TCL_OK, eval("tq exit"));
    EXPECT_EQ("", result);
    EXPECT_EQ(1, exitRequested);
    exitRequested = 0;
}

TEST_F(TqCommandTest, ZelkBaseColorReplacesGivenComponentsAndRaisesObjectChanged) {
    // Counts the events raised through the internal mediator from here on.
    EventWitness witness(InputMediator::getInternal());
    EXPECT_EQ(TCL_OK, eval("tq zelkBaseColor"));
    EXPECT_EQ("1.000000 1.000000 1.000000 1.000000", result);
    // Even the form without arguments, which changes nothing, raises the event once.
    EXPECT_EQ(1, witness.count(objectChangedEvent()));

    // Values fill the components from the front and the rest keep what they had, so a single 0.5
    // changes only the first.
    EXPECT_EQ(TCL_OK, eval("tq zelkBaseColor 0.5"));
    EXPECT_EQ("0.500000 1.000000 1.000000 1.000000", result);
    EXPECT_EQ(2, witness.count(objectChangedEvent()));

    // The fifth value is one too many and is ignored.
    EXPECT_EQ(TCL_OK, eval("tq zelkBaseColor 0.1 0.2 0.3 0.4 0.9"));
    EXPECT_EQ("0.100000 0.200000 0.300000 0.400000", result);
    // Two values replace two components; 0.3 and 0.4 stay from the call before.
    EXPECT_EQ(TCL_OK, eval("tq zelkBaseColor 1 1"));
    EXPECT_EQ("1.000000 1.000000 0.300000 0.400000", result);
    // A huge first value must not spill into the others: the third component is still the 0.3 set
    // two calls earlier.
    EXPECT_EQ(TCL_OK, eval("tq zelkBaseColor 1e30"));
    EXPECT_EQ(0.3f, zelkBaseColor[2]);
    // The colour is global, and the first answer in this test expects four ones.
    for (float& component : zelkBaseColor) component = 1.0f;
}

TEST_F(TqCommandTest, ClutEditorFontStartsAtSevenAndIsSet) {
    EXPECT_EQ(TCL_OK, eval("tq clutEditorFont"));
    EXPECT_EQ("7", result);
    EXPECT_EQ(TCL_OK, eval("tq clutEditorFont 4"));
    EXPECT_EQ("4", result);
    EXPECT_EQ(4, clutEditorFont);
    EXPECT_EQ(TCL_OK, eval("tq clutEditorFont"));
    EXPECT_EQ("4", result);
    // Puts back the starting value, which the first check of this test needs if it is run again in
    // the same process.
    clutEditorFont = 7;
}

// Both ends of the range are accepted. A refused value leaves the stored one alone, which is why
// the rows after 0.25 keep expecting 0.25.
TEST_F(TqCommandTest, TransparentBlendThresholdAcceptsZeroToOne) {
    struct Case {
        const char* script;
        int code;
        float stored;
    };
    // The rows build on each other and must stay in this order. The nan row matters because NaN
    // compares false with everything, so a check that only looks for values below 0 or above 1
    // would let it through.
    const Case cases[] = {
        {"tq setTransparentBlendThreshold 1", TCL_OK, 1.0f},
        {"tq setTransparentBlendThreshold 0.25", TCL_OK, 0.25f},
        {"tq setTransparentBlendThreshold 1.5", TCL_ERROR, 0.25f},
        {"tq setTransparentBlendThreshold -0.1", TCL_ERROR, 0.25f},
        {"tq setTransparentBlendThreshold nan", TCL_ERROR, 0.25f},
        {"tq setTransparentBlendThreshold", TCL_ERROR, 0.25f},
        {"tq setTransparentBlendThreshold 0", TCL_OK, 0.0f},
    };
    EventWitness witness(InputMediator::getInternal());
    int raised = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(c.code, eval(c.script));
        EXPECT_EQ(c.code == TCL_OK ? "" : "Argument expected between 0.0 and 1.0", result);
        EXPECT_EQ(c.stored, TextureMap::getTransparentBlendThreshold());
        // Only accepted values announce a change of the scene: the count stands at 2 after the
        // first two rows, stays there through the four refusals and ends at 3.
        if (c.code == TCL_OK) ++raised;
        EXPECT_EQ(raised, witness.count(sceneChangedEvent()));
    }
}

TEST_F(TqCommandTest, TellObjectReachesObjectById) {
    ToldObject first("first"), second("second");
    ASSERT_EQ(0, scene.AddObject(&first, tcl));
    ASSERT_EQ(0, scene.AddObject(&second, tcl));
    // 0 is not usable as an id, so a stored object must have another one before it can be reached
    // by number.
    ASSERT_NE(0, second.getId());
    EXPECT_EQ(&second, scene.findObjectById(second.getId()));

    // Addresses the second object, so a lookup that simply took the first would answer "hid
    // first".
    EXPECT_EQ(TCL_OK, eval("tq tellObject " + std::to_string(second.getId()) + " hide"));
    EXPECT_EQ("hid second", result);
    // A name that only begins with an id is a name: it reaches the object
    // of that name, never the one of that id.
    const std::string named = std::to_string(second.getId()) + "abc";
    // If the second object had the id 2, this one would be called "2abc". A number parser that
    // stops at the first letter would then reach the wrong object.
    ToldObject third(named);
    ASSERT_EQ(0, scene.AddObject(&third, tcl));
    EXPECT_EQ(TCL_OK, eval("tq tellObject " + named + " hide"));
    EXPECT_EQ("hid " + named, result);
}

TEST_F(TqCommandTest, TellObjectFallsBackToTheAddressBelowPosable) {
    ToldObject buoy("buoy");
    scene.AddObject(&buoy, tcl);
    auto loose = plainNode("loose", CategoryNodes::posable());

    // A bare name is enough for an object below Posable.Object as well as for a node directly
    // below Posable; both answer with their full address.
    EXPECT_EQ(TCL_OK, eval("tq tellObject buoy getName"));
    EXPECT_EQ(".Posable.Object.buoy", result);
    EXPECT_EQ(TCL_OK, eval("tq tellObject loose getName"));
    EXPECT_EQ(".Posable.loose", result);
    // The pose answers its own words, then its user's.
    EXPECT_EQ(TCL_OK, eval("tq tellObject .Posable.Object.buoy list"));
    EXPECT_EQ("continuousChange objectType attribute hide show info reload delete wireframe edit "
              "clutMode transparencyLevel respondToPress respondToPress2 respondToClick "
              "renderWindows goto select listAttributes getName list :<cmd>&<cmd>...",
              result);
    // The object was found but there is no word to pass on, so the message carries its full
    // address.
    EXPECT_EQ(TCL_ERROR, eval("tq tellObject buoy"));
    EXPECT_EQ("Empty command sent to .Posable.Object.buoy", result);
}

TEST_F(TqCommandTest, TellObjectErrors) {
    // With no target at all the message ends in an empty name.
    EXPECT_EQ(TCL_ERROR, eval("tq tellObject"));
    EXPECT_EQ("Invalid object: ", result);
    EXPECT_EQ(TCL_ERROR, eval("tq tellObject nowhere hide"));
    EXPECT_EQ("Invalid address: nowhere", result);
    // Id 0 and ids that no object has are looked up as addresses.
    EXPECT_EQ(TCL_ERROR, eval("tq tellObject 0 hide"));
    EXPECT_EQ("Invalid address: 0", result);
    // This number does not fit in 64 bits. It must end as an unknown address and not wrap round to
    // some object's id.
    EXPECT_EQ(TCL_ERROR, eval("tq tellObject 99999999999999999999 hide"));
    EXPECT_EQ("Invalid address: 99999999999999999999", result);
    // An empty name fails without any text, so a script has only the code to go by.
    EXPECT_EQ(TCL_ERROR, eval("tq tellObject {} hide"));
    EXPECT_EQ("", result);
    EXPECT_EQ(TCL_ERROR, eval("tq tellObject .Posable.none hide"));
    EXPECT_EQ("Invalid address: .Posable.none", result);
}

TEST_F(TqCommandTest, DefaultTidesAcceptsOnlyTideObjects) {
    EXPECT_EQ(TCL_OK, eval("tq defaultTides"));
    // The answer is literally two braces, the sign for having no default.
    EXPECT_EQ("{}", result);

    Tides tide("harbourTide");
    ToldObject buoy("buoy");
    scene.AddObject(&tide, tcl);
    scene.AddObject(&buoy, tcl);
    auto plain = plainNode("plain", CategoryNodes::posable());

    EXPECT_EQ(TCL_OK, eval("tq defaultTides harbourTide"));
    EXPECT_EQ(".Posable.Object.harbourTide", result);
    EXPECT_EQ(&tide, getDefaultTides());

    // Three refusals of different kinds: an object of another class, a node that is no object, and
    // a name that does not exist.
    EXPECT_EQ(TCL_ERROR, eval("tq defaultTides buoy"));
    EXPECT_EQ("buoy is not of type DynamicTides.  Discarding.", result);
    EXPECT_EQ(TCL_ERROR, eval("tq defaultTides plain"));
    EXPECT_EQ("Invalid object: plain", result);
    EXPECT_EQ(TCL_ERROR, eval("tq defaultTides nowhere"));
    EXPECT_EQ("Invalid address: nowhere", result);
    // None of the refusals has touched the default set before them.
    EXPECT_EQ(TCL_OK, eval("tq defaultTides"));
    EXPECT_EQ(".Posable.Object.harbourTide", result);

    // Tcl strips the outer braces, so the command receives the two characters {}, the same text it
    // answers for having no default. An earlier answer can thus be passed back in.
    EXPECT_EQ(TCL_OK, eval("tq defaultTides {{}}"));
    EXPECT_EQ("{}", result);
    EXPECT_EQ(nullptr, getDefaultTides());
    // Sets a default again, so that the next call has something to clear. That call passes an
    // empty argument, the other way to ask for none.
    EXPECT_EQ(TCL_OK, eval("tq defaultTides .Posable.Object.harbourTide"));
    EXPECT_EQ(TCL_OK, eval("tq defaultTides {}"));
    EXPECT_EQ("{}", result);
}

// The default is held as a plain pointer, so the end of the tide object has to reset it. Otherwise
// the next query would read an object that is gone.
TEST_F(TqCommandTest, DestroyedTideObjectIsNoLongerTheDefault) {
    {
        Tides tide("passingTide");
        scene.AddObject(&tide, tcl);
        ASSERT_EQ(TCL_OK, eval("tq defaultTides passingTide"));
    }
    EXPECT_EQ(nullptr, getDefaultTides());
    EXPECT_EQ(TCL_OK, eval("tq defaultTides"));
    EXPECT_EQ("{}", result);
}

TEST_F(TqCommandTest, SetGlobalWindowContextClearsAndChecksTheName) {
    // Without a name the command clears the context, and that succeeds even when none was set.
    EXPECT_EQ(TCL_OK, eval("tq setGlobalWindowContext"));
    EXPECT_EQ("", result);
    EXPECT_EQ(nullptr, scene.getGlobalWindowContext());
    EXPECT_EQ(TCL_ERROR, eval("tq setGlobalWindowContext nowhere"));
    EXPECT_EQ("Invalid address: nowhere", result);

    // A pose below "Window" that is no window's view.
    ToldObject stranger("stranger");
    // The name now resolves below Window, so the refusal comes from what the node is, and the
    // message differs from the one for an unknown address.
    CategoryNodes::posableWindow()->addChild(stranger.getAddress());
    EXPECT_EQ(TCL_ERROR, eval("tq setGlobalWindowContext stranger"));
    EXPECT_EQ("Invalid window: stranger", result);
    EXPECT_EQ(nullptr, scene.getGlobalWindowContext());
}

TEST_F(TqInterpTest, SetGlobalWindowContextClearsWithoutAScene) {
    // Guards the premise: a scene left over from elsewhere would make the checks below test
    // something else.
    ASSERT_EQ(nullptr, Scene3D::instance());
    EXPECT_EQ(TCL_OK, eval("tq setGlobalWindowContext"));
    EXPECT_EQ("", result);

    // A named window has nowhere to go: refused rather than lost.
    Window3D window("h3Lonely");
    // The view gets a pose and a place below Window, so that the lookup succeeds and the scene is
    // the one thing lacking.
    ViewManager* view = window.getViewManager();
    view->setPosableState(new TranslatableState(view, "h3Lonely"));
    CategoryNodes::posableWindow()->addChild(view->getAddress());
    EXPECT_EQ(TCL_ERROR, eval("tq setGlobalWindowContext h3Lonely"));
    EXPECT_EQ("tq setGlobalWindowContext: no scene", result);
}

TEST_F(TqCommandTest, SetGlobalWindowContextTakesTheWindowOfAView) {
    Window3D window("h3Window");
    // The command looks for views, not windows: it needs the view's pose below Window to find the
    // name, and from the view it gets to the window.
    ViewManager* view = window.getViewManager();
    view->setPosableState(new TranslatableState(view, "h3Window"));
    CategoryNodes::posableWindow()->addChild(view->getAddress());

    EXPECT_EQ(TCL_OK, eval("tq setGlobalWindowContext h3Window"));
    EXPECT_EQ("", result);
    EXPECT_EQ(&window, scene.getGlobalWindowContext());
    // The full address leads to the same window as the bare name.
    EXPECT_EQ(TCL_OK, eval("tq setGlobalWindowContext .Posable.Window.h3Window"));
    EXPECT_EQ(&window, scene.getGlobalWindowContext());
    // A failed lookup leaves the context as it was.
    EXPECT_EQ(TCL_ERROR, eval("tq setGlobalWindowContext nowhere"));
    EXPECT_EQ(&window, scene.getGlobalWindowContext());
    // The scene belongs to the fixture and outlives the local window, so clearing here also keeps
    // it from holding a pointer to a destroyed window.
    EXPECT_EQ(TCL_OK, eval("tq setGlobalWindowContext"));
    EXPECT_EQ(nullptr, scene.getGlobalWindowContext());
}

class TqLogTest : public TqCommandTest {
protected:
    // Returns what the script wrote to stderr. The script's own code and result stay in the
    // fixture's members, where the caller can check them afterwards.
    std::string logged(const std::string& script) {
        ::testing::internal::CaptureStderr();
        eval(script);
        return ::testing::internal::GetCapturedStderr();
    }
};

TEST_F(TqLogTest, WritesOneEntryInItsOwnScope) {
    // The command logs in a scope of its own. Depth and level are noted first, to show that each
    // call leaves the log as it found it, even when the entry is dropped.
    const int depth = theLog().getStateDepth();
    const int level = theLog().getLevel();
    struct Case {
        const char* script;
        const char* entry;
    };
    // A level that is no number, such as abc, does not make the form wrong, and neither does -1:
    // both entries are written. The dropped entry still answers TCL_OK with an empty result.
    const Case cases[] = {
        {"tq log hello", " 1 tcl: hello\n"},
        {"tq log survey {two words}", " 1 survey: two words\n"},
        {"tq log survey 1 terse", " 1 survey: terse\n"},
        {"tq log survey -1 kept", " 1 survey: kept\n"},
        {"tq log survey 3 quiet", ""},  // above the verbosity of 2
        {"tq log survey abc zero", " 1 survey: zero\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(c.entry, logged(c.script));
        EXPECT_EQ(TCL_OK, code);
        EXPECT_EQ("", result);
        EXPECT_EQ(depth, theLog().getStateDepth());
        EXPECT_EQ(level, theLog().getLevel());
    }
}

TEST_F(TqLogTest, WrongFormsAnswerTheUsage) {
    const int depth = theLog().getStateDepth();
    // Besides a wrong number of words, levels below -1 are refused: -1 is still accepted in the
    // test above, -2 is not. The last row is the lowest 32-bit integer, which has no positive
    // counterpart, so arithmetic on it could overflow.
    for (const char* script : {"tq log", "tq log a 2 b c", "tq log a -2 b",
                               "tq log a -2147483648 b"}) {
        SCOPED_TRACE(script);
        // A refused call writes nothing, and the depth check below shows that it leaves no scope
        // open.
        EXPECT_EQ("", logged(script));
        EXPECT_EQ(TCL_ERROR, code);
        EXPECT_EQ(logUsage, result);
        EXPECT_EQ(depth, theLog().getStateDepth());
    }
}

TEST_F(TqLogTest, LongScopeNamesAndMessagesAreKeptWhole) {
    // The lengths are far beyond what a small fixed buffer would hold, and comparing the whole
    // entry would show a cut at either part.
    const std::string scopeName(5000, 's');
    const std::string message(20000, 'm');
    EXPECT_EQ(" 1 " + scopeName + ": " + message + "\n",
              logged("tq log " + scopeName + " " + message));
}

class LookupTest : public TqCommandTest {
protected:
    void SetUp() override {
        TqCommandTest::SetUp();
        // Clears what the set-up may have left as a result, because these tests read an empty
        // answer as a lookup that reported nothing.
        Tcl_ResetResult(tcl);
    }
    // Reads the interpreter directly: the lookups are called from C++, and the fixture's own
    // result text changes only when a script is run.
    std::string answer() { return Tcl_GetStringResult(tcl); }
};

// The name is tried below the first parent, then below the second if one is given, and finally as
// an absolute address.
TEST_F(LookupTest, AddressRelativeThenSecondThenAbsolute) {
    auto inObject = plainNode("inObject", CategoryNodes::posableObject());
    auto inPosable = plainNode("inPosable", CategoryNodes::posable());
    Addressable* item = nullptr;

    EXPECT_EQ(0, lookupAddress(tcl, "inObject", CategoryNodes::posableObject(), item,
                               CategoryNodes::posable()));
    EXPECT_EQ(inObject.get(), item);
    // Nothing of this name is below Posable.Object, so the second parent supplies it.
    EXPECT_EQ(0, lookupAddress(tcl, "inPosable", CategoryNodes::posableObject(), item,
                               CategoryNodes::posable()));
    EXPECT_EQ(inPosable.get(), item);
    // The starting node has no part in finding this one; the full address does.
    EXPECT_EQ(0, lookupAddress(tcl, ".Posable.Object.inObject", CategoryNodes::event(), item));
    EXPECT_EQ(inObject.get(), item);
    EXPECT_EQ("", answer());

    // The same name fails once the second parent is left out. The item is set to null, not left
    // pointing at the node found before.
    EXPECT_EQ(1, lookupAddress(tcl, "inPosable", CategoryNodes::posableObject(), item));
    EXPECT_EQ(nullptr, item);
    EXPECT_EQ("Invalid address: inPosable", answer());
    // Removes the message just checked, so that the empty answer below belongs to the empty name
    // alone.
    Tcl_ResetResult(tcl);
    EXPECT_EQ(1, lookupAddress(tcl, "", CategoryNodes::posable(), item));
    EXPECT_EQ("", answer());
}

TEST_F(LookupTest, PosableAndObjectReportOnlyWhenAsked) {
    ToldObject buoy("buoy");
    scene.AddObject(&buoy, tcl);
    // A pose without a user: it counts as a posable but leads to no object, which the object
    // lookups below need.
    TranslatableState orphanPose(nullptr, "orphanPose");
    CategoryNodes::posable()->addChild(orphanPose.getAddress());
    auto plain = plainNode("plain", CategoryNodes::posable());

    Addressable* item = nullptr;
    PosableStateBase* posable = nullptr;
    EXPECT_EQ(0, lookupPosable(tcl, "buoy", item, posable, true, CategoryNodes::posableObject()));
    EXPECT_EQ(buoy.getPosableState(), posable);
    // With reporting off, a node of the wrong kind is a success with a null posable, so a caller
    // has to test the pointer and not just the code. The item still names the node found.
    EXPECT_EQ(0, lookupPosable(tcl, "plain", item, posable, false, CategoryNodes::posable()));
    EXPECT_EQ(plain.get(), item);
    EXPECT_EQ(nullptr, posable);
    EXPECT_EQ("", answer());
    // The same lookup with reporting on turns into a failure with a message.
    EXPECT_EQ(1, lookupPosable(tcl, "plain", item, posable, true, CategoryNodes::posable()));
    EXPECT_EQ("Invalid posable: plain", answer());
    Tcl_ResetResult(tcl);

    Object* object = nullptr;
    EXPECT_EQ(0, lookupObject(tcl, "buoy", item, object, true));
    EXPECT_EQ(&buoy, object);
    // The object lookup follows the same pattern: success with a null object when not asked to
    // report, an error when asked.
    EXPECT_EQ(0, lookupObject(tcl, "orphanPose", item, object, false));
    EXPECT_EQ(nullptr, object);
    EXPECT_EQ(1, lookupObject(tcl, "orphanPose", item, object, true));
    EXPECT_EQ("Invalid object: orphanPose", answer());
}

TEST_F(LookupTest, EventNamesBuiltInUserAndUnknown) {
    EXPECT_EQ(0x10, lookupEvent(tcl, "keyDown"));
    EXPECT_EQ(0x1040, lookupEvent(tcl, "mouse1Down"));
    EXPECT_EQ(0x8010, lookupEvent(tcl, "beginIdle"));
    // Events below the Event category are found by their bare name or their full address, and give
    // the same code as the program's own accessor.
    EXPECT_EQ(sceneChangedEvent(), lookupEvent(tcl, "sceneChanged"));
    EXPECT_EQ(objectChangedEvent(), lookupEvent(tcl, ".Event.objectChanged"));
    EXPECT_EQ("", answer());

    // The return value is the event code itself, so failure needs a code of its own: 7, for an
    // unknown name as well as for a node that is no event type. Only the message tells the two
    // apart.
    EXPECT_EQ(7, lookupEvent(tcl, "noSuchEvent"));
    EXPECT_EQ("Invalid address: noSuchEvent", answer());
    Tcl_ResetResult(tcl);

    auto notAType = plainNode("notAType", CategoryNodes::event());
    EXPECT_EQ(7, lookupEvent(tcl, "notAType"));
    EXPECT_EQ("Invalid event: notAType", answer());
}

TEST_F(LookupTest, ListAddressChildrenRelativeOrFull) {
    // This node is not attached to the root, so the full names below it start with "top" and have
    // no leading dot.
    Addressable top("top");
    auto first = plainNode("first", top.getAddress());
    auto spaced = plainNode("second one", top.getAddress());
    EXPECT_EQ(0, listAddressChildren(tcl, top.getAddress(), false));
    // The answer is a proper Tcl list, so a name with a space in it comes in braces and stays one
    // element.
    EXPECT_EQ("first {second one}", answer());
    EXPECT_EQ(0, listAddressChildren(tcl, top.getAddress(), true));
    EXPECT_EQ("top.first {top.second one}", answer());
    // A node without children succeeds with an empty answer, which also replaces the text of the
    // call before.
    EXPECT_EQ(0, listAddressChildren(tcl, first->getAddress(), true));
    EXPECT_EQ("", answer());

    ToldObject buoy("buoy");
    scene.AddObject(&buoy, tcl);
    EXPECT_EQ(0, listAddressChildren(tcl, CategoryNodes::posableObject(), false));
    EXPECT_EQ("buoy", answer());
    // Here the chain reaches the root, and the full name starts with a dot.
    EXPECT_EQ(0, listAddressChildren(tcl, CategoryNodes::posableObject(), true));
    EXPECT_EQ(".Posable.Object.buoy", answer());
}

// What the command relies on of the scene it is given.
TEST_F(TqCommandTest, SceneRootAndIdleEvents) {
    DottedAddress* root = CategoryNodes::posableObject();
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(".Posable.Object", root->getFullName());
    // A null object is refused with -1, and a negative id finds nothing.
    EXPECT_EQ(-1, scene.AddObject(nullptr, tcl));
    EXPECT_EQ(nullptr, scene.findObjectById(-5));

    // The return value tells whether the scene took the event. It takes 0x8010, the code that
    // beginIdle looks up to, but not 0x10, which is keyDown, nor the change of the scene itself.
    // No event data is passed, so the code alone decides.
    EXPECT_EQ(1, scene.HandleInput(0x8010, nullptr));
    EXPECT_EQ(1, scene.HandleInput(0x8026, nullptr));
    EXPECT_EQ(0, scene.HandleInput(0x8030, nullptr));
    EXPECT_EQ(0, scene.HandleInput(0x10, nullptr));
    EXPECT_EQ(0, scene.HandleInput(sceneChangedEvent(), nullptr));
}

}  // namespace
