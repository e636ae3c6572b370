// Vehicle models: a Vip replaying a REMUS log (one record a pass, at the
// record's time, projected) and driving the time bar, its keyword file
// and information page; the arm's joints under joystick readings fed as
// a poll gives them; the Hugin's view lock toggled by double clicks; and
// the placement file both read.

#include <gtest/gtest.h>
#include <tcl.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "engine/events/Event.h"
#include "engine/events/InputMediator.h"
#include "engine/events/Joystick.h"
#include "engine/pose/PosableStateBase.h"
#include "engine/pose/ProjectionSpec.h"
#include "engine/view/TimeControl.h"
#include "engine/view/Window3D.h"
#include "kelp/Xml.h"
#include "objects/Arm.h"
#include "objects/Hugin.h"
#include "objects/Vip.h"
#include "relationships/PosableStateLock.h"
#include "relationships/RelationshipList.h"
#include "relationships/RelationshipManager.h"
#include "tests/engine/events/JoystickTestAccess.h"
#include "tests/objects/ObjectsTestSupport.h"

using namespace objects_test;

namespace {

// A script-only time bar as the program-wide one, for the test's life.
struct VehicleTimeBar {
    // The interpreter is made first because the bar is built on it. The program-wide pointer is
    // kept in saved before it is replaced, so the destructor can put it back.
    VehicleTimeBar() {
        interp = Tcl_CreateInterp();
        bar = new TimeControl(interp);
        saved = timeControl;
        timeControl = bar;
    }
    // The interpreter goes last, after the bar that was built on it.
    ~VehicleTimeBar() {
        delete bar;
        timeControl = saved;
        Tcl_DeleteInterp(interp);
    }
    Tcl_Interp* interp = nullptr;
    TimeControl* bar = nullptr;
    TimeControl* saved = nullptr;
};

// The attributes are wrapped in a TQ root as in a scene file. Standard error is captured around
// LoadXML, so a refusal can be compared word for word through err, or dropped when err is null.
// The caller owns the Vip until a scene takes it.
Vip* vipFromElement(const std::string& attributes, const std::string& folder, std::string* err = nullptr) {
    kelp::Xml xml("<TQ><Object type=\"Vip\" " + attributes + "/></TQ>", kelp::Xml::Text);
    // Steps from the TQ root to its Object element, which is where LoadXML has to start.
    xml.childNode();
    auto* vip = new Vip;
    testing::internal::CaptureStderr();
    vip->LoadXML(xml, folder);
    const std::string said = testing::internal::GetCapturedStderr();
    if (err)
        *err = said;
    return vip;
}

}  // namespace

