// A posable state's own sub-commands, its page and the recorder's echo,
// in a real interpreter with a user that publishes typed attributes.

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <tcl.h>

#include "engine/events/CategoryNodes.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/pose/PosableStateUser.h"
#include "engine/view/SessionRecorder.h"
#include "engine/pose/TranslatableState.h"
#include "tq/tqCommandInterface.h"
#include "tq/tqPosableCommand.h"
#include "tests/tq/TqCommandTestSupport.h"
#include "utilities/DottedAddress.h"
#include "utilities/SmartValue.h"

namespace {

// The order is part of the contract: positions here are the indices in the switches of Gauge, and
// the commands report them, such as 2 for ratio.
const char* const gaugeAttributes[] = {"label", "count", "ratio", "ref"};

// A user with four attributes that remembers what it was given.
class Gauge : public PosableStateUser {
public:
    explicit Gauge(const std::string& name, short kind = ORIENTATION_PITCH_HEADING) {
        setPosableState(new ObjectPoseState(this, name, kind));
        setAttributeNames(4, gaugeAttributes);
    }
    void posableChanged(PosableStateBase*, std::uint32_t mask) override { masks.push_back(mask); }
    void posableFreezeChanged(PosableStateBase*, bool frozen) override {
        freezes.push_back(frozen);
    }
    // Ratio and ref have names but no case here, so they fall through to the base class. That is
    // how the tests get an attribute that exists but cannot be read.
    int getAttribute(SmartValue& value, int index) override {
        switch (index) {
        case 0: value.setStringRef(label.c_str()); return 0;
        case 1: value.setInteger(count); return 0;
        default: return PosableStateUser::getAttribute(value, index);
        }
    }
    int setAttribute(SmartValue& value, int index) override {
        // Noted before the switch, so the type is known even for an index that no case handles.
        lastType = value.getType();
        switch (index) {
        case 0: label = value.getString(); return 0;
        case 1: count = value.getInt(); return 0;
        case 2: ratio = value.getFloat(); return 0;
        // Keeps the bare pointer without copying the text, which lets a test check how long the
        // text stays readable.
        case 3: pointer = static_cast<const char*>(value.getPointer()); return 0;
        default: return PosableStateUser::setAttribute(value, index);
        }
    }
    const char* className() const override { return "Gauge"; }

    std::vector<std::uint32_t> masks;
    std::vector<bool> freezes;
    std::string label = "depth";
    int count = 3;
    float ratio = 0;
    const char* pointer = nullptr;
    // No setAttribute call has been seen yet.
    int lastType = -1;
};

class PosableCommandsTest : public TqInterpTest {
protected:
    void SetUp() override {
        TqInterpTest::SetUp();
        gauge = new Gauge("gauge");
        // Placing the gauge below the posable category lets the commands find it by its short
        // name.
        CategoryNodes::posable()->addChild(gauge->getAddress());
    }
    void TearDown() override {
        // Undone in reverse order: the gauge goes while the base fixture is still set up.
        delete gauge;
        TqInterpTest::TearDown();
    }

