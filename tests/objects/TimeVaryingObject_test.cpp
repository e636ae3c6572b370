// Time series read from real scene elements with real step files: sorting
// and the bucket index, the time search, steps without a time, the switch
// that raises objectChanged, "Tide" as the scene's hidden tide series (and
// a second one replacing it, a refused one giving way to the next), deleted
// steps (also the shown one, deleted by a script), an empty series, and a
// scene that writes the series and reads the same steps back.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/events/EventType.h"
#include "engine/scene/Scene3D.h"
#include "engine/events/InputMediator.h"
#include "engine/events/Interactor.h"
#include "engine/scene/ObjectTypeRegistry.h"
#include "kelp/Xml.h"
#include "objects/Points.h"
#include "objects/TimeVaryingObject.h"
#include "tests/objects/ObjectsTestSupport.h"

using namespace objects_test;

namespace {

// Counts the objectChanged events the internal mediator is offered.
class SeriesChangeCounter : public Interactor {
public:
    // The counter joins the internal mediator when it is built and leaves it when destroyed, so a
    // test creates it after loading to keep load-time events out of the count.
    SeriesChangeCounter() : Interactor(0) { InputMediator::getInternal()->push(this); }
    ~SeriesChangeCounter() override { InputMediator::getInternal()->remove(this); }
    int HandleInput(int type, Event*) override {
        if (type == objectChangedEvent())
            ++count;
        return 0;
    }
    int count = 0;
};

// GoogleTest builds a new fixture for every test, so each one starts with its own scratch folder
// holding p1.point to p3.point. Tests get a series from load(), recognise its steps through
// pointsOf(), and hand a series that they own to destroy().
class SeriesFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Each step is a pin file with a different number of points, so a
        // step tells which file it came from.
        for (int n = 1; n <= 3; ++n) {
            std::string text = "BEGIN P 1 n " + std::to_string(n) + " XYZ o 0 0 0\n";
            for (int i = 0; i < n; ++i)
                text += "1 2 3\n";
            folder.write("p" + std::to_string(n) + ".point", text);
        }
    }
    // Parses the element from memory and lets the registry build the series, so the type string
    // picks both the class and the element's attribute. Step filenames are relative to the scratch
    // folder. The result is whatever LoadXML returns, or null for an unregistered type, so callers
    // assert on it before use.
    TimeVaryingObject* load(const std::string& type, const std::string& steps) {
        kelp::Xml xml("<Object type=\"" + type + "\">" + steps + "</Object>", kelp::Xml::Text);
        auto* series = static_cast<TimeVaryingObject*>(ObjectTypeRegistry::create(type));
        if (!series)
            return nullptr;
        // Keeps the loaders' printing out of the test log. GoogleTest allows one stdout capture at
        // a time, so a test must not hold its own around load(); a stderr capture may be open.
        testing::internal::CaptureStdout();
        Object* loaded = series->LoadXML(xml, folder.path.string());
        testing::internal::GetCapturedStdout();
        return static_cast<TimeVaryingObject*>(loaded);
    }
    // Gives -1 for a null step or one that is not a Points, which matches none of the files and so
    // fails a comparison instead of crashing.
    static int pointsOf(Object* step) {
        auto* points = dynamic_cast<Points*>(step);
        return points ? points->pointCount() : -1;
    }
    // For a series that no scene owns. The mark has to come before removeObject(nullptr), which
    // works from the marks, and release() comes last because the series may be gone after it.
    static void destroy(TimeVaryingObject* series) {
        series->markForDeletion();
        series->removeObject(nullptr);
        series->release();
    }
    ScratchFolder folder;
};

// Listed out of time order on purpose. Once sorted, times 0, 10 and 20 carry 1, 2 and 3 points, so
// the step at index i has i + 1 points.
const char* const threeSteps = "<Timestep time=\"20\" filename=\"p3.point\"/>"
                               "<Timestep time=\"0\" filename=\"p1.point\"/>"
                               "<Timestep time=\"10\" filename=\"p2.point\"/>";

}  // namespace