TEST(Vip, LogRecordsOneAPassAtTheirTimeAndTheTimeBarFollows) {
    TclScene tcl;
    VehicleTimeBar bar;
    ScratchFolder folder;
    // The first field becomes the depth, the third the time of day, the fourth the day, then
    // latitude and longitude. Lines two and three are bad on purpose: too few fields, and a
    // latitude of 95.
    folder.write("dive.log",
                 "12.5, 0, 10:20:30.5, 3, 43.5, -70.25, rest of line\n"
                 "short, line\n"
                 "1, 0, 0:0:0, 1, 95, -70, \n"
                 "13.5, 0, 10:20:31.5, 3, 43.5001, -70.25,\n");
    Vip* vip = vipFromElement("datafile=\"dive.log\" datatype=\"Remus\" width=\"1\"", folder.path.string());
    tcl.scene.getRoot()->addObject(vip, true);
    EXPECT_TRUE(vip->hasLog());
    // The bar holds its source as an RTSource, so the Vip is compared through that base.
    EXPECT_EQ(timeControl->getRTSource(), static_cast<RTSource*>(vip));
    ASSERT_EQ(tcl.eval("tq time rtSource"), TCL_OK) << tcl.result;
    EXPECT_NE(tcl.result, "{}");

    // The scene clock follows the Vip: each pass runs at its record's time.
    const double t1 = 3 * 86400.0 + 37230.5, t2 = t1 + 1.0;
    // Day 3 at 10:20:30.5 is 3 * 86400 + 36000 + 1200 + 30.5 seconds, the t1 given here.
    vip->Idle(t1);
    ASSERT_NE(vip->getProjection(), nullptr);
    double x = 0, y = 0;
    // The projection takes longitude first, while the log gives latitude first. Swapping them here
    // would ask for a latitude of -70.25.
    ASSERT_TRUE(vip->getProjection()->apply(-70.25, 43.5, x, y));
    EXPECT_NEAR(vip->getPositionAxis(0), x, 1e-6);
    EXPECT_NEAR(vip->getPositionAxis(1), y, 1e-6);
    EXPECT_DOUBLE_EQ(vip->getPositionAxis(2), -12.5);
    EXPECT_DOUBLE_EQ(vip->getTime(), t1);
    // The wake gains a point per accepted record: one now, still two at the end in spite of the
    // two bad lines.
    EXPECT_EQ(vip->getWake().getCount(), 1);
    vip->Idle(t1);  // not a record
    vip->Idle(t1);  // latitude off the globe
    EXPECT_DOUBLE_EQ(vip->getPositionAxis(2), -12.5);
    EXPECT_DOUBLE_EQ(vip->getTime(), t1);
    vip->Idle(t2);
    EXPECT_DOUBLE_EQ(vip->getPositionAxis(2), -13.5);
    EXPECT_DOUBLE_EQ(vip->getTime(), t2);
    EXPECT_EQ(vip->getWake().getCount(), 2);
    // All four lines are used up, so this pass meets the end of the file, and the log is dropped.
    vip->Idle(t2);
    EXPECT_FALSE(vip->hasLog());

    // The time bar forgets a source that is destroyed.
    tcl.eval("tq deleteobject " + std::to_string(vip->getId()));
    // The source is checked after both the delete command and this call, and the Vip pointer is
    // not used again.
    tcl.scene.getRoot()->removeObject();
    EXPECT_EQ(timeControl->getRTSource(), nullptr);
    ASSERT_EQ(tcl.eval("tq time rtSource"), TCL_OK);
    EXPECT_EQ(tcl.result, "{}");
}

// hasLog() tells that a file is open, not that its records are understood.
TEST(Vip, LogsThatAreNotReadAndFilesThatAreRefused) {
    ScratchFolder folder;
    folder.write("dive.log", "12.5, 0, 10:20:30.5, 3, 43.5, -70.25,\n");
    // On some systems a directory can be opened for reading like a file, so it is tried beside a
    // name that does not exist.
    std::filesystem::create_directory(folder.path / "dir");
    std::string err;
    // Another data type opens the file but never reads it.
    Vip* other = vipFromElement("datafile=\"dive.log\" datatype=\"csv\"", folder.path.string());
    EXPECT_TRUE(other->hasLog());
    // Had the record been read, the depth would now be -12.5.
    other->Idle(0);
    EXPECT_DOUBLE_EQ(other->getPositionAxis(2), 0.0);
    delete other;
    for (const char* name : {"dir", "absent.log"}) {
        Vip* refused = vipFromElement(std::string("datafile=\"") + name + "\" datatype=\"Remus\"",
                                      folder.path.string(), &err);
        EXPECT_FALSE(refused->hasLog()) << name;
        EXPECT_EQ(err, "Vip: error opening datafile: " + (folder.path / name).string() + "\n");
        delete refused;
    }
}