    Gauge* gauge = nullptr;
};

TEST_F(PosableCommandsTest, AttributesByIndexAndName) {
    EXPECT_EQ(TCL_OK, eval("tq tellObject gauge attribute count"));
    EXPECT_EQ("4", result);
    EXPECT_EQ(TCL_OK, eval("tq tellObject gauge attribute index ratio"));
    EXPECT_EQ("2", result);
    // Names are matched by case, and an unknown name is answered with -1 as a normal result, not
    // as an error.
    EXPECT_EQ(TCL_OK, eval("tq tellObject gauge attribute index Ratio"));
    EXPECT_EQ("-1", result);
    EXPECT_EQ(TCL_OK, eval("tq tellObject gauge attribute name 3"));
    EXPECT_EQ("ref", result);
    // An index out of range gives an empty name and still succeeds.
    EXPECT_EQ(TCL_OK, eval("tq tellObject gauge attribute name 9"));
    EXPECT_EQ("", result);
    EXPECT_EQ(TCL_OK, eval("tq tellObject gauge attribute value label"));
    EXPECT_EQ("depth", result);
    EXPECT_EQ(TCL_OK, eval("tq tellObject gauge attribute value 1"));
    EXPECT_EQ("3", result);
    // Ratio is a known name, but the gauge does not supply its value, so reading it fails. The
    // extra word in the next command turns the request into a write, which has its own message.
    EXPECT_EQ(TCL_ERROR, eval("tq tellObject gauge attribute value ratio"));
    EXPECT_EQ("Unable to get attribute \"ratio\".", result);
    EXPECT_EQ(TCL_ERROR, eval("tq tellObject gauge attribute value nothing 1"));
    EXPECT_EQ("Unable to set attribute \"nothing\".", result);
}

TEST_F(PosableCommandsTest, ValueTextsChooseTheirType) {
    // A letter or sign before a colon picks the type, and the i and s letters work in either case.
    // An unknown prefix such as x:, or s: with nothing after it, leaves the text an ordinary
    // string.
    const struct {
        const char* word;
        const char* text;
        int type;
    } cases[] = {
        {"count", "i:5", SmartMemory::TYPE_INTEGER},
        {"count", "I:-7", SmartMemory::TYPE_INTEGER},
        {"label", "x:5", SmartMemory::TYPE_STRING},
        {"label", "s:", SmartMemory::TYPE_STRING},
        {"label", "S:deep", SmartMemory::TYPE_STRING},
        {"label", "$:deeper", SmartMemory::TYPE_STRING},
        {"ratio", "f:2.5", SmartMemory::TYPE_FLOAT},
        {"ratio", "%:0.25", SmartMemory::TYPE_FLOAT},
        {"label", "plain", SmartMemory::TYPE_STRING},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Built as separate word objects rather than a script, so Tcl does no parsing or
        // substitution on texts such as the one starting with a dollar sign.
        Tcl_Obj* words[] = {Tcl_NewStringObj("tq", -1), Tcl_NewStringObj("tellObject", -1),
                            Tcl_NewStringObj("gauge", -1), Tcl_NewStringObj("attribute", -1),
                            Tcl_NewStringObj("value", -1), Tcl_NewStringObj(c.word, -1),
                            Tcl_NewStringObj(c.text, -1)};
        Tcl_Obj* list = Tcl_NewListObj(7, words);
        // A new Tcl object starts with no references; holding one across the evaluation keeps the
        // list alive until the matching release frees it.
        Tcl_IncrRefCount(list);
        EXPECT_EQ(TCL_OK, Tcl_EvalObjEx(tcl, list, 0));
        Tcl_DecrRefCount(list);
        EXPECT_EQ(c.type, gauge->lastType);
    }
    // These are the values left by the last case for each attribute: I:-7, plain and %:0.25.
    EXPECT_EQ(-7, gauge->count);
    EXPECT_EQ("plain", gauge->label);
    EXPECT_FLOAT_EQ(0.25f, gauge->ratio);
    // The loop checks only types for these two, so here the texts are checked: without a
    // recognised prefix and content, nothing is cut off.
    EXPECT_EQ(TCL_OK, eval("tq tellObject gauge attribute value label x:5"));
    EXPECT_EQ("x:5", gauge->label);
    EXPECT_EQ(TCL_OK, eval("tq tellObject gauge attribute value label s:"));
    EXPECT_EQ("s:", gauge->label);
}

TEST_F(PosableCommandsTest, PointerValuesPointAtACopyThatOutlivesTheCommand) {
    for (const char* prefix : {"p:", "P:", "@:"}) {
        SCOPED_TRACE(prefix);
        // The text goes through a variable, so that unsetting it below drops the script's own hold
        // on the word before the pointer is read again.
        const std::string script = std::string("set word {") + prefix +
                                   "north}; tq tellObject gauge attribute value ref $word";
        ASSERT_EQ(TCL_OK, eval(script));
        EXPECT_EQ(SmartMemory::TYPE_POINTER, gauge->lastType);
        ASSERT_NE(nullptr, gauge->pointer);
        // The command's words are gone; the pointer still reads the text.
        ASSERT_EQ(TCL_OK, eval("unset word; set other {something else entirely}"));
        EXPECT_STREQ("north", gauge->pointer);
        const char* word = Tcl_GetVar(tcl, "other", 0);
        // Makes sure the pointer does not merely share storage with the new variable.
        EXPECT_NE(word, gauge->pointer);
    }
}

TEST_F(PosableCommandsTest, ListsOwnWordsThenTheUsers) {
    EXPECT_EQ(TCL_OK, eval("tq tellObject gauge list"));
    EXPECT_EQ("continuousChange objectType attribute listAttributes getName list :<cmd>&<cmd>...",
              result);
    // The answer is the class name of the user, not the kind of the pose it owns.
    EXPECT_EQ(TCL_OK, eval("tq tellObject gauge objectType"));
    EXPECT_EQ("Gauge", result);
    EXPECT_EQ(TCL_OK, eval("tq tellObject gauge listAttributes"));
    // Names come one per line, in index order.
    EXPECT_EQ("label\ncount\nratio\nref", result);
}

TEST_F(PosableCommandsTest, ContinuousChangeTellsTheUserAtTheEdges) {
    std::vector<std::string> answers;
    for (const char* flag : {"1", "1", "0", "0", "0"}) {
        ASSERT_EQ(TCL_OK, eval(std::string("tq tellObject gauge continuousChange ") + flag));
        answers.push_back(result);
    }
    // The answer is the frozen state after the command. Two starts bring the count to 2, so the
    // first stop still answers 1, the second 0, and the surplus stop stays at 0. The user hears
    // only the first start and the last stop.
    EXPECT_EQ((std::vector<std::string>{"1", "1", "1", "0", "0"}), answers);
    EXPECT_EQ((std::vector<bool>{true, false}), gauge->freezes);
}

TEST_F(PosableCommandsTest, PageWritesEachOrientationKind) {
    const struct {
        short kind;
        const char* line;
    } cases[] = {
        {ORIENTATION_PITCH_HEADING, "Yaw, pitch, roll: 30, 10, 5<br>\n"},
        {ORIENTATION_QUATERNION, "Quaternion: Angle: 1, Axis: 10, 30, 5<br>\n"},
        {ORIENTATION_ANGLE_AXIS, "PseudoQuaternion: Angle: 1, Axis: 10, 30, 5<br>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Gauge turned("turned", c.kind);
        PosableStateBase* pose = turned.getPosableState();
        Orientation o;
        o.kind = c.kind;
        // Four different numbers make the order visible: pitch and heading kinds print o2 before
        // o1, giving 30, 10, 5, while the axis kinds keep the stored order 10, 30, 5.
        o.o0 = 1;
        o.o1 = 10;
        o.o2 = 30;
        o.o3 = 5;
        pose->setOrientation(o, PoseMask::CURRENT | PoseMask::ORIENTATION);
        pose->setPositionXYZ(1.5, -2, 3, PoseMask::CURRENT | PoseMask::POSITION);
        // Scales below one are written as a ratio, and 1 / 0.25 gives 1:4.
        pose->setScale(0.25, PoseMask::CURRENT | PoseMask::SCALE);
        std::ostringstream page;
        // The number is the heading level: 2 gives h2 for the main sections and h3 for the one
        // nested inside.
        pose->htmlInfo(page, 2);
        const std::string text = page.str();
        EXPECT_EQ(0u, text.find("<h2>Addressable:</h2>turned<br><h2>PosableStateBase:</h2>"
                                "<h3>Posable State</h3>Position: 1.5, -2, 3<br>\n"))
            << text;
        EXPECT_NE(std::string::npos, text.find(c.line)) << text;
        EXPECT_NE(std::string::npos, text.find("Scale: 1:4<br><h2>PosableStateUser:</h2>")) << text;
    }
}

TEST_F(PosableCommandsTest, PageOfATranslateStateHasNoOrientationOrScale) {
    // With no user, the page ends after the position and has no section for the user.
    TranslatableState moved(nullptr, "moved");
    moved.setPositionXYZ(1, 2, 3, PoseMask::CURRENT | PoseMask::POSITION);
    std::ostringstream page;
    moved.htmlInfo(page, 1);
    EXPECT_EQ("<h1>Addressable:</h1>moved<br><h1>PosableStateBase:</h1><h2>Posable State</h2>"
              "Position: 1, 2, 3<br>\n",
              page.str());
}

TEST_F(PosableCommandsTest, SubstituteKeepsNameValuesAndUser) {
    // Used to write the position before the substitution; afterwards only its address is compared,
    // since the pose itself has been replaced.
    PosableStateBase* old = gauge->getPosableState();
    old->setPositionXYZ(5, 6, 7, PoseMask::CURRENT | PoseMask::POSITION);
    ASSERT_EQ(TCL_OK, eval("tq posable substitute gauge translate"));
    PosableStateBase* now = gauge->getPosableState();
    ASSERT_NE(old, now);
    EXPECT_EQ(gauge, now->getUser());
    // The pose reports its new type, but objectType is answered by the user and therefore stays
    // Gauge.
    EXPECT_EQ(TCL_OK, eval("list [tq posable type gauge] [tq posable get gauge xyz] "
                           "[tq tellObject gauge objectType]"));
    EXPECT_EQ("translate {5.000000000000 6.000000000000 7.000000000000} Gauge", result);
    // In use: only the user deletes it.
    EXPECT_EQ(TCL_ERROR, eval("tq posable delete gauge"));
}

TEST(CouplingType, LettersMakeTheMask) {
    Tcl_Interp* tcl = Tcl_CreateInterp();
    // Upper and lower case select different bits: T adds 0x1500 and t adds 0x2a00. Without a
    // direction sign the mask holds 0x2000000; < gives 0x1000000 and + gives 0x3000000, but in
    // "T<+" the later + does not replace the <. Blanks, tabs and newlines between letters are
    // skipped.
    const struct {
        const char* text;
        int mask;
    } cases[] = {
        {"", 0x2000000},
        {"T hpr", 0x2000000 | 0x1500 | 0x80000 | 0x20000 | 0x200000},
        {"<T", 0x1000000 | 0x1500},
        {"+T", 0x3000000 | 0x1500},
        {"T<+", 0x1000000 | 0x1500},
        {"tHPRS", 0x2000000 | 0x2a00 | 0x40000 | 0x10000 | 0x100000 | 0x15},
        {"s\tl\nd", 0x2000000 | 0x2a | 0x8000000 | 0x20000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.mask, parseCouplingType(tcl, c.text, true));
    }
    // Cleared first, so the message checked below can only come from the rejected letter x, which
    // also makes the parser return -1.
    Tcl_ResetResult(tcl);
    EXPECT_EQ(-1, parseCouplingType(tcl, "Tx", false));
    EXPECT_EQ(0u, std::string(Tcl_GetStringResult(tcl)).find("Bad coupling-type string."));
    Tcl_DeleteInterp(tcl);
}

TEST(CouplingType, NumbersOnlyGrow) {
    // The counter is shared, so the test compares with the first number it gets instead of
    // expecting a fixed start.
    const int first = nextCouplingNumber();
    EXPECT_EQ(first + 1, nextCouplingNumber());
    EXPECT_EQ(first + 2, nextCouplingNumber());
}

// The echo through the program's recorder into a real session file.
class PosableEchoTest : public PosableCommandsTest {
protected:
    void SetUp() override {
        PosableCommandsTest::SetUp();
        // Empty procedures are defined before the recorder is attached, so that a script calling
        // these names finds them and nothing happens.
        ASSERT_EQ(TCL_OK, eval("proc beginRecord {} {}; proc endRecord {} {}"));
        ASSERT_EQ(0, sessionRecorder->InitTcl(tcl));
        // Must be a writable array, because mkstemp replaces the X characters in place. It also
        // creates and opens the file; the descriptor is closed since the recorder is given the
        // name.
        char pattern[] = "/tmp/posable_echo_XXXXXX";
        int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        file = pattern;
        ASSERT_EQ(0, sessionRecorder->record(file.c_str()));
    }
    void TearDown() override {
        // Runs even if posableLines has already stopped the recorder, and comes before the file is
        // removed.
        sessionRecorder->stop();
        std::remove(file.c_str());
        PosableCommandsTest::TearDown();
    }
    std::vector<std::string> posableLines() {
        // Recording ends before the file is read, so call this after the last change a test wants
        // to see. Other lines of the session are left out by the prefix test.
        sessionRecorder->stop();
        std::ifstream in(file);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("tq posable", 0) == 0) lines.push_back(line);
        return lines;
    }
    std::string file;
};

TEST_F(PosableEchoTest, AChangeGroupRecordsOneLine) {
    PosableStateBase* pose = gauge->getPosableState();
    pose->beginChange();
    pose->setPositionXYZ(1, 0, 0, PoseMask::CURRENT | PoseMask::X);
    pose->setScale(2, PoseMask::CURRENT | PoseMask::SCALE);
    pose->offsetAngles(0, 30, 0, PoseMask::CURRENT | PoseMask::HEADING);
    pose->endChange();
    // The single line holds final values, not steps: the heading offset of 30 from 0 appears as
    // 30. Letters follow the recorder's order s, x, h rather than the order of the calls, and the
    // values 2, 1, 30 follow the letters.
    EXPECT_EQ((std::vector<std::string>{"tq posable set gauge sxh 2 1 30"}),
              posableLines());
}

TEST_F(PosableEchoTest, SuppressedClassOnlyAndUnnamedChangesRecordNothing) {
    PosableStateBase* pose = gauge->getPosableState();
    // Static, so it silences every pose and not just this one; without the matching release, later
    // changes would go unrecorded too.
    PosableStateBase::suppressEcho();
    pose->setPositionXYZ(4, 0, 0, PoseMask::CURRENT | PoseMask::X);
    PosableStateBase::releaseEcho();
    pose->changed(PoseMask::CURRENT);
    // A pose without a name gives the echo nothing to address, so even a real move leaves no line.
    TranslatableState unnamed(nullptr, "");
    unnamed.setPositionXYZ(1, 2, 3, PoseMask::CURRENT | PoseMask::POSITION);
    EXPECT_TRUE(posableLines().empty());
}

TEST_F(PosableEchoTest, AddressesOutsidePosableKeepTheirDotAndOddNamesStayOneWord) {
    // Below Posable but with a name that holds a blank and a bracket.
    Gauge odd("two words[x]");
    // Being below Posable, it is recorded by its short name, and braces keep the blank and bracket
    // within one Tcl word.
    CategoryNodes::posable()->addChild(odd.getAddress());
    odd.getPosableState()->setPositionXYZ(0, 5, 0, PoseMask::CURRENT | PoseMask::Y);
    // Hung below another category node.
    Gauge stray("stray");
    // Outside Posable the short name would not be enough, so the full path .Coupling.stray is
    // recorded.
    CategoryNodes::coupling()->addChild(stray.getAddress());
    stray.getPosableState()->setPositionXYZ(0, 0, 6, PoseMask::CURRENT | PoseMask::Z);
    // Not in the tree at all: its own name is its full address.
    Gauge loose("ab");
    loose.getPosableState()->setPositionXYZ(7, 0, 0, PoseMask::CURRENT | PoseMask::X);
    // The lines appear in the order in which the changes were made.
    EXPECT_EQ((std::vector<std::string>{"tq posable set {two words[x]} y 5",
                                        "tq posable set .Coupling.stray z 6",
                                        "tq posable set ab x 7"}),
              posableLines());
}

TEST_F(PosableEchoTest, MixedMasksOfATranslateKindStillRecordThePosition) {
    ASSERT_EQ(TCL_OK, eval("tq posable create .Posable tall exaggerate"));
    // Given as z then s but recorded as s then z, so the values swap along with the letters: 10 3
    // becomes 3 10.
    ASSERT_EQ(TCL_OK, eval("tq posable set tall zs 10 3"));
    ASSERT_EQ(TCL_OK, eval("tq posable delete tall"));
    // One line is expected in all: neither the create nor the delete command leaves a posable line
    // in the file.
    EXPECT_EQ((std::vector<std::string>{"tq posable set tall sz 3 10"}),
              posableLines());
}

}  // namespace
