// Posable-state wrappers in a real interpreter: their index words and
// messages through `tq tellObject`, what they record, the attribute space
// they see, how a change on one wrapper reaches the data and the others,
// and scripts deleting wrappers while a change is on its way.

#include <gtest/gtest.h>
#include <tcl.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/scene/AddressLookup.h"
#include "engine/events/CategoryNodes.h"
#include "engine/events/EventType.h"
#include "engine/events/InputMediator.h"
#include "engine/scene/ObjectPoseState.h"
#include "engine/pose/PosableWrapperList.h"
#include "engine/view/SessionRecorder.h"
#include "engine/pose/TranslatableWrapper.h"
#include "tq/tqCommandInterface.h"
#include "tests/engine/events/EventTestSupport.h"
#include "tests/engine/pose/KeyframeHolder.h"
#include "tests/engine/pose/PosableTestSupport.h"
#include "tests/tq/TqCommandTestSupport.h"
#include "utilities/DottedAddress.h"
#include "utilities/Mortal.h"
#include "utilities/SmartValue.h"

using namespace PoseMask;

namespace {

// Compared as whole strings, so the final newline of each message counts too.
const std::string indexUsage =
    "Incorrect usage.  Should be one of:\n"
    "index [<dimension>] set <value> [as <type>]\n"
    "index [<dimension>] get [type]\n"
    "index dimensions [<numDimensions>]\n";
const std::string invalidIndex =
    "Invalid index.  Use \"index dimensions\" to get or set the current limit.";
const std::string unsupportedType =
    "Unsupported index type.  Should be one of:\nString\nFloat\nInteger\n";

// A user with attributes of its own, one named like the holder's.
class TimeAttributeUser : public ListeningUser {
public:
    // The name clashes with the holder's "time" on purpose: the attribute space test tells the two
    // apart by prefix and position.
    TimeAttributeUser() {
        static const char* const names[] = {"time"};
        setAttributeNames(1, names);
    }
};

// Gives each test a holder below Posable with three keyframes, and a listener on the user mediator
// that collects the pose reports of wrappers without a user.
class WrapperTest : public TqInterpTest {
protected:
    void SetUp() override {
        TqInterpTest::SetUp();
        holder = std::make_unique<KeyframeHolder>("wtHolder");
        CategoryNodes::posable()->addChild(holder->getPosableState()->getAddress());
        // The first list holds x positions, the second times. With the owner at x 10, a wrapper on
        // keyframe 0, 1 or 2 stands at x 10, 14 or 18.
        holder->setItem(0, {0, 4, 8}, {10, 20, 40});
        holder->placeOwner(10, 0, 0);
        events.action = [this](int type, Event* event) {
            // The low three bits are cleared on both sides, so types that differ only there count
            // as the same event.
            if ((type & ~7) == (getWrapperPoseChangedEventType() & ~7)) {
                // Noted before the callback runs, because the callback may delete the very wrapper
                // that reports.
                poseChanges.push_back(event->data.asAddressable());
                if (onPoseChange)
                    onPoseChange(event->data.asAddressable());
            }
            return 0;
        };
        InputMediator::getUser()->push(&events);
    }
    void TearDown() override {
        // Comes first: deleting wrappers could still send reports, and onPoseChange may hold
        // references to locals of a test body that has already returned.
        InputMediator::getUser()->remove(&events);
        stopRecording();
        // The catch swallows the error for names a test never created or has deleted itself.
        // Wrappers made under other names must be owned by a user.
        for (const char* name : {"wtA", "wtB", "wtC"})
            eval(std::string("catch {tq posable delete ") + name + "}");
        // Does nothing when the test already dropped the holder. The interpreter goes last, since
        // the deletions above need it.
        holder.reset();
        TqInterpTest::TearDown();
    }
    // A wrapper made by `tq posable create`, below Posable.
    PosableStateWrapper* create(const std::string& name) {
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one. If the lookup fails, posable stays null and so does the
        // result.
        EXPECT_EQ(TCL_OK, eval("tq posable create .Posable " + name + " translate_wrapper"));
        Addressable* item = nullptr;
        PosableStateBase* posable = nullptr;
        EXPECT_EQ(TCL_OK, lookupPosable(tcl, name.c_str(), item, posable, true, CategoryNodes::posable()));
        return dynamic_cast<PosableStateWrapper*>(posable);
    }
    // For an attached wrapper this is the owner's x plus the keyframe's, for example 10 + 4 = 14
    // on keyframe 1.
    static double x(PosableStateBase* pose) { return pose->getPosition(CURRENT | POSITION)[0]; }