TEST_F(SeriesFixture, StepsSortByTimeAndTheSearchFindsTheNearest) {
    TimeVaryingObject* series = load("TimeVaryingObject", threeSteps);
    ASSERT_NE(series, nullptr);
    ASSERT_EQ(series->stepCount(), 3);
    EXPECT_EQ(pointsOf(series->stepAt(0)), 1);
    EXPECT_EQ(pointsOf(series->stepAt(1)), 2);
    EXPECT_EQ(pointsOf(series->stepAt(2)), 3);
    // The span from 0 to 20 is divided by the number of steps, 3, giving about 6.67; it is not the
    // gap of 10 between steps.
    EXPECT_DOUBLE_EQ(series->getBucketWidth(), 20.0 / 3.0);
    EXPECT_DOUBLE_EQ(series->getFirstStart(), 0.0);
    // The first step read (time 20) is current until an idle step.
    EXPECT_EQ(pointsOf(series->getCurrentObject()), 3);
    SeriesChangeCounter changes;
    series->Idle(0.0);
    EXPECT_EQ(pointsOf(series->getCurrentObject()), 1);
    EXPECT_EQ(changes.count, 1);
    // 14 is 4 away from the step at 10 and 6 away from the one at 20, while 16 is the reverse. A
    // time before the first step, such as -5, gets the first step.
    EXPECT_EQ(pointsOf(series->getObjectAt(14.0)), 2);
    EXPECT_EQ(pointsOf(series->getObjectAt(16.0)), 3);
    EXPECT_EQ(pointsOf(series->getObjectAt(-5.0)), 1);
    // The offset counts from the present time, 0 after the idle step, so 0 gives the current step
    // and 19 lands nearest to 20.
    EXPECT_EQ(series->getObjectAtOffset(0.0), series->getCurrentObject());
    EXPECT_EQ(pointsOf(series->getObjectAtOffset(19.0)), 3);
    // The same step again raises nothing.
    series->Idle(0.0);
    EXPECT_EQ(changes.count, 1);
    series->Idle(10.0);
    EXPECT_EQ(changes.count, 2);
    destroy(series);
}

TEST_F(SeriesFixture, AStepWithoutATimeReusesThePreviousOneAndBadStepsAreSkipped) {
    // Two of the six entries survive. The others fall out for having no filename, a file that does
    // not exist, a name without an extension, and an element that is not a Timestep.
    TimeVaryingObject* series = load("TVZelk", "<Timestep time=\"5\" filename=\"p1.point\"/>"
                                               "<Timestep filename=\"p2.point\"/>"
                                               "<Timestep time=\"9\"/>"
                                               "<Timestep time=\"9\" filename=\"missing.point\"/>"
                                               "<Timestep time=\"9\" filename=\"noextension\"/>"
                                               "<Other time=\"9\" filename=\"p3.point\"/>");
    ASSERT_NE(series, nullptr);
    EXPECT_FALSE(series->isTideMode());
    ASSERT_EQ(series->stepCount(), 2);
    BBox box;
    // The second step inherits time 5 from the one before it, and two steps sharing a time are
    // both kept.
    series->stepAt(1)->getBBox(box);
    EXPECT_DOUBLE_EQ(box.start, 5.0);
    EXPECT_DOUBLE_EQ(box.end, 5.0);
    // Steps are not pickable on their own.
    EXPECT_FALSE(series->stepAt(0)->takesPick(1));
    destroy(series);
}