TEST(Vip, KeywordFileClassesAndInformationLines) {
    TclScene tcl;
    ScratchFolder folder;
    struct Case {
        const char* line;
        int vehicleClass, subClass;
    };
    // A class line sets the class, and its second word the subclass. An unknown word gives
    // subclass 13, and a file with no class line comes out as 8 and 13.
    const Case cases[] = {{"PLATFORM MOORING", 10, 16},
                          {"VEHICLE ABE", 8, 17},
                          {"INSTRUMENT nothing", 9, 13},
                          {"SPEED 4", 8, 13}};
    for (const Case& c : cases) {
        const fs::path file = folder.write("v.vip", std::string("BEGIN VIP 1.0\nNAME \"DeepOne\"\n") + c.line + "\n");
        auto* vip = new Vip;
        vip->setFileName(file);
        testing::internal::CaptureStderr();
        // The streamed message is evaluated only when the check fails, so the capture is ended
        // once either way: here on failure, by the next line on success.
        ASSERT_EQ(vip->Load(), 0) << testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(vip->getVehicleClass(), c.vehicleClass) << c.line;
        EXPECT_EQ(vip->getVehicleSubClass(), c.subClass) << c.line;
        EXPECT_EQ(vip->getName(), "DeepOne");
        // What a save writes, a load reads back.
        const fs::path saved = folder.path / "saved.vip";
        testing::internal::CaptureStderr();
        // SaveAs also makes the new path the Vip's own file, which the "File:" line of the
        // information page shows further down.
        ASSERT_EQ(vip->SaveAs(saved), 0);
        auto* again = new Vip;
        again->setFileName(saved);
        EXPECT_EQ(again->Load(), 0);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(again->getVehicleClass(), c.vehicleClass);
        EXPECT_EQ(again->getVehicleSubClass(), c.subClass);
        EXPECT_EQ(again->getName(), "DeepOne");
        delete again;
        if (c.vehicleClass == 10) {
            // North is y, east is x and depth is z with its sign turned: -45.67 is shown as 45.7.
            vip->setPositionXYZ(1234.56, 7890.12, -45.67);
            ASSERT_EQ(tcl.eval("proc appendObjectInfo {args} {lappend ::panel $args}"), TCL_OK);
            vip->info(0, nullptr);
            ASSERT_EQ(tcl.eval("lrange $::panel end-8 end"), TCL_OK);
            std::vector<std::string> lines;
            Tcl_Obj* list = Tcl_GetObjResult(tcl.tcl);
            int n = 0;
            Tcl_Obj** items = nullptr;
            // The elements belong to the list object, so their text is copied into lines before
            // another script replaces the result.
            Tcl_ListObjGetElements(tcl.tcl, list, &n, &items);
            for (int i = 0; i < n; ++i) {
                Tcl_Obj* word = nullptr;
                // The text is the first argument of the call. For an empty argument list Tcl sets
                // word to null, hence the test on the next line.
                Tcl_ListObjIndex(tcl.tcl, items[i], 0, &word);
                lines.emplace_back(word ? Tcl_GetString(word) : "");
            }
            const std::vector<std::string> expected = {
                "Type:\tVip\n", "Name:\tDeepOne\n", "Class:     PLATFORM\n",
                "Sub-class: MOORING\n", "Pos: [N]      7890.1 m\n", "     [E]      1234.6 m\n",
                "     [Depth]    45.7 m\n", "File: " + saved.string() + "\n", "--------------------\n"};
            EXPECT_EQ(lines, expected);
        }
        delete vip;
    }
    auto* vip = new Vip;
    const std::string tell = "tq tellObject " + std::to_string(vip->getId()) + " ";
    tcl.scene.getRoot()->addObject(vip, true);
    EXPECT_EQ(tcl.eval(tell + "truncateTail"), TCL_ERROR);
    EXPECT_EQ(tcl.result, "usage: truncateTail <index>");
    EXPECT_EQ(tcl.eval(tell + "truncateTail 0"), TCL_OK);
    EXPECT_EQ(vip->getWake().getDrawLimit(), 0);
    // Cleared so that no earlier result can stand in front of the list, whose beginning is
    // checked.
    Tcl_ResetResult(tcl.tcl);
    vip->listCommands(tcl.tcl);
    EXPECT_EQ(std::string(Tcl_GetStringResult(tcl.tcl)).rfind("truncateTail hide show ", 0), 0u);
}

namespace {

// The joystick is the mediator's shared one, not the bench's. It is given its axes and buttons
// before the arm is built, and is left with none so that later tests start without them.
struct ArmBench {
    ArmBench() {
        stick = InputMediator::getJoystick();
        JoystickTestAccess::attach(*stick, 4, 4, 0);
        robot = new arm;
    }
    ~ArmBench() {
        // The robot may be null here, when a test has deleted it itself.
        delete robot;
        JoystickTestAccess::attach(*stick, 0, 0, 0);
    }
    // Readings are absolute, not changes: an axis stays where the last poll put it until another
    // poll moves it.
    void poll(std::vector<int> axes, std::vector<int> buttons = {0, 0, 0, 0}) {
        JoystickTestAccess::poll(*stick, std::move(axes), std::move(buttons), {});
    }
    Joystick* stick = nullptr;
    arm* robot = nullptr;
};

}  // namespace