    void startRecording() {
        char pattern[] = "/tmp/wrapper_test_XXXXXX";
        // Creates the file to reserve a unique name. The descriptor is closed at once, as the
        // recorder is given the name.
        const int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        // Set before recording starts, so that stopRecording removes the file even if the recorder
        // refuses it.
        file = pattern;
        ASSERT_EQ(SessionRecorder::instance()->record(file.c_str()), 0);
    }
    // An empty name means there is nothing to clean up, which lets TearDown call this after every
    // test.
    void stopRecording() {
        if (file.empty())
            return;
        SessionRecorder::instance()->stop();
        std::remove(file.c_str());
        file.clear();
    }
    // The command lines recorded so far (stamps and comments left out).
    std::vector<std::string> recorded() {
        // Ends the recording before the file is read, so later changes are not in it. The file
        // itself stays until stopRecording.
        SessionRecorder::instance()->stop();
        std::vector<std::string> lines;
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("tq ", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    std::unique_ptr<KeyframeHolder> holder;
    std::string file;
    RecordingInteractor events;
    // May hold pointers to wrappers deleted since, so compare them but do not follow them.
    std::vector<Addressable*> poseChanges;
    // Runs inside the report, while the change is still on its way. Left empty or set to null, it
    // is skipped.
    std::function<void(Addressable*)> onPoseChange;
};

TEST_F(WrapperTest, ANewWrapperAnswersItsIndexWordsAndMessages) {
    create("wtA");
    // The rows run in order on one wrapper and build on each other. The refused "as Pointer"
    // leaves the index Integer, which is why "abc" then reads back as 0; a row inserted in between
    // can change later answers.
    struct Case {
        const char* words;
        int code;
        std::string answer;
    } cases[] = {
        {"index get", TCL_OK, "0"},
        {"index get type", TCL_OK, "Integer"},
        {"index dimensions", TCL_OK, "1"},
        {"objectType", TCL_OK, "TranslatableWrapper"},
        {"index dimensions 0", TCL_ERROR, "Number of dimensions must be at least 1.\n"},
        {"index dimensions none", TCL_ERROR, "Number of dimensions must be at least 1.\n"},
        {"index 3 get", TCL_ERROR, invalidIndex},
        {"index 1 set 4", TCL_ERROR, invalidIndex},
        {"index 99999999999999999999 get", TCL_ERROR, invalidIndex},
        {"index set 7 as Pointer", TCL_ERROR, unsupportedType},
        {"index set 7 as integer", TCL_ERROR, unsupportedType},
        {"index set abc", TCL_OK, ""},  // atoi of the text on an Integer index
        {"index get", TCL_OK, "0"},
        {"index set 2.5 as Float", TCL_OK, ""},
        {"index get type", TCL_OK, "Float"},
        {"index get", TCL_OK, "2.500000"},
        {"index 0 set {two words} as String", TCL_OK, ""},
        {"index get", TCL_OK, "two words"},
        {"index", TCL_ERROR, indexUsage},
        {"index 0", TCL_ERROR, indexUsage},
        {"index set", TCL_ERROR, indexUsage},
        {"index set 1 as", TCL_ERROR, indexUsage},
        {"index set 1 to Integer", TCL_ERROR, indexUsage},
        {"index set 1 as Integer more", TCL_ERROR, indexUsage},
        {"index get kind", TCL_ERROR, indexUsage},
        {"index frob", TCL_ERROR, indexUsage},
        {"index 0 dimensions", TCL_ERROR, indexUsage},
        {"index dimensions 2 3", TCL_ERROR, indexUsage},
        {"insert after x", TCL_ERROR, "usage: insert [after] [<dimension>]\n"},
        {"delete x", TCL_ERROR, "usage: delete [<dimension>]\n"},
        {"insert", TCL_ERROR, ""},  // not attached
        {"delete 0", TCL_ERROR, ""},
        {"attachTo", TCL_ERROR, "usage: attachTo <posable>"},
        {"detachFrom", TCL_ERROR, "usage: detachFrom <posable>"},
        {"attachTo nowhere", TCL_ERROR, "Invalid address: nowhere"},
        {"freeze", TCL_OK, ""},
        {"thaw", TCL_OK, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.words);
        // Tcl parses the pasted words, so the braces in {two words} make one argument.
        EXPECT_EQ(c.code, eval(std::string("tq tellObject wtA ") + c.words));
        EXPECT_EQ(c.answer, result);
    }
    // This answers the name the type is created by, whereas objectType above answers the class
    // name.
    EXPECT_EQ(TCL_OK, eval("tq posable type wtA"));
    EXPECT_EQ("translate_wrapper", result);
    EXPECT_EQ(TCL_OK, eval("tq tellObject wtA list"));
    // Only the start of the list is compared. objectType is expected twice, so a list without
    // duplicates would fail here.
    EXPECT_EQ(0u, result.rfind("attachTo detachFrom index insert delete freeze thaw objectType "
                               "continuousChange objectType attribute ",
                               0));
}

TEST_F(WrapperTest, TheDimensionCountAScriptGivesIsCapped) {
    PosableStateWrapper* wrapper = create("wtA");
    // One above the limit, then a number too large for an integer: both are refused and the count
    // stays at 1.
    EXPECT_EQ(TCL_ERROR, eval("tq tellObject wtA index dimensions 1025"));
    EXPECT_EQ("Number of dimensions must be at most 1024.\n", result);
    EXPECT_EQ(TCL_ERROR, eval("tq tellObject wtA index dimensions 99999999999999999999"));
    EXPECT_EQ(1, wrapper->getIndexDimensions());

    EXPECT_EQ(TCL_OK, eval("tq tellObject wtA index set 5"));
    EXPECT_EQ(TCL_OK, eval("tq tellObject wtA index dimensions 1024"));
    // Dimensions count from 0, so 1023 is the last of 1024.
    EXPECT_EQ(TCL_OK, eval("tq tellObject wtA index 1023 set far as String"));
    EXPECT_EQ(TCL_OK, eval("tq tellObject wtA index 1023 get"));
    EXPECT_EQ("far", result);
    // A dimension that was added but never set is of type Integer.
    EXPECT_EQ(TCL_OK, eval("tq tellObject wtA index 1000 get type"));
    EXPECT_EQ("Integer", result);
    // Fewer dimensions keep the first ones.
    EXPECT_EQ(TCL_OK, eval("tq tellObject wtA index dimensions 2"));
    // Without a number the word means dimension 0, which has kept its 5 through growing to 1024
    // and shrinking to 2.
    EXPECT_EQ(TCL_OK, eval("tq tellObject wtA index get"));
    EXPECT_EQ("5", result);
    EXPECT_EQ(1, wrapper->setIndexDimensions(PosableStateWrapper::MAX_DIMENSIONS + 1));
    EXPECT_EQ(1, wrapper->setIndexDimensions(0));
    // The value comes first, then the dimension. With two dimensions left, 0 and 1 are valid, so 2
    // is refused with 1, as is -1 below.
    EXPECT_EQ(1, wrapper->setIndexInteger(1, 2));
    EXPECT_EQ(1, wrapper->offsetIndex(1, -1));
}

TEST_F(WrapperTest, IndexChangesAreRecordedAsReplayableLines) {
    PosableStateWrapper* a = create("wtA");
    startRecording();
    a->setIndexInteger(2, 0);
    // An Integer index drops the fraction and ends on 3. The same move on the Float index below
    // gives 3.70000005: nine significant digits, enough to restore a float exactly on replay.
    a->offsetIndex(1.7f, 0);
    a->setIndexFloat(2, 0);
    a->offsetIndex(1.7f, 0);
    // The text holds a space, so the recorded line needs braces to be read back as one Tcl word.
    a->setIndexString("cubic spline", 0);
    // A refused move must also leave no line: the expected list goes straight from the spline to
    // the dimensions.
    EXPECT_EQ(1, a->offsetIndex(1, 0));  // a String index does not move
    a->setIndexDimensions(3);
    a->attachTo(holder.get());
    // Attaching to null detaches, and the line names the support that was left, so a replay knows
    // where to detach from.
    a->attachTo(nullptr);
    EXPECT_EQ(recorded(), (std::vector<std::string>{
                              "tq tellObject .Posable.wtA index 0 set 2 as Integer",
                              "tq tellObject .Posable.wtA index 0 set 3 as Integer",
                              "tq tellObject .Posable.wtA index 0 set 2 as Float",
                              "tq tellObject .Posable.wtA index 0 set 3.70000005 as Float",
                              "tq tellObject .Posable.wtA index 0 set {cubic spline} as String",
                              "tq tellObject .Posable.wtA index dimensions 3",
                              "tq tellObject .Posable.wtA attachTo .Posable.wtHolder",
                              "tq tellObject .Posable.wtA detachFrom .Posable.wtHolder",
                          }));
}

TEST_F(WrapperTest, MovingOneOfTwoWrappersOnAKeyframeWritesItAndMovesTheOther) {
    TimeAttributeUser user;
    // Owned by the user, which deletes it at the end of the test; its name is therefore not in
    // TearDown's list.
    auto* first = new TranslatableWrapper(&user, "wtFirst");
    user.setPosableState(first);
    CategoryNodes::posable()->addChild(first->getAddress());
    PosableStateWrapper* second = create("wtB");
    first->setIndexInteger(1, 0);
    second->setIndexInteger(1, 0);
    first->attachTo(holder.get());
    ASSERT_EQ(TCL_OK, eval("tq tellObject wtB attachTo wtHolder"));
    EXPECT_DOUBLE_EQ(x(first), 14);
    EXPECT_DOUBLE_EQ(x(second), 14);
    // Wrappers with the same index on the same support share one list entry, and that is how a
    // move of one finds the other.
    ASSERT_EQ(first->getListNode(), second->getListNode());

    // Drops the masks from creating and attaching, so that only the move below is compared.
    user.masks.clear();
    startRecording();
    ASSERT_EQ(TCL_OK, eval("tq posable set wtFirst x 25"));
    // The keyframe is stored relative to the owner: 25 - 10 = 15.
    EXPECT_DOUBLE_EQ(holder->keyframeX(0, 1), 15);
    EXPECT_DOUBLE_EQ(x(second), 25);
    // Exactly one report, for x alone: the wrapper that was moved is not refreshed a second time
    // through the list.
    EXPECT_EQ(user.masks, std::vector<std::uint32_t>{CURRENT | X});
    // Only the script's own line is recorded; moving the second wrapper is a consequence that a
    // replay produces again.
    EXPECT_EQ(recorded(), std::vector<std::string>{"tq posable set wtFirst x 25"});

    // The other way round through the data: a wrapper between keyframes
    // cannot be moved, and the keyframes stay.
    ASSERT_EQ(TCL_OK, eval("tq tellObject wtB index set 0.5 as Float"));
    // Halfway between keyframes at 0 and 15 is 7.5, and the owner adds 10.
    EXPECT_DOUBLE_EQ(x(second), 17.5);
    // The command succeeds although nothing moves, so its return code does not tell whether data
    // was written.
    ASSERT_EQ(TCL_OK, eval("tq posable set wtB x 99"));
    EXPECT_DOUBLE_EQ(x(second), 17.5);
    EXPECT_DOUBLE_EQ(holder->keyframeX(0, 0), 0);
    EXPECT_DOUBLE_EQ(holder->keyframeX(0, 1), 15);

    // The holder goes first: both wrappers are let go.
    holder.reset();
    // The wrappers outlive their support, so both their support and their list pointers must be
    // cleared when it goes.
    EXPECT_EQ(first->getSupport(), nullptr);
    EXPECT_EQ(second->getListNode(), nullptr);
}

TEST_F(WrapperTest, AWrapperWithoutUserTellsTheUserMediatorOfItsPoseChanges) {
    PosableStateWrapper* a = create("wtA");
    PosableStateWrapper* b = create("wtB");
    a->setPositionXYZ(1, 0, 0, CURRENT | X);  // detached: its own changes only report
    EXPECT_TRUE(poseChanges.empty());
    // Unlike the change above, a refresh reports even while detached, and exactly once.
    a->refreshAll();
    EXPECT_EQ(poseChanges, std::vector<Addressable*>{a});

    a->attachTo(holder.get());
    b->attachTo(holder.get());
    poseChanges.clear();
    a->setPositionXYZ(3, 0, 0, CURRENT | X);  // its change, and b's refresh
    EXPECT_EQ(poseChanges.size(), 2u);
    EXPECT_EQ(x(b), 3);
    // The wrapper went to x 3 with the owner at 10, so the keyframe becomes 3 - 10 = -7.
    EXPECT_DOUBLE_EQ(holder->keyframeX(0, 0), -7);
}

TEST_F(WrapperTest, AScriptDeletingAWrapperDuringTheRefreshesOfAnEntryStopsOnlyThatOne) {
    PosableStateWrapper* a = create("wtA");
    create("wtB");
    PosableStateWrapper* c = create("wtC");
    for (const char* name : {"wtA", "wtB", "wtC"})
        ASSERT_EQ(TCL_OK, eval(std::string("tq tellObject ") + name + " attachTo wtHolder"));
    // Kept across the deletions below; it can still be used because wtC stays attached throughout.
    PosableWrapperList* list = a->getListNode();
    ASSERT_EQ(list->size(), 3);

    // The newest is refreshed first; its report deletes the next in line.
    onPoseChange = [&](Addressable* source) {
        // wtC was attached last and so reports first, at a moment when the walk has yet to reach
        // wtB.
        if (source == c)
            eval("tq posable delete wtB");
    };
    a->setPositionXYZ(12, 0, 0, CURRENT | X);
    // The failing lookup shows that wtB is really gone, while the walk went on and the write
    // reached the data: 12 - 10 = 2.
    EXPECT_EQ(TCL_ERROR, eval("tq posable type wtB"));
    EXPECT_EQ(list->size(), 2);
    EXPECT_DOUBLE_EQ(x(c), 12);
    EXPECT_DOUBLE_EQ(holder->keyframeX(0, 0), 2);

    // A wrapper that deletes itself on its own report.
    onPoseChange = [&](Addressable* source) {
        if (source == a)
            eval("tq posable delete wtA");
    };
    // The call is still running on a when the script deletes it, so nothing after the report may
    // touch the object. From here on a is a dangling pointer.
    a->setPositionXYZ(13, 0, 0, CURRENT | X);
    EXPECT_EQ(list->wrappers(), std::vector<PosableStateWrapper*>{c});
    EXPECT_DOUBLE_EQ(x(c), 13);
}

TEST_F(WrapperTest, AScriptDeletingTheSupportDuringTheRefreshesLetsEveryWrapperGo) {
    PosableStateWrapper* a = create("wtA");
    PosableStateWrapper* b = create("wtB");
    a->attachTo(holder.get());
    b->attachTo(holder.get());
    onPoseChange = [&](Addressable* source) {
        // b was attached last, so its refresh runs while a's change is still walking the list;
        // dropping the holder takes that list away beneath the walk.
        if (source == b)
            holder.reset();
    };
    a->setPositionXYZ(12, 0, 0, CURRENT | X);
    EXPECT_EQ(holder, nullptr);
    // The change itself is still reported, though the list it walked is gone.
    EXPECT_EQ(poseChanges.back(), a);
    EXPECT_EQ(a->getSupport(), nullptr);
    EXPECT_EQ(b->getListNode(), nullptr);
    // The wrapper keeps the pose it was given, though the keyframe behind it no longer exists.
    EXPECT_DOUBLE_EQ(x(a), 12);
    onPoseChange = nullptr;
    a->setPositionXYZ(13, 0, 0, CURRENT | X);
    // With no support left, a change simply sets the wrapper's own pose.
    EXPECT_DOUBLE_EQ(x(a), 13);
}

TEST_F(WrapperTest, SeveralIndexValuesAtOnce) {
    PosableStateWrapper* a = create("wtA");
    a->setIndexDimensions(3);
    a->setIndexString("cubic_spline", 1);
    SmartValue values[4];
    values[0].setFloat(1.5f);
    values[1].setStringRef("linear");
    values[2].setInteger(7);
    // Pairs with values by position and ends at -1. Dimension 5 is beyond the three there are, so
    // values[2] goes nowhere.
    const int dimensions[] = {0, 1, 5, -1};
    a->setIndexValues(values, dimensions, nullptr);  // each keeps its type; 5 is skipped
    EXPECT_EQ(a->getIndexType(0), SmartMemory::TYPE_INTEGER);
    // Without types the Integer index stays Integer, so 1.5 is cut to 1. With the Float type given
    // below, the same value is kept whole.
    EXPECT_EQ(a->getIndexInteger(0), 1);
    EXPECT_STREQ(a->getIndexString(1), "linear");
    const int types[] = {SmartMemory::TYPE_FLOAT};
    const int first[] = {0, -1};
    a->setIndexValues(values, first, types);
    EXPECT_FLOAT_EQ(a->getIndexFloat(0), 1.5f);

    SmartValue read[4];
    int readTypes[4] = {};
    // A skipped dimension still takes its slot: dimension 1 lands in read[0], the invalid 9 in
    // read[1] and dimension 0 in read[2].
    const int asked[] = {1, 9, 0, -1};
    a->getIndexValues(read, asked, readTypes);
    EXPECT_STREQ(read[0].getString(), "linear");
    EXPECT_EQ(read[1].getInt(), 0);  // beyond the count
    EXPECT_EQ(readTypes[2], SmartMemory::TYPE_FLOAT);
    SmartValue all[3];
    // Null asks for all dimensions in order, so the array needs room for as many as the wrapper
    // has, here three.
    a->getIndexValues(all, nullptr, nullptr);
    EXPECT_EQ(all[2].getInt(), 0);
}

TEST_F(WrapperTest, TheAttributeSpaceIsIndexSupportSupportPoseThenOwnUser) {
    TimeAttributeUser user;
    auto* wrapper = new TranslatableWrapper(&user, "wtOwn");
    user.setPosableState(wrapper);
    CategoryNodes::posable()->addChild(wrapper->getAddress());
    wrapper->setIndexFloat(1.5f, 0);

    // Detached: the index, then the own user.
    EXPECT_EQ(wrapper->getUserAttributeCount(), 2);
    // The own user's names follow the index directly, so they move when a support is attached:
    // "time" is at 1 now, and at 5 as "^time" below.
    EXPECT_EQ(wrapper->getUserAttributeIndex("time"), 1);

    wrapper->attachTo(holder.get());
    // A plain name finds the first match from the front. A prefix limits the search to one part: *
    // the support, # the support's pose, ^ the own user. So "#depth" fails although the support
    // has a depth.
    struct Name {
        const char* name;
        int index;
    } names[] = {{"index0", 0}, {"index", 0}, {"index1", -1}, {"time", 1}, {"*time", 1},
                 {"depth", 2},  {"label", 3}, {"#time", 4},   {"^time", 5}, {"#depth", -1},
                 {"^label", -1}, {"nothing", -1}};
    for (const Name& n : names) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(wrapper->getUserAttributeIndex(n.name), n.index);
    }
    EXPECT_EQ(TCL_OK, eval("tq tellObject wtOwn attribute count"));
    EXPECT_EQ("6", result);
    EXPECT_EQ(TCL_OK, eval("tq tellObject wtOwn objectType"));
    // With a user the answer is the user's class, not the wrapper's. TimeAttributeUser does not
    // override className, so the inherited name appears.
    EXPECT_EQ("ListeningUser", result);
    std::vector<std::string> listed;
    // Names come back without prefixes, hence "time" three times; the seventh position is one past
    // the end and gives an empty string.
    for (int i = 0; i < 7; ++i)
        listed.push_back(wrapper->getUserAttributeName(i));
    EXPECT_EQ(listed, (std::vector<std::string>{"index0", "time", "depth", "label", "time", "time", ""}));

    // Values: the index, and the attribute interpolated at it.
    EXPECT_EQ(TCL_OK, eval("tq tellObject wtOwn attribute value index0"));
    EXPECT_EQ("1.500000", result);
    EXPECT_EQ(TCL_OK, eval("tq tellObject wtOwn attribute value time"));
    // Index 1.5 lies midway between the times 20 and 40.
    EXPECT_EQ("30.000000", result);
    // The support pose's attribute has a name and a position, but asking for its value is an error
    // here.
    EXPECT_EQ(TCL_ERROR, eval("tq tellObject wtOwn attribute value #time"));
    // Setting index 0 moves the wrapper, as any index change does.
    EXPECT_EQ(TCL_OK, eval("tq tellObject wtOwn attribute value 0 I:2"));
    // The I: prefix carries the type, so the index changes from Float to Integer along with its
    // value.
    EXPECT_EQ(wrapper->getIndexInteger(0), 2);
    EXPECT_DOUBLE_EQ(x(wrapper), 18);
    SmartValue text;
    text.setStringRef("end");
    EXPECT_EQ(wrapper->setUserAttribute(text, 0), 0);
    text.setStringRef("changed");  // the index kept its own copy
    // "end" reads as the last of the three keyframes, which is 2.
    EXPECT_EQ(wrapper->getIndexInteger(0), 2);
}

TEST_F(WrapperTest, ThawingReloadsThePoseOnlyWhenAsked) {
    PosableStateWrapper* a = create("wtA");
    ASSERT_EQ(TCL_OK, eval("tq tellObject wtA attachTo wtHolder"));
    EXPECT_DOUBLE_EQ(x(a), 10);
    // Written straight into the holder's data, so no wrapper is told and only a reload can show
    // it.
    holder->items[0].points[0] = 5;  // the data change behind the wrapper's back
    ASSERT_EQ(TCL_OK, eval("tq tellObject wtA freeze"));
    // The 0 ends the freeze without reloading, so the old x stays. The plain "thaw" below reloads
    // and gives 10 + 5 = 15.
    ASSERT_EQ(TCL_OK, eval("tq tellObject wtA thaw 0"));
    EXPECT_DOUBLE_EQ(x(a), 10);
    ASSERT_EQ(TCL_OK, eval("tq tellObject wtA freeze"));
    ASSERT_EQ(TCL_OK, eval("tq tellObject wtA thaw"));
    EXPECT_DOUBLE_EQ(x(a), 15);
    // A count thawed below zero restarts at one.
    a->thaw(false);
    a->thaw(false);
    a->freeze();
    EXPECT_EQ(a->getWrapperFreezeCount(), 1);
}

TEST_F(WrapperTest, AttachingNeedsAWrapperSupportAndInsertingNeedsTheData) {
    PosableStateWrapper* a = create("wtA");
    ASSERT_EQ(TCL_OK, eval("tq posable create .Posable wtC object"));
    EXPECT_EQ(TCL_ERROR, eval("tq tellObject wtA attachTo wtC"));
    EXPECT_EQ("wtC does not support wrapper attachment/detachment.", result);
    TimeAttributeUser ordinary;
    auto* pose = new ObjectPoseState(&ordinary, "wtOrdinary", 2);
    ordinary.setPosableState(pose);
    CategoryNodes::posable()->addChild(pose->getAddress());
    // The support is checked before the attachment, so detaching from an unsuitable pose gives the
    // same message as attaching to it.
    EXPECT_EQ(TCL_ERROR, eval("tq tellObject wtA detachFrom wtOrdinary"));
    EXPECT_EQ("wtOrdinary does not support wrapper attachment/detachment.", result);

    ASSERT_EQ(TCL_OK, eval("tq tellObject wtA attachTo wtHolder"));
    EXPECT_EQ(a->getSupport(), holder.get());
    ASSERT_EQ(TCL_OK, eval("tq tellObject wtA insert after"));
    // Inserting and deleting through the wrapper change the holder's own data: three keyframes
    // become four, then three again.
    EXPECT_EQ(holder->getKeyframeCount(0), 4);
    ASSERT_EQ(TCL_OK, eval("tq tellObject wtA delete"));
    EXPECT_EQ(holder->getKeyframeCount(0), 3);
    // The wrapper has one dimension, so dimension 1 does not exist.
    EXPECT_EQ(TCL_ERROR, eval("tq tellObject wtA insert 1"));
    ASSERT_EQ(TCL_OK, eval("tq tellObject wtA detachFrom wtHolder"));
    EXPECT_EQ(a->getSupport(), nullptr);
    EXPECT_EQ(a->getListNode(), nullptr);
}

// A support whose object is being deleted (marked, not yet gone) takes
// no wrapper: attaching to it leaves the wrapper where it was, and does
// not bounce between the two for ever.
TEST_F(WrapperTest, ASupportBeingDeletedTakesNoWrapper) {
    // Makes the deletion mark available to the test, so the object can be marked while its memory
    // is still valid.
    class DyingHolder : public KeyframeHolder {
    public:
        void die() { declareDead(); }
    };
    PosableStateWrapper* a = create("wtA");
    // Attached elsewhere first, so the test can see that a refused attachment does not cost the
    // wrapper its old support.
    a->attachTo(holder.get());
    DyingHolder dying;
    dying.setItem(0, {0, 4}, {1, 2});
    dying.die();
    a->attachTo(&dying);
    EXPECT_EQ(a->getSupport(), holder.get());
    EXPECT_NE(a->getListNode(), nullptr);
    // The same refusal is needed when the support is asked directly, as attaching can start from
    // either side.
    EXPECT_FALSE(dying.attachWrapper(a));
    EXPECT_EQ(a->getSupport(), holder.get());
}

TEST_F(WrapperTest, AStandInTakesTheWrappersPlaceInItsList) {
    PosableStateWrapper* a = create("wtA");
    ASSERT_EQ(TCL_OK, eval("tq tellObject wtA index set 2"));
    ASSERT_EQ(TCL_OK, eval("tq tellObject wtA attachTo wtHolder"));
    PosableWrapperList* list = a->getListNode();
    auto* standIn = new TranslatableWrapper(a, CopyValues::No);
    EXPECT_EQ(list->wrappers(), std::vector<PosableStateWrapper*>{standIn});
    EXPECT_EQ(standIn->getIndexInteger(0), 2);
    // Index 2 is the keyframe at 8, so 10 + 8 = 18.
    EXPECT_DOUBLE_EQ(x(standIn), 18);
    ASSERT_EQ(TCL_OK, eval("tq posable type wtA"));
    EXPECT_EQ("translate_wrapper", result);
    // Substituting a wrapper by the type it already has is an error.
    EXPECT_EQ(TCL_ERROR, eval("tq posable substitute wtA translate_wrapper"));
}

}  // namespace