TEST_F(SeriesFixture, TideIsTheScenesHiddenSeriesAndASecondReplacesIt) {
    // load() is not given the scene, so the scene has to exist before the series is read for the
    // tides to reach it.
    Scene3D scene(0, nullptr);
    TimeVaryingObject* first = load("Tide", "<Timestep time=\"0\" filename=\"p1.point\"/>");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isTideMode());
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(scene.getTides(), first);
    testing::internal::CaptureStderr();
    TimeVaryingObject* second = load("Tide", "<Timestep time=\"0\" filename=\"p2.point\"/>");
    const std::string warning = testing::internal::GetCapturedStderr();
    EXPECT_NE(warning.find("Uh-oh! Tides are already present, but the new ones will replace them...\n"),
              std::string::npos)
        << warning;
    EXPECT_EQ(scene.getTides(), second);
    destroy(second);
    // Removing the replacement leaves the scene without tides: it does not fall back to the first
    // series, although that one is still alive.
    EXPECT_EQ(scene.getTides(), nullptr);
    destroy(first);
}

TEST_F(SeriesFixture, DeletedStepsLeaveTheIndexAndAnEmptySeriesFindsNothing) {
    TimeVaryingObject* series = load("TimeVaryingObject", threeSteps);
    ASSERT_NE(series, nullptr);
    series->Idle(10.0);
    Object* middle = series->getCurrentObject();
    ASSERT_EQ(pointsOf(middle), 2);
    // The mark alone does not take the step out; removeObject(nullptr) on the parent does. The
    // pointer is not used after that call.
    middle->markForDeletion();
    series->removeObject(nullptr);
    EXPECT_EQ(series->stepCount(), 2);
    EXPECT_NE(series->getCurrentObject(), nullptr);
    // Before the removal 12 would have found the step at 10. With 0 and 20 left, 20 is 8 away and
    // 0 is 12 away, so the search must no longer rely on the old index.
    EXPECT_EQ(pointsOf(series->getObjectAt(12.0)), 3);
    destroy(series);

    // A series without steps still loads. Idle and Draw have no result to check here; they pass by
    // coping with there being no current step.
    TimeVaryingObject* empty = load("TimeVaryingObject", "");
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getObjectAt(3.0), nullptr);
    EXPECT_EQ(empty->getHeight(1.0, 2.0), Object::NO_VALUE);
    empty->Idle(3.0);
    empty->Draw(0.0f, nullptr);
    EXPECT_EQ(empty->DrawHighRes(2, nullptr), 1);
    destroy(empty);
}