TEST(ArmJoints, AxesAndButtonsMoveTheJointsWithinTheirLimits) {
    ArmBench b;
    arm* a = b.robot;
    EXPECT_FLOAT_EQ(a->getAngle(1), 90);
    // One axis-0 event per poll: 1000 is inside the dead band.
    b.poll({1000, 0, 0, 0});
    EXPECT_FLOAT_EQ(a->getAngle(0), 0);
    EXPECT_FLOAT_EQ(a->getAngle(5), -170);  // axis 2 at 0: the minimum
    EXPECT_FLOAT_EQ(a->getAngle(6), 11);
    b.poll({1001, 0, 0, 0});
    // A reading just past the dead band turns the base by the reading over 10000: 1001 gives
    // -0.1001.
    EXPECT_NEAR(a->getAngle(0), -0.1001f, 1e-6);
    // Axis 1 bends the shoulder, elbow or wrist by buttons 2 and 3.
    struct Bend {
        std::vector<int> buttons;
        int joint;
    };
    // No button bends the shoulder, button 3 the elbow, button 2 the wrist; both together bend
    // none, written as -1.
    const Bend bends[] = {{{0, 0, 0, 0}, 1}, {{0, 0, 0, 1}, 2}, {{0, 0, 1, 0}, 3}, {{0, 0, 1, 1}, -1}};
    for (const Bend& bend : bends) {
        // The buttons first, then one axis-1 event with them held.
        b.poll({0, 0, 0, 0}, bend.buttons);
        // Joints keep their angles from one case to the next, so each case is measured against its
        // own start.
        float before[7];
        for (int j = 0; j < 7; ++j)
            before[j] = a->getAngle(j);
        b.poll({0, -20000, 0, 0}, bend.buttons);
        // A reading of -20000 takes 20000 / 10000 = 2 degrees off the chosen joint, but not below
        // its minimum. The other two must stay exactly as they were.
        for (int j = 1; j <= 3; ++j)
            EXPECT_FLOAT_EQ(a->getAngle(j), j == bend.joint ? std::max(before[j] - 2.0f, a->getMinimum(j)) : before[j])
                << bend.joint << " " << j;
        // The axis is centred while the buttons are still held, and then they are let go, so the
        // next case starts from rest.
        b.poll({0, 0, 0, 0}, bend.buttons);
        b.poll({0, 0, 0, 0}, {0, 0, 0, 0});
    }
    // Axis 3 beyond 3500 turns the wrist; axis 2 sets the roll outright,
    // clamped like every joint.
    b.poll({0, 0, 32767, 3501});
    EXPECT_NEAR(a->getAngle(4), -3501.0f / 15000.0f, 1e-5);
    // The roll follows the reading itself: 32767 / 65534 is a half, so -170 + 170 puts it at 0.
    EXPECT_NEAR(a->getAngle(5), -170 + 32767.0f / 65534.0f * 340, 1e-3);
    b.poll({0, 0, -32768, 3500});
    // Unclamped, -32768 would give about -340.
    EXPECT_FLOAT_EQ(a->getAngle(5), -170);
    // The gripper: open to 20 while button 0 is up, closed to 1.25 held.
    for (int i = 0; i < 30; ++i)
        b.poll({0, 0, 0, 1});
    // Thirty polls carry the gripper past the point where it stops, so this is the limit and not a
    // step on the way.
    EXPECT_FLOAT_EQ(a->getAngle(6), 20);
    for (int i = 0; i < 30; ++i)
        b.poll({0, 0, 0, 1}, {1, 0, 0, 0});
    EXPECT_FLOAT_EQ(a->getAngle(6), 1.25f);

    // A scripted joystick event carries no state: not taken, nothing moves.
    const float base = a->getAngle(0);
    // The type has the top bit set and does not fit a positive int, hence the unsigned literal and
    // the cast.
    Event scripted(static_cast<int>(0x80400000u));
    scripted.data = EventValue(4096L);
    EXPECT_EQ(a->HandleInput(scripted.type, &scripted), 0);
    Event key(0x10);
    EXPECT_EQ(a->HandleInput(key.type, &key), 0);
    EXPECT_FLOAT_EQ(a->getAngle(0), base);
}