TEST_F(SeriesFixture, ASavedSceneBringsTheSameStepsBack) {
    TimeVaryingObject* series = load("TVZelk", threeSteps);
    ASSERT_NE(series, nullptr);
    const std::string written = (folder.path / "scene.xml").string();
    FILE* out = std::fopen(written.c_str(), "w");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(series->WriteXML(out, folder.path.string()), 0);
    // Closing flushes the buffered text, so the file must be closed before it is read back.
    std::fclose(out);
    const std::string text = readAll(written);
    EXPECT_NE(text.find("type=\"TVZelk\""), std::string::npos) << text;
    // Without the Text flag the argument is a path, which is why load(), which parses a string, is
    // not used for the second series.
    kelp::Xml xml(written);
    ASSERT_TRUE(xml.hasDoc());
    auto* again = static_cast<TimeVaryingObject*>(ObjectTypeRegistry::create("TVZelk"));
    testing::internal::CaptureStdout();
    ASSERT_EQ(again->LoadXML(xml, folder.path.string()), again);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(again->stepCount(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pointsOf(again->stepAt(i)), pointsOf(series->stepAt(i)));
    // Equal widths mean that the step count and the time span, 20 / 3, came through the file as
    // well.
    EXPECT_DOUBLE_EQ(again->getBucketWidth(), series->getBucketWidth());
    destroy(again);
    destroy(series);
}

// A script deletes the step a series shows: the nearest live step shows at
// once, the scene's purge takes the step from the series, and a saved
// scene names only the steps that are left.
TEST_F(SeriesFixture, TheShownStepAScriptDeletesGivesWayToTheNearestAndIsNotSaved) {
    const std::string scene = folder.write("series.tqx", "<TQ><Object type=\"TVZelk\" label=\"series\">"
                                                          "<Timestep time=\"0\" filename=\"p1.point\"/>"
                                                          "<Timestep time=\"10\" filename=\"p2.point\"/>"
                                                          "<Timestep time=\"14\" filename=\"p3.point\"/>"
                                                          "</Object></TQ>").string();
    TclScene tcl;
    testing::internal::CaptureStdout();
    // The braces keep the path one Tcl word even if it contains spaces or backslashes.
    ASSERT_EQ(tcl.eval("tq loadobject {" + scene + "}"), TCL_OK) << tcl.result;
    testing::internal::GetCapturedStdout();
    auto* series = dynamic_cast<TimeVaryingObject*>(tcl.scene.findObjectByName("series"));
    ASSERT_NE(series, nullptr);
    series->Idle(10.0);
    Object* shown = series->getCurrentObject();
    ASSERT_EQ(pointsOf(shown), 2);
    ASSERT_EQ(tcl.eval("tq deleteobject " + std::to_string(shown->getId())), TCL_OK) << tcl.result;
    // No idle step runs in between. From time 10 the step at 14 is 4 away and the one at 0 is 10
    // away, so p3 takes over.
    EXPECT_EQ(pointsOf(series->getCurrentObject()), 3);
    EXPECT_EQ(series->stepCount(), 2);
    // stepCount() drops as soon as the script deletes the step, but the child itself goes when the
    // scene handles this event.
    tcl.scene.HandleInput(END_IDLE_EVENT, nullptr);
    EXPECT_EQ(series->childCount(), 2);
    // Asking again for the deleted step's own time checks that the purge did not bring it back.
    series->Idle(10.0);
    EXPECT_EQ(pointsOf(series->getCurrentObject()), 3);
    const std::string saved = (folder.path / "saved.tqx").string();
    ASSERT_EQ(tcl.eval("tq savescene {" + saved + "}"), TCL_OK) << tcl.result;
    const std::string text = readAll(saved);
    EXPECT_NE(text.find("p1.point"), std::string::npos) << text;
    EXPECT_NE(text.find("p3.point"), std::string::npos) << text;
    EXPECT_EQ(text.find("p2.point"), std::string::npos) << text;
    tcl.clear();
}

// A tide series its reader refuses is not the scene's tides: the next
// good one takes the place without a word, and is the only one there.
TEST_F(SeriesFixture, ARefusedTideLeavesTheTidesToTheNextOne) {
    // Both elements share one label, so a refused series left behind would show up in the lookups
    // by name below. The first fails because gone.nc is not in the folder.
    const std::string scene =
        folder.write("tides.tqx", "<TQ><Object type=\"Tide\" label=\"tides\" ncfile=\"gone.nc\"/>"
                                  "<Object type=\"Tide\" label=\"tides\">"
                                  "<Timestep time=\"0\" filename=\"p1.point\"/></Object></TQ>")
            .string();
    TclScene tcl;
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // The result is kept and checked after both captures end, so that a failure message is not
    // swallowed by them.
    const int code = tcl.eval("tq loadobject {" + scene + "}");
    testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    // The refused one is named.
    EXPECT_EQ(code, TCL_ERROR);
    EXPECT_NE(tcl.result.find(" was loaded, but not everything in it could be:\nan Object element of type Tide (tides): "),
              std::string::npos)
        << tcl.result;
    // This warning appears when a second series replaces a live one, so its absence shows that the
    // refused series never held the place.
    EXPECT_EQ(err.find("Tides are already present"), std::string::npos) << err;
    Object* tides = tcl.scene.getTides();
    ASSERT_NE(tides, nullptr);
    EXPECT_EQ(tides, tcl.scene.findObjectByName("tides"));
    EXPECT_EQ(tcl.scene.getRoot()->childCount(), 1);
    EXPECT_EQ(tcl.eval("tq address list Posable.Object"), TCL_OK);
    EXPECT_EQ(tcl.result, ".Posable.Object.tides");
    tcl.clear();
}