TEST(ArmJoints, TheArmLeavesTheJoystickWithItsLife) {
    ArmBench b;
    delete b.robot;
    b.robot = nullptr;
    // Readings after the arm went reach nobody.
    b.poll({5000, 0, 0, 0});
    b.robot = new arm;
    EXPECT_FLOAT_EQ(b.robot->getAngle(0), 0);
}

TEST(VehiclePlacement, SecondLinePlacesArmAndHugin) {
    ScratchFolder folder;
    struct Case {
        std::string text;
        int code;
        double at[3];
    };
    // The first line is skipped whatever its words or length, and the second must hold three
    // finite numbers. A refused file returns 1 and leaves the position at the origin.
    const Case cases[] = {{"anything at all 9 9 9\n1.5 2.5 -3\n", 0, {1.5, 2.5, -3}},
                          {std::string(400, 'x') + "\n1.5 2.5 -3\n", 0, {1.5, 2.5, -3}},
                          {"header\n1.5 2.5\n", 1, {0, 0, 0}},
                          {"header\n1 nan 3\n", 1, {0, 0, 0}},
                          {"", 1, {0, 0, 0}}};
    for (const Case& c : cases) {
        const fs::path file = folder.write("model.arm", c.text);
        for (int kind = 0; kind < 2; ++kind) {
            // One branch is cast so that both have the common type Object*.
            Object* object = kind == 0 ? static_cast<Object*>(new arm) : new Hugin;
            object->setFileName(file);
            testing::internal::CaptureStderr();
            EXPECT_EQ(object->Load(), c.code) << c.text;
            const std::string err = testing::internal::GetCapturedStderr();
            if (c.code != 0)
                EXPECT_NE(err.find("model.arm"), std::string::npos) << err;
            for (int i = 0; i < 3; ++i)
                EXPECT_DOUBLE_EQ(object->getPositionAxis(i), c.at[i]) << c.text;
            delete object;
        }
    }
}

TEST(HuginLock, DoubleClicksToggleTheViewLock) {
    TclScene tcl;
    Window3D window("");
    auto* hugin = new Hugin;
    tcl.scene.getRoot()->addObject(hugin, true);
    EXPECT_EQ(hugin->getTypeInfo()->extension, "");
    PosableStateBase* own = hugin->getPosableState();
    PosableStateBase* view = window.getPoseState();
    ASSERT_NE(own, nullptr);
    ASSERT_NE(view, nullptr);
    // The caller owns the list that findLocksBetween returns, which can be null, so count and mask
    // are read before it is deleted. No lock gives the pair 0, 0.
    const auto locks = [&] {
        RelationshipList* found = RelationshipManager::instance()->findLocksBetween(own, view);
        const int n = found ? found->getCount() : 0;
        PosableStateLock* first = found ? static_cast<PosableStateLock*>(found->first()) : nullptr;
        const std::uint32_t mask = first ? first->getLockMask() : 0;
        delete found;
        return std::make_pair(n, mask);
    };
    Event click(&window, 0x100);
    // The window that the event came from supplies the view to lock to. The first pick makes one
    // lock, the second removes it.
    EXPECT_TRUE(hugin->picked(Pickable::PICK_TYPE_SPECIFIC, &click, nullptr, 0));
    EXPECT_EQ(locks(), std::make_pair(1, Hugin::lockMask));
    EXPECT_TRUE(hugin->picked(Pickable::PICK_TYPE_SPECIFIC, &click, nullptr, 0));
    EXPECT_EQ(locks().first, 0);
    // From no window: not taken.
    Event stray(0x100);
    EXPECT_FALSE(hugin->picked(Pickable::PICK_TYPE_SPECIFIC, &stray, nullptr, 0));
    EXPECT_EQ(locks().first, 0);
    // Its position feeds the wake.
    hugin->setPositionXYZ(1, 2, 3);
    hugin->setPositionXYZ(4, 5, 6);
    EXPECT_EQ(hugin->getWake().getCount(), 2);
    tcl.eval("tq deleteobject " + std::to_string(hugin->getId()));
    tcl.scene.getRoot()->removeObject();
}
